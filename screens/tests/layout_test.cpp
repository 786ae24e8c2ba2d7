// The menu pages laid out as the user sees them: every Button inside the
// screen and none drawn over another, in each state that changes the rows.
// Buttons are placed in screen units (-1 to 1 across the render area), so
// one render size stands for every size the program offers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/config.h"
#include "core/profile.h"
#include "core/window.h"
#include "screens/controls.h"
#include "screens/hostsetup.h"
#include "screens/options.h"
#include "screens/optionsroot.h"
#include "screens/playerpage.h"
#include "screens/tests/entrytest.h"
#include "screens/tests/layoutcheck.h"

namespace {

class LayoutTest : public FrontEndTest {
 protected:
  void TearDown() override {
    CloseAll();
    FrontEndTest::TearDown();
  }
  // The top-most page closes first; each frees itself on its next step.
  void CloseAll() {
    for (int i = 0; i < 20 && RootPage; ++i) {
      Page* top = RootPage;
      while (top->Child) top = top->Child;
      top->Close();
      Frame();
    }
  }
};

// The options screen's page of a tab.
Page* TabPage() { return RootPage ? RootPage->Child : nullptr; }

TEST_F(LayoutTest, PagesKeepTheirButtonsOnTheScreenAndApart) {
  struct Case {
    const char* page;
    std::function<void()> open;   // opens the page as the root, in its state
  };
  const Case cases[] = {
      {"options, player, keyboard",
       [] {
         Config.options = 4;
         Config.controlType = 0;
         RootPage = OpenOptions(nullptr);
       }},
      {"options, player, wheel with manual shifting",
       [] {
         Config.options = 4;
         Config.controlType = 1;
         PlayerProfile.shiftType = 1;
         RootPage = OpenOptions(nullptr);
       }},
      {"options, controls, keyboard steering",
       [] {
         Config.options = 5;
         Config.controlType = 0;
         Config.steerKb = 2;
         RootPage = OpenOptions(nullptr);
       }},
      {"options, controls, wheel buttons",
       [] {
         Config.options = 5;
         Config.controlType = 1;
         RootPage = OpenOptions(nullptr);
       }},
      {"first start, player", [] { RootPage = OpenPlayerPage(nullptr, 1); }},
      {"host setup, custom upload",
       [] {
         Config.modemType = 3;
         RootPage = OpenHostScreen(nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    SetConfigDefaults();
    ResetPlayerProfile();
    c.open();
    Frames(3);
    EXPECT_EQ(layoutcheck::Faults(), "");
    // The controls page's axes tab, where the wheel offers it.
    Page* tab = TabPage();
    if (tab && tab->Step == ControlsScreenStep && Config.controlType == 1) {
      static_cast<ControlsScreen*>(tab)->Tab = TAB_AXES;
      Frames(2);
      EXPECT_EQ(layoutcheck::Faults(), "") << "axes tab";
    }
    CloseAll();
  }
}

// The option pages' choices and buttons keep their texts readable: none is
// squeezed to less than three quarters of its width to fit, and a row that
// widens for its texts crosses nothing.
TEST_F(LayoutTest, OptionTextsAreNotSqueezedPastReading) {
  for (int tab = 1; tab <= OPTION_TAB_COUNT; ++tab) {
    SCOPED_TRACE(tab);
    SetConfigDefaults();
    ResetPlayerProfile();
    Config.options = tab;
    RootPage = OpenOptions(nullptr);
    Frames(3);
    EXPECT_EQ(layoutcheck::Squeezed(0.75f), "");
    EXPECT_EQ(layoutcheck::Faults(), "");
    CloseAll();
  }
}

}  // namespace
