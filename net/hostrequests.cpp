#include "net/hostrequests.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio/sound.h"
#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/remotename.h"
#include "core/texts.h"
#include "net/connection.h"
#include "net/framing.h"
#include "net/hostcommands.h"
#include "net/masterstats.h"
#include "net/mpframe.h"
#include "net/newguest.h"
#include "net/packetbundle.h"
#include "net/packets.h"
#include "net/raceactions.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/skindownload.h"
#include "net/synccheck.h"
#include "net/transport.h"
#include "net/votes.h"
#include "state/gamestate.h"
#include "race/mpreplay.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "vehicle/car.h"
#include "world/layout.h"
#include "world/world.h"

int LastSystemMessageCode = 0;
char LastSystemMessageText[64] = {};
char SessionEndNotice[64] = {};
const char* AllowedTracksPath = "tracks.txt";

namespace {

const int CHAT_SAMPLE = 12;
const int WRONG_WAY_SAMPLE = 15;

void DebugInt(const char* format, int value) {
  if (DebugMessages) AddMessageInt(format, value, &ColourLightGrey);
}

bool GuestIndex(int c) { return c >= 1 && c < ConnectionCount && c < MAX_CONNECTIONS; }

int PeerOf(int connection) {
  for (int i = 0; i < IPClientCount; ++i)
    if (IPClientTable[i].connIndex == connection) return i;
  return -1;
}

// What each side takes from whom: the host takes from a guest only the
// requests a guest sends, everything from itself; a guest takes only the
// host's messages.
bool Accepted(int type, int sender) {
  if (MultiplayerHostFlag) {
    if (sender == 0) return true;
    if (!GuestIndex(sender)) return false;
    switch (type) {
      case 1: case 3: case 10: case 21: case 23: case 25: case 41: case 44: case 48: case 65:
        return true;
      default:
        return false;
    }
  }
  switch (type) {
    case 1:
      // Chat comes from the host and, relayed by it, from any connection.
      return sender >= 0 && sender < ConnectionCount && sender < MAX_CONNECTIONS;
    case 25: case 34: case 37: case 43: case 59: case 65: case 68:
      return sender == 0;
    default:
      return false;
  }
}

// A continuation packet has 0 in its first text byte and its text after it:
// it joins the sender's last line.
void ShowChat(const char* text, int sender) {
  if (!text[0] && !text[1]) return;
  if (text[0] && MessageFilter == 0 && !MultiplayerReplayPlaying) PlaySample(CHAT_SAMPLE, 0.5f, 0.5f);
  AddMessage(text, &ColourGreen, sender);
}

// 1: a chat line. The host runs its commands and passes every other line
// on to the other guests as that connection's chat.
void ChatPacket(const uint8_t* bytes, int sender) {
  uint8_t packet[68];
  memcpy(packet, bytes, 68);
  packet[67] = 0;
  const char* text = (const char*)packet + 4;
  if (MprRecording) MprQueueReceived(packet, 68, sender);
  if (!MultiplayerHostFlag || MultiplayerReplayPlaying) {
    ShowChat(text, sender);
    return;
  }
  if (text[0] == '/') {
    char reply[64] = {};
    int result = ExecuteHostCommand(text, sender, reply, sizeof reply);
    if (result == HOST_COMMAND_DONE) return;
    if (result == HOST_COMMAND_REPLY) {
      ReplyToSender(sender, reply);
      return;
    }
  }
  ShowChat(text, sender);
  uint8_t frame[3 + 68];
  frame[0] = FT_FORWARD;
  frame[1] = GameConnections[sender].id;
  frame[2] = FT_PACKET;
  memcpy(frame + 3, packet, 68);
  for (int i = 0; i < IPClientCount; ++i) {
    int c = IPClientTable[i].connIndex;
    if (c == sender || !GuestIndex(c) || IPClientTable[i].fatalError || GameConnections[c].leaving) continue;
    SendRawFrame(i, frame, (int)sizeof frame);
  }
}

void ReplyKnown(int sender, int number) { ReplyToSender(sender, KnownMessageEnglish(number)); }

int StartPositions() { return CurrentWorld ? CurrentWorld->StartPositionCount() : 1; }

// 3: a join request. The accepted driver goes to every machine at one
// frame with a fresh player id.
void JoinRequestPacket(const uint8_t* packet, int sender) {
  RaceSession* s = CurrentRaceSession;
  if (!s) return;
  PlayerInfo info;
  memcpy(&info, packet + 4, sizeof info);
  // The sender may only add drivers to its own connection.
  info.connectionIndex = (uint8_t)sender;
  info.BoundTexts();
  bool changing = TrackChangeRunning || TrackChangeAnnounced;
  if (!MultiplayerActive) {
    // Every start position (or every driver slot) taken: the user who
    // asked to join is told.
    if (s->slotCount >= StartPositions() || s->slotCount >= SlotLimit) {
      AddInfoMessage(KnownMessageText(32));
      return;
    }
  } else if (sender != 0) {
    if (changing) return ReplyKnown(sender, 1);
    bool raceRunning = SessionType == 1 && (RaceLapCount() || RaceHourCount()) && !s->resultCount;
    if (!(ActiveHostFlags & 0x20) && raceRunning && !LayoutHasStart() && CurrentWorld) return ReplyKnown(sender, 33);
    if (CountConnectionSlots(sender) >= Config.carsPerGuest) {
      char line[64];
      snprintf(line, sizeof line, "Max guest cars : %d", Config.carsPerGuest);
      return ReplyToSender(sender, line);
    }
    if (s->slotCount >= Config.carsInRace) return ReplyKnown(sender, 32);
    char name[25];
    memcpy(name, info.name, 24);
    name[24] = 0;
    if (s->NameUsedElsewhere(name, sender)) return ReplyKnown(sender, 31);
  } else {
    if (changing) {
      AddInfoMessage("Loading track");
      return;
    }
    if (!CurrentWorld || s->slotCount >= Config.carsInRace || s->slotCount >= StartPositions()) {
      AddInfoMessage(KnownMessageText(32));
      return;
    }
  }
  int id = NewUniqueId();
  if (!id) return;
  info.playerId = (uint8_t)id;
  uint8_t out[68] = {4, 0, 0, 0};
  memcpy(out + 4, &info, sizeof info);
  SendGamePacket(out, 68);
  CompleteSend();
}

// The allowed-track file's verdict on a request: 1 allowed (the packet may
// have been remapped to the first listed configuration of its track), else
// 0 with the refusal text.
int CheckAllowedTracks(uint8_t* packet, char* refusal, int size) {
  FILE* file = AllowedTracksPath ? fopen(AllowedTracksPath, "r") : nullptr;
  if (!file) return 1;
  char code[16];
  TrackConfigCodeOf(packet, code);
  const char* track = (const char*)packet + 4;
  bool ownTrack = strcasecmp(track, RaceTrackName) == 0;
  char line[256], remap[16] = {};
  bool listed = false;
  while (fgets(line, sizeof line, file)) {
    char entry[16] = {};
    int n = 0;
    for (const char* p = line; *p && n < 8; ++p)
      if (!isspace((unsigned char)*p)) entry[n++] = *p;
    if (n < 3) continue;
    if (strcasecmp(entry, code) == 0) {
      listed = true;
      break;
    }
    // Only a line with a configuration digit can stand in for the request.
    if (!remap[0] && toupper((unsigned char)entry[0]) == code[0] && toupper((unsigned char)entry[1]) == code[1] &&
        entry[2] >= '1' && entry[2] <= '9')
      memcpy(remap, entry, sizeof remap);
  }
  fclose(file);
  if (listed) return 1;
  if (!ownTrack && remap[0]) {
    packet[1] = (uint8_t)(remap[2] - '0');
    packet[2] = remap[3] ? 1 : 0;
    return 1;
  }
  snprintf(refusal, size, "%s is not enabled on this host", ownTrack ? track : code);
  return 0;
}

// 10: a track change, from a guest who may choose tracks or from the host.
void TrackChangePacket(const uint8_t* bytes, int sender) {
  uint8_t packet[36];
  memcpy(packet, bytes, 36);
  packet[35] = 0;
  const char* track = (const char*)packet + 4;
  const char* refusal = nullptr;
  if (!MultiplayerActive) {
    if (TrackChangeRunning) refusal = "Changing track";
  } else if (GameState == GAME_RACING) {
    refusal = "Can't change track during race";
  } else if (SessionBusy) {
    refusal = "A player is joining";
  } else if (TrackChangeRunning || TrackChangeAnnounced) {
    refusal = "Changing track";
  }
  if (refusal) return ReplyToSender(sender, refusal);
  if (sender != 0) {
    int peer = PeerOf(sender);
    bool admin = GameConnections[sender].voteProtected || (peer >= 0 && IPClientTable[peer].administrator);
    if (!(ActiveHostFlags & 0x2) && !admin) return ReplyKnown(sender, 41);
    char text[96];
    if (!IsSafeRemoteName(track)) {
      snprintf(text, sizeof text, "%s is not enabled on this host", track);
      return ReplyToSender(sender, text);
    }
    if (!CheckAllowedTracks(packet, text, sizeof text)) return ReplyToSender(sender, text);
  }
  // A track or configuration this host does not have would leave every
  // machine without a world: the request changes nothing.
  const int index = FindTrackIndex(track, nullptr, nullptr);
  if (index < 0 || packet[1] < 1 || packet[1] > TrackConfigCounts[index]) return ReplyKnown(sender, 39);
  // The change runs on every machine only at its frame: no sync request
  // goes out behind it before then (and none while it runs).
  ArmSyncTimerForOwnBundle();
  SendGamePacket(packet, 36);
  CompleteSend();
  ClearTrackLoadedFlags();
}

// 25: from a guest it asks to leave; from the host, that connection is
// leaving.
void LeavePacket(const uint8_t* packet, int sender) {
  if (MultiplayerHostFlag) {
    if (GuestIndex(sender)) GameConnections[sender].kick = 1;
    return;
  }
  GameConnection* conn = GuestConnectionById(packet[1]);
  if (!conn) {
    if (DebugMessages) AddMessage("Can't say bye - Unknown!", &ColourPaleRed, -1);
    return;
  }
  char name[25];
  memcpy(name, conn->name, 24);
  name[24] = 0;
  char line[96];
  if (packet[2] == LEAVE_TIMED_OUT) {
    snprintf(line, sizeof line, "%s^8 timed out", name);
    AddMessage(line, &ColourPaleRed, -1);
  } else if (packet[2] == LEAVE_LOST) {
    snprintf(line, sizeof line, "Lost connection to %s", name);
    AddMessage(line, &ColourPaleRed, -1);
  } else if (DebugMessages) {
    snprintf(line, sizeof line, "Bye : %s", name);
    AddMessage(line, &ColourPaleRed, -1);
  }
  conn->leaving = 1;
}

// The host's start time does not fit the rings: its frame is malformed,
// and a guest treats its host as lost.
void RejectHost() {
  int peer = PeerOf(0);
  if (DebugMessages) AddMessageInt("Bad frame from connection %d", 0, &ColourPaleRed);
  if (peer < 0) return;
  ClosePeer(&IPClientTable[peer], 0);
  IPClientTable[peer].fatalError = 1;
}

// Shifts a ring's unread bytes by d entries: d > 0 puts d empty entries in
// front, d < 0 drops -d leading empty entries. 0 when it does not fit.
bool ShiftRing(GameConnection* conn, int d, bool apply) {
  const int mask = RING_BUFFER_BYTES - 1;
  int held = (conn->writePosition - conn->readPosition) & mask;
  if (d > 0 && held + d > mask) return false;
  if (d < 0) {
    if (-d > held) return false;
    for (int k = 0; k < -d; ++k)
      if (conn->ring[(conn->readPosition + k) & mask]) return false;
  }
  if (!apply) return true;
  if (d > 0) {
    // Move the unread bytes up by d, last first, then clear the front.
    for (int k = held - 1; k >= 0; --k)
      conn->ring[(conn->readPosition + k + d) & mask] = conn->ring[(conn->readPosition + k) & mask];
    for (int k = 0; k < d; ++k) conn->ring[(conn->readPosition + k) & mask] = 0;
  } else {
    for (int k = 0; k < held + d; ++k)
      conn->ring[(conn->readPosition + k) & mask] = conn->ring[(conn->readPosition + k - d) & mask];
  }
  conn->writePosition = (conn->writePosition + d) & mask;
  return true;
}

// 34: the host's start time for this new guest: its clock and every ring
// are set to the host's frame.
void StartTimePacket(const uint8_t* packet) {
  if (MultiplayerFrame != 0) return;
  int32_t frame, raceStart;
  memcpy(&frame, packet + 4, 4);
  memcpy(&raceStart, packet + 8, 4);
  DebugInt("RXPacket %d", frame);
  if (frame < 0 || frame > 0x7FFFFFFF / 10 - 800) return RejectHost();
  int shifts[MAX_CONNECTIONS] = {};
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
    GameConnection* conn = &GameConnections[c];
    if (!conn->frameCount) continue;
    int d = (int16_t)(uint16_t)((unsigned)(uint16_t)conn->firstStamp - (unsigned)frame);
    if (!ShiftRing(conn, d, false)) return RejectHost();
    shifts[c] = d;
  }
  if ((int64_t)TotalTimeMs < ((int64_t)frame + 800) * 10) TotalTimeMs = (uint32_t)((frame + 800) * 10);
  InitTime = (int32_t)(TotalTimeMs - (uint32_t)frame * 10);
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
    GameConnection* conn = &GameConnections[c];
    if (!conn->frameCount) {
      conn->frameCount = frame;
      continue;
    }
    int d = shifts[c];
    DebugInt("Difference %d", d);
    ShiftRing(conn, d, true);
    DebugInt("USE Deduct %d", d);
    conn->frameCount += (frame - (int)(uint16_t)conn->firstStamp) + d;
  }
  MultiplayerTime = OwnFramesSent = MultiplayerFrame = frame;
  RaceStartFrame = raceStart;
}

// 41: a guest asks for the wind state (it joined while racing).
void WindRequestPacket() {
  if (GameState != GAME_RACING || !CurrentWorld) return;
  uint16_t x = (uint16_t)StepRollingRandom();
  uint8_t packet[12] = {40, 0, (uint8_t)x, (uint8_t)(x >> 8)};
  float strength = CurrentWorld->windStrength, direction = CurrentWorld->windDirection;
  memcpy(packet + 4, &strength, 4);
  memcpy(packet + 8, &direction, 4);
  SendGamePacket(packet, 12);
  WindResendFlag = 0;
  ArmSyncTimer();
}

// 43: a system message of the host; its end code is kept for the moment
// the host is lost.
void SystemMessagePacket(const uint8_t* bytes) {
  char text[64];
  memcpy(text, bytes + 4, 64);
  text[63] = 0;
  LastSystemMessageCode = bytes[1];
  LastSystemMessageText[0] = 0;
  if (bytes[1] == 1 && text[0])
    snprintf(LastSystemMessageText, sizeof LastSystemMessageText, "%s", TranslateKnownMessage(text));
  unsigned char first = (unsigned char)text[0];
  if (first == ':' || first == 0x9B || first == 0x8B) {
    AddMessage(text, &ColourLightGrey, -1);
    return;
  }
  if (!text[0]) return;
  AddInfoMessage(TranslateKnownMessage(text));
}

// 44: the guest wants positions over TCP.
void TcpPositionsPacket(int sender) {
  int peer = PeerOf(sender);
  if (peer < 0 || sender == 0) return;
  IPClientTable[peer].tcpPositions = 1;
  char line[64];
  snprintf(line, sizeof line, "Using TCP packets to %s", ConnectionName(sender));
  AddMessage(line, &ColourLightGrey, -1);
}

// 59: a player state block from the host.
void PlayerStatesPacket(const uint8_t* packet) {
  if (MprRecording) MprQueueReceived(packet, 132, 0);
  if (packet[1] >= MAX_DRIVER_SLOTS) return;
  DebugInt("Resync RES (%d)", packet[1] / 8 + 1);
  ApplyPlayerStateBlock(packet, 1);
}

void ShowSkinNotFound(const uint8_t* packet) {
  char code[4], skin[17], line[96];
  memcpy(code, packet + 4, 3);
  code[3] = 0;
  memcpy(skin, packet + 8, 16);
  skin[16] = 0;
  if (strcmp(code, "HEL") == 0)
    snprintf(line, sizeof line, "Helmet skin not found on skin server : %s", skin);
  else
    snprintf(line, sizeof line, "Skin not found on skin server : %s_%s", code, skin);
  AddErrorMessage(line);
}

// 65: a skin that is not on the skin server. The host tells each owner of
// a driver with that skin, at most once per interval.
void SkinNotFoundPacket(const uint8_t* bytes) {
  uint8_t packet[24];
  memcpy(packet, bytes, 24);
  packet[7] = 0;
  packet[23] = 0;
  if (!MultiplayerHostFlag) return ShowSkinNotFound(packet);
  RaceSession* s = CurrentRaceSession;
  if (!s) return;
  const char* code = (const char*)packet + 4;
  const char* skin = (const char*)packet + 8;
  bool helmet = strcmp(code, "HEL") == 0;
  for (int i = 0; i < s->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    DriverSlot* slot = &s->slots[i];
    int owner = slot->info.connectionIndex;
    if (!slot->car || owner >= ConnectionCount || owner >= MAX_CONNECTIONS) continue;
    bool match = helmet ? strncmp(slot->info.helmetName, skin, 16) == 0
                        : strncmp(slot->setup.carName, code, 3) == 0 && strncmp(slot->setup.colours.name, skin, 16) == 0;
    if (!match) continue;
    GameConnection* conn = &GameConnections[owner];
    if (conn->lastSkinReportTime && TotalTimeMs - conn->lastSkinReportTime < SKIN_REPORT_INTERVAL_MS) continue;
    conn->lastSkinReportTime = TotalTimeMs ? TotalTimeMs : 1;
    if (owner == 0)
      ShowSkinNotFound(packet);
    else
      SendToConnectionIndex(owner, packet, 24);
  }
}

// 68: a driver drives the wrong way.
void WrongWayPacket(const uint8_t* packet) {
  RaceSession* s = CurrentRaceSession;
  DriverSlot* slot = s && packet[1] ? s->FindSlotByPlayerId(packet[1]) : nullptr;
  if (!slot) return;
  if (slot->info.connectionIndex == OwnConnectionIndex && slot->info.kind == PLAYER_LOCAL_HUMAN) {
    if (slot->car) memcpy(slot->car->wrongWayRecord, packet, 4);
    if (!MultiplayerReplayPlaying) PlaySample(WRONG_WAY_SAMPLE, 0.5f, 0.5f);
    return;
  }
  static const char* const actions[4] = {"", "KICK", "BAN", "SPECTATE"};
  if (packet[2] < 1 || packet[2] > 3) return;
  char name[25], line[128];
  memcpy(name, slot->info.name, 24);
  name[24] = 0;
  snprintf(line, sizeof line, "%s^8 - %s - %s", name, "WRONG WAY", actions[packet[2]]);
  AddMessage(line, &ColourPaleRed, -1);
}

}  // namespace

void SendToLivePeers(const uint8_t* packet, int n) {
  for (int i = 0; i < IPClientCount; ++i) {
    const IPClientInfo* record = &IPClientTable[i];
    int c = record->connIndex;
    if (!GuestIndex(c) || record->fatalError || GameConnections[c].leaving) continue;
    SendToConnection(i, packet, n);
  }
}

int SendToConnectionIndex(int connection, const uint8_t* packet, int n) {
  int peer = PeerOf(connection);
  if (peer < 0 || IPClientTable[peer].fatalError) return 0;
  return SendToConnection(peer, packet, n);
}

void SendSystemMessage(int connection, const char* text, int endCode, int translate) {
  uint8_t packet[68] = {43, (uint8_t)endCode, (uint8_t)translate, 0};
  snprintf((char*)packet + 4, 64, "%s", text ? text : "");
  SendToConnectionIndex(connection, packet, 68);
}

void ReplyToSender(int sender, const char* text) {
  if (sender == 0 || !MultiplayerHostFlag)
    AddInfoMessage(TranslateKnownMessage(text));
  else
    SendSystemMessage(sender, text, 0, 0);
}

void HandleReceivedPacket(const uint8_t* packet, int length, int sender) {
  if (!packet || length < 1) return;
  int type = packet[0];
  if (!Accepted(type, sender) || length < GamePacket::SizeOf(type)) return;
  switch (type) {
    case 1:
      ChatPacket(packet, sender);
      break;
    case 3:
      if (MultiplayerHostFlag) JoinRequestPacket(packet, sender);
      break;
    case 10:
      if (MultiplayerHostFlag) TrackChangePacket(packet, sender);
      break;
    case 21:
      if (MultiplayerHostFlag && (ActiveHostFlags & 0x1) && GuestIndex(sender))
        KickBanVoteReceived(sender, packet, length);
      break;
    case 23:
      if (MultiplayerHostFlag && CurrentWorld) GameConnections[sender].trackLoaded = 1;
      break;
    case 25:
      LeavePacket(packet, sender);
      break;
    case 34:
      if (!MultiplayerHostFlag) StartTimePacket(packet);
      break;
    case 37:
      if (!MultiplayerHostFlag) VoteStateReceived(packet, length);
      break;
    case 41:
      if (MultiplayerHostFlag) WindRequestPacket();
      break;
    case 43:
      if (!MultiplayerHostFlag) SystemMessagePacket(packet);
      break;
    case 44:
      if (MultiplayerHostFlag) TcpPositionsPacket(sender);
      break;
    case 48:
      if (MultiplayerHostFlag && SessionOnline && !MultiplayerReplayPlaying)
        ReportTravelToMaster(sender, packet[2] | packet[3] << 8, packet[1]);
      break;
    case 59:
      if (!MultiplayerHostFlag) PlayerStatesPacket(packet);
      break;
    case 65:
      SkinNotFoundPacket(packet);
      break;
    case 68:
      WrongWayPacket(packet);
      break;
    default:
      break;
  }
}
