// A car's progress helpers: the slow flag, its driver slot, its slow-speed
// threshold and its wheels off the track. The progress along the track path
// and the lap timing come with the lap-timing work.
#include "race/gamestate.h"
#include "race/racesession.h"
#include "vehicle/car.h"
#include "world/path.h"
#include "core/colourtext.h"
#include "core/texts.h"

int Car::UpdateSlowFlag() {
  float threshold = slowFlag ? 1.2f : 0.8f;
  uint8_t slow = speed <= threshold ? 1 : 0;
  if (slow == slowFlag) return 0;
  slowFlag = slow;
  if (slow) slowStep = stepCounter;
  return 1;
}

DriverSlot* Car::FindDriverSlot() {
  RaceSession* session = CurrentRaceSession;
  if (!session) return nullptr;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (session->slots[i].car == this) return &session->slots[i];
  return nullptr;
}

float Car::SlowSpeedThreshold() const {
  // The blended node comes with the track progress; until then the
  // follower's node.
  float limit = topSpeed;
  const TrackPath* path = follower.path;
  if (path && path->nodeCount > 0 && follower.node >= 0) {
    float segment = (float)path->nodes[follower.node % path->nodeCount].segmentLength;
    if (segment < limit) limit = segment;
  }
  return 0.5f * limit;
}

bool Car::FewWheelsOffTrack() const {
  int off = 0;
  for (int i = 0; i < wheelCount; ++i)
    if (wheels[i].surfaceKind == 3 || wheels[i].surfaceKind == 4) ++off;
  return off < 3;
}

void Car::UpdateTrackProgress(float dt) { (void)dt; }

void Car::SetFinished() {
  finished = 1;
  if (statusText[0] == 0) CopyText(statusText, Texts[TX_3A_FNSHLOAD], sizeof statusText);
}

// The travel record's due rule comes with the car packets; until then the
// pending travel stays with the car and nothing is sent here.
void Car::FlushTravelPacket(DriverSlot* slot) { (void)slot; }
