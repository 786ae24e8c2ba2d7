// Layout files: data\layout\<name>.lyt and data\lesson\<name>.lyt
// ("ZVRLYT", version 250), written through the program's own record codec.
#pragma once
#include <string>
#include <vector>

#include "world/layout.h"

// Writes a layout body of the records to path; 1 on success.
int WriteLayoutFile(const std::string& path, const std::vector<LayoutObjectRecord>& records, int raceLength);
