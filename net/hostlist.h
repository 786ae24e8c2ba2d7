// The master server's list of hosts.
#pragma once

void ClearHostList();
