/*
 * Keeps the table of connections in step with what refers to it by index: driver slots, transport
 * peers and this machine's own index. Entry 0 is filled from the local player when a race session
 * is created, and the table stays without gaps because a removal moves the last entry into the
 * hole and renumbers its references. Switching multiplayer on or off writes or deletes the host
 * status file, and a host reports users joining and leaving to the master link. Several queries
 * answer from the same table, the slots and the track-loading flags.
 */
#include "net/session.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/cartables.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/packetio.h"
#include "core/profile.h"
#include "net/statusfile.h"
#include "net/admission.h"
#include "net/clocksync.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/hostwindow.h"
#include "net/insim.h"
#include "net/masterlink.h"
#include "net/newguest.h"
#include "net/sessionhelpers.h"
#include "net/transport.h"
#include "net/raceactions.h"
#include "net/votes.h"
#include "state/gamestate.h"
#include "race/raceservices.h"
#include "state/racesession.h"
#include "vehicle/car.h"
#include "world/layout.h"
#include "world/world.h"
#include "core/messages.h"

int ClockAdjust = 0;
int MenuFrameTime = 25;

int ConnectionCount = 0;
char JoinedHostName[32];
uint32_t HostAllowedCars = (1u << 18) - 1;
int HostRestartMinimum = 0;
int HostRestartEnd = 0;
int OwnConnectionIndex = 0;
uint32_t AllowedCars = 0;
uint32_t ActiveHostFlags = 0;

int TrackChangeAnnounced = 0;
int TrackChangeRunning = 0;
int SessionReadyFlag = 0;
int WindResendFlag = 0;

namespace {

// Set while every connection goes at once: no message for each.
int RemovingAllConnections = 0;

}  // namespace

const char* ConnectionName(int index) {
  // One static buffer serves every call, so a name must be used or copied before the next call.
  // The extra byte holds the terminator when the stored name fills its field.
  static char name[sizeof GameConnections[0].name + 1];
  if (index < 0 || index >= ConnectionCount || index >= MAX_CONNECTIONS) return "";
  memcpy(name, GameConnections[index].name, sizeof GameConnections[index].name);
  name[sizeof name - 1] = 0;
  return name;
}

void SetMultiplayerActive(int on) {
  on = on ? 1 : 0;
  // Repeated calls with the same state stop here, so the notice and the status file follow real
  // changes only.
  if (MultiplayerActive == on) return;
  ClockAdjust = 0;
  InSimMultiplayerNotice(on);
  MultiplayerActive = on;
  HostWindowRedraw = 1;
  if (on)
    WriteHostStatusFile();
  else
    DeleteHostStatusFile();
}

void StopMultiplayer() {
  SetMultiplayerActive(0);
  if (TransportInitialised) ShutdownNetwork();
  HostWindowRedraw = 1;
  if (RunMode == RUN_HOST_GRAPHICS) RunMode = RUN_NORMAL;
}

void NewRaceObject(int sendJoinRequest, int hostFlag) {
  delete CurrentRaceSession;
  CurrentRaceSession = new RaceSession();
  ResetMultiplayerState(1, 0);
  GameConnection* own = &GameConnections[0];
  memcpy(own->name, LocalPlayer.name, sizeof own->name);
  own->name[sizeof own->name - 1] = 0;
  memcpy(own->plate, LocalPlayer.plate, sizeof own->plate);
  own->id = (uint8_t)NewUniqueId();
  // The request goes out after the session is new and entry 0 has its name, plate and id.
  if (sendJoinRequest) SendJoinRequest();
  if (hostFlag) {
    own->nextStatsTime = TotalTimeMs + 240000;
    own->userId = LocalUserId;
    memcpy(own->userName, OnlineUserName, sizeof own->userName);
    own->userName[sizeof own->userName - 1] = 0;
    ReportUserJoined(own->userId);
  }
}

void RemoveAllConnections() {
  // Removing entry 1 pulls the last entry into its place, so the same index serves until only
  // entry 0 is left.
  RemovingAllConnections = 1;
  while (ConnectionCount > 1) RemoveConnection(1);
  RemovingAllConnections = 0;
}

// With five connections and n = 2, entry 4 is copied to 2, references to 4 and 2 are exchanged,
// entry 4 is cleared and the count becomes 4. Indexes held across this call may therefore mean
// another connection.
void RemoveConnection(int n) {
  if (n < 0 || n >= ConnectionCount || n >= MAX_CONNECTIONS) return;
  ArmSyncTimer();
  if (MultiplayerHostFlag) {
    HoldSyncChecks(800);
    CancelKickBanVote();
  }
  GameConnection* conn = &GameConnections[n];
  if (!RemovingAllConnections) {
    char line[96];
    snprintf(line, sizeof line, "%s^8 disconnected", ConnectionName(n));
    AddMessage(line, &ColourGrey, -1);
  }
  if (MultiplayerHostFlag) RememberUsedId(conn->id);
  if (RaceSession* session = CurrentRaceSession) {
    // The index stays put after a removal, because another slot may now stand at i.
    for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS;) {
      if (session->slots[i].info.connectionIndex == n) {
        RemoveRaceCar(&session->slots[i]);
        session->RemoveSlot(i);
      } else {
        ++i;
      }
    }
  }
  InSimConnectionLeft(n);
  // Saved now, since the entry is overwritten by the move or cleared before the leave is reported.
  uint32_t userId = conn->userId;
  int last = ConnectionCount - 1;
  if (n != last) {
    GameConnections[n] = GameConnections[last];
    if (OwnConnectionIndex == last) OwnConnectionIndex = n;
    // After the exchange the leaving connection's peer carries the index last, which is why
    // RemovePeerOfConnection is given last and not n.
    SwapConnectionIndex(last, n);
  }
  ClearReadyFlags();
  if (MultiplayerHostFlag) {
    if (JoinerState == JS_PROTECTED) {
      if (DebugMessages) AddMessage("RemoveConn while JS_PROTECTED", &ColourLightGrey, -1);
    } else if (JoinerState == JS_P_ERROR) {
      if (DebugMessages) AddMessage("RemoveConn while JS_ERROR", &ColourLightGrey, -1);
    } else if (JoinerState == JS_CONNECTING || JoinerState == JS_LIST_SENT) {
      // A guest halfway through joining was working from the list as it stood before this removal,
      // so it is dropped.
      AddMessage("Forced to disconnect new guest", &ColourPaleRed, -1);
      KillJoiner();
    }
  }
  HostWindowRedraw = 1;
  HostWindowRedrawConnections = 1;
  WindResendFlag = 0;
  --ConnectionCount;
  ReportUserLeft(userId);
  memset(&GameConnections[last], 0, sizeof GameConnections[last]);
  WriteHostStatusFile();
  RemovePeerOfConnection(last);
  // A guest still being admitted keeps the index just past the list.
  for (int i = 0; i < IPClientCount; ++i)
    if (IPClientTable[i].connIndex == last + 1) IPClientTable[i].connIndex = last;
}

// Exchanges both directions in one pass with else-if, so a reference just changed to b is not
// turned back to a.
void SwapConnectionIndex(int a, int b) {
  for (int i = 0; i < IPClientCount; ++i) {
    if (IPClientTable[i].connIndex == a)
      IPClientTable[i].connIndex = b;
    else if (IPClientTable[i].connIndex == b)
      IPClientTable[i].connIndex = a;
  }
  if (RaceSession* session = CurrentRaceSession) {
    for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
      uint8_t* index = &session->slots[i].info.connectionIndex;
      if (*index == a)
        *index = (uint8_t)b;
      else if (*index == b)
        *index = (uint8_t)a;
    }
  }
}

void ReportUserJoined(uint32_t userId) {
  // A user id of 0 is not reported.
  if (!MultiplayerHostFlag || !IsHostLinked() || !userId) return;
  uint8_t packet[8];
  PacketWriter writer(packet, sizeof packet);
  writer.Bytes("JOJ", 3);
  writer.U8(0);
  writer.U32(userId);
  SendToMaster(packet, writer.position);
}

void ReportUserLeft(uint32_t userId) {
  if (!MultiplayerHostFlag || !IsHostLinked() || !userId) return;
  uint8_t packet[12];
  PacketWriter writer(packet, sizeof packet);
  writer.Bytes("JOL", 3);
  writer.U8(0);
  writer.U32(userId);
  writer.U32(0);
  SendToMaster(packet, writer.position);
}

int IsMultiplayerHost() { return MultiplayerActive && MultiplayerHostFlag; }
// Looks at the host flag alone, so it is also true when no session is active and the flag is
// clear.
int IsMultiplayerGuest() { return !MultiplayerHostFlag; }

int IsTrackChanging() {
  return TrackChangeAnnounced || TrackChangeRunning || (CurrentWorld && CurrentWorld->loaderState != 0);
}

void ClearTrackLoadedFlags() {
  for (int c = 0; c < MAX_CONNECTIONS; ++c) GameConnections[c].trackLoaded = 0;
}

// Starts at connection 1: this machine's own progress is judged by the world's loader state, not
// by its flag. AllConnectionsLoadedTrack uses the flags throughout, entry 0 included.
int AllGuestsLoadedTrack() {
  if (CurrentWorld && CurrentWorld->loaderState != 0) return 0;
  for (int c = 1; c < ConnectionCount && c < MAX_CONNECTIONS; ++c)
    if (!GameConnections[c].trackLoaded) return 0;
  return 1;
}

int AllConnectionsLoadedTrack() {
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c)
    if (!GameConnections[c].trackLoaded) return 0;
  return 1;
}

void ClearReadyFlags() {
  for (int c = 0; c < MAX_CONNECTIONS; ++c) GameConnections[c].lobbyReady = 0;
}

void SetSessionReadyFlag() { SessionReadyFlag = 1; }

// Also clears the selection whenever the answer is 0, including in every run mode but the normal
// one.
int IsSelectedCarAllowed() {
  if (RunMode == RUN_NORMAL) {
    int n = FindCarByName(SelectedCar);
    if (n >= 0 && n < NUM_CAR_TYPES && (AllowedCars & (1u << n))) return 1;
  }
  SelectedCar[0] = 0;
  return 0;
}

int IsStartBlocked() {
  FixedVector start;
  float heading = 0;
  RaceSession* session = CurrentRaceSession;
  if (!session || !LayoutStartPosition(&start, &heading)) return 0;
  // Within 6 m of the marker, measured on the ground.
  const double reach = (double)START_BLOCK_REACH;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    const Car* car = session->slots[i].car;
    if (!car) continue;
    // Converting to double before subtracting keeps distant positions and their squares from
    // overflowing the fixed-point integers.
    const double dx = (double)car->position.x - start.x, dy = (double)car->position.y - start.y;
    if (dx * dx + dy * dy <= reach * reach) return 1;
  }
  return 0;
}

// During a multiplayer replay no connection counts as this machine's own.
int IsOwnConnection(int index) { return !MultiplayerReplayPlaying && index == OwnConnectionIndex; }

int CountConnectionSlots(int index) {
  RaceSession* session = CurrentRaceSession;
  if (!session) return 0;
  int n = 0;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) n += session->slots[i].info.connectionIndex == index;
  return n;
}
namespace {
// A chat line's sender: a connection of the list, else no name.
const char* MessageSenderNameOf(int sender) {
  // The name lies in ConnectionName's shared buffer, so it holds only until the next lookup.
  return sender >= 0 && sender < ConnectionCount ? ConnectionName(sender) : nullptr;
}
}  // namespace

// Until this runs, the message code has no link from here to the connection names.
void InstallSessionMessageHooks() { MessageSenderName = MessageSenderNameOf; }
