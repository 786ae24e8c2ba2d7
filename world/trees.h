// Trees and their crowns.
#pragma once

void BuildTreeCrownTable();
