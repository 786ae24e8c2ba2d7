#include "race/racesession.h"

#include <cstdio>

#include "core/texts.h"
#include "core/messages.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "race/raceservices.h"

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
