// Every program built on the test seams that runs the game (the game's test
// programs, the data kit, benchmarks, fuzz targets) has the simulation's
// hooks pointed at the game, and the window's at the program's, before main,
// as the program's start-up does.
#include "core/window.h"
#include "race/gamehooks.h"

namespace {

const int GameHooksInstalled = (InstallGameHooks(), InstallWindowHooks(), 1);

}  // namespace
