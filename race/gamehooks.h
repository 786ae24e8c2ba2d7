// Points the simulation's hooks (state/gamehooks.h) at the game's functions.
// Called once at start-up, and by every other program that runs the game
// (the test programs of the game's floors, the data kit, benchmarks, fuzz
// targets).
#pragma once

void InstallGameHooks();
