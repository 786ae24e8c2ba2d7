// The physics repeats bit for bit: a scene of falling, colliding, sleeping,
// waking, retiring and returning bodies stepped twice from the same state
// ends in the same bytes, and those bytes are pinned.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/crc.h"
#include "core/texts.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "tools/testing/physicsbodies.h"
#include "tools/testing/testutil.h"
#include "vehicle/car.h"
#include "vehicle/physicslist.h"
#include "vehicle/vehicleglobals.h"

namespace {

constexpr int CONES = 12;
// Must stay above 5000, the step at which Run carries the cars away, with enough steps left after
// it for the cones to return.
constexpr int STEPS = 10000;

// Building a scene resets and fills global state, and its destructor clears the global pointers
// again, so only one scene may live at a time. The test gives each its own block for that reason.
struct Scene {
  Scene() {
    ResetVehicleGlobals();
    ResetGameState();
    session = {};
    session.timesHotLaps = 1;
    session.hotLapValidity = HOT_LAP_VALID;
    CurrentRaceSession = &session;

    TrackObject* objects[CONES + 3];
    // A grid four wide and three deep, 1 m apart: cone 5 gets x = -1.5 + 1 = -0.5 and y = 6 + 1 =
    // 7.
    for (int i = 0; i < CONES; ++i) objects[i] = cones[i] = MakeCone(-1.5f + 1.0f * (i % 4), 6.0f + 1.0f * (i / 4));
    objects[CONES] = new FlatGround(300.0f, 0.0f);
    objects[CONES + 1] = new Wall(300.0f, 24.0f);
    TrackObject* post = new TrackObject;
    post->x = MetresToFixed(-9.5f);
    post->y = MetresToFixed(0.3f);
    post->probeReach = 25;
    objects[CONES + 2] = post;
    world = MakeWorld(300.0f, CONES + 3, objects);
    CurrentWorld = world;
    world->BuildMapSquares();
    world->BuildMovableObjects();

    // Car 0 drives into the cones, car 1 into the wall, car 2 drops in
    // behind car 0's wake; car 3 slides into the post.
    const float start[4][3] = {{0, -6, 0.6f}, {20, 0, 0.6f}, {0.2f, -14, 2.0f}, {-12, 0, 0.6f}};
    for (int i = 0; i < 4; ++i) {
      cars[i] = new Car;
      MakeBoxHull(cars[i], 1.0f, 2.0f, 0.6f);
      cars[i]->InitBase(1, 1, nullptr);
      cars[i]->stiffness = 100000.0f;
      cars[i]->friction = 1.0f;
      cars[i]->damping = 10000.0f;
      PlaceBody(cars[i], 33.0f, Metres(start[i][0], start[i][1], start[i][2]), i == 1 ? -1.5707964f : 0.1f * i);
      session.slots[i].car = cars[i];
      session.slots[i].info.playerId = (uint8_t)(i + 1);
    }
    session.slotCount = 4;
    cars[0]->wakeAxis = {0, 1, 0};
    cars[0]->wakeHalfWidth = 1.5f;
    cars[0]->wakeForwardLength = 4.0f;
    cars[0]->wakeBackwardLength = -20.0f;
    cars[0]->wakeFactor = 0.4f;
    cars[1]->velocity = {8.0f, 0, 0};
    cars[3]->velocity = {6.0f, 0.3f, 0};

    // Two free boxes, one dropped onto the other.
    for (int i = 0; i < 2; ++i) {
      boxes[i] = new PhysicsObject;
      MakeBoxHull(boxes[i], 0.5f, 0.5f, 0.5f);
      boxes[i]->InitBase(1, 1, nullptr);
      boxes[i]->stiffness = 20000.0f;
      boxes[i]->friction = 0.8f;
      boxes[i]->damping = 300.0f;
    }
    // The boxes lie some 150 m from the cars on both axes, and Run later moves the cars the
    // opposite way, so the pair is left to itself. The upper one is offset sideways, turned and
    // spinning, so it lands unevenly.
    PlaceBody(boxes[0], 5.0f, Metres(-150, -150, 0.5f));
    PlaceBody(boxes[1], 5.0f, Metres(-149.7f, -150.2f, 2.5f), 0.4f);
    boxes[1]->angularMomentum = {0.5f, -0.3f, 0.2f};

    // Takes no session argument, so the slots, their count and CurrentRaceSession have to be set
    // by now. The boxes sit in no slot and are added by hand.
    PhysicsList::FillFromRace(&list);
    PhysicsList::Add(&list, boxes[0]);
    PhysicsList::Add(&list, boxes[1]);
    PhysicsList::MakeCurrent(&list);
  }
  ~Scene() {
    // The list stops being current before the bodies it points to are freed.
    PhysicsList::ClearCurrent();
    for (Car* car : cars) {
      car->FreePoints();
      delete car;
    }
    for (PhysicsObject* box : boxes) {
      box->FreePoints();
      delete box;
    }
    delete world;
    CurrentWorld = nullptr;
    // The session is a member of this scene, so the global pointer would dangle once the scene is
    // gone.
    CurrentRaceSession = nullptr;
  }

  // Steps count from 1 up to and including last, so Run(4999) stops just short of the move at step
  // 5000. A second call would start again from 1 and repeat the scripted events.
  void Run(int last = STEPS) {
    for (int step = 1; step <= last; ++step) {
      // Set anew before each of these steps, which overrides whatever speed the last collision
      // took away.
      if (step <= 300) cars[0]->velocity.y = 6.0f;   // its driver keeps going into the cones
      if (step == 5000) {
        // Everybody is carried far away as they are: the retired cones come home.
        for (Car* car : cars) {
          FixedVector away = Metres(220.0f, 240.0f, 0.0f);
          // Both positions move by the same offset; otherwise the prediction would lie about 325 m
          // from the body.
          car->position = FixedVectorAdd(car->position, away);
          car->predictedPosition = FixedVectorAdd(car->predictedPosition, away);
        }
      }
      session.stepClock = (uint32_t)step;
      // The last argument alternates: 1 on odd steps, 0 on even ones.
      PhysicsList::Step(&list, step & 1);
    }
  }

  // Every field that the simulation carries from step to step.
  std::vector<uint8_t> Dump() {
    // Raw bytes are appended with no separators or names, so adding, dropping or reordering a put
    // changes the pinned checksum.
    std::vector<uint8_t> out;
    auto put = [&](const void* p, size_t n) { out.insert(out.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    // Addresses differ from run to run, so pointers are dumped as places in this table: cars 0 to
    // 3, boxes 4 and 5, cones 6 to 17. A cone without a body still takes its place, which keeps
    // the later numbers fixed.
    std::vector<const void*> index;
    for (Car* car : cars) index.push_back(car);
    for (PhysicsObject* box : boxes) index.push_back(box);
    for (PlacedObject* cone : cones) index.push_back(cone->body);
    auto indexOf = [&](const void* p) {
      // Stays -1 for an object outside the table.
      int32_t at = -1;
      for (size_t i = 0; i < index.size(); ++i)
        if (index[i] == p) at = (int32_t)i;
      return at;
    };
    auto body = [&](PhysicsObject* b) {
      // Distinct from the -1 of indexOf; a missing body writes just these four bytes.
      int32_t none = -2;
      if (!b) {
        put(&none, 4);
        return;
      }
      put(&b->collidesWithObjects, 4);   // the four flag bytes
      put(&b->restCounter, 4);
      put(&b->position, sizeof b->position);
      put(&b->orientation, sizeof b->orientation);
      put(&b->stepDisplacement, sizeof(Vec3));
      put(&b->velocity, sizeof(Vec3));
      put(&b->angularMomentum, sizeof(Vec3));
      put(&b->predictedPosition, sizeof b->predictedPosition);
      put(&b->predictedOrientation, sizeof b->predictedOrientation);
      put(&b->forceSum, sizeof(Vec3));
      put(&b->torqueSum, sizeof(Vec3));
      put(&b->receivedLinearImpulse, sizeof(Vec3));
      put(&b->receivedAngularImpulse, sizeof(Vec3));
      for (int i = 0; i < b->pointCount; ++i) {
        const ContactPoint& p = b->points[i];
        put(&p.force, sizeof(Vec3));
        put(&p.anchor, sizeof(Vec3));
        put(&p.previousDepth, 4);
        put(&p.state, 3);
        // Reads on through memory past the named field, as several puts here do, so the dump
        // relies on the order and packing of the struct's members.
        put(&p.probe.origin, 3 * sizeof(FixedVector));
        put(&p.probe.hitNormal, sizeof(Vec3));
        int32_t hit = indexOf(p.probe.hitObject);
        put(&hit, 4);
        // The surface goes in by its kind, since its address would not repeat.
        int32_t surface = p.probe.hitSurface ? p.probe.hitSurface->SurfaceKind() : -1;
        put(&surface, 4);
        put(&p.probe.hitFraction, 4);
        put(&p.previousPlanePoint, 3 * sizeof(Vec3));
        put(&p.previousFriction, 3 * sizeof(float));
        put(&p.previousNormal, 3 * sizeof(Vec3));
      }
    };
    for (Car* car : cars) {
      body(car);
      put(&car->penaltyTime, 4);
      put(&car->stepCounter, 4);
      put(&car->airVelocitySum, sizeof(Vec3));
      put(&car->wakeWeight, 4);
    }
    for (PhysicsObject* box : boxes) body(box);
    for (PlacedObject* cone : cones) {
      put(&cone->displaced, 2);
      body(cone->body);
    }
    put(&session.hotLapValidity, 4);
    // The order of the list counts too: the same bodies listed in another order give other bytes.
    put(&list.count, 4);
    for (int i = 0; i < list.count; ++i) {
      int32_t at = indexOf(list.objects[i]);
      put(&at, 4);
    }
    return out;
  }

  RaceSession session;
  World* world;
  PlacedObject* cones[CONES];
  Car* cars[4];
  PhysicsObject* boxes[2];
  PhysicsList list;
};

// Works from the top bit down, starting from all ones and inverting at the end; no bytes at all
// give 0. CrcTable must have been built first.
uint32_t Crc(const std::vector<uint8_t>& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : bytes) crc = (crc << 8) ^ CrcTable[((crc >> 24) ^ b) & 0xFF];
  return ~crc;
}

TEST(PhysicsRepeatability, SceneRepeatsBitForBitAndIsPinned) {
  BuildTrigTables();
  BuildCrcTable();
  ResetTranslations();
  TempFolder folder;
  std::vector<uint8_t> first, second;
  int retired = 0, knocked = 0;
  {
    Scene scene;
    // Stops one step before the cars are carried away, while the retired cones are still out.
    scene.Run(4999);   // half way the knocked cones have retired
    for (PlacedObject* cone : scene.cones) {
      retired += cone->retired;
      knocked += cone->displaced;
    }
  }
  EXPECT_GT(knocked, 2);
  // Compares totals, each flag adding 0 or 1 per cone.
  EXPECT_EQ(retired, knocked);
  {
    Scene scene;
    scene.Run();
    first = scene.Dump();
    for (PlacedObject* cone : scene.cones) EXPECT_EQ(cone->retired, 0);   // all came home
    EXPECT_EQ(scene.session.hotLapValidity, HOT_LAP_INVALID);
    EXPECT_EQ(scene.cars[0]->penaltyTime, 0);   // no autocross layout
  }
  {
    Scene scene;
    scene.Run();
    second = scene.Dump();
  }
  // A differing length, from a missing body or another count of contact points or list entries,
  // ends the test here.
  ASSERT_EQ(first.size(), second.size());
  EXPECT_TRUE(first == second);
  // Comparing two runs cannot show a change that affects both alike; the pinned value does. On a
  // mismatch the message prints the new checksum in hex and the dump's length.
  EXPECT_EQ(Crc(first), 0x22f69065u) << std::hex << Crc(first) << std::dec << " over " << first.size() << " bytes";
}

}  // namespace
