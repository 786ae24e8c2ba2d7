#include "race/raceview.h"

#include "audio/sound.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "race/gamestate.h"
#include "race/racesession.h"
#include "vehicle/car.h"

// The race view comes with the race work: until then there is none.
RaceView* CurrentRaceView = nullptr;
int AutoKickArmed = 0;

int ViewType = 0;

int SetViewType(int type) {
  (void)type;
  return 0;
}

// The layout editor inside the race view comes with the race-view work.
int IsOutsideView() { return ViewType == 1 || ViewType == 2; }

void StartHeadTracker() {}
World* RaceViewSecondWorld() { return nullptr; }
void RebuildRaceGraphics() {}

Car* GetViewedCar() {
  // The race view and its camera come with the race-view work.
  return nullptr;
}

void PenaliseNearestCar(const FixedVector& position, float radius) {
  if (!RaceViewExists || !CurrentRaceSession) return;
  RaceSession* session = CurrentRaceSession;
  int nearest = -1;
  float nearestDistance = 0.0f;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    Car* car = session->slots[i].car;
    if (!car) continue;
    float distance = FixedDistance(car->position, position);
    if (!(distance < radius + car->boundingRadius)) continue;
    if (nearest < 0 || distance < nearestDistance) {
      nearest = i;
      nearestDistance = distance;
    }
  }
  if (nearest < 0) return;
  DriverSlot* slot = &session->slots[nearest];
  if (slot->info.kind != 0) return;   // only a local human's car is penalised here
  if (slot->car == GetViewedCar()) PlaySample(14, 0.5f, 0.5f);
  if (!MultiplayerActive) {
    slot->car->AddPenaltySeconds(2);
  } else {
    uint8_t packet[4] = {50, slot->info.playerId, 2, 0};
    SendGamePacket(packet, 4);
  }
}
