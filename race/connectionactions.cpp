/*
 * Carries out what a click on a row asks for, with the row's connection index as the value.
 * Sending a setup and changing drivers are four-byte game packets. Saving takes two calls: the
 * first checks the sender's flag and copies the setup and car name into one static copy, the
 * second, run with the typed name, writes the file from it. Time passes between the two, so the
 * second checks the race view, the copy and the index again.
 */
#include "race/connectionactions.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/cartables.h"
#include "core/datafile.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/remotename.h"
#include "core/texts.h"
#include "net/connection.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "race/raceview.h"
#include "ui/popups.h"
#include "ui/textentry.h"
#include "vehicle/car.h"

namespace {

constexpr int KNOWN_NAME_USED = 31;
constexpr int SETUP_NAME_LIMIT = 16;

bool ValidConnection(int connection) {
  return connection >= 0 && connection < ConnectionCount && connection < MAX_CONNECTIONS;
}

void SendDriverChange(int kind, int connection) {
  if (!ValidConnection(connection)) return;
  // The packet names the other connection by its id, while the setup packet carries the list
  // index.
  const uint8_t packet[4] = {71, (uint8_t)kind, GameConnections[connection].id, 0};
  SendGamePacket(packet, 4);
}

}  // namespace

DriverSetupCopy& CopiedDriverSetup() {
  static DriverSetupCopy copy;
  return copy;
}

void SendSetupButton(Page*, int, int connection) {
  if (!ValidConnection(connection)) return;
  const uint8_t packet[4] = {35, (uint8_t)connection, 0, 0};
  SendGamePacket(packet, 4);
  AddInfoMessage(Texts[TX_3A_SENT_SET]);
}

void SaveDriverSetupButton(Page* owner, int, int connection) {
  // Only a setup its driver chose to send may be saved.
  if (!ValidConnection(connection) || !GameConnections[connection].setupSent) return;
  RaceSession* session = CurrentRaceSession;
  DriverSlot* slot = session ? session->FindSlotByConnectionName(connection) : nullptr;
  if (!slot) return AddMessage(Texts[TX_3A_PLYNOTFD], &BlinkColourRed, -1);
  if (!slot->car) return AddMessage(Texts[TX_3A_CARNOTFD], &BlinkColourRed, -1);
  DriverSetupCopy& copy = CopiedDriverSetup();
  // The setup the car runs now wins; the slot's own is the fallback for a car without one.
  copy.setup = slot->car->currentSetup ? *slot->car->currentSetup : slot->setup.setup;
  memcpy(copy.carName, slot->setup.carName, sizeof copy.carName);
  // The copy is later read as text, so a name filling all 32 bytes loses its last one.
  copy.carName[sizeof copy.carName - 1] = 0;
  copy.held = true;
  ShowTextEntryBox(owner, SaveDriverSetupDone, Texts[TX_3A_NAMSETSV], SETUP_NAME_LIMIT, connection, nullptr, 0,
                   TEXT_ENTRY_NAME);
}

// A refused name or a failed write leaves the copy held and the sender's flag set. A successful
// save clears both, so saving again needs the flag set anew.
void SaveDriverSetupDone(Page* page, const char* name, int connection) {
  DriverSetupCopy& copy = CopiedDriverSetup();
  if (!CurrentRaceView || !copy.held || !name || !name[0]) return;
  // The car name came from the other machine: only a car type's own name
  // becomes part of the path.
  if (FindCarByName(copy.carName) < 0 || !IsSafeRemoteName(name)) {
    ShowMessageBox(page, Texts[TX_3A_CDNTSVST]);
    return;
  }
  char path[96];
  snprintf(path, sizeof path, "data\\settings\\%s_%s.set", copy.carName, name);
  if (FileExists(path)) {
    ShowMessageBox(page, KnownMessageText(KNOWN_NAME_USED));
    return;
  }
  if (!copy.setup.Save(path)) {
    ShowMessageBox(page, Texts[TX_3A_CDNTSVST]);
    return;
  }
  AddInfoMessage(Texts[TX_3A_SAVEDSET]);
  if (ValidConnection(connection)) GameConnections[connection].setupSent = 0;
  copy.held = false;
}

void TakeOverButton(Page*, int, int connection) { SendDriverChange(1, connection); }
void HandOverButton(Page*, int, int connection) { SendDriverChange(2, connection); }

void DriverChangeRefused(Page*, int, int) { AddInfoMessage(Texts[TX_3G_OSWAPEND]); }

void ViewDriverButton(Page*, int, int connection) {
  RaceSession* session = CurrentRaceSession;
  if (!CurrentRaceView || !session) return;
  Car* human = nullptr;
  Car* first = nullptr;
  // A human's car replaces the fallback, and with several humans on the connection the last slot
  // wins.
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    const DriverSlot& slot = session->slots[i];
    if (slot.info.connectionIndex != connection || !slot.car) continue;
    if (!first) first = slot.car;
    if (slot.info.kind == PLAYER_LOCAL_HUMAN || slot.info.kind == PLAYER_REMOTE_HUMAN) human = slot.car;
  }
  if (human || first) RaceView::SetViewedCar(CurrentRaceView, human ? human : first);
}
