// OutSim from a running race: a headless race on the data kit's default
// track, its car driven round by the AI and viewed from the cockpit, sends
// its motion to a plain UDP socket of the test, which decodes each datagram
// by the record's offsets with its own code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/detmath.h"
#include "core/colours.h"
#include "net/outsim.h"
#include "platform/sockets.h"
#include "race/raceview.h"
#include "race/tests/racetest.h"
#include "tools/testing/racerig.h"
#include "world/world.h"

namespace {

typedef std::vector<uint8_t> Bytes;

uint32_t U32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
float F32(const uint8_t* p) {
  uint32_t u = U32(p);
  float f;
  memcpy(&f, &u, 4);
  return f;
}

class OutSimRun : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    InitNamedColours();
    ASSERT_EQ(SysSocketStartup(), 0);
    listener_ = SysOpenUdpSocket();
    SysSocketAddress local = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0), bound;
    ASSERT_EQ(SysBindSocket(listener_, &local), 0);
    ASSERT_EQ(SysLocalAddress(listener_, &bound), 0);
    ASSERT_EQ(SysEventSelect(listener_, NETEV_READ), 0);
    Config.outSimMode = 1;
    memset(Config.outSimIp, 0, sizeof Config.outSimIp);
    strcpy(Config.outSimIp, "127.0.0.1");
    memset(Config.outSimPort, 0, sizeof Config.outSimPort);
    snprintf(Config.outSimPort, sizeof Config.outSimPort, "%d", bound.port);
  }
  void TearDown() override {
    SysCloseSocket(listener_);
    SysSocketCleanup();
    ViewType = 0;
    RaceTest::TearDown();
  }
  std::vector<Bytes> Waiting() {
    std::vector<Bytes> out;
    uint8_t bytes[256];
    while (SysWaitSocket(listener_, 0, 0) == 1) {
      int n = SysReceive(listener_, bytes, sizeof bytes);
      if (n < 0) break;
      out.emplace_back(bytes, bytes + n);
    }
    return out;
  }
  SysSocket listener_ = SYS_NO_SOCKET;
};

// The orientation the three angles describe: heading about z, then pitch
// about the car's x, then roll about its y.
void AnglesToMatrix(double h, double p, double r, double m[9]) {
  const double ch = DetCos(h), sh = DetSin(h), cp = DetCos(p), sp = DetSin(p), cr = DetCos(r), sr = DetSin(r);
  const double z[9] = {ch, -sh, 0, sh, ch, 0, 0, 0, 1};
  const double x[9] = {1, 0, 0, 0, cp, -sp, 0, sp, cp};
  const double y[9] = {cr, 0, sr, 0, 1, 0, -sr, 0, cr};
  double zx[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      zx[i * 3 + j] = m[i * 3 + j] = 0;
      for (int k = 0; k < 3; ++k) zx[i * 3 + j] += z[i * 3 + k] * x[k * 3 + j];
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) m[i * 3 + j] += zx[i * 3 + k] * y[k * 3 + j];
}

TEST_F(OutSimRun, TheViewedCarsMotionArrivesEveryDelay) {
  Config.outSimDelay = 5;
  World* track = LoadKitTrack(0, folder_->path() + "/data");
  ASSERT_NE(track, nullptr);
  RaceRig rig(1, 1, 12.0f, KIT_CLASS_TYPES[1], track);
  RaceSession* s = rig.session();
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(OutSimOpen());
  RaceView::SetViewType(view, 3);   // the cockpit
  rig.Frame(750);
  Waiting();
  uint32_t lastTime = 0;
  int records = 0, moving = 0, turning = 0, tilted = 0;
  // 34 s of driving from the green light.
  const Car* car = view->ViewedCar;
  ASSERT_NE(car, nullptr);
  for (int frame = 0; frame < 4000; ++frame) {
    rig.Frame(10);
    ASSERT_EQ(car, view->ViewedCar);
    for (const Bytes& d : Waiting()) {
      ASSERT_EQ(d.size(), 64u);
      const uint8_t* b = d.data();
      const uint32_t time = U32(b);
      EXPECT_EQ(time, s->stepClock * 10);
      if (records) {
        EXPECT_GE(time - lastTime, 50u);
      }
      lastTime = time;
      ++records;
      // Position bits, velocity, acceleration as the car has them.
      EXPECT_EQ((int32_t)U32(b + 52), car->position.x);
      EXPECT_EQ((int32_t)U32(b + 56), car->position.y);
      EXPECT_EQ((int32_t)U32(b + 60), car->position.z);
      EXPECT_EQ(F32(b + 40), car->velocity.x);
      EXPECT_EQ(F32(b + 44), car->velocity.y);
      EXPECT_EQ(F32(b + 48), car->velocity.z);
      EXPECT_EQ(F32(b + 28), car->accelerationFilter.x);
      // The angular velocity in the car's axes: each along its column.
      const float* o = car->orientation.m;
      const Vec3 w = car->AngularVelocity();
      for (int a = 0; a < 3; ++a) {
        float along = o[a] * w.x + o[3 + a] * w.y + o[6 + a] * w.z;
        EXPECT_NEAR(F32(b + 4 + 4 * a), along, 1e-4f) << a;
      }
      // The angles rebuild the car's matrix.
      double m[9];
      AnglesToMatrix(F32(b + 16), F32(b + 20), F32(b + 24), m);
      for (int k = 0; k < 9; ++k) EXPECT_NEAR(m[k], o[k], 2e-3) << k;
      moving += Length(car->velocity) > 5.0f;
      turning += fabsf(w.z) > 0.05f;
      tilted += fabsf(F32(b + 20)) > 0.002f || fabsf(F32(b + 24)) > 0.002f;
    }
  }
  // A record every 5 steps.
  EXPECT_NEAR(records, (int)s->stepClock / 5, 20);
  // The car drove: moving, turning, leaning.
  EXPECT_GT(moving, 400);
  EXPECT_GT(turning, 20);
  EXPECT_GT(tilted, 50);
}

TEST_F(OutSimRun, AnIdentifierMakesTheDatagram68BytesEndingInIt) {
  Config.outSimId = 5;
  RaceRig rig(1, 1);
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  RaceView::SetViewType(view, 3);
  rig.Frame(750);
  Waiting();
  rig.Frame(10);
  rig.Frame(10);
  std::vector<Bytes> got = Waiting();
  ASSERT_EQ(got.size(), 2u);
  for (const Bytes& d : got) {
    ASSERT_EQ(d.size(), 68u);
    EXPECT_EQ(U32(d.data() + 64), 5u);
  }
}

TEST_F(OutSimRun, WithNoDelayOneRecordGoesEachDisplayFrame) {
  Config.outSimDelay = 0;   // set directly: the setting starts at 1
  RaceRig rig(1, 1);
  RaceSession* s = rig.session();
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  RaceView::SetViewType(view, 3);
  rig.Frame(750);
  Waiting();
  for (int frame = 0; frame < 20; ++frame) {
    rig.Frame(30);   // three steps a frame
    std::vector<Bytes> got = Waiting();
    ASSERT_EQ(got.size(), 1u) << frame;
    EXPECT_EQ(U32(got[0].data()), s->stepClock * 10);
  }
}

TEST_F(OutSimRun, NothingIsSentOutsideTheCockpitAndChaseViews) {
  RaceRig rig(1, 1);
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  RaceView::SetViewType(view, 1);
  rig.Frame(750);
  for (int frame = 0; frame < 20; ++frame) rig.Frame(10);
  EXPECT_TRUE(Waiting().empty());
  Config.outSimMode = 3;   // an external controller asks for every view
  rig.Frame(10);
  EXPECT_EQ(Waiting().size(), 1u);
}

}  // namespace
