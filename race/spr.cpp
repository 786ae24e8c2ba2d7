#include "race/spr.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio/sound.h"
#include "core/app.h"
#include "core/cartables.h"
#include "core/colourtext.h"
#include "core/config.h"
#include "core/crc.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/remotename.h"
#include "core/tea.h"
#include "core/texts.h"
#include "net/admission.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/masterlink.h"
#include "net/sessionhelpers.h"
#include "platform/files.h"
#include "race/aiknowledge.h"
#include "state/gamestate.h"
#include "race/raceservices.h"
#include "race/raceview.h"
#include "race/replaysave.h"
#include "state/racesettings.h"
#include "race/racetime.h"
#include "race/trackchoice.h"
#include "vehicle/car.h"
#include "world/layout.h"
#include "world/world.h"

SprState SprReplay;

// The session that was current before SprOpen made one for the replay: it
// comes back when the replay cannot be opened.
namespace sprstate {
RaceSession* PreviousSession = nullptr;
}  // namespace sprstate
using namespace sprstate;

namespace {

constexpr const char* SPR_TEMP_PATH = "data\\spr\\temp_spr.spr";
constexpr const char* SPR_PROGRAM_VERSION = "0.5P5";
constexpr int SPR_SKIN_LIST_BYTES = MISSING_SKIN_COUNT * MISSING_SKIN_BYTES;
constexpr int SPR_HEADER_REWRITE_AT = 64;
// The fixed header, the start positions and the slot records: what a file
// must hold before anything of it is taken.
long MinimumLength(int slots) {
  return SPR_SLOT_RECORDS_AT + (long)slots * (SPR_START_POSITION_BYTES + DRIVER_RECORD_BYTES);
}

void ReplayPath(const char* name, char* out, size_t size) { snprintf(out, size, "data\\spr\\%s.spr", name); }

int32_t ReadTime4(DataFile* file) {
  uint8_t b[4];
  file->ReadBytes(b, 4);
  return b[0] * 6000 + b[1] * 100 + b[2];
}

// The slot whose driver names the replay: the last local human.
DriverSlot* LastLocalHuman(RaceSession* session) {
  DriverSlot* found = nullptr;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (session->slots[i].info.kind == PLAYER_LOCAL_HUMAN) found = &session->slots[i];
  return found;
}

// The player name of the header: in a hot-lap session the online user name
// when one is set, else the slot's name; colour codes removed.
void HeaderPlayerName(RaceSession* session, DriverSlot* slot, char out[32]) {
  memset(out, 0, 32);
  if (!slot) return;
  char name[25];
  if (session->hotLapFlag && OnlineUserName[0]) {
    memcpy(name, OnlineUserName, 24);
  } else {
    memcpy(name, slot->info.name, 24);
  }
  name[24] = 0;
  CopyWithoutColourCodes(out, name, 31);
}

// The header's final time: the best hot lap's last time, or 0.
int32_t HotLapFinalTime(const RaceSession* session) {
  if (!session->hotLapFlag) return 0;
  int32_t final = 0;
  int n = session->hotLapSplits < 0 ? 0 : session->hotLapSplits > 4 ? 4 : session->hotLapSplits;
  for (int i = 0; i < n; ++i)
    if (session->hotLapTimes[i]) final = session->hotLapTimes[i];
  return final;
}

uint32_t HeaderWord(const char* field, int index) {
  const uint8_t* b = (const uint8_t*)field + 4 * index;
  return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

// The check word: the CRC of the key, the car-name field and whether the
// built-in data was changed. Written for whoever wants it; playback never
// tests it.
uint32_t CheckWord(const uint32_t key[4], const char carName[32]) {
  uint8_t bytes[16 + 32 + 1];
  for (int k = 0; k < 4; ++k)
    for (int b = 0; b < 4; ++b) bytes[4 * k + b] = (uint8_t)(key[k] >> (8 * b));
  memcpy(bytes + 16, carName, 32);
  bytes[48] = (uint8_t)(BuiltInDataModified() ? 1 : 0);
  return Crc32(bytes, (int)sizeof bytes);
}

void WriteSkinList(DataFile* file) {
  for (int i = 0; i < MISSING_SKIN_COUNT; ++i) {
    if (i < MissingSkinCount) file->WriteBytes(MissingSkins[i], MISSING_SKIN_BYTES);
    else file->WritePadding(MISSING_SKIN_BYTES);
  }
}

int SlotCountOf(const RaceSession* session) {
  return session->slotCount < 0 ? 0 : session->slotCount > MAX_DRIVER_SLOTS ? MAX_DRIVER_SLOTS : session->slotCount;
}

// From offset 192 on: the random and check words, the skin list, the start
// random word, the start positions and the slot records.
void WriteTail(DataFile* file, RaceSession* session, uint32_t random, uint32_t check, int encipher,
               const uint32_t key[4]) {
  file->WriteInt((int32_t)random);
  file->WriteInt((int32_t)check);
  WriteSkinList(file);
  file->WriteInt(0);
  file->WriteInt(session->startRandom);
  const int n = SlotCountOf(session);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) file->WriteInt(session->startPositions[i][k]);
  for (int i = 0; i < n; ++i) session->slots[i].WriteRecord(file, encipher, key);
}

void WriteRecordHead(DataFile* file, int kind, int argument) {
  const uint32_t tick = CurrentRaceSession ? CurrentRaceSession->stepClock : 0;
  file->WriteWord((int)(tick & 0xFFFF));
  file->WriteByte(kind);
  file->WriteByte(argument);
}

int Refuse(Page* screen, int text, const char* argument = nullptr) {
  if (argument) ShowMessageBox2(screen, Texts[text], argument);
  else ShowMessageBox(screen, Texts[text]);
  SprReplay.reader.Close();
  SprReplay.nextKind = -1;
  return 1;
}

// The file is damaged: "Corrupted file" with its path, nothing taken.
int RefuseCorrupted(Page* screen, const char* path) { return Refuse(screen, TX_3A_CORRUPTF, path); }

// Playback of a damaged record stops as an out-of-step replay does.
void StopCorrupted() {
  char path[96];
  ReplayPath(SprReplay.name, path, sizeof path);
  AddMessageText(Texts[TX_3A_CORRUPTF], path, &ColourPaleRed);
  SprReplay.reader.Close();
  SprReplay.nextKind = -1;
  MarkReplayOutOfSync();
}

// The records from `at` on, as playback will read them, end with the end
// record at the file's end: a file cut short or with a damaged record fails
// here, before a car is placed, instead of playing out of step
// to the cut.
bool RecordsEndWhole(const uint8_t* at, const uint8_t* end, int slots) {
  while (end - at >= 4) {
    const int kind = at[2], argument = at[3];
    at += 4;
    switch (kind) {
      case SPR_END: return at == end;
      case SPR_CHECK:
        if (end - at < 4) return false;
        at += 4;
        break;
      case SPR_MESSAGE:
        if (end - at < 64) return false;
        at += 64;
        break;
      case SPR_CONTROLS: {
        if (end - at < 4 || argument >= slots) return false;
        const int n = at[0];
        if (n < 1 || n > RECORDED_CONTROLS || end - at < 4L * n) return false;
        for (int i = 0; i < n; ++i)
          if (at[4 * i + 1] >= RECORDED_CONTROLS) return false;
        at += 4 * n;
        break;
      }
      default: break;   // no payload: playback reports it and reads on
    }
  }
  return false;
}

void ReadNextHead() {
  DataFile& r = SprReplay.reader;
  const int tick = r.ReadWord();
  const int kind = r.ReadByte();
  const int argument = r.ReadByte();
  if (r.overran) {
    StopCorrupted();   // the file ends without its end record
    return;
  }
  SprReplay.nextTick = tick & 0xFFFF;
  SprReplay.nextKind = kind;
  SprReplay.nextArgument = argument;
}

void ReasonText(int error, char* out, size_t size) {
  int text = TX_3A_UNKNWERR;
  if (error == ENOENT) text = TX_3A_NOTFOUND;
  else if (error == EACCES || error == EPERM || error == EROFS) text = TX_3A_ACCESDEN;
  else if (error == EINVAL || error == ENAMETOOLONG || error == EILSEQ) text = TX_3A_INVALCHR;
  snprintf(out, size, "%s", Texts[text]);
}

}  // namespace

void SprMakeKey(uint32_t random, uint32_t flags, uint32_t finalTime, uint32_t length, uint32_t key[4]) {
  key[0] = HeaderWord(SprReplay.playerName, 0) ^ random;
  key[1] = HeaderWord(SprReplay.playerName, 1) ^ flags;
  key[2] = HeaderWord(SprReplay.playerName, 2) ^ finalTime;
  key[3] = HeaderWord(SprReplay.playerName, 3) ^ length;
}

void SprStartRecording() {
  SprReplay.newSession = 0;
  if (SpReplayRecording || SprReplay.writer.IsOpen()) SprStop();
  RaceSession* session = CurrentRaceSession;
  if (!session) return;
  SysCreateFolder("data");
  SysCreateFolder("data\\spr");
  DataFile& w = SprReplay.writer;
  if (!w.Create(nullptr, SPR_TEMP_PATH, SPR_MAGIC, 0, SPR_VERSION)) {
    AddMessage(Texts[TX_3A_NOCRTSPR], &ColourPaleRed);
    return;
  }
  w.WriteByte(SPR_FORMAT);
  w.WriteWord(0);
  w.WriteByte(SessionType == 2 ? session->qualifyMinutes : 0);
  w.WriteByte(session->raceLengthCode);
  w.WriteByte(session->skillLevel);
  w.WriteByte(session->windSetting);
  w.WriteByte(session->hotLapFlag);
  w.WriteText(SPR_PROGRAM_VERSION, 16);
  char track[32];
  memcpy(track, session->trackName, 32);
  track[31] = 0;
  w.WriteText(track, 32);
  w.WritePadding(128);   // the driver fields, filled when the recording ends
  const uint32_t none[4] = {0, 0, 0, 0};
  WriteTail(&w, session, 0, 0, 0, none);
  WriteLayoutBody(&w);
  for (int i = 0; i < SlotCountOf(session); ++i) session->slots[i].ResetRecordedControls();
  SpReplayRecording = 1;
}

void SprWriteControls(const uint16_t* controls, int slotIndex) {
  RaceSession* session = CurrentRaceSession;
  if (!SpReplayRecording || !SprReplay.writer.IsOpen() || !session || !controls) return;
  if (slotIndex < 0 || slotIndex >= SlotCountOf(session)) return;
  const uint16_t* recorded = session->slots[slotIndex].recordedControls;
  uint8_t items[RECORDED_CONTROLS][4];
  int n = 0;
  for (int i = 0; i < RECORDED_CONTROLS; ++i) {
    if (controls[i] == recorded[i]) continue;
    items[n][0] = 0;
    items[n][1] = (uint8_t)i;
    items[n][2] = (uint8_t)controls[i];
    items[n][3] = (uint8_t)(controls[i] >> 8);
    ++n;
  }
  if (n == 0) return;
  items[0][0] = (uint8_t)n;
  WriteRecordHead(&SprReplay.writer, SPR_CONTROLS, slotIndex);
  SprReplay.writer.WriteBytes(items, 4 * n);
}

void SprWriteMessage(const char* text) {
  if (!SpReplayRecording || !SprReplay.writer.IsOpen() || !text) return;
  WriteRecordHead(&SprReplay.writer, SPR_MESSAGE, 0);
  SprReplay.writer.WriteBytes(text, 64);
}

void SprWriteCheck(uint32_t value) {
  if (!SpReplayRecording || !SprReplay.writer.IsOpen()) return;
  WriteRecordHead(&SprReplay.writer, SPR_CHECK, 0);
  SprReplay.writer.WriteInt((int32_t)value);
}

void SprStop() {
  if (SprReplay.reader.IsOpen()) {
    SprReplay.reader.Close();
    SprReplay.nextKind = -1;
  }
  if (!SpReplayRecording) return;
  SpReplayRecording = 0;
  DataFile& w = SprReplay.writer;
  RaceSession* session = CurrentRaceSession;
  if (!w.IsOpen()) return;
  w.WriteWord(0);
  w.WriteByte(SPR_END);
  w.WriteByte(0);
  const long length = w.Tell();
  if (!session || length < 0 || !w.Seek(SPR_HEADER_REWRITE_AT)) {
    w.Close();
    return;
  }
  DriverSlot* slot = LastLocalHuman(session);
  HeaderPlayerName(session, slot, SprReplay.playerName);
  memset(SprReplay.carName, 0, sizeof SprReplay.carName);
  if (slot) memcpy(SprReplay.carName, slot->setup.carName, 31);
  w.WriteBytes(SprReplay.playerName, 32);
  w.WriteBytes(SprReplay.carName, 32);
  // The race ran on the loaded world's configuration, direction and
  // weather; the session's copies are only brought up to date when the
  // setup screen closes, so a race on another configuration than the last
  // saved one would play back on the wrong one.
  const World* world = CurrentWorld;
  w.WriteByte(world ? world->config : session->config);
  w.WriteByte(world ? world->reversed : session->reversed);
  w.WriteByte(world ? world->lightScheme : session->lighting);
  w.WriteByte(SlotCountOf(session));
  const uint16_t flags = slot ? slot->info.flags : 0;
  w.WriteWord(flags);
  if (session->hotLapFlag) {
    const int n = session->hotLapSplits < 0 ? 0 : session->hotLapSplits > 4 ? 4 : session->hotLapSplits;
    w.WriteByte(session->hotLapNumber);
    w.WriteByte(n);
    for (int i = 0; i < 4; ++i) WriteRaceTime(&w, i < n ? session->hotLapTimes[i] : 0);
  } else {
    const int32_t best = slot && slot->car ? slot->car->bestLap : -1;
    w.WriteByte(0);
    w.WriteByte(best >= 0 ? 1 : 0);
    WriteRaceTime(&w, best >= 0 ? best : 0);
    w.WritePadding(12);
  }
  w.WritePadding(8);
  w.WriteBytes(GameConnections[0].name, 24);
  w.WriteBytes(GameConnections[0].plate, 8);
  const uint32_t random = StepRollingRandom();
  uint32_t key[4];
  SprMakeKey(random, flags, (uint32_t)HotLapFinalTime(session), (uint32_t)length, key);
  WriteTail(&w, session, random, CheckWord(key, SprReplay.carName), 1, key);
  w.Close();
}

int SprAutoSave() {
  RaceSession* session = CurrentRaceSession;
  char code[16];
  TrackConfigCode(code);
  char name[160];
  DriverSlot* slot = session ? LastLocalHuman(session) : nullptr;
  if (!slot) {
    snprintf(name, sizeof name, "%s", code);
    return SprSaveAs(name);
  }
  char player[32];
  HeaderPlayerName(session, slot, player);
  snprintf(name, sizeof name, "%s_%s", player, code);
  const int type = FindCarByName(slot->setup.carName);
  if (type >= 0) {
    size_t len = strlen(name);
    snprintf(name + len, sizeof name - len, "_%s", CarCodes[type]);
  }
  const int32_t best = session->hotLapFlag ? HotLapFinalTime(session) : 0;
  if (session->hotLapFlag && session->hotLapSplits > 0 && best > 0) {
    const int minutes = best / 6000, seconds = best % 6000 / 100, hundredths = best % 100;
    char tail[48];
    snprintf(tail, sizeof tail, "%s%d%s%d%s%d", "_", minutes, seconds < 10 ? "0" : "", seconds,
             hundredths < 10 ? "0" : "", hundredths);
    size_t len = strlen(name);
    snprintf(name + len, sizeof name - len, "%s", tail);
  } else if (slot->car && slot->car->statusText[0]) {
    char status[33];
    memcpy(status, slot->car->statusText, 32);
    status[32] = 0;
    char joined[200];
    snprintf(joined, sizeof joined, "%s_%s", name, status);
    snprintf(name, sizeof name, "%s", joined);
  }
  return SprSaveAs(name);
}

int SprSaveAs(const char* name) {
  if (!name) return 0;
  int error = 0;
  switch (SaveReplayUnderFreeName(SPR_TEMP_PATH, "data\\spr\\", ".spr", name, SprReplay.name, SPR_NAME_BYTES, &error)) {
    case REPLAY_SAVED:
      // Not while the race view is ending: the teardown's save is silent.
      // Nor in a lesson, whose replay is kept only while it plays and is
      // deleted when the race view ends: no saved file to tell of.
      if (!(CurrentRaceView && !CurrentRaceView->Running) && !LessonState)
        AddMessageCodepage(Texts[TX_3A_SAVEDSPR], SprReplay.name, &ColourPaleYellow);
      return 1;
    case REPLAY_NO_NAME:
      AddErrorMessage(Texts[TX_3A_NOSVNONM]);
      return 0;
    case REPLAY_NAME_TOO_LONG:
      AddErrorMessage(Texts[TX_3A_NAMELONG]);
      return 0;
    case REPLAY_NOT_RENAMED:
      break;
  }
  char reason[64];
  ReasonText(error, reason, sizeof reason);
  AddMessageText(Texts[TX_3A_NORNMSPR], reason, &BlinkColourRed);
  return 0;
}

int SprReadHeader(const char* name, char* trackName, int* lighting, int* config, int* reversed) {
  if (!name) return 0;
  char path[96];
  ReplayPath(name, path, sizeof path);
  DataFile file;
  int headerByte = 0, version = 0;
  if (!file.Open(nullptr, path, SPR_MAGIC, &headerByte, &version, SPR_VERSION)) return 0;
  const long length = file.Remaining() + 8;
  const int format = file.ReadByte();
  if (format != SPR_FORMAT || version < SPR_VERSION) return 0;
  uint8_t skip[23];
  file.ReadBytes(skip, 23);
  char track[32];
  file.ReadText(track, 32);
  track[31] = 0;
  uint8_t names[64];
  file.ReadBytes(names, 64);
  const int c = file.ReadByte(), r = file.ReadByte(), l = file.ReadByte();
  const int slots = file.ReadByte();
  if (file.overran || !IsSafeRemoteName(track) || slots > MAX_DRIVER_SLOTS) return 0;
  if (length < MinimumLength(slots)) return 0;
  if (trackName) memcpy(trackName, track, 32);
  if (lighting) *lighting = l;
  if (config) *config = c;
  if (reversed) *reversed = r;
  return 1;
}

int SprOpen(Page* screen, const char* name, int newSession) {
  if (CurrentWorld && CurrentWorld->IsLoading()) {
    ShowMessageBox(screen, Texts[TX_3A_STILLOAD]);
    return 1;
  }
  if (!name) return 1;
  char path[96];
  ReplayPath(name, path, sizeof path);
  DataFile& r = SprReplay.reader;
  SprReplay.nextKind = -1;
  int headerByte = 0, version = 0;
  if (!r.Open(nullptr, path, SPR_MAGIC, &headerByte, &version, SPR_VERSION)) {
    ShowMessageBox2(screen, Texts[r.failText >= 0 ? r.failText : TX_3A_CNOCOLON], path);
    return 1;
  }
  SprReplay.fileLength = r.Remaining() + 8;
  const int format = r.ReadByte();
  if (r.overran) return RefuseCorrupted(screen, path);
  if (format >= 7) return Refuse(screen, TX_3A_VIDLATER);
  if (format < SPR_FORMAT || version < SPR_VERSION) return Refuse(screen, TX_3A_OBSOLVID);
  SprReplay.readerVersion = version;
  SprReplay.readerFormat = format;

  // Everything is read and checked before anything is taken.
  r.ReadWord();
  uint8_t options[5];
  const int qualify = r.ReadByte();
  r.ReadBytes(options, 4);   // race length, skill, wind, hot-lap flag
  char programVersion[16];
  r.ReadText(programVersion, 16);
  char track[32];
  r.ReadText(track, 32);
  track[31] = 0;
  char playerName[32], carName[32];
  r.ReadText(playerName, 32);
  r.ReadText(carName, 32);
  const int config = r.ReadByte();
  const int reversed = r.ReadByte();
  const int lighting = r.ReadByte();
  const int slots = r.ReadByte();
  if (r.overran || slots > MAX_DRIVER_SLOTS || SprReplay.fileLength < MinimumLength(slots) ||
      !IsSafeRemoteName(track) || reversed > 1)
    return RefuseCorrupted(screen, path);

  if (newSession) {
    PreviousSession = CurrentRaceSession;
    CurrentRaceSession = new RaceSession;
  }
  RaceSession* session = CurrentRaceSession;
  if (!session) return Refuse(screen, TX_3A_CNOCOLON, track);
  session->qualifyMinutes = (uint8_t)qualify;
  session->raceLengthCode = options[0];
  session->skillLevel = options[1];
  session->windSetting = options[2];
  session->hotLapFlag = options[3];
  memcpy(SprReplay.playerName, playerName, 32);
  memcpy(SprReplay.carName, carName, 32);

  if (!RaceViewExists) {
    RaceTrackConfig = config;
    RaceReversed = reversed;
    RaceWeather = lighting;
    snprintf(RaceTrackName, sizeof RaceTrackName, "%s", track);
    if (!CurrentWorld || strcasecmp(track, Config.mapName) != 0) {
      StartRace();
    } else {
      CurrentWorld->SelectConfig(config, reversed);
      if (lighting < CurrentWorld->lightSchemeCount) CurrentWorld->SelectLightScheme(lighting);
    }
  }
  // A track refused leaves the one loaded before it (or none): no replay on it.
  if (!CurrentWorld || strcasecmp(Config.mapName, track) != 0) {
    ShowMessageBox2(screen, Texts[TX_3A_CNOCOLON], track);
    r.Close();
    if (newSession) {
      delete CurrentRaceSession;
      CurrentRaceSession = PreviousSession;
      PreviousSession = nullptr;
    }
    return 1;
  }
  session->slotCount = slots;
  RaceQualifyMinutes = qualify;
  RaceLaps = session->raceLengthCode;
  RaceWind = session->windSetting;
  memcpy(session->trackName, track, 32);
  session->config = config;
  session->reversed = reversed;
  session->lighting = lighting;
  SprReplay.newSession = newSession;
  snprintf(SprReplay.name, sizeof SprReplay.name, "%s", name);
  return 0;
}

int SprReadRest(Page* screen) {
  DataFile& r = SprReplay.reader;
  RaceSession* session = CurrentRaceSession;
  World* world = CurrentWorld;
  char path[96];
  ReplayPath(SprReplay.name, path, sizeof path);
  if (!r.IsOpen() || !session || !world) {
    RefuseCorrupted(screen, path);
    return 0;
  }
  ResetMultiplayerState(1, 0);
  const int flags = (uint16_t)r.ReadWord();
  if (session->hotLapFlag) {
    session->hotLapNumber = r.ReadByte();
    const int splits = r.ReadByte();
    session->hotLapSplits = splits < 0 ? 0 : splits > 4 ? 4 : splits;
    for (int i = 0; i < 4; ++i) session->hotLapTimes[i] = ReadTime4(&r);
  } else {
    uint8_t skip[18];
    r.ReadBytes(skip, 18);
  }
  SaveAiKnowledge();
  world->SelectConfig(session->config, session->reversed);

  uint8_t skip8[8];
  r.ReadBytes(skip8, 8);
  r.ReadText(GameConnections[0].name, 24);
  r.ReadText(GameConnections[0].plate, 8);
  const uint32_t random = r.ReadUInt();
  uint32_t key[4];
  SprMakeKey(random, (uint32_t)flags, (uint32_t)HotLapFinalTime(session), (uint32_t)SprReplay.fileLength, key);
  r.ReadInt();   // the check word
  uint8_t skins[SPR_SKIN_LIST_BYTES];
  r.ReadBytes(skins, sizeof skins);
  LoadMissingSkinList(skins);
  r.ReadInt();
  const int32_t startRandom = r.ReadInt();
  if (r.overran) {
    RefuseCorrupted(screen, path);
    return 0;
  }
  session->startRandom = startRandom;

  const int slots = SlotCountOf(session);
  if (world->StartPositionCount() < slots) {
    Refuse(screen, TX_3A_ND_XDRVX);
    return 0;
  }
  for (int i = 0; i < slots; ++i) {
    int32_t stored[3];
    for (int k = 0; k < 3; ++k) stored[k] = r.ReadInt();
    FixedVector own;
    float heading;
    world->GetStartPosition(&own, &heading, i, 0, 1, nullptr);
    if (r.overran) {
      RefuseCorrupted(screen, path);
      return 0;
    }
    if (stored[0] != own.x || stored[1] != own.y || stored[2] != own.z) {
      ShowMessageBox(screen, "Track start positions do not match");
      SprReplay.reader.Close();
      SprReplay.nextKind = -1;
      return 0;
    }
    for (int k = 0; k < 3; ++k) session->startPositions[i][k] = stored[k];
  }

  // The slot records: into a copy first, so a damaged one leaves the session's
  // slots as they were.
  static DriverSlot read[MAX_DRIVER_SLOTS];
  for (int i = 0; i < slots; ++i) {
    DriverSlot* slot = &read[i];
    memset(static_cast<void*>(slot), 0, sizeof *slot);
    slot->ReadRecord(&r, SprReplay.readerVersion, 1, key);
    if (r.overran || slot->info.kind > PLAYER_REMOTE_AI) {
      RefuseCorrupted(screen, path);
      return 0;
    }
    // A cut or altered file deciphers to noise: the setup is brought into
    // its ranges like any setup from outside.
    slot->setup.setup.Validate();
  }
  // The layout body: checked whole before any object is added.
  {
    const uint8_t* at = r.readPos;
    bool ok = ReadLayoutBody(&r, SprReplay.readerVersion, 0, 0) != 0;
    if (ok && r.readPos && r.readEnd) ok = RecordsEndWhole(r.readPos, r.readEnd, slots);
    if (!ok) {
      RefuseCorrupted(screen, path);
      return 0;
    }
    r.readPos = at;
  }
  // A replay restarted in its race view keeps the cars the view has placed
  // (the same race's); a fresh session has none yet, the race view loads
  // them from the slots. A car the file does not name again goes.
  for (int i = 0; i < MAX_DRIVER_SLOTS; ++i) {
    DriverSlot* slot = &session->slots[i];
    const int keep = i < slots && slot->car && strncmp(slot->setup.carName, read[i].setup.carName, 32) == 0;
    if (!keep) {
      slot->ReleaseObjects();
      memset(static_cast<void*>(slot), 0, sizeof *slot);
    }
    if (i >= slots) continue;
    slot->info = read[i].info;
    slot->setup = read[i].setup;
    slot->ResetRecordedControls();
    // The recording compared the first step's controls with a cleared
    // record: playback starts from one too, whatever the last race left.
    if (slot->car) ResetControlValues(slot->car->controls);
  }
  if (SprReplay.newSession) world->RemoveLayoutObjects();
  ReadLayoutBody(&r, SprReplay.readerVersion, 0, SprReplay.newSession);
  ReadNextHead();
  return SprReplay.reader.IsOpen() ? 1 : 0;
}

void SprPlayStep(uint32_t tick) {
  RaceSession* session = CurrentRaceSession;
  DataFile& r = SprReplay.reader;
  while (r.IsOpen() && session && SprReplay.nextKind >= 0 && SprReplay.nextKind != SPR_END &&
         SprReplay.nextTick == (int)(tick & 0xFFFF)) {
    switch (SprReplay.nextKind) {
      case SPR_CHECK: {
        const uint32_t value = r.ReadUInt();
        if (r.overran) return StopCorrupted();
        if (value != session->ReplayCheckValue()) {
          MarkReplayOutOfSync();
        }
        break;
      }
      case SPR_MESSAGE: {
        char text[65];
        r.ReadText(text, 64);
        if (r.overran) return StopCorrupted();
        text[64] = 0;
        AddMessage(text + SPR_MESSAGE_TEXT_AT, &ColourGreen, 0);
        PlaySample(SND_MESSAGE, 0.5f, 0.5f);
        break;
      }
      case SPR_CONTROLS: {
        const int slotIndex = SprReplay.nextArgument;
        uint8_t first[4];
        r.ReadBytes(first, 4);
        const int n = first[0];
        if (r.overran || slotIndex >= SlotCountOf(session) || n < 1 || n > RECORDED_CONTROLS ||
            r.Remaining() < 4L * (n - 1))
          return StopCorrupted();
        uint8_t items[RECORDED_CONTROLS][4];
        memcpy(items[0], first, 4);
        if (n > 1) r.ReadBytes(items[1], 4 * (n - 1));
        for (int i = 0; i < n; ++i)
          if (items[i][1] >= RECORDED_CONTROLS) return StopCorrupted();
        Car* car = session->slots[slotIndex].car;
        if (car)
          for (int i = 0; i < n; ++i) car->controls[items[i][1]] = (uint16_t)(items[i][2] | (items[i][3] << 8));
        break;
      }
      default:
        AddErrorMessage("Unknown SPR packet type");
        break;
    }
    ReadNextHead();
  }
  // The end record: the race view starts the replay again, or leaves it.
  if (r.IsOpen() && SprReplay.nextKind == SPR_END) RequestReplayRestart();
}
