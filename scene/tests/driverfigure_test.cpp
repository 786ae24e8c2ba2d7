// A car's driver and passengers: the steer set chosen by the steering angle,
// the default set when the file is missing, the figure index out of range,
// and which passenger slots are filled.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "scene/cardraw.h"
#include "graphics/meshobject.h"
#include "world/figureanim.h"
#include "core/cartables.h"
#include "tools/datakit/kitcars.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "vehicle/carloader.h"
#include "vehicle/carsetup.h"
#include "core/app.h"
#include "core/config.h"
#include "race/racecamera.h"
#include "race/raceview.h"
#include "world/tests/humanfixtures.h"

namespace {

const float Pi = 3.14159265f;

class DriverFigureTest : public HumansTest {
 protected:
  void SetUp() override {
    HumansTest::SetUp();
    memset(&setup, 0, sizeof setup);
    setup.MaxLock = 30;
    car.currentSetup = &setup;
    memcpy(car.animationCode, "TEST", 4);
  }
  void TearDown() override {
    car.FreeDriverAnimations();
    car.currentSetup = nullptr;
    HumansTest::TearDown();
  }
  // Skeleton 0 (13 frames, 2 driver figures and a crowd figure), skeleton 1
  // (4 frames, one driver figure unless none), and the steer set of five
  // poses whose first frame sits at seatX.
  void Load(float seatX = -.3f, bool womanDriver = true) {
    KitSkeleton man = TestSkeleton(10, 3), woman = TestSkeleton(4, 0);
    std::vector<KitBodyModel> bodies = {Body(man, 0, 2), Body(man, 0, 1, BODY_CROWD_ROW)};
    bodies.push_back(Body(woman, 1, 1, womanDriver ? BODY_DRIVER : BODY_STAND_ALONE));
    ASSERT_TRUE(Write(bodies, {man, woman}));
    KitPoseSet steer = TestPoseSet(5, 13);
    for (KitPose& pose : steer.poses) pose.frames[0].position.x = MetresToFixed(seatX);
    ASSERT_EQ(WriteAnimationFile("data/move/steer_TEST.ban", steer), 1);
    ASSERT_EQ(WriteAnimationFile("data/move/sit_TEST.ban", TestPoseSet(1, 13)), 1);
    ASSERT_EQ(WriteAnimationFile("data/move/sit_TEST_F.ban", TestPoseSet(1, 4)), 1);
    ASSERT_EQ(HumanSystem::Load(&Humans, nullptr), 1);
  }
  // The driver's frames after posing for the steering angle, as the pose
  // they equal (-1: none).
  int PosedAs(float steering) {
    car.steeringAngle = steering;
    Vec3 seat;
    car.PoseDriverSteering(&seat);
    for (int p = 0; p < car.steerSet->poseCount; ++p) {
      bool same = true;
      for (int f = 0; f < 13; ++f) {
        const PartPose& pose = car.steerSet->poses[p].frames[f];
        const FixedFrame& frame = car.driverAnim->partFrames[f];
        same = same && memcmp(&pose.rotation, &frame.matrix, sizeof pose.rotation) == 0 &&
               memcmp(&pose.position, &frame.origin, sizeof pose.position) == 0;
      }
      if (same) return p;
    }
    return -1;
  }
  CarSetup setup;
  Car car;
};

TEST_F(DriverFigureTest, SteeringChoosesThePose) {
  Load();
  car.driverFigure = 1;
  car.steeringAngle = .2f;
  car.UpdateDriverAnimations();
  ASSERT_NE(car.driverAnim, nullptr);
  EXPECT_EQ(car.driverAnim->figure, &Humans.figures[1]);
  EXPECT_EQ(car.driverAnim->partCount, 13);
  ASSERT_NE(car.steerSet, nullptr);
  EXPECT_EQ(car.steerSet->poseCount, 5);
  // The rest seat point is pose 2's; the steering angle is kept.
  EXPECT_FLOAT_EQ(car.seatPoint.x, FixedToMetres(MetresToFixed(-.3f)));
  EXPECT_FLOAT_EQ(car.seatPoint.z, FixedToMetres(2 * 66));
  EXPECT_FLOAT_EQ(car.steeringAngle, .2f);

  const float lock = 30 * Pi / 180;
  EXPECT_EQ(PosedAs(0), 2);
  EXPECT_EQ(PosedAs(lock), 0);
  EXPECT_EQ(PosedAs(-lock), 4);
  EXPECT_EQ(PosedAs(lock / 2), 1);
  EXPECT_EQ(PosedAs(3 * lock), 0);   // past the lock: still within the poses
  EXPECT_EQ(PosedAs(-3 * lock), 4);
  setup.MaxLock = 0;
  EXPECT_EQ(PosedAs(.4f), 2);        // no lock: the middle pose
  setup.MaxLock = 30;
  // Halfway between poses 2 and 3.
  car.steeringAngle = -lock / 4;
  Vec3 seat;
  car.PoseDriverSteering(&seat);
  EXPECT_EQ(car.driverAnim->partFrames[5].origin.z, 2 * 66 + 33);
  EXPECT_FLOAT_EQ(seat.x, car.seatPoint.x);

  // A second update keeps what it has.
  FigureAnim* driver = car.driverAnim;
  car.UpdateDriverAnimations();
  EXPECT_EQ(car.driverAnim, driver);
  car.FreeDriverAnimations();
  EXPECT_EQ(car.driverAnim, nullptr);
  EXPECT_EQ(car.steerSet, nullptr);
}

// The driver's view looks from the figure's head: on the side the figure is
// drawn, moving as the head is posed by the steering and turned by the
// driver's look, unless "Disable Anim View " holds it at the rest pose.
TEST_F(DriverFigureTest, TheCockpitEyeIsTheFiguresHead) {
  Load(0.0f);
  car.driverFigure = 0;
  car.driverPosition = {0.35f, -0.2f, 0.1f};
  FixedFrameSet(&car.carViewFrame, IdentityMatrix, {0, 0, 0});
  auto owned = std::make_unique<RaceView>();
  RaceView& view = *owned;
  view.ViewedCar = &car;
  ViewType = 3;
  auto eye = [&](float steering, float look) {
    car.steeringAngle = steering;
    car.driverLookAngles[0] = look;
    UpdateInCarCamera(&view, 0, 0);
    return Vec3{InCarEye[0], InCarEye[1], InCarEye[2]};
  };
  const float lock = 30 * Pi / 180;
  for (int mirrored : {0, 1}) {
    SCOPED_TRACE(mirrored);
    car.mirrored = mirrored;
    Config.disableAnimView = 0;
    const Vec3 rest = eye(0, 0);
    // The figure's head as it is drawn, the eyes up and forward of it.
    const FixedFrame seat = SeatedFigureFrame(car, car.driverPosition);
    const FixedVector& neck = car.driverAnim->partFrames[0].origin;
    EXPECT_NEAR(rest.x, FixedToMetres(seat.origin.x + neck.x), 1e-4);
    EXPECT_NEAR(rest.y, FixedToMetres(seat.origin.y + neck.y) + 0.08f, 1e-4);
    EXPECT_NEAR(rest.z, FixedToMetres(seat.origin.z + neck.z) + 0.12f, 1e-4);
    EXPECT_NEAR(rest.x, mirrored ? -0.35f : 0.35f, 1e-4);
    // Steering poses the head (full lock is pose 0 of the test set, 2 mm
    // below the rest pose); the look turns it about the neck.
    EXPECT_LT(eye(lock, 0).z, rest.z - 0.001f);
    const Vec3 turned = eye(0, Pi / 2);
    EXPECT_GT(fabsf(turned.x - rest.x) + fabsf(turned.y - rest.y), 0.5f);
    // Held at the rest pose.
    Config.disableAnimView = 1;
    for (const Vec3 held : {eye(lock, 0), eye(0, Pi / 2), eye(-lock, -Pi / 4)}) {
      EXPECT_NEAR(held.x, rest.x, 1e-5);
      EXPECT_NEAR(held.y, rest.y, 1e-5);
      EXPECT_NEAR(held.z, rest.z, 1e-5);
    }
  }
  // A camera point of the car is its own place whatever the figure does.
  Config.disableAnimView = 0;
  car.viewPointCount = 1;
  car.viewPoints[0] = {0.5f, 1.0f, 1.2f};
  ViewPointIndex = 1;
  EXPECT_NEAR(eye(lock, Pi / 2).z, 1.2f, 1e-5);
  ViewPointIndex = 0;
  view.ViewedCar = nullptr;
  ViewType = 0;
}

TEST_F(DriverFigureTest, MissingFileGivesTheDefaultSet) {
  Load();
  memcpy(car.animationCode, "NONE", 4);
  car.driverFigure = 3;   // skeleton 1
  car.UpdateDriverAnimations();
  ASSERT_NE(car.driverAnim, nullptr);
  ASSERT_EQ(car.steerSet->poseCount, 1);
  PartPose now[4];
  Humans.poses[1].GetPoses(now);
  EXPECT_EQ(memcmp(car.steerSet->poses[0].frames, now, sizeof now), 0);
  EXPECT_NE(ReadTextFile("deb.log").find("data\\move\\steer_NONE_F.ban"), std::string::npos);
  // One pose: the figure keeps it whatever the steering.
  car.steeringAngle = .5f;
  Vec3 seat;
  car.PoseDriverSteering(&seat);
  EXPECT_EQ(memcmp(&car.driverAnim->partFrames[3].origin, &now[3].position, sizeof now[3].position), 0);
}

TEST_F(DriverFigureTest, FigureIndexBeyondTheCountUsesFigureZero) {
  Load();
  ASSERT_EQ(Humans.figureCount, 4);
  car.driverFigure = 40;
  car.UpdateDriverAnimations();
  ASSERT_NE(car.driverAnim, nullptr);
  EXPECT_EQ(car.driverAnim->figure, &Humans.figures[0]);
}

TEST_F(DriverFigureTest, PassengerSlots) {
  struct Case {
    const char* name;
    uint32_t flags;
    float seatX;
    int passengers;
    int skeletons[4];   // -1 empty
    bool womanDriver = true;
  };
  const uint32_t F8 = DEFINITION_FRONT_PASSENGER, F10 = DEFINITION_REAR_SEATS;
  const Case cases[] = {
      {"front man", F8, -.3f, 0x01, {0, -1, -1, -1}},
      {"front woman, driver at 0.2 m", F8, .2f, 0x02, {-1, -1, -1, -1}},
      {"front without the flag", F10, -.3f, 0x01, {-1, -1, -1, -1}},
      {"rear left and right", F10, 0, 0x84, {-1, 0, -1, 1}},
      {"rear middle at 0.35 m", F10, -.35f, 0x30, {-1, -1, 0, -1}},
      {"rear middle at 0.34 m", F10, -.34f, 0x30, {-1, -1, -1, -1}},
      {"rear seats without the flag", F8, -.4f, 0xFC, {-1, -1, -1, -1}},
      {"all four", F8 | F10, .4f, 0xE6, {1, 0, 1, 0}},
      {"no woman figure", F8 | F10, .4f, 0x66, {-1, 0, -1, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HumanSystem::Free(&Humans);
    // The driver's seat in the car decides, not where his pose puts him.
    Load(.5f, c.womanDriver);
    car.FreeDriverAnimations();
    car.driverPosition = {c.seatX, 0, 0};
    car.definitionFlags = c.flags;
    setup.Passengers = (uint8_t)c.passengers;
    car.driverFigure = 0;
    car.UpdateDriverAnimations();
    ASSERT_NE(car.driverAnim, nullptr);
    for (int slot = 0; slot < 4; ++slot) {
      FigureAnim* anim = car.passengerSlots[slot].anim;
      if (c.skeletons[slot] < 0) {
        EXPECT_EQ(anim, nullptr) << slot;
        continue;
      }
      ASSERT_NE(anim, nullptr) << slot;
      EXPECT_EQ(anim->figure->skeleton, c.skeletons[slot]) << slot;
      EXPECT_EQ(anim->figure->flags & BODY_DRIVER, BODY_DRIVER) << slot;
      EXPECT_EQ(anim->partCount, c.skeletons[slot] ? 4 : 13) << slot;
    }
  }
  // The human system unloaded: the car lets its figures go.
  HumanSystem::Free(&Humans);
  car.UpdateDriverAnimations();
  EXPECT_EQ(car.driverAnim, nullptr);
  EXPECT_EQ(car.steerSet, nullptr);
  for (const Car::PassengerSlot& slot : car.passengerSlots) EXPECT_EQ(slot.anim, nullptr);
}

// Every kit car gets a driver who turns the wheel: its animation code names
// the kit's steer file of both skeletons, the figure drawn in the car sits in
// the car's seat, and the hands move between the locks.
TEST_F(HumansTest, EveryKitCarsDriverTurnsTheWheel) {
  BuildTrigTables();
  std::string error;
  ASSERT_EQ(WriteDefaultFigures("data", FigureAnimationCodes(), &error), 1) << error;
  ASSERT_EQ(HumanSystem::Load(&Humans, nullptr), 1);
  InitCarClassTable();
  LoadKitBodyObjects();
  for (int type = 0; type < NUM_CAR_TYPES; ++type)
    for (int skeleton = 0; skeleton < 2; ++skeleton) {
      SCOPED_TRACE(CarNames[type]);
      SCOPED_TRACE(skeleton);
      Car car;
      const int figure = HumanSystem::FindFirstFigure(&Humans, skeleton);
      ASSERT_EQ(LoadCar(&car, CarNames[type], 0, figure, 0, nullptr, 0, nullptr, 0, "ZVR 01", 0, "DEFAULT", 0), 1);
      car.UpdateDriverAnimations();
      ASSERT_NE(car.driverAnim, nullptr);
      ASSERT_EQ(car.steerSet->poseCount, 7);
      // Drawn in a car turned and moved in view space, the figure sits in
      // the car's seat: the pelvis at the driver position (in a single-seater,
      // whose floor lies just below it, up to 5 cm higher and 10 cm ahead),
      // the head above it, the forearms ahead of it reaching for the wheel;
      // in a car driven from the other side, in the mirrored seat.
      FixedRotationZ(&car.carViewFrame.matrix, 0x2000);
      car.carViewFrame.origin = {MetresToFixed(10), MetresToFixed(20), MetresToFixed(1)};
      for (int mirrored = 0; mirrored < (std::fabs(car.driverPosition.x) >= .2f ? 2 : 1); ++mirrored) {
        SCOPED_TRACE(mirrored);
        car.mirrored = mirrored;
        Vec3 seat = car.driverPosition;
        if (mirrored) seat.x = -seat.x;
        const FixedFrame frame = SeatedFigureFrame(car, car.driverPosition);
        // Where a point of the figure lies in the car, metres.
        auto inCar = [&](const FixedVector& figurePoint) {
          FixedVector view, local;
          FixedFrameTransform(frame, figurePoint, &view);
          FixedFrameInverseTransform(car.carViewFrame, view, &local);
          return Vec3{FixedToMetres(local.x), FixedToMetres(local.y), FixedToMetres(local.z)};
        };
        const FixedFrame* parts = car.driverAnim->partFrames;
        const Vec3 pelvis = inCar(parts[2].origin), head = inCar(parts[0].origin);
        const bool formula = std::fabs(seat.x) < .2f;
        EXPECT_NEAR(pelvis.x, seat.x, .01f);
        EXPECT_NEAR(pelvis.y, seat.y + (formula ? .05f : 0), formula ? .05f : .01f);
        EXPECT_NEAR(pelvis.z, seat.z + (formula ? .025f : 0), formula ? .025f : .01f);
        EXPECT_NEAR(head.x, seat.x, .05f);
        EXPECT_GT(head.z, seat.z + .4f);
        for (int arm : {5, 6}) {
          const Vec3 forearm = inCar(parts[arm].origin);
          EXPECT_LT(std::fabs(forearm.x - seat.x), .4f) << arm;
          EXPECT_GT(forearm.y, seat.y) << arm;
        }
      }
      car.mirrored = 0;
      ASSERT_NE(car.currentSetup, nullptr);
      ASSERT_GT(car.currentSetup->MaxLock, 0);
      const float lock = (float)car.currentSetup->MaxLock * Pi / 180;
      Vec3 seat;
      // The forearms' frames (5 and 6) at each lock.
      FixedFrame hands[2][2];
      for (int side = 0; side < 2; ++side) {
        car.steeringAngle = side ? -lock : lock;
        car.PoseDriverSteering(&seat);
        hands[side][0] = car.driverAnim->partFrames[5];
        hands[side][1] = car.driverAnim->partFrames[6];
      }
      for (int arm = 0; arm < 2; ++arm)
        EXPECT_GT(FixedDistance(hands[0][arm].origin, hands[1][arm].origin), .05f) << arm;
      car.Release();
      EXPECT_EQ(car.driverAnim, nullptr);
    }
  FreeKitBodyObjects();
}

// Whether a point of the car (metres, car frame) lies inside its body: a
// line straight down from it crosses the body's near shell an odd number of
// times (its floor once from inside; nothing from below the floor or from
// beside the car).
bool InsideBody(const MeshObject& body, Vec3 p) {
  int crossings = 0;
  for (uint32_t t = 0; t < body.triangleCount; ++t) {
    Vec3 c[3];
    for (int k = 0; k < 3; ++k) {
      const FixedVector& v = body.vertices[body.triangles[t].vertex[k]].position;
      c[k] = {FixedToMetres(v.x), FixedToMetres(v.y), FixedToMetres(v.z)};
    }
    const double d = (double)(c[1].x - c[0].x) * (c[2].y - c[0].y) - (double)(c[2].x - c[0].x) * (c[1].y - c[0].y);
    if (std::fabs(d) < 1e-9) continue;   // upright: the line runs along it
    const double u = ((double)(p.x - c[0].x) * (c[2].y - c[0].y) - (double)(c[2].x - c[0].x) * (p.y - c[0].y)) / d;
    const double w = ((double)(c[1].x - c[0].x) * (p.y - c[0].y) - (double)(p.x - c[0].x) * (c[1].y - c[0].y)) / d;
    if (u < 0 || w < 0 || u + w > 1) continue;
    if (c[0].z + u * (c[1].z - c[0].z) + w * (c[2].z - c[0].z) < p.z) ++crossings;
  }
  return crossings % 2 == 1;
}

// The seated figures' lower bodies stay inside the car: in every kit car,
// on either side, at every turn of the wheel, the driver's (and every
// passenger's) pelvis, thighs, shins and feet as the skinned draw places
// them lie inside the body, above its floor (a foot through the floor hung
// under the car as a black bar).
TEST_F(HumansTest, EveryKitCarsFiguresSitInsideTheBody) {
  BuildTrigTables();
  std::string error;
  ASSERT_EQ(WriteDefaultFigures("data", FigureAnimationCodes(), &error), 1) << error;
  ASSERT_EQ(HumanSystem::Load(&Humans, nullptr), 1);
  InitCarClassTable();
  LoadKitBodyObjects();
  // The kit skeleton's frames: head, torso, pelvis, the upper arms, the
  // forearms, the thighs and the shins.
  const char* const frameNames[11] = {"head", "torso", "pelvis", "upper arm", "upper arm", "forearm",
                                      "forearm", "thigh", "thigh", "shin", "shin"};
  auto lowerBody = [](int frame) { return frame == 2 || frame >= 7; };
  for (int type = 0; type < NUM_CAR_TYPES; ++type)
    for (int skeleton = 0; skeleton < 2; ++skeleton) {
      SCOPED_TRACE(CarNames[type]);
      SCOPED_TRACE(skeleton ? "woman" : "man");
      Car car;
      const int figure = HumanSystem::FindFirstFigure(&Humans, skeleton);
      ASSERT_EQ(LoadCar(&car, CarNames[type], 0, figure, 0, nullptr, 0, nullptr, 0, "ZVR 01", 0, "DEFAULT", 0), 1);
      ASSERT_NE(car.currentSetup, nullptr);
      ASSERT_NE(car.renderNodes[0], nullptr);
      // Every seat the car has taken by a figure of this skeleton.
      const int code = skeleton ? 2 : 1;
      car.currentSetup->Passengers = (uint8_t)(code | code << 2 | code << 4 | code << 6);
      FixedFrameSet(&car.carViewFrame, IdentityMatrix, {0, 0, 0});
      const float lock = (float)car.currentSetup->MaxLock * Pi / 180;
      for (int mirrored = 0; mirrored < (std::fabs(car.driverPosition.x) >= .2f ? 2 : 1); ++mirrored) {
        car.mirrored = mirrored;
        car.FreeDriverAnimations();
        car.UpdateDriverAnimations();
        ASSERT_NE(car.driverAnim, nullptr);
        ASSERT_EQ(car.driverAnim->partCount, 11);
        int figures = 0;
        for (int pose = 0; pose < car.steerSet->poseCount; ++pose) {
          car.steeringAngle = lock * (1.0f - 2.0f * (float)pose / (float)(car.steerSet->poseCount - 1));
          Vec3 unused;
          car.PoseDriverSteering(&unused);
          std::vector<std::pair<const FigureAnim*, Vec3>> seated = {{car.driverAnim, car.driverPosition}};
          for (const Car::PassengerSlot& slot : car.passengerSlots)
            if (slot.anim) seated.push_back({slot.anim, slot.seat});
          figures = (int)seated.size();
          for (size_t f = 0; f < seated.size(); ++f) {
            const FigureAnim& anim = *seated[f].first;
            const FixedFrame frame = SeatedFigureFrame(car, seated[f].second);
            const MeshObject& mesh = *anim.figure->meshes[0];
            // The points outside, the lowest of them named.
            int outside = 0;
            std::string lowest;
            float lowestZ = 1e9f;
            for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
              const MeshVertex& v = mesh.vertices[i];
              if (v.part >= anim.partCount || !lowerBody(v.part)) continue;
              FixedFrame placed;
              FixedVector at;
              FixedFrameCompose(frame, anim.partFrames[v.part], &placed);
              FixedFrameTransform(placed, v.position, &at);
              const Vec3 p = {FixedToMetres(at.x), FixedToMetres(at.y), FixedToMetres(at.z)};
              if (InsideBody(*car.renderNodes[0], p)) continue;
              ++outside;
              if (p.z >= lowestZ) continue;
              lowestZ = p.z;
              char line[128];
              snprintf(line, sizeof line, "the %s at (%.3f, %.3f, %.3f)", frameNames[v.part], p.x, p.y, p.z);
              lowest = line;
            }
            EXPECT_EQ(outside, 0) << (f ? "passenger " : "driver ") << f << ", pose " << pose
                                  << (mirrored ? ", mirrored" : "") << ": lowest " << lowest;
          }
        }
        // The saloons seat four more; the formula cars the driver alone.
        EXPECT_EQ(figures, (car.definitionFlags & DEFINITION_REAR_SEATS) ? 5
                           : (car.definitionFlags & DEFINITION_FRONT_PASSENGER) ? 2 : 1);
      }
      car.Release();
    }
  FreeKitBodyObjects();
}

}  // namespace
