// Every program built on the test seams that runs the game (the game's test
// programs, the data kit, benchmarks, fuzz targets) has the simulation's
// hooks pointed at the game before main, as the program's start-up does.
#include "race/gamehooks.h"

namespace {

const int GameHooksInstalled = (InstallGameHooks(), 1);

}  // namespace
