/*
 * Turns the local player's commands (joining, leaving, spectating, voting, changing the profile)
 * into small packets whose first byte is the type. Conditions known on this machine are tested
 * first, and a command that fails them mostly ends in an on-screen line instead of a packet. Joins
 * and leaves go out through SendToHost; votes, profile changes and the grid order go through
 * SendGamePacket. SessionBusy is the state that blocks most commands while a player is connecting.
 * The grid order is sent by the host alone, from the results or at random.
 */
#include "net/raceactions.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "core/app.h"
#include "core/config.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/texts.h"
#include "net/connection.h"
#include "net/hostrequests.h"
#include "net/insim.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/votes.h"
#include "state/gamestate.h"
#include "race/raceservices.h"
#include "state/racesession.h"
#include "vehicle/car.h"
#include "world/layout.h"
#include "world/world.h"

int LayoutRestartFlag = 0;

namespace {

void Refused(const char* line) {
  AddInfoMessage(line);
  if (!MultiplayerReplayPlaying) PlaySample(REFUSAL_SAMPLE, 0.5f, 0.5f);
}

void RefuseAction(const char* format, const char* action, int connection) {
  // -1 stands for this machine; a refusal meant for someone else's connection shows nothing here.
  if (connection != -1 && connection != OwnConnectionIndex) return;
  char line[128];
  snprintf(line, sizeof line, format, action);
  Refused(line);
}

int StartPositions() { return CurrentWorld ? CurrentWorld->StartPositionCount() : 1; }

int SlotCount() { return CurrentRaceSession ? CurrentRaceSession->slotCount : 0; }

// The limits are checked here just for the host's own joins; a guest's request goes straight to
// SendToHost.
void SendJoinPacket(const PlayerInfo& info) {
  if (MultiplayerHostFlag) {
    // The host's car limit is a multiplayer setting: single player adds
    // its AI drivers up to the start positions.
    if (MultiplayerActive && CountConnectionSlots(OwnConnectionIndex) >= Config.carsPerHost) {
      char line[64];
      snprintf(line, sizeof line, "Max host cars : %d", Config.carsPerHost);
      AddInfoMessage(line);
      return;
    }
    if (SlotCount() >= StartPositions()) {
      AddInfoMessage(KnownMessageText(32));
      return;
    }
  }
  // Four header bytes and the PlayerInfo make up the 68, so sizeof info must not exceed 64 or the
  // copy overruns.
  uint8_t packet[68] = {3, 0, 0, 0};
  memcpy(packet + 4, &info, sizeof info);
  SendToHost(packet, 68);
}

void SendRaceVote(int kind, const char* action) {
  if (SessionBusy) {
    RefuseWhileConnecting(action, -1);
    return;
  }
  bool guest = MultiplayerActive && !MultiplayerHostFlag;
  if (guest && LastRaceVoteTime && TotalTimeMs - LastRaceVoteTime < GUEST_VOTE_INTERVAL_MS) return;
  if (OwnConnectionIndex >= 0 && OwnConnectionIndex < MAX_CONNECTIONS &&
      GameConnections[OwnConnectionIndex].voteKind == kind)
    return;
  // Written only once the checks have passed, so ignored presses do not lengthen the wait. Zero
  // means no vote yet, which is why a vote at time 0 is stored as 1.
  if (guest) LastRaceVoteTime = TotalTimeMs ? TotalTimeMs : 1;
  // The value sent is one below the kind: kind 1 travels as 0.
  const uint8_t packet[4] = {17, (uint8_t)(kind - 1), 0, 0};
  SendGamePacket(packet, 4);
}

bool NameUsedByOther(const char* name, const char* plate) {
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
    if (c == OwnConnectionIndex) continue;
    if (strncasecmp(GameConnections[c].name, name, 24) == 0) return true;
    // A plate starting with 0 counts as none and is not compared; otherwise all 8 bytes must
    // match, whereas names match regardless of case.
    if (plate[0] && memcmp(GameConnections[c].plate, plate, 8) == 0) return true;
  }
  RaceSession* s = CurrentRaceSession;
  return s && s->NameUsedElsewhere(name, OwnConnectionIndex);
}

// Random order: slot (x / 256) mod count for each step of the rolling
// number, each slot listed once.
int RandomOrder(const RaceSession* s, uint8_t* ids) {
  int count = s->slotCount < MaxPlayerCount ? s->slotCount : MaxPlayerCount;
  bool listed[MAX_DRIVER_SLOTS] = {};
  for (int n = 0; n < count;) {
    // With a random number of 0x1234 and five slots, dividing leaves 18, and 18 mod 5 picks slot
    // 3. A slot already listed costs another draw, so n advances only on a new one. With no slots
    // the loop body, and its modulo by zero, is not reached.
    int k = (int)((StepRollingRandom() / 256) % (uint32_t)count);
    if (listed[k]) continue;
    listed[k] = true;
    ids[n++] = s->slots[k].info.playerId;
  }
  return count;
}

// The result list's order (each result matched to a slot by its name), then
// the players without a result in slot order.
int ResultOrder(const RaceSession* s, uint8_t* ids) {
  int count = s->slotCount < MaxPlayerCount ? s->slotCount : MaxPlayerCount;
  bool listed[MAX_DRIVER_SLOTS] = {};
  int n = 0;
  for (int r = 0; r < s->resultCount && r < MAX_DRIVER_SLOTS; ++r) {
    for (int k = 0; k < count; ++k) {
      // Skipping listed slots lets two results with equal names claim two different slots; a
      // result with no matching slot adds nothing.
      if (listed[k] || strncmp(s->results[r].name, s->slots[k].info.name, 24) != 0) continue;
      listed[k] = true;
      ids[n++] = s->slots[k].info.playerId;
      break;
    }
  }
  for (int k = 0; k < count; ++k)
    if (!listed[k]) ids[n++] = s->slots[k].info.playerId;
  return n;
}

}  // namespace

void ShowWaitConnecting() { Refused("Please wait - a player is connecting"); }

void RefuseWhileConnecting(const char* action, int connection) {
  RefuseAction("Can't %s - a player is connecting", action, connection);
}

void RefuseWhileTrackChanging(const char* action, int connection) {
  RefuseAction("Can't %s - changing track", action, connection);
}

void RefuseWhileCarOut(const char* action, int connection) {
  RefuseAction("Can't %s - car is on the track", action, connection);
}

// Returns 1 after showing the reason, so a caller need only stop. A connecting player is reported
// ahead of a track change.
int RefuseIfBusy(const char* action) {
  if (SessionBusy) {
    RefuseWhileConnecting(action, -1);
    return 1;
  }
  if (TrackChangeAnnounced || TrackChangeRunning) {
    RefuseWhileTrackChanging(action, -1);
    return 1;
  }
  return 0;
}

void RefuseQualify(const char* reason) {
  char line[128];
  snprintf(line, sizeof line, "Can't qualify - %s", reason);
  Refused(line);
}

void JoinRace() {
  if (IsStartBlocked()) {
    AddInfoMessage("Could not join : Start is blocked");
    return;
  }
  if (!SelectedCar[0]) {
    AddInfoMessage("No car selected");
    return;
  }
  if (SessionBusy) {
    RefuseWhileConnecting("join", -1);
    return;
  }
  if (SpReplayRecording) StopSpReplayRecording();
  SendJoinRequest();
}

void SendJoinRequest() {
  PlayerInfo info;
  info.MakeLocal();
  SendJoinPacket(info);
}

void SendAiJoinRequest(const char* nameField, int skeleton) {
  if (!nameField) return;
  PlayerInfo info;
  info.MakeAi(nameField, skeleton);
  SendJoinPacket(info);
}

void SendLeavePacket() {
  const uint8_t packet[4] = {25, 0, 0, 0};
  SendToHost(packet, 4);
  LastSystemMessageCode = 1;
}

void LeaveRace() {
  if (MultiplayerActive && SessionBusy) {
    RefuseWhileConnecting("leave", -1);
    return;
  }
  if (RaceSession* s = CurrentRaceSession) {
    for (int i = 0; i < s->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
      DriverSlot* slot = &s->slots[i];
      // Runs before the leave packet or LeaveRaceView, whichever follows; a slot without a car is
      // skipped.
      if (slot->info.kind == PLAYER_LOCAL_HUMAN && slot->car) slot->car->FlushTravelPacket(slot);
    }
  }
  // A guest asks the host to let it go; offline, and on the host, the race
  // view is left at once.
  if (MultiplayerActive && !MultiplayerHostFlag)
    SendLeavePacket();
  else
    LeaveRaceView();
}

void Spectate() {
  if (SessionBusy) {
    RefuseWhileConnecting("spectate", -1);
    return;
  }
  if (SpReplayRecording) StopSpReplayRecording();
  // Same packet type as the race votes, but sent directly, so the guest vote interval and the
  // repeated-vote check do not apply.
  const uint8_t packet[4] = {17, 7, 0, 0};
  SendGamePacket(packet, 4);
}

void VoteEndRace() {
  // Offline too the vote goes through the bundle: the only connection's
  // vote ends the race at once, clearing the ready flags with it.
  SendRaceVote(RACE_VOTE_END, "end race");
}

void VoteRestart() {
  if (SessionBusy) {
    RefuseWhileConnecting("start race", -1);
    return;
  }
  if (LayoutHasStart() && SlotCount() > 1) {
    // A layout race restarts a driver by spectating.
    const uint8_t packet[4] = {17, 7, 0, 0};
    SendGamePacket(packet, 4);
    LayoutRestartFlag = 1;
    return;
  }
  SendRaceVote(RACE_VOTE_RESTART, "start race");
}

void VoteQualify() {
  if (SessionBusy) {
    RefuseWhileConnecting("qualify", -1);
    return;
  }
  if (LayoutHasStart()) {
    RefuseQualify("Autocross");
    return;
  }
  // No laps and no hours means practice. The order of these tests decides which reason is shown
  // when several hold.
  if (!SettingsLapCount() && !SettingsHourCount()) {
    RefuseQualify("Practice session");
    return;
  }
  if (!StartsWithQualifying()) {
    RefuseQualify("Not enabled");
    return;
  }
  SendRaceVote(RACE_VOTE_QUALIFY, "qualify");
}

// Sends one packet for each kind of difference between the current local profile and old. Returns
// 0 when refused, which happens before anything is sent, and 1 otherwise, even with no change.
// Everything after the name packet needs a local driver in the race.
int ApplyPlayerChange(Page* screen, const PlayerInfo& old) {
  if (SessionBusy) {
    ShowWaitConnecting();
    return 0;
  }
  PlayerInfo now;
  now.MakeLocal();
  bool nameChanged = strncmp(now.name, old.name, 24) != 0;
  bool plateChanged = memcmp(now.plate, old.plate, 8) != 0;
  if (nameChanged || plateChanged) {
    // A 24-byte name may fill its field with no closing 0, so the copy adds one.
    char name[25];
    memcpy(name, now.name, 24);
    name[24] = 0;
    if (NameUsedByOther(name, plateChanged ? now.plate : "")) {
      const char* text = "Can't have the same name as another player";
      if (screen)
        ShowMessageBox(screen, text);
      else
        AddErrorMessage(text);
      return 0;
    }
    uint8_t packet[36] = {6, 0, 0, 0};
    memcpy(packet + 4, now.name, 24);
    memcpy(packet + 28, now.plate, 8);
    SendGamePacket(packet, 36);
  }
  RaceSession* s = CurrentRaceSession;
  DriverSlot* slot = s ? s->FirstLocalHumanSlot() : nullptr;
  if (!slot) return 1;
  int id = slot->info.playerId;
  if (now.figure != old.figure) {
    const uint8_t packet[4] = {8, (uint8_t)id, now.figure, 0};
    SendGamePacket(packet, 4);
  }
  if (strncmp(now.helmetName, old.helmetName, sizeof now.helmetName) != 0) {
    uint8_t packet[24] = {55, (uint8_t)id, 0, 0};
    // The helmet skin's time stamp (file minutes), little-endian.
    const uint32_t stamp = (uint32_t)now.helmetExists;
    for (int k = 0; k < 4; ++k) packet[4 + k] = (uint8_t)(stamp >> (8 * k));
    memcpy(packet + 8, now.helmetName, 16);
    // The name takes bytes 8 to 23; this forces an end to it, leaving at most 15 characters.
    packet[23] = 0;
    SendGamePacket(packet, 24);
  }
  if ((now.flags ^ old.flags) & PLAYER_PROFILE_OPTION) {
    const uint8_t packet[4] = {9, (uint8_t)(now.flags & PLAYER_PROFILE_OPTION), 0, 0};
    SendGamePacket(packet, 4);
  }
  // The mask reaches bit 9, hence two flag bytes. The whole low 16 bits go out, not just the
  // changed ones: 0x0244 travels as 0x44, 0x02.
  if ((now.flags ^ old.flags) & 0x2CE) {
    const uint8_t packet[4] = {26, (uint8_t)id, (uint8_t)now.flags, (uint8_t)(now.flags >> 8)};
    SendGamePacket(packet, 4);
  }
  return 1;
}

void SendGridOrder() {
  RaceSession* s = CurrentRaceSession;
  if (!MultiplayerHostFlag || !s || s->slotCount <= 1) return;
  // Without qualifying the host's "Race Start" setting orders the grid: 0
  // none, 1 by the last results, 2 the results reversed, 3 random.
  int kind = QualifyingGridPending && StartsWithQualifying() ? 1 : Config.raceStart;
  if (kind <= 0 || kind > 3) return;
  // Orders 1 and 2 have nothing to work from without results, so no packet is sent; random needs
  // none.
  if ((kind == 1 || kind == 2) && !s->resultCount) return;
  // 24 bytes remain for ids, so the MaxPlayerCount cap in both order functions must not pass 24.
  uint8_t packet[28] = {15, 0, 0, 0};
  uint8_t* ids = packet + 4;
  int count = kind == 3 ? RandomOrder(s, ids) : ResultOrder(s, ids);
  // Reversing turns ids 4, 7, 9 into 9, 7, 4, so players without a result, last in ResultOrder,
  // end up first.
  if (kind == 2)
    for (int a = 0, b = count - 1; a < b; ++a, --b) {
      uint8_t t = ids[a];
      ids[a] = ids[b];
      ids[b] = t;
    }
  packet[1] = (uint8_t)count;
  if (InSimCarInfoOn()) InSimSendGridOrder(packet);
  SendGamePacket(packet, 28);
  CompleteSend();
}

void SetConnectionControlTag(int slotIndex) {
  RaceSession* s = CurrentRaceSession;
  if (!s || slotIndex < 0 || slotIndex >= s->slotCount || slotIndex >= MAX_DRIVER_SLOTS) return;
  const PlayerInfo& info = s->slots[slotIndex].info;
  if (info.connectionIndex >= ConnectionCount || info.connectionIndex >= MAX_CONNECTIONS) return;
  if (info.kind != PLAYER_LOCAL_HUMAN && info.kind != PLAYER_REMOTE_HUMAN) return;
  // The flags are tested in order, so 0x20 wins when several are set, and W remains when none is.
  const char* tag = "W";
  if (info.flags & 0x20)
    tag = "X";
  else if (info.flags & 0x400)
    tag = "M";
  else if (info.flags & 0x800)
    tag = "Kn";
  else if (info.flags & 0x1000)
    tag = "Ks";
  GameConnections[info.connectionIndex].controlTag = tag;
}

void TrackConfigCodeOf(const uint8_t* trackPacket, char* out) {
  const char* name = (const char*)trackPacket + 4;
  // The name "south" with a 2 in byte 1 and byte 2 set gives SO2R. X fills in for a missing
  // letter, so an empty name starts the code with XX. The caller's buffer must hold 16 bytes.
  char first = name[0] ? (char)toupper((unsigned char)name[0]) : 'X';
  char second = name[0] && name[1] ? (char)toupper((unsigned char)name[1]) : 'X';
  snprintf(out, 16, "%c%c%d%s", first, second, trackPacket[1], trackPacket[2] ? "R" : "");
}
