// The race session's record: what the simulation may change in it.
#include "state/racesession.h"

#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/messages.h"
#include "core/texts.h"

RaceSession::RaceSession() {
  // Zeroing comes first: it leaves every slot's car and AI pointers null, and would wipe the
  // defaults set below.
  memset(static_cast<void*>(this), 0, sizeof *this);
  slotChangeTimer = SLOT_CHANGE_MS;
  raceLengthCode = 5;
  skillLevel = (uint8_t)Config.skillLevel;
  windSetting = 1;
}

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
  // Further contacts find neither state valid, so the message is not repeated.
  if (!changed) return;
  static const int reasons[3] = {TX_3A_HLI_GRND, TX_3A_HLI_WALL, TX_3A_HLI_OBJE};
  // A reason outside 0 to 2, such as 3, gives empty text instead of reading past the table.
  const char* why = reason >= 0 && reason < 3 ? Texts[reasons[reason]] : "";
  char line[96];
  snprintf(line, sizeof line, Texts[TX_3A_HTLPINVL], why);
  AddInfoMessage(line);
}
