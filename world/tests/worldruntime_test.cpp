// The world at run time: configurations and their object lists, the map
// squares and the object grid, the start lights, the wind, start and pit
// places, speed-limit zones and the path info file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/crc.h"
#include "graphics/objectmodel.h"
#include "net/session.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "tools/testing/physicsbodies.h"
#include "tools/testing/testutil.h"
#include "vehicle/car.h"
#include "world/duplicator.h"
#include "world/pathfollower.h"
#include "world/placedobject.h"
#include "world/speedlimitzone.h"
#include "world/startgrid.h"
#include "world/tests/pathfixture.h"

namespace {

// The half length is set before Setup() runs, so Setup() works on the finished value. No width is
// given here, and the limit is narrowed to a byte, so it has to stay within 0 to 255.
SpeedLimitZone* Zone(float x, float y, float halfLength, int limit = 80) {
  SpeedLimitZone* zone = new SpeedLimitZone(MetresToFixed(x), MetresToFixed(y));
  zone->halfLength = halfLength;
  zone->speedLimit = (uint8_t)limit;
  zone->Setup();
  return zone;
}

// The flags decide what the object counts as in a test: start light, grid marker, pit marker or
// plain object. The template index is narrowed to 16 bits and the marker to 8.
PlacedObject* Placed(float x, float y, int templateIndex, uint32_t flags = 0, int marker = 0, float heading = 0.0f) {
  PlacedObject* o = new PlacedObject(MetresToFixed(x), MetresToFixed(y));
  o->templateIndex = (int16_t)templateIndex;
  o->flags = flags;
  o->markerIndex = (uint8_t)marker;
  o->heading = heading;
  return o;
}

// ---- configurations and lists

TEST(WorldConfig, TheSameSelectionDoesNothingAndAChangeRebuilds) {
  PathWorld fixture(5, 0.0f, PATH_TIMING, {Zone(0, 10, 20)});
  World* w = fixture.world();
  EXPECT_EQ(w->speedLimitZoneCount, 1);
  EXPECT_EQ(w->currentPath, &fixture.path());
  EXPECT_EQ(w->timingPath, &fixture.path());
  EXPECT_EQ(w->pathInfoPath, nullptr);   // not closed
  EXPECT_STREQ(w->ConfigName(), "Circuit");
  EXPECT_EQ(w->CheckpointCount(), 0);
  // 77 is a count no rebuild could give. It survives selecting the configuration already in use,
  // which shows that the lists were left alone.
  w->speedLimitZoneCount = 77;
  w->SelectConfig(1, 0);
  EXPECT_EQ(w->speedLimitZoneCount, 77);
  // The count returning from 77 to 1 proves that the lists were rebuilt, although the clamped
  // configuration is the same one as before.
  w->SelectConfig(5, 1);   // clamped to 1; the path cannot be reversed
  EXPECT_EQ(w->speedLimitZoneCount, 1);
  EXPECT_EQ(w->reversed, 0);
}

TEST(WorldConfig, AnOpenTimingPathIsDrivenOnce) {
  RaceSession session{};
  session.raceLengthCode = 5;
  // The session and the lap count must be in place before the fixture is built, because building
  // the world is what cuts both from 5 to 1.
  CurrentRaceSession = &session;
  RaceLaps = 5;
  PathWorld fixture(5, 0.0f, PATH_TIMING, {});
  EXPECT_EQ(RaceLaps, 1);
  EXPECT_EQ(session.raceLengthCode, 1);
  // The session is a local, so the global pointer is cleared before it goes out of scope, and the
  // lap count is put back to 5 for later tests.
  CurrentRaceSession = nullptr;
  RaceLaps = 5;
}

TEST(WorldConfig, EightZonesByHalfLengthTheNinthIgnored) {
  std::vector<TrackObject*> zones;
  // Zone 4 alone is 50 m in half length, the others 30 m. The limits run from 90 down to 82, so
  // each zone can be told apart by its limit.
  for (int i = 0; i < 9; ++i) zones.push_back(Zone(100.0f + 20 * i, 0, i == 4 ? 50.0f : 30.0f, 90 - i));
  PathWorld fixture(5, 0.0f, PATH_TIMING, zones);
  World* w = fixture.world();
  ASSERT_EQ(w->speedLimitZoneCount, 8);
  EXPECT_EQ(w->zones[0], zones[4]);   // the longest first
  // Equal half lengths: later objects go before earlier ones.
  std::vector<TrackObject*> expected = {zones[4], zones[7], zones[6], zones[5], zones[3], zones[2], zones[1], zones[0]};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(w->zones[i], expected[(size_t)i]) << i;
  // The ninth zone has the lowest limit, 90 - 8 = 82, but never entered the list. The lowest one
  // kept is zone 7 with 90 - 7 = 83.
  EXPECT_EQ(w->MinSpeedLimit(), 83);
}

TEST(WorldConfig, AReferencePointOnThePathLocatesTheZone) {
  SpeedLimitZone* on = Zone(0, 15, 20);
  // Bit 1 asks for the zone to be located by its reference point and bit 2 records that this
  // worked. This zone therefore goes from 1 to 3.
  on->flags = 1;
  on->reference = {MetresToFixed(2.0f), MetresToFixed(15.0f), 0};
  SpeedLimitZone* off = Zone(0, 15, 20);
  // This one starts with bit 2 already set, so the build has to clear a stale result as well as
  // set a new one: 3 becomes 1.
  off->flags = 3;
  off->reference = {MetresToFixed(50.0f), MetresToFixed(15.0f), 0};
  SpeedLimitZone* beyond = Zone(0, 15, 20);
  beyond->flags = 1;
  beyond->reference = {0, MetresToFixed(150.0f), 0};   // past the path's end
  PathWorld fixture(5, 0.0f, PATH_TIMING, {on, off, beyond});
  // The path's states are changed after the world was built, so BuildObjectLists() has to run
  // again before the zone can pick them up.
  fixture.path().initial[0].Add(3);
  fixture.path().nodes[1].changes[0].Add(3);
  fixture.path().nodes[1].changes[0].items[0].value = 0x81;
  fixture.world()->BuildObjectLists();
  EXPECT_EQ(on->flags, 3);
  EXPECT_EQ(on->lane, 5);   // 2 m right of the middle of -8..8
  // The zone holds the bitwise complement of the path's value: 0x81 inverted is 0x7E.
  EXPECT_EQ(on->states[3], 0x7E);
  EXPECT_EQ(off->flags, 1);
  EXPECT_EQ(beyond->flags, 1);
  {
    // Lists built while another world is current: that world's path holds
    // the reference points, but its nodes are not this world's.
    PathWorld longer(20, 0.0f, PATH_TIMING, {});
    fixture.world()->BuildObjectLists();
    EXPECT_EQ(on->flags, 1);
    EXPECT_EQ(beyond->flags, 1);
  }
  // The inner world was destroyed at the end of its scope, so CurrentWorld is set back to the one
  // that is still alive.
  CurrentWorld = fixture.world();
}

TEST(WorldConfig, PitStopObjectsStandInAZone) {
  std::vector<TrackObject*> objects = {Zone(0, 15, 20), Placed(0, 20, 1), Placed(40, 20, 1), Placed(1, 20, 0)};
  // These 32 stand at y = 10 with x from -2.0 to 1.1, all inside the zone. With objects[1] that
  // makes 33 candidates for 32 places.
  for (int i = 0; i < 32; ++i) objects.push_back(Placed(-2.0f + 0.1f * i, 10, 1));
  PathWorld fixture(5, 0.0f, PATH_TIMING, objects);
  World* w = fixture.world();
  // The templates are attached only after the world exists, so the lists are built a second time.
  // The first byte of flagBytes in template 1 marks its objects as pit stops; template 0 is left
  // without it.
  w->duplicators = new Duplicator[2];
  w->duplicatorCount = 2;
  w->duplicators[1].flagBytes[0] = 1;
  w->BuildObjectLists();
  ASSERT_EQ(w->pitStopCount, 32);
  EXPECT_EQ(w->pitStops[0], objects[1]);
  for (int i = 0; i < 32; ++i) {
    EXPECT_NE(w->pitStops[i], objects[2]);   // outside the zone
    EXPECT_NE(w->pitStops[i], objects[3]);   // no pit flag
  }
  // The list keeps object order: objects[1] takes place 0 and objects[4] to objects[34] take
  // places 1 to 31, which leaves out objects[35].
  EXPECT_EQ(w->pitStops[31], objects[34]);   // the 33rd is dropped
}

// ---- map squares and the object grid

TEST(WorldGrid, SmallTracksStillGetTenMetreCells) {
  PathWorld fixture(5, 0.0f, PATH_TIMING, {new TimingPad(0, 20, 50.0f, 0)});
  World* w = fixture.world();
  // 655360 is 10 m in 16.16 fixed point. Sixteen cells over 56 m by 40 m would be only 3.5 m by
  // 2.5 m, so the minimum applies on both axes.
  EXPECT_EQ(w->cellWidth, 655360);
  EXPECT_EQ(w->cellHeight, 655360);
  // The pad is cut to 20 m beyond the path's limits: x -28..28, y 0..40.
  EXPECT_EQ(w->gridOriginX, MetresToFixed(-28.0f));
  EXPECT_EQ(w->gridOriginY, 0);
  // The grid grows from its origin and is not centred on the track: sixteen cells of 10 m from -28
  // m end at 132 m.
  EXPECT_EQ(w->gridEndX, MetresToFixed(-28.0f) + 16 * 655360);
  // Squares are indexed by column + 16 * row. The pad covers the first square, while the last one
  // lies far beyond its 28 m and 40 m ends.
  EXPECT_EQ(w->squares[0].surfaceCount, 1);
  EXPECT_EQ(w->squares[15 + 16 * 15].surfaceCount, 0);
}

TEST(WorldGrid, CellRangesRoundTowardZeroAndClampIntoTheGrid) {
  World world;
  world.gridOriginX = MetresToFixed(-20.0f);
  world.gridOriginY = MetresToFixed(100.0f);
  world.cellWidth = MetresToFixed(10.0f);
  world.cellHeight = MetresToFixed(20.0f);
  // c0 to c1 are the columns and r0 to r1 the rows, both ends included. The grid spans x -20 to
  // 140 and y 100 to 420. For {-5, 130, 6}, x runs from 9 to 21 m past the origin, giving columns
  // 0 to 2, and y from 24 to 36 m, giving row 1 only.
  struct Case {
    float x, y, radius;
    int inside, c0, c1, r0, r1;
  } cases[] = {
      {-15, 110, 1, 1, 0, 0, 0, 0},        // one cell
      {-5, 130, 6, 1, 0, 2, 1, 1},          // across cell borders
      {-22, 95, 1, 1, 0, 0, 0, 0},          // just before the origin: toward zero gives cell 0
      {-31, 110, 1, 0, 0, 0, 0, 0},         // a whole cell before it
      {141, 110, 1, 0, 0, 0, 0, 0},         // beyond the last column
      {135, 410, 10, 1, 14, 15, 15, 15},    // reaching past the end: clamped
      {60, 260, 1000, 1, 0, 15, 0, 15},     // over everything
      {60, 75, 1, 0, 0, 0, 0, 0},           // rows as columns
  };
  for (const Case& c : cases) {
    // -9 is never an expected index, so an output that was not written fails the comparison.
    int c0 = -9, c1 = -9, r0 = -9, r1 = -9;
    int inside = world.GridCellRange(&c0, &c1, &r0, &r1, MetresToFixed(c.x), MetresToFixed(c.y), MetresToFixed(c.radius));
    EXPECT_EQ(inside, c.inside) << c.x << "," << c.y;
    // The four indices are compared only when the range is inside; for a miss the return value
    // alone is checked.
    if (!c.inside || !inside) continue;
    EXPECT_EQ(c0, c.c0) << c.x << "," << c.y;
    EXPECT_EQ(c1, c.c1) << c.x << "," << c.y;
    EXPECT_EQ(r0, c.r0) << c.x << "," << c.y;
    EXPECT_EQ(r1, c.r1) << c.x << "," << c.y;
  }
}

TEST(WorldGrid, InsertThenRemoveLeavesEveryCellAndEntryEmpty) {
  BuildTrigTables();
  TrackObject* objects[3] = {MakeCone(0.0f, 0.0f), MakeCone(3.0f, 4.0f), MakeCone(-30.0f, 9.0f)};
  World* world = MakeWorld(100.0f, 3, objects);
  CurrentWorld = world;
  world->BuildMovableObjects();
  ASSERT_EQ(world->movableCount, 3);
  for (int i = 0; i < world->movableCount; ++i) world->GridRemove(world->movable[i]);
  for (GridEntry* cell : world->cells) EXPECT_EQ(cell, nullptr);
  // Empty cells alone would not show that the entries were given back, so the pool is checked too.
  for (int i = 0; i < world->poolSize; ++i) EXPECT_EQ(world->pool[i].object, nullptr);
  // In both host modes the rebuild must yield no movable objects and leave the cone without a
  // physics body.
  for (int mode : {RUN_HOST_WINDOW, RUN_HOST_INVISIBLE}) {
    RunMode = mode;
    world->BuildMovableObjects();
    EXPECT_EQ(world->movableCount, 0);
    EXPECT_EQ(static_cast<PlacedObject*>(objects[0])->body, nullptr);
  }
  // RunMode is a global that later tests read, so it goes back to normal. CurrentWorld is cleared
  // before the delete so that it never points at a freed world.
  RunMode = RUN_NORMAL;
  CurrentWorld = nullptr;
  delete world;
}

// ---- start lights

// A start-light model whose colours are named for the lights.
ObjectNode* LightModel() {
  ObjectNode* node = new ObjectNode;
  ObjectNode::Clear(node);
  node->colourSlots.rows = 1;
  node->colourSlots.columns = 5;
  node->colourSlots.slots = new ColourSlot[5]();
  // The names mix upper and lower case on purpose, since the search ignores case. "frame" is no
  // light, so its colour must stay untouched.
  const char* names[5] = {"L_RED1", "frame", "l_red2", "l_red3", "l_green"};
  Colour colours[5] = {{200, 0, 0, 0}, {1, 2, 3, 0}, {90, 0, 0, 0}, {90, 0, 0, 0}, {0, 200, 0, 0}};
  for (int i = 0; i < 5; ++i) {
    strncpy(node->colourSlots.slots[i].name, names[i], 10);
    node->colourSlots.slots[i].colour = colours[i];
  }
  return node;
}

class StartLightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The third light uses template 1, the others template 0. That puts a different model in the
    // middle of the row, with a matching one after it.
    fixture_ = std::make_unique<PathWorld>(
        5, 0.0f, PATH_TIMING,
        std::vector<TrackObject*>{Placed(0, 0, 0, PLACED_START_LIGHT), Placed(1, 0, 0, PLACED_START_LIGHT),
                                  Placed(2, 0, 1, PLACED_START_LIGHT), Placed(3, 0, 0, PLACED_START_LIGHT)});
    w = fixture_->world();
    // The templates come after the world, so the lists are rebuilt to collect the lights. Tests
    // then compare the collected part pointers with addresses in this same slots array.
    w->duplicators = new Duplicator[2];
    w->duplicatorCount = 2;
    w->duplicators[0].kind = DUPLICATOR_MODEL;
    w->duplicators[0].model = LightModel();
    w->RebuildObjectLists(0);
    slots = w->duplicators[0].model->colourSlots.slots;
  }
  void TearDown() override {
    // The session was a local of the test body and is already gone here, so the pointer is cleared
    // before the world is torn down.
    CurrentRaceSession = nullptr;
    fixture_.reset();
  }
  std::unique_ptr<PathWorld> fixture_;
  World* w = nullptr;
  ColourSlot* slots = nullptr;
};

// The fourth member of Colour is left out of the comparison.
bool Same(const Colour& a, const Colour& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST_F(StartLightTest, TheNamedColoursAreFoundAndASecondModelStopsCollection) {
  // -2 records that the lights do not share one model. The fourth light uses template 0 again but
  // is not collected, so the part count is 2 and not 3.
  EXPECT_EQ(w->startLightTemplate, -2);
  EXPECT_EQ(w->startLightPartCount, 2);   // the parts before the other model stay
  EXPECT_EQ(w->startLights[0].parts[0], &slots[0].colour);
  EXPECT_EQ(w->startLights[1].parts[0], &slots[2].colour);
  EXPECT_EQ(w->startLights[2].parts[0], &slots[3].colour);
  EXPECT_EQ(w->startLights[3].parts[0], &slots[4].colour);
  EXPECT_EQ(w->startLights[0].parts[1], nullptr);
  // Bright off colours are darkened; the reds share the first red's.
  EXPECT_TRUE(Same(w->startLights[0].off, {50, 20, 20, 0}));
  EXPECT_TRUE(Same(w->startLights[1].off, {50, 20, 20, 0}));
  EXPECT_TRUE(Same(w->startLights[3].off, {20, 50, 20, 0}));
  EXPECT_TRUE(Same(slots[0].colour, {50, 20, 20, 0}));
  EXPECT_TRUE(Same(slots[1].colour, {1, 2, 3, 0}));
}

TEST_F(StartLightTest, RedsEverySecondAfterThreeThenGreen) {
  RaceSession session{};
  // A length code other than 0 is a race, which runs the countdown; code 0 is practice and skips
  // it.
  session.raceLengthCode = 3;
  CurrentRaceSession = &session;
  w->PrepareRaceStart();
  EXPECT_EQ(w->startLightState, 0);
  std::vector<int> changes;
  int state = 0;
  for (int step = 0; step < 700; ++step) {
    // The timer is read before the step, so each recorded time is the value at which that step
    // changed the state, not the value after it.
    int at = w->lightTimer;
    w->Step();
    if (w->startLightState != state) {
      changes.push_back(at);
      state = w->startLightState;
      if (state == 1) EXPECT_TRUE(Same(slots[0].colour, w->startLights[0].on));
    }
  }
  // States 1 to 3 light one red each at 3000, 4000 and 5000; state 4 at 6000 is the green.
  EXPECT_EQ(changes, (std::vector<int>{3000, 4000, 5000, 6000}));
  EXPECT_EQ(w->startLightState, 4);
  EXPECT_TRUE(Same(slots[4].colour, w->startLights[3].on));
  EXPECT_TRUE(Same(slots[0].colour, w->startLights[0].off));   // the reds go out at green
}

TEST_F(StartLightTest, PracticeIsGreenAtOnce) {
  RaceSession session{};
  session.raceLengthCode = 0;
  CurrentRaceSession = &session;
  w->PrepareRaceStart();
  // No step has run yet: PrepareRaceStart() itself goes straight to state 4 and switches the green
  // colour on.
  EXPECT_EQ(w->startLightState, 4);
  EXPECT_TRUE(w->StartLightsGreen());
  EXPECT_TRUE(Same(slots[4].colour, w->startLights[3].on));
}

// ---- wind

TEST(WorldWind, StrongAndLightMeans) {
  World world;
  float strength, direction;
  RaceSession session{};
  CurrentRaceSession = &session;
  for (int setting : {1, 2}) {
    session.windSetting = (uint8_t)setting;
    for (int i = 0; i < 2000; ++i) {
      // Seeding anew for each draw spreads the samples over the 16-bit range in strides of 37, so
      // the bounds are tried with many seeds and not along one random sequence.
      WorldRandom = (uint32_t)(i * 37) & 0xFFFF;
      world.RandomWind(&strength, &direction);
      if (setting == 2) {
        EXPECT_GE(strength, 8.0f);
        EXPECT_LT(strength, 16.0f);
      } else {
        EXPECT_GE(strength, 1.0f);
        EXPECT_LT(strength, 8.0f);
      }
      EXPECT_GE(direction, -3.1416f);
      // 3.1416 is slightly more than pi, which leaves room for rounding at either end of the
      // circle.
      EXPECT_LE(direction, 3.1416f);
    }
  }
  CurrentRaceSession = nullptr;
}

TEST(WorldWind, GustsStayWithinTheirBoundsAndAreDeterministic) {
  World world;
  // The seed is set before SetWind() so that the whole run can be repeated exactly, as the
  // checksum below needs.
  WorldRandom = 1234;
  world.SetWind(10.0f, 0.5f);
  EXPECT_FLOAT_EQ(world.meanWindStrengthRoot, std::sqrt(10.0f));
  for (int i = 0; i < 10000; ++i) {
    world.Step();
    // The strength stays within half the mean, 10 ± 5, and the direction within a quarter of pi of
    // its mean.
    ASSERT_GE(world.windStrength, 5.0f);
    ASSERT_LE(world.windStrength, 15.0f);
    ASSERT_GE(world.windDirection, 0.5f - 0.7853982f);
    ASSERT_LE(world.windDirection, 0.5f + 0.7853982f);
    ASSERT_EQ(world.wind[2], 0.0f);
  }
  // Everything that drives the wind goes into one array of seven floats, without padding bytes,
  // and is reduced to one checksum. Any change in the order of random draws or in the float
  // arithmetic alters the sum, which is printed in hex on a mismatch.
  float state[7] = {world.windStrength, world.windStrengthRate, world.windDirection, world.windDirectionRate,
                    world.wind[0], world.wind[1], (float)WorldRandom};
  BuildCrcTable();
  uint32_t sum = Crc32(state, sizeof state);
  EXPECT_EQ(sum, 0x6981a8b6u) << std::hex << sum;
}

TEST(WorldWind, NoWindSettingOrMultiplayerMeansCalm) {
  World world;
  RaceSession session{};
  session.windSetting = 2;
  CurrentRaceSession = &session;
  MultiplayerActive = 1;
  // A wind of 9 is set first so that the calm afterwards must come from PrepareRaceStart() in
  // multiplayer, even though the session asks for strong wind.
  world.SetWind(9.0f, 1.0f);
  world.PrepareRaceStart();
  EXPECT_EQ(world.windStrength, 0.0f);
  EXPECT_EQ(world.wind[0], 0.0f);
  MultiplayerActive = 0;
  world.PrepareRaceStart();
  EXPECT_GE(world.windStrength, 8.0f);
  // The vector blows toward -(sin(d + pi)), cos(d + pi).
  EXPECT_NEAR(world.wind[0], world.windStrength * std::sin(world.windDirection), 1e-4f);
  EXPECT_NEAR(world.wind[1], -world.windStrength * std::cos(world.windDirection), 1e-4f);
  CurrentRaceSession = nullptr;
}

// ---- start and pit places

TEST(StartPlaces, TheDefaultGridAndItsCounts) {
  World world;
  StartGridObject grid(0, 0);
  grid.Setup();
  FixedVector p;
  float h;
  struct Case {
    int slot;
    // Two staggered columns stand 5 m either side of the middle, and each slot is 8 m behind the
    // one before. Slot 5 is at 5 * 8 = 40 m back, in the second column.
    float x, y;
  } cases[] = {{0, -5, 0}, {1, 5, -8}, {2, -5, -16}, {5, 5, -40}};
  for (const Case& c : cases) {
    grid.SlotPosition(c.slot, &p, &h);
    EXPECT_EQ(p.x, MetresToFixed(c.x)) << c.slot;
    EXPECT_EQ(p.y, MetresToFixed(c.y)) << c.slot;
    EXPECT_EQ(h, 0.0f);
  }
  world.startGrid = &grid;
  EXPECT_EQ(world.StartPositionCount(), 24);
  // Three columns of ten rows make 30 places, but the count is capped at 24.
  grid.columns = 3;
  grid.rows = 10;
  EXPECT_EQ(world.StartPositionCount(), 24);
  grid.columns = 1;
  grid.rows = 5;
  EXPECT_EQ(world.StartPositionCount(), 5);
  for (int n = 0; n < 5; ++n) {
    world.GetStartPosition(&p, &h, n, 0, 1, nullptr);
    EXPECT_EQ(p.x, 0) << n;
    // A single column stands in the middle with 16 m between rows, so slot 4 is 64 m back.
    EXPECT_EQ(p.y, MetresToFixed(-16.0f * n)) << n;
  }
  world.GetStartPosition(&p, &h, 5, 0, 1, nullptr);   // beyond the grid
  // Slot 5 gets the fallback at 0 and not the -80 m that the row spacing would give.
  EXPECT_EQ(p.y, 0);
  // The grid is a local destroyed before the world, so the world must let go of it first.
  world.startGrid = nullptr;
  EXPECT_EQ(world.StartPositionCount(), 1);
}

TEST(StartPlaces, ACurvedGridFollowsItsCubic) {
  StartGridObject grid(MetresToFixed(10.0f), MetresToFixed(20.0f));
  grid.flags = 2;
  grid.columns = 1;
  // Rows 0 to 2 stay on the straight. Row 2 is 2 * 16 = 32 m behind y = 20, which puts the start
  // of the curve at y = -12.
  grid.curveRow = 2;
  grid.endX = MetresToFixed(60.0f);
  grid.endY = MetresToFixed(-60.0f);
  grid.endHeading = 1.5707963f;   // facing -x at the end, toward the grid
  grid.Setup();
  FixedVector p;
  float h;
  // Row 2 is the curve's start: 32 m straight back.
  grid.SlotPosition(2, &p, &h);
  EXPECT_NEAR((float)p.x / 65536.0f, 10.0f, 0.01f);
  EXPECT_NEAR((float)p.y / 65536.0f, -12.0f, 0.01f);
  EXPECT_NEAR(h, 0.0f, 1e-4f);
  // Further rows lie on the curve, turning toward the end heading, and
  // each stands where the cubic is at its share of the length.
  float previousHeading = h;
  for (int row = 3; row < 6; ++row) {
    grid.SlotPosition(row, &p, &h);
    EXPECT_GT(h, previousHeading) << row;
    EXPECT_LT(h, 1.5707964f) << row;
    previousHeading = h;
    float length = (float)grid.curveLength / 65536.0f;
    // The cubic runs backwards: t is 1 at the start of the curve and falls toward 0 at its end.
    // Row 3 is 16 m in, so t = 1 - 16 / length. Rounding to fixed point first repeats the
    // precision of the share before it is used.
    Fixed s = RoundToInt((double)((length - 16.0f * (row - 2)) / length) * 65536.0);
    double t = s / 65536.0;
    double x = ((grid.curveX.a * t + grid.curveX.b) * t + grid.curveX.c) * t + grid.curveX.d;
    EXPECT_NEAR((float)p.x / 65536.0f, (float)(x / 65536.0), 0.01f) << row;
  }
  // A curve of no length keeps the straight rule.
  grid.endX = grid.curveStartX;
  grid.endY = grid.curveStartY;
  grid.Setup();
  grid.SlotPosition(3, &p, &h);
  EXPECT_EQ(p.y, MetresToFixed(20.0f - 48.0f));
}

TEST(StartPlaces, APitSpotOnThePathFacesThirtyDegreesIn) {
  BuildTrigTables();
  PathWorld fixture(5, 0.0f, PATH_TIMING,
                    {Placed(0, 15, 0, PLACED_MARKER | PLACED_PIT_MARKER, 1, 1.0f),
                     Placed(3, 15, 0, PLACED_MARKER | PLACED_PIT_MARKER, 2, 1.0f),
                     Placed(0, 25, 0, PLACED_MARKER | PLACED_PIT_MARKER | PLACED_OWN_HEADING, 3, 1.0f),
                     Placed(7, 7, 0, PLACED_MARKER, 1, 0.25f)});
  World* w = fixture.world();
  EXPECT_EQ(w->pitMarkerCount, 3);
  EXPECT_EQ(w->gridMarkerCount, 1);
  std::unique_ptr<Car> car(new Car);
  FixedVector p;
  float h;
  // Pit place n looks for marker n + 1. With a car the marker's own heading of 1.0 is replaced by
  // 30 degrees from the path's direction, negative for the marker at x = 0 and positive for the
  // one at x = 3.
  w->GetPitPosition(&p, &h, 0, car.get());
  EXPECT_FLOAT_EQ(h, -0.5235988f);
  // The lookup also places the car's follower on the path, so the call changes the car as well as
  // the outputs.
  EXPECT_EQ(car->follower.node, 1);
  w->GetPitPosition(&p, &h, 1, car.get());
  EXPECT_FLOAT_EQ(h, 0.5235988f);
  w->GetPitPosition(&p, &h, 2, car.get());
  // PLACED_OWN_HEADING keeps the marker's heading even when a car is given.
  EXPECT_FLOAT_EQ(h, 1.0f);
  // Without a car the same marker 1 keeps its own heading of 1.0.
  w->GetPitPosition(&p, &h, 0, nullptr);
  EXPECT_FLOAT_EQ(h, 1.0f);
  // No pit marker 4: the start position of slot 3, none; slot 0 the grid marker.
  w->GetPitPosition(&p, &h, 0 + 3, nullptr);
  EXPECT_EQ(p.x, 0);
  w->GetStartPosition(&p, &h, 0, 0, 0, nullptr);
  EXPECT_EQ(p.x, MetresToFixed(7.0f));
  EXPECT_FLOAT_EQ(h, 0.25f);
}

TEST(StartPlaces, TheLayoutStartAndPlacingNewCar) {
  PathWorld fixture(5, 0.0f, PATH_TIMING,
                    {Placed(0, 15, 0, PLACED_MARKER | PLACED_PIT_MARKER, 3, 1.0f), Placed(5, 5, 0, PLACED_MARKER, 0, 0.3f)});
  World* w = fixture.world();
  w->layoutObjectCount = 1;
  FixedVector p, second;
  float h, secondHeading;
  // The first pair of outputs receives the layout's start, the optional second pair the start
  // place of the track itself.
  w->GetStartPosition(&p, &h, 0, 0, 0, &second, &secondHeading);
  EXPECT_EQ(p.x, MetresToFixed(5.0f));
  EXPECT_FLOAT_EQ(h, 0.3f);
  EXPECT_EQ(second.x, 0);   // no start place of the track itself
  // Other slots go to the pits.
  w->GetStartPosition(&p, &h, 2, 0, 0, &second);
  EXPECT_EQ(p.y, MetresToFixed(15.0f));
  EXPECT_EQ(second.y, MetresToFixed(15.0f));
  // While a new car is being placed, slot 2 also gets the layout's start instead of pit marker 3.
  // The flag is a global and is reset below.
  PlacingNewCar = 1;
  w->GetStartPosition(&p, &h, 2, 0, 0, nullptr);
  EXPECT_EQ(p.x, MetresToFixed(5.0f));
  PlacingNewCar = 0;
}

TEST(StartPlaces, ZonesHoldTheirInsideOnly) {
  PathWorld empty(5, 0.0f, PATH_TIMING, {});
  // With no zones the result is 255, the largest value a byte limit can hold.
  EXPECT_EQ(empty.world()->MinSpeedLimit(), 255);
  EXPECT_EQ(empty.world()->FindSpeedLimitZone(0, 0), nullptr);
  SpeedLimitZone* zone = Zone(0, 0, 30.0f, 60);
  PathWorld fixture(5, 0.0f, PATH_TIMING, {zone, Zone(100, 0, 10.0f, 70)});
  World* w = fixture.world();
  EXPECT_EQ(w->MinSpeedLimit(), 60);
  // The zone reaches 5 m to each side and 30 m along its length. A point exactly on either edge is
  // outside, so 4.99 m is found and 5.0 m is not.
  EXPECT_EQ(w->FindSpeedLimitZone(MetresToFixed(4.99f), MetresToFixed(29.0f)), zone);
  EXPECT_EQ(w->FindSpeedLimitZone(MetresToFixed(5.0f), 0), nullptr);   // on the edge
  EXPECT_EQ(w->FindSpeedLimitZone(0, MetresToFixed(-30.0f)), nullptr);
  EXPECT_EQ(w->FindSpeedLimitZone(MetresToFixed(500.0f), 0), nullptr);  // outside the circle
}

// ---- the path info file

class PathInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("data/knw");
    fixture_ = std::make_unique<PathWorld>(6, 50.0f, PATH_CLOSED | PATH_TIMING);
    w = fixture_->world();
    memcpy(w->shortName, "el", 3);
  }
  // Declared before the fixture, the folder is created first and destroyed last, so it outlasts
  // the world.
  TempFolder folder_;
  std::unique_ptr<PathWorld> fixture_;
  World* w = nullptr;
};

TEST_F(PathInfoTest, EachDirectionLoadsItsOwnFileOnSelection) {
  TrackPath& path = fixture_->path();
  // Without this flag SelectConfig(1, 1) would leave the world driving forwards, and the reversed
  // file would never be loaded.
  path.flags |= PATH_REVERSIBLE;
  auto setRubber = [&](float value) {
    for (int i = 0; i < path.nodeCount; ++i)
      for (CrossSectionPoint& c : path.nodes[i].crossSection) c.rubber = value;
  };
  setRubber(0.25f);
  // The direction is set directly because a save takes its file name from it. Going through
  // SelectConfig() would load a file over the values just set.
  w->reversed = 1;
  w->SaveTrackPathInfo();   // EL1R.trs
  w->reversed = 0;
  setRubber(0.75f);
  w->SaveTrackPathInfo();   // EL1.trs
  // Zero matches neither file, so the 0.25 and 0.75 found later can only have been loaded.
  setRubber(0.0f);
  w->SelectConfig(1, 1);
  ASSERT_EQ(w->reversed, 1);
  EXPECT_EQ(path.nodes[0].crossSection[1].rubber, 0.25f);
  EXPECT_EQ(path.nodes[5].crossSection[2].rubber, 0.25f);
  w->SelectConfig(1, 0);
  EXPECT_EQ(path.nodes[3].crossSection[0].rubber, 0.75f);
  EXPECT_FALSE(HasLine("Path info changed"));
}

TEST_F(PathInfoTest, AnotherNodeCountGivesTheDefaultsAndOneMessage) {
  w->SaveTrackPathInfo();
  TrackPath& path = fixture_->path();
  // The path ends up with the new array in place of the old one, which is freed here. The file
  // just saved holds six nodes and the path now has seven.
  PathNode* more = new PathNode[7];
  for (int i = 0; i < 6; ++i) more[i].position = path.nodes[i].position;
  delete[] path.nodes;
  path.nodes = more;
  path.nodeCount = 7;
  // These values differ from the defaults, so finding 1.0 and 0.0 afterwards shows that the load
  // reset them and did not merely skip the file.
  more[2].crossSection[2].offset = 4.0f;
  more[2].crossSection[2].rubber = 0.7f;
  w->LoadTrackPathInfo();
  int lines = 0;
  for (const MessageLine& line : CurrentLines) lines += strcmp(line.text, "Path info changed") == 0;
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(more[2].crossSection[2].offset, 1.0f);
  EXPECT_EQ(more[2].crossSection[2].rubber, 0.0f);
}

// A file cut short, or one holding a value that is no number, is named as
// damaged and leaves every node as it was.
TEST_F(PathInfoTest, ACutOrNotANumberFileIsNamedAndChangesNothing) {
  TrackPath& path = fixture_->path();
  for (int i = 0; i < path.nodeCount; ++i) path.nodes[i].crossSection[1].rubber = 0.5f;
  w->SaveTrackPathInfo();
  const std::vector<unsigned char> good = ReadWholeFile("data/knw/EL1.trs");
  ASSERT_EQ(good.size(), 8u + 4u + 6u * 24u);
  std::vector<unsigned char> cut(good.begin(), good.end() - 5), nan = good;
  const unsigned char quiet[4] = {0x00, 0x00, 0xC0, 0x7F};
  // Each node takes 24 bytes: three points of offset and rubber, four bytes each. Node 3 starts at
  // 12 + 72 = 84, and its middle point's rubber is 12 bytes further, at 96.
  memcpy(&nan[8 + 4 + 24 * 3 + 12], quiet, 4);   // node 3's middle rubber
  for (const auto& bytes : {cut, nan}) {
    WriteWholeFile("data/knw/EL1.trs", bytes);
    // The file holds 0.5 and the nodes 0.25, so a load that copied the good nodes before meeting
    // the bad one would show up in nodes 0 to 2.
    for (int i = 0; i < path.nodeCount; ++i) path.nodes[i].crossSection[1].rubber = 0.25f;
    // The messages are cleared on each pass, or the line from the cut file would satisfy the check
    // for the second one.
    memset(CurrentLines, 0, sizeof CurrentLines);
    w->LoadTrackPathInfo();
    EXPECT_TRUE(HasLine("Corrupted file data\\knw\\EL1.trs"));
    for (int i = 0; i < path.nodeCount; ++i) EXPECT_EQ(path.nodes[i].crossSection[1].rubber, 0.25f) << i;
  }
}

TEST_F(PathInfoTest, AFileThatCannotBeWrittenIsNamed) {
  std::filesystem::remove_all("data/knw");
  // A folder with something in it takes the name of the temporary file, so the save cannot write
  // there. The message still has to name the real file.
  std::filesystem::create_directories("data/knw/EL1.trs.tmp~/x");   // a folder in the way
  w->SaveTrackPathInfo();
  EXPECT_TRUE(HasLine("data\\knw\\EL1.trs"));
}

}  // namespace
