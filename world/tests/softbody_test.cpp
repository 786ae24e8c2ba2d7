// Flags: stepped only inside their draw, only with the race's wind, at most
// four steps a draw, and a cloth that hangs still without wind and never
// leaves its pole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "state/gamestate.h"
#include "state/racesession.h"
#include "world/softbody.h"
#include "world/tests/tracksidefixture.h"

namespace {

class SoftBody : public RecordingView {
 protected:
  void SetUp() override {
    RecordingView::SetUp();
    session = RaceSession();
    session.windSetting = 1;
    CurrentRaceSession = &session;
    world.wind[0] = 3.0f;
    world.wind[1] = 5.0f;
    CurrentWorld = &world;
    flag.width = 2.0f;
    flag.height = 1.5f;
    flag.Setup();
    twin.Setup();
  }
  void TearDown() override {
    CurrentRaceSession = nullptr;
    RecordingView::TearDown();
  }
  // The flag's triangles of one draw at the race clock.
  int DrawAt(uint32_t clock) {
    session.stepClock = clock;
    SysRecordedDraws().clear();
    flag.Draw();
    return Triangles();
  }
  static bool SamePoints(const SoftBodyObject& a, const SoftBodyObject& b) {
    return memcmp(a.points, b.points, sizeof a.points) == 0;
  }
  static bool Finite(const SoftBodyObject& f) {
    for (const ClothPoint& p : f.points)
      for (int k = 0; k < 3; ++k)
        if (!std::isfinite(p.normal[k]) || !std::isfinite(p.velocity[k]) || !std::isfinite(p.force[k])) return false;
    return true;
  }
  RaceSession session;
  World world;
  SoftBodyObject flag{0, 0};
  SoftBodyObject twin{0, 0};
};

TEST_F(SoftBody, NoRaceWindNeitherStepsNorDraws) {
  session.windSetting = 0;
  EXPECT_EQ(DrawAt(50), 0);
  EXPECT_EQ(flag.lastStep, 0);
  EXPECT_TRUE(SamePoints(flag, twin));
  CurrentRaceSession = nullptr;   // no race: no wind
  EXPECT_EQ(DrawAt(50), 0);
  EXPECT_TRUE(SamePoints(flag, twin));
  CurrentRaceSession = &session;
  session.windSetting = 2;
  Config.noFlags = 2;
  EXPECT_EQ(DrawAt(50), 0);
  Config.noFlags = 1;
  // 12 cells, two triangles a side.
  EXPECT_EQ(DrawAt(50), 48);
  EXPECT_FALSE(SamePoints(flag, twin));
}

TEST_F(SoftBody, AtMostFourStepsAfterManyFramesOutOfView) {
  EXPECT_EQ(DrawAt(100), 48);
  for (int i = 0; i < 4; ++i) twin.StepCloth();
  EXPECT_TRUE(SamePoints(flag, twin));
  EXPECT_EQ(flag.lastStep, 100);
  // Out of view while the clock runs on 200 steps.
  Look({0, MetresToFixed(30.0f), MetresToFixed(2.0f)});
  EXPECT_EQ(DrawAt(300), 0);
  EXPECT_EQ(flag.lastStep, 100);
  EXPECT_TRUE(SamePoints(flag, twin));
  Look({0, MetresToFixed(-20.0f), MetresToFixed(2.0f)});
  EXPECT_EQ(DrawAt(301), 48);
  for (int i = 0; i < 4; ++i) twin.StepCloth();
  EXPECT_TRUE(SamePoints(flag, twin));
  // Two steps of the clock: two steps of the cloth, across the byte's wrap.
  flag.lastStep = 255;
  twin = flag;
  EXPECT_EQ(DrawAt(257), 48);
  twin.StepCloth();
  twin.StepCloth();
  EXPECT_TRUE(SamePoints(flag, twin));
}

TEST_F(SoftBody, TwoDrawsInOneStepStepOnce) {
  DrawAt(7);
  twin = flag;
  EXPECT_EQ(DrawAt(7), 48);   // drawn again, not stepped again
  EXPECT_TRUE(SamePoints(flag, twin));
}

TEST_F(SoftBody, ColumnZeroNeverMovesAndNothingIsNaN) {
  world.wind[0] = 14.0f;
  world.wind[1] = -9.0f;
  for (int step = 0; step < 3000; ++step) {
    flag.StepCloth();
    if (step % 100 == 0) {
      ASSERT_TRUE(Finite(flag)) << step;
    }
  }
  for (int i = 0; i < CLOTH_ROWS; ++i) {
    EXPECT_EQ(memcmp(&flag.Grid(i, 0).position, &twin.Grid(i, 0).position, 12), 0);
  }
  EXPECT_TRUE(Finite(flag));
  // Blown about, the cloth stays near its pole.
  for (const ClothPoint& p : flag.points) {
    const float dx = (p.position.x - flag.x) / 65536.0f, dy = (p.position.y - flag.y) / 65536.0f;
    const float dz = p.position.z / 65536.0f - flag.top;
    EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 1.5f * (flag.width + flag.height));
  }
}

TEST_F(SoftBody, HangsStillInNoWind) {
  world.wind[0] = world.wind[1] = 0.0f;
  for (int step = 0; step < 1000; ++step) flag.StepCloth();   // 10 s
  ASSERT_TRUE(Finite(flag));
  for (const ClothPoint& p : flag.points) {
    const float dx = (p.position.x - flag.x) / 65536.0f, dy = (p.position.y - flag.y) / 65536.0f;
    const float z = p.position.z / 65536.0f;
    EXPECT_GE(dx, -0.05f);
    EXPECT_LE(dx, flag.width + 0.05f);
    EXPECT_LE(std::fabs(dy), 0.05f);
    EXPECT_LE(z, flag.top + 0.05f);
    // Stretched at most by half its springs' lengths under its own weight.
    EXPECT_GE(z, flag.top - 1.5f * (flag.width + flag.height));
    for (int k = 0; k < 3; ++k) EXPECT_LT(std::fabs(p.velocity[k]), 0.5f);
  }
}

TEST_F(SoftBody, SpringBetweenCoincidingPointsIsLeftOut) {
  ClothPoint a = flag.Grid(1, 1), b = a;
  flag.Spring(&a, &b, 0.5f);
  EXPECT_EQ(memcmp(&a, &flag.Grid(1, 1), sizeof a), 0);
  EXPECT_EQ(memcmp(&b, &flag.Grid(1, 1), sizeof b), 0);
  // Stretched far beyond: the pull is the stiffness x half the rest length.
  b.position.x = FixedAdd(a.position.x, MetresToFixed(3.0f));
  const float before = a.force[0];
  flag.Spring(&a, &b, 0.5f);
  const float k = 6000.0f * flag.width * flag.height / 32.0f;
  EXPECT_NEAR(a.force[0] - before, k * 0.25f, 1e-3f);
  EXPECT_NEAR(b.force[0] - before, -k * 0.25f, 1e-3f);
}

TEST_F(SoftBody, RestStateAndBounds) {
  SoftBodyObject f(MetresToFixed(10.0f), MetresToFixed(-3.0f));
  f.width = 1.6f;
  f.height = 1.2f;
  f.top = 4.0f;
  f.Setup();
  EXPECT_EQ(f.centre.z, MetresToFixed(3.4f));
  EXPECT_EQ(f.radius, RoundToInt(std::sqrt(1.6 * 1.6 + 1.2 * 1.2 / 4) * 65536.0));
  EXPECT_EQ(f.Grid(2, 3).position.x, FixedAdd(MetresToFixed(10.0f), MetresToFixed(1.2f)));
  EXPECT_EQ(f.Grid(2, 3).position.z, FixedSub(MetresToFixed(4.0f), MetresToFixed(0.8f)));
  EXPECT_EQ(f.Centre(1, 1).position.x, FixedAdd(MetresToFixed(10.0f), MetresToFixed(0.2f)));
  EXPECT_EQ(f.Grid(3, 0).free, 0);
  EXPECT_EQ(f.Grid(3, 1).free, 1);
  EXPECT_FLOAT_EQ(f.Grid(0, 2).force[2], -9.81f * 1.6f * 1.2f / 32.0f);
}

}  // namespace
