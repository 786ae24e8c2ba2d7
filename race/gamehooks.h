// Points the simulation's hooks (state/gamehooks.h) at the game's functions,
// and every hook of the floors below that the game or the simulation
// answers. Nothing of this is left to a static initialiser, whose file a
// program may not link.
// Called once at start-up, and by every other program that runs the game
// (the test programs of the game's floors, the data kit, benchmarks, fuzz
// targets).
#pragma once

void InstallGameHooks();

// The game's answers to the engines' and pages' own hooks, one file each;
// InstallGameHooks calls them all.
void InstallSkinLockHooks();      // the texture loader's skin lock (net/skindownload.cpp)
void InstallTrackChoiceHooks();   // a refused world brings the previous track back
void InstallRaceTimeHooks();      // the time buttons show race times
void InstallRaceViewHooks();      // the music asks the race view what it shows
void InstallTypedLineHooks();     // the message line's entry runs a typed line
void InstallQuickMessageHooks();  // a function key in a text entry puts its message in
void InstallHelmetHooks();        // the helmets follow the environment map
