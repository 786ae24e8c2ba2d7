// The car selection: the grid, the host's allowed cars, choosing and
// paging.
#include <gtest/gtest.h>

#include "graphics/frameclear.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/app.h"
#include "core/cartables.h"
#include "race/tests/racetest.h"
#include "screens/carselect.h"
#include "screens/garage.h"
#include "screens/tests/garagecars.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"

namespace {

// Opens the real car selection over a bare owner page for each test, with car 3 already selected.
// Tests either call the callbacks directly or step the page and read the buttons it drew.
class CarSelectTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    PrepareKitCars();
    // Has to come before the page opens, since the opening looks up this name to find the selected
    // entry.
    snprintf(SelectedCar, sizeof SelectedCar, "%s", CarNames[3]);
    SkipDrawing = 0;
    ResetButtonList();
    owner_.Init(nullptr, nullptr, nullptr, nullptr, 0);
    page_ = static_cast<CarSelectPage*>(OpenCarSelectScreen(&owner_));
  }
  void TearDown() override {
    // Some tests have already closed the page, but none has stepped it since; this step lets it
    // end, after which the menu picture must be visible again.
    if (page_) {
      page_->Close();
      CarSelectStep(page_);
    }
    EXPECT_EQ(MenuPictureHidden, 0);
    ReleaseKitCars();
    RaceTest::TearDown();
  }
  // The name Buttons of a frame: car type and callback.
  std::vector<const Button*> Names() {
    // Leaves only this step's buttons in the list. The returned pointers refer into that list, so
    // they hold only until the next call.
    ClearButtons();
    EXPECT_EQ(CarSelectStep(page_), page_);
    std::vector<const Button*> out;
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      // Both callbacks count, so a car the host refuses is still found.
      if (b.Callback == ChooseCar || b.Callback == RefuseCar) out.push_back(&b);
    }
    return out;
  }
  Page owner_{};
  CarSelectPage* page_ = nullptr;
};

TEST_F(CarSelectTest, OfflineEveryCarIsBrightInGridOrder) {
  EXPECT_EQ(MenuPictureHidden, 1);
  EXPECT_EQ(page_->list.count, NUM_CAR_TYPES);
  EXPECT_EQ(page_->list.selected, 3);
  std::vector<const Button*> names = Names();
  // Stops the test here on a wrong count, because the loop indexes by car type count.
  ASSERT_EQ(names.size(), (size_t)NUM_CAR_TYPES);
  for (int i = 0; i < NUM_CAR_TYPES; ++i) {
    EXPECT_EQ(names[i]->Value.Int(), CarGridOrder[i]) << i;
    EXPECT_EQ(names[i]->Callback, ChooseCar) << i;
    EXPECT_EQ(CarBrightness(CarGridOrder[i]), 255) << i;
  }
  // Rows of 3, 4, 4, 4 and 3 from y -0.64 in steps of 0.38.
  EXPECT_FLOAT_EQ(names[0]->X1, -0.23f - 0.15f);
  // Index 3 opens the second row, as the first holds three cars.
  EXPECT_FLOAT_EQ(names[3]->X1, -0.69f - 0.15f);
  EXPECT_FLOAT_EQ(names[3]->Y1, -0.64f + 0.38f);
  // The first four rows hold 3 + 4 + 4 + 4 = 15 cars, so index 17 is the last car of the fifth
  // row, at y 0.88.
  EXPECT_FLOAT_EQ(names[17]->Y1, -0.64f + 4 * 0.38f);
  // The selected car is highlighted.
  for (const Button* b : names)
    EXPECT_EQ(b->Colour == &InterfaceColours.TextSelected, b->Value.Int() == 3);
}

TEST_F(CarSelectTest, ADisallowedCarIsDimmedAndRefused) {
  MultiplayerActive = 1;
  // One bit per car type: clearing bit 5 forbids car 5 alone, and car 4 beside it must stay
  // bright.
  AllowedCars = ALL_CARS_MASK & ~(1u << 5);
  EXPECT_EQ(CarBrightness(5), 80);
  EXPECT_EQ(CarBrightness(4), 255);
  for (const Button* b : Names())
    if (b->Value.Int() == 5) {
      EXPECT_EQ(b->Callback, RefuseCar);
      // Presses the button through its own callback; the refusal must leave the selection
      // unchanged and the page open.
      b->Callback(b->Owner, 1, 5);
    }
  char expected[128];
  snprintf(expected, sizeof expected, "This host does not allow you to drive the %s", CarNames[5]);
  EXPECT_STREQ(PendingMessageBox.text, expected);
  EXPECT_STREQ(SelectedCar, CarNames[3]);
  EXPECT_TRUE(page_->IsOpen);
  MultiplayerActive = 0;
}

TEST_F(CarSelectTest, ChoosingTheSelectedCarJustCloses) {
  // Car 3 is the one SetUp selected, so nothing may change except that the page closes.
  ChooseCar(page_, 1, 3);
  EXPECT_FALSE(page_->IsOpen);
  EXPECT_STREQ(SelectedCar, CarNames[3]);
}

TEST_F(CarSelectTest, ChoosingAnotherCarSetsIt) {
  ChooseCar(page_, 1, 14);
  EXPECT_FALSE(page_->IsOpen);
  EXPECT_STREQ(SelectedCar, CarNames[14]);
}

TEST_F(CarSelectTest, PagingStaysInRange) {
  int key = 34;   // Page Down
  EXPECT_EQ(CarSelectInput(page_, 1, &key), 1);
  EXPECT_EQ(page_->first, 9);
  EXPECT_EQ(CarSelectInput(page_, 1, &key), 1);
  // A page moves by 9, and a second step would reach 18, past the last car, so the position stays.
  EXPECT_EQ(page_->first, 9);
  // Places past the last car show nothing.
  EXPECT_EQ(Names().size(), 9u);
  // Page Up twice: the first returns from 9 to 0, the second must not go below 0.
  key = 33;
  CarSelectInput(page_, 1, &key);
  CarSelectInput(page_, 1, &key);
  EXPECT_EQ(page_->first, 0);
}

}  // namespace
