// The race status line through a recording drawer: each line of the
// priority list with its text, colour and size.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/colours.h"
#include "net/session.h"
#include "net/votes.h"
#include "state/gamestate.h"
#include "race/racecontrol.h"
#include "state/racesession.h"
#include "race/raceview.h"
#include "race/racestatus.h"
#include "screens/optionsroot.h"
#include "vehicle/car.h"
#include "world/world.h"
#include "tools/testing/observers.h"

namespace {

// Puts DrawRaceStatusLine into one situation after another and compares what it hands to the
// drawer. The fixture installs Record as StatusLineDrawer and builds a session, a car and a view
// that by themselves give no line. A test then changes a few fields or globals and calls Draw,
// which empties Recorded, runs the status line and returns the recorded calls in drawing order.
// Many of the inputs are globals, so a case needs SetUp before it and TearDown after it. An empty
// result means that nothing was drawn, and two entries are an upper line followed by its lower
// one.
struct Drawn {
  std::string text;
  float size;
  uint32_t colour;
  int lower;
};
// At file level because Record is a free function with no object to keep its calls in.
std::vector<Drawn> Recorded;

// Copies the text into a std::string, so an entry stays valid whatever the caller does with its
// buffer afterwards. The height is dropped and therefore goes unchecked.
void Record(const char* text, float size, float height, uint32_t colour, int lower) {
  (void)height;
  Recorded.push_back({text, size, colour, lower});
}

// The starting state is a running offline race seen from the player's own car, for which the case
// "own car, nothing to say" expects no line. Whatever a test gets drawn thus comes from the fields
// it changed itself.
class StatusLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Undoes the Config changes of an earlier case, such as milesKm and checkpointText, which
    // TearDown leaves alone.
    SetConfigDefaults();
    StatusLineDrawer = Record;
    Recorded.clear();
    ClearVotes();
    GamePaused = 0;
    // Bit 10 of the clock is clear at 0, so a blinking line is in its dark half unless a case
    // moves the clock.
    TotalTimeMs = 0;
    ShowInterface = 1;
    OptionsTabOpen = 0;
    RunMode = RUN_NORMAL;
    ViewType = 3;
    SessionType = 1;
    session_ = new RaceSession();
    CurrentRaceSession = session_;
    PlayerInfo info = {};
    // The name comes back in the text "Riding with Alex".
    snprintf(info.name, sizeof info.name, "Alex");
    session_->AddSlot(info)->car = car_ = new Car();
    // The code 5 is drawn as "5 laps", while the cases below expect 192 to read "2 hours" and 0
    // "hot lapping".
    session_->raceLengthCode = 5;
    session_->started = 1;
    // Late enough that the track line is no longer drawn. The cases that want that line set the
    // clock back to 0 or 399.
    session_->stepClock = 1000;
    view_ = new RaceView();
    // Both must be the same car here, since a view without its own car draws the "Riding with"
    // line.
    view_->OwnCar = view_->ViewedCar = car_;
  }
  void TearDown() override {
    // Null unless the case called MakeWorld, and deleting null does nothing.
    delete CurrentWorld;
    CurrentWorld = nullptr;
    // SetUp does not touch these three, so a value left here would carry over into the next case.
    MultiplayerActive = 0;
    ActiveHostFlags = 0;
    LessonState = 0;
    // The slot holds the car, so it is released through the session while that still exists. The
    // fixture never deletes car_ itself.
    session_->ReleaseCars();
    delete session_;
    CurrentRaceSession = nullptr;
    delete view_;
    ClearVotes();
    GamePaused = 0;
    RunMode = RUN_NORMAL;
    ViewType = 0;
  }

 public:
  // A world with a named configuration and weather, wind 10 m/s.
  World* MakeWorld() {
    // The world is left in CurrentWorld for TearDown to delete, so call this at most once per
    // case: a second call would lose the first world.
    World* w = new World();
    CurrentWorld = w;
    w->configs = new TrackConfig[1];
    w->configCount = 1;
    // Configurations are numbered from 1: config 1 is configs[0], whose name "Club" the track line
    // shows.
    w->config = 1;
    snprintf(w->configs[0].name, sizeof w->configs[0].name, "Club");
    w->lightSchemes = new LightScheme[1]();
    w->lightSchemeCount = 1;
    snprintf(w->lightSchemes[0].name, sizeof w->lightSchemes[0].name, "Sunny");
    // Drawn as 36 km/h (10 x 3.6) or 22 mph (10 x 2.237 = 22.37, without the fraction).
    w->meanWindStrength = 10.0f;
    return w;
  }
  // The car shows its last time 5 s into a lap after finishing one.
  void Timed(int hundredths) {
    car_->lapsDone = 1;
    car_->lapStartStep = 0;
    // A step is a hundredth of a second, so 500 steps after lapStartStep make the 5 s. lastTime
    // counts hundredths too: 6543 is 65.43 s, drawn as 1:05.43.
    car_->stepCounter = 500;
    car_->lastTime = hundredths;
  }
  // Clears first, so that a test may draw repeatedly and get the lines of the latest call alone.
  std::vector<Drawn> Draw() {
    Recorded.clear();
    DrawRaceStatusLine(view_);
    return Recorded;
  }

 public:
  // Public because the cases reach them through a StatusLine pointer, and C++ refuses a derived
  // test class protected access through a pointer to its base. SetUp replaces the objects, so a
  // case must read these afresh and not keep an old pointer.
  RaceSession* session_ = nullptr;
  Car* car_ = nullptr;
  RaceView* view_ = nullptr;
};

// The grey of the ordinary lines; the flags and the wrong way warning have colours of their own.
const uint32_t Split = PackColourXRGB(200, 200, 200);
const float Upper = STATUS_UPPER_SIZE, Lower = STATUS_LOWER_SIZE;

TEST_F(StatusLine, EachLineInItsPlaceWithItsColourAndSize) {
  // The setter gets the fixture as an argument because it runs later, on objects that do not exist
  // yet when the table is built. The name in what is printed when a check fails.
  struct Case {
    const char* what;
    std::function<void(StatusLine*)> set;
    std::vector<Drawn> expected;
  };
  // Times are given in steps of a hundredth of a second. Countdowns go up to the next second: a
  // vote at 250 shows 3 and one at 120 shows 2, and a start 1000 - 750 = 250 steps away shows 3.
  // The time of a pit stop is cut off instead: 2534 - 1300 = 1234 steps show 12.
  const Case cases[] = {
      {"a decided vote", [](StatusLine*) { DecidedVoteKind = RACE_VOTE_END, DecidedVoteCountdown = 250; },
       {{"Race ENDS : 3", Upper, Split, 0}}},
      {"a restart vote in a race", [](StatusLine*) { DecidedVoteKind = RACE_VOTE_RESTART; },
       {{"Race RESTARTS : 1", Upper, Split, 0}}},
      {"a qualify vote in a race", [](StatusLine*) { DecidedVoteKind = RACE_VOTE_QUALIFY, DecidedVoteCountdown = 120; },
       {{"Qualifying STARTS : 2", Upper, Split, 0}}},
      {"out of sync, blink on", [](StatusLine* t) { t->view_->ReplayOutOfSync = 1, TotalTimeMs = 1024; },
       {{"replay OOS error", Upper, Split, 0}}},
      {"paused, blink on", [](StatusLine*) { GamePaused = 1, TotalTimeMs = 0x400 | 7; },
       {{"paused", Upper, Split, 0}}},
      {"paused, blink off shows the next line", [](StatusLine* t) { GamePaused = 1, t->car_->parked = 1; },
       {{"RETIRED", Upper, Split, 0}}},
      {"the world loading, before the race starts",
       [](StatusLine* t) {
         // The loader's text takes the place of "no cars in race", which the next case expects
         // from started = 0 without a world.
         World* w = t->MakeWorld();
         w->loaderState = 5;
         w->SetStatusText("Loading objects");
         t->session_->started = 0;
       },
       {{"Loading objects", Upper, Split, 0}}},
      {"not started", [](StatusLine* t) { t->session_->started = 0; }, {{"no cars in race", Upper, Split, 0}}},
      {"not started, dedicated", [](StatusLine* t) { t->session_->started = 0, RunMode = 2; }, {}},
      {"wrong way", [](StatusLine* t) { t->car_->wrongWaySteps = 3; },
       {{"WARNING : WRONG WAY", Upper, PackColourXRGB(255, 0, 0), 0}}},
      {"status text", [](StatusLine* t) { snprintf(t->view_->StatusText, 64, "LAP 2"); },
       {{"LAP 2", Upper, Split, 0}}},
      {"yellow flag", [](StatusLine* t) { t->view_->YellowFlagSteps = 40; },
       {{"YELLOW FLAG", Upper, PackColourXRGB(255, 255, 120), 0}}},
      {"blue flag", [](StatusLine* t) { t->view_->BlueFlagSteps = 1; },
       {{"BLUE FLAG", Upper, PackColourXRGB(80, 80, 255), 0}}},
      {"pit stop at work",
       [](StatusLine* t) { t->car_->pitWorkStage = 5, t->car_->stepCounter = 2534, t->car_->slowStep = 1300; },
       {{"PIT STOP : 12", Upper, Split, 0}, {"LEFT FRONT TYRE CHANGE", Lower, Split, 1}}},
      {"pit stop refuelling", [](StatusLine* t) { t->car_->pitWorkStage = 17; },
       {{"PIT STOP : 0", Upper, Split, 0}, {"REFUELLING", Lower, Split, 1}}},
      {"pit stop done after a penalty",
       [](StatusLine* t) {
         // The penalty decides the word in brackets here. In the two cases after this one workMask
         // does: 0x30 gives "finished" and 2 gives "no work".
         t->car_->pitWorkStage = 1, t->car_->pitLaneState = 4, t->car_->penaltyState = 3;
         t->car_->stepCounter = 1200;
       },
       {{"PIT STOP [penalty] : 12", Upper, Split, 0}}},
      {"pit stop done after its work",
       [](StatusLine* t) { t->car_->pitWorkStage = 1, t->car_->pitLaneState = 4, t->car_->workMask = 0x30; },
       {{"PIT STOP [finished] : 0", Upper, Split, 0}}},
      {"pit stop done without work",
       [](StatusLine* t) { t->car_->pitWorkStage = 1, t->car_->pitLaneState = 4, t->car_->workMask = 2; },
       {{"PIT STOP [no work] : 0", Upper, Split, 0}}},
      {"remote car in the pits", [](StatusLine* t) { t->car_->remote = 1, t->car_->remotePitStop = 1; },
       {{"PIT STOP", Upper, Split, 0}}},
      {"a timing message",
       [](StatusLine* t) { t->Timed(6543), snprintf(t->car_->statusText, 32, "Split 2"); },
       {{"Split 2 in 1:05.43", Upper, Split, 0}}},
      {"a split time", [](StatusLine* t) { t->Timed(6543), Config.checkpointText = 1; },
       {{"split time 1:05.43", Upper, Split, 0}}},
      {"a lap time", [](StatusLine* t) { t->Timed(6543), Config.checkpointText = 1, t->car_->timingShown = 1; },
       {{"lap time 1:05.43", Upper, Split, 0}}},
      {"times hidden", [](StatusLine* t) { t->Timed(6543), Config.checkpointText = 0; }, {}},
      {"drive-through", [](StatusLine* t) { t->car_->penaltyState = 1; },
       {{"DRIVE-THROUGH PENALTY", Upper, Split, 0}}},
      {"30 s penalty", [](StatusLine* t) { t->car_->penaltyState = 5; },
       {{"30 SECOND TIME PENALTY", Upper, Split, 0}}},
      {"stop-go penalty", [](StatusLine* t) { t->car_->penaltyState = 4; }, {{"STOP-GO PENALTY", Upper, Split, 0}}},
      {"45 s penalty", [](StatusLine* t) { t->car_->penaltyState = 6; },
       {{"45 SECOND TIME PENALTY", Upper, Split, 0}}},
      {"the track line at the start", [](StatusLine* t) { t->session_->stepClock = 399; },
       {{": 5 laps", Upper, Split, 0}, {"wind speed 0 mph", Lower, Split, 1}}},
      {"the whole track line",
       [](StatusLine* t) {
         // Turns on the optional parts together: "[reversed]", the weather in brackets, km/h
         // through milesKm, and the pit stop notice, for which the case sets flag 0x40 in a
         // multiplayer session.
         t->MakeWorld()->reversed = 1;
         t->session_->stepClock = 0;
         Config.milesKm = 1;
         MultiplayerActive = 1, ActiveHostFlags = 0x40;
       },
       {{"Club [reversed] : 5 laps (Sunny)", Upper, Split, 0},
        {"Pit stop required : wind speed 36 km/h", Lower, Split, 1}}},
      {"the track line of a replay: no weather",
       [](StatusLine* t) { t->MakeWorld(), t->session_->stepClock = 0, t->view_->ReplayPlaying = 1; },
       {{"Club: 5 laps", Upper, Split, 0}, {"wind speed 22 mph", Lower, Split, 1}}},
      {"a long race", [](StatusLine* t) { t->session_->raceLengthCode = 192, t->session_->stepClock = 0; },
       {{": 2 hours", Upper, Split, 0}, {"wind speed 0 mph", Lower, Split, 1}}},
      {"a one-minute qualifying",
       [](StatusLine* t) { SessionType = 2, t->session_->qualifyMinutes = 1, t->session_->stepClock = 0; },
       {{": 1 min qualifying", Upper, Split, 0}, {"wind speed 0 mph", Lower, Split, 1}}},
      {"a lesson", [](StatusLine* t) { LessonState = 2, t->session_->stepClock = 0; },
       {{": training", Upper, Split, 0}, {"wind speed 0 mph", Lower, Split, 1}}},
      {"hot lapping", [](StatusLine* t) { t->session_->raceLengthCode = 0, t->session_->stepClock = 0; },
       {{": hot lapping", Upper, Split, 0}, {"wind speed 0 mph", Lower, Split, 1}}},
      {"the seconds to a layout start, rounded up",
       [](StatusLine* t) { t->car_->armedStartStep = 1000, t->car_->stepCounter = 750; },
       {{"Ready : 3", Upper, Split, 0}}},
      {"the start lights in qualifying",
       [](StatusLine* t) { SessionType = 2, t->MakeWorld()->startLightState = 1; },
       {{"Ready : 3", Upper, Split, 0}}},
      {"qualifying once the lights are green",
       [](StatusLine* t) { SessionType = 2, t->MakeWorld()->startLightState = 4; }, {}},
      {"riding with another driver", [](StatusLine* t) { t->view_->OwnCar = nullptr; },
       {{"Riding with Alex", Upper, Split, 0}}},
      {"own car, nothing to say", [](StatusLine*) {}, {}},
      {"options open", [](StatusLine*) { OptionsTabOpen = 1, DecidedVoteKind = 1; }, {}},
  };
  for (const Case& c : cases) {
    // The test framework has already run SetUp once and will run TearDown once more at the end.
    // Tearing down first keeps the pairs matched, so no case inherits globals or leaks objects.
    TearDown();
    SetUp();
    c.set(this);
    std::vector<Drawn> got = Draw();
    // Stops the test on a wrong count, because the loop below indexes both lists by the same i.
    // The message reads got[0] only when there is one.
    ASSERT_EQ(got.size(), c.expected.size()) << c.what << (got.empty() ? "" : ": " + got[0].text);
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.expected[i].text) << c.what;
      EXPECT_EQ(got[i].size, c.expected[i].size) << c.what;
      EXPECT_EQ(got[i].colour, c.expected[i].colour) << c.what;
      EXPECT_EQ(got[i].lower, c.expected[i].lower) << c.what;
    }
  }
}

TEST_F(StatusLine, WrongWayNamesTheActionThatFollows) {
  const char* const words[4] = {"WARNING : WRONG WAY", "WARNING : WRONG WAY - KICK", "WARNING : WRONG WAY - BAN",
                                "WARNING : WRONG WAY - SPECTATE"};
  car_->wrongWaySteps = 1;
  for (int action = 0; action <= 3; ++action) {
    // Byte 2 of the record picks the ending: 0 none, 1 kick, 2 ban, 3 spectate. The warning itself
    // needs wrongWaySteps above 0, and drawing does not use that up, so it is set once before the
    // loop.
    car_->wrongWayRecord[2] = (uint8_t)action;
    std::vector<Drawn> got = Draw();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, words[action]);
    EXPECT_EQ(got[0].colour, PackColourXRGB(255, 0, 0));
  }
}

TEST_F(StatusLine, ThePauseBlinksByBitTenOfTheClock) {
  GamePaused = 1;
  // Gives the dark half of the blink a line to fall through to, so that exactly one line is
  // expected at each clock value.
  car_->parked = 1;
  // Both sides of each edge: the bit is clear at 0 and 1023, set from 1024 to 2047, clear again at
  // 2048 and set at 3072 (2048 + 1024). "paused" is thus lit for 1024 ms out of 2048.
  for (uint32_t ms : {0u, 1023u, 1024u, 2047u, 2048u, 3072u}) {
    TotalTimeMs = ms;
    std::vector<Drawn> got = Draw();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, (ms & 1024) ? "paused" : "RETIRED") << ms;
  }
}

}  // namespace
