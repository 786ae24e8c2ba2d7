// Multiplayer replays: the recorder's queues and file (a scripted session's
// header pinned byte by byte), the names it saves under, the refusals of
// opening, a table of damaged files, and a session fed packets in one
// process recorded and played back through the real handlers to the same
// state at every frame.
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/detmath.h"
#include "core/fixedmath.h"
#include "net/connection.h"
#include "net/framing.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/synccheck.h"
#include "net/tests/dispatchtest.h"
#include "net/tests/packetstream.h"
#include "net/tests/sessiontest.h"
#include "platform/clock.h"
#include "race/mpreplay.h"
#include "state/racesettings.h"
#include "race/tests/racetest.h"
#include "vehicle/car.h"
#include "tools/testing/physicsbodies.h"
#include "tools/testing/racerig.h"
#include "world/tracklist.h"
#include "world/world.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file parsed as the reader walks it: the start packets, the race clock,
// the records (head and payload) and whether the end record came.
struct MprRecordSeen {
  int frame, kind, connection;
  Bytes data;
  size_t at;
};
struct ParsedMpr {
  std::vector<Bytes> start;
  int32_t clock = -1;
  std::vector<MprRecordSeen> records;
  bool ended = false;
};

ParsedMpr Parse(const Bytes& f) {
  ParsedMpr p;
  size_t at = MPR_START_INFO_AT;
  while (at < f.size()) {
    const size_t n = f[at];
    if (at + 1 + n > f.size()) return p;
    p.start.emplace_back(f.begin() + (long)at + 1, f.begin() + (long)(at + 1 + n));
    at += 1 + n;
    if (n > 0 && p.start.back()[0] == 19) break;
  }
  if (at + 4 > f.size()) return p;
  p.clock = (int32_t)(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | (uint32_t)f[at + 3] << 24);
  at += 4;
  while (at + 4 <= f.size()) {
    MprRecordSeen r{f[at] | f[at + 1] << 8, f[at + 2], f[at + 3], {}, at};
    at += 4;
    if (r.kind == MPR_END) {
      p.ended = at == f.size();
      break;
    }
    size_t n = r.kind == MPR_POSITION ? 68 : (size_t)(f[at] | f[at + 1] << 8);
    if (r.kind != MPR_POSITION) at += 2;
    if (at + n > f.size()) break;
    r.data.assign(f.begin() + (long)at, f.begin() + (long)(at + n));
    at += n;
    p.records.push_back(r);
  }
  return p;
}

Bytes PosRecord(int id, int fill) {
  Bytes p(68, (uint8_t)fill);
  p[2] = (uint8_t)id;
  return p;
}

class MprTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    std::filesystem::create_directories("data/mpr");
    RunMode = RUN_NORMAL;
    Config.mprAutoSave = 1;
    DebugMessages = 0;
    ClearMissingSkins();
  }
  void TearDown() override {
    MprStop();
    DispatchTest::EndSession();
    if (world_) {
      CurrentWorld = nullptr;
      delete world_;
    }
    RaceTest::TearDown();
  }

  // Host of three connections with two drivers each, two results, one
  // missing skin; the settings every header field is made from.
  void ScriptedSession() {
    DispatchTest::StartSession(0, GAME_RACING, false);
    SlotLimit = 16;
    AllowedCars = 0x7;
    ActiveHostFlags = 0x21;
    RaceTrackConfig = 1;
    RaceReversed = 1;
    RaceWeather = 2;
    RaceSession* s = CurrentRaceSession;
    s->raceLengthCode = 5;
    s->skillLevel = 3;
    s->windSetting = 1;
    RaceResult& a = s->results[0];
    memset(&a, 0, sizeof a);
    snprintf(a.name, sizeof a.name, "^1Fast^8One");
    memcpy(a.plate, "PLATE^2X", 8);   // fills its field
    memcpy(a.carCode, "QRT", 4);
    a.laps = 5;
    a.playerFlags = 0x0102;
    a.flags = 1;
    a.pitStops = 2;
    a.totalTime = 2 * 6000 + 3 * 100 + 45;
    a.bestLap = 34 * 100 + 56;
    RaceResult& b = s->results[1];
    memset(&b, 0, sizeof b);
    snprintf(b.name, sizeof b.name, "Slow");
    memcpy(b.carCode, "QBM", 4);
    b.bestLap = -1;
    s->resultCount = 2;
    AddMissingSkin("QRT_RED");
  }

  // A flat world already loaded as the replay's track.
  void LoadedWorld(const char* track) {
    BuildTrigTables();
    ResetIdentityFrame();
    TrackObject* ground = new FlatGround(2000.0f, 0.0f, 0);
    world_ = MakeWorld(2000.0f, 1, &ground);
    CurrentWorld = world_;
    snprintf(Config.mapName, sizeof Config.mapName, "%s", track);
  }

  static Bytes File(const char* name) { return ReadWholeFile(std::string("data/mpr/") + name + ".mpr"); }
  static Bytes Temp() { return ReadWholeFile("data/mpr/temp_mpr.mpr"); }

  World* world_ = nullptr;
};

TEST_F(MprTest, TheHeaderAndStartOfAScriptedSessionArePinned) {
  ScriptedSession();
  MprStartRecording(0);
  ASSERT_EQ(MprRecording, 1);
  const Bytes bundle = {1, 2, 3};
  MprQueueDispatched(0, 1, bundle.data(), 3);
  Bytes chat = ChatPacket("hello");
  MprQueueReceived(chat.data(), 68, 2);
  const Bytes pos = PosRecord(22, 0x5A);
  MprQueuePosPacket(0, 1, pos.data());   // for frame 50, past the end
  MprStop();
  EXPECT_EQ(MprRecording, 0);
  const Bytes f = Temp();
  ASSERT_GT(f.size(), (size_t)MPR_START_INFO_AT);

  const Bytes head = {'Z', 'V', 'R', 'M', 'P', 'R', 0, 5,
                      8, 0, 16, 0, 7, 0, 0, 0, 0x21, 0, 0, 0, 5, 3, 1, 6};
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 24), head);
  EXPECT_EQ(std::string((const char*)&f[24]), "0.5P5");
  EXPECT_EQ(std::string((const char*)&f[40]), "Elmsworth");
  for (int i = 24 + 6; i < 40; ++i) EXPECT_EQ(f[i], 0) << i;
  for (int i = 40 + 10; i < 72; ++i) EXPECT_EQ(f[i], 0) << i;
  EXPECT_EQ(Bytes(f.begin() + 72, f.begin() + 76), (Bytes{1, 1, 2, 2}));

  // The results: a zero int32 and 76 bytes each, colour codes removed.
  Bytes first(76, 0);
  memcpy(&first[0], "FastOne", 7);
  memcpy(&first[24], "PLATEX", 6);
  memcpy(&first[32], "QRT", 3);
  const uint8_t tail[] = {5, 0, 2, 1, 1, 2, 0, 0, 2, 3, 45, 0, 0, 34, 56, 0};
  memcpy(&first[60], tail, sizeof tail);
  EXPECT_EQ(Bytes(f.begin() + 76, f.begin() + 80), Bytes(4, 0));
  EXPECT_EQ(Bytes(f.begin() + 80, f.begin() + 156), first);
  Bytes second(76, 0);
  memcpy(&second[0], "Slow", 4);
  memcpy(&second[32], "QBM", 3);
  EXPECT_EQ(Bytes(f.begin() + 160, f.begin() + 236), second);
  for (int i = 236; i < MPR_SKINS_AT; ++i) ASSERT_EQ(f[i], 0) << i;
  EXPECT_EQ(std::string((const char*)&f[MPR_SKINS_AT]), "QRT_RED");
  for (int i = MPR_SKINS_AT + 7; i < MPR_START_INFO_AT; ++i) ASSERT_EQ(f[i], 0) << i;

  // The start information: each driver and car, the results, the
  // connections, the state block and the race state last.
  ParsedMpr p = Parse(f);
  std::vector<std::pair<int, int>> seen;
  for (const Bytes& b : p.start) seen.push_back({(int)b.size(), b[0]});
  std::vector<std::pair<int, int>> expected;
  for (int i = 0; i < 6; ++i) {
    expected.push_back({68, 4});
    expected.push_back({212, 5});
  }
  expected.insert(expected.end(), {{56, 49}, {56, 49}, {60, 7}, {60, 7}, {60, 7}, {132, 59}, {16, 19}});
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(p.clock, 0);
  ASSERT_EQ(p.records.size(), 2u);
  EXPECT_EQ(p.records[0].kind, MPR_BUNDLE);
  EXPECT_EQ(p.records[0].connection, 1);
  EXPECT_EQ(p.records[0].data, bundle);
  EXPECT_EQ(p.records[1].kind, MPR_RECEIVED);
  EXPECT_EQ(p.records[1].connection, 2);
  EXPECT_EQ(p.records[1].data, chat);
  EXPECT_TRUE(p.ended);
  // The end record closes the file: frame 0, kind 255, connection 0.
  EXPECT_EQ(Bytes(f.end() - 4, f.end()), (Bytes{0, 0, 255, 0}));
}

TEST_F(MprTest, NothingIsRecordedWithTheSettingOffOrOnADedicatedHost) {
  ScriptedSession();
  Config.mprAutoSave = 0;
  MprStartRecording(0);
  EXPECT_EQ(MprRecording, 0);
  Config.mprAutoSave = 1;
  RunMode = RUN_HOST_INVISIBLE;
  MprStartRecording(0);
  EXPECT_EQ(MprRecording, 0);
  EXPECT_FALSE(std::filesystem::exists("data/mpr/temp_mpr.mpr"));
}

TEST_F(MprTest, PositionRecordsAreStashedDroppedWhenLateAndLostWhenFull) {
  ScriptedSession();
  MprStartRecording(0);
  const Bytes pos = PosRecord(22, 1);
  const Bytes bundle = {9};
  // Nothing is kept before the first bundle.
  MprQueuePosPacket(5, 1, pos.data());
  EXPECT_EQ(MprRecord.stashed, 0);
  MprQueueDispatched(0, 0, bundle.data(), 1);
  MprWriteFramesThrough(9);
  EXPECT_EQ(MprRecord.lastWritten, 9);

  // A record for a frame already written: its line only with diagnostics.
  MprQueuePosPacket(9, 1, pos.data());
  EXPECT_EQ(CountLines("Pos packet too late for MPR"), 0);
  DebugMessages = 1;
  MprQueuePosPacket(9, 1, pos.data());
  EXPECT_EQ(CountLines("Pos packet too late for MPR"), 1);
  DebugMessages = 0;
  EXPECT_EQ(MprRecord.stashed, 0);

  // 710 records for frame 100 and 58 for 101 fill the stash (kept for 150
  // and 151); the 769th and 770th are lost, the loss shown once.
  for (int i = 0; i < MPR_POS_STASH_RECORDS; ++i) MprQueuePosPacket(i < 710 ? 100 : 101, 1, pos.data());
  EXPECT_EQ(MprRecord.stashed, 768);
  MprQueuePosPacket(102, 1, pos.data());
  MprQueuePosPacket(102, 1, pos.data());
  EXPECT_EQ(MprRecord.stashed, 768);
  EXPECT_EQ(CountLines("MP Replay : Out of stash space"), 1);
  // Frame 150 written: 58 left, below 63, and the next one is stored.
  MprWriteFramesThrough(150);
  EXPECT_EQ(MprRecord.stashed, 58);
  EXPECT_EQ(CountLines("MP Replay : Stash space recovered"), 0);
  MprQueuePosPacket(160, 1, pos.data());
  EXPECT_EQ(MprRecord.stashed, 59);
  EXPECT_EQ(CountLines("MP Replay : Stash space recovered"), 1);
  MprQueuePosPacket(160, 1, pos.data());
  EXPECT_EQ(CountLines("MP Replay : Stash space recovered"), 1);
  MprStop();

  ParsedMpr p = Parse(Temp());
  ASSERT_TRUE(p.ended);
  int positions = 0;
  for (const MprRecordSeen& r : p.records)
    if (r.kind == MPR_POSITION) {
      ++positions;
      EXPECT_EQ(r.frame, 150);
      EXPECT_EQ(r.connection, 1);
      EXPECT_EQ(r.data, pos);
    }
  EXPECT_EQ(positions, 710);
}

TEST_F(MprTest, AStopWithOnlyStashedPositionsWritesNoneOfThem) {
  ScriptedSession();
  MprStartRecording(0);
  const Bytes pos = PosRecord(22, 1);
  const Bytes bundle = {9};
  MprQueueDispatched(0, 0, bundle.data(), 1);
  MprWriteFramesThrough(0);
  MprQueuePosPacket(5, 1, pos.data());
  MprQueuePosPacket(6, 2, pos.data());
  MprStop();
  ParsedMpr p = Parse(Temp());
  ASSERT_TRUE(p.ended);
  ASSERT_EQ(p.records.size(), 1u);
  EXPECT_EQ(p.records[0].kind, MPR_BUNDLE);
}

TEST_F(MprTest, AFullGameQueueWritesItsOldestFrameEarlyAndLosesNothing) {
  ScriptedSession();
  MprStartRecording(0);
  DebugMessages = 1;
  for (int i = 0; i < 64; ++i) {
    const Bytes b = {(uint8_t)i};
    MprQueueDispatched(200 + i / 32, i % 3, b.data(), 1);
  }
  EXPECT_EQ(CountLines("Warning : GamePStash is full"), 0);
  const Bytes last = {64};
  MprQueueDispatched(202, 0, last.data(), 1);
  EXPECT_EQ(CountLines("Warning : GamePStash is full"), 1);
  EXPECT_EQ(MprRecord.lastWritten, 200);
  EXPECT_EQ(MprRecord.queued, 33);
  // Longer than any ring entry or packet: refused, nothing queued.
  const Bytes big(256, 1);
  MprQueueDispatched(202, 0, big.data(), 256);
  MprQueueReceived(big.data(), 300, 0);
  EXPECT_EQ(MprRecord.queued, 33);
  MprStop();
  ParsedMpr p = Parse(Temp());
  ASSERT_TRUE(p.ended);
  ASSERT_EQ(p.records.size(), 65u);
  for (int i = 0; i < 65; ++i) {
    EXPECT_EQ(p.records[i].frame, 200 + i / 32) << i;
    EXPECT_EQ(p.records[i].data, (Bytes{(uint8_t)i})) << i;
  }
}

TEST_F(MprTest, AutoSaveNamesTellTheSession) {
  ScriptedSession();
  struct Case {
    int sessionType, qualifyMinutes, lengthCode;
    const char* name;
  } cases[] = {
      {2, 20, 5, "EL1R_qual_20M_6R_2Q"},
      {1, 0, 192, "EL1R_race_2H_6R_2F"},
      {1, 0, 110, "EL1R_race_200L_6R_2F"},
      {1, 0, 5, "EL1R_race_5L_6R_2F"},
      {1, 0, 0, "EL1R_6R"},
  };
  for (const Case& c : cases) {
    SessionType = c.sessionType;
    CurrentRaceSession->qualifyMinutes = (uint8_t)c.qualifyMinutes;
    CurrentRaceSession->raceLengthCode = (uint8_t)c.lengthCode;
    char name[64];
    MprAutoSaveName(name, sizeof name);
    EXPECT_STREQ(name, c.name);
  }
  SessionType = 1;
  CurrentRaceSession->raceLengthCode = 5;
  MprStartRecording(0);
  MprStop();
  EXPECT_EQ(MprAutoSave(), 1);
  EXPECT_TRUE(std::filesystem::exists("data/mpr/EL1R_race_5L_6R_2F.mpr"));
  EXPECT_FALSE(std::filesystem::exists("data/mpr/temp_mpr.mpr"));
}

TEST_F(MprTest, SaveAsTakesTheFirstFreeNameAndNeverReplacesAFile) {
  ScriptedSession();
  WriteWholeFile("data/mpr/Taken.mpr", {'k', 'e', 'e', 'p'});
  const char* names[] = {"Taken", "My\\/:*?\"<>|Race", "MyRace", "MyRace"};
  const char* kept[] = {"Taken_2", "MyRace", "MyRace_2", "MyRace_3"};
  for (int i = 0; i < 4; ++i) {
    MprStartRecording(0);
    MprStop();
    ClearMessageLines();
    EXPECT_EQ(MprSaveAs(names[i]), 1) << names[i];
    EXPECT_TRUE(std::filesystem::exists(std::string("data/mpr/") + kept[i] + ".mpr")) << kept[i];
    EXPECT_EQ(CountLines(std::string("Saved MP replay - ^L") + kept[i]), 1) << kept[i];
  }
  EXPECT_EQ(File("Taken"), (Bytes{'k', 'e', 'e', 'p'}));
}

// ---- opening and playback ----

class MprPlaybackTest : public MprTest {
 protected:
  // The scripted session recorded with a bundle at frame 3 and saved as
  // data\mpr\<name>.mpr; the recorder's session is gone after.
  Bytes RecordScripted(const char* name) {
    ScriptedSession();
    MprStartRecording(0);
    const Bytes bundle = DispatchTest::Entry({{13, 5, 0, 0}});
    MprQueueDispatched(3, 1, bundle.data(), (int)bundle.size());
    MprStop();
    EXPECT_EQ(MprSaveAs(name), 1);
    DispatchTest::EndSession();
    ResetMultiplayerState(1, 0);
    MultiplayerActive = 0;
    return File(name);
  }

  // Opens and starts the replay; what each stage returned.
  struct Played {
    int opened = -1, started = -1, frames = 0;
  };
  Played Play(const char* name, int frames) {
    Played p;
    PendingMessageBox = {};
    p.opened = MprOpen(nullptr, name);
    if (p.opened != 0) return p;
    p.started = MprReadStart(nullptr);
    if (!p.started) return p;
    GameState = GAME_RACING;
    for (int f = 0; f < frames; ++f) {
      ++p.frames;
      if (!MprPlayFrame(f)) break;
    }
    return p;
  }
};

TEST_F(MprPlaybackTest, OpeningRefusesOtherFormatsVersionsAndALoadingWorld) {
  const Bytes good = RecordScripted("Good");
  LoadedWorld("Elmsworth");
  struct Case {
    const char* what;
    int at, value;
    const char* shown;
  } cases[] = {
      {"format 7", 8, 7, "Obsolete video"},
      {"format 9", 8, 9, "Video was made with a later version"},
      {"version 4", 7, 4, "Obsolete video"},
      {"version 6", 7, 6, "File was created by a later version : data\\mpr\\Bad.mpr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    bad[c.at] = (uint8_t)c.value;
    WriteWholeFile("data/mpr/Bad.mpr", bad);
    PendingMessageBox = {};
    EXPECT_EQ(MprOpen(nullptr, "Bad"), 1);
    EXPECT_EQ(std::string(PendingMessageBox.text), c.shown);
    EXPECT_EQ(CurrentRaceSession, nullptr);
  }
  world_->loaderState = 3;
  PendingMessageBox = {};
  EXPECT_EQ(MprOpen(nullptr, "Good"), 1);
  EXPECT_EQ(std::string(PendingMessageBox.text), "Still loading track");
  world_->loaderState = 0;
  EXPECT_EQ(MprOpen(nullptr, "Good"), 0) << PendingMessageBox.text;
  EXPECT_NE(CurrentRaceSession, nullptr);
}

TEST_F(MprPlaybackTest, TheScriptedReplayRebuildsTheSessionAndPlaysToItsEnd) {
  RecordScripted("Good");
  LoadedWorld("Elmsworth");
  RaceTrackConfig = RaceReversed = RaceWeather = 0;
  SlotLimit = 12;
  AllowedCars = ActiveHostFlags = 0;
  Played p = Play("Good", 100);
  ASSERT_EQ(p.opened, 0) << PendingMessageBox.text;
  ASSERT_EQ(p.started, 1) << PendingMessageBox.text;
  EXPECT_EQ(p.frames, 4);   // the bundle at frame 3, then the end
  EXPECT_EQ(MultiplayerReplayPlaying, 1);
  EXPECT_EQ(SlotLimit, 16);
  EXPECT_EQ(AllowedCars, 0x7u);
  EXPECT_EQ(ActiveHostFlags, 0x21u);
  EXPECT_EQ(RaceTrackConfig, 1);
  EXPECT_EQ(RaceReversed, 1);
  EXPECT_EQ(RaceWeather, 2);
  EXPECT_EQ(ConnectionCount, 3);
  EXPECT_STREQ(GameConnections[2].name, "P2");
  RaceSession* s = CurrentRaceSession;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->slotCount, 6);
  EXPECT_EQ(s->resultCount, 2);
  EXPECT_STREQ(s->results[1].name, "Slow");
  EXPECT_EQ(s->slots[3].info.kind, PLAYER_REMOTE_AI);
  EXPECT_EQ(MissingSkinCount, 1);
  MprStop();
  EXPECT_EQ(MultiplayerReplayPlaying, 0);
  EXPECT_EQ(MultiplayerActive, 0);
  delete s;
  CurrentRaceSession = nullptr;
}

TEST_F(MprPlaybackTest, DamagedFilesEndCleanly) {
  const Bytes good = RecordScripted("Good");
  const ParsedMpr parsed = Parse(good);
  ASSERT_EQ(parsed.records.size(), 1u);
  const size_t record = parsed.records[0].at;
  // Where the race state packet starts (its length byte).
  size_t state = MPR_START_INFO_AT;
  for (size_t k = 0; k + 1 < parsed.start.size(); ++k) state += 1 + parsed.start[k].size();

  enum Stage { AT_OPEN, AT_START, AT_PLAY, PLAYS_ON };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    Stage stage;
    const char* shown;   // the message box, or the line of playback
  };
  const std::vector<Case> cases = {
      {"result count 30", [](Bytes& f) { f[75] = 30; }, AT_OPEN, "Corrupted file data\\mpr\\Bad.mpr"},
      {"cut in the header", [](Bytes& f) { f.resize(1000); }, AT_OPEN, "Corrupted file data\\mpr\\Bad.mpr"},
      {"track name ..\\x", [](Bytes& f) { memcpy(&f[40], "..\\x\0", 5); }, AT_OPEN, "Could not open file : ..\\x"},
      {"cut before the race state", [&](Bytes& f) { f.resize(state); }, AT_START,
       "Corrupted file data\\mpr\\Bad.mpr"},
      {"race state past the end", [&](Bytes& f) { f.resize(state + 5); }, AT_START,
       "Corrupted file data\\mpr\\Bad.mpr"},
      {"a record of length 300",
       [&](Bytes& f) {
         f[record + 4] = 300 & 255;
         f[record + 5] = 300 >> 8;
       },
       AT_PLAY, "Corrupted file data\\mpr\\Bad.mpr"},
      {"cut inside a record", [&](Bytes& f) { f.resize(record + 7); }, AT_PLAY, "Corrupted file data\\mpr\\Bad.mpr"},
      {"no end record", [&](Bytes& f) { f.erase(f.end() - 4, f.end()); }, AT_PLAY,
       "Corrupted file data\\mpr\\Bad.mpr"},
      {"unknown kind",
       [&](Bytes& f) {
         // The bundle record becomes a record of kind 200 (no payload) and
         // the next head; playback goes on to the end.
         Bytes tail(f.begin() + (long)record + 4 + 2 + (long)parsed.records[0].data.size(), f.end());
         f.resize(record);
         const uint8_t unknown[] = {3, 0, 200, 1};
         f.insert(f.end(), unknown, unknown + 4);
         f.insert(f.end(), tail.begin(), tail.end());
       },
       PLAYS_ON, "Unknown MPR packet type"},
      // No session holds a connection of that index.
      {"a record of connection 30", [&](Bytes& f) { f[record + 3] = 30; }, AT_START,
       "Corrupted file data\\mpr\\Bad.mpr"},
  };
  LoadedWorld("Elmsworth");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    c.damage(bad);
    WriteWholeFile("data/mpr/Bad.mpr", bad);
    ResetMessageLines();
    snprintf(RaceTrackName, sizeof RaceTrackName, "Before");
    SlotLimit = 12;
    Played p = Play("Bad", 100);
    if (c.stage == AT_OPEN || c.stage == AT_START) {
      if (c.stage == AT_OPEN) {
        EXPECT_EQ(p.opened, 1);
        EXPECT_STREQ(RaceTrackName, "Before");
        EXPECT_EQ(SlotLimit, 12);
      } else {
        EXPECT_EQ(p.opened, 0);
        EXPECT_EQ(p.started, 0);
      }
      EXPECT_EQ(std::string(PendingMessageBox.text), c.shown);
      EXPECT_EQ(CurrentRaceSession, nullptr);
      EXPECT_EQ(MultiplayerReplayPlaying, 0);
      EXPECT_FALSE(MprPlayback.reader.IsOpen());
    } else {
      ASSERT_EQ(p.started, 1) << PendingMessageBox.text;
      EXPECT_EQ(p.frames, 4);   // ended at frame 3 either way
      if (c.shown[0]) {
        EXPECT_EQ(CountLines(c.shown), 1);
      }
      if (c.stage == AT_PLAY) {
        EXPECT_FALSE(MprPlayback.reader.IsOpen());
      }
      EXPECT_EQ(CountLines("Corrupted file data\\mpr\\Bad.mpr"), c.stage == AT_PLAY ? 1 : 0);
      MprStop();
      delete CurrentRaceSession;
      CurrentRaceSession = nullptr;
    }
  }
  // A slot limit of 200 reads as 24.
  Bytes wide = good;
  wide[10] = 200;
  WriteWholeFile("data/mpr/Wide.mpr", wide);
  ASSERT_EQ(MprOpen(nullptr, "Wide"), 0) << PendingMessageBox.text;
  EXPECT_EQ(SlotLimit, 24);
  MprStop();
  delete CurrentRaceSession;
  CurrentRaceSession = nullptr;
}

// ---- a session fed in one process, recorded and played back ----

// The state a replay must rebuild: connections, slots, results and the
// sync record.
uint32_t ReplayFold() {
  uint32_t h = DispatchTest::SessionFold();
  uint8_t sync[SYNC_RECORD_BYTES];
  BuildSyncRecord(0, sync);
  return DispatchTest::Fold(h, sync, sizeof sync);
}

struct FoldAt {
  int frame;
  uint32_t fold;
  bool operator==(const FoldAt& o) const { return frame == o.frame && fold == o.fold; }
};
std::vector<FoldAt>* RecorderFolds = nullptr;
void NoteFold() { RecorderFolds->push_back({MultiplayerFrame - 1, ReplayFold()}); }

class MprFeedTest : public MprPlaybackTest {
 protected:
  // Three connections send a seeded stream of legal and forged packets
  // into a host that records it (no sockets, a fake clock). With joinAt, a
  // fourth guest joins at that frame (the host's packet 20) and sends its
  // own packets from then on; JoinedFrame is the frame it became a
  // connection.
  int JoinedFrame = -1;
  std::vector<FoldAt> RecordFeed(uint32_t seed, int frames, int joinAt = -1) {
    StartSession(1, DispatchTest::CONNECTIONS, 0);
    DispatchTest::SetUpRace(0, GAME_RACING, false);
    // The session takes the race settings when it starts.
    CurrentRaceSession->windSetting = (uint8_t)RaceWind;
    CurrentRaceSession->qualifyMinutes = (uint8_t)RaceQualifyMinutes;
    CurrentRaceSession->raceLengthCode = (uint8_t)RaceLaps;
    SysUseFakeClock(true, 0);
    MprStartRecording(0);
    EXPECT_EQ(MprRecording, 1);
    std::vector<FoldAt> folds;
    RecorderFolds = &folds;
    DispatchTest::PacketStream streams[DispatchTest::CONNECTIONS + 1] = {{seed, 0}, {seed, 1}, {seed, 2}, {seed, 3}};
    JoinedFrame = -1;
    bool joinSent = false;
    for (int t = 0; MultiplayerFrame < frames && t < frames * 2; ++t) {
      TotalTimeMs += 10;
      if (streams[0].Next(100) < 8) {
        Bytes p = streams[0].Packet();
        SendGamePacket(p.data(), (int)p.size());
      }
      if (joinAt >= 0 && !joinSent && MultiplayerFrame >= joinAt) {
        Bytes join(60, 0);
        join[0] = 20;
        join[1] = 13;
        memcpy(join.data() + 4, "Joiner", 6);
        memcpy(join.data() + 36, "joiner", 6);
        SendGamePacket(join.data(), (int)join.size());
        joinSent = true;
      }
      if (JoinedFrame < 0 && ConnectionCount > DispatchTest::CONNECTIONS) JoinedFrame = MultiplayerFrame;
      if (t % 10 == 0) {
        for (int c = 1; c < ConnectionCount && c <= DispatchTest::CONNECTIONS; ++c) {
          std::vector<Bytes> packets;
          for (int k = (int)streams[c].Next(4); k > 0; --k)
            packets.push_back(c < DispatchTest::CONNECTIONS ? streams[c].Packet() : streams[c].OwnPacket());
          Feed(c, BundleFrame(MultiplayerTime, packets));
        }
      }
      // Now and then a guest's chat line, handled for this machine alone.
      if (t % 700 == 350) {
        Bytes frame = {FT_PACKET};
        const Bytes chat = ChatPacket("hello all");
        frame.insert(frame.end(), chat.begin(), chat.end());
        Feed(1 + t % 2, frame);
      }
      UpdateMultiplayerTime();
      MultiplayerPoll();
      if (OwnFramesSent < MultiplayerTime) CompleteSend();
      RunDueFrames(NoteFold);
    }
    SysUseFakeClock(false);
    MprStop();
    RecorderFolds = nullptr;
    EXPECT_EQ(MprSaveAs("Feed"), 1);
    DispatchTest::EndSession();
    MultiplayerActive = MultiplayerHostFlag = 0;
    return folds;
  }

  // Plays data\mpr\Feed.mpr in this process: the fold after every frame,
  // and whether a packet waited to be sent.
  static std::vector<FoldAt> PlayFeed(int frames, bool* sent) {
    std::vector<FoldAt> folds;
    *sent = false;
    if (MprOpen(nullptr, "Feed") != 0 || MprReadStart(nullptr) != 1) return folds;
    GameState = GAME_RACING;
    for (int f = 0; f < frames; ++f) {
      const int going = MprPlayFrame(f);
      folds.push_back({f, ReplayFold()});
      if (PacketBundle[0] != BUNDLE_HEADER_BYTES) *sent = true;
      if (!going) break;
    }
    MprStop();
    DispatchTest::DropSession();
    return folds;
  }

  // The same in a fresh process of this program: the replay and the folds
  // pass through files.
  std::vector<FoldAt> PlayFeedInFreshProcess(int frames) {
    const std::string here = std::filesystem::current_path().string();
    const std::string command = "ZVR_MPR_PLAY_FOLDER='" + here + "' ZVR_MPR_PLAY_FRAMES=" + std::to_string(frames) +
                                " /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=MprFeedChild.PlaybackInAFreshProcess >child.log 2>&1";
    std::filesystem::remove(here + "/played.txt");
    EXPECT_EQ(system(command.c_str()), 0) << ReadText(here + "/child.log");
    std::vector<FoldAt> folds;
    FILE* f = fopen((here + "/played.txt").c_str(), "r");
    if (!f) return folds;
    int frame = 0;
    unsigned fold = 0;
    char word[16];
    while (fscanf(f, "%15s", word) == 1) {
      if (strcmp(word, "sent") == 0) {
        ADD_FAILURE() << "a packet left the playback";
        continue;
      }
      frame = atoi(word);
      if (fscanf(f, "%x", &fold) != 1) break;
      folds.push_back({frame, fold});
    }
    fclose(f);
    return folds;
  }

  static std::string ReadText(const std::string& path) {
    Bytes b = ReadWholeFile(path);
    return std::string(b.begin(), b.end());
  }
};

// Run by the test below in a process of its own: a "Child" suite is left out
// of the test list, so it runs only when a test starts it.
class MprFeedChild : public MprFeedTest {};
TEST_F(MprFeedChild, PlaybackInAFreshProcess) {
  const char* folder = getenv("ZVR_MPR_PLAY_FOLDER");
  if (!folder) GTEST_SKIP() << "started by the round trip";
  std::filesystem::copy_file(std::string(folder) + "/data/mpr/Feed.mpr", "data/mpr/Feed.mpr");
  LoadedWorld("Elmsworth");
  bool sent = false;
  std::vector<FoldAt> folds = PlayFeed(atoi(getenv("ZVR_MPR_PLAY_FRAMES")), &sent);
  ASSERT_FALSE(folds.empty()) << PendingMessageBox.text;
  FILE* out = fopen((std::string(folder) + "/played.txt").c_str(), "w");
  ASSERT_NE(out, nullptr);
  if (sent) fprintf(out, "sent\n");
  for (const FoldAt& f : folds) fprintf(out, "%d %08x\n", f.frame, f.fold);
  fclose(out);
}

// Run by the through-zvr test (mpreplay_x11_test.cpp) in a process of its
// own: the replay the host saved, played on the kit's track it was driven
// on, with a car for every driver as the race view gives them; what it
// saw goes to played.txt.
TEST_F(MprFeedChild, PlaybackOfASavedRace) {
  const char* folder = getenv("ZVR_MPR_PLAY_FOLDER");
  const char* name = getenv("ZVR_MPR_PLAY_NAME");
  if (!folder || !name) GTEST_SKIP() << "started by the through-zvr test";
  const std::string file = std::string("data/mpr/") + name + ".mpr";
  std::filesystem::copy_file(std::string(folder) + "/" + file, file);
  const Bytes bytes = ReadWholeFile(file);
  ASSERT_GT(bytes.size(), 72u);
  char track[33] = {};
  memcpy(track, bytes.data() + 40, 32);
  // The kit's track the race was driven on, as the program plays it: the
  // records' places lie on its ground.
  World* kitTrack = nullptr;
  for (int t = 0; t < AvailableTrackCount && !kitTrack; ++t)
    if (strcasecmp(TrackNames[t], track) == 0) kitTrack = LoadKitTrack(t, folder_->path() + "/data");
  ASSERT_NE(kitTrack, nullptr) << track;
  CurrentWorld = kitTrack;
  snprintf(Config.mapName, sizeof Config.mapName, "%s", track);
  static std::string shown;
  MessageCopy = [](const char* line, const char*, int) { shown += std::string(line) + "\n"; };
  FILE* out = fopen((std::string(folder) + "/played.txt").c_str(), "w");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(MprOpen(nullptr, name), 0) << PendingMessageBox.text;
  ASSERT_EQ(MprReadStart(nullptr), 1) << PendingMessageBox.text;
  GameState = GAME_RACING;
  RaceSession* s = CurrentRaceSession;
  for (int i = 0; i < s->slotCount; ++i) {
    s->slots[i].car = new Car();
    s->slots[i].car->remote = 1;
  }
  s->RelinkCars();
  int frame = 0;
  bool sent = false;
  for (; frame < 1000000; ++frame) {
    const int going = MprPlayFrame(frame);
    sent = sent || PacketBundle[0] != BUNDLE_HEADER_BYTES;
    if (!going || !MultiplayerReplayPlaying) break;
  }
  fprintf(out, "frames %d\n", frame);
  if (frame < 1000000) fprintf(out, "ended\n");
  if (sent) fprintf(out, "sent\n");
  if (shown.find("Corrupted file") != std::string::npos) fprintf(out, "Corrupted file\n");
  fprintf(out, "connections %d\nslots %d\n", ConnectionCount, s->slotCount);
  fprintf(out, "results %d\n", s->resultCount);
  for (int r = 0; r < s->resultCount; ++r) fprintf(out, "result %s\n", s->results[r].name);
  fclose(out);
  MessageCopy = nullptr;
  MprStop();
  s->ReleaseCars();
  delete s;
  CurrentRaceSession = nullptr;
  CurrentWorld = nullptr;
  delete kitTrack;
}

// Packets only, no cars, so that it runs past frame 65,536 (where the
// records' 16-bit frames wrap) in seconds.
TEST_F(MprFeedTest, APlayedBackFeedFoldsAsTheRecorderDidAtEveryFrame) {
  const int FRAMES = 70000;
  LoadedWorld("Elmsworth");
  std::vector<FoldAt> recorded = RecordFeed(20261215u, FRAMES);
  ASSERT_GE(recorded.size(), (size_t)FRAMES);
  ParsedMpr parsed = Parse(File("Feed"));
  int kinds[256] = {};
  for (const MprRecordSeen& r : parsed.records) ++kinds[r.kind];
  EXPECT_GT(kinds[MPR_BUNDLE], 10000);
  EXPECT_GT(kinds[MPR_RECEIVED], 50);
  EXPECT_TRUE(parsed.ended);

  std::vector<FoldAt> played = PlayFeedInFreshProcess(FRAMES + 10);
  // Playback ends with the last record: the frames after it ran nothing.
  ASSERT_GE(played.size(), recorded.size() - 100);
  ASSERT_GT(played.back().frame, 65536 + 1000);
  for (size_t i = 0; i < played.size(); ++i) {
    ASSERT_EQ(played[i].frame, recorded[i].frame) << i;
    ASSERT_EQ(played[i].fold, recorded[i].fold) << "frame " << recorded[i].frame;
  }
  // The state moved along the way; the final fold is pinned, and a second
  // playback folds the same.
  std::set<uint32_t> distinct;
  for (const FoldAt& f : recorded) distinct.insert(f.fold);
  EXPECT_GT(distinct.size(), 100u);
  EXPECT_EQ(played.back().fold, 0x933b694du) << std::hex << played.back().fold;
  std::vector<FoldAt> again = PlayFeedInFreshProcess(FRAMES + 10);
  EXPECT_TRUE(again == played);
}

// A guest that joins while the race is recorded: the playback adds its
// connection at the recorded frame (from the host's bundle) and handles its
// bundles from then on, folding as the recorder did.
TEST_F(MprFeedTest, AGuestJoiningDuringTheRecordingJoinsInThePlayback) {
  const int FRAMES = 6000;
  LoadedWorld("Elmsworth");
  std::vector<FoldAt> recorded = RecordFeed(4711u, FRAMES, 2000);
  ASSERT_GE(recorded.size(), (size_t)FRAMES);
  ASSERT_GE(JoinedFrame, 2000);
  ASSERT_LT(JoinedFrame, 2200);
  ParsedMpr parsed = Parse(File("Feed"));
  int fromJoiner = 0;
  for (const MprRecordSeen& r : parsed.records)
    if (r.kind == MPR_BUNDLE && r.connection == DispatchTest::CONNECTIONS) {
      EXPECT_GT(r.frame, 2000);
      ++fromJoiner;
    }
  EXPECT_GT(fromJoiner, 100);

  std::vector<FoldAt> played = PlayFeedInFreshProcess(FRAMES + 10);
  ASSERT_GE(played.size(), recorded.size() - 100);
  for (size_t i = 0; i < played.size(); ++i) {
    ASSERT_EQ(played[i].frame, recorded[i].frame) << i;
    ASSERT_EQ(played[i].fold, recorded[i].fold) << "frame " << recorded[i].frame;
  }
  // (The fold holds the connection count: a playback without the join
  // would part from the recorder at the join.)
  EXPECT_GT(played.back().frame, JoinedFrame + 3000);
}

}  // namespace
