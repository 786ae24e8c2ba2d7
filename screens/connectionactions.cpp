/*
 * Turns clicks on connection rows into four-byte game packets or a change of the viewed car. The
 * callbacks that act on a row first drop an index outside 0 to ConnectionCount - 1, so a stale row
 * does nothing. Sending is one-way: no code here waits for an answer.
 */
#include "screens/connectionactions.h"

#include <cstdint>

#include "core/messages.h"
#include "core/texts.h"
#include "net/connection.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "race/gamestate.h"
#include "race/racesession.h"
#include "race/raceview.h"

namespace {

bool ValidConnection(int connection) { return connection >= 0 && connection < ConnectionCount; }

void SendTakeOver(int subKind, int connection) {
  if (!ValidConnection(connection)) return;
  const uint8_t packet[4] = {71, (uint8_t)subKind, GameConnections[connection].id, 0};
  SendGamePacket(packet, 4);
}

}  // namespace

void SendSetupButton(Page*, int, int connection) {
  if (!ValidConnection(connection)) return;
  const uint8_t packet[4] = {35, (uint8_t)connection, 0, 0};
  SendGamePacket(packet, 4);
  AddInfoMessage(Texts[TX_3A_SENT_SET]);
}

// Saving another driver's setup comes with the typed-commands work.
void SaveDriverSetupButton(Page*, int, int) {}

void TakeOverButton(Page*, int, int connection) { SendTakeOver(1, connection); }
void HandOverButton(Page*, int, int connection) { SendTakeOver(2, connection); }

void DriverChangeRefused() { AddInfoMessage(Texts[TX_3G_OSWAPEND]); }

void ViewDriverButton(Page*, int, int connection) {
  RaceView* view = CurrentRaceView;
  RaceSession* session = CurrentRaceSession;
  if (!view || !session || !ValidConnection(connection)) return;
  // Two candidates come out of one pass: the connection's first slot with a car, and its last slot
  // driven by a human.
  Car* human = nullptr;
  Car* first = nullptr;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    const DriverSlot& slot = session->slots[i];
    if (slot.info.connectionIndex != connection || !slot.car) continue;
    if (!first) first = slot.car;
    if (slot.info.kind == PLAYER_LOCAL_HUMAN || slot.info.kind == PLAYER_REMOTE_HUMAN) human = slot.car;
  }
  // A human's car wins over the first one found. A connection without a car leaves the view as it
  // was.
  Car* chosen = human ? human : first;
  if (chosen) RaceView::SetViewedCar(view, chosen);
}
