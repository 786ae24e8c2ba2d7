// The track selection: the requests it sends to the host, the configuration
// and weather buttons of a world, and the lap length line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "net/hostrequests.h"
#include "state/racesettings.h"
#include "race/tests/racetest.h"
#include "screens/trackselect.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "world/path.h"
#include "world/world.h"
#include "tools/testing/observers.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Packets caught on their way to the host, in sending order. Global because the observer is a
// plain function with no fixture to reach; SetUp empties it, so one test's requests never count in
// the next.
std::vector<Bytes> ToHost;
// Takes a copy of the bytes, so a packet can still be compared after the call that sent it.
// Packets from a sender other than 0 are dropped.
void RecordToHost(const uint8_t* packet, int length, int sender) {
  if (sender == 0) ToHost.emplace_back(packet, packet + length);
}

// The expected packet, compared whole, so the unused tail must be zero too. Request(2, 1, 3,
// "Bramwell") is 10, 2, 1, 3, the eight letters from byte 4, then 24 zeros. The name's length is
// not checked: over 32 characters would write past the end.
Bytes Request(int config, int reversed, int weather, const char* track) {
  Bytes b(36, 0);
  b[0] = 10;
  b[1] = (uint8_t)config;
  b[2] = (uint8_t)reversed;
  b[3] = (uint8_t)weather;
  memcpy(b.data() + 4, track, strlen(track));
  return b;
}

// Starts from Bramwell, configuration 2, reversed, weather 1. These differ from the 1, 0, 0 that a
// track change asks for, so a request shows which values were kept and which were reset.
class TrackSelectTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    MultiplayerHostFlag = 1;
    GameState = GAME_RACING;   // the host's handler leaves the settings alone
    ToHost.clear();
    ReceivedPacketObserver = RecordToHost;
    snprintf(RaceTrackName, sizeof RaceTrackName, "Bramwell");
    RaceTrackConfig = 2;
    RaceReversed = 1;
    RaceWeather = 1;
    // The tests read the button list and no pixels.
    SkipDrawing = 1;
    ResetButtonList();
  }
  void TearDown() override {
    ReceivedPacketObserver = nullptr;
    // world_ belongs to the fixture, so the global must let go of it before the fixture is
    // destroyed.
    CurrentWorld = nullptr;
    SkipDrawing = 0;
    RaceTest::TearDown();
  }
  // A world of three configurations: closed timed and reversible, open
  // timed, and one without a path; light schemes as given.
  void MakeWorld(int schemes) {
    world_.configCount = 3;
    world_.configs = new TrackConfig[3];
    strcpy(world_.configs[0].name, "Grand");
    world_.configs[0].path.flags = PATH_CLOSED | PATH_TIMING | PATH_REVERSIBLE;
    world_.configs[0].path.nodeCount = 1;
    strcpy(world_.configs[1].name, "Sprint");
    world_.configs[1].path.flags = PATH_TIMING;
    world_.configs[1].path.nodeCount = 1;
    strcpy(world_.configs[2].name, "Yard");
    world_.lightSchemeCount = schemes;
    world_.lightSchemes = new LightScheme[(size_t)schemes]();
    for (int i = 0; i < schemes; ++i) snprintf(world_.lightSchemes[i].name, 16, "Scheme %d", i);
    // Configurations count from 1, so this is "Grand" driven in reverse. It differs on purpose
    // from RaceTrackConfig, which is 2: the row shown as selected has to follow the loaded world.
    world_.config = 1;
    world_.reversed = 1;
    CurrentWorld = &world_;
  }
  // Runs one step of the page and returns its text and label buttons. The menu state lasts just
  // for the step, since the page closes itself during a race; racing is then restored before a
  // test fires a callback. The pointers lead into ButtonList, so those of an earlier frame must
  // not be used after the next call.
  std::vector<const Button*> Frame(TrackPage* page) {
    ClearButtons();
    GameState = GAME_MENUS;
    EXPECT_EQ(TrackScreenStep(page), page);
    GameState = GAME_RACING;
    std::vector<const Button*> out;
    for (int i = 0; i < ButtonList.Count; ++i)
      if (ButtonList.Buttons[i].Type == BT_TEXT || ButtonList.Buttons[i].Type == BT_LABEL)
        out.push_back(&ButtonList.Buttons[i]);
    return out;
  }
  // The first button whose whole text matches, or null; buttons without text are passed over.
  static const Button* Find(const std::vector<const Button*>& buttons, const char* text) {
    for (const Button* b : buttons)
      if (b->Text.pointer && strcmp(b->Text.Text(), text) == 0) return b;
    return nullptr;
  }
  World world_;
};

TEST_F(TrackSelectTest, EachRequestIsAPacket10) {
  RequestTrackChange("Coldbeck");
  // The value holds configuration and direction together, as configuration * 2 + reversed: 5 gives
  // configuration 2, reversed 1. Track and weather stay as set.
  RequestConfigChange(5);
  RequestWeatherChange(3);
  ASSERT_EQ(ToHost.size(), 3u);
  EXPECT_EQ(ToHost[0], Request(1, 0, 0, "Coldbeck"));
  EXPECT_EQ(ToHost[1], Request(2, 1, 1, "Bramwell"));
  EXPECT_EQ(ToHost[2], Request(2, 1, 3, "Bramwell"));
}

TEST_F(TrackSelectTest, ATrackChangeSetsTheStatus) {
  MakeWorld(1);
  RequestTrackChange("Coldbeck");
  EXPECT_STREQ(world_.statusText, "Changing track");
}

TEST_F(TrackSelectTest, ConfigurationsWithTheirKindsAndTheReversedOne) {
  MakeWorld(1);
  TrackPage* page = static_cast<TrackPage*>(OpenTrackScreen(nullptr));
  EXPECT_EQ(TrackScreen, page);
  std::vector<const Button*> buttons = Frame(page);
  std::vector<const Button*> configs;
  // Configuration rows are told from the others by their "[kind]" ending and a value of at least
  // 2, the lowest possible (1 * 2 + 0). The reversible "Grand" gives two rows, hence four from
  // three configurations.
  for (const Button* b : buttons)
    if (b->Owner && b->Value.Int() >= 2 && b->Text.pointer && strchr(b->Text.Text(), '[')) configs.push_back(b);
  ASSERT_EQ(configs.size(), 4u);
  EXPECT_STREQ(configs[0]->Text.Text(), "Grand [standard]");
  EXPECT_EQ(configs[0]->Value.Int(), 2);
  EXPECT_STREQ(configs[1]->Text.Text(), "Grand [reversed]");
  EXPECT_EQ(configs[1]->Value.Int(), 3);
  EXPECT_EQ(configs[1]->Colour, &InterfaceColours.TextSelected);
  EXPECT_STREQ(configs[2]->Text.Text(), "Sprint [single stage]");
  EXPECT_EQ(configs[2]->Value.Int(), 4);
  EXPECT_STREQ(configs[3]->Text.Text(), "Yard [undefined]");
  EXPECT_EQ(configs[3]->Colour, &InterfaceColours.TextUnavailable);
  // One light scheme: no weather choice.
  EXPECT_EQ(Find(buttons, "Weather"), nullptr);
  EXPECT_EQ(Find(buttons, "Scheme 0"), nullptr);
  // The chosen track sends nothing; another sends its request.
  const Button* chosen = Find(buttons, "Bramwell");
  ASSERT_NE(chosen, nullptr);
  // Calls the callback directly, in place of a click.
  chosen->Callback(chosen->Owner, 1, chosen->Value.Int());
  EXPECT_TRUE(ToHost.empty());
  const Button* other = Find(buttons, "Moorend");
  ASSERT_NE(other, nullptr);
  other->Callback(other->Owner, 1, other->Value.Int());
  ASSERT_EQ(ToHost.size(), 1u);
  EXPECT_EQ(ToHost[0], Request(1, 0, 0, "Moorend"));
  // Close leaves the page usable for one more step, which returns null and clears TrackScreen.
  page->Close();
  EXPECT_EQ(TrackScreenStep(page), nullptr);
  EXPECT_EQ(TrackScreen, nullptr);
}

TEST_F(TrackSelectTest, WeatherWithSeveralSchemesAndInactiveTracksWhileChanging) {
  MakeWorld(3);
  world_.lightScheme = 2;
  TrackPage* page = static_cast<TrackPage*>(OpenTrackScreen(nullptr));
  std::vector<const Button*> buttons = Frame(page);
  ASSERT_NE(Find(buttons, "Weather"), nullptr);
  const Button* scheme = Find(buttons, "Scheme 2");
  ASSERT_NE(scheme, nullptr);
  EXPECT_EQ(scheme->Colour, &InterfaceColours.TextSelected);
  // Unlike the chosen track, the chosen scheme still sends its request. Weather is counted from 0,
  // so "Scheme 2" sends 2.
  scheme->Callback(scheme->Owner, 1, scheme->Value.Int());
  ASSERT_EQ(ToHost.size(), 1u);
  EXPECT_EQ(ToHost[0], Request(2, 1, 2, "Bramwell"));

  // With a loader state other than 0, the status text appears, the weather choice goes, and track
  // names stay listed without owner or callback, so they cannot be clicked.
  world_.loaderState = 3;
  world_.SetStatusText("Loading");
  buttons = Frame(page);
  EXPECT_NE(Find(buttons, "Loading"), nullptr);
  EXPECT_EQ(Find(buttons, "Weather"), nullptr);
  const Button* track = Find(buttons, "Moorend");
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->Owner, nullptr);
  EXPECT_EQ(track->Callback, nullptr);
  world_.loaderState = 0;
  page->Close();
  EXPECT_EQ(TrackScreenStep(page), nullptr);
}

// A closed path is measured at its first timing node, here node 1: 1500 m is 1.5 km or 0.93 miles.
// An open one is measured at its last node: 3200 m is 3.2 km or 1.99 miles, shown as 2.0. A path
// without nodes gives an empty text.
TEST_F(TrackSelectTest, LapLengthOfClosedAndOpenPaths) {
  TrackPath path;
  path.nodeCount = 3;
  path.nodes = new PathNode[3];
  path.nodes[0].distance = 0.0f;
  path.nodes[1].distance = 1500.0f;
  path.nodes[2].distance = 3200.0f;
  path.flags = PATH_CLOSED | PATH_TIMING;
  path.timingNodes[0] = 1;
  char text[64];
  Config.milesKm = 1;
  TrackLengthText(text, sizeof text, &path);
  EXPECT_STREQ(text, "1.5 km circuit");
  Config.milesKm = 0;
  TrackLengthText(text, sizeof text, &path);
  EXPECT_STREQ(text, "0.9 mile circuit");
  path.flags = PATH_TIMING;
  TrackLengthText(text, sizeof text, &path);
  EXPECT_STREQ(text, "2.0 mile total");
  Config.milesKm = 1;
  TrackLengthText(text, sizeof text, &path);
  EXPECT_STREQ(text, "3.2 km total");
  TrackPath empty;
  TrackLengthText(text, sizeof text, &empty);
  EXPECT_STREQ(text, "");
}

// No Close is called here: the first step during a race ends the page by itself.
TEST_F(TrackSelectTest, ClosesWhenARaceRuns) {
  GameState = GAME_RACING;
  TrackPage* page = static_cast<TrackPage*>(OpenTrackScreen(nullptr));
  EXPECT_EQ(TrackScreenStep(page), nullptr);
  EXPECT_EQ(TrackScreen, nullptr);
}

}  // namespace
