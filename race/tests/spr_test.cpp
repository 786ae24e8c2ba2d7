// Single-player replays: a race of kit cars on the test oval is recorded
// through the race step's calls and played back from the file alone in a
// fresh session; damaged files are refused; the records, names and header
// fields of the recorder.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "net/connection.h"
#include "net/masterlink.h"
#include "state/racesettings.h"
#include "race/raceservices.h"
#include "race/spr.h"
#include "race/tests/racetest.h"
#include "race/tests/sprrecords.h"
#include "tools/testing/testoval.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace spr_tests {

namespace {

using Bytes = std::vector<unsigned char>;
using sprtest::ParseRecords;
using sprtest::Record;
using sprtest::FoldCars;

constexpr int KIT_TYPES[4] = {0, 2, 7, 0};

Car* PutCar(DrivingRig& rig, DriverSlot* slot, int type, int grid) {
  Car* car = rig.AddCar(type, 0.0f, 0.0f, 0.0f, slot->info.flags);
  if (!car) return nullptr;
  PlaceOnOval(car, OvalStartNode(grid));
  car->engine.Start();
  slot->car = car;
  return car;
}

// What the race step does around the physics list while a replay records
// or plays (the AI drivers' decisions come from the caller).
void RaceStep(DrivingRig& rig, RaceSession* session, bool recording) {
  if (ReplayOutOfSync) return;
  if (recording) {
    for (int i = 0; i < session->slotCount; ++i)
      if (Car* car = session->slots[i].car) SprWriteControls(car->controls, i);
    if ((session->stepClock & 255) == 0) SprWriteCheck(session->ReplayCheckValue());
  } else {
    SprPlayStep(session->stepClock);
  }
  PhysicsList::Step(&rig.list(), 0);
  if (recording)
    for (int i = 0; i < session->slotCount; ++i)
      if (Car* car = session->slots[i].car) memcpy(session->slots[i].recordedControls, car->controls, 34);
  ++session->stepClock;
}

class SprTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    ResetSprState();
    ReplayOutOfSync = 0;
    RollingRandom = 4321;
    ClearMissingSkins();
  }
  void TearDown() override {
    ResetSprState();
    ReplayOutOfSync = 0;
    RaceTest::TearDown();
  }

  // A race of the given cars on the oval: slot 0 the local human, the rest
  // local AI drivers, each with the car's own setup.
  static void SetUpRace(DrivingRig& rig, int cars) {
    AddTestOval(rig.world());
    AddOvalStartMarkers(rig.world(), cars);
    snprintf(Config.mapName, sizeof Config.mapName, "Oval");
    RaceSession& session = rig.session();
    snprintf(session.trackName, sizeof session.trackName, "Oval");
    session.config = 1;
    session.raceLengthCode = 3;
    session.skillLevel = 2;
    session.windSetting = 0;
    for (int i = 0; i < cars; ++i) {
      Car* car = rig.AddCar(KIT_TYPES[i], 0.0f, 0.0f, 0.0f, 0x0208);
      ASSERT_NE(car, nullptr);
      PlaceOnOval(car, OvalStartNode(i));
      car->engine.Start();
      DriverSlot& slot = session.slots[i];
      slot.info = Info(i == 0 ? "^1Local ^7Driver" : ("AI " + std::to_string(i)).c_str(), 0,
                       i == 0 ? PLAYER_LOCAL_HUMAN : PLAYER_LOCAL_AI, i + 1);
      slot.info.flags = 0x0208;
      snprintf(slot.setup.carName, sizeof slot.setup.carName, "%s", CarNames[KIT_TYPES[i]]);
      if (car->currentSetup) slot.setup.setup = *car->currentSetup;
      // What the race start stores: the track's own start position.
      FixedVector start;
      float heading;
      rig.world()->GetStartPosition(&start, &heading, i, 0, 1, nullptr);
      session.startPositions[i][0] = start.x;
      session.startPositions[i][1] = start.y;
      session.startPositions[i][2] = start.z;
    }
    session.startRandom = 777;
  }

  // Records a race of `steps` steps and keeps it as `name`; the fold of
  // the cars at the end.
  static uint32_t RecordRace(const char* name, int cars, int steps) {
    DrivingRig rig(true);
    SetUpRace(rig, cars);
    RaceSession* session = &rig.session();
    SprStartRecording();
    EXPECT_TRUE(SpReplayRecording);
    std::vector<OvalDriver> drivers(cars);
    for (int i = 0; i < cars; ++i) drivers[i].speed = 14.0f + 2.0f * (float)i;
    for (int step = 0; step < steps; ++step) {
      for (int i = 1; i < cars; ++i) drivers[i].Drive(session->slots[i].car, step);
      // The local driver's script: a faster lap with the lights flashed and
      // the horn blown now and then, and a lift every 700 steps.
      Car* local = session->slots[0].car;
      drivers[0].speed = (step / 700) % 2 ? 13.0f : 17.0f;
      drivers[0].Drive(local, step);
      local->controls[CONTROL_HORN] = (step % 400) < 30 ? 1 : 0;
      local->controls[CONTROL_FLASH] = (step % 333) < 10 ? 1 : 0;
      if (step == 1234) {
        char line[64] = {};
        snprintf(line + 16, 48, "good luck");
        SprWriteMessage(line);
      }
      RaceStep(rig, session, true);
    }
    // The cars drove: each is under way in a forward gear.
    for (int i = 0; i < cars && steps >= 1000; ++i) {
      EXPECT_GT(session->slots[i].car->speed, 8.0f) << i;
      EXPECT_GE(session->slots[i].car->gear, 2) << i;
    }
    SprStop();
    EXPECT_FALSE(SpReplayRecording);
    EXPECT_EQ(SprSaveAs(name), 1);
    return FoldCars(session);
  }

  struct Playback {
    uint32_t fold = 0;
    int steps = 0;
    int opened = -1, rest = 0;
    bool ended = false;   // reached its end record
  };

  // Plays data\spr\<name>.spr in a fresh session on a fresh oval with
  // `markers` start positions, cars made from the slot records alone.
  static Playback PlayRace(const char* name, int steps, int markers = 4) {
    Playback result;
    DrivingRig rig(true);
    AddTestOval(rig.world());
    AddOvalStartMarkers(rig.world(), markers);
    snprintf(Config.mapName, sizeof Config.mapName, "Oval");
    RaceSession* own = &rig.session();
    result.opened = SprOpen(nullptr, name, 1);
    if (result.opened != 0) return result;
    RaceSession* session = CurrentRaceSession;
    EXPECT_NE(session, own);
    result.rest = SprReadRest(nullptr);
    if (result.rest) {
      GameState = GAME_REPLAY;
      for (int i = 0; i < session->slotCount; ++i) {
        const int type = FindCarByName(session->slots[i].setup.carName);
        EXPECT_GE(type, 0);
        if (type >= 0) PutCar(rig, &session->slots[i], type, i);
      }
      for (; result.steps < steps && !ReplayOutOfSync; ++result.steps) RaceStep(rig, session, false);
      result.fold = FoldCars(session);
      result.ended = SprReplay.nextKind == SPR_END;
    }
    for (int i = 0; i < MAX_DRIVER_SLOTS; ++i) session->slots[i].car = nullptr;   // the rig owns them
    if (SprReplay.newSession) delete session;
    CurrentRaceSession = own;
    SprStop();
    GameState = GAME_MENUS;
    return result;
  }
};

TEST_F(SprTest, RecordingCases) {
  // Shorter than 256 ticks: no check record after the one of race clock 0
  // (the race step writes one at every clock whose low byte is 0), then the
  // end record.
  RecordRace("Short", 1, 200);
  std::vector<Record> records = ParseRecords(ReadWholeFile("data/spr/Short.spr"));
  std::vector<int> checks;
  for (const Record& r : records)
    if (r.kind == SPR_CHECK) checks.push_back(r.tick);
  EXPECT_EQ(checks, std::vector<int>{0});
  EXPECT_EQ(records.back().kind, SPR_END);
  Playback played = PlayRace("Short", 200, 1);
  EXPECT_EQ(played.rest, 1);
  EXPECT_EQ(played.steps, 200);
  EXPECT_TRUE(played.ended);

  // A control that changes every tick: one record per tick holding only it.
  {
    DrivingRig rig(true);
    SetUpRace(rig, 1);
    RaceSession* session = &rig.session();
    Car* car = session->slots[0].car;
    SprStartRecording();
    for (int step = 0; step < 50; ++step) {
      car->controls[CONTROL_STEER] = (uint16_t)(30000 + step * 7);
      RaceStep(rig, session, true);
    }
    SprStop();
  }
  Bytes file = ReadWholeFile("data/spr/temp_spr.spr");
  int controlRecords = 0;
  for (const Record& r : ParseRecords(file)) {
    if (r.kind != SPR_CONTROLS) continue;
    ++controlRecords;
    EXPECT_EQ(file[r.at + 4], 1);
    EXPECT_EQ(file[r.at + 5], CONTROL_STEER);
    EXPECT_EQ(file[r.at + 6] | (file[r.at + 7] << 8), 30000 + r.tick * 7);
  }
  EXPECT_EQ(controlRecords, 50);
}

TEST_F(SprTest, SavingNeverReplacesAReplay) {
  std::filesystem::create_directories("data/spr");
  auto makeTemp = [](const char* text) { WriteWholeFile("data/spr/temp_spr.spr", Bytes(text, text + strlen(text))); };
  makeTemp("first");
  ASSERT_EQ(SprSaveAs("Race"), 1);
  makeTemp("second");
  ASSERT_EQ(SprSaveAs("Race"), 1);
  EXPECT_STREQ(SprReplay.name, "Race_2");
  makeTemp("third");
  ASSERT_EQ(SprSaveAs("Ra:ce"), 1);   // cleaned to the same name
  EXPECT_STREQ(SprReplay.name, "Race_3");
  EXPECT_EQ(ReadTextFile("data/spr/Race.spr"), "first");
  EXPECT_EQ(ReadTextFile("data/spr/Race_2.spr"), "second");
  EXPECT_EQ(ReadTextFile("data/spr/Race_3.spr"), "third");
  EXPECT_EQ(CountLines("Saved SP replay - ^LRace_3"), 1);

  const std::string name63(63, 'n');
  makeTemp("long");
  EXPECT_EQ(SprSaveAs(name63.c_str()), 1);
  makeTemp("longer");
  EXPECT_EQ(SprSaveAs(name63.c_str()), 0);   // with "_2" it reaches 64
  const std::string name62(62, 'm');
  EXPECT_EQ(SprSaveAs(name62.c_str()), 1);
  makeTemp("again");
  EXPECT_EQ(SprSaveAs(name62.c_str()), 0);
  EXPECT_EQ(CountLines("Name is too long"), 2);
  // Nothing is left of a name of characters a file name cannot hold.
  EXPECT_EQ(SprSaveAs(":*?"), 0);
  EXPECT_EQ(CountLines("Can't save with no name"), 1);
  EXPECT_FALSE(std::filesystem::exists("data/spr/.spr"));
  EXPECT_TRUE(std::filesystem::exists("data/spr/temp_spr.spr"));   // nothing was lost

  // Nothing to rename: the reason by the error.
  std::filesystem::remove("data/spr/temp_spr.spr");
  EXPECT_EQ(SprSaveAs("Gone"), 0);
  EXPECT_EQ(CountLines("Could not rename SPR - Not found"), 1);
}

TEST_F(SprTest, AHotLapHeaderCarriesTheBestLapNotTheLast) {
  {
    DrivingRig rig(true);
    SetUpRace(rig, 1);
    RaceSession* session = &rig.session();
    session->hotLapFlag = 1;
    SprStartRecording();
    for (int step = 0; step < 20; ++step) RaceStep(rig, session, true);
    // Lap 2 was the best; the car then drove a slower lap 3.
    session->hotLapNumber = 2;
    session->hotLapSplits = 3;
    const int32_t best[4] = {2512, 5023, 7391, 0};
    memcpy(session->hotLapTimes, best, sizeof best);
    session->slots[0].car->lastTime = 7800;
    snprintf(OnlineUserName, sizeof OnlineUserName, "online_me");
    SprStop();
    OnlineUserName[0] = 0;
  }
  Bytes file = ReadWholeFile("data/spr/temp_spr.spr");
  EXPECT_EQ(std::string((const char*)&file[64]), "online_me");
  EXPECT_EQ(file[134], 2);
  EXPECT_EQ(file[135], 3);
  EXPECT_EQ(Bytes(file.begin() + 136, file.begin() + 152),
            (Bytes{0, 25, 12, 0, 0, 50, 23, 0, 1, 13, 91, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(SprSaveAs("Hot"));
  // Read back: the session takes the best lap and the setup deciphers under
  // the key that the final time is part of.
  DrivingRig rig(true);
  AddTestOval(rig.world());
  AddOvalStartMarkers(rig.world(), 1);
  ASSERT_EQ(SprOpen(nullptr, "Hot", 1), 0);
  ASSERT_EQ(SprReadRest(nullptr), 1) << PendingMessageBox.text;
  RaceSession* session = CurrentRaceSession;
  EXPECT_EQ(session->hotLapSplits, 3);
  EXPECT_EQ(session->hotLapTimes[2], 7391);
  const int type = FindCarByName(session->slots[0].setup.carName);
  EXPECT_EQ(type, KIT_TYPES[0]);
  Car* car = rig.AddCar(type);
  ASSERT_TRUE(car && car->currentSetup);
  EXPECT_FALSE(session->slots[0].setup.setup.Differs(*car->currentSetup));
  delete session;
  CurrentRaceSession = &rig.session();
}

// Damaged and hostile files.
class SprDamageTest : public SprTest {};

TEST_F(SprDamageTest, EachDamageGivesItsMessageAndOpeningRefusalsChangeNothing) {
  RecordRace("Good", 2, 600);
  const Bytes good = ReadWholeFile("data/spr/Good.spr");
  const std::vector<Record> records = ParseRecords(good);
  const size_t slotRecords = 1168 + 2 * 12;
  auto firstOf = [&](int kind) {
    for (const Record& r : records)
      if (r.kind == kind && r.tick > 0) return r;
    return Record{0, 0, 0, 0, 0};
  };
  const Record control = firstOf(SPR_CONTROLS);
  const Record check = firstOf(SPR_CHECK);
  ASSERT_NE(control.at, 0u);
  ASSERT_NE(check.at, 0u);

  enum Stage { AT_OPEN, AT_REST, AT_PLAY, PLAYS_ON };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    Stage stage;
    const char* shown;   // the message box, or the line for playback
  };
  const std::vector<Case> cases = {
      {"wrong magic", [](Bytes& f) { f[0] = 'X'; }, AT_OPEN, "File failed header check : data\\spr\\Bad.spr"},
      {"version 251", [](Bytes& f) { f[7] = 251; }, AT_OPEN, "File was created by a later version : data\\spr\\Bad.spr"},
      {"format 5", [](Bytes& f) { f[8] = 5; }, AT_OPEN, "Obsolete video"},
      {"format 7", [](Bytes& f) { f[8] = 7; }, AT_OPEN, "Video was made with a later version"},
      {"30 slots", [](Bytes& f) { f[131] = 30; }, AT_OPEN, "Corrupted file data\\spr\\Bad.spr"},
      {"cut in the header", [](Bytes& f) { f.resize(100); }, AT_OPEN, "Corrupted file data\\spr\\Bad.spr"},
      {"cut in the slot records", [&](Bytes& f) { f.resize(slotRecords + 300); }, AT_OPEN,
       "Corrupted file data\\spr\\Bad.spr"},
      {"unsafe track name", [](Bytes& f) { memcpy(&f[32], "..\\..\\x", 8); }, AT_OPEN,
       "Corrupted file data\\spr\\Bad.spr"},
      {"start positions differ", [](Bytes& f) { f[1168 + 12 + 1] ^= 1; }, AT_REST,
       "Track start positions do not match"},
      {"slot kind 9", [](Bytes& f) { f[slotRecords + 260 + 33] = 9; }, AT_REST, "Corrupted file data\\spr\\Bad.spr"},
      {"cut in the records", [&](Bytes& f) { f.resize(control.at + 2); }, AT_REST, "Corrupted file data\\spr\\Bad.spr"},
      {"slot index = slot count", [&](Bytes& f) { f[control.at + 3] = 2; }, AT_REST, "Corrupted file data\\spr\\Bad.spr"},
      {"control index 17", [&](Bytes& f) { f[control.at + 5] = 17; }, AT_REST, "Corrupted file data\\spr\\Bad.spr"},
      {"items past the end",
       [&](Bytes& f) {
         f.resize(control.at + 8);
         f[control.at + 4] = 5;
       },
       AT_REST, "Corrupted file data\\spr\\Bad.spr"},
      {"no end record", [&](Bytes& f) { f.resize(f.size() - 4); }, AT_REST, "Corrupted file data\\spr\\Bad.spr"},
      {"unknown kind",
       [&](Bytes& f) {
         // A check record becomes two records of an unknown kind, no payload.
         f[check.at + 2] = 200;
         f[check.at + 4] = f[check.at];
         f[check.at + 5] = f[check.at + 1];
         f[check.at + 6] = 201;
         f[check.at + 7] = 0;
       },
       PLAYS_ON, "Unknown SPR packet type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    c.damage(bad);
    WriteWholeFile("data/spr/Bad.spr", bad);
    PendingMessageBox = {};
    ClearMessageLines();
    ReplayOutOfSync = 0;
    // Settings a refused file must leave as they were.
    snprintf(RaceTrackName, sizeof RaceTrackName, "Before");
    RaceTrackConfig = 2;
    RaceReversed = 1;
    RaceWeather = 3;
    RaceLaps = 9;
    RaceWind = 2;
    RaceQualifyMinutes = 11;
    RaceSession* sessionBefore = CurrentRaceSession;
    Playback played = PlayRace("Bad", 600, 2);
    if (c.stage == AT_OPEN) {
      EXPECT_NE(played.opened, 0);
      EXPECT_EQ(std::string(PendingMessageBox.text), c.shown);
      EXPECT_STREQ(RaceTrackName, "Before");
      EXPECT_EQ(RaceTrackConfig, 2);
      EXPECT_EQ(RaceReversed, 1);
      EXPECT_EQ(RaceWeather, 3);
      EXPECT_EQ(RaceLaps, 9);
      EXPECT_EQ(RaceWind, 2);
      EXPECT_EQ(RaceQualifyMinutes, 11);
      EXPECT_EQ(CurrentRaceSession, sessionBefore);
    } else if (c.stage == AT_REST) {
      EXPECT_EQ(played.opened, 0);
      EXPECT_EQ(played.rest, 0);
      EXPECT_EQ(std::string(PendingMessageBox.text), c.shown);
    } else {
      EXPECT_EQ(played.rest, 1) << PendingMessageBox.text;
      EXPECT_GE(CountLines(c.shown), 1);
      if (c.stage == AT_PLAY) {
        EXPECT_EQ(ReplayOutOfSync, 1);
        EXPECT_FALSE(played.ended);
      } else {
        EXPECT_EQ(ReplayOutOfSync, 0);
        EXPECT_EQ(played.steps, 600);
        EXPECT_TRUE(played.ended);
      }
    }
  }
}

TEST_F(SprDamageTest, TooFewStartPositions) {
  RecordRace("Four", 4, 20);
  Playback played = PlayRace("Four", 20, 2);
  EXPECT_EQ(played.opened, 0);
  EXPECT_EQ(played.rest, 0);
  EXPECT_EQ(std::string(PendingMessageBox.text), "Not enough start positions");
}

TEST_F(SprTest, TheHeaderReaderTakesOnlyReplaysThisProgramPlays) {
  RecordRace("Head", 1, 10);
  char track[32] = {};
  int lighting = -1, config = -1, reversed = -1;
  ASSERT_EQ(SprReadHeader("Head", track, &lighting, &config, &reversed), 1);
  EXPECT_STREQ(track, "Oval");
  EXPECT_EQ(config, 1);
  EXPECT_EQ(reversed, 0);
  EXPECT_EQ(lighting, 0);
  Bytes file = ReadWholeFile("data/spr/Head.spr");
  file[8] = 5;
  WriteWholeFile("data/spr/Head.spr", file);
  EXPECT_EQ(SprReadHeader("Head", track, &lighting, &config, &reversed), 0);
  EXPECT_EQ(SprReadHeader("Missing", track, &lighting, &config, &reversed), 0);
}

}  // namespace

namespace {

TEST_F(SprTest, TheAutomaticNameTellsDriverTrackCarAndResult) {
  DrivingRig rig(true);
  SetUpRace(rig, 2);
  RaceSession* session = &rig.session();
  snprintf(RaceTrackName, sizeof RaceTrackName, "Oval");
  RaceTrackConfig = 1;
  RaceReversed = 1;
  SprStartRecording();
  RaceStep(rig, session, true);
  SprStop();
  snprintf(session->slots[0].car->statusText, 32, "WINNER");
  ASSERT_EQ(SprAutoSave(), 1);
  const std::string race = std::string("Local Driver_OV1R_") + CarCodes[KIT_TYPES[0]] + "_WINNER";
  EXPECT_EQ(std::string(SprReplay.name), race);
  EXPECT_TRUE(std::filesystem::exists("data/spr/" + race + ".spr"));

  // A hot-lap session names the best lap's time instead.
  session->hotLapFlag = 1;
  session->hotLapSplits = 3;
  const int32_t best[4] = {2512, 5023, 7391, 0};
  memcpy(session->hotLapTimes, best, sizeof best);
  SprStartRecording();
  SprStop();
  ASSERT_EQ(SprAutoSave(), 1);
  EXPECT_EQ(std::string(SprReplay.name), std::string("Local Driver_OV1R_") + CarCodes[KIT_TYPES[0]] + "_11391");
}

}  // namespace

}  // namespace spr_tests
