// Single-player replays through the race view on the kit's default track:
// a race of three AI drivers and a local driver on the keyboard is recorded
// as it runs and played back from the file alone in a fresh session, bit for
// bit; a changed control in the file stops the playback out of step; key 1
// plays the race back at once, and a replay loops at its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/crc.h"
#include "core/window.h"
#include "core/messages.h"
#include "core/colours.h"
#include "race/mpreplay.h"
#include "race/raceservices.h"
#include "state/racesettings.h"
#include "race/racestatus.h"
#include "race/spr.h"
#include "race/tests/racetest.h"
#include "race/tests/sprrecords.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/racerig.h"
#include "ui/pages.h"
#include "tools/testing/observers.h"

void DefaultControlMap();
void AssignControlKey(int control, int key);

namespace {

using sprtest::FoldCars;

using Bytes = std::vector<unsigned char>;

constexpr int AI_CARS = 3;
constexpr int LOCAL_SLOT = AI_CARS;   // the local driver starts behind the AI
constexpr int RACE_TICKS = 3000;

// Keys of the local driver's script: the default map's, with the pedals
// (on the mouse buttons by default) on two letters.
constexpr int ACCELERATE_CONTROL = 4, BRAKE_CONTROL = 5;   // of the control map
constexpr int KEY_LEFT = 'J', KEY_RIGHT = 'K', KEY_GAS = 'Y', KEY_BRAKE = 'U', KEY_HORN = 'B', KEY_FLASH = 'G';

// The local driver's keys at a race tick: full throttle from the green
// light with a weave, a lift and a stab of the brake every few seconds, the
// horn and the lights now and then.
void ScriptKeys(uint32_t tick) {
  const int t = (int)tick;
  KeyStates[KEY_GAS] = t >= 560 && (t % 700) < 560;
  KeyStates[KEY_BRAKE] = t >= 560 && (t % 700) >= 600 && (t % 700) < 640;
  KeyStates[KEY_LEFT] = t >= 900 && (t % 500) < 40;
  KeyStates[KEY_RIGHT] = t >= 900 && (t % 500) >= 250 && (t % 500) < 290;
  KeyStates[KEY_HORN] = (t % 400) < 30;
  KeyStates[KEY_FLASH] = (t % 333) < 10;
}

void ReleaseKeys() {
  for (int key : {KEY_LEFT, KEY_RIGHT, KEY_GAS, KEY_BRAKE, KEY_HORN, KEY_FLASH}) KeyStates[key] = 0;
}

std::vector<std::string> StatusLines;
void RecordStatus(const char* text, float, float, uint32_t, int) { StatusLines.push_back(text); }

class SprRace : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    InitNamedColours();
    ResetSprState();
    ReplayOutOfSync = 0;
    ClearMissingSkins();
    Config.controlType = 0;
    Config.steerKb = 1;
    DefaultControlMap();
    AssignControlKey(ACCELERATE_CONTROL, KEY_GAS);
    AssignControlKey(BRAKE_CONTROL, KEY_BRAKE);
    ReleaseKeys();
    savedDrawer_ = StatusLineDrawer;
  }
  void TearDown() override {
    ReleaseKeys();
    StatusLineDrawer = savedDrawer_;
    ResetSprState();
    ReplayOutOfSync = 0;
    RaceTest::TearDown();
  }

  // The kit's default track as the program loads it, named as the race
  // settings name it.
  World* Track() {
    World* track = LoadKitTrack(0, folder_->path() + "/data");
    snprintf(Config.mapName, sizeof Config.mapName, "%s", TrackNames[0]);
    snprintf(RaceTrackName, sizeof RaceTrackName, "%s", TrackNames[0]);
    RaceTrackConfig = 1;
    RaceReversed = 0;
    return track;
  }

  // Three AI drivers and the local driver in the rig's session.
  static void AddLocalDriver(RaceRig& rig) {
    RaceSession* s = rig.session();
    snprintf(s->trackName, sizeof s->trackName, "%s", TrackNames[0]);
    s->config = 1;
    PlayerInfo info = Info("^1Local ^7Driver", 0, PLAYER_LOCAL_HUMAN, LOCAL_SLOT + 1);
    info.flags = PLAYER_AI_FLAGS;
    info.pitOptions[0] = 50;
    memcpy(info.plate, "LOCAL 1", 7);
    DriverSlot* slot = s->AddSlot(info);
    ASSERT_NE(slot, nullptr);
    slot->setup.BuildOwn();
  }

  // Frames of frameMs (one step each at 10 ms) until the race clock
  // reaches `tick` or `stop` says so; the fold of the cars at the clock of
  // each frame's end (0 for clocks no frame ended at).
  template <typename Stop>
  static void RunTo(RaceRig& rig, uint32_t tick, std::vector<uint32_t>* folds, Stop stop, int frameMs = 10) {
    for (int guard = 0; guard < 20000 && CurrentRaceSession && CurrentRaceSession->stepClock < tick; ++guard) {
      ScriptKeys(CurrentRaceSession->stepClock);
      rig.Frame(frameMs);
      if (!CurrentRaceSession) return;
      const uint32_t clock = CurrentRaceSession->stepClock;
      if (folds) {
        if (folds->size() <= clock) folds->resize(clock + 1);
        (*folds)[clock] = FoldCars(CurrentRaceSession);
      }
      if (stop()) return;
    }
  }

  // Records a race of `ticks` through the race view; the replay is kept
  // as the race's end keeps it ("SPR Auto Save" 2) and its name returned.
  // Each car is at least `underWay` m from its start position by the end.
  std::string RecordRace(uint32_t ticks, std::vector<uint32_t>* folds, double underWay = 30.0) {
    World* track = Track();
    EXPECT_NE(track, nullptr);
    if (!track) return "";
    Config.sprAutoSave = 2;
    RaceRig rig(AI_CARS, 1, 12.0f, KIT_CLASS_TYPES[1], track);
    AddLocalDriver(rig);
    RaceView* view = rig.Create();
    EXPECT_NE(view, nullptr);
    EXPECT_TRUE(SpReplayRecording);
    EXPECT_EQ(view->OwnCar, rig.session()->slots[LOCAL_SLOT].car);
    RunTo(rig, ticks, folds, [] { return false; });
    // The cars drove: each is under way.
    for (int i = 0; i <= LOCAL_SLOT; ++i) {
      const Car* car = rig.session()->slots[i].car;
      const double dx = (car->position.x - rig.session()->startPositions[i][0]) / 65536.0;
      const double dy = (car->position.y - rig.session()->startPositions[i][1]) / 65536.0;
      EXPECT_GT(dx * dx + dy * dy, underWay * underWay) << i;
    }
    EXPECT_EQ(CountLines("Replay is not being recorded"), 0);
    ReleaseKeys();
    ClearMessageLines();
    RaceView::Stop(view);
    rig.Frame(10);
    EXPECT_EQ(CurrentRaceView, nullptr);
    EXPECT_FALSE(SpReplayRecording);
    return SprReplay.name;
  }

  struct Playback {
    std::vector<uint32_t> folds;
    uint32_t endClock = 0;   // the clock when the end record was reached; 0 never
    bool outOfStep = false;
    std::vector<std::string> status;
  };

  // Opens data\spr\<name>.spr as the entry page does, in a fresh session on
  // a freshly loaded track, and plays it in a menu-replay race view to its
  // end record (or until it goes out of step), in frames of frameMs.
  Playback Play(const std::string& name, int frameMs = 10) {
    Playback result;
    World* track = Track();
    EXPECT_NE(track, nullptr);
    if (!track) return result;
    RaceRig rig(0, 1, 12.0f, KIT_CLASS_TYPES[1], track);
    if (SprOpen(rig.host(), name.c_str(), 1) != 0 || !SprReadRest(rig.host())) {
      ADD_FAILURE() << "the replay does not open: " << PendingMessageBox.text;
      CurrentRaceSession = rig.session();
      return result;
    }
    EXPECT_NE(CurrentRaceSession, rig.session());
    GameState = GAME_REPLAY;
    RaceView* view = rig.Create(RACE_VIEW_MENU_REPLAY);
    EXPECT_NE(view, nullptr);
    EXPECT_TRUE(view->ReplayPlaying);
    EXPECT_FALSE(SpReplayRecording);
    RunTo(rig, 100000, &result.folds, [&] {
      if (view->ReplayOutOfSync) result.outOfStep = true;
      if (view->RestartReplayRequest && !result.endClock) result.endClock = CurrentRaceSession->stepClock;
      return result.outOfStep || result.endClock;
    }, frameMs);
    if (result.outOfStep) {
      // The steps stand still; the status line blinks its message.
      const uint32_t clock = CurrentRaceSession->stepClock;
      rig.Frame(10);
      rig.Frame(10);
      EXPECT_EQ(CurrentRaceSession->stepClock, clock);
      StatusLineDrawer = RecordStatus;
      StatusLines.clear();
      TotalTimeMs |= 1u << 10;
      DrawRaceStatusLine(view);
      result.status = StatusLines;
    }
    RaceView::Stop(view);
    rig.Frame(10);
    EXPECT_EQ(CurrentRaceView, nullptr);
    EXPECT_EQ(CurrentRaceSession, nullptr);   // the replay's own session went with its view
    CurrentRaceSession = rig.session();
    return result;
  }

  StatusTextDrawer savedDrawer_ = nullptr;
};

TEST_F(SprRace, ARaceRecordedThroughTheRaceViewPlaysBackBitForBitFromTheFile) {
  std::vector<uint32_t> recorded;
  const std::string name = RecordRace(RACE_TICKS, &recorded);
  ASSERT_EQ(recorded.size(), (size_t)RACE_TICKS + 1);
  // The race's end kept it under its automatic name without a word.
  EXPECT_EQ(name.rfind("Local Driver_AS1_" + std::string(CarCodes[FindCarByName(SelectedCar)]), 0), 0u) << name;
  for (const MessageLine& line : CurrentLines) EXPECT_EQ(strstr(line.text, "Saved SP replay"), nullptr) << line.text;
  const Bytes file = ReadWholeFile("data/spr/" + name + ".spr");
  ASSERT_GT(file.size(), 1168u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 9), (Bytes{'Z', 'V', 'R', 'S', 'P', 'R', 0, 250, 6}));
  EXPECT_EQ(file[131], AI_CARS + 1);
  // A check record at race clock 0, 256, ..., 2816; the end record last.
  std::vector<int> checks;
  const std::vector<sprtest::Record> records = sprtest::ParseRecords(file);
  for (const sprtest::Record& r : records)
    if (r.kind == SPR_CHECK) checks.push_back(r.tick);
  ASSERT_EQ(checks.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(checks[i], 256 * i);
  EXPECT_EQ(records.back().kind, SPR_END);
  EXPECT_EQ(records.back().at + 4, file.size());

  Playback played = Play(name);
  EXPECT_FALSE(played.outOfStep);
  // Every check record matched up to the end record, which follows the
  // last tick's controls.
  EXPECT_EQ(played.endClock, (uint32_t)RACE_TICKS);
  ASSERT_EQ(played.folds.size(), recorded.size());
  for (size_t clock = 1; clock < recorded.size(); clock += 250) EXPECT_EQ(played.folds[clock], recorded[clock]) << clock;
  EXPECT_EQ(played.folds.back(), recorded.back());
  // At three steps a frame the race is the same: nothing depends on the
  // frame rate.
  Playback fast = Play(name, 30);
  EXPECT_FALSE(fast.outOfStep);
  EXPECT_GE(fast.endClock, (uint32_t)RACE_TICKS);
  int compared = 0;
  for (size_t clock = 1; clock < recorded.size() && clock < fast.folds.size(); ++clock)
    if (fast.folds[clock]) {
      EXPECT_EQ(fast.folds[clock], recorded[clock]) << clock;
      ++compared;
    }
  EXPECT_GT(compared, 900);
  // The same in the sanitizer and the release builds. (Re-pinned when the
  // kit's cars were balanced with their drivers aboard,
  // and when the kit's body models took plain paint: their fitted shell
  // density moved in its last bits.)
  EXPECT_EQ(recorded.back(), 0xf78c04f1u) << std::hex << recorded.back();
}

TEST_F(SprRace, OneControlChangedInTheFileStopsThePlaybackWithTheOutOfStepLine) {
  // In 12 s an AI car that starts close behind a slower one holds back
  // behind it for a while: it is under way, but not yet far.
  RecordRace(1200, nullptr, 15.0);
  ASSERT_EQ(SprSaveAs("Tampered"), 1);
  Bytes file = ReadWholeFile("data/spr/Tampered.spr");
  // The local driver's throttle or steering, once the race is under way.
  bool changed = false;
  for (const sprtest::Record& r : sprtest::ParseRecords(file)) {
    if (r.kind != SPR_CONTROLS || r.argument != LOCAL_SLOT || r.tick < 700) continue;
    for (int k = 0; k < file[r.at + 4] && !changed; ++k) {
      unsigned char* item = &file[r.at + 4 + 4 * k];
      if (item[1] != CONTROL_STEER && item[1] != CONTROL_THROTTLE) continue;
      item[3] ^= 0x40;
      changed = true;
    }
    if (changed) break;
  }
  ASSERT_TRUE(changed);
  WriteWholeFile("data/spr/Tampered.spr", file);
  Playback played = Play("Tampered");
  EXPECT_TRUE(played.outOfStep);
  EXPECT_EQ(played.endClock, 0u);
  EXPECT_LT(played.folds.size(), 1200u);
  EXPECT_EQ(played.status, std::vector<std::string>{"replay OOS error"});
}

TEST_F(SprRace, KeyOnePlaysTheRaceBackAtOnceAndTheReplayLoops) {
  World* track = Track();
  ASSERT_NE(track, nullptr);
  Config.sprAutoSave = 1;
  RaceRig rig(AI_CARS, 1, 12.0f, KIT_CLASS_TYPES[1], track);
  AddLocalDriver(rig);
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  std::vector<uint32_t> recorded;
  RunTo(rig, 1500, &recorded, [] { return false; });
  ASSERT_EQ(recorded.size(), 1501u);

  int32_t key = '1';
  RaceView::Key(view, PAGE_EVENT_KEY, &key);
  // Kept under its automatic name, and played back at once in the same
  // view with the same cars.
  EXPECT_FALSE(SpReplayRecording);
  EXPECT_TRUE(view->ReplayPlaying);
  EXPECT_EQ(GameState, GAME_REPLAY);
  EXPECT_EQ(rig.session()->stepClock, 0u);
  int saved = 0;
  for (const MessageLine& line : CurrentLines) saved += strstr(line.text, "Saved SP replay") != nullptr;
  EXPECT_EQ(saved, 1);
  EXPECT_TRUE(std::filesystem::exists("data/spr/" + std::string(SprReplay.name) + ".spr")) << SprReplay.name;

  std::vector<uint32_t> played;
  uint32_t end = 0;
  auto stop = [&] {
    if (view->RestartReplayRequest && !end) end = rig.session()->stepClock;
    return view->ReplayOutOfSync || end;
  };
  RunTo(rig, 100000, &played, stop);
  EXPECT_FALSE(view->ReplayOutOfSync);
  EXPECT_EQ(end, 1500u);
  ASSERT_EQ(played.size(), recorded.size());
  EXPECT_EQ(played.back(), recorded.back());

  // The end starts it again.
  rig.Frame(10);
  EXPECT_EQ(CountLines("Replay restarted"), 1);
  EXPECT_TRUE(view->ReplayPlaying);
  played.clear();
  end = 0;
  RunTo(rig, 900, &played, stop);
  EXPECT_FALSE(view->ReplayOutOfSync);
  ASSERT_EQ(played.size(), 901u);
  EXPECT_EQ(played.back(), recorded[900]);
}

TEST_F(SprRace, TheKitReplayPlaysToItsEndRecord) {
  std::string error;
  ASSERT_EQ(WriteKitReplay(folder_->path(), &error), 1) << error;
  const Bytes file = ReadWholeFile(std::string("data/spr/") + KIT_REPLAY_NAME + ".spr");
  ASSERT_GT(file.size(), 1168u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 9), (Bytes{'Z', 'V', 'R', 'S', 'P', 'R', 0, 250, 6}));
  EXPECT_EQ(file[131], 3);
  // Nothing else of the race is left: it ran in a folder of its own.
  int entries = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_->path())) {
    entries += entry.is_regular_file();
    EXPECT_EQ(entry.path().filename().string().rfind(".zvr", 0), std::string::npos) << entry.path();
  }
  EXPECT_EQ(entries, 1);

  Playback played = Play(KIT_REPLAY_NAME);
  EXPECT_FALSE(played.outOfStep);
  EXPECT_EQ(played.endClock, (uint32_t)KIT_REPLAY_TICKS);
}

// The kit's replay cut in half, as a full disk or a broken download leaves
// it: opening it names the damaged file before any car is placed, instead
// of playing to the cut out of step.
TEST_F(SprRace, AReplayCutShortIsRefusedAsDamagedWhenOpened) {
  std::string error;
  ASSERT_EQ(WriteKitReplay(folder_->path(), &error), 1) << error;
  const std::string path = std::string("data/spr/") + KIT_REPLAY_NAME + ".spr";
  Bytes file = ReadWholeFile(path);
  file.resize(file.size() / 2);
  WriteWholeFile(path, file);
  World* track = Track();
  ASSERT_NE(track, nullptr);
  RaceRig rig(0, 1, 12.0f, KIT_CLASS_TYPES[1], track);
  ASSERT_EQ(SprOpen(rig.host(), KIT_REPLAY_NAME, 1), 0) << PendingMessageBox.text;
  EXPECT_EQ(SprReadRest(rig.host()), 0);
  EXPECT_EQ(std::string(PendingMessageBox.text),
            std::string("Corrupted file data\\spr\\") + KIT_REPLAY_NAME + ".spr");
  EXPECT_FALSE(SprReplay.reader.IsOpen());
  if (CurrentRaceSession != rig.session()) {
    delete CurrentRaceSession;
    CurrentRaceSession = rig.session();
  }
}

// The kit's multiplayer replay, written twice the same, played as the entry
// page plays one: opened over the loaded track, started, and stepped in a
// menu-replay race view until its end record ends the view. The two cars
// drive from their recorded positions and nothing goes wrong on the way.
TEST_F(SprRace, TheKitMultiplayerReplayPlaysToItsEndInARaceView) {
  std::string error;
  ASSERT_EQ(WriteKitMpReplay(folder_->path(), &error), 1) << error;
  const std::string path = std::string("data/mpr/") + KIT_MP_REPLAY_NAME + ".mpr";
  const Bytes file = ReadWholeFile(path);
  ASSERT_GT(file.size(), 2960u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 9), (Bytes{'Z', 'V', 'R', 'M', 'P', 'R', 0, 5, 8}));
  EXPECT_EQ(file[23], KIT_MP_REPLAY_DRIVERS);
  ASSERT_EQ(WriteKitMpReplay(folder_->path(), &error, KIT_REWRITE_ALL), 1) << error;
  EXPECT_TRUE(ReadWholeFile(path) == file) << "written again, the replay differs";
  // (Re-pinned when the kit's cars were balanced with their drivers aboard:
  // the kit's replay is driven again by the new cars; again when the kit's
  // body models took plain paint, which moved their fitted shell density.)
  EXPECT_EQ(Crc32(file.data(), (int)file.size()), 0x874338f3u) << std::hex << Crc32(file.data(), (int)file.size());
  // The last record's frame: the records run to the end record, which
  // closes the file (4 bytes: frame 0, kind 255, connection 0).
  ASSERT_EQ(Bytes(file.end() - 4, file.end()), (Bytes{0, 0, 255, 0}));

  World* track = Track();
  ASSERT_NE(track, nullptr);
  RaceRig rig(0, 1, 12.0f, KIT_CLASS_TYPES[1], track);
  ClearMessageLines();
  ASSERT_EQ(MprOpen(rig.host(), KIT_MP_REPLAY_NAME), 0) << PendingMessageBox.text;
  ASSERT_EQ(MprReadStart(rig.host()), 1) << PendingMessageBox.text;
  RaceSession* played = CurrentRaceSession;
  ASSERT_NE(played, rig.session());
  ASSERT_EQ(played->slotCount, KIT_MP_REPLAY_DRIVERS);
  GameState = GAME_RACING;
  RaceView* view = rig.Create(RACE_VIEW_MENU_REPLAY);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(MprRecording, 0);
  uint32_t lastClock = 0;
  double start[KIT_MP_REPLAY_DRIVERS][2] = {}, furthest[KIT_MP_REPLAY_DRIVERS] = {};
  bool placed = false;
  for (int guard = 0; guard < 4 * KIT_MP_REPLAY_TICKS && CurrentRaceView == view; ++guard) {
    rig.Frame(10);
    if (CurrentRaceView != view || CurrentRaceSession != played) break;
    lastClock = played->stepClock;
    for (int i = 0; i < KIT_MP_REPLAY_DRIVERS; ++i) {
      const Car* car = played->slots[i].car;
      ASSERT_NE(car, nullptr);
      const double x = car->position.x / 65536.0, y = car->position.y / 65536.0;
      if (!placed) {
        start[i][0] = x;
        start[i][1] = y;
      }
      furthest[i] = std::max(furthest[i], std::hypot(x - start[i][0], y - start[i][1]));
    }
    placed = true;
  }
  EXPECT_EQ(CurrentRaceView, nullptr) << "the replay never ended";
  EXPECT_EQ(MultiplayerReplayPlaying, 0);
  EXPECT_GE(lastClock, (uint32_t)KIT_MP_REPLAY_TICKS - MPR_WRITE_BEHIND - 200);
  EXPECT_LE(lastClock, (uint32_t)KIT_MP_REPLAY_TICKS);
  for (int i = 0; i < KIT_MP_REPLAY_DRIVERS; ++i) EXPECT_GT(furthest[i], 30.0) << i;
  EXPECT_EQ(CountLines("Corrupted file"), 0);
  EXPECT_EQ(CountLines("Unknown MPR packet type"), 0);
  if (CurrentRaceSession != rig.session()) {
    delete CurrentRaceSession;
  }
  CurrentRaceSession = rig.session();
}

// The kit's multiplayer race is the same race whatever the process did
// before it: recorded by the kit program in a process of its own (its
// single-player race already there, so this race is the process's first),
// and recorded here after a single-player race and another hosted race in
// a process whose last session was a guest's.
TEST_F(SprRace, TheKitMultiplayerRaceIsTheSameInAFreshProcessAndAfterOtherRaces) {
  TempFolder fresh;
  std::filesystem::create_directories(fresh.path() + "/data/spr");
  WriteWholeFile(fresh.path() + "/data/spr/" + KIT_REPLAY_NAME + ".spr", Bytes{1});
  const std::string command =
      "'" + std::string(ZVR_BINARY_DIR) + "/zvr-datakit' '" + fresh.path() + "' >/dev/null 2>&1";
  ASSERT_EQ(system(command.c_str()), 0) << command;
  const std::string name = std::string("/data/mpr/") + KIT_MP_REPLAY_NAME + ".mpr";
  const Bytes alone = ReadWholeFile(fresh.path() + name);
  ASSERT_GT(alone.size(), 2960u);

  std::string error;
  MultiplayerHostFlag = 0;
  ASSERT_EQ(WriteKitReplay(folder_->path(), &error), 1) << error;
  for (int race = 0; race < 2; ++race) {
    ASSERT_EQ(WriteKitMpReplay(folder_->path(), &error, KIT_REWRITE_ALL), 1) << error;
    const Bytes here = ReadWholeFile(folder_->path() + name);
    EXPECT_TRUE(here == alone) << "race " << race << ": " << std::hex << Crc32(here.data(), (int)here.size())
                               << " against " << Crc32(alone.data(), (int)alone.size());
  }
}

}  // namespace

// Races of five AI drivers through the kit's coned start straight, each
// played back at once with key 1 in the same race view: the playback starts
// from the state the recording started from (the cones where the layout put
// them, whatever the race knocked over), so it stays in step to its end.
// Ten races, each a test of its own: together they run for minutes.
class SprInstantReplay : public SprRace, public ::testing::WithParamInterface<int> {};

TEST_P(SprInstantReplay, TheInstantReplayOfEachRaceStaysInStepToItsEnd) {
  constexpr int CARS = 5;
  constexpr uint32_t TICKS = 3000;
  const int race = GetParam();
  World* track = Track();
  ASSERT_NE(track, nullptr);
  Config.sprAutoSave = 1;
  RaceRig rig(0, 1, 12.0f, KIT_CLASS_TYPES[1], track);
  ASSERT_EQ(AddKitLayout("AS1_cones"), 1);
  ASSERT_GT(track->layoutObjectCount, 0);
  snprintf(rig.session()->trackName, sizeof rig.session()->trackName, "%s", TrackNames[0]);
  rig.session()->config = 1;
  // Each race its own: the drivers' setups and the shared generator differ.
  for (int i = 0; i < CARS; ++i) rig.AddAi(i)->setup.BuildForAi((i + race) % 12);
  RollingRandom = (uint32_t)(race * 7919) & 0xFFFF;
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  std::vector<uint32_t> recorded;
  RunTo(rig, TICKS, &recorded, [] { return false; });
  ASSERT_EQ(recorded.size(), TICKS + 1);

  int32_t key = '1';
  RaceView::Key(view, PAGE_EVENT_KEY, &key);
  ASSERT_TRUE(view->ReplayPlaying);
  std::vector<uint32_t> played;
  uint32_t end = 0;
  RunTo(rig, 100000, &played, [&] {
    if (view->RestartReplayRequest && !end) end = rig.session()->stepClock;
    return view->ReplayOutOfSync || end;
  });
  EXPECT_FALSE(view->ReplayOutOfSync) << "at " << rig.session()->stepClock;
  EXPECT_EQ(end, TICKS);
  ASSERT_EQ(played.size(), recorded.size());
  EXPECT_EQ(played.back(), recorded.back());
}

INSTANTIATE_TEST_SUITE_P(Races, SprInstantReplay, ::testing::Range(0, 10));

namespace {

// The kit's cone lane on the start straight and a row of cones across the
// road `ahead` metres in front of the grid, as records of the kit's own
// height byte (the road's design height, a hair above the ground the
// probe finds): the row is where the cars meet cones.
int AddConesAcrossTheRoad(World* world, int count, double ahead) {
  if (AddKitLayout("AS1_cones") != 1) return 0;
  LayoutObjectRecord kit;
  if (!LayoutRecordAt(0, &kit)) return 0;
  FixedVector start;
  float heading;
  world->GetStartPosition(&start, &heading, 0, 0, 1, nullptr);
  const TrackPath* path = world->currentPath;
  int nearest = 0;
  double best = 1e30;
  for (int i = 0; i < path->nodeCount; ++i) {
    const double dx = (path->nodes[i].position.x - start.x) / 65536.0, dy = (path->nodes[i].position.y - start.y) / 65536.0;
    if (dx * dx + dy * dy < best) {
      best = dx * dx + dy * dy;
      nearest = i;
    }
  }
  const PathNode& node = path->nodes[nearest];
  const double fx = node.direction[0], fy = node.direction[1];
  const double width = node.rightEdge - node.leftEdge;
  int needsBody = 0, added = 0;
  for (int k = 0; k < count; ++k) {
    const double lateral = node.leftEdge + width * (k + 0.5) / count;
    const double x = start.x / 65536.0 + fx * ahead + fy * lateral, y = start.y / 65536.0 + fy * ahead - fx * lateral;
    LayoutObjectRecord r = kit;
    r.x = (int16_t)std::lround(x * 16.0);
    r.y = (int16_t)std::lround(y * 16.0);
    added += AddLayoutObject(r, 0, 0, &needsBody);
  }
  return added;
}

struct ConePlace {
  Fixed x, y;
  float height, pitch, roll;
  bool operator==(const ConePlace&) const = default;
};

std::vector<ConePlace> LayoutPlaces(const World* world) {
  std::vector<ConePlace> places;
  for (int i = world->objectCount - world->layoutObjectCount; i < world->objectCount; ++i) {
    const PlacedObject* o = static_cast<const PlacedObject*>(world->objects[i]);
    places.push_back({o->x, o->y, o->height, o->pitch, o->roll});
  }
  return places;
}

}  // namespace

// Five AI drivers on the kit's cone lane with a row of cones across the
// road ahead of the grid, which they knock over; the replay saved after
// 30 s and opened afresh on a freshly loaded track stands every cone where
// the race's stood, and plays in step to its end record.
TEST_F(SprRace, ASavedReplayOfCarsKnockingConesOverPlaysInStepWhenOpenedAfresh) {
  constexpr int CARS = 5;
  constexpr uint32_t TICKS = 3000;
  std::string name;
  std::vector<ConePlace> raced;
  std::vector<uint32_t> recorded;
  {
    World* track = Track();
    ASSERT_NE(track, nullptr);
    Config.sprAutoSave = 1;
    RaceRig rig(0, 1, 12.0f, KIT_CLASS_TYPES[1], track);
    ASSERT_EQ(AddConesAcrossTheRoad(track, 16, 60.0), 16);
    raced = LayoutPlaces(track);
    snprintf(rig.session()->trackName, sizeof rig.session()->trackName, "%s", TrackNames[0]);
    rig.session()->config = 1;
    for (int i = 0; i < CARS; ++i) rig.AddAi(i)->setup.BuildForAi(i % 12);
    RaceView* view = rig.Create();
    ASSERT_NE(view, nullptr);
    std::vector<uint8_t> knocked(track->objectCount, 0);
    RunTo(rig, TICKS, &recorded, [&] {
      for (int i = track->objectCount - track->layoutObjectCount; i < track->objectCount; ++i)
        knocked[i] |= static_cast<PlacedObject*>(track->objects[i])->displaced;
      return false;
    });
    EXPECT_GE(std::count(knocked.begin(), knocked.end(), 1), 3) << "the cars knocked over too few cones";
    SprStop();
    ASSERT_EQ(SprSaveAs("Cones"), 1);
    name = SprReplay.name;
    RaceView::Stop(view);
    rig.Frame(10);
  }
  // The replay's own layout, read on a fresh track, is the race's.
  World* track = Track();
  ASSERT_NE(track, nullptr);
  {
    RaceRig rig(0, 1, 12.0f, KIT_CLASS_TYPES[1], track);
    ASSERT_EQ(SprOpen(rig.host(), name.c_str(), 1), 0) << PendingMessageBox.text;
    ASSERT_EQ(SprReadRest(rig.host()), 1) << PendingMessageBox.text;
    EXPECT_TRUE(LayoutPlaces(track) == raced);

    SprStop();
    delete CurrentRaceSession;
    CurrentRaceSession = rig.session();
  }
  Playback played = Play(name);
  EXPECT_FALSE(played.outOfStep) << "at " << played.folds.size() - 1;
  EXPECT_EQ(played.endClock, TICKS);
  ASSERT_EQ(played.folds.size(), recorded.size());
  EXPECT_EQ(played.folds.back(), recorded.back());
}
