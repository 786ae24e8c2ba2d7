// What the simulation's tests follow of its loading, without hooks in the
// program: the test programs are linked with the program's own functions
// wrapped (simobservers.cpp). Null at start: the program's functions run
// untold.
#pragma once

// Called after each track object the world's loader (or anything else)
// creates from a file, before the loader looks at its time budget again.
extern void (*LoaderObjectHook)();
