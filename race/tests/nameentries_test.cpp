// The race view's name entries: the lap data prompt answers through its
// callback, and no entry acts once the race view is gone.
#include "race/nameentries.h"

#include <gtest/gtest.h>

#include "race/raceservices.h"
#include "race/raceview.h"
#include "race/tests/racetest.h"
#include "tools/testing/racerig.h"
#include "ui/popups.h"

namespace {

class NameEntries : public RaceTest {};

TEST_F(NameEntries, TheyActOnlyWhileTheRaceViewExists) {
  RaceRig rig(1, 1);
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  rig.Frame(10);
  Car* car = rig.session()->slots[0].car;
  CurrentRaceView = nullptr;   // the race ended while the entry was open
  LapDataNameEntered(nullptr, "late", 0);
  CurrentRaceView = view;
  RequestLapDataPrompt();
  rig.Frame(10);
  ASSERT_EQ(rig.host()->Child, static_cast<Page*>(&TextEntryPopup));
  EXPECT_EQ(TextEntryPopup.Callback, LapDataNameEntered);
  rig.host()->DropChild();
  ASSERT_EQ(CurrentRaceView->ViewedCar, car);
  EXPECT_EQ(car->telemetryState, 0);
  LapDataNameEntered(nullptr, "lap1", 0);
  EXPECT_EQ(car->telemetryState, 1);
  EXPECT_STREQ(car->telemetryName, "lap1");
  car->telemetryState = 0;
}

}  // namespace
