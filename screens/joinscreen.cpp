/*
 * Runs the joining of a multiplayer host as a state machine that JoinScreenStep advances once a
 * frame. From the form (state 0) a user search goes through 1, 2 and 5, a host lookup through 3,
 * 4, 6, 9 and 10, and a direct address through 7 and 8. The ways meet at 15 and go on through 11,
 * 13, 14 and 16 to 21, with 12 for loading a track and 17 for changing the light. Received frames
 * go to JoinReply up to state 16, to JoinStartPacket in state 20 and to the session in 21.
 * Failures met on the way are only recorded, and ApplyFailure acts on them after the step.
 */
#include "screens/joinscreen.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/packetio.h"
#include "core/profile.h"
#include "core/remotename.h"
#include "core/texts.h"
#include "core/window.h"
#include "net/admission.h"
#include "net/bans.h"
#include "net/connection.h"
#include "net/connectionslots.h"
#include "net/dispatch.h"
#include "net/framing.h"
#include "net/masterlink.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/passwordhash.h"
#include "net/positions.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/skindownload.h"
#include "net/startinfo.h"
#include "net/transport.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "platform/threads.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "race/trackchoice.h"
#include "screens/setupscreen.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/popups.h"
#include "world/world.h"

// The frame handlers get no page argument, so they find the join through this pointer. It is set
// when the screen opens and cleared when the closed page is deleted; while it is null, arriving
// frames are dropped.
JoinScreen* CurrentJoinScreen = nullptr;
// Sixteen bytes hold the longest dotted address: four numbers of three digits, three dots and the
// terminator.
char JoinTargetAddress[16] = {};
char JoinTargetName[32] = {};
char JoinTargetPort[8] = {};
// Set once the player agrees to join the host a user search found. The form then shows
// JoinTargetName as a fixed label, and StartJoin looks that name up instead of reading the address
// fields.
int JoinHostChosen = 0;

namespace {

const uint8_t UDP_HELLO[4] = {'Z', 'V', 'R', 0};
const char* const ByAddressText = "IP address";
const char* const ByNameText = "host name";
// In the order of Config.addressName as the form and StartJoin read it: 0 takes the address and
// port fields, 1 the host name.
const char* const* const AddressOrName[2] = {&ByAddressText, &ByNameText};

void Debug(const char* text) {
  if (DebugMessages) AddMessage(text, &ColourLightGrey, -1);
}

// A text of a received field: at most the field, always terminated.
void FieldText(char* out, size_t outSize, const uint8_t* field, size_t fieldSize) {
  // The bound is tested before the byte is read, so a field without a zero is never read past its
  // end. One place is kept for the terminator: a full 32-byte field gives 31 characters in a
  // char[32] and all 32 in a char[33].
  size_t n = 0;
  while (n < fieldSize && n + 1 < outSize && field[n]) ++n;
  memcpy(out, field, n);
  out[n] = 0;
}

void Popup(JoinScreen* s, const char* text) { ShowMessageBoxWith(s, text, nullptr); }

// Failures are acted on once the frame's network work is done: a frame
// handler must not shut the network that is handing it frames.
// A failure of the join: its popup, the form again, the network shut.
void Fail(JoinScreen* s, const char* text) {
  // The first failure of a frame wins, so a follow-up error cannot replace the text that tells the
  // cause.
  if (s->pendingFailure) return;
  s->pendingFailure = 1;
  // A null text leaves the message empty and ApplyFailure then shows no popup. Callers use this
  // when they have already reported the error themselves.
  snprintf(s->failureText, sizeof s->failureText, "%s", text ? text : "");
}

// A failure past the point of return: its popup, and the session is torn
// down.
void FailAndClose(JoinScreen* s, const char* text) {
  // This kind outranks a plain failure: a pending 1 is raised to 2 and its text replaced, but a
  // second 2 changes nothing.
  if (s->pendingFailure == 2) return;
  s->pendingFailure = 2;
  snprintf(s->failureText, sizeof s->failureText, "%s", text ? text : "");
}

// Called by JoinScreenStep after Advance, when no frame handler is running any more. Kind 1 shuts
// the network here and goes back to state 0; kind 2 only sets closeRequest, and the next frame's
// step does the tear-down.
void ApplyFailure(JoinScreen* s) {
  if (!s->pendingFailure) return;
  if (s->failureText[0]) Popup(s, s->failureText);
  if (s->pendingFailure == 2) {
    s->closeRequest = 1;
  } else {
    // A slot still held means its connection attempt is unfinished, so it is given up before the
    // network under it is shut.
    if (s->slot >= 0) AbandonSlot(s->slot);
    s->slot = -1;
    ResetMasterLink();
    ShutdownNetwork();
    s->state = 0;
  }
  s->pendingFailure = 0;
  s->failureText[0] = 0;
}

void LostHost(JoinScreen* s, const char* step) {
  char text[POPUP_TEXT_BYTES];
  snprintf(text, sizeof text, "%s (%s)", step, Texts[TX_3A_LOSTHOST]);
  FailAndClose(s, text);
}

// A wait for the host begins once this machine has done its part: the
// frame that loaded the track or applied the host's record may have run for
// seconds on a busy machine, and the host's answer can only come after it.
void RestartWait(JoinScreen* s) {
  s->waitStart = s->frameTime;
  // Makes JoinScreenStep move waitStart to the next frame's time. If this frame began at 10000 and
  // its work takes 4000 ms, the wait counts from about 14000 and not from 10000.
  s->waitFromNextFrame = 1;
}

void Wait(JoinScreen* s, int state) {
  s->state = state;
  RestartWait(s);
}

// Both times come from frameTime, which is set once a frame, so time spent inside a frame does not
// show until the next one.
bool Waited(const JoinScreen* s, uint32_t ms) { return s->frameTime - s->waitStart >= ms; }

void Progress(JoinScreen* s, const char* text) { snprintf(s->progress, sizeof s->progress, "%s", text); }

// The chosen text is itself the printf format, so it must hold exactly one integer conversion.
void ProgressInt(JoinScreen* s, TextNumber format, int value) {
  snprintf(s->progress, sizeof s->progress, Texts[format], value);
}

// While joining, entry 0 of the client table is the host. The count is tested first, so an entry
// is not looked at when there is none.
bool HostGone() {
  return IPClientCount < 1 || IPClientTable[0].socket == SYS_NO_SOCKET || IPClientTable[0].fatalError;
}

// The loaded world is the track of that name.
bool TrackLoaded(const char* name) { return CurrentWorld && strcasecmp(Config.mapName, name) == 0; }

// Returns whether the host's connection is still open after the send, not how many bytes went out.
// The traffic flag is raised for this one frame and is 0 afterwards, whatever it was before.
int SendRawToHost(const uint8_t* bytes, int n) {
  if (IPClientCount < 1) return 0;
  IPClientInfo* host = &IPClientTable[0];
  host->trafficFlag = 1;
  SendRawFrame(0, bytes, n);
  int open = !HostGone();
  host->trafficFlag = 0;
  return open;
}

// The result of the send is not looked at: state 16 repeats the hello each period until the host's
// check frame has come.
void SendUdpHello(JoinScreen* s) {
  s->lastHello = s->frameTime;
  LastUdpSendMs = TotalTimeMs;
  SysSend(UdpSocket, UDP_HELLO, sizeof UDP_HELLO);
}

// The frames of the host are taken here until the start information.
void HostReplyHandler(int, int length, const uint8_t* frame) { JoinReply(0, length, frame); }
// The index -1 marks a frame of the master server. JoinReply tells the two senders apart by the
// sign alone, and the host's frames come with 0.
void MasterReplyHandler(int, int length, const uint8_t* frame) { JoinReply(-1, length, frame); }
void StartInfoHandler(int connection, int length, const uint8_t* frame) {
  JoinStartPacket(connection, length, frame);
}
// Stands in for TransportPoll's second handler in the states that have no use for those frames.
// State 20 passes StartInfoHandler for both.
void IgnoreFrame(int, int, const uint8_t*) {}

// The start of the join, once the target is known (state 7) or the master
// server must be asked (states 1 and 3).
bool StartTransport(JoinScreen* s) {
  if (!Init(0, s)) {
    s->state = 0;
    return false;
  }
  return true;
}

// ---- replies by length

void UserFound(JoinScreen* s, const uint8_t* reply) {
  char host[32];
  FieldText(host, sizeof host, reply, 32);
  // Ends the search without a popup: after this step ApplyFailure shuts the network and sets state
  // 0. The box opened below keeps the page alive until it is answered.
  Fail(s, nullptr);
  // One byte longer than the field and zeroed, so the copy is terminated even when the field is
  // filled to its last byte. The password, address and port copies further down do the same.
  char user[sizeof Config.findUser + 1] = {};
  memcpy(user, Config.findUser, sizeof Config.findUser);
  char text[POPUP_TEXT_BYTES];
  // Only another user's host is offered for joining. A search for the player's own name just tells
  // where that user is.
  if (strncasecmp(user, OnlineUserName, sizeof OnlineUserName) != 0) {
    snprintf(JoinTargetName, sizeof JoinTargetName, "%s", host);
    snprintf(text, sizeof text, Texts[TX_3A_JOINXATH], user);
    ShowYesNoBox(s, ConfirmUserHost, text, nullptr, 0, 0);
  } else {
    snprintf(text, sizeof text, Texts[TX_3A_USERISAT], host);
    Popup(s, text);
  }
}

// Layout of the 20 bytes: the port at 2, the four address numbers at 4 to 7, the user id at 8 and
// two account values at 12 and 14.
void HostAddressFound(JoinScreen* s, const uint8_t* reply) {
  int port = ReadU16At(reply, 20, 2);
  snprintf(JoinTargetAddress, sizeof JoinTargetAddress, "%d.%d.%d.%d", reply[4], reply[5], reply[6], reply[7]);
  snprintf(JoinTargetPort, sizeof JoinTargetPort, "%d", port);
  LocalUserId = ReadU32At(reply, 20, 8);
  LocalAccountValues[0] = ReadU16At(reply, 20, 12);
  LocalAccountValues[1] = ReadU16At(reply, 20, 14);
  // This runs inside the master link's own receive call, so the link is not reset here; state 9
  // does that in the next frame.
  s->state = 9;
}

void PasswordRequest(JoinScreen* s, const uint8_t* reply) {
  // The request serves twice: its lowest bit says that a password is needed, and the whole value
  // goes into the hash. With the bit clear the hash is still sent, if need be of an empty
  // password.
  uint32_t request = ReadU32At(reply, 4, 0);
  char password[sizeof Config.serverPass + 1] = {};
  memcpy(password, Config.serverPass, sizeof Config.serverPass);
  if ((request & 1) && !password[0]) {
    Fail(s, Texts[TX_3A_PRVREQPS]);
    return;
  }
  // The state stays 11 after the answer, because the host's track frame is awaited there too.
  if (!SendHandshake(HK_JOIN_ANSWER, PasswordHash(request, 4, password))) LostHost(s, Texts[TX_3A_NOTRAKPK]);
}

// Handles the 44-byte track frame: configuration at 1, direction at 2, weather at 3, skin flags at
// 4 and the name at 12 to 43. It can come twice in one join: the first time the track may need
// loading (state 12), the second time it matches and the join request goes out.
void TrackInfo(JoinScreen* s, const uint8_t* reply) {
  char name[32];
  FieldText(name, sizeof name, reply + 12, 32);
  if (!name[0]) {
    FailAndClose(s, "Host has no track");
    return;
  }
  int32_t value = 0;
  const char* code = nullptr;
  // The name becomes a path: only a track this program knows, by a plain name.
  if (!IsSafeRemoteName(name) || FindTrackIndex(name, &value, &code) < 0) {
    FailAndClose(s, Texts[TX_3A_NOLDTRCK]);
    return;
  }
  snprintf(s->trackName, sizeof s->trackName, "%s", name);
  s->trackConfig = reply[1];
  s->trackReversed = reply[2] ? 1 : 0;
  s->trackWeather = reply[3];
  SkinServerFlags = ReadU32At(reply, 44, 4);
  // The Race values are set before state 12 calls StartRace, which gets no arguments.
  snprintf(RaceTrackName, sizeof RaceTrackName, "%s", name);
  RaceTrackConfig = s->trackConfig;
  RaceReversed = s->trackReversed;
  RaceWeather = s->trackWeather;
  if (!TrackLoaded(name) || (CurrentWorld && CurrentWorld->IsLoading())) {
    s->state = 12;
    // Starts the period of the alive packets, so the first one goes out a full period after
    // loading was asked for.
    s->lastAlive = s->frameTime;
    return;
  }
  if (!SendHandshake(HK_JOIN, 0)) {
    LostHost(s, Texts[TX_3A_NOTRAKPK]);
    return;
  }
  Wait(s, 13);
}

void Scrutineering(JoinScreen* s, const uint8_t* reply) {
  CurrentProofValue = ReadU32At(reply, 16, 12);
  SetAllowedCars(ReadU32At(reply, 16, 0), ReadU32At(reply, 16, 4));
  // Stops state 16 from repeating the UDP hello. The state itself stays 16, since the 68-byte
  // guest list is still to come.
  s->udpAnswered = 1;
  SlotLimit = MaxPlayerCount;
  uint32_t words[4];
  DataCheckWords(words);
  uint8_t answer[16];
  for (int w = 0; w < 4; ++w) WriteU32At(answer, 16, 4 * w, words[w]);
  if (!SendRawToHost(answer, 16)) FailAndClose(s, Texts[TX_3A_ERRRHOST]);
}

// Handles the 68-byte frame: host name at 0 to 19, guest count at 32, configuration, direction and
// weather at 33 to 35, track name at 36 to 67. The track must still be the loaded one, as nothing
// is loaded from here on.
void GuestList(JoinScreen* s, const uint8_t* reply) {
  int guests = reply[32];
  if (guests > MaxPlayerCount) {
    FailAndClose(s, Texts[TX_3A_NUMG_OOB]);
    return;
  }
  char track[32];
  FieldText(track, sizeof track, reply + 36, 32);
  if (!CurrentWorld) {
    FailAndClose(s, "Unknown track error");
    return;
  }
  if (!TrackLoaded(track)) {
    FailAndClose(s, "Unexpected track change");
    return;
  }
  FieldText(JoinedHostName, sizeof JoinedHostName, reply, 20);
  // One more than the guests, and also the index this machine's own record will take. With 3
  // guests, records 0 to 3 are announced and the own one becomes 4.
  s->announcedPlayers = guests + 1;
  s->trackConfig = reply[33];
  s->trackReversed = reply[34] ? 1 : 0;
  s->trackWeather = reply[35];
  RaceTrackConfig = s->trackConfig;
  RaceReversed = s->trackReversed;
  RaceWeather = s->trackWeather;
  CurrentWorld->SelectConfig(s->trackConfig, s->trackReversed);
  // State 17 is entered only when the light scheme has to change; otherwise the join goes straight
  // to 18.
  s->state = CurrentWorld->lightScheme == s->trackWeather ? 18 : 17;
}

// Lengths that are known but come at the wrong time only raise a popup, and the join goes on when
// it is closed. A late guest list or an unknown length ends the join.
void OutOfState(JoinScreen* s, int length) {
  switch (length) {
    case 2: Popup(s, "Unexpected OK packet"); break;
    case 4: Popup(s, "Unexpected request"); break;
    case 44: Popup(s, Texts[TX_3A_UNEXTRAK]); break;
    case 20: Popup(s, Texts[TX_3A_UNEXSRVR]); break;
    case 16: Popup(s, Texts[TX_3A_UNEXGEST]); break;
    case 68: FailAndClose(s, Texts[TX_3A_UNEXGEST]); break;
    default: FailAndClose(s, "Unexpected size packet"); break;
  }
}

// Frames after the last start record belong to the session.
void ToSession(int connection, int length, const uint8_t* bytes) { FrameReceived(connection, length, bytes); }

// The host's start time came (it sets every connection's frame, this
// machine's too) and every other connection has sent a frame since.
bool EveryConnectionPastStart() {
  // The own frame count was set to 0 when the race state was taken, so a positive value shows that
  // the start time has arrived since.
  if (OwnConnectionIndex < 0 || OwnConnectionIndex >= MAX_CONNECTIONS ||
      GameConnections[OwnConnectionIndex].frameCount <= 0)
    return false;
  // The comparison is strict: with MultiplayerFrame at 500, a connection at 500 still holds the
  // start back and one at 501 does not.
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c)
    if (c != OwnConnectionIndex && GameConnections[c].frameCount <= MultiplayerFrame) return false;
  return true;
}

// Undoes whatever the join has built, from any state. JoinScreenStep calls it once, guarded by
// tornDown, while the page may stay open for its popup.
void TearDown(JoinScreen* s) {
  if (s->slot >= 0) AbandonSlot(s->slot);
  s->slot = -1;
  SetMultiplayerActive(0);
  // A half-loaded world is dropped together with its name, or TrackLoaded could later take that
  // name for a loaded track. A fully loaded world is kept.
  if (CurrentWorld && CurrentWorld->IsLoading()) {
    delete CurrentWorld;
    CurrentWorld = nullptr;
    Config.mapName[0] = 0;
  }
  delete CurrentRaceSession;
  CurrentRaceSession = nullptr;
  ResetMasterLink();
  ShutdownNetwork();
  ResetMultiplayerState(1, 0);
  FrameDelay = 0;
  s->tornDown = 1;
}

const char* Title(int kind) {
  switch (kind) {
    case JOIN_USER_SEARCH: return Texts[TX_3A_TIT_USER];
    case JOIN_RECONNECT: return "Reconnecting...";
    default: return Texts[TX_3A_TIT_SPEC];
  }
}

void DrawForm(JoinScreen* s) {
  ScreenTitle(Title(s->kind), 0, 1.0f, 0);
  float h = CurrentRowLayout->RowHeight;
  float y = -0.5f;
  if (JoinHostChosen) {
    LabelRow(s, Texts[TX_3A_SELHOSTC], y, 0, nullptr);
    AddButtonInputCodepage(s, CurrentRowLayout->ControlX1, y, CurrentRowLayout->ControlX2, y + h, 0,
                           JoinTargetName, 0, 0, BT_LABEL, &InterfaceColours.TextUnselected, nullptr);
    y += h;
  } else {
    ToggleRow(s, Texts[TX_3A_JOINGAMC], y, &Config.addressName, 1, AddressOrName, nullptr, "ip_name");
    y += h;
    if (Config.addressName) {
      TextEditRow(s, Texts[TX_3A_HOSTNAMC], y, Config.serverName, sizeof Config.serverName, "host_nm");
      y += h;
    } else {
      TextEditRow(s, Texts[TX_3A_HOSTIPAC], y, Config.serverIp, sizeof Config.serverIp, "host_ip");
      y += h;
      TextEditRow(s, Texts[TX_3A_HOSTPRTC], y, Config.serverPort, sizeof Config.serverPort, "host_port");
      y += h;
    }
  }
  PasswordRow(s, Texts[TX_3A_HOSTPASC], y, Config.serverPass, sizeof Config.serverPass, "host_pw");
  // The codes 1 and 0 are what JoinButton receives: 1 starts the join and anything else cancels.
  OkButton(s, 1, JoinButton, Texts[TX_3A_CAPITLOK]);
  BackButton(s, 0, JoinButton, nullptr);
}

void DrawProgress(JoinScreen* s) {
  ScreenTitle(Title(s->kind), 0, 1.0f, 0);
  AddButton(nullptr, -0.65f, -0.1f, 0.65f, 0.0f, 0, s->progress, 0, 0, BT_LABEL, &InterfaceColours.TitleGrey,
            nullptr);
  BackButton(s, 0, JoinButton, nullptr);
}

// One frame of the join's state machine.
void Advance(JoinScreen* s) {
  switch (s->state) {
    case 0:
      // For a reconnect, lastHello holds the time the page was opened, and 0 means that no start
      // is due. It is cleared before StartJoin so that the delay fires once.
      if (s->kind == JOIN_RECONNECT && s->lastHello && s->frameTime - s->lastHello >= JOIN_RECONNECT_DELAY_MS) {
        s->lastHello = 0;
        StartJoin(s);
      }
      return;
    case 1:
    case 3:
      Progress(s, Texts[TX_3A_CONNMAST]);
      if (!StartMasterThread(s->state == 1 ? MR_FIND_USER : MR_FIND_HOST, 0)) {
        Fail(s, Texts[TX_3A_ERRMTHRD]);
        return;
      }
      // Leads from 1 to 2 or from 3 to 4, so the state keeps telling a user search from a host
      // lookup; 2 then leads to 5 and 4 to 6.
      s->state += 1;
      return;
    case 2:
    case 4:
      Progress(s, Texts[TX_3A_CONNMAST]);
      if (!MasterThreadDone) return;
      EndMasterThread();
      if (!MasterConnected) {
        ReportMasterError(s);
        Fail(s, nullptr);
        return;
      }
      Wait(s, s->state == 2 ? 5 : 6);
      return;
    case 5:
    case 6: {
      Progress(s, Texts[TX_3A_WT_GINFO]);
      // The reply handler may change the state during the receive call. An error or timeout counts
      // only if it did not, so a link that closes right after its answer does no harm.
      int before = s->state;
      if (!ReceiveFromMaster(MasterReplyHandler)) {
        if (s->state == before) Fail(s, "Error while waiting for reply");
        return;
      }
      if (s->state == before && Waited(s, JOIN_MASTER_WAIT_MS)) Fail(s, Texts[TX_3A_MNOREPLY]);
      return;
    }
    case 7:
      // Spends one frame on the text alone, so it is drawn before the connection is started.
      Progress(s, Texts[TX_3A_CONNHOST]);
      s->state = 8;
      return;
    case 8:
    case 10: {
      Progress(s, Texts[TX_3A_CONNHOST]);
      int slot = FindFreeSlot();
      if (slot < 0) {
        Fail(s, Texts[TX_3A_NOCONNMS]);
        return;
      }
      // A direct address logs in from the start, while a host found through the master server is
      // met with the join answer.
      int mode = s->state == 8 ? HK_LOG_IN : HK_JOIN_ANSWER;
      if (!StartSlotThread(slot, JoinTargetAddress, JoinTargetPort, mode, 1, 0, 0)) {
        ReportSlotError(s, slot);
        Fail(s, nullptr);
        return;
      }
      s->slot = slot;
      Wait(s, 15);
      return;
    }
    case 9:
      ResetMasterLink();
      s->state = 10;
      return;
    case 15: {
      Progress(s, Texts[TX_3A_CONNHOST]);
      ConnectionSlot& slot = ConnectionSlots[s->slot];
      // The peer now has its entry in the client table, so the slot is let go. With slot at -1, a
      // later failure does not abandon a finished connection.
      if (slot.progress == SLOT_PEER_REGISTERED) {
        s->slot = -1;
        Wait(s, 11);
        return;
      }
      // The attempt has ended by itself with an error and its slot is free already, so there is
      // nothing to abandon.
      if (slot.state == SLOT_FREE && slot.error != SLOT_ERROR_NONE) {
        ReportSlotError(s, s->slot);
        s->slot = -1;
        Fail(s, nullptr);
        return;
      }
      if (!Waited(s, JOIN_HOST_STEP_MS)) return;
      // The connection may be completed by its thread between the test above and this point. The
      // slot is therefore read again under the lock, and if it is no longer busy the function
      // returns and the next frame handles the outcome.
      if (NetworkLock) SysEnterCriticalSection(NetworkLock);
      bool stillConnecting = slot.state == SLOT_BUSY && slot.progress != SLOT_PEER_REGISTERED;
      if (stillConnecting) {
        AbandonSlot(s->slot);
        if (IPClientCount > 0 && IPClientTable[0].socket == SYS_NO_SOCKET) ClearPeerRecord(&IPClientTable[0]);
      }
      if (NetworkLock) SysLeaveCriticalSection(NetworkLock);
      if (!stillConnecting) return;
      s->slot = -1;
      // A timeout goes back to the form without a word unless debug messages are on.
      Fail(s, DebugMessages ? Texts[TX_3A_CONNECTO] : nullptr);
      return;
    }
    case 11:
    case 13: {
      int before = s->state;
      TransportPoll(HostReplyHandler, IgnoreFrame);
      if (s->pendingFailure) return;
      // The text follows the state the handler has just set, so this frame already shows the next
      // step.
      if (s->state == 12) {
        Progress(s, Texts[TX_3A_LOADTRAK]);
      } else if (s->state == 13) {
        Progress(s, Texts[TX_3A_WAITFOOK]);
      } else if (s->state == 14) {
        Progress(s, Texts[TX_3A_CONN_UDP]);
      } else {
        Progress(s, Texts[TX_3A_WAITINFO]);
      }
      if (s->state != before) return;
      if (HostGone() || Waited(s, JOIN_HOST_STEP_MS)) Fail(s, Texts[before == 11 ? TX_3A_NOTRAKPK : TX_3A_NOOKPACK]);
      return;
    }
    case 12: {
      if (!TrackLoaded(s->trackName)) {
        StartRace();
        if (!TrackLoaded(s->trackName)) {   // refused: none, or the one loaded before
          FailAndClose(s, Texts[TX_3A_NOLDTRCK]);
          return;
        }
      }
      World* world = CurrentWorld;
      // One load step is done per frame, which keeps the progress text, the host's frames and the
      // cancel button working during a long load. This state has no time limit; only a refused
      // track or a lost host ends it.
      if (world->IsLoading() || world->loaderState != 0) {
        world->LoadStep();
        // Read before DropRefusedWorld, which may free the world. After that call the old pointer
        // is only compared until the check has passed.
        const bool refused = world->refused;
        DropRefusedWorld();
        if (refused || CurrentWorld != world) {
          FailAndClose(s, Texts[TX_3A_NOLDTRCK]);
          return;
        }
      }
      Progress(s, world->statusText[0] ? world->statusText : Texts[TX_3A_LOADTRAK]);
      TransportPoll(HostReplyHandler, IgnoreFrame);
      if (s->pendingFailure || s->state != 12) return;
      if (HostGone()) {
        Fail(s, Texts[TX_3A_NOTRAKPK]);
        return;
      }
      if (world->IsLoading()) {
        if (s->frameTime - s->lastAlive >= JOIN_ALIVE_PERIOD_MS) {
          s->lastAlive = s->frameTime;
          SendHandshake(HK_STILL_ALIVE, 0);
          Debug("Sent alive packet");
        }
        return;
      }
      // Loaded: the host sends its track again, which now matches.
      if (!SendHandshake(HK_JOIN_ANSWER, 0)) {
        Fail(s, Texts[TX_3A_NOTRAKPK]);
        return;
      }
      Wait(s, 11);
      return;
    }
    case 14:
      Progress(s, Texts[TX_3A_CONN_UDP]);
      if (!UDPConnect(JoinTargetAddress, JoinTargetPort)) {
        Fail(s, Texts[TX_3A_NOCRTUDP]);
        return;
      }
      // Both answer flags are cleared before the first hello, so an answer from an earlier
      // connection cannot count for this one.
      UdpHelloAnswered = 0;
      s->udpAnswered = 0;
      if (SysSend(UdpSocket, UDP_HELLO, sizeof UDP_HELLO) != (int)sizeof UDP_HELLO) {
        Fail(s, Texts[TX_3A_NOSNDUDP]);
        return;
      }
      s->lastHello = s->frameTime;
      Wait(s, 16);
      return;
    case 16:
      Progress(s, Texts[TX_3A_WAITGINF]);
      PollUdpPositions();
      TransportPoll(HostReplyHandler, IgnoreFrame);
      // A change to 17 sets its text at once, so it is on the screen before the light change is
      // carried out in the next frame.
      if (s->pendingFailure || s->state != 16) {
        if (s->state == 17) Progress(s, Texts[TX_3A_CHGLIGHT]);
        return;
      }
      if (HostGone()) {
        LostHost(s, Texts[TX_3A_NORCVGST]);
        return;
      }
      if (Waited(s, JOIN_HOST_STEP_MS)) {
        FailAndClose(s, Texts[TX_3A_NORCVGST]);
        return;
      }
      if (!s->udpAnswered && s->frameTime - s->lastHello >= JOIN_UDP_HELLO_PERIOD_MS) SendUdpHello(s);
      return;
    case 17:
      Progress(s, Texts[TX_3A_CHGLIGHT]);
      if (CurrentWorld && CurrentWorld->lightScheme != s->trackWeather) CurrentWorld->SelectLightScheme(s->trackWeather);
      s->state = 18;
      return;
    case 18:
      // A failed send has already recorded its failure, so returning is enough here.
      if (!SendJoinProgress()) return;
      // The new session replaces any earlier one before state 20 begins to fill it with start
      // records.
      delete CurrentRaceSession;
      CurrentRaceSession = new RaceSession();
      snprintf(CurrentRaceSession->trackName, sizeof CurrentRaceSession->trackName, "%s", s->trackName);
      ResetMultiplayerState(0, s->announcedPlayers);
      FrameDelay = 50;
      s->state = 19;
      return;
    case 19:
      Progress(s, Texts[TX_3A_WAITPINF]);
      Wait(s, 20);
      return;
    case 20:
      TransportPoll(StartInfoHandler, StartInfoHandler);
      if (s->pendingFailure || s->state != 20) return;
      if (HostGone()) {
        LostHost(s, Texts[TX_3A_NORCVPLY]);
        return;
      }
      if (Waited(s, JOIN_HOST_STEP_MS)) FailAndClose(s, Texts[TX_3A_NORCVPLY]);
      return;
    case 21: {
      Progress(s, Texts[TX_3A_WAITMSGS]);
      // The loader can still have steps left after the join, so they are run here; the page does
      // not close while the world is loading.
      if (CurrentWorld && CurrentWorld->loaderState != 0) {
        CurrentWorld->LoadStep();
        DropRefusedWorld();
      }
      // Nothing is sent before the host's start time (packet 34) has set
      // this machine's frame: entries filed earlier could not be moved to it.
      TransportPoll(ToSession, IgnoreFrame);
      PollUdpPositions();
      if (HostGone()) {
        LostHost(s, Texts[TX_3A_NORVCALL]);
        return;
      }
      if (EveryConnectionPastStart() && CurrentWorld && !CurrentWorld->IsLoading()) {
        Debug("Ready...");
        SetSessionReadyFlag();
        SysDeleteFile(RACE_CONFIG_PATH);
        // Closes without closeRequest, so TearDown is not run and the session and its network live
        // on.
        s->Close();
        return;
      }
      if (Waited(s, JOIN_FIRST_MESSAGES_MS)) FailAndClose(s, Texts[TX_3A_NORVCALL]);
      return;
    }
    default:
      return;
  }
}

}  // namespace

Page* OpenJoinScreen(Page* owner, const char* address, const char* hostName, const char* port, int kind) {
  JoinScreen* s = new JoinScreen();
  s->Init(owner, JoinScreenStep, JoinKey, "multi", 1);
  CurrentJoinScreen = s;
  s->kind = kind;
  s->slot = -1;
  s->frameTime = s->waitStart = NowMs;
  // Starting values for a join: Scrutineering replaces both the slot limit and the allowed cars
  // when the host's check frame comes. 0x3FFFF has its 18 lowest bits set.
  SlotLimit = 12;
  SetAllowedCars(0x3FFFF, 0);
  SetInputFocus(s);
  // Without an address the target of an earlier join is left as it was.
  if (address && address[0]) {
    snprintf(JoinTargetAddress, sizeof JoinTargetAddress, "%s", address);
    snprintf(JoinTargetName, sizeof JoinTargetName, "%s", hostName ? hostName : "");
    snprintf(JoinTargetPort, sizeof JoinTargetPort, "%s", port ? port : "");
  }
  if (kind == JOIN_USER_SEARCH) {
    s->state = StartTransport(s) ? 1 : 0;
  } else if (kind == JOIN_RECONNECT) {
    // The start time: the join begins 2000 ms later.
    s->lastHello = NowMs ? NowMs : 1;
  } else if (StartAction == START_JOIN) {
    // Cleared before the join begins, so the next opening of the screen shows the form.
    StartAction = START_NONE;
    StartJoin(s);
  }
  return s;
}

// Picks the first state by how the host is given: a confirmed host or a typed name goes to the
// lookup (3), a typed address straight to the connection (7). If the transport does not start, the
// state stays 0.
void StartJoin(JoinScreen* s) {
  if (JoinHostChosen) {
    snprintf(Config.serverName, sizeof Config.serverName, "%s", JoinTargetName);
    if (StartTransport(s)) s->state = 3;
    return;
  }
  if (Config.addressName) {
    if (StartTransport(s)) s->state = 3;
    return;
  }
  char address[sizeof Config.serverIp + 1] = {};
  memcpy(address, Config.serverIp, sizeof Config.serverIp);
  // An address that does not pass leaves the player at the form with a popup, before any network
  // is started.
  if (!IsPrivateAddress(address)) {
    Popup(s, Texts[TX_3A_VLDADREQ]);
    return;
  }
  snprintf(JoinTargetAddress, sizeof JoinTargetAddress, "%s", address);
  char port[sizeof Config.serverPort + 1] = {};
  memcpy(port, Config.serverPort, sizeof Config.serverPort);
  snprintf(JoinTargetPort, sizeof JoinTargetPort, "%s", port);
  if (StartTransport(s)) s->state = 7;
}

void JoinButton(Page* page, int, int code) {
  JoinScreen* s = (JoinScreen*)page;
  if (code == 1) {
    // Only a join the player starts by hand resets the count; the timed reconnect calls StartJoin
    // directly.
    RejoinCount = 0;
    if (s->state == 0) StartJoin(s);
    return;
  }
  // Cancel: everything the join began goes.
  s->closeRequest = 1;
}

int JoinKey(Page* page, int kind, void* data) {
  if (kind == 1 && data) {
    int code = *(const int32_t*)data;
    // Folds small letters to capitals, so one test covers both: 'q' is 113, less 32 gives 81,
    // which is 'Q'.
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
    if (code == 27 || code == 'Q' || code == 'X') {
      // These keys cancel only from the form. During a join they are swallowed, and the back
      // button is the way out.
      if (((JoinScreen*)page)->state == 0) JoinButton(page, 0, 0);
      return 1;
    }
    if (code == 13) return 1;
  }
  return Page::DefaultKey(page, kind, data);
}

void ConfirmUserHost(Page* page, intptr_t, intptr_t) {
  JoinScreen* s = (JoinScreen*)page;
  JoinHostChosen = 1;
  // With the kind left at user search, JoinScreenStep would close the page as soon as it stood at
  // state 0 without a popup.
  s->kind = JOIN_SPECIFIC;
  StartJoin(s);
}

void JoinReply(int index, int length, const uint8_t* bytes) {
  JoinScreen* s = CurrentJoinScreen;
  // One poll can deliver several frames. Once a failure or a close is pending, the rest are
  // dropped, so they cannot move the state on.
  if (!s || !bytes || s->closeRequest || s->pendingFailure) return;
  // A frame of 32 bytes is a refusal in words, from the master server or the host, and is taken in
  // every state. It is tested first for that reason.
  if (length == 32) {
    char text[33];
    FieldText(text, sizeof text, bytes, 32);
    Fail(s, TranslateReceivedText(text));
    return;
  }
  if (index < 0) {
    // The master server's answers.
    if (length == 40 && s->state == 5)
      UserFound(s, bytes);
    else if (length == 20 && s->state == 6)
      HostAddressFound(s, bytes);
    else
      OutOfState(s, length);
    return;
  }
  // A frame is accepted only when its length and the current state both fit; everything else goes
  // to OutOfState.
  if (length == 4 && s->state == 11)
    PasswordRequest(s, bytes);
  else if (length == 44 && s->state == 11)
    TrackInfo(s, bytes);
  else if (length == 2 && s->state == 13) {
    SessionOnline = bytes[0];
    s->state = 14;
  } else if (length == 16 && s->state == 16)
    Scrutineering(s, bytes);
  else if (length == 68 && s->state == 16)
    GuestList(s, bytes);
  else
    OutOfState(s, length);
}

void JoinStartPacket(int connection, int length, const uint8_t* bytes) {
  JoinScreen* s = CurrentJoinScreen;
  if (!s || s->closeRequest || s->pendingFailure || !bytes || length < 1) return;
  // The frame that ends the start information sets state 21 in the middle of a poll, so later
  // frames of the same poll pass through here to the session.
  if (s->state == 21) {
    ToSession(connection, length, bytes);
    return;
  }
  if (s->state != 20) return;
  // Each frame restarts the wait, so the time limit applies to the gap between two frames and not
  // to the whole transfer.
  RestartWait(s);
  int type = bytes[0];
  // Stays 0 for a type not listed below, so an unknown record ends the join just as a malformed
  // one does.
  int ok = 0;
  switch (type) {
    case 2: ok = ApplyWear(bytes, length); break;
    case 4:
      ok = ApplyStartPlayerInfo(bytes, length);
      if (ok) {
        // The host is told of progress after each player record and layout chunk, and after a
        // result record whose second byte is not zero. A failed send records its own failure,
        // hence the plain return.
        if (!SendJoinProgress()) return;
        ProgressInt(s, TX_3A_INRC_NUM, CurrentRaceSession ? CurrentRaceSession->slotCount : 0);
      }
      break;
    case 5: ok = ApplyCarInfo(bytes, length); break;
    case 7:
      ok = AddConnectionRecord(bytes, length);
      if (ok) ProgressInt(s, TX_3A_CONS_NUM, ConnectionCount);
      break;
    case 46:
      ok = ApplyLayoutChunk(bytes, length);
      if (ok) {
        if (!SendJoinProgress()) return;
        ProgressInt(s, TX_3A_OBJS_NUM, CurrentWorld ? CurrentWorld->objectCount : 0);
      }
      break;
    case 49:
      ok = AddResultRecord(bytes, length);
      if (ok) {
        ProgressInt(s, TX_3A_RESL_NUM, CurrentRaceSession ? CurrentRaceSession->resultCount : 0);
        if (bytes[1] && !SendJoinProgress()) return;
      }
      break;
    case 58: ok = ApplyDamage(bytes, length); break;
    case 59:
      ok = length >= PLAYER_STATE_BLOCK_BYTES;
      if (ok) ApplyPlayerStateBlock(bytes, 0);
      break;
    case 19:
      // The connections received must be the announced ones, and the own
      // record must still fit.
      ok = length >= SI_RACE_STATE_BYTES && ConnectionCount == s->announcedPlayers &&
           ConnectionCount < MAX_CONNECTIONS && ApplyAdmission(bytes, length);
      if (ok) {
        // The check above made announcedPlayers equal to ConnectionCount, so this index is that of
        // the record filled next.
        OwnConnectionIndex = s->announcedPlayers;
        GameConnection& own = GameConnections[ConnectionCount];
        memset(&own, 0, sizeof own);
        own.id = bytes[1];
        memcpy(own.name, LocalPlayer.name, sizeof own.name);
        own.name[sizeof own.name - 1] = 0;
        memcpy(own.plate, LocalPlayer.plate, sizeof own.plate);
        memcpy(own.userName, OnlineUserName, sizeof own.userName);
        own.userName[sizeof own.userName - 1] = 0;
        ++ConnectionCount;
        SetMultiplayerActive(1);
        // Zeroes the counts of all connections, the own one included, so EveryConnectionPastStart
        // sees only what arrives from now on.
        for (int c = 0; c < ConnectionCount; ++c) GameConnections[c].frameCount = 0;
        for (int i = 0; i < IPClientCount; ++i) IPClientTable[i].trafficFlag = 1;
        SendNameToHost(bytes[1]);
        Wait(s, 21);
      }
      break;
    default: break;
  }
  if (!ok) {
    char text[POPUP_TEXT_BYTES];
    snprintf(text, sizeof text, Texts[TX_3A_UNEXPACK], type);
    FailAndClose(s, text);
  }
}

void SendNameToHost(int connectionId) {
  // Layout of the 36 bytes: the type 24, the connection id, two zero bytes, the name at 4 to 27
  // and the plate at 28 to 35.
  uint8_t packet[36] = {24, (uint8_t)connectionId, 0, 0};
  memcpy(packet + 4, LocalPlayer.name, 24);
  // Forces the name's last byte to zero, so at most 23 characters are sent.
  packet[4 + 23] = 0;
  memcpy(packet + 28, LocalPlayer.plate, 8);
  for (int i = 0; i < IPClientCount; ++i)
    if (IPClientTable[i].connIndex == 0) SendToConnection(i, packet, sizeof packet);
  // If no UDP hello has been answered by now, the positions are asked for over TCP.
  if (!UdpHelloAnswered) RequestTcpPositions();
}

// Returns 1 when the packet went out and the host is still there. Otherwise it records the failure
// itself, so callers only have to stop.
int SendJoinProgress() {
  const uint8_t packet[4] = {22, 0, 0, 0};
  int sent = 0;
  if (IPClientCount > 0) {
    IPClientInfo* host = &IPClientTable[0];
    int saved = host->trafficFlag;
    host->trafficFlag = 1;
    sent = SendToConnection(0, packet, 4) > 0 && !HostGone();
    // The flag is put back only while the connection stands; after a lost host the entry may no
    // longer be the one it was read from.
    if (!HostGone()) host->trafficFlag = saved;
  }
  if (!sent && CurrentJoinScreen) FailAndClose(CurrentJoinScreen, Texts[TX_3A_ERRCONRS]);
  return sent;
}

// Returns the page while it lives, and null once it has been closed and deleted.
Page* JoinScreenStep(Page* page) {
  JoinScreen* s = (JoinScreen*)page;
  if (!s->IsOpen) {
    // Cleared only if it still points here, so a join screen opened since then keeps its frames.
    if (CurrentJoinScreen == s) CurrentJoinScreen = nullptr;
    delete s;
    return nullptr;
  }
  // The waits run on the timer, not on the game clock: the host's start
  // time moves the game clock on by the session's age at one go.
  s->frameTime = NowMs;
  if (s->waitFromNextFrame) {
    s->waitStart = s->frameTime;
    s->waitFromNextFrame = 0;
  }
  if (s->closeRequest) {
    // The session goes at once; the page stays while its popup is read.
    if (!s->tornDown) TearDown(s);
    s->StepChild();
    if (!s->Child) s->Close();
    return s;
  }
  s->StepChild();
  // An open popup holds the join still: no state is advanced and no frame is taken until it is
  // closed.
  if (s->Child) return s;
  // A user search back at the form has ended.
  if (s->state == 0 && s->kind == JOIN_USER_SEARCH) {
    s->Close();
    return s;
  }
  Advance(s);
  ApplyFailure(s);
  // A close asked for in this frame is carried out by the next call, so nothing is drawn for a
  // join that is ending.
  if (s->closeRequest) return s;
  if (s->Child || SkipDrawing || !s->IsOpen) return s;
  if (s->state == 0)
    DrawForm(s);
  else
    DrawProgress(s);
  return s;
}
