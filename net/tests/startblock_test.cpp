// A layout's start position is blocked while a car stands on it: nobody
// joins the race then.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audio/sound.h"
#include "core/app.h"
#include "core/messages.h"
#include "core/texts.h"
#include "net/raceactions.h"
#include "net/session.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "tools/testing/physicsbodies.h"
#include "tools/testing/testutil.h"
#include "vehicle/car.h"
#include "world/layout.h"
#include "world/world.h"

namespace {

// A flat world with room for layout objects, and a session of one car.
class StartBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildTrigTables();
    ResetIdentityFrame();
    ResetTranslations();
    InitNamedColours();
    ResetMessageLines();
    TrackObject* ground = new FlatGround(1000.0f, 0.0f, 0);
    world = MakeWorld(1000.0f, 1, &ground);
    delete[] world->objects;
    world->objects = new TrackObject*[WORLD_MAX_OBJECTS]{};
    world->objects[0] = ground;
    world->duplicators[0].flagBytes[2] = 1;
    world->BuildMapSquares();
    CurrentWorld = world;
    LayoutState = LayoutStatus();
    session = new RaceSession();
    CurrentRaceSession = session;
    PlayerInfo info = {};
    snprintf(info.name, sizeof info.name, "Driver");
    info.playerId = 1;
    session->AddSlot(info)->car = car = new Car();
  }
  void TearDown() override {
    session->ReleaseCars();
    delete session;
    CurrentRaceSession = nullptr;
    CurrentWorld = nullptr;
    delete world;
  }
  // A start position at (x, y) metres.
  void AddStart(float x, float y) {
    int needsBody = 0;
    const LayoutObjectRecord start = {(int16_t)(x * 16), (int16_t)(y * 16), 0, 0x80, 0, 128};
    ASSERT_EQ(AddLayoutObject(start, 0, 1, &needsBody), 1);
  }
  void Place(float x, float y, float z) {
    car->position = {MetresToFixed(x), MetresToFixed(y), MetresToFixed(z)};
  }
  bool Shown(const char* text) {
    for (const MessageLine& line : CurrentLines)
      if (strcmp(line.text, text) == 0) return true;
    return false;
  }
  World* world = nullptr;
  RaceSession* session = nullptr;
  Car* car = nullptr;
};

TEST_F(StartBlock, ACarWithinSixMetresOfTheStartOnTheGroundBlocksIt) {
  Place(0, 0, 0);
  EXPECT_FALSE(IsStartBlocked());   // no start position in the layout
  AddStart(10, 20);
  struct Case {
    float x, y, z;
    bool blocked;
  } cases[] = {
      {10, 20, 0, true},
      {15.9f, 20, 0, true},
      {10, 26, 0, true},          // 6 m exactly
      {10, 26.1f, 0, false},
      {14.3f, 24.3f, 0, false},   // 6.08 m diagonally
      {4.2f, 20, 0, true},
      {10, 20, 30, true},         // far above it: measured on the ground
      {-10, -20, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z));
    Place(c.x, c.y, c.z);
    EXPECT_EQ(IsStartBlocked(), c.blocked ? 1 : 0);
  }
  // A slot without a car blocks nothing.
  Place(10, 20, 0);
  session->ReleaseCars();
  car = nullptr;
  EXPECT_FALSE(IsStartBlocked());
}

TEST_F(StartBlock, AJoinWhileTheStartIsBlockedIsRefusedWithItsText) {
  AddStart(0, 0);
  Place(1, 1, 0);
  JoinRace();
  EXPECT_TRUE(Shown("Could not join : Start is blocked"));
  // Refused before anything else is looked at (no car is selected here).
  EXPECT_FALSE(Shown("No car selected"));
  ResetMessageLines();
  Place(20, 0, 0);
  JoinRace();
  EXPECT_FALSE(Shown("Could not join : Start is blocked"));
}

}  // namespace
