// A car's lap timing and race status: the timing points it passes become
// split and lap times, fuel per lap, hot laps, the race finish and the
// timing packets; the start of the race, the finish and qualifying texts.
#include <cstring>

#include "core/app.h"
#include "core/texts.h"
#include "net/insim.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "race/aidriver.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "race/telemetry.h"
#include "vehicle/car.h"
#include "world/layout.h"
#include "world/world.h"

namespace {

// Writes the low byte first, so 0x01020304 goes out as 04 03 02 01.
void Put32(uint8_t* out, int32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = (uint8_t)((uint32_t)v >> (8 * i));
}

int SplitSlot(int point) {
  int slot = point - 2;
  return slot < 0 ? 0 : slot > 3 ? 3 : slot;
}

}  // namespace

// Accepts the timing points in order and returns 1 for a counted split or lap. Splits are points 2
// to CheckpointCount() and the finish line is point 1. With a count of 3, nextTimingPoint goes 2,
// 3, 4, and the line counts as a lap only at 4, so a missed split makes the crossing void.
int Car::PassTimingPoint(int point) {
  if (finished && !(IsRaceSession() && !LayoutHasStart())) return 0;
  DriverSlot* slot = FindDriverSlot();
  RaceSession* session = CurrentRaceSession;
  if (!slot || !session) return 0;
  const bool online = MultiplayerActive != 0;

  if (point != 1) {
    if (point != nextTimingPoint) return 0;
    lastTimingTime = stepCounter - raceStartStep;
    int split = stepCounter - lapStartStep;
    if (!online) {
      if (InSimCarInfoOn()) InSimSendSplit(slot, point + 1, split);
      ValidatePenalty();
    } else {
      uint8_t packet[8] = {38, slot->info.playerId, (uint8_t)(point + 1), 0};
      Put32(packet + 4, split);
      SendGamePacket(packet, 8);
      CompleteSend();
    }
    timingShown = 0;
    // Point CheckpointCount() is the last split before the line; the validity set here is picked
    // up by the lap code below.
    if (CurrentWorld && point == CurrentWorld->CheckpointCount())
      session->SetHotLapValidity(FewWheelsOffTrack() ? 1 : 0);
    splits[SplitSlot(point)] = split;
    lastTime = split;
    timingArmed = 1;
    nextTimingPoint = point + 1;
    return 1;
  }

  // The finish line. The first crossing after the start ends the run-up.
  if (!raceStarted) {
    raceStarted = 1;
    preStartDistance = 0.0f;
    fuelAtLapStart = fuel;
  }
  int checkpoints = CurrentWorld ? CurrentWorld->CheckpointCount() : 0;
  if (nextTimingPoint != checkpoints + 1) {
    // In practice and qualifying a value of 1 means that no lap is running yet. The crossing
    // starts the clocks but returns 0, as no lap was completed.
    if (IsRaceSession() || nextTimingPoint != 1) return 0;
    // Practice or qualifying: the first crossing starts lap 1.
    lastTimingTime = stepCounter - raceStartStep;
    session->NextHotLap();
    lapStartStep = raceStartStep = stepCounter;
    nextTimingPoint = 2;
    timingArmed = 1;
    if (telemetryState == 1) telemetryState = RafOpen(this) ? 2 : 0;
    if (SessionType == 2 && session->stepClock > (uint32_t)session->qualifyMinutes * 6000u) SetQualifyingOver();
    return 0;
  }

  // A lap.
  if (fuelAtLapStart != 0.0f && fuelAtLapStart > fuel) {
    ++fuelLaps;
    fuelUsedOverLaps += fuelAtLapStart - fuel;
  }
  fuelAtLapStart = fuel;
  int lap = stepCounter - lapStartStep;
  lastTimingTime = stepCounter - raceStartStep;
  // lastTime still holds the last split here, so this must precede its update: a lap of 9000 after
  // a split at 6500 gives a sector of 2500.
  lastSector = lap - lastTime;
  lastTime = lap;
  lapHotLapValidity = session->hotLapValidity;
  // The lap time goes in the slot after the last split. With a count of 3 the splits fill slots 0
  // and 1, and nextTimingPoint 4 gives slot 2.
  int splitSlot = SplitSlot(nextTimingPoint);
  splits[splitSlot] = lap;
  if (telemetryState == 1) {
    telemetryState = RafOpen(this) ? 2 : 0;
  } else if (telemetryState == 2) {
    RafClose(this);
    telemetryState = 0;
  }
  // A minute is 6000 steps. For 10 minutes a lap may end up to step 60600, while the run-up
  // crossing above allows no more than 60000.
  if (SessionType == 2 && session->stepClock > (uint32_t)session->qualifyMinutes * 6000u + 600u) SetQualifyingOver();
  if (!online) {
    if (SessionType == 2) session->AddResult(slot, lap, 0);
    if (bestLap == -1 || lap < bestLap) bestLap = lap;
  }
  timingShown = 1;
  previousLapDistance = lapDistance;
  lapDistance = 0.0f;

  // Hot laps: a valid lap that beats the one recorded.
  if (session->timesHotLaps && lapHotLapValidity == HOT_LAP_VALID &&
      (session->hotLapSplits == 0 ||
       (session->hotLapSplits == splitSlot + 1 && lap < session->hotLapTimes[splitSlot]))) {
    session->hotLapSplits = splitSlot + 1;
    session->hotLapNumber = lapsDone + 1;
    memcpy(session->hotLapTimes, splits, sizeof session->hotLapTimes);
  }
  session->NextHotLap();
  if (slot->ai) slot->ai->RequestReplan();
  if (CurrentWorld) CurrentWorld->lapDone = 1;

  nextTimingPoint = 2;
  timingArmed = 1;
  lapStartStep = stepCounter;
  if (!raceFinished) raceTime = stepCounter - raceStartStep;
  ++lapsDone;

  if (IsRaceSession()) {
    int slotIndex = (int)(slot - session->slots);
    if (!LayoutHasStart()) {
      // Without a layout start, one recorded result is enough for each later crossing to finish
      // its car; with a start, the exact lap count decides.
      if ((!raceFinished && IsRaceFinishedFor(lapsDone, raceTime, this)) || session->resultCount > 0) {
        SetFinished();
        if (!online) session->FinishDriver(slotIndex, raceTime, lapsDone);
      }
    } else if (lapsDone == session->LapCount()) {
      SetFinished();
      if (!online) session->AddResult(slot, bestLap, raceTime + penaltyTime);
    }
  }

  if (!online) {
    if (InSimCarInfoOn()) InSimSendLap(slot, lap);
    ValidatePenalty();
    lapsConfirmed = lapsDone;
    resultTime = raceTime;
    return 1;
  }
  // The lap count is split low byte first: 300 becomes 44 and 1.
  uint8_t packet[12] = {39, slot->info.playerId, (uint8_t)(lapsDone & 0xFF), (uint8_t)(lapsDone >> 8)};
  Put32(packet + 4, lap);
  Put32(packet + 8, raceTime);
  SendGamePacket(packet, 12);
  CompleteSend();
  return 1;
}

// Puts the car's clocks on the session's. Times are differences from a start at step 600 once the
// session has started, so at clock 1600 the car has run 1000 steps. In qualifying nextTimingPoint
// is left alone, which lets the first crossing open lap 1.
void Car::SyncToRaceStart() {
  RaceSession* session = CurrentRaceSession;
  int start = session && session->started ? 600 : 0;
  lapStartStep = raceStartStep = start;
  stepCounter = session ? (int32_t)session->stepClock : 0;
  raceStarted = 0;
  if (SessionType != 2) {
    nextTimingPoint = 2;
    timingArmed = 1;
  }
}

void Car::SetFinished() {
  finished = 1;
  // A text already shown is kept, so an earlier status is not replaced by this one.
  if (!statusText[0]) {
    strncpy(statusText, Texts[TX_3A_FNSHLOAD], sizeof statusText - 1);
    statusText[sizeof statusText - 1] = 0;
  }
}

void Car::SetQualifyingOver() {
  finished = 1;
  penaltyState = 0;
  if (!statusText[0]) {
    strncpy(statusText, Texts[TX_3A_QULFPRAC], sizeof statusText - 1);
    statusText[sizeof statusText - 1] = 0;
  }
}

// Active for 1200 steps after a completed lap and for 1200 steps after a split. With a split at
// 3000 it holds from step 3001 to 4199 of the lap; on the first lap the opening 1200 steps show
// nothing.
int Car::TimingDisplayActive() const {
  int d = stepCounter - lapStartStep;
  if (d < 1200) return lapsDone != 0;
  return lastTime < d && d - lastTime < 1200;
}
