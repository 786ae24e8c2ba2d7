/*
 * Checks the pages shown on leaving the game: how the final page picks and sizes its pictures, and
 * how the credits hand over to it. The first two tests call the picture functions directly. The
 * fixture tests put a page in RootPage, run frames and send input, then look at RootPage, the
 * texture count or ButtonList to see what the input and the frame did.
 */
#include <gtest/gtest.h>

#include <set>

#include "graphics/material.h"
#include "graphics/texture.h"
#include "screens/credits.h"
#include "screens/entry.h"
#include "screens/intro.h"
#include "screens/tests/entrytest.h"

namespace {

TEST(FinalPictures, EveryStartOfTheRandomGivesFourDifferentPictures) {
  for (uint32_t start = 0; start < 65536; ++start) {
    RollingRandom = start;
    int picture[FINAL_PICTURES];
    ChooseFinalPictures(picture);
    // The set drops duplicates and sorts, so its size proves the picks differ and its two ends
    // bound them all.
    std::set<int> seen(picture, picture + FINAL_PICTURES);
    ASSERT_EQ(seen.size(), 4u) << start;
    ASSERT_GE(*seen.begin(), 0) << start;
    ASSERT_LT(*seen.rbegin(), SMALL_PICTURE_NAMES) << start;
  }
}

TEST(FinalPictures, HalfHeightByScreenShape) {
  // Up to a limit the result is 0.2 times width over height: 1024 / 768 gives 0.2667 and 1680 /
  // 1050 gives 0.32. 2560 / 1080 would give 0.474 and is held at 0.33. With the last argument 1, a
  // width of three screens gives the same as one.
  EXPECT_NEAR(FinalPictureHalfHeight(1024, 768, 0), 0.2667f, 1e-4);
  EXPECT_NEAR(FinalPictureHalfHeight(1680, 1050, 0), 0.32f, 1e-4);
  EXPECT_NEAR(FinalPictureHalfHeight(2560, 1080, 0), 0.33f, 1e-4);
  EXPECT_NEAR(FinalPictureHalfHeight(3 * 1680, 1050, 1), 0.32f, 1e-4);
}

class ExitPagesTest : public FrontEndTest {
 protected:
  void TearDown() override {
    // RootPage may already be null here, as some tests close their last page.
    FreeRootPage(RootPage);
    FrontEndTest::TearDown();
  }
  static MouseStateRecord Mouse(int press, int release) {
    MouseStateRecord m{};
    m.x = 100;
    m.y = 100;
    m.press = press;
    m.release = release;
    return m;
  }
};

TEST_F(ExitPagesTest, CreditsGiveWayToTheFinalPageThenToNothing) {
  RootPage = OpenCreditsScreen(nullptr);
  Frame();
  ASSERT_STREQ(RootPage->Name, "credits");
  // Counted with the credits still open, as the baseline for the pictures' loading and release.
  const int textures = TextureCount();
  Key("A", "a");
  ASSERT_NE(RootPage, nullptr);
  ASSERT_STREQ(RootPage->Name, "final");
  // The four pictures of the kit loaded.
  Material* const* materials = FinalPictureMaterials(RootPage);
  for (int i = 0; i < FINAL_PICTURES; ++i) {
    ASSERT_NE(materials[i], nullptr) << i;
    EXPECT_NE(materials[i]->texture, nullptr) << i;
  }
  EXPECT_EQ(TextureCount(), textures + FINAL_PICTURES);

  // A mouse release does not close the page; a press does, and the
  // pictures go with it.
  MouseStateRecord release = Mouse(0, 1), press = Mouse(1, 0);
  EXPECT_EQ(RootPage->OnInput(RootPage, 2, &release), 0);
  Frame();
  ASSERT_NE(RootPage, nullptr);
  EXPECT_EQ(RootPage->OnInput(RootPage, 2, &press), 1);
  Frame();
  EXPECT_EQ(RootPage, nullptr);
  EXPECT_EQ(TextureCount(), textures);
}

TEST_F(ExitPagesTest, WithTheExitPagesSkippedTheCreditsLeaveNoPage) {
  Config.editorOptions = 0x4;
  RootPage = OpenCreditsScreen(nullptr);
  Frame();
  Key("A", "a");
  EXPECT_EQ(RootPage, nullptr);
}

TEST_F(ExitPagesTest, CreditsListSixSectionsInCodePageZero) {
  RootPage = OpenCreditsScreen(nullptr);
  // A nonzero page set beforehand shows both that the labels use 0 and that the caller's value is
  // back afterwards.
  TextCodepage = 3;
  Frame();
  int headings = 0, labels = 0;
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    if (b.Type != BT_LABEL) continue;
    ++labels;
    EXPECT_EQ(b.Codepage, 0);
    EXPECT_GE(b.Y1, -0.18f - 1e-4f);
    EXPECT_LE(b.Y2, 0.88f + 1e-4f);
    // Headings are told from other labels by their exact left edge, so moving that column breaks
    // the count.
    if (b.X1 == -0.85f) ++headings;
  }
  EXPECT_EQ(headings, 6);
  EXPECT_GT(labels, 20);
  EXPECT_EQ(TextCodepage, 3);
}

}  // namespace
