#include <gtest/gtest.h>

#include "screens/intro.h"
#include "ui/pages.h"

TEST(IntroScreen, IsTheRootsChildAndLeavesWhenClosed) {
  Page* root = OpenIntroScreen();
  ASSERT_NE(root->child, nullptr);
  EXPECT_STREQ(root->child->name, "intro");
  EXPECT_EQ(root->frame(root), root);
  EXPECT_NE(root->child, nullptr);

  Page* intro = root->child;
  intro->open = 0;
  root->frame(root);
  EXPECT_EQ(root->child, nullptr);  // the closed page is no longer stepped
  delete intro;
  FreeRootPage(root);
}
