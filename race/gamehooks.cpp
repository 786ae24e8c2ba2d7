#include "race/gamehooks.h"

#include "state/gamehooks.h"

void InstallGameHooks() {
  // The cars.

  // The world.
}
