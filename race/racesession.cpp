#include "race/racesession.h"

#include <cstdio>

#include "core/texts.h"
#include "core/messages.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "race/raceservices.h"
#include "vehicle/car.h"

void RaceSession::InvalidateHotLap(RaceSession* session, int reason) {
  int changed = 0;
  if (session->hotLapValidity == HOT_LAP_VALID) {
    session->hotLapValidity = HOT_LAP_INVALID;
    changed = 1;
  }
  if (session->pendingHotLapValidity == HOT_LAP_VALID) {
    session->pendingHotLapValidity = HOT_LAP_INVALID;
    changed = 1;
  }
  if (!changed) return;
  static const int reasons[3] = {TX_3A_HLI_GRND, TX_3A_HLI_WALL, TX_3A_HLI_OBJE};
  const char* why = reason >= 0 && reason < 3 ? Texts[reasons[reason]] : "";
  char line[96];
  snprintf(line, sizeof line, Texts[TX_3A_HTLPINVL], why);
  AddInfoMessage(line);
}

void RaceSession::SetHotLapValidity(RaceSession* session, int flag) {
  if (session) session->pendingHotLapValidity = 2 - flag;
}

void RaceSession::NextHotLap(RaceSession* session) {
  if (!session) return;
  session->hotLapValidity = session->pendingHotLapValidity;
  session->pendingHotLapValidity = HOT_LAP_NONE;
}

// Results, penalties and the announcements come with the race-session work;
// until then the slot is marked finished and the first finisher wins.
void RaceSession::FinishDriver(RaceSession* session, int slotIndex, int raceTime, int laps) {
  if (!session || slotIndex < 0 || slotIndex >= session->slotCount || slotIndex >= MAX_DRIVER_SLOTS) return;
  DriverSlot& slot = session->slots[slotIndex];
  slot.finished = 1;
  slot.lapsDone = (uint16_t)laps;
  session->raceWon = 1;
  AddResult(session, &slot, raceTime, laps);
}

void RaceSession::AddResult(RaceSession* session, const DriverSlot* slot, int time, int laps) {
  if (!session || !slot) return;
  for (int i = 0; i < session->resultCount && i < MAX_DRIVER_SLOTS; ++i) {
    RaceResult& r = session->results[i];
    if (r.playerId != slot->info.playerId) continue;
    if (laps > r.laps || (laps == r.laps && time < r.time)) {
      r.time = time;
      r.laps = laps;
    }
    return;
  }
  if (session->resultCount < 0 || session->resultCount >= MAX_DRIVER_SLOTS) return;
  session->results[session->resultCount++] = {slot->info.playerId, time, laps};
}

int RaceSession::LapCount(const RaceSession* session) {
  if (!session) return 0;
  int laps = LapCountOfCode(session->raceLengthCode);
  return laps ? laps : (HourCountOfCode(session->raceLengthCode) ? 1 : 0);
}

void CarPassesCheckpoint(int point, Car* car, int line) {
  (void)line;
  if (!car) return;
  if (car->finished) {
    if (point == 1) ++car->finishCrossings;
    return;
  }
  // The race view's timing display follows every car until the race view
  // chooses the cars it shows.
  if (car->PassTimingPoint(point)) car->StartTimingDisplay();
}

// InSim's notice and the AI driver's release come with the race-session work.
int RaceSession::RemoveSlot(int index) {
  if (index < 0 || index >= slotCount || index >= MAX_DRIVER_SLOTS) return localSlot;
  if (MultiplayerHostFlag && MultiplayerActive) RememberUsedId(slots[index].info.playerId);
  RemoveRaceCar(&slots[index]);
  for (int i = index; i + 1 < slotCount && i + 1 < MAX_DRIVER_SLOTS; ++i) slots[i] = slots[i + 1];
  if (localSlot > index) --localSlot;
  --slotCount;
  slots[slotCount] = DriverSlot{};
  if (slotCount == 0) {
    ClearReadyFlags();
    localSlot = 0;
  } else if (localSlot >= slotCount) {
    localSlot = slotCount - 1;
  }
  return localSlot;
}

// The results table comes with the results work; until then no result is
// ever recorded, so there is nothing to announce.
void RaceSession::AnnounceFinishes() { lastResultFrame = 0; }

DriverSlot* RaceSession::FindSlotByPlayerId(int id) {
  for (int i = 0; i < slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (slots[i].info.playerId == id) return &slots[i];
  return nullptr;
}

int PlayerInfoResends = 0;

// The guest's link to the host comes with the multiplayer work; until then
// the request is counted for it to pick up.
void RaceSession::ResendLocalPlayerInfo() { ++PlayerInfoResends; }
