// The data kit's writer of car colour files (.col, "ZVRCFG"): the name's
// first 16 bytes go in as given (zeros after a shorter one), so fixtures can
// hold names the program's own writer would never make.
#pragma once
#include <string>

#include "core/colours.h"

// 1 on success.
int WriteCarColourFile(const std::string& path, const std::string& name, const Colour body[4], const Colour wheels[4],
                       int version = 250);
