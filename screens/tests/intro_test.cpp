#include <gtest/gtest.h>

#include "screens/intro.h"
#include "ui/pages.h"

TEST(IntroScreen, IsTheRootsChildAndLeavesWhenClosed) {
  Page* root = OpenIntroScreen();
  ASSERT_NE(root->Child, nullptr);
  EXPECT_STREQ(root->Child->Name, "intro");
  EXPECT_EQ(root->Step(root), root);
  EXPECT_NE(root->Child, nullptr);

  Page* intro = root->Child;
  intro->IsOpen = 0;
  root->Step(root);
  EXPECT_EQ(root->Child, nullptr);  // the closed page is no longer stepped
  delete intro;
  FreeRootPage(root);
}
