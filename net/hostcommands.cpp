/*
 * Carries out the slash commands typed by the host or by a guest. ExecuteHostCommand splits the
 * line into a word and a parameter and tries the stages in a fixed order: master-server questions,
 * the layout list, track commands, then administrator commands, with the caller's rights checked
 * between them. A handler answers by filling the shared HostCommandReply buffer and returning
 * HOST_COMMAND_REPLY; listings go out line by line through HostReply instead. Settings are written
 * to Config, while many race changes are only sent from here as small game packets.
 */
#include "net/hostcommands.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/app.h"
#include "core/cartables.h"
#include "core/colourtext.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/filelist.h"
#include "core/messages.h"
#include "core/packetio.h"
#include "core/remotename.h"
#include "core/texts.h"
#include "net/admission.h"
#include "net/bans.h"
#include "net/connection.h"
#include "net/hostrequests.h"
#include "net/hostrules.h"
#include "net/hostwindow.h"
#include "net/masterlink.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/raceactions.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/transport.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "race/raceview.h"
#include "race/trackchoice.h"
#include "world/layout.h"
#include "world/world.h"

// Answer of the latest command, shared by all handlers. ExecuteHostCommand empties it on entry, so
// a caller has to read it before the next command runs.
char HostCommandReply[HOST_COMMAND_REPLY_BYTES] = {};
// Text stored by "rcm" and kept between commands until "rcm_all" or "rcm_ply" sends it. Empty
// means there is nothing to show.
char RaceControlText[RACE_CONTROL_TEXT_BYTES] = {};

namespace {

// Known messages the commands answer with.
enum {
  // These values are the numbers handed to KnownMessageEnglish, gaps included, so they must stay
  // in step with that table and cannot be renumbered freely.
  REPLY_UNKNOWN = 35,
  REPLY_NEEDS_PARAMETER = 36,
  REPLY_NEEDS_TWO = 37,
  REPLY_NOT_ENOUGH = 38,
  REPLY_UNKNOWN_TRACK = 39,
  REPLY_UNKNOWN_CAR = 40,
  REPLY_NO_RIGHTS = 41,
  REPLY_BAD_USER_NAME = 43,
  REPLY_INVALID = 44,
  REPLY_SETUP_ONLY = 45,
  REPLY_NO_LAYOUT = 47,
  REPLY_NO_LAYOUTS = 48,
};

// Returns the result code along with storing the text, so that a handler can end with "return
// Reply(...)". A text too long for the buffer is cut and still terminated.
int Reply(const char* text) {
  snprintf(HostCommandReply, sizeof HostCommandReply, "%s", text);
  return HOST_COMMAND_REPLY;
}

int ReplyKnown(int number) { return Reply(KnownMessageEnglish(number)); }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// A typed number: leading blanks and a sign, then digits; what follows is
// ignored, as is a number that is not there (0). Kept far inside int range
// so that the callers' arithmetic cannot overflow.
int ParameterNumber(const char* text) {
  long v = strtol(text, nullptr, 10);
  if (v > 1000000000L) return 1000000000;
  if (v < -1000000000L) return -1000000000;
  return (int)v;
}

bool Is(const char* word, const char* name) { return strcasecmp(word, name) == 0; }

// The transport record of a connection, or null.
const IPClientInfo* PeerOfConnection(int connection) {
  // The count and the table size both bound the loop, so a count beyond the table cannot lead to a
  // read past its end.
  for (int i = 0; i < IPClientCount && i < MAX_PEERS; ++i)
    if (IPClientTable[i].connIndex == connection) return &IPClientTable[i];
  return nullptr;
}

// 2 the local machine, 1 an administrator guest, 0 any other.
int RightsOf(int connection) {
  // Connection 0 is accepted before the range check, so the local machine keeps its rights even
  // while the connection table is empty.
  if (connection == 0) return 2;
  if (connection < 0 || connection >= ConnectionCount || connection >= MAX_CONNECTIONS) return 0;
  const IPClientInfo* peer = PeerOfConnection(connection);
  // Either mark is enough: the one on the game connection or the one on its transport record. A
  // connection without a transport record can still have rights through the first.
  return (GameConnections[connection].voteProtected || (peer && peer->administrator)) ? 1 : 0;
}

// An index outside the table gives 0, which MasterCommand treats as a caller without a user id.
uint32_t UserIdOf(int connection) {
  if (connection < 0 || connection >= ConnectionCount || connection >= MAX_CONNECTIONS) return 0;
  return GameConnections[connection].userId;
}

// The two-letter code of track i: the first two letters of its name.
void TrackLetters(int i, char out[3]) {
  // The cast matters: toupper is undefined for a negative char other than EOF, which a letter
  // above 127 may be.
  out[0] = (char)toupper((unsigned char)TrackNames[i][0]);
  out[1] = (char)toupper((unsigned char)TrackNames[i][1]);
  out[2] = 0;
}

// Result of ParseTrackCode. The configuration stays 1-based as typed: a track request sends it so,
// while a statistics query subtracts 1 first.
struct TrackCode {
  int track;      // 0..AvailableTrackCount-1
  int config;     // 1-based
  int reversed;
};

// "BR2" or "BR2R": two letters of a track, a configuration digit of it and
// an optional r. The code is the word's first `length` characters.
bool ParseTrackCode(const char* text, int length, TrackCode* out) {
  // The length is checked before anything else because the tests below read text[2] and text[3].
  if (length != 3 && length != 4) return false;
  if (length == 4 && text[3] != 'r' && text[3] != 'R') return false;
  if (!isdigit((unsigned char)text[2])) return false;
  for (int i = 0; i < AvailableTrackCount; ++i) {
    char letters[3];
    TrackLetters(i, letters);
    // Letters are compared without case, and the first track that has them decides. "br2r" gives
    // the track whose name starts with BR, configuration 2, reversed.
    if (toupper((unsigned char)text[0]) != letters[0] || toupper((unsigned char)text[1]) != letters[1]) continue;
    int config = text[2] - '0';
    // The digit is 1-based, so 0 is refused, as is a number above the configurations this track
    // has. On failure the caller's TrackCode stays untouched.
    if (config < 1 || config > TrackConfigCounts[i]) return false;
    *out = {i, config, length == 4};
    return true;
  }
  return false;
}

// The length of the word at text (up to a blank or the end).
int WordLength(const char* text) {
  int n = 0;
  while (text[n] && text[n] != ' ') ++n;
  return n;
}

const char* SkipBlanks(const char* text) {
  while (*text == ' ') ++text;
  return text;
}

// The 36-byte track request (type 10) to the host.
void SendTrackRequest(const char* track, int config, int reversed, int weather) {
  // The initializer zeroes the remaining bytes, so a short track name is followed by zeros rather
  // than stack contents. The name gets 32 bytes, its terminator included.
  uint8_t packet[36] = {10, (uint8_t)config, (uint8_t)reversed, (uint8_t)weather};
  snprintf((char*)packet + 4, 32, "%s", track);
  SendToHost(packet, (int)sizeof packet);
}

// The first byte is the packet type. Each argument keeps only its low 8 bits, so a value that may
// exceed 255 has to be limited by the caller.
void SendFourBytes(int a, int b, int c, int d) {
  const uint8_t packet[4] = {(uint8_t)a, (uint8_t)b, (uint8_t)c, (uint8_t)d};
  SendGamePacket(packet, 4);
}

// One code covers both kinds of race length: 0-100 are laps, 101-190 are laps in steps of ten and
// 191-238 are 1 to 48 hours. TrackCommand does the conversion; 238 is 48 + 190, the highest code
// it makes.
void SendRaceLengthCode(int code) {
  code = Clamp(code, 0, 238);
  SendFourBytes(28, 0, code & 0xFF, code >> 8);
}

// ---- The master-server words.

// The caller's car: the car index of its first driver slot, or 255.
int CallerCarIndex(int connection) {
  RaceSession* s = CurrentRaceSession;
  if (!s) return 255;
  for (int i = 0; i < s->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    if (s->slots[i].info.connectionIndex != connection) continue;
    char name[33];
    // The name is copied into a longer array because a car name may fill its 32 bytes without a
    // terminator.
    memcpy(name, s->slots[i].setup.carName, 32);
    name[32] = 0;
    int car = FindCarByName(name);
    // The result travels in one byte where 255 means no car, so an index of 255 or more is
    // reported as none.
    return car >= 0 && car < 255 ? car : 255;
  }
  return 255;
}

// Layout of the 72 bytes: the user id in bytes 0-3, then track, configuration, direction and car
// in one byte each, then up to 63 characters of text and a terminator. The configuration is
// 0-based here.
void SendStatsQuery(int connection, int track, int config, int reversed, int car, const char* text) {
  uint8_t data[72] = {};
  WriteU32At(data, sizeof data, 0, UserIdOf(connection));
  data[4] = (uint8_t)track;
  data[5] = (uint8_t)config;
  data[6] = (uint8_t)reversed;
  data[7] = (uint8_t)car;
  snprintf((char*)data + 8, 64, "%s", text);
  SendMasterStats(data, 20, (int)sizeof data, connection);
}

int MasterCommand(int kind, const char* line, const char* parameter, int connection) {
  // Without the master link, or for a caller without a user id, the command ends silently. This
  // comes before the parameter check, so such a caller gets no complaint about a missing parameter
  // either.
  if (!IsHostLinkedForStats() || !UserIdOf(connection)) return HOST_COMMAND_DONE;
  if (!parameter[0]) return ReplyKnown(REPLY_NEEDS_PARAMETER);
  switch (kind) {
    case 1:
    case 2: {
      // Both kinds share this packet. Kind 1 sends just the parameter, kind 2 the whole line
      // without its slash, so the command word goes along.
      uint8_t packet[72] = {'U', 'M', 'P', 0};
      WriteU32At(packet, sizeof packet, 4, UserIdOf(connection));
      snprintf((char*)packet + 8, 64, "%s", kind == 1 ? parameter : line + 1);
      SendToMaster(packet, (int)sizeof packet);
      return HOST_COMMAND_DONE;
    }
    case 3: {
      int32_t value = 0;
      // Kind 3 asks about the track, configuration and direction now set and the caller's own car.
      // A track that is not found is sent as 255.
      int track = FindTrackIndex(RaceTrackName, &value, nullptr);
      SendStatsQuery(connection, track >= 0 ? track : 255, (RaceTrackConfig - 1) & 0xFF, RaceReversed ? 1 : 0,
                     CallerCarIndex(connection), parameter);
      return HOST_COMMAND_DONE;
    }
    default: {
      // The remaining kind names everything itself: a track code, a three-letter car code and a
      // text, parted by blanks. Each part is checked in turn, so the reply tells the first one
      // that is missing or unknown.
      const int trackLength = WordLength(parameter);
      TrackCode code;
      if (!ParseTrackCode(parameter, trackLength, &code)) return ReplyKnown(REPLY_UNKNOWN_TRACK);
      const char* car = SkipBlanks(parameter + trackLength);
      if (!car[0]) return ReplyKnown(REPLY_NOT_ENOUGH);
      const int carLength = WordLength(car);
      char carCode[4] = {};
      if (carLength == 3) memcpy(carCode, car, 3);
      // The code has to be exactly three characters. Any other length counts as an unknown car
      // without a lookup.
      const int carIndex = carLength == 3 ? FindCarByCode(carCode) : -1;
      if (carIndex < 0) return ReplyKnown(REPLY_UNKNOWN_CAR);
      // A known car with nothing after it: the text is missing.
      const char* text = SkipBlanks(car + carLength);
      if (!text[0]) return ReplyKnown(REPLY_NOT_ENOUGH);
      SendStatsQuery(connection, code.track, code.config - 1, code.reversed, carIndex, text);
      return HOST_COMMAND_DONE;
    }
  }
}

// ---- Layouts.

// Sends ": a, b, c" lines of at most 63 characters.
void SendLayoutNames(const FileList& list, int prefixLength, int connection) {
  // Names are packed into a line until the next one would pass 63 characters; the full line is
  // then sent and a new one begun. With 60 characters held, a name of 2 needs 60 + 2 + 2 = 64 and
  // starts the next line.
  char line[64] = ": ";
  int length = 2;
  bool any = false;
  for (int i = 0; i < list.count; ++i) {
    const char* name = list.entries[i].name;
    // The leading track code and underscore are dropped, as they are the same for the whole list.
    // A name no longer than the prefix is shown whole.
    if ((int)strlen(name) > prefixLength) name += prefixLength;
    const int n = (int)strlen(name);
    const int separator = any ? 2 : 0;
    if (any && length + separator + n > 63) {
      HostReply(line, connection);
      snprintf(line, sizeof line, ": ");
      length = 2;
      any = false;
    }
    length += snprintf(line + length, sizeof line - (size_t)length, "%s%s", any ? ", " : "", name);
    // snprintf returns the length the text would have had, not what it wrote. Without this limit a
    // single overlong name would push later writes past the end of the line.
    if (length > 63) length = 63;
    any = true;
  }
  if (any) HostReply(line, connection);
}

int ListLayouts(const char* parameter, int connection) {
  char pattern[96];
  char code[16] = {};
  if (parameter[0]) {
    // The caller may list another track by giving its code; with no parameter the current track's
    // code is used. The code is kept in both cases because its length gives the prefix to strip.
    const int n = WordLength(parameter);
    // The code becomes part of a file pattern: letters and digits only.
    bool valid = n == 3 || n == 4;
    for (int i = 0; valid && i < n; ++i) valid = isalnum((unsigned char)parameter[i]) != 0;
    if (!valid) return ReplyKnown(REPLY_UNKNOWN_TRACK);
    memcpy(code, parameter, (size_t)n);
    snprintf(pattern, sizeof pattern, "data\\layout\\%s_*.lyt", code);
  } else {
    TrackConfigCode(code);
    MakeLayoutListPattern(pattern, sizeof pattern);
  }
  FileList list = {};
  // The list is cleared on both ways out below; a new early return has to do the same.
  list.Scan(pattern, FILE_ORDER_NAME, 32, nullptr, 0);
  if (list.count == 0) {
    list.Clear();
    return ReplyKnown(REPLY_NO_LAYOUTS);
  }
  SendLayoutNames(list, (int)strlen(code) + 1, connection);
  list.Clear();
  return HOST_COMMAND_DONE;
}

int LoadLayoutCommand(const char* name) {
  // LayoutCommandRefused has already stored the reason, so only the result code is returned.
  if (LayoutCommandRefused()) return HOST_COMMAND_REPLY;
  // The name comes from a guest and becomes part of a file name.
  if (!IsSafeRemoteName(name) || strlen(name) > 31) return ReplyKnown(REPLY_NO_LAYOUT);
  char code[16] = {};
  TrackConfigCode(code);
  char layout[64];
  // The full name is the current track's code, an underscore and the typed name. With at most 15
  // and 31 characters it takes 47 of the 64 bytes.
  snprintf(layout, sizeof layout, "%s_%s", code, name);
  char path[128];
  snprintf(path, sizeof path, "data\\layout\\%s.lyt", layout);
  if (!FileExists(path)) return ReplyKnown(REPLY_NO_LAYOUT);
  RaceSession* s = CurrentRaceSession;
  // Packet 11 with kind 0 removes a player. The removals are sent for every driver slot before the
  // layout is loaded.
  for (int i = 0; s && i < s->slotCount && i < MAX_DRIVER_SLOTS; ++i) SendFourBytes(11, 0, s->slots[i].info.playerId, 0);
  ClearTrackLoadedFlags();
  const int opened = LoadLayout(layout, 0);
  // With a transfer open, the first chunk goes out and the stage is set to 2, which makes
  // LayoutCommandRefused turn down further layout commands. If the load failed or opened no
  // transfer, the stage returns to 0 and the send is completed at once.
  if (opened && LayoutTransferOpen()) {
    SendLayoutChunk();
    TrackChangeStage = 2;
    return HOST_COMMAND_DONE;
  }
  TrackChangeStage = 0;
  SendFourBytes(23, 0, 0, 0);
  CompleteSend();
  return HOST_COMMAND_DONE;
}

// ---- Drivers.

// The slot of the connection whose user name is the name, or null.
DriverSlot* SlotOfUser(const char* userName) {
  RaceSession* s = CurrentRaceSession;
  if (!s) return nullptr;
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
    // The comparison minds case, unlike the one in GuestNamed, and connection 0 takes part, so the
    // host's own driver can be named too.
    if (!GameConnections[c].userName[0] || strncmp(GameConnections[c].userName, userName, 24) != 0) continue;
    char name[25];
    memcpy(name, GameConnections[c].name, 24);
    name[24] = 0;
    // The slot is found through the player name of that connection. The result is null when that
    // player has no slot.
    return s->FindSlotByName(name);
  }
  return nullptr;
}

int PlayerCommand(const char* word, const char* parameter) {
  if (!MultiplayerActive) return HOST_COMMAND_DONE;
  if (!parameter[0]) return ReplyKnown(REPLY_NEEDS_PARAMETER);
  DriverSlot* slot = SlotOfUser(parameter);
  if (!slot) return ReplyKnown(REPLY_INVALID);
  // From here on the driver is known by player id, which is what the packets below carry.
  const int id = slot->info.playerId;
  if (Is(word, "spectate")) {
    SendFourBytes(17, 9, id, 1);
  } else if (Is(word, "pitlane")) {
    SendFourBytes(17, 9, id, 0);
    // Works on a copy: the slot itself is not changed here, and the new kind goes out in the
    // player info packet, after the packet that carries the 0.
    PlayerInfo info = slot->info;
    info.kind = 0;
    uint8_t packet[PLAYER_INFO_PACKET_BYTES];
    BuildPlayerInfoPacket(info, packet);
    SendGamePacket(packet, PLAYER_INFO_PACKET_BYTES);
  } else if (Is(word, "rcm_ply")) {
    SendRaceControlText(id);
  } else if (Is(word, "rcc_ply")) {
    SendRaceControlClear(id);
  } else {
    // Only the penalty words are left at this point, because AdminCommand lets in just the words
    // of IsPlayerWord. The two tables pair by position: "p_30" is third and sends kind 5.
    static const char* const penalties[] = {"p_dt", "p_sg", "p_30", "p_45"};
    static const int kinds[] = {1, 3, 5, 6};
    for (int i = 0; i < 4; ++i)
      if (Is(word, penalties[i])) SendPenalty(id, kinds[i]);
  }
  return HOST_COMMAND_DONE;
}

bool IsPlayerWord(const char* word) {
  // Has to list every word PlayerCommand handles. A word missing here would not reach it and would
  // be answered as unknown.
  static const char* const words[] = {"spectate", "pitlane", "rcm_ply", "rcc_ply", "p_dt", "p_sg", "p_30", "p_45"};
  for (const char* w : words)
    if (Is(word, w)) return true;
  return false;
}

// The guest a typed name means: the one with that user name, else the one
// with that player name (colour codes aside), the name shown for a guest
// without a user name. Compared without case; -1 for none, and for a player
// name two guests share.
int GuestNamed(const char* typed) {
  // Two forms are kept: the typed name as it is for user names, and one without colour codes for
  // player names.
  char wanted[65];
  CopyWithoutColourCodes(wanted, typed, 64);
  wanted[64] = 0;
  int byPlayerName = -1, playerMatches = 0;
  // Starts at 1, so the local machine cannot be picked for a kick or a ban.
  for (int c = 1; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
    const GameConnection& conn = GameConnections[c];
    if (conn.leaving) continue;
    char user[25];
    memcpy(user, conn.userName, 24);
    user[24] = 0;
    // A user name match ends the search at once and so wins over player name matches found
    // earlier.
    if (user[0] && strcasecmp(user, typed) == 0) return c;
    char stored[25], shown[25];
    memcpy(stored, conn.name, 24);
    stored[24] = 0;
    CopyWithoutColourCodes(shown, stored, 24);
    shown[24] = 0;
    if (shown[0] && strcasecmp(shown, wanted) == 0) {
      byPlayerName = c;
      ++playerMatches;
    }
  }
  return playerMatches == 1 ? byPlayerName : -1;
}

// "kick <name>": the guest of that user name or shown name.
int KickCommand(const char* parameter) {
  if (!MultiplayerActive) return HOST_COMMAND_DONE;
  const int c = GuestNamed(parameter);
  if (c < 0) {
    // Nobody was found: a name of impossible length is answered as a bad user name, any other as a
    // player not found. CheckUserName has already stored its own reply.
    if (CheckUserName(parameter)) return HOST_COMMAND_REPLY;
    return Reply(TranslationTable[TX_3A_PLYNOTFD].english);
  }
  KickGuest(c);
  return HOST_COMMAND_DONE;
}

// "ban <user name> <days>".
int BanCommand(const char* parameter) {
  // The days are read from the end because the name may contain blanks. For "bob smith 7" one
  // digit is counted, the blank before it is required, and the name left is "bob smith".
  const int length = (int)strlen(parameter);
  int digits = 0;
  while (digits < length && isdigit((unsigned char)parameter[length - 1 - digits])) ++digits;
  // The order of the tests matters: digits == length has to be ruled out before the character in
  // front of the digits is read, or the index would be -1. Five digits at most also keep atoi
  // within int range.
  if (!parameter[0] || digits < 1 || digits > 5 || digits == length || parameter[length - 1 - digits] != ' ')
    return ReplyKnown(REPLY_NEEDS_TWO);
  if (!MultiplayerActive) return HOST_COMMAND_DONE;
  const int days = atoi(parameter + length - digits);
  int nameLength = length - digits;
  while (nameLength > 0 && parameter[nameLength - 1] == ' ') --nameLength;
  if (nameLength < 3 || nameLength > 23) return ReplyKnown(REPLY_BAD_USER_NAME);
  char name[24] = {};
  memcpy(name, parameter, (size_t)nameLength);
  if (CheckUserName(name)) return HOST_COMMAND_REPLY;
  // A guest found by the name shown for it is banned by its own user name;
  // a name nobody connected has is banned as it was typed. A guest of a local
  // network has no user name to ban: it is kicked, nobody is banned in its
  // place by its player name, and the caller hears that no ban was made.
  const int c = GuestNamed(name);
  if (c >= 0 && !GameConnections[c].userName[0]) {
    KickGuest(c);
    char shown[sizeof GameConnections[c].name + 1];
    memcpy(shown, GameConnections[c].name, sizeof GameConnections[c].name);
    shown[sizeof GameConnections[c].name] = 0;
    char line[HOST_COMMAND_REPLY_BYTES];
    snprintf(line, sizeof line, "%s^8 has no user name - not banned", shown);
    return Reply(line);
  }
  if (c >= 0) {
    memcpy(name, GameConnections[c].userName, 23);
    name[23] = 0;
  }
  KickByName(name, 1, Clamp(days, 0, 999));
  ReportUserStatsByName(name);
  return HOST_COMMAND_DONE;
}

// An empty parameter is allowed and removes the password, which is why "pass" is not among the
// words that need a parameter. The limit is 15 characters plus a terminator.
int PasswordCommand(const char* parameter) {
  if (strlen(parameter) > 15) return ReplyKnown(REPLY_INVALID);
  CopyText(Config.gamePass, parameter, (int)sizeof Config.gamePass);
  if (MasterConnected) {
    // The master server is told only whether a password is set, through bit 0x1, not the password.
    // The flags are rebuilt whole, so the other bits have to be worked out again here.
    uint8_t flags = 0x8;
    if (Config.gamePass[0]) flags |= 0x1;
    if (BuiltInDataModified()) flags |= 0x4;
    if (Config.connToMaster == 2) flags |= 0x80;
    const uint8_t packet[8] = {'H', 'U', 'F', 0, flags, 0, 0, 0};
    SendToMaster(packet, (int)sizeof packet);
  }
  return HOST_COMMAND_DONE;
}

int FlagCommand(int bit, const char* parameter) {
  static const char* const words[] = {"no", "yes"};
  // The position in the table is the value itself: 0 clears the bit, 1 sets it. The change is made
  // in Config first and then announced by SendHostFlags.
  const int n = FindWordInTable(parameter, words, 2);
  if (n < 0) return ReplyKnown(REPLY_INVALID);
  if (n) Config.mpFlags |= bit;
  else Config.mpFlags &= ~bit;
  SendHostFlags();
  return HOST_COMMAND_DONE;
}

int AutoKickCommand(const char* parameter) {
  static const char* const words[] = {"no", "yes", "ban", "spectate"};
  const int n = FindWordInTable(parameter, words, 4);
  if (n < 0) return ReplyKnown(REPLY_INVALID);
  // The stored setting is the word's position: no 0, yes 1, ban 2, spectate 3. Reordering the
  // words would change what a saved number means.
  Config.autoKick = n;
  if (MultiplayerActive && !MultiplayerReplayPlaying) {
    if (n == 0) {
      AutoKickArmed = 0;
    } else if (GameState == GAME_RACING && CurrentWorld && CurrentRaceSession) {
      // Turning the option on during a session arms it only while that is still timely. In session
      // type 2 the limit is the qualifying time plus 6 seconds at 100 steps each: 10 minutes give
      // (600 + 6) * 100 = 60600. Otherwise it is armed while no result exists.
      const RaceSession* s = CurrentRaceSession;
      if (SessionType == 2)
        AutoKickArmed = (int)s->stepClock <= (s->qualifyMinutes * 60 + 6) * 100;
      else
        AutoKickArmed = s->resultCount == 0;
    }
  }
  return HOST_COMMAND_DONE;
}

int MessageCommand(const char* parameter) {
  if (!parameter[0]) return ReplyKnown(REPLY_NEEDS_PARAMETER);
  if (strlen(parameter) >= 64) return ReplyKnown(REPLY_INVALID);
  // Shown here directly, since the packet below is addressed to the peers. Its 64 text bytes match
  // the length limit above.
  AddInfoMessage(parameter);
  uint8_t packet[68] = {43, 0, 0, 0};
  snprintf((char*)packet + 4, 64, "%s", parameter);
  SendToLivePeers(packet, (int)sizeof packet);
  return HOST_COMMAND_DONE;
}

// Goes out as separate HostReply lines, so the command itself returns HOST_COMMAND_DONE and leaves
// the reply buffer empty.
void HelpLines(int connection) {
  HostReply(": restart end names exit track weather wind qual laps hours pps", connection);
  HostReply(": maxguests carsmax carshost carsguest spectate kick ban unban", connection);
  HostReply(": vote select midrace mustpit cars start autox axlist axclear", connection);
  HostReply(": rstmin rstend autokick pass msg w ws", connection);
}

// The commands open to guests who may select tracks (checked by the caller).
int TrackCommand(const char* word, const char* parameter, bool* handled) {
  *handled = true;
  // Once a word of this group matches, handled stays 1 even if the command is refused or does
  // nothing, so the line does not fall through to AdminCommand.
  if (Is(word, "autox")) {
    if (!parameter[0]) return ReplyKnown(REPLY_NEEDS_PARAMETER);
    return LoadLayoutCommand(parameter);
  }
  if (Is(word, "axclear")) {
    // Held to the same conditions as loading a layout, so a clear cannot cut into a transfer or a
    // track change.
    if (LayoutCommandRefused()) return HOST_COMMAND_REPLY;
    SendLayoutClear();
    LayoutState.mode = 3;
    CompleteSend();
    return HOST_COMMAND_DONE;
  }
  if (Is(word, "track")) {
    if (!parameter[0]) return ReplyKnown(REPLY_NEEDS_PARAMETER);
    TrackCode code;
    if (!ParseTrackCode(parameter, WordLength(parameter), &code)) return ReplyKnown(REPLY_UNKNOWN_TRACK);
    // A light scheme is an index into the current track's own list. It is kept when only the
    // configuration or direction changes; another track starts with 0.
    const bool current = strcasecmp(RaceTrackName, TrackNames[code.track]) == 0;
    const int weather = current && CurrentWorld ? CurrentWorld->lightScheme : 0;
    SendTrackRequest(TrackNames[code.track], code.config, code.reversed, weather);
    return HOST_COMMAND_DONE;
  }
  if (Is(word, "weather")) {
    if (!parameter[0]) return ReplyKnown(REPLY_NEEDS_PARAMETER);
    World* world = CurrentWorld;
    if (!world || IsTrackChanging() || GameState != GAME_MENUS) return HOST_COMMAND_DONE;
    // Typed numbers start at 1, indexes at 0: with 3 schemes "2" gives 1 and "9" is limited to 2.
    // A world without schemes gives 0.
    const int top = world->lightSchemeCount > 0 ? world->lightSchemeCount - 1 : 0;
    SendTrackRequest(RaceTrackName, RaceTrackConfig, RaceReversed, Clamp(ParameterNumber(parameter) - 1, 0, top));
    return HOST_COMMAND_DONE;
  }
  if (Is(word, "qual")) {
    if (!parameter[0]) return ReplyKnown(REPLY_NEEDS_PARAMETER);
    if (GameState == GAME_MENUS) SendFourBytes(27, Clamp(ParameterNumber(parameter), 0, 60), 0, 0);
    return HOST_COMMAND_DONE;
  }
  if (Is(word, "laps")) {
    if (!parameter[0]) return ReplyKnown(REPLY_NEEDS_PARAMETER);
    int n = ParameterNumber(parameter);
    if (n < 0 || n > 1000) return ReplyKnown(REPLY_INVALID);
    // Above 100 laps the code counts in tens, rounding down: 250 gives 115, 255 also gives 115,
    // and 1000 gives 190, just below the first hour code.
    if (n > 100) n = (n - 100) / 10 + 100;
    // A valid number typed outside the menus is dropped without an answer; a bad one is refused in
    // any state.
    if (GameState == GAME_MENUS) SendRaceLengthCode(Clamp(n, 0, 190));
    return HOST_COMMAND_DONE;
  }
  if (Is(word, "hours")) {
    if (!parameter[0]) return ReplyKnown(REPLY_NEEDS_PARAMETER);
    const int n = ParameterNumber(parameter);
    if (n < 1 || n > 48) return ReplyKnown(REPLY_INVALID);
    // Hours follow directly after the lap codes: 1 hour is 191 and 48 hours are 238.
    if (GameState == GAME_MENUS) SendRaceLengthCode(n + 190);
    return HOST_COMMAND_DONE;
  }
  if (Is(word, "wind")) {
    if (!parameter[0]) return ReplyKnown(REPLY_NEEDS_PARAMETER);
    if (GameState == GAME_MENUS) SendFourBytes(29, Clamp(ParameterNumber(parameter), 0, 2), 0, 0);
    return HOST_COMMAND_DONE;
  }
  *handled = false;
  return HOST_COMMAND_DONE;
}

// The commands that need rights (checked by the caller).
int AdminCommand(const char* word, const char* parameter, int rights, int connection) {
  // The comma form runs the action and then returns the code. The commands down to "help" take no
  // parameter and therefore stand before the parameter check.
  if (Is(word, "restart")) return VoteRestart(), HOST_COMMAND_DONE;
  if (Is(word, "qualify")) return VoteQualify(), HOST_COMMAND_DONE;
  if (Is(word, "end")) return VoteEndRace(), HOST_COMMAND_DONE;
  if (Is(word, "names")) {
    HostWindowShowsUserNames = !HostWindowShowsUserNames;
    HostWindowRedrawConnections = 1;
    return HOST_COMMAND_DONE;
  }
  if (Is(word, "reinit")) {
    // With no live session there is nothing to restart, and the word is answered as if it did not
    // exist.
    if (!MultiplayerActive || MultiplayerReplayPlaying) return ReplyKnown(REPLY_UNKNOWN);
    RemoveAllConnections();
    SessionEndCode = 2;
    return HOST_COMMAND_DONE;
  }
  if (Is(word, "exit")) {
    // Reserved for the local machine. An administrator guest has rights 1 and gets the reply for
    // an unknown word.
    if (rights != 2) return ReplyKnown(REPLY_UNKNOWN);
    RemoveAllConnections();
    SessionEndCode = 1;
    return HOST_COMMAND_DONE;
  }
  if (Is(word, "help") || Is(word, "?")) {
    HelpLines(connection);
    return HOST_COMMAND_DONE;
  }

  // Setting commands: the parameter is needed.
  static const char* const withParameter[] = {
      "maxguests", "carsmax", "carshost", "carsguest", "pps",    "kick",     "unban", "vote",  "select",
      "midrace",   "mustpit", "rstmin",   "rstend",    "autokick", "start", "cars",  "msg"};
  // Lets the branches below rely on a parameter. "ban" and the player words check their own, while
  // "rcm" and "pass" accept an empty one to clear their text.
  for (const char* w : withParameter)
    if (Is(word, w) && !parameter[0]) return ReplyKnown(REPLY_NEEDS_PARAMETER);
  // Read for every word that gets this far, but used only by the numeric settings; a parameter
  // without digits counts as 0.
  const int n = ParameterNumber(parameter);

  if (Is(word, "maxguests")) {
    // The setting counts one more than the guests typed: 10 is stored as 11. It stays between 1
    // and SlotLimit.
    Config.maxConns = n < 0 ? 1 : (n + 1 > SlotLimit ? SlotLimit : n + 1);
    return HOST_COMMAND_DONE;
  }
  if (Is(word, "carsmax")) {
    Config.carsInRace = n <= 0 ? 1 : (n > SlotLimit ? SlotLimit : n);
    return HOST_COMMAND_DONE;
  }
  if (Is(word, "carshost")) return Config.carsPerHost = Clamp(n, 0, 3), HOST_COMMAND_DONE;
  if (Is(word, "carsguest")) return Config.carsPerGuest = Clamp(n, 0, 3), HOST_COMMAND_DONE;
  if (Is(word, "pps")) return Config.packsPerSec = Clamp(n, 3, 6), HOST_COMMAND_DONE;
  if (IsPlayerWord(word)) {
    if (!CurrentRaceSession) return HOST_COMMAND_DONE;
    return PlayerCommand(word, parameter);
  }
  if (Is(word, "rcm")) {
    // Emptied before the length check, so a text that is too long leaves no old one behind to be
    // sent by mistake.
    RaceControlText[0] = 0;
    if (strlen(parameter) > 63) return ReplyKnown(REPLY_INVALID);
    CopyText(RaceControlText, parameter, (int)sizeof RaceControlText);
    return HOST_COMMAND_DONE;
  }
  // Player id 0 addresses everyone; "rcm_ply" passes the id of one driver instead.
  if (Is(word, "rcm_all")) return SendRaceControlText(0), HOST_COMMAND_DONE;
  if (Is(word, "rcc_all")) return SendRaceControlClear(0), HOST_COMMAND_DONE;
  if (Is(word, "kick")) return KickCommand(parameter);
  if (Is(word, "ban")) return BanCommand(parameter);
  if (Is(word, "unban")) {
    if (!MultiplayerActive) return HOST_COMMAND_DONE;
    if (CheckUserName(parameter)) return HOST_COMMAND_REPLY;
    UnbanName(parameter);
    return HOST_COMMAND_DONE;
  }
  if (Is(word, "pass")) return PasswordCommand(parameter);
  static const char* const flagWords[] = {"vote", "select", "midrace", "mustpit"};
  // Paired by position with flagWords. Bit 0x2, set by "select", is the one ExecuteHostCommand
  // tests in ActiveHostFlags before it lets guests use the track commands.
  static const int flagBits[] = {0x1, 0x2, 0x20, 0x40};
  for (int i = 0; i < 4; ++i)
    if (Is(word, flagWords[i])) return FlagCommand(flagBits[i], parameter);
  if (Is(word, "rstmin")) return HostRestartMinimum = Clamp(n, 0, 300), HOST_COMMAND_DONE;
  if (Is(word, "rstend")) return HostRestartEnd = Clamp(n, 0, 300), HOST_COMMAND_DONE;
  if (Is(word, "autokick")) return AutoKickCommand(parameter);
  if (Is(word, "start")) {
    static const char* const words[] = {"fixed", "finish", "reverse", "random"};
    const int k = FindWordInTable(parameter, words, 4);
    if (k < 0) return ReplyKnown(REPLY_INVALID);
    Config.raceStart = k;
    return HOST_COMMAND_DONE;
  }
  if (Is(word, "cars")) {
    uint32_t mask = 0;
    if (!ParseCarsOption(parameter, &mask)) return ReplyKnown(REPLY_INVALID);
    // Bits that stand for no car are removed. If nothing is left, the mask becomes 1, so that at
    // least one car stays allowed.
    mask &= ALL_CARS_MASK;
    Config.mpRules = (int)(mask ? mask : 1u);
    SendAllowedCars();
    return HOST_COMMAND_DONE;
  }
  if (Is(word, "msg")) return MessageCommand(parameter);
  return ReplyKnown(REPLY_UNKNOWN);
}

}  // namespace

int ExecuteHostCommand(const char* line, int connection) {
  // Cleared before anything can return, so an answer from an earlier command is not taken for this
  // one's.
  HostCommandReply[0] = 0;
  if (!line || line[0] != '/') return HOST_COMMAND_NONE;
  char word[16];
  const char* stop = SplitCommandWord(word, line);
  // One separator is skipped, a blank or an equals sign, so "/laps 10" and "/laps=10" both give
  // "10". Without a separator the parameter starts where the word stopped.
  const char* parameter = (*stop == ' ' || *stop == '=') ? stop + 1 : stop;

  // 1. The emote is chat.
  if (Is(word, "me")) return HOST_COMMAND_NONE;
  // 2. Questions to the master server.
  if (int kind = ClassifyCommandWord(word)) return MasterCommand(kind, line, parameter, connection);
  // 3. The layouts of a track: open to everyone.
  if (Is(word, "axlist")) return ListLayouts(parameter, connection);

  // Rights are worked out only after the stages open to everyone. Moving a command across this
  // point changes who may use it.
  const int rights = RightsOf(connection);
  // 4. Track commands: rights, or a session that lets guests select tracks.
  if (!rights && !(ActiveHostFlags & 0x2)) return ReplyKnown(REPLY_NO_RIGHTS);
  bool handled = false;
  // The result counts only when handled is set; otherwise the word belongs to the next stage.
  int result = TrackCommand(word, parameter, &handled);
  if (handled) return result;
  // 13. Everything else needs rights.
  if (!rights) return ReplyKnown(REPLY_NO_RIGHTS);
  return AdminCommand(word, parameter, rights, connection);
}

// Variant that copies the answer into the caller's own buffer, where it survives the next command.
// Without an answer the buffer receives an empty string, and a null or zero-sized buffer is left
// alone.
int ExecuteHostCommand(const char* line, int connection, char* reply, int replySize) {
  const int result = ExecuteHostCommand(line, connection);
  if (reply && replySize > 0) snprintf(reply, (size_t)replySize, "%s", result == HOST_COMMAND_REPLY ? HostCommandReply : "");
  return result;
}

// The local machine reads the answer in its message list, a guest as a system message. If the
// guest has no transport record any more, the line is dropped.
void HostReply(const char* text, int connection) {
  if (connection == 0) {
    AddMessage(text, &ColourLightGrey, -1);
    return;
  }
  if (!PeerOfConnection(connection)) return;
  SendSystemMessage(connection, text, 0, 0);
}

// With no text stored this sends the clear packet instead, so sending an empty message removes the
// one being shown.
void SendRaceControlText(int playerId) {
  if (!RaceControlText[0]) {
    SendRaceControlClear(playerId);
    return;
  }
  uint8_t packet[68] = {73, (uint8_t)playerId, 0, 0};
  snprintf((char*)packet + 4, 64, "%s", RaceControlText);
  SendGamePacket(packet, (int)sizeof packet);
}

void SendRaceControlClear(int playerId) { SendFourBytes(17, 10, playerId, 0); }

void SendPenalty(int playerId, int kind) { SendFourBytes(66, playerId, kind, 0); }

// Stores the reason in the reply buffer and returns 1 when the layout may not change now; the
// caller then returns HOST_COMMAND_REPLY. 0 means the change may go ahead, and the buffer is
// untouched.
int LayoutCommandRefused() {
  if (GameState != GAME_MENUS) return ReplyKnown(REPLY_SETUP_ONLY), 1;
  if (SessionBusy) return Reply("A player is already connecting"), 1;
  if (LayoutTransferOpen() || TrackChangeStage != 0 || IsTrackChanging()) return Reply("Host is loading track"), 1;
  return 0;
}

// Checks the length alone, 3 to 23 characters, and counts a null name as empty. On 1 the reply is
// already stored, so callers return HOST_COMMAND_REPLY without setting another.
int CheckUserName(const char* name) {
  const size_t n = name ? strlen(name) : 0;
  if (n >= 3 && n <= 23) return 0;
  ReplyKnown(REPLY_BAD_USER_NAME);
  return 1;
}

// Looks a guest up by player name, without colour codes and case, and succeeds only if exactly one
// connected guest has it. Two guests sharing a name give 0, since either could be meant.
int FindConnectionAddressByName(const char* name, uint32_t* address) {
  if (!name) return 0;
  char wanted[65];
  CopyWithoutColourCodes(wanted, name, 64);
  wanted[64] = 0;
  int matches = 0;
  uint32_t found = 0;
  for (int c = 1; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
    char stored[25];
    memcpy(stored, GameConnections[c].name, 24);
    stored[24] = 0;
    char own[25];
    CopyWithoutColourCodes(own, stored, 24);
    own[24] = 0;
    if (strcasecmp(own, wanted) != 0) continue;
    const IPClientInfo* peer = PeerOfConnection(c);
    // A connection without a transport record has no address to give, so it does not count as a
    // match either.
    if (!peer) continue;
    ++matches;
    found = peer->tcpAddress.address;
  }
  if (matches != 1) return 0;
  // Written only on success; on failure the caller's value stays as it was. Null is accepted from
  // a caller that only wants to know whether the name is unique.
  if (address) *address = found;
  return 1;
}
