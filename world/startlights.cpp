// The start lights: three reds a second apart after the first delay, then
// green; practice is green at once. The lights drive the colours of one
// start-light model's parts.
#include "core/app.h"
#include "state/gamehooks.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "world/lodmeshobject.h"
#include "world/placedobject.h"
#include "world/world.h"

void World::ClearStartLightParts() {
  startLightTemplate = -1;
  startLightPartCount = 0;
  for (PlacedObject*& part : startLightParts) part = nullptr;
}

void World::SetStartLight(int index, int on) {
  StartLight& light = startLights[index];
  for (Colour* part : light.parts)
    if (part) *part = on ? light.on : light.off;
}

void World::RefreshStartLights() {
  if (RunMode != RUN_NORMAL) return;
  startLights[1].off = startLights[2].off = startLights[0].off;
  startLights[1].on = startLights[2].on = startLights[0].on;
  // The parts' drawables are made again with the new colours.
  for (int i = 0; i < startLightPartCount; ++i)
    if (startLightParts[i]) LodMeshObject::ReleaseMesh(startLightParts[i]);
}

void World::ResetStartLights() {
  for (int i = 0; i < 4; ++i) SetStartLight(i, 0);
  RefreshStartLights();
}

void World::StartLightsGo() {
  startLightState = 4;
  nextLightTime = 0;
  ResetStartLights();
  SetStartLight(3, 1);
  SyncRaceCarsToStartHook();
}

namespace {

int RaceHasLaps() { return CurrentRaceSession && CurrentRaceSession->raceLengthCode != 0; }

}  // namespace

void World::PrepareRaceStart() {
  lightTimer = 0;
  if (RaceHasLaps()) {
    startLightState = 0;
    nextLightTime = startLightDelay;
    ResetStartLights();
  } else {
    StartLightsGo();
  }
  PrepareWind();
}

void World::StepStartLights() {
  if (RaceHasLaps() && startLightState < 4 && lightTimer >= nextLightTime) {
    if (startLightState <= 2) {
      SetStartLight(startLightState, 1);
      ++startLightState;
      RefreshStartLights();
      nextLightTime += startLightInterval;
    } else {
      StartLightsGo();
    }
  }
  lightTimer += 10;
}
