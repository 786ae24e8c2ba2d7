// The two tyre response curves.
#pragma once

void BuildResponseTables();
