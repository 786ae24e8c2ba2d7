// The physics list: its passes, the broad phase and its limit, removal,
// retirement and return of knocked objects, re-place requests and wakes.
#include "vehicle/physicslist.h"

#include <gtest/gtest.h>

#include "audio/sound.h"
#include "core/config.h"

#include "core/texts.h"
#include "net/session.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "race/raceinterface.h"
#include "race/raceview.h"
#include "tools/testing/physicsbodies.h"
#include "tools/testing/testutil.h"
#include "vehicle/car.h"
#include "vehicle/vehicleglobals.h"
#include "world/path.h"

namespace {

class PhysicsListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildTrigTables(); }
  void SetUp() override {
    ResetTranslations();
    ResetVehicleGlobals();
    ResetRaceGlobals();
    MultiplayerActive = 0;
    session = {};
  }
  void TearDown() override {
    CurrentRaceView = nullptr;
    PhysicsList::ClearCurrent();
    delete CurrentWorld;
    CurrentWorld = nullptr;
    for (PhysicsObject* body : owned) {
      body->FreePoints();
      delete body;
    }
  }
  // A 2 x 4 x 1.2 m car resting on the ground, facing +y.
  Car* NewCar(float x, float y, float z = 0.6f) {
    Car* car = new Car;
    MakeBoxHull(car, 1.0f, 2.0f, 0.6f);
    car->InitBase(1, 1, nullptr);
    car->stiffness = 100000.0f;
    car->friction = 1.0f;
    car->damping = 10000.0f;
    PlaceBody(car, 33.0f, Metres(x, y, z));
    owned.push_back(car);
    return car;
  }
  PhysicsObject* NewBox(float x, float y, float z) {
    PhysicsObject* box = new PhysicsObject;
    MakeBoxHull(box, 0.5f, 0.5f, 0.5f);
    box->InitBase(1, 1, nullptr);
    box->stiffness = 20000.0f;
    box->friction = 0.8f;
    box->damping = 300.0f;
    PlaceBody(box, 5.0f, Metres(x, y, z));
    owned.push_back(box);
    return box;
  }
  void AddToRace(Car* car) {
    session.slots[session.slotCount].car = car;
    session.slots[session.slotCount].info.playerId = (uint8_t)(session.slotCount + 1);
    session.slotCount++;
    CurrentRaceSession = &session;
  }
  int LogCount(const std::string& line) {
    std::string log = ReadTextFile(folder.path() + "/deb.log");
    int n = 0;
    for (size_t at = log.find(line + "\r\n"); at != std::string::npos; at = log.find(line + "\r\n", at + 1)) ++n;
    return n;
  }
  TempFolder folder;
  RaceSession session;
  std::vector<PhysicsObject*> owned;
};

TEST_F(PhysicsListTest, AddAndRemoveKeepOrderAndTheLimit) {
  PhysicsList list;
  PhysicsObject bodies[MAX_PHYSICS_OBJECTS + 1];
  for (int i = 0; i < MAX_PHYSICS_OBJECTS; ++i) EXPECT_EQ(PhysicsList::Add(&list, &bodies[i]), 1);
  EXPECT_EQ(PhysicsList::Add(&list, &bodies[MAX_PHYSICS_OBJECTS]), 0);
  EXPECT_EQ(list.count, MAX_PHYSICS_OBJECTS);
  EXPECT_EQ(PhysicsList::Remove(&list, &bodies[MAX_PHYSICS_OBJECTS]), 0);
  EXPECT_EQ(PhysicsList::Remove(&list, &bodies[1]), 1);
  EXPECT_EQ(list.count, MAX_PHYSICS_OBJECTS - 1);
  for (int i = 0; i < list.count; ++i) EXPECT_EQ(list.objects[i], &bodies[i < 1 ? i : i + 1]) << i;
  EXPECT_EQ(list.objects[list.count], nullptr);
  PhysicsList::Clear(&list);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.objects[0], nullptr);
}

TEST_F(PhysicsListTest, FillFromRaceTakesTheCarsInSlotOrder) {
  Car* a = NewCar(0, 0);
  Car* b = NewCar(10, 0);
  session.slots[1].car = b;
  session.slots[3].car = a;
  session.slotCount = 4;
  CurrentRaceSession = &session;
  PhysicsList list;
  list.warningArmed = 0;
  PhysicsList::Add(&list, NewBox(0, 0, 5));
  PhysicsList::FillFromRace(&list);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.objects[0], b);
  EXPECT_EQ(list.objects[1], a);
  EXPECT_EQ(list.warningArmed, 1);
}

// 24 cars with 41 resting cones near them: 40 cones join (64 objects), the
// 41st does not and "Too many physics objects" is shown once; it sounds
// again only after the list has been down to 24 and overflows again.
TEST_F(PhysicsListTest, BroadPhaseStopsAt64AndWarnsOnce) {
  Config.logMessages = 1;  // its message lines reach deb.log
  TrackObject* objects[41];
  for (int i = 0; i < 41; ++i) objects[i] = MakeCone(10.0f * (i / 2) - 115.0f, (i % 2) ? -2.5f : 2.5f);
  CurrentWorld = MakeWorld(300.0f, 41, objects);
  CurrentWorld->BuildMovableObjects();
  ASSERT_EQ(CurrentWorld->movableCount, 41);
  PhysicsList list;
  for (int i = 0; i < 24; ++i) PhysicsList::Add(&list, NewCar(10.0f * i - 115.0f, 0.0f));
  PhysicsList::MakeCurrent(&list);

  PhysicsList::Step(&list, 0);
  EXPECT_EQ(LogCount("Too many physics objects"), 1);
  int stepped = 0;
  for (int i = 0; i < 41; ++i) {
    PhysicsObject* cone = static_cast<PlacedObject*>(objects[i])->body;
    bool any = false;
    for (int p = 0; p < cone->pointCount; ++p) any = any || LengthSq(cone->points[p].anchor) > 0.0f;
    stepped += any;
    EXPECT_EQ(cone->awake, 0);
  }
  EXPECT_EQ(stepped, 40);
  EXPECT_EQ(list.count, 24);   // the resting cones left again

  PhysicsList::Step(&list, 0);   // overflows again, still disarmed
  EXPECT_EQ(LogCount("Too many physics objects"), 1);

  GridEntry* saved[GRID_SIZE * GRID_SIZE];
  for (int i = 0; i < GRID_SIZE * GRID_SIZE; ++i) {
    saved[i] = CurrentWorld->cells[i];
    CurrentWorld->cells[i] = nullptr;
  }
  PhysicsList::Step(&list, 0);   // nothing joins: 24 re-arms it
  for (int i = 0; i < GRID_SIZE * GRID_SIZE; ++i) CurrentWorld->cells[i] = saved[i];
  EXPECT_EQ(list.warningArmed, 1);
  PhysicsList::Step(&list, 0);
  EXPECT_EQ(LogCount("Too many physics objects"), 2);
}

// Objects at rest leave; so does a plain body outside -20..80 m, but not a
// car, nor a car driven elsewhere that sleeps until its first record.
TEST_F(PhysicsListTest, RemovalPass) {
  PhysicsObject* deep = NewBox(0, 0, -21.0f);
  PhysicsObject* resting = NewBox(10, 0, 0.5f);
  Car* deepCar = NewCar(20, 0, -21.0f);
  PhysicsObject* high = NewBox(30, 0, 81.0f);
  PhysicsObject* asleep = NewBox(40, 0, 0.5f);
  asleep->awake = 0;
  PhysicsObject* staying = NewBox(50, 0, 1.0f);
  Car* unplaced = NewCar(60, 0, 0.5f);
  unplaced->remote = 1;
  unplaced->remoteState = -1;
  unplaced->awake = 0;
  PhysicsList list;
  for (PhysicsObject* o : {deep, resting, static_cast<PhysicsObject*>(deepCar), high, asleep, staying,
                           static_cast<PhysicsObject*>(unplaced)})
    PhysicsList::Add(&list, o);
  PhysicsList::MakeCurrent(&list);
  PhysicsList::Step(&list, 0);
  // The last entry takes a leaver's place and is examined next.
  ASSERT_EQ(list.count, 4);
  EXPECT_EQ(list.objects[0], unplaced);
  EXPECT_EQ(list.objects[1], resting);
  EXPECT_EQ(list.objects[2], deepCar);
  EXPECT_EQ(list.objects[3], staying);
}

// A knocked cone retires at the 8th count of 100 steps and comes back to its
// place at the first count at which nothing listed is within 100 m of it in
// x and in y.
TEST_F(PhysicsListTest, KnockedConeRetiresAndReturns) {
  TrackObject* objects[1] = {MakeCone(0, 0)};
  CurrentWorld = MakeWorld(300.0f, 1, objects);
  CurrentWorld->BuildMovableObjects();
  PlacedObject* cone = static_cast<PlacedObject*>(objects[0]);
  ASSERT_NE(cone->body, nullptr);
  PhysicsObject* witness = NewBox(50, 0, 0.5f);
  PhysicsList list;
  PhysicsList::Add(&list, witness);
  PhysicsList::Add(&list, cone->body);
  PhysicsList::MakeCurrent(&list);
  CurrentRaceSession = &session;
  cone->body->touched = 1;
  cone->body->receivedLinearImpulse = {cone->body->mass * 1.0f, 0, 0};

  auto inGrid = [&] {
    for (GridEntry* cell : CurrentWorld->cells)
      for (GridEntry* e = cell; e; e = e->next)
        if (e->object == cone) return true;
    return false;
  };
  for (uint32_t clock = 1; clock <= 800; ++clock) {
    session.stepClock = clock;
    PhysicsList::Step(&list, 0);
    if (clock == 1) {
      EXPECT_EQ(cone->displaced, 1);
      EXPECT_FALSE(inGrid());
    }
    if (clock == 799) {
      EXPECT_EQ(cone->retired, 0);
    }
  }
  EXPECT_EQ(cone->retired, 1);
  EXPECT_EQ(PhysicsList::Find(&list, cone->body), -1);
  EXPECT_FALSE(inGrid());
  EXPECT_NE(cone->body->position.x, 0);   // it slid away

  struct Check {
    float x, y;
    bool returns;
  } checks[] = {{50, 0, false}, {99.99f, -99.99f, false}, {0, 100, true}};
  uint32_t clock = 800;
  for (const Check& c : checks) {
    PlaceBody(witness, 5.0f, Metres(c.x, c.y, 0.5f));
    for (int i = 0; i < 100; ++i) {
      session.stepClock = ++clock;
      PhysicsList::Step(&list, 0);
    }
    EXPECT_EQ(cone->retired, c.returns ? 0 : 1) << c.x << " " << c.y;
  }
  EXPECT_EQ(cone->displaced, 0);
  EXPECT_EQ(cone->body->position.x, 0);
  EXPECT_EQ(cone->body->position.y, 0);
  EXPECT_EQ(cone->body->awake, 0);
  EXPECT_TRUE(inGrid());
}

TEST_F(PhysicsListTest, ReplaceRequests) {
  struct Case {
    float speed;
    int multiplayer;
    bool served, repaired;
  } cases[] = {{0.5f, 0, true, true}, {0.5f, 1, true, false}, {2.0f, 0, false, false}};
  for (const Case& c : cases) {
    MultiplayerActive = c.multiplayer;
    Car* car = NewCar(0, 0, 0.6f);
    PlaceBody(car, 33.0f, Metres(0, 0, 0.6f), 0.5f);
    car->velocity = {0.0f, c.speed, 0.0f};
    car->speed = c.speed;
    car->impactCount = 3;
    car->controls[CONTROL_REPLACE] = 1;
    PhysicsList list;
    PhysicsList::Add(&list, car);
    PhysicsList::Step(&list, 0);
    EXPECT_EQ(car->controls[CONTROL_REPLACE], 0);
    EXPECT_EQ(car->impactCount, c.repaired ? 0 : 3);
    // A re-placed car's engine runs: its driver may have no key to turn.
    if (c.served) EXPECT_NE(car->engine.running, 0) << c.speed;
    // Served without a path: put at rest where it is, facing as it did.
    EXPECT_EQ(fabsf(car->velocity.y) < 0.1f, c.served) << c.speed;
    EXPECT_NEAR(car->Heading(), 0.5f, 0.01f);
  }
  MultiplayerActive = 0;

  // With a path: put back inside the limits of the node halfway along. The
  // path owns its nodes.
  PathNode* nodes = new PathNode[2];
  nodes[0].position = Metres(0, 0, 0);
  nodes[1].position = Metres(0, 20, 0);
  for (int i = 0; i < 2; ++i) {
    PathNode& n = nodes[i];
    n.leftLimit = -8;
    n.rightLimit = 8;
    n.leftEdge = -5;
    n.rightEdge = 5;
  }
  TrackPath path;
  path.nodeCount = 2;
  path.nodes = nodes;
  Car* car = NewCar(30, 1, 0.6f);
  car->follower.path = &path;
  car->follower.node = 0;   // located on the first segment
  car->lateral = 30.0f;
  car->controls[CONTROL_REPLACE] = 1;
  PhysicsList list;
  PhysicsList::Add(&list, car);
  PhysicsList::Step(&list, 0);
  EXPECT_NEAR(FixedToMetres(car->position.x), 4.0f, 0.01f);   // the right edge less the half-width
  EXPECT_NEAR(FixedToMetres(car->position.y), 10.0f, 0.01f);

  // A follower left on a node its path no longer has: as lost, at rest where it is.
  car->follower.node = 7;
  car->velocity = {0.0f, 1.0f, 0.0f};
  car->controls[CONTROL_REPLACE] = 1;
  PhysicsList::Step(&list, 0);
  EXPECT_NEAR(FixedToMetres(car->position.x), 4.0f, 0.01f);
  EXPECT_NEAR(FixedToMetres(car->position.y), 10.0f, 0.01f);
  EXPECT_LT(fabsf(car->velocity.y), 0.1f);
}

// The air behind a car: inside the wake ellipse a car gains the leader's
// velocity weighted by (1 - q) x the wake factor; outside, nothing.
TEST_F(PhysicsListTest, WakeOfTheCarAhead) {
  struct Case {
    float x, y;
    float zAxis;
    float weight;
  } cases[] = {
      {0.0f, -10.0f, 0.0f, 0.75f * 0.5f},   // q = (10 / 20)^2
      {1.0f, -10.0f, 0.0f, 0.0f},           // lateral not below the half-width
      {0.0f, -25.0f, 0.0f, 0.0f},           // beyond the backward length
      {0.0f, -10.0f, 0.6f, 0.0f},           // an upright axis leaves no wake
  };
  for (const Case& c : cases) {
    session = {};
    Car* leader = NewCar(0, 0);
    Car* follower = NewCar(c.x, c.y);
    leader->velocity = follower->velocity = {0.0f, 20.0f, 0.0f};
    leader->wakeAxis = {0.0f, sqrtf(1.0f - c.zAxis * c.zAxis), c.zAxis};
    leader->wakeHalfWidth = 1.0f;
    leader->wakeForwardLength = 5.0f;
    leader->wakeBackwardLength = -20.0f;
    leader->wakeFactor = 0.5f;
    AddToRace(follower);
    AddToRace(leader);
    PhysicsList list;
    PhysicsList::FillFromRace(&list);
    PhysicsList::Step(&list, 0);
    EXPECT_NEAR(follower->wakeWeight, c.weight, 0.01f) << c.x << " " << c.y;
    EXPECT_NEAR(follower->airVelocitySum.y, 20.0f * c.weight, 0.3f) << c.x << " " << c.y;
    EXPECT_EQ(leader->wakeWeight, 0.0f);
  }
}

// An autocross start counts when the car's step counter reaches its armed step.
TEST_F(PhysicsListTest, ArmedStartStepWithALayoutStart) {
  for (int withLayout : {0, 1}) {
    PlacedObject* marker = new PlacedObject(0, 0);
    marker->flags = PLACED_MARKER;
    TrackObject* objects[1] = {marker};
    CurrentWorld = MakeWorld(300.0f, 1, objects);
    CurrentWorld->layoutObjectCount = withLayout;
    Car* car = NewCar(0, 0);
    car->stepCounter = 9;
    car->armedStartStep = 10;
    PhysicsList list;
    PhysicsList::Add(&list, car);
    PhysicsList::Step(&list, 0);
    EXPECT_EQ(car->stepCounter, 10);
    EXPECT_EQ(car->startState[0], withLayout ? 2 : 0);
    EXPECT_EQ(car->startState[1], withLayout ? 1 : 0);
    EXPECT_EQ(car->raceStartStep, withLayout ? 10 : 0);
    delete CurrentWorld;
    CurrentWorld = nullptr;
  }
}

// Asked to, a stepped car gathers the surfaces it probed.
TEST_F(PhysicsListTest, CarsGatherNearbyObjectsWhenAsked) {
  TrackObject* ground = new FlatGround(100.0f, 0.0f);
  CurrentWorld = MakeWorld(100.0f, 1, &ground);
  CurrentWorld->BuildMapSquares();
  Car* car = NewCar(0, 0);
  PhysicsList list;
  PhysicsList::Add(&list, car);
  PhysicsList::Step(&list, 1);
  ASSERT_EQ(car->nearbyCount, 1);
  EXPECT_EQ(car->nearby[0], ground);
  EXPECT_EQ(SteppingCar, nullptr);
  car->nearbyCount = 0;
  PhysicsList::Step(&list, 0);
  EXPECT_EQ(car->nearbyCount, 0);
  // It rests on the surface, not on the plane z = 0 under it.
  EXPECT_EQ(car->points[0].probe.hitSurface, &static_cast<FlatGround*>(ground)->surface);
}

// A car driving into a resting cone wakes it; with an autocross layout the
// nearest car gets its 2 s penalty once with the hit sound (it is the viewed
// car), and a timed hot lap ends.
TEST_F(PhysicsListTest, CarKnocksAConeAwake) {
  Config.logMessages = 1;  // its message lines reach deb.log
  PlacedObject* marker = new PlacedObject(MetresToFixed(100), 0);
  marker->flags = PLACED_MARKER;
  TrackObject* objects[2] = {MakeCone(0, 0), marker};
  CurrentWorld = MakeWorld(300.0f, 2, objects);
  CurrentWorld->layoutObjectCount = 1;
  CurrentWorld->BuildMovableObjects();
  PlacedObject* cone = static_cast<PlacedObject*>(objects[0]);
  Car* car = NewCar(0.0f, -4.0f);
  car->velocity = {0.0f, 5.0f, 0.0f};
  AddToRace(car);
  session.timesHotLaps = 1;
  session.hotLapValidity = HOT_LAP_VALID;
  RaceView view = {};   // the penalty goes through the race view
  view.ViewedCar = car;
  CurrentRaceView = &view;
  RaceViewExists = 1;
  LastPlayedSample = PlayedSample{-1, 0, 0};
  PhysicsList list;
  PhysicsList::FillFromRace(&list);
  PhysicsList::MakeCurrent(&list);
  for (int i = 0; i < 150; ++i) {
    car->velocity.y = 5.0f;   // the driver keeps going
    session.stepClock = (uint32_t)i + 1;
    PhysicsList::Step(&list, 0);
  }
  EXPECT_EQ(cone->displaced, 1);
  EXPECT_GT(FixedToMetres(cone->body->position.y), 2.0f);   // pushed along
  EXPECT_EQ(car->penaltyTime, 200);
  EXPECT_EQ(LastPlayedSample.sample, 14);
  EXPECT_FLOAT_EQ(LastPlayedSample.left, 0.5f);
  EXPECT_EQ(session.hotLapValidity, HOT_LAP_INVALID);
  EXPECT_EQ(LogCount("Hot lap invalid (object)"), 1);
}

}  // namespace
