/*
 * Keeps the session's list of driver slots and works out from it the race order, the AI drivers'
 * steps and a replay check value. Slots 0 to slotCount - 1 are kept without gaps: AddSlot appends,
 * and RemoveSlot moves the later slots down, so an index or slot pointer may mean another driver
 * after a removal, while the player id still finds the right one. ApplyPlayerInfo turns received
 * player information into an updated or a new slot. Cars point into their slot's setup data, so
 * RelinkCars has to follow a move of slots.
 */
#include "state/racesession.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/colourtext.h"
#include "core/config.h"
#include "core/crc.h"
#include "core/messages.h"
#include "core/texts.h"
#include "net/connection.h"
#include "net/insim.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "race/aidriver.h"
#include "state/gamestate.h"
#include "vehicle/car.h"
#include "world/layout.h"
#include "world/world.h"


namespace {

// Humans and AI drivers count alike; AddSlot checks this only while multiplayer is active.
constexpr int MAX_SLOTS_A_CONNECTION = 3;

// A name of at most 24 characters from a field that may lack its terminator.
void NameOf(const PlayerInfo& info, char out[25]) {
  memcpy(out, info.name, 24);
  out[24] = 0;
}

// Ignores case and compares at most 24 characters, so a full-length name field without a
// terminator is not read past its end.
int SameName(const char* a, const char* b) { return strncasecmp(a, b, 24) == 0; }

int IsHumanKind(int kind) { return kind == PLAYER_LOCAL_HUMAN || kind == PLAYER_REMOTE_HUMAN; }

// The current configuration's path, or null.
const TrackPath* CurrentTrackPath() {
  // World configurations are numbered from 1, so config 1 is configs[0], and 0 or a number above
  // configCount gives null.
  World* world = CurrentWorld;
  if (!world || !world->configs || world->config < 1 || world->config > world->configCount) return nullptr;
  return &world->configs[world->config - 1].path;
}

}  // namespace

// Entries 0 and 14 do not rest at zero, so clearing the array with memset alone would not give the
// same state. The array must hold RECORDED_CONTROLS entries.
void ResetControlValues(uint16_t controls[RECORDED_CONTROLS]) {
  for (int i = 0; i < RECORDED_CONTROLS; ++i) controls[i] = 0;
  controls[0] = 0x8000;
  controls[14] = 255;
}

// The slots themselves stay in the list with their player information; only the in-race flag and
// the objects they hold go.
int RaceSession::ReleaseCars() {
  for (int i = 0; i < slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    slots[i].info.flags &= (uint16_t)~PLAYER_IN_RACE;
    slots[i].ReleaseObjects();
  }
  return slotCount;
}

// Returns null when the list is full or, in multiplayer, when the connection already has its three
// drivers; only the own connection's player is told. The new slot starts zeroed, so it has no car
// and no AI driver yet.
DriverSlot* RaceSession::AddSlot(const PlayerInfo& info) {
  if (slotCount < 0 || slotCount >= MAX_DRIVER_SLOTS) return nullptr;
  if (MultiplayerActive) {
    int n = 0;
    for (int i = 0; i < slotCount; ++i) n += slots[i].info.connectionIndex == info.connectionIndex;
    if (n >= MAX_SLOTS_A_CONNECTION) {
      if (info.connectionIndex == OwnConnectionIndex) AddErrorMessage(Texts[TX_3A_MAX3LOCL]);
      return nullptr;
    }
  }
  DriverSlot* slot = &slots[slotCount];
  memset(static_cast<void*>(slot), 0, sizeof *slot);
  slot->info = info;
  slot->info.BoundTexts();
  // A sender describes its drivers as local to itself. Here local kinds are kept for the own
  // connection only; from another connection they become the matching remote kind, so that this
  // machine does not drive them.
  if (info.connectionIndex == OwnConnectionIndex) {
    localSlot = slotCount;
  } else if (slot->info.kind == PLAYER_LOCAL_HUMAN) {
    slot->info.kind = PLAYER_REMOTE_HUMAN;
  } else if (slot->info.kind == PLAYER_LOCAL_AI) {
    slot->info.kind = PLAYER_REMOTE_AI;
  }
  ++slotCount;
  return slot;
}

// Packet 4 acts only from the host; an info that names no kind or no
// connection of the list is dropped here as well.
void RaceSession::ApplyPlayerInfo(const PlayerInfo& received) {
  // The kind and the connection index come from a packet and are checked before either is used;
  // SlotLimit is tested only for a new driver, so a full race still takes updates to known ones.
  if (received.kind > PLAYER_REMOTE_AI) return;
  if (received.connectionIndex >= ConnectionCount || received.connectionIndex >= MAX_CONNECTIONS) return;
  PlayerInfo info = received;
  info.BoundTexts();
  // A known player id replaces only the information; the slot keeps its place, its car and its AI
  // driver.
  if (DriverSlot* slot = FindSlotByPlayerId(info.playerId)) {
    slot->info = info;
    if (info.connectionIndex != OwnConnectionIndex) {
      if (slot->info.kind == PLAYER_LOCAL_AI) slot->info.kind = PLAYER_REMOTE_AI;
      if (slot->info.kind == PLAYER_LOCAL_HUMAN) slot->info.kind = PLAYER_REMOTE_HUMAN;
    }
    return;
  }
  if (slotCount >= SlotLimit) return;
  char name[25], other[25];
  NameOf(info, name);
  for (int i = 0; i < slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    const PlayerInfo& s = slots[i].info;
    if (s.connectionIndex != info.connectionIndex) continue;
    // A connection gets one human driver, and a second is dropped without a message. Existing
    // slots are tested for both human kinds because AddSlot has already turned another
    // connection's local human into a remote one.
    if (info.kind == PLAYER_LOCAL_HUMAN) {
      if (IsHumanKind(s.kind)) return;
    } else {
      NameOf(s, other);
      if (!IsHumanKind(s.kind) && SameName(name, other)) {
        // Two of this machine's requests for one AI name: the second goes,
        // and the player is told why.
        if (info.connectionIndex == OwnConnectionIndex) AddInfoMessage(Texts[TX_3A_REMVPLYR]);
        return;
      }
    }
  }
  if (AddSlot(info)) slotChangeTimer = SLOT_CHANGE_MS;
}

// Returns the local slot index as it stands after the removal; an index out of range changes
// nothing.
int RaceSession::RemoveSlot(int index) {
  if (index < 0 || index >= slotCount || index >= MAX_DRIVER_SLOTS) return localSlot;
  DriverSlot* slot = &slots[index];
  // The player id is read for InSim and for the host's list of used ids before the move below
  // overwrites this slot.
  if (InSimCarInfoOn() && slot->info.connectionIndex < ConnectionCount) InSimSendPlayerLeft(slot->info.playerId);
  if (MultiplayerHostFlag && MultiplayerActive) RememberUsedId(slot->info.playerId);
  slot->ReleaseObjects();
  for (int i = index; i + 1 < slotCount && i + 1 < MAX_DRIVER_SLOTS; ++i) slots[i] = slots[i + 1];
  // With localSlot 4, removing slot 2 makes it 3, the same driver as before. When the local slot
  // itself goes, the index stays and now means the next driver, or is pulled back to the last slot
  // further down.
  if (localSlot > index) --localSlot;
  --slotCount;
  // After the move the old last slot still holds copies of the pointers now owned by the slot
  // before it. It is cleared without ReleaseObjects, which would free objects still in use.
  memset(static_cast<void*>(&slots[slotCount]), 0, sizeof slots[slotCount]);
  RelinkCars();
  if (slotCount == 0) {
    ClearReadyFlags();
    localSlot = 0;
  } else if (localSlot >= slotCount) {
    localSlot = slotCount - 1;
  }
  if (localSlot >= 0 && localSlot < slotCount && slots[localSlot].info.kind != PLAYER_LOCAL_HUMAN)
    slotChangeTimer = SLOT_CHANGE_MS;
  return localSlot;
}

DriverSlot* RaceSession::FirstLocalHumanSlot() {
  int i = FindLocalHumanSlotIndex();
  return i < 0 ? nullptr : &slots[i];
}

// Gives the first local human, or -1 when there is none; FindLocalSlot settles on the last one
// instead.
int RaceSession::FindLocalHumanSlotIndex() const {
  for (int i = 0; i < slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (slots[i].info.kind == PLAYER_LOCAL_HUMAN) return i;
  return -1;
}

int RaceSession::HasLocalHuman() const { return FindLocalHumanSlotIndex() >= 0; }

int RaceSession::HasOwnSlot() const {
  for (int i = 0; i < slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (slots[i].info.connectionIndex == OwnConnectionIndex) return 1;
  return 0;
}

DriverSlot* RaceSession::FindSlotByPlayerId(int id) {
  int i = SlotIndexByPlayerId(id);
  return i < 0 ? nullptr : &slots[i];
}

int RaceSession::SlotIndexByPlayerId(int id) const {
  for (int i = 0; i < slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (slots[i].info.playerId == id) return i;
  return -1;
}

// The slot's name has at most 24 characters, so a longer name never matches. Case is ignored, but
// colour codes count.
DriverSlot* RaceSession::FindSlotByName(const char* name) {
  char own[25];
  for (int i = 0; i < slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    NameOf(slots[i].info, own);
    if (strcasecmp(own, name) == 0) return &slots[i];
  }
  return nullptr;
}

// One connection can hold several slots, its AI drivers among them; the name picks out the one
// that bears the connection's own name.
DriverSlot* RaceSession::FindSlotByConnectionName(int connection) {
  if (connection < 0 || connection >= ConnectionCount || connection >= MAX_CONNECTIONS) return nullptr;
  char wanted[25], own[25];
  memcpy(wanted, GameConnections[connection].name, 24);
  wanted[24] = 0;
  for (int i = 0; i < slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    if (slots[i].info.connectionIndex != connection) continue;
    NameOf(slots[i].info, own);
    if (strcasecmp(own, wanted) == 0) return &slots[i];
  }
  return nullptr;
}

// Colour codes are stripped from both names first, so names that differ only in colour or case
// count as the same. Slots of the given connection are passed over.
int RaceSession::NameUsedElsewhere(const char* name, int connection) const {
  char plain[33], other[33];
  CopyWithoutColourCodes(plain, name, 32);
  plain[32] = 0;
  for (int i = 0; i < slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    if (slots[i].info.connectionIndex == connection) continue;
    char own[25];
    NameOf(slots[i].info, own);
    CopyWithoutColourCodes(other, own, 32);
    other[32] = 0;
    if (strcasecmp(plain, other) == 0) return 1;
  }
  return 0;
}

// Within the connection itself, the slot bearing its present name is no clash, so a player may
// keep that name or change its case; another of its slots, such as an AI driver, is. The other
// connections are then checked without colour codes.
int RaceSession::NameInUse(const char* name, int connection) const {
  char keptName[25] = {};
  if (connection >= 0 && connection < ConnectionCount && connection < MAX_CONNECTIONS)
    memcpy(keptName, GameConnections[connection].name, 24);
  for (int i = 0; i < slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    if (slots[i].info.connectionIndex != connection) continue;
    char own[25];
    NameOf(slots[i].info, own);
    if (strcasecmp(own, keptName) != 0 && strcasecmp(own, name) == 0) return 1;
  }
  return NameUsedElsewhere(name, connection);
}

// Also cancels a pending slot change. localSlot is -1 when no local human is found, so it must be
// checked before it is used as an index.
void RaceSession::FindLocalSlot() {
  slotChangeTimer = 0;
  localSlot = -1;
  for (int i = 0; i < slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (slots[i].info.kind == PLAYER_LOCAL_HUMAN) localSlot = i;
}

// A car's setup pointers lead into its slot, so after a move they would show the neighbour's data.
// pitSetup is redirected only when already set, since null is a state of its own.
void RaceSession::RelinkCars() {
  for (int i = 0; i < slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    Car* car = slots[i].car;
    if (!car) continue;
    car->currentSetup = &slots[i].setup.setup;
    car->currentColours = &slots[i].setup.colours;
    if (car->pitSetup) car->pitSetup = &slots[i].pitSetup;
  }
}

void RaceSession::UpdateRaceOrder() {
  // The order is emptied first, so outside a race session or without a usable path it stays empty
  // rather than stale.
  orderCount = 0;
  if (!IsRaceSession()) return;
  const TrackPath* path = CurrentTrackPath();
  if (!path || path->nodeCount <= 0 || path->timingNodes[0] < 0) return;
  const int nodes = path->nodeCount;
  const int finish = path->timingNodes[0];
  // Nodes from the finish line onwards, 0 to nodes - 1. With 100 nodes and the finish at 90, node
  // 95 gives 5 and node 85 gives 95; the second modulo step lifts the negative remainder.
  auto along = [&](int node) { return ((node - finish) % nodes + nodes) % nodes; };
  // The first checkpoint: a car still heading for it that lies beyond it
  // has not yet crossed the finish line (the grid and the run-up to the
  // first crossing lie just before the line), so it counts from a lap back.
  const int checkpoints = CurrentWorld ? CurrentWorld->CheckpointCount() : 0;
  // Half a lap stands in when the layout brings its own timing lines or the path has no first
  // checkpoint.
  const int firstCheckpoint =
      !LayoutTimingLineCount() && path->timingNodes[1] >= 0 ? along(path->timingNodes[1]) : nodes / 2;
  auto progress = [&](const Car* car) {
    int p = along(car->follower.node < 0 ? 0 : car->follower.node);
    // In the example of 100 nodes, a grid car at 95 becomes -5 and so ranks behind a car that has
    // crossed the line and stands at 5.
    if (checkpoints >= 1 && car->nextTimingPoint == 2 && p > firstCheckpoint) p -= nodes;
    return p;
  };
  // A finished car keeps its place at the line: by the laps and the race
  // time every machine agrees on (a car's laps after its finish count for
  // nothing), ahead of the cars still racing on as many laps.
  auto laps = [](const Car* car) { return car->finished ? (int)car->lapsConfirmed : (int)car->lapsDone; };
  auto ahead = [&](const Car* a, const Car* b) {
    if (laps(a) != laps(b)) return laps(a) > laps(b);
    if (a->finished != b->finished) return a->finished != 0;
    if (a->finished) return a->resultTime < b->resultTime;
    return progress(a) > progress(b);
  };
  // Insertion sort: each car goes in before the first one it is strictly ahead of, so equal cars
  // stay in slot order. Slots without a car are left out.
  for (int i = 0; i < slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    const Car* car = slots[i].car;
    if (!car) continue;
    int place = orderCount;
    for (int k = 0; k < orderCount; ++k) {
      if (ahead(car, slots[order[k]].car)) {
        place = k;
        break;
      }
    }
    memmove(order + place + 1, order + place, (size_t)(orderCount - place));
    order[place] = (uint8_t)i;
    ++orderCount;
  }
}

// Each call advances the drivers by a fixed 0.01 s, so it belongs to the simulation step and not
// to the drawn frame.
void RaceSession::StepAiDrivers() {
  if (GameState == GAME_MENUS || MultiplayerReplayPlaying) return;
  for (int i = 0; i < slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (slots[i].ai) AIDriver::Update(slots[i].ai, 0.01f);
}

// Makes a driver only for a car that this machine simulates, and never in a replay. An existing
// driver of the slot is deleted and replaced.
AIDriver* RaceSession::CreateAiDriver(int slotIndex) {
  if (slotIndex < 0 || slotIndex >= slotCount || slotIndex >= MAX_DRIVER_SLOTS) return nullptr;
  DriverSlot& slot = slots[slotIndex];
  if (!slot.car || slot.car->remote || slot.info.kind != PLAYER_LOCAL_AI || GameState == GAME_REPLAY) return nullptr;
  int level = skillLevel;
  // In a lesson the slot sets the level: slot 0 gets 4, slot 1 gets 2 and later slots 0.
  if (LessonState != 0) level = 2 * (2 - slotIndex) > 0 ? 2 * (2 - slotIndex) : 0;
  delete slot.ai;
  AIDriver* ai = slot.ai = new AIDriver(level);
  CopyText(ai->driverName, slot.info.name, (int)sizeof slot.info.name + 1);   // the name needs no terminator
  char path[64];
  if (AIDriverFileName(ai->driverName, path)) ai->LoadDriverFile(path, nullptr);
  CopyText(ai->carName, slot.setup.carName, sizeof ai->carName);
  ai->car = slot.car;
  // Ready for the race as a race start readies it: a driver made for a car
  // added to a race already under way would otherwise never leave its place.
  ai->Reset(0);
  return ai;
}

void RaceSession::ResetAiDrivers() {
  for (int i = 0; i < slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (slots[i].ai) slots[i].ai->Reset(0);
}

void RaceSession::FlushTravel() {
  for (int i = 0; i < slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (slots[i].car) slots[i].car->FlushTravelPacket(&slots[i]);
}

// Starts from the step clock and adds the car positions in slot order, so two runs agree only at
// the same step with the same slot order. The values are fed lowest byte first by shifting, which
// makes the result independent of the machine's byte order.
uint32_t RaceSession::ReplayCheckValue() const {
  uint32_t crc = stepClock;
  for (int i = 0; i < slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    const Car* car = slots[i].car;
    if (!car) continue;
    uint8_t bytes[12];
    const int32_t values[3] = {car->position.x, car->position.y, car->position.z};
    for (int k = 0; k < 3; ++k)
      for (int b = 0; b < 4; ++b) bytes[k * 4 + b] = (uint8_t)((uint32_t)values[k] >> (8 * b));
    crc = CrcAddBytes(crc, bytes, 12);
  }
  return crc;
}

// Codes up to 100 are the laps themselves; 101 to 190 go in tens, so 101 gives 110 laps and 190
// gives 1000. Larger codes count as 1.
int RaceSession::LapCount() const {
  int code = raceLengthCode;
  if (code > 190) return 1;
  if (code > 100) return code * 10 - 900;
  return code;
}

void RaceSession::ResendLocalPlayerInfo() {
  DriverSlot* slot = FirstLocalHumanSlot();
  if (!slot) return;
  PlayerInfo info;
  info.MakeLocal();
  // With the slot's existing id, a receiver that runs ApplyPlayerInfo updates that slot instead of
  // treating the information as a new driver.
  info.playerId = slot->info.playerId;
  uint8_t packet[PLAYER_INFO_PACKET_BYTES];
  BuildPlayerInfoPacket(info, packet);
  SendGamePacket(packet, PLAYER_INFO_PACKET_BYTES);
}
