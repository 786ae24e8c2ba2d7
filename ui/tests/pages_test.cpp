#include <gtest/gtest.h>

#include <string>

#include "core/window.h"
#include "ui/pages.h"

TEST(Page, ClosingHandsTheInputFocusBackToItsOwner) {
  Page owner, page;
  owner.Init(nullptr, nullptr, nullptr, "owner", 0);
  // A name longer than the record keeps its first 31 characters.
  page.Init(&owner, nullptr, nullptr, std::string(40, 'p').c_str(), 1);
  EXPECT_EQ(std::string(page.name), std::string(31, 'p'));
  SetInputFocus(&page);
  page.Close();
  EXPECT_EQ(page.open, 0);
  EXPECT_EQ(InputFocus, &owner);
  SetInputFocus(nullptr);
}
