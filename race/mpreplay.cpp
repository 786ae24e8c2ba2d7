#include "race/mpreplay.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/app.h"
#include "core/colourtext.h"
#include "core/config.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/remotename.h"
#include "core/texts.h"
#include "core/colours.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/hostrequests.h"
#include "net/mpframe.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/startinfo.h"
#include "platform/files.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "race/racetime.h"
#include "race/replaysave.h"
#include "race/trackchoice.h"
#include "world/world.h"

MprRecorder MprRecord;
MprPlayer MprPlayback;
int MprRecording = 0;

namespace {

constexpr const char* MPR_PROGRAM_VERSION = "0.5P5";
// The frame delay of every session (the host setup and the join set it): the
// results are announced that long after they were due, in playback too.
constexpr int SESSION_FRAME_DELAY = 50;
constexpr int MPR_SKIN_LIST_BYTES = MISSING_SKIN_COUNT * MISSING_SKIN_BYTES;
static_assert(MPR_SKINS_AT + MPR_SKIN_LIST_BYTES == MPR_START_INFO_AT);
static_assert(MPR_RESULTS_AT + MPR_RESULT_BLOCK_BYTES == MPR_SKINS_AT);
static_assert(MPR_MAX_RESULTS * (4 + MPR_FILE_RESULT_BYTES) + 4 == MPR_RESULT_BLOCK_BYTES);

// The race frame the session is at: frames count from the race start.
int RaceFrameNow() { return MultiplayerFrame - RaceStartFrame; }

void ReplayPath(const char* name, char* out, size_t size) { snprintf(out, size, "data\\mpr\\%s.mpr", name); }

// A text field that may fill its bytes, written with its colour codes removed.
void WriteFieldNoColours(DataFile* file, const char* field, int n) {
  char text[33] = {};
  memcpy(text, field, (size_t)(n < 32 ? n : 32));
  file->WriteTextNoColours(text, n);
}

void WriteResult(DataFile* file, const RaceResult& result) {
  WriteFieldNoColours(file, result.name, 24);
  WriteFieldNoColours(file, result.plate, 8);
  file->WriteBytes(result.carCode, 4);
  file->WritePadding(24);
  file->WriteWord(result.laps);
  file->WriteWord(result.playerFlags);
  file->WriteByte(result.flags);
  file->WriteByte(result.pitStops);
  file->WriteWord(0);
  WriteRaceTime(file, result.totalTime);
  WriteRaceTime(file, result.bestLap);
}

int ClampedSlotCount(const RaceSession* s) {
  if (!s) return 0;
  return s->slotCount < 0 ? 0 : s->slotCount > MAX_DRIVER_SLOTS ? MAX_DRIVER_SLOTS : s->slotCount;
}

int ClampedResultCount(const RaceSession* s) {
  if (!s) return 0;
  return s->resultCount > MPR_MAX_RESULTS ? MPR_MAX_RESULTS : s->resultCount;
}

// Appends a bundle or packet record; a full queue writes its oldest frames
// first, so nothing is lost.
void QueueGameRecord(int frame, int kind, int connection, const uint8_t* data, int n) {
  MprRecorder& r = MprRecord;
  if (r.queued >= MPR_GAME_QUEUE_RECORDS) {
    if (DebugMessages) AddErrorMessage("Warning : GamePStash is full");
    while (r.queued >= MPR_GAME_QUEUE_RECORDS) MprWriteNextFrame();
  }
  // A record for a frame already written goes into the next one: the
  // packet was handled and playback must see it.
  if (frame <= r.lastWritten) frame = r.lastWritten + 1;
  MprGameRecord& q = r.queue[r.queued++];
  q.frame = (uint16_t)frame;
  q.kind = (uint8_t)kind;
  q.connection = (uint8_t)connection;
  q.length = n;
  if (n > 0) memcpy(q.data, data, (size_t)n);
}

// Only what one record can hold: a ring entry or packet is at most 255 bytes.
bool Storable(const uint8_t* data, int n) { return n >= 0 && n <= 255 && (data || n == 0); }

RaceSession* PreviousSession = nullptr;
RaceSession* OpenedSession = nullptr;

// The replay's own session goes and the one before it comes back.
void DropOpenedSession() {
  if (OpenedSession && CurrentRaceSession == OpenedSession) {
    delete OpenedSession;
    CurrentRaceSession = PreviousSession;
  }
  OpenedSession = nullptr;
  PreviousSession = nullptr;
}

void ClosePlayback() {
  MprPlayback.reader.Close();
  MprPlayback.nextKind = MPR_END;
}

// This machine's own rules again, where a replay took the recorded host's.
void GiveBackOwnRules() {
  MprPlayer& p = MprPlayback;
  if (!p.rulesTaken) return;
  SlotLimit = p.ownSlotLimit;
  AllowedCars = p.ownAllowedCars;
  ActiveHostFlags = p.ownHostFlags;
  p.rulesTaken = 0;
}

// A replay's session ends as a real one does: multiplayer off, the
// recorded connections gone, this machine alone and its own host again
// (single player sends its requests to itself), with its own rules.
void EndReplaySession() {
  SetMultiplayerActive(0);
  MultiplayerReplayPlaying = 0;
  ResetMultiplayerState(1, 0);
  MultiplayerHostFlag = 1;
  GiveBackOwnRules();
}

// A reading failure: a message box, the file closed, no session left.
int RefuseOpen(Page* screen, int text, const char* argument) {
  if (argument) ShowMessageBox2(screen, Texts[text], argument);
  else ShowMessageBox(screen, Texts[text]);
  ClosePlayback();
  DropOpenedSession();
  GiveBackOwnRules();
  return 1;
}

// The next record's head; false when the file ends first or the head is
// damaged: a connection no session holds, or an end record that is not the
// file's last bytes.
bool ReadHead() {
  DataFile& r = MprPlayback.reader;
  const int frame = r.ReadWord() & 0xFFFF;
  const int kind = r.ReadByte();
  const int connection = r.ReadByte();
  if (r.overran) return false;
  if (kind == MPR_END ? frame != 0 || connection != 0 || r.Remaining() != 0 : connection >= MAX_CONNECTIONS)
    return false;
  MprPlayback.nextFrame = frame;
  MprPlayback.nextKind = kind;
  MprPlayback.nextConnection = connection;
  return true;
}

// A record's frame before the frame being played: records are written in
// frame order, so one that went back is damaged (it would never play, and
// hold back every record after it).
bool HeadBehind(int low) {
  const MprPlayer& p = MprPlayback;
  return p.nextKind != MPR_END && ((p.nextFrame - low) & 0xFFFF) >= 0x8000;
}

// A position record as a machine makes it: a place on the track's ground
// (its grid, with room for a car thrown beyond it), an orientation of two
// unit axes at right angles, and speeds a car can have. A record with
// damaged bytes would put its car far off the world or spin it without end.
bool PositionRecordPlausible(const uint8_t* record) {
  auto word = [&](int at) {
    return (uint32_t)record[at] | ((uint32_t)record[at + 1] << 8) | ((uint32_t)record[at + 2] << 16) |
           ((uint32_t)record[at + 3] << 24);
  };
  constexpr double MARGIN = 200.0 * 65536.0;   // beyond the grid
  constexpr double HIGHEST = 2000.0 * 65536.0;
  const double x = (int32_t)word(12), y = (int32_t)word(16), z = (int32_t)word(20);
  const World* w = CurrentWorld;
  if (w && w->gridEndX > w->gridOriginX && w->gridEndY > w->gridOriginY &&
      (x < w->gridOriginX - MARGIN || x > w->gridEndX + MARGIN || y < w->gridOriginY - MARGIN ||
       y > w->gridEndY + MARGIN))
    return false;
  if (z < -HIGHEST || z > HIGHEST) return false;
  double a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = (int16_t)(uint16_t)(record[24 + 2 * k] | (record[25 + 2 * k] << 8)) / 32767.0;
    b[k] = (int16_t)(uint16_t)(record[30 + 2 * k] | (record[31 + 2 * k] << 8)) / 32767.0;
  }
  const double aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2], bb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
  const double ab = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  if (!(std::fabs(aa - 1.0) < 0.05) || !(std::fabs(bb - 1.0) < 0.05) || !(std::fabs(ab) < 0.05)) return false;
  float speed, spin;
  const uint32_t speedBits = word(36), spinBits = word(44);
  memcpy(&speed, &speedBits, 4);
  memcpy(&spin, &spinBits, 4);
  return speed >= 0.0f && speed < 1000.0f && spin >= 0.0f && spin < 1000.0f;
}

// Damage found while playing: the replay ends as at its end record.
void EndCorrupted() {
  char path[112];
  ReplayPath(MprPlayback.name, path, sizeof path);
  AddMessageText(Texts[TX_3A_CORRUPTF], path, &ColourPaleRed);
  ClosePlayback();
}

// A start-information packet handed to the join sequence's appliers.
void ApplyStartPacket(const uint8_t* packet, int n) {
  switch (packet[0]) {
    case 2: ApplyWear(packet, n); break;
    case 4: ApplyStartPlayerInfo(packet, n); break;
    case 5: ApplyCarInfo(packet, n); break;
    case 7: AddConnectionRecord(packet, n); break;
    case 46: ApplyLayoutChunk(packet, n); break;
    case 49: AddResultRecord(packet, n); break;
    case 58: ApplyDamage(packet, n); break;
    case 59:
      if (n >= PLAYER_STATE_BLOCK_BYTES) ApplyPlayerStateBlock(packet, 0);
      break;
    default: break;
  }
}

}  // namespace

// ---- recording ----

void MprStartRecording(int join) {
  MprRecorder& r = MprRecord;
  r.stashOk = 1;
  r.started = 0;
  r.queued = 0;
  r.stashed = 0;
  // Frames before the one the race is at have passed: none is written.
  const int now = RaceFrameNow();
  r.lastWritten = (now > 0 ? now : 0) - 1;
  r.writer.Close();
  MprRecording = 0;
  if (!Config.mprAutoSave || RunMode != RUN_NORMAL) return;

  SysCreateFolder("data\\mpr");
  DataFile& w = r.writer;
  if (!w.Create(nullptr, MPR_TEMP_PATH, MPR_MAGIC, 0, MPR_VERSION)) {
    AddMessage(Texts[TX_3A_NOCRTMPR], &ColourPaleRed);
    return;
  }
  const RaceSession* s = CurrentRaceSession;
  w.WriteByte(MPR_FORMAT);
  w.WriteByte(join);
  w.WriteByte(SlotLimit);
  w.WriteByte(0);
  w.WriteInt((int32_t)AllowedCars);
  w.WriteInt((int32_t)ActiveHostFlags);
  w.WriteByte(s ? s->raceLengthCode : RaceLaps);
  w.WriteByte(s ? s->skillLevel : 0);
  w.WriteByte(s ? s->windSetting : RaceWind);
  w.WriteByte(ClampedSlotCount(s));
  w.WriteText(MPR_PROGRAM_VERSION, 16);
  w.WriteText(RaceTrackName, 32);
  // Configuration to results, and the skin list: filled when it ends.
  w.WritePadding(8);
  w.WritePadding(1920);
  w.WritePadding(MPR_SKIN_LIST_BYTES);
  MprRecording = 1;
  SendFullStartInfo();
  w.WriteInt(s ? (int32_t)s->stepClock : 0);
}

void MprWritePacket(const uint8_t* bytes, int n) {
  if (!MprRecording || !Storable(bytes, n)) return;
  MprRecord.writer.WriteByte(n);
  MprRecord.writer.WriteBytes(bytes, n);
}

void MprQueueDispatched(int frame, int index, const uint8_t* bytes, int n) {
  if (!MprRecording || !Storable(bytes, n) || index < 0 || index > 255) return;
  MprRecord.started = 1;
  QueueGameRecord(frame, MPR_BUNDLE, index, bytes, n);
}

void MprQueueReceived(const uint8_t* packet, int length, int connection) {
  if (!MprRecording || !MprRecord.started || !Storable(packet, length) || connection < 0 || connection > 255) return;
  QueueGameRecord(RaceFrameNow(), MPR_RECEIVED, connection, packet, length);
}

void MprQueuePosPacket(int frame, int connection, const uint8_t* record) {
  MprRecorder& r = MprRecord;
  if (!MprRecording || !r.started || !record || connection < 0 || connection > 255) return;
  if (frame <= r.lastWritten) {
    if (DebugMessages) AddMessage("Pos packet too late for MPR", &ColourGrey);
    return;
  }
  if (r.stashed < MPR_POS_STASH_RECORDS) {
    const int stored = frame + (FrameDelay > 0 ? FrameDelay : 0);
    MprPosRecord& p = r.stash[r.stashed];
    p.bytes[0] = (uint8_t)stored;
    p.bytes[1] = (uint8_t)(stored >> 8);
    p.bytes[2] = MPR_POSITION;
    p.bytes[3] = (uint8_t)connection;
    memcpy(p.bytes + 4, record, MPR_POS_BYTES);
    if (!r.stashOk && r.stashed < MPR_STASH_RECOVERED_BELOW) {
      AddMessage("MP Replay : Stash space recovered", &ColourPaleGreen);
      r.stashOk = 1;
    }
    ++r.stashed;
  } else if (r.stashOk) {
    AddMessage("MP Replay : Out of stash space", &ColourPaleRed);
    r.stashOk = 0;
  }
}

void MprWriteNextFrame() {
  MprRecorder& r = MprRecord;
  DataFile& w = r.writer;
  const int frame = r.lastWritten + 1;
  const uint16_t low = (uint16_t)frame;
  int kept = 0;
  for (int i = 0; i < r.queued; ++i) {
    MprGameRecord& q = r.queue[i];
    if (q.frame != low) {
      if (kept != i) r.queue[kept] = q;
      ++kept;
      continue;
    }
    w.WriteWord(q.frame);
    w.WriteByte(q.kind);
    w.WriteByte(q.connection);
    w.WriteWord(q.length);
    w.WriteBytes(q.data, q.length);
  }
  r.queued = kept;
  for (int i = 0; i < r.stashed;) {
    MprPosRecord& p = r.stash[i];
    if ((uint16_t)(p.bytes[0] | (p.bytes[1] << 8)) != low) {
      ++i;
      continue;
    }
    w.WriteBytes(p.bytes, (int)sizeof p.bytes);
    r.stash[i] = r.stash[--r.stashed];
  }
  r.lastWritten = frame;
}

void MprWriteFramesThrough(int frame) {
  while (MprRecording && MprRecord.lastWritten < frame) MprWriteNextFrame();
}

void MprStop() {
  if (MultiplayerReplayPlaying) EndReplaySession();
  ClosePlayback();
  GiveBackOwnRules();
  if (!MprRecording) return;
  MprRecorder& r = MprRecord;
  DataFile& w = r.writer;
  // The game records still queued are written; position records of later
  // frames are not.
  while (r.queued > 0) MprWriteNextFrame();
  MprRecording = 0;
  r.stashed = 0;
  w.WriteWord(0);
  w.WriteByte(MPR_END);
  w.WriteByte(0);

  const RaceSession* s = CurrentRaceSession;
  const int results = ClampedResultCount(s);
  w.Seek(MPR_TRACK_CONFIG_AT);
  w.WriteByte(RaceTrackConfig);
  w.WriteByte(RaceReversed);
  w.WriteByte(RaceWeather);
  w.WriteByte(results);
  for (int i = 0; i < results; ++i) {
    w.WriteInt(0);
    WriteResult(&w, s->results[i]);
  }
  w.WriteInt(0);
  w.Seek(MPR_SKINS_AT);
  for (int i = 0; i < MISSING_SKIN_COUNT; ++i) {
    if (i < MissingSkinCount) w.WriteBytes(MissingSkins[i], MISSING_SKIN_BYTES);
    else w.WritePadding(MISSING_SKIN_BYTES);
  }
  w.Close();
}

void MprAutoSaveName(char* out, size_t size) {
  const RaceSession* s = CurrentRaceSession;
  char code[16];
  TrackConfigCode(code);
  const int slots = ClampedSlotCount(s);
  const int results = ClampedResultCount(s);
  const int lengthCode = s ? s->raceLengthCode : RaceLaps;
  if (SessionType == 2)
    snprintf(out, size, "%s_qual_%dM_%dR_%dQ", code, s ? s->qualifyMinutes : RaceQualifyMinutes, slots, results);
  else if (lengthCode > 190)
    snprintf(out, size, "%s_race_%dH_%dR_%dF", code, lengthCode - 190, slots, results);
  else if (lengthCode > 0)
    snprintf(out, size, "%s_race_%dL_%dR_%dF", code, lengthCode > 100 ? lengthCode * 10 - 900 : lengthCode, slots,
             results);
  else
    snprintf(out, size, "%s_%dR", code, slots);
}

int MprAutoSave() {
  char name[64];
  MprAutoSaveName(name, sizeof name);
  return MprSaveAs(name);
}

int MprSaveAs(const char* name) {
  if (!name) return 0;
  char base[64], saved[80];
  snprintf(base, sizeof base, "%s", name);   // a longer name is cut
  int error = 0;
  switch (SaveReplayUnderFreeName(MPR_TEMP_PATH, "data\\mpr\\", ".mpr", base, saved, (int)sizeof saved, &error)) {
    case REPLAY_SAVED:
      AddMessageCodepage(Texts[TX_3A_SAVEDMPR], saved, &ColourPaleYellow);
      return 1;
    case REPLAY_NO_NAME:
      AddErrorMessage(Texts[TX_3A_NOSVNONM]);
      return 0;
    case REPLAY_NAME_TOO_LONG:
    case REPLAY_NOT_RENAMED:
      break;
  }
  AddErrorMessage(Texts[TX_3A_NOCRTMPR]);
  return 0;
}

// ---- playback ----

int MprOpen(Page* screen, const char* name) {
  if (CurrentWorld && CurrentWorld->IsLoading()) {
    ShowMessageBox(screen, Texts[TX_3A_STILLOAD]);
    return 1;
  }
  if (!name) return 1;
  ClosePlayback();
  char path[112];
  ReplayPath(name, path, sizeof path);
  DataFile& r = MprPlayback.reader;
  int headerByte = 0, version = 0;
  if (!r.Open(nullptr, path, MPR_MAGIC, &headerByte, &version, MPR_VERSION)) {
    ShowMessageBox2(screen, Texts[r.failText >= 0 ? r.failText : TX_3A_CNOCOLON], path);
    return 1;
  }
  const int format = r.ReadByte();
  if (r.overran) return RefuseOpen(screen, TX_3A_CORRUPTF, path);
  if (format >= 9) return RefuseOpen(screen, TX_3A_VIDLATER, nullptr);
  if (format < MPR_FORMAT || version < MPR_VERSION) return RefuseOpen(screen, TX_3A_OBSOLVID, nullptr);

  // Everything is read and checked before anything is taken.
  const int startFlag = r.ReadByte();
  int slotLimit = r.ReadByte();
  r.ReadByte();
  const uint32_t allowedCars = r.ReadUInt();
  const uint32_t hostFlags = r.ReadUInt();
  uint8_t options[4];
  r.ReadBytes(options, 4);
  char programVersion[16];
  r.ReadText(programVersion, 16);
  char track[32];
  r.ReadText(track, 32);
  track[31] = 0;
  const int config = r.ReadByte();
  const int reversed = r.ReadByte();
  const int lighting = r.ReadByte();
  const int results = r.ReadByte();
  r.ReadInt();
  uint8_t resultBlock[MPR_RESULT_BLOCK_BYTES - 4];
  r.ReadBytes(resultBlock, (int)sizeof resultBlock);
  uint8_t skins[MPR_SKIN_LIST_BYTES];
  r.ReadBytes(skins, (int)sizeof skins);
  if (r.overran || results > MPR_MAX_RESULTS || reversed > 1) return RefuseOpen(screen, TX_3A_CORRUPTF, path);
  // The name becomes a path: only a plain file name is loaded.
  if (!IsSafeRemoteName(track)) return RefuseOpen(screen, TX_3A_CNOCOLON, track);

  // It bounds the slots the replay may add.
  if (!MprPlayback.rulesTaken) {
    MprPlayback.ownSlotLimit = SlotLimit;
    MprPlayback.ownAllowedCars = AllowedCars;
    MprPlayback.ownHostFlags = ActiveHostFlags;
    MprPlayback.rulesTaken = 1;
  }
  SlotLimit = slotLimit < 1 ? 1 : slotLimit > MAX_DRIVER_SLOTS ? MAX_DRIVER_SLOTS : slotLimit;
  AllowedCars = allowedCars;
  ActiveHostFlags = hostFlags;
  PreviousSession = CurrentRaceSession;
  OpenedSession = new RaceSession;
  CurrentRaceSession = OpenedSession;
  LoadMissingSkinList(skins);

  if (!RaceViewExists) {
    snprintf(RaceTrackName, sizeof RaceTrackName, "%s", track);
    RaceTrackConfig = config;
    RaceReversed = reversed;
    RaceWeather = lighting;
    if (!CurrentWorld || strcasecmp(track, Config.mapName) != 0) {
      StartRace();
    } else {
      CurrentWorld->SelectConfig(config, reversed);
      if (lighting < CurrentWorld->lightSchemeCount) CurrentWorld->SelectLightScheme(lighting);
    }
  }
  // A track refused leaves the one loaded before it (or none): no replay on it.
  if (!CurrentWorld || strcasecmp(Config.mapName, track) != 0) return RefuseOpen(screen, TX_3A_CNOCOLON, track);
  RaceSession* session = CurrentRaceSession;
  session->qualifyMinutes = 0;
  session->raceLengthCode = 0;
  session->skillLevel = 0;
  session->windSetting = 0;
  memcpy(session->trackName, track, 32);
  MprPlayback.format = format;
  MprPlayback.startFlag = startFlag;
  snprintf(MprPlayback.name, sizeof MprPlayback.name, "%s", name);
  return 0;
}

int MprReadStart(Page* screen) {
  DataFile& r = MprPlayback.reader;
  char path[112];
  ReplayPath(MprPlayback.name, path, sizeof path);
  RaceSession* session = CurrentRaceSession;
  if (!r.IsOpen() || !session) {
    RefuseOpen(screen, TX_3A_CORRUPTF, path);
    return 0;
  }
  auto damaged = [&] {
    EndReplaySession();
    RefuseOpen(screen, TX_3A_CORRUPTF, path);
    return 0;
  };
  // The players come before the connections: until the connections are in,
  // this machine's index is past all of them, so every car is driven by
  // the replay.
  ResetMultiplayerState(0, MAX_CONNECTIONS);
  MultiplayerReplayPlaying = 1;
  MultiplayerHostFlag = 0;   // a replay is never the host, whoever recorded it
  FrameDelay = SESSION_FRAME_DELAY;
  uint8_t packet[256];
  int admission = 0;
  for (;;) {
    const int n = r.ReadByte();
    if (r.overran || n < 0) return damaged();   // the file ends before the race state
    r.ReadBytes(packet, n);
    if (r.overran) return damaged();
    if (n == 0) continue;
    if (packet[0] == 19) {
      admission = n;
      break;
    }
    ApplyStartPacket(packet, n);
  }
  if (!ApplyAdmission(packet, admission)) return damaged();
  OwnConnectionIndex = 0;
  SetMultiplayerActive(1);
  for (int c = 0; c < MAX_CONNECTIONS; ++c) GameConnections[c].frameCount = 0;

  const int32_t clock = r.ReadInt();
  if (r.overran || clock < 0) return damaged();
  session->stepClock = (uint32_t)clock;
  const uint64_t ms = (uint64_t)clock * 10u;
  if (TotalTimeMs < ms) TotalTimeMs = ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)ms;
  if (!ReadHead()) return damaged();
  session->qualifyMinutes = (uint8_t)RaceQualifyMinutes;
  session->raceLengthCode = (uint8_t)RaceLaps;
  session->windSetting = (uint8_t)RaceWind;
  OpenedSession = nullptr;
  PreviousSession = nullptr;
  return 1;
}

int MprPlayFrame(int frame) {
  MprPlayer& p = MprPlayback;
  DataFile& r = p.reader;
  const int low = frame & 0xFFFF;
  uint8_t data[256];
  if (r.IsOpen() && HeadBehind(low)) EndCorrupted();
  while (r.IsOpen() && p.nextKind != MPR_END && p.nextFrame == low) {
    const int kind = p.nextKind, c = p.nextConnection;
    // A record of a connection the session does not hold at this frame is
    // read past and skipped.
    const bool known = c < ConnectionCount && c < MAX_CONNECTIONS;
    if (kind == MPR_BUNDLE || kind == MPR_RECEIVED) {
      const int n = r.ReadWord() & 0xFFFF;
      if (r.overran || n > 255) {
        EndCorrupted();
        break;
      }
      r.ReadBytes(data, n);
      if (r.overran) {
        EndCorrupted();
        break;
      }
      if (known && kind == MPR_BUNDLE) HandleGamePackets(&GameConnections[c], c, n, data);
      else if (known) HandleReceivedPacket(data, n, c);
    } else if (kind == MPR_POSITION) {
      r.ReadBytes(data, MPR_POS_BYTES);
      if (r.overran || !PositionRecordPlausible(data)) {
        EndCorrupted();
        break;
      }
      if (known) PositionPacketIn(data, frame, c, "MPR");
    } else {
      AddErrorMessage("Unknown MPR packet type");
    }
    if (!ReadHead()) {
      EndCorrupted();   // the file ends without its end record
      break;
    }
  }
  // As the frame step does: past the frame, the leaving connections go and
  // finishes due are announced.
  MultiplayerFrame = frame + 1 + RaceStartFrame;
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS;) {
    if (c != OwnConnectionIndex && GameConnections[c].remove)
      RemoveConnection(c);   // the last connection moved into place c
    else
      ++c;
  }
  if (CurrentRaceSession && CurrentRaceSession->resultCount > 0) AnnounceFinishesWhenDue();
  return r.IsOpen() && p.nextKind != MPR_END;
}
