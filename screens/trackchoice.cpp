#include "screens/trackchoice.h"

#include <cstdio>

#include "core/config.h"
#include "race/gamestate.h"
#include "race/racesession.h"
#include "race/racesettings.h"
#include "world/world.h"

// The light map and the render engine's resources are rebuilt with the
// track-change work; this opens the world, which loads over the next frames.
void StartRace() {
  if (RaceViewExists) return;
  snprintf(Config.mapName, sizeof Config.mapName, "%s", RaceTrackName);
  if (CurrentRaceSession) snprintf(CurrentRaceSession->trackName, sizeof CurrentRaceSession->trackName, "%s", RaceTrackName);
  delete CurrentWorld;
  CurrentWorld = nullptr;
  World* world = new World;
  char shortName[4] = {RaceTrackName[0], RaceTrackName[0] ? RaceTrackName[1] : (char)0, 0, 0};
  if (!world->Open(RaceTrackName, shortName, 1, 0, RaceTrackConfig, RaceReversed, RaceWeather)) {
    delete world;
    if (CurrentWorld == world) CurrentWorld = nullptr;
    return;
  }
  CurrentWorld = world;
}
