#include <gtest/gtest.h>

#include "screens/entry.h"
#include "screens/intro.h"
#include "ui/pages.h"

namespace {

TEST(IntroScreen, IsTheRootAndGivesWayToTheEntryScreen) {
  Page* intro = OpenIntroScreen();
  EXPECT_EQ(intro->Owner, nullptr);
  EXPECT_STREQ(intro->Name, "intro");
  Page* next = intro->Step(intro);
  ASSERT_NE(next, nullptr);
  EXPECT_STREQ(next->Name, "entry");
  EXPECT_EQ(next, CurrentEntryScreen);
  EXPECT_EQ(next->Owner, nullptr);
  FreeRootPage(next);
  EXPECT_EQ(CurrentEntryScreen, nullptr);
}

TEST(LogoScreen, QuadByTypeAndScreenShape) {
  struct Case {
    int type, width, height, wide;
    float y, w, h;
  } cases[] = {
      {0, 1024, 768, 0, 0.0f, 0.88f, 0.3755f},   // the middle, unscaled
      {4, 1024, 768, 0, -0.54f, 0.75f, 0.32f},    // the top, scaled to 0.32 high
      {3, 1024, 1024, 0, -0.54f, 0.88f, 0.2816f}, // short enough already
      {2, 3840, 1024, 1, -0.54f, 0.80f, 0.32f},   // three screens: a third of the width
  };
  for (const Case& c : cases) {
    float y, w, h;
    LogoQuad(c.type, c.width, c.height, c.wide, &y, &w, &h);
    EXPECT_NEAR(y, c.y, 1e-4) << c.type;
    EXPECT_NEAR(w, c.w, 2e-3) << c.type;
    EXPECT_NEAR(h, c.h, 2e-3) << c.type;
  }
}

}  // namespace
