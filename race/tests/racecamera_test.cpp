// The race cameras on the recording device: the chase cameras, the track
// camera without a viewed car, the in-car head, the look spring, cycling the
// viewed car and the head tracker giving the view back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/app.h"
#include "core/config.h"
#include "graphics/view.h"
#include "input/headtracker.h"
#include "race/racecamera.h"
#include "race/tests/racetest.h"
#include "race/raceview.h"
#include "tools/testing/devicerig.h"
#include "world/path.h"
#include "world/trackcamera.h"
#include "world/world.h"

namespace {

constexpr float PI_F = 3.14159265358979f;

float M(Fixed v) { return (float)v / 65536.0f; }

class RaceCameraTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    ASSERT_TRUE(OpenRecordingDevice());
    RenderWidth = ScreenWidth = 640;
    RenderHeight = ScreenHeight = 480;
    const float light[3] = {0, 0, 1};
    CreateView(&camera_, {0, 0, 0}, {0, 65536, 0}, 1.0f, 1.0f, light);
    view_ = std::make_unique<RaceView>();
    car_ = std::make_unique<Car>();
    view_->ViewedCar = car_.get();
    ViewType = 0;
    ViewPointIndex = 0;
  }
  void TearDown() override {
    view_->ViewedCar = nullptr;
    CurrentView = nullptr;
    ViewType = 0;
    CloseRecordingDevice();
    RaceTest::TearDown();
  }
  void Target(float x, float y, float z) {
    car_->ease[0].value = x;
    car_->ease[1].value = y;
    car_->ease[2].value = z;
  }
  void PutCamera(float x, float y, float z) {
    camera_.position = {MetresToFixed(x), MetresToFixed(y), MetresToFixed(z)};
  }
  View camera_ = {};
  std::unique_ptr<RaceView> view_;
  std::unique_ptr<Car> car_;
};

TEST_F(RaceCameraTest, HighChaseStaysTenMetresBackAndSixtyUp) {
  ViewType = 1;
  PutCamera(-30.0f, 40.0f, 5.0f);
  for (int frame = 0; frame < 3; ++frame) {
    const float x = 100.0f + 2.0f * (float)frame;   // the car drives on
    Target(x, 200.0f, 3.0f);
    UpdateRaceCamera(view_.get());
    const float dx = x - M(camera_.position.x), dy = 200.0f - M(camera_.position.y);
    EXPECT_NEAR(sqrtf(dx * dx + dy * dy), 10.0f, 1e-3);
    EXPECT_NEAR(M(camera_.position.z), 63.0f, 1e-3);
  }
  // The camera looks at the target: its direction points back at the camera.
  UpdateRaceCamera(view_.get());
  const float len = sqrtf(100.0f + 3600.0f);
  EXPECT_NEAR(M(camera_.position.z) - 3.0f, 60.0f, 1e-3);
  EXPECT_NEAR(M(camera_.direction.z), 60.0f / len, 1e-3);
}

TEST_F(RaceCameraTest, ChaseKeepsItsDirectionAndHoldsWhenTooSteep) {
  Config.viewDistance = 6.0f;
  Config.viewHeight = 1.0f;
  Config.viewAngle = 0.2f;
  ViewType = 0;
  PutCamera(20.0f, 10.0f, 0.0f);   // direction (-20, -10) from the target's side
  Target(0.0f, 0.0f, 0.0f);
  UpdateRaceCamera(view_.get());
  const float x = M(camera_.position.x), y = M(camera_.position.y);
  EXPECT_NEAR(sqrtf(x * x + y * y), 6.0f, 1e-3);
  EXPECT_NEAR(y / x, 0.5f, 1e-3);   // same heading as before
  EXPECT_NEAR(M(camera_.position.z), 1.0f + sinf(0.2f) * 6.0f, 1e-3);

  // The target high above: the camera does not move this frame.
  PutCamera(0.5f, 0.0f, 0.0f);
  Target(0.0f, 0.0f, 20.0f);
  UpdateRaceCamera(view_.get());
  EXPECT_EQ(camera_.position.x, MetresToFixed(0.5f));
  EXPECT_EQ(camera_.position.z, 0);
}

TEST_F(RaceCameraTest, NoViewedCarLooksFromTheTrackCameraAtTheStart) {
  auto world = std::make_unique<World>();
  world->objects = new TrackObject*[WORLD_MAX_OBJECTS]();
  TrackCamera* k = new TrackCamera(MetresToFixed(30.0f), MetresToFixed(40.0f));
  k->height = 11.0f;
  world->objects[world->objectCount++] = k;
  const float p[3][2] = {{-100, -100}, {100, -100}, {0, 100}};
  for (int i = 0; i < 3; ++i) world->cameraPoints[i] = {MetresToFixed(p[i][0]), MetresToFixed(p[i][1])};
  world->cameraPointCount = 3;
  world->cameraTriangles[0] = {{0, 1, 2}, 0, 0.0f};
  world->cameraTriangleCount = 1;
  CurrentWorld = world.get();
  view_->ViewedCar = nullptr;
  ViewType = 3;
  UpdateRaceCamera(view_.get());
  EXPECT_EQ(view_->TrackCamera, 0);
  EXPECT_EQ(M(camera_.position.x), 30.0f);
  EXPECT_EQ(M(camera_.position.y), 40.0f);
  // The direction points from the point 1 m above start 0 back at the camera.
  const float d[3] = {30.0f, 40.0f, 10.0f};
  const float len = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  EXPECT_NEAR(M(camera_.direction.x), d[0] / len, 1e-3);
  EXPECT_NEAR(M(camera_.direction.y), d[1] / len, 1e-3);
  EXPECT_NEAR(M(camera_.direction.z), d[2] / len, 1e-3);
  CurrentWorld = nullptr;
}

// The TV camera: the camera the path assigns to the car's node, else the
// camera map's camera at the target.
TEST_F(RaceCameraTest, TvCameraOfTheCarsPathNodeElseOfTheCameraMap) {
  auto world = std::make_unique<World>();
  world->objects = new TrackObject*[WORLD_MAX_OBJECTS]();
  const float spots[2][2] = {{30.0f, 40.0f}, {-50.0f, 20.0f}};
  for (const auto& at : spots) {
    TrackCamera* k = new TrackCamera(MetresToFixed(at[0]), MetresToFixed(at[1]));
    k->height = 5.0f;
    world->objects[world->objectCount++] = k;
  }
  const float p[3][2] = {{-100, -100}, {100, -100}, {0, 100}};
  for (int i = 0; i < 3; ++i) world->cameraPoints[i] = {MetresToFixed(p[i][0]), MetresToFixed(p[i][1])};
  world->cameraPointCount = 3;
  world->cameraTriangles[0] = {{0, 1, 2}, 0, -100.0f};
  world->cameraTriangleCount = 1;
  TrackPath path;
  path.nodeCount = 2;
  path.nodes = new PathNode[2];
  path.nodes[1].camera = 1;
  CurrentWorld = world.get();
  car_->follower.path = &path;
  ViewType = 2;
  Target(0.0f, 0.0f, 0.0f);
  struct Case {
    int node, camera;
  } cases[] = {{1, 1}, {0, 0}, {-1, 0}};
  for (const Case& c : cases) {
    car_->follower.node = c.node;
    UpdateRaceCamera(view_.get());
    EXPECT_EQ(view_->TrackCamera, c.camera) << c.node;
    EXPECT_EQ(M(camera_.position.x), spots[c.camera][0]) << c.node;
    EXPECT_EQ(M(camera_.position.y), spots[c.camera][1]) << c.node;
  }
  car_->follower.path = nullptr;
  CurrentWorld = nullptr;
}

TEST_F(RaceCameraTest, LookingFullyBackTheHeadDoesNotMoveForward) {
  ViewType = 3;
  FovTangent = 1.0f;
  car_->driverPosition = {0.3f, 0.5f, 0.2f};
  // Braking throws the head forward by "VPG Forward" x the acceleration x t,
  // t = 1 - |yaw| / pi; turning moves the eye over the seat by (1 - t) x
  // (0.25 / FovTangent - 0.1). Looking fully back (t = 0) the acceleration
  // moves the head no more.
  Config.vpgForward = 0.1f;
  car_->gForces = {0.0f, 2.0f, 0.0f};
  struct Case {
    float yaw, forward;
  } cases[] = {
      {0.0f, 0.5f - 0.2f},
      {PI_F / 2, 0.5f + 0.5f * 0.15f - 0.1f},
      {PI_F, 0.5f + 0.15f},
  };
  for (const Case& c : cases) {
    view_->LookAngle = c.yaw;
    UpdateInCarCamera(view_.get(), 0, 0);
    EXPECT_NEAR(InCarEye[1], c.forward, 1e-5) << c.yaw;
    EXPECT_NEAR(InCarEye[0], 0.3f - c.yaw * 0.04f, 1e-5);
  }
}

// The eye sits over the driver's seat, on the left when the driver is put
// on the other side (where the figure is drawn); a camera point of the car
// is its own place and is never mirrored.
TEST_F(RaceCameraTest, TheEyeFollowsTheDriversSide) {
  ViewType = 3;
  FovTangent = 1.0f;
  view_->LookAngle = 0.0f;
  car_->driverPosition = {0.35f, -0.2f, 0.1f};
  car_->viewPointCount = 2;
  car_->viewPoints[0] = {0.5f, 1.0f, 1.2f};
  car_->viewPoints[1] = {-0.4f, -2.0f, 1.5f};
  struct Case {
    int mirrored, index;
    float x, y, z;
  } cases[] = {
      {0, 0, 0.35f, -0.2f, 0.1f + DRIVER_EYE_HEIGHT},  {1, 0, -0.35f, -0.2f, 0.1f + DRIVER_EYE_HEIGHT},
      {0, 1, 0.5f, 1.0f, 1.2f},  {1, 1, 0.5f, 1.0f, 1.2f},  {1, 2, -0.4f, -2.0f, 1.5f},
      {0, 3, 0.5f, 1.0f, 1.2f},  // wraps past the count
  };
  for (const Case& c : cases) {
    car_->mirrored = c.mirrored;
    ViewPointIndex = c.index;
    UpdateInCarCamera(view_.get(), 0, 0);
    EXPECT_NEAR(InCarEye[0], c.x, 1e-5) << c.mirrored << " " << c.index;
    EXPECT_NEAR(InCarEye[1], c.y, 1e-5) << c.mirrored << " " << c.index;
    EXPECT_NEAR(InCarEye[2], c.z, 1e-5) << c.mirrored << " " << c.index;
  }
  ViewPointIndex = 0;
  car_->mirrored = 0;
}

TEST_F(RaceCameraTest, LookSpringAgainstInstantLook) {
  ViewType = 3;
  view_->LookMode = 2;   // left
  Config.steerLook = 0;
  Config.instantLook = 1;
  UpdateLookAngle(view_.get());
  EXPECT_FLOAT_EQ(view_->LookAngle, PI_F / 2);
  EXPECT_EQ(view_->LookSpeed, 0.0f);

  Config.instantLook = 0;
  view_->LookAngle = 0.0f;
  view_->LookSpeed = 0.0f;
  UpdateLookAngle(view_.get());
  EXPECT_NEAR(view_->LookSpeed, PI_F / 2 * 250.0f * 0.01f, 1e-4);
  EXPECT_NEAR(view_->LookAngle, view_->LookSpeed * 0.01f, 1e-6);
  for (int i = 0; i < 300; ++i) UpdateLookAngle(view_.get());
  EXPECT_NEAR(view_->LookAngle, PI_F / 2, 1e-3);   // the spring settles

  // Looking back takes the sign of the target it had.
  view_->LookMode = 1;
  view_->LookTarget = -0.1f;
  Config.instantLook = 1;
  UpdateLookAngle(view_.get());
  EXPECT_FLOAT_EQ(view_->LookAngle, -PI_F);
  EXPECT_EQ(view_->PreviousLookMode, 1);
}

TEST_F(RaceCameraTest, CycleWrapsOverTheRaceOrderAndOverTheSlots) {
  RaceSession* session = new RaceSession();
  CurrentRaceSession = session;
  Car cars[3];
  session->slotCount = 4;
  session->slots[0].car = &cars[0];
  session->slots[1].car = nullptr;
  session->slots[2].car = &cars[1];
  session->slots[3].car = &cars[2];
  // Over the slots: 0, 2, 3 and round.
  view_->ViewedCar = &cars[2];
  CycleViewedCar(view_.get(), 0);
  EXPECT_EQ(view_->ViewedCar, &cars[0]);
  CycleViewedCar(view_.get(), 1);
  EXPECT_EQ(view_->ViewedCar, &cars[2]);
  CycleViewedCar(view_.get(), 1);
  EXPECT_EQ(view_->ViewedCar, &cars[1]);
  // Over the race order: slot 3, then 0 (slot 1 has no car).
  session->orderCount = 3;
  session->order[0] = 3;
  session->order[1] = 1;
  session->order[2] = 0;
  view_->ViewedCar = &cars[0];
  CycleViewedCar(view_.get(), 0);
  EXPECT_EQ(view_->ViewedCar, &cars[2]);
  CycleViewedCar(view_.get(), 1);
  EXPECT_EQ(view_->ViewedCar, &cars[0]);
  for (int s = 0; s < 4; ++s) session->slots[s].car = nullptr;
  view_->ViewedCar = nullptr;
  CurrentRaceSession = nullptr;
  delete session;
}

HeadTrackerData TrackerFrame = {};
int GetFrame(HeadTrackerData* data) {
  *data = TrackerFrame;
  return 0;
}
int Handle(unsigned long) { return 0; }
int NoArgs() { return 0; }
int Profile(unsigned short) { return 0; }
int Version(unsigned short* version) {
  *version = 0x0400;
  return 0;
}

TEST_F(RaceCameraTest, StaleHeadTrackerGivesTheViewBackToTheLookAngle) {
  HeadTrackerEntryPoints points = {Handle, NoArgs, Profile, Version, Profile, GetFrame,
                                   NoArgs, NoArgs, NoArgs, NoArgs, NoArgs};
  UseHeadTrackerEntryPoints(&points);
  HeadTrackerState = LoadHeadTracker();
  ASSERT_EQ(HeadTrackerState, TRACKER_RUNNING);
  Config.steerLook = 0;
  ViewType = 3;
  view_->LookAngle = 0.25f;
  TrackerFrame.frameSignature = 1;
  TrackerFrame.yaw = 16383.0f * 0.5f;
  UpdateInCarCamera(view_.get(), 0, 0);
  EXPECT_NEAR(view_->HeadYaw, 0.5f * PI_F, 1e-4);
  // The same frame again and again: 29 more still drive the view, the 30th
  // unchanged one gives it back.
  int frames = 0;
  while (view_->HeadYaw != 0.25f && frames < 40) {
    UpdateInCarCamera(view_.get(), 0, 0);
    ++frames;
  }
  EXPECT_EQ(frames, 30);
  // A new frame takes it again.
  TrackerFrame.frameSignature = 2;
  UpdateInCarCamera(view_.get(), 0, 0);
  EXPECT_NEAR(view_->HeadYaw, 0.5f * PI_F, 1e-4);
  UnloadHeadTracker();
  UseHeadTrackerEntryPoints(nullptr);
}

}  // namespace
