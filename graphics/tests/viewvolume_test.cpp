// The view volume: its planes from the view rectangle and the sphere test.
#include <gtest/gtest.h>

#include "core/app.h"
#include "core/config.h"
#include "graphics/fontfiller.h"
#include "graphics/view.h"

namespace {

Fixed M(float metres) { return MetresToFixed(metres); }

class ViewVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildTrigTables();
    RenderWidth = 800;
    RenderHeight = 600;
    FovTangent = 2.0f;   // 90 degrees across
    const float sun[3] = {0, 0, 1};
    // Level, looking along +y from 2 m up.
    CreateView(&view, {0, 0, M(2)}, {0, -65536, 0}, 1.0f, 1.0f, sun);
    UpdateViewAxes();
  }
  void TearDown() override {
    CurrentView = nullptr;
    RenderWidth = RenderHeight = 0;
  }
  View view;
};

TEST_F(ViewVolumeTest, PlaneMasks) {
  struct Case {
    const char* what;
    FixedVector centre;
    Fixed radius;
    int mask;
  } cases[] = {
      {"wholly inside", {0, 0, M(10)}, M(0.5f), 0},
      {"1 m ahead, 2 m across: near and every side", {0, 0, M(1)}, M(2), 1 | 4 | 8 | 16 | 32},
      {"behind the camera", {0, 0, M(-1)}, M(0.5f), VIEW_OUTSIDE},
      {"reaching just past the near distance", {0, 0, 0}, VIEW_NEAR + 1, 1 | 4 | 8 | 16 | 32},
      {"short of the near distance", {0, 0, 0}, VIEW_NEAR - 1, VIEW_OUTSIDE},
      {"centre beyond the far distance, radius back inside", {0, 0, VIEW_FAR + 1}, M(100), VIEW_OUTSIDE},
      {"exactly on the left plane, radius 0", {M(-10), 0, M(10)}, 0, 4},
      {"crossing the right plane", {M(10), 0, M(10)}, M(1), 8},
      {"wholly left", {M(-12), 0, M(10)}, M(1), VIEW_OUTSIDE},
      {"crossing the top plane", {0, M(7.5f), M(10)}, M(1), 16},
      {"crossing the bottom plane", {0, M(-7.5f), M(10)}, M(1), 32},
  };
  for (const Case& c : cases) EXPECT_EQ(SphereInViewVolume(c.centre, c.radius), c.mask) << c.what;
}

TEST_F(ViewVolumeTest, AnOffCentreRectangleMovesTheSides) {
  // The projection centre at the left edge: nothing left of the view axis.
  SetViewRect(0, 100, 800, 600, 0, 300);
  EXPECT_EQ(FillRowTop, 100);
  EXPECT_EQ(FillRowBottom, 600);
  EXPECT_EQ(SphereInViewVolume({M(-1), 0, M(10)}, M(0.5f)), VIEW_OUTSIDE);
  EXPECT_EQ(SphereInViewVolume({M(10), 0, M(10)}, M(0.5f)), 0);
  // A level camera's horizon is the centre row; the sun straight above is
  // the view's up.
  SetFullScreenViewRect();
  UpdateViewAxes();
  EXPECT_EQ(view.horizonRow, 300);
  EXPECT_EQ(view.viewSun.y, 65536);
  EXPECT_EQ(view.viewUp.y, 65536);
}

}  // namespace
