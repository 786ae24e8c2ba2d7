/*
 * Finds machines whose shared state has drifted from the host's. SyncRequestStep puts packet 36
 * with a random value into the host's bundle; SyncCheck folds the state into SyncRecord and
 * answers with packet 47, and SyncReplyReceived compares that answer with the host's own record. A
 * match marks the connection synchronised, while a mismatch either resends the player states or
 * ends in ReportOutOfSync. The syncReplyPending flags tie the steps together: a new request waits
 * while a reply is still awaited, because there is only one SyncRecord to compare with.
 */
#include "net/synccheck.h"

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/crc.h"
#include "core/messages.h"
#include "core/packetio.h"
#include "core/response.h"
#include "net/connection.h"
#include "net/hostrequests.h"
#include "net/masterlink.h"
#include "net/mpframe.h"
#include "net/newguest.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/skindownload.h"
#include "net/transport.h"
#include "net/votes.h"
#include "race/trackchoice.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "vehicle/car.h"
#include "vehicle/griptables.h"
#include "world/world.h"

// The leading space separates the names when SyncMismatches strings them together.
const char* const SyncComponentNames[SYNC_COMPONENTS] = {
    " COUNT", " MPSYS", " CONNS", " VOTE", " READY", " RACE", " PLY", " COL", " SET", " WIND",
    " OBJS",  " CAR",   " WHL",   " ENG",  " RES",   " R1",   " R2",  " R3",  " R4"};

uint8_t SyncRecord[SYNC_RECORD_BYTES] = {};
int SyncRecordValid = 0;
int32_t NextSyncFrame = 0;
int32_t LastSyncRequestFrame = 0;
int32_t NoSyncCheckBefore = 0;

namespace {

// The order is the record's layout: component k sits in byte 1 + k and takes name k. C_COUNT to
// C_ENG are the 14 hard components, so a new entry also shifts that limit.
enum Component {
  C_COUNT, C_MPSYS, C_CONNS, C_VOTE, C_READY, C_RACE, C_PLY, C_COL, C_SET, C_WIND,
  C_OBJS, C_CAR, C_WHL, C_ENG, C_RES, C_R1, C_R2, C_R3, C_R4,
};

// Folds the exact bit pattern, so even a difference in the last bit of a float counts as drift.
uint32_t AddFloat(uint32_t crc, float value) {
  uint32_t bits;
  memcpy(&bits, &value, 4);
  return CrcAddDword(crc, bits);
}

// The copy adds a terminator, since a name may fill its field to the end.
uint32_t AddName(uint32_t crc, const char* field, int size) {
  char text[33];
  int n = size < 32 ? size : 32;
  memcpy(text, field, (size_t)n);
  text[n] = 0;
  return CrcAddString(crc, text);
}

bool Racing() { return GameState == GAME_RACING; }

// The comparison includes the frame itself: a hold of 800 set at frame 1000 lasts through frame
// 1800.
bool ChecksHeld() { return MultiplayerFrame <= NoSyncCheckBefore || WindResendFlag; }

// A track change on the host, from its acceptance to the closing packet:
// the machines load the track each at its own pace meanwhile.
bool TrackChangeUnderWay() { return TrackChangeRunning || TrackChangeAnnounced || TrackChangeStage != 0; }

void FoldStates(uint32_t crc[SYNC_COMPONENTS]);

// Every component's fold; a component byte is the low byte of its fold.
// Four zero bytes finish each, so that every byte folded reaches the low
// byte.
void FoldComponents(uint32_t crc[SYNC_COMPONENTS]) {
  FoldStates(crc);
  for (int k = 0; k < SYNC_COMPONENTS; ++k) crc[k] = CrcAddDword(crc[k], 0);
}

// Every value must be folded in the same order and width on all machines; a value private to one
// machine would report it as drifted.
void FoldStates(uint32_t crc[SYNC_COMPONENTS]) {
  for (int k = 0; k < SYNC_COMPONENTS; ++k) crc[k] = 0;
  crc[C_COUNT] = CrcAddDword(CrcAddDword(crc[C_COUNT], (uint32_t)MultiplayerFrame), (uint32_t)RaceStartFrame);

  uint32_t m = crc[C_MPSYS];
  m = CrcAddDword(m, (uint32_t)DecidedVoteKind);
  m = CrcAddDword(m, (uint32_t)DecidedVoteCountdown);
  m = CrcAddDword(m, (uint32_t)GameState);
  // The change every machine runs from its packet 10 to the host's closing
  // packet 23, not the host's own mark of it.
  m = CrcAddByte(m, (uint8_t)(TrackChangeRunning != 0));
  m = CrcAddDword(m, (uint32_t)SessionType);
  m = CrcAddDword(m, (uint32_t)RaceTrackConfig);
  m = CrcAddDword(m, (uint32_t)RaceReversed);
  m = CrcAddDword(m, (uint32_t)RaceWeather);
  m = CrcAddDword(m, (uint32_t)RaceQualifyMinutes);
  m = CrcAddDword(m, (uint32_t)RaceLaps);
  m = CrcAddDword(m, (uint32_t)RaceWind);
  crc[C_MPSYS] = CrcAddDword(m, (uint32_t)ConnectionCount);

  // Only the sum is folded, so READY tells that the number of ready connections differs, not which
  // one.
  int ready = 0;
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
    const GameConnection& conn = GameConnections[c];
    crc[C_CONNS] = AddName(CrcAddByte(crc[C_CONNS], conn.id), conn.name, (int)sizeof conn.name);
    crc[C_VOTE] = CrcAddDword(CrcAddDword(crc[C_VOTE], (uint32_t)conn.voteKind), (uint32_t)conn.voteTime);
    ready += conn.lobbyReady;
  }
  crc[C_READY] = CrcAddDword(crc[C_READY], (uint32_t)ready);

  RaceSession* s = CurrentRaceSession;
  World* world = CurrentWorld;
  // Without a session there are zero slots, which also keeps the slot loops below from touching a
  // null session.
  int slots = s ? (s->slotCount < MAX_DRIVER_SLOTS ? s->slotCount : MAX_DRIVER_SLOTS) : 0;
  uint32_t r = CrcAddDword(crc[C_RACE], (uint32_t)slots);
  r = AddFloat(r, world ? world->gravity : -9.81f);
  // This constant carries no state but still changes the fold, so it has to stay the same on every
  // machine.
  r = AddFloat(r, 1.0f);
  r = CrcAddBytes(r, SurfaceKindTable, (int)sizeof SurfaceKindTable);
  r = CrcAddBytes(r, ResponseCurves, (int)sizeof ResponseCurves);
  // Only state that changes at executed frames is folded. The world steps by
  // the race clock, which runs ahead of the frames by a margin of each
  // machine's own: its generator, start lights and gusts differ at any one
  // frame between machines that are in step.
  if (Racing()) {
    r = CrcAddDword(r, (uint32_t)(world ? world->configCount : 0));
    r = CrcAddDword(r, (uint32_t)(world ? world->lightSchemeCount : 0));
  }
  crc[C_RACE] = r;

  for (int i = 0; i < slots; ++i) s->slots[i].FoldCheck(&crc[C_PLY], &crc[C_COL], &crc[C_SET]);

  if (Racing() && world) {
    // The wind every machine set at the same frame (the race start, packet
    // 40), not its gusts.
    uint32_t w = crc[C_WIND];
    w = AddFloat(w, world->meanWindStrength);
    crc[C_WIND] = AddFloat(w, world->meanWindDirection);
  }
  crc[C_OBJS] = CrcAddDword(crc[C_OBJS], (uint32_t)(world ? world->layoutObjectCount : 0));

  // Outside a race CAR to R4 keep their zero start and therefore agree everywhere.
  if (!Racing()) return;
  for (int i = 0; i < slots; ++i) {
    const Car* car = s->slots[i].car;
    if (!car) continue;
    car->ParamChecksum(&crc[C_CAR], &crc[C_WHL], &crc[C_ENG], &crc[C_RES]);
    crc[C_R1] = CrcAddDword(crc[C_R1], (uint32_t)car->bestLap);
    crc[C_R2] = CrcAddDword(crc[C_R2], (uint32_t)car->resultTime);
    crc[C_R3] = CrcAddWord(crc[C_R3], car->lapsConfirmed);
    uint32_t b = CrcAddByte(crc[C_R4], car->penaltyState);
    b = CrcAddByte(b, car->pitStops);
    // Folds only whether the countdown is running, not its value.
    crc[C_R4] = CrcAddByte(b, (uint8_t)(car->takeOverCountdown > 0));
  }
}

// A guest's reply that does not match: it leaves the session, and every
// machine is told why.
void ReportOutOfSync(int c, const char* list) {
  GameConnection* conn = &GameConnections[c];
  int wasSynchronised = conn->synchronised;
  int peer = -1;
  for (int i = 0; i < IPClientCount; ++i)
    if (IPClientTable[i].connIndex == c) peer = i;
  if (SessionOnline && conn->userId) {
    // The low 28 bits carry the user id and the bits above are flags. User 4711 (0x1267), never
    // synchronised and reported in the menus, gives 0x30001267, plus bit 30 if the version word
    // matches.
    uint32_t word = conn->userId & 0x0FFFFFFF;
    if (peer >= 0 && IPClientTable[peer].versionWord == (80 | 5 << 8)) word |= 1u << 30;
    if (GameState == GAME_MENUS) word |= 1u << 29;
    if (!wasSynchronised) word |= 1u << 28;
    ReportOutOfSyncToMaster(word);
  }
  conn->kick = 1;
  char text[128];
  snprintf(text, sizeof text, wasSynchronised ? "%c %s^1 : OOS -%s" : "%c %s^1 : JOOS -%s", 0x9B, ConnectionName(c),
           list);
  AddMessage(text, &ColourLightGrey, -1);
  // Starts at 1 because AddMessage has already shown the text here. Only the connection at fault
  // gets a non-zero code: 3 if it was once synchronised, otherwise 2.
  for (int g = 1; g < ConnectionCount && g < MAX_CONNECTIONS; ++g)
    SendSystemMessage(g, text, g == c ? (wasSynchronised ? 3 : 2) : 0, 0);
}

}  // namespace

// Sets the timer outright, so it can also bring a distant check nearer.
void ArmSyncTimer() { NextSyncFrame = MultiplayerFrame + SYNC_ARM_FRAMES; }

void HoldSyncChecks(int frames) { NoSyncCheckBefore = MultiplayerFrame + frames; }

// Only ever moves the timer later: with OwnFramesSent at 1010 it becomes at least 1210, and a
// timer at 2000 stays.
void ArmSyncTimerForOwnBundle() {
  const int32_t next = OwnFramesSent + SYNC_ARM_FRAMES;
  if (NextSyncFrame < next) NextSyncFrame = next;
}

void ClearSyncRecord() {
  memset(SyncRecord, 0, sizeof SyncRecord);
  SyncRecordValid = 0;
  NextSyncFrame = SYNC_ARM_FRAMES;
  LastSyncRequestFrame = 0;
  NoSyncCheckBefore = 0;
}

void SyncRequestStep() {
  if (!MultiplayerHostFlag || MultiplayerReplayPlaying) return;
  if (MultiplayerFrame < NextSyncFrame) return;
  if (SessionBusy || TrackChangeUnderWay()) {
    ArmSyncTimer();
    return;
  }
  int used = PacketBundle[0];
  // The timer is left alone, so the next call tries again with whatever bundle is then being
  // filled.
  if (used >= SYNC_BUNDLE_LIMIT) return;
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
    GameConnection* conn = &GameConnections[c];
    if (conn->kick || !conn->syncReplyPending) continue;
    // Called every frame after a request at 5000, the step first looks at 6200, rearms by 200 up
    // to 7000, where the wait is exactly 2000, and finds the reply late at 7200.
    if (MultiplayerFrame - LastSyncRequestFrame <= SYNC_LATE_FRAMES) {
      ArmSyncTimer();
      continue;
    }
    conn->syncReplyPending = 0;
    // The host cannot remove itself, so its own missing reply only gets a message.
    if (c == OwnConnectionIndex) {
      AddMessage("No HOST Sync Reply", &ColourPaleRed, -1);
      continue;
    }
    char text[96];
    snprintf(text, sizeof text, "%c %s^1 : Sync Late", 0x9B, ConnectionName(c));
    for (int g = 1; g < ConnectionCount && g < MAX_CONNECTIONS; ++g) SendSystemMessage(g, text, 0, 0);
    AddMessage(text, &ColourLightGrey, -1);
    conn->kick = 1;
  }
  // The timer is tested again because the loop moves it on while a reply is still awaited.
  if (MultiplayerFrame < NextSyncFrame || ChecksHeld()) return;
  StepRollingRandom();
  uint32_t x = StepRollingRandom();
  uint8_t packet[8] = {36, 0, 0, 0};
  WriteU32At(packet, 8, 4, x | x << 16);
  // A failed send changes neither timer nor flags, so the request is tried again at the next call.
  if (!SendGamePacket(packet, 8)) return;
  LastSyncRequestFrame = MultiplayerFrame;
  NextSyncFrame = MultiplayerFrame + SYNC_INTERVAL_FRAMES;
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) GameConnections[c].syncReplyPending = 1;
}

void BuildSyncRecord(uint32_t value, uint8_t out[SYNC_RECORD_BYTES]) {
  uint32_t crc[SYNC_COMPONENTS];
  FoldComponents(crc);
  out[0] = 47;
  uint32_t main = value;
  // The record keeps one byte per component, but the main word takes in all 32 bits: folds 0x0110
  // and 0x0210 share the byte 0x10 and differ only there.
  for (int k = 0; k < SYNC_COMPONENTS; ++k) {
    out[1 + k] = (uint8_t)crc[k];
    main = CrcAddDword(main, crc[k]);
  }
  WriteU32At(out, SYNC_RECORD_BYTES, 20, main);
}

void SyncCheck(uint32_t value) {
  // The record is built even while checks are held; only the reply is withheld.
  BuildSyncRecord(value, SyncRecord);
  SyncRecordValid = 1;
  if (MultiplayerReplayPlaying || ChecksHeld()) return;
  SendGamePacket(SyncRecord, SYNC_RECORD_BYTES);
}

void SyncMismatches(const uint8_t* own, const uint8_t* reply, char* out, int size, int* hard) {
  int n = 0;
  *hard = 0;
  out[0] = 0;
  for (int k = 0; k < SYNC_COMPONENTS; ++k) {
    if (own[1 + k] == reply[1 + k]) continue;
    if (k < SYNC_HARD_COMPONENTS) *hard = 1;
    n += snprintf(out + n, (size_t)(size - n), "%s", SyncComponentNames[k]);
    // snprintf returns the length it wanted, so n is pulled back to keep the remaining size at 1
    // or more.
    if (n >= size) n = size - 1;
  }
  // MAIN is named only when all component bytes agree, and counts as hard.
  if (!out[0] && memcmp(own + 20, reply + 20, 4) != 0) {
    snprintf(out, (size_t)size, " MAIN");
    *hard = 1;
  }
}

void SyncReplyReceived(int connection, const uint8_t* reply, int length) {
  if (connection < 0 || connection >= ConnectionCount || connection >= MAX_CONNECTIONS || length < SYNC_RECORD_BYTES)
    return;
  GameConnection* conn = &GameConnections[connection];
  if (!conn->syncReplyPending) {
    char line[96];
    snprintf(line, sizeof line, "%s^8 - Unexpected Sync Reply", ConnectionName(connection));
    AddMessage(line, &ColourPaleRed, -1);
    return;
  }
  // Cleared before the hold test, so a reply that is not judged still counts as received.
  conn->syncReplyPending = 0;
  if (!SyncRecordValid || ChecksHeld() || connection == OwnConnectionIndex) return;
  char list[160];
  int hard = 0;
  SyncMismatches(SyncRecord, reply, list, (int)sizeof list, &hard);
  if (!list[0]) {
    conn->synchronised = 1;
    return;
  }
  // Only a guest not yet synchronised, differing in results alone, gets another try. Counts 0 to 4
  // pass, which allows five resends; the sixth such mismatch is reported.
  if (conn->synchronised || hard || conn->resyncCount >= SYNC_MAX_RESYNCS + 1) {
    ReportOutOfSync(connection, list);
    return;
  }
  // A joining guest whose results differ gets the player states again.
  ++conn->resyncCount;
  if (DebugMessages) AddMessageInt("JOOS : Resync RES (%d)", conn->resyncCount, &ColourLightGrey);
  for (int i = 0; i < IPClientCount; ++i)
    if (IPClientTable[i].connIndex == connection) SendPlayerStateBlocks(i, 1);
  // Brings the next check forward: a request at 5000 had set 6200, and a resend at 5010 makes it
  // 5210.
  ArmSyncTimer();
}
