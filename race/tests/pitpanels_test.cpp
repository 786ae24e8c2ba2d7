// The pit instructions and live settings panels on a kit car in a fake
// multiplayer race: the keys' steps and clamps, the rows skipped, the
// countdowns, the texts of the value rows, the row colours, and what shows
// outside a multiplayer race (recording device).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/app.h"
#include "core/config.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/text.h"
#include "race/pitpanels.h"
#include "race/tests/racetest.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/drivingrig.h"
#include "tools/testing/kitfont.h"
#include "vehicle/carclass.h"
#include "vehicle/setupranges.h"

namespace {

class PitPanels : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    rig_ = std::make_unique<DrivingRig>(true);
    car_ = rig_->AddCar(KIT_CLASS_TYPES[4]);   // a formula car: wings front and rear
    ASSERT_NE(car_, nullptr);
    slot_ = &rig_->session().slots[0];
    // As the race view places it: the car runs on its slot's setup and
    // keeps the pit setup in the slot.
    slot_->setup.setup = *car_->currentSetup;
    car_->currentSetup = &slot_->setup.setup;
    slot_->pitSetup = slot_->setup.setup;
    car_->pitSetup = &slot_->pitSetup;
    slot_->info.pitOptions[1] = Config.fuelPit;
    slot_->info.pitOptions[2] = Config.tyreLimit;
    MultiplayerActive = 1;
    InfoPanelRow = 0;
  }
  void TearDown() override {
    InfoPanelRow = 0;
    rig_.reset();
    RaceTest::TearDown();
  }
  void Pit(int key, int times = 1) {
    for (int i = 0; i < times; ++i) PitInstructionsKey(car_, key);
  }
  void Live(int key, int times = 1) {
    for (int i = 0; i < times; ++i) LiveSettingsKey(car_, key);
  }
  CarSetup& PitSetup() { return slot_->pitSetup; }

  std::unique_ptr<DrivingRig> rig_;
  Car* car_ = nullptr;
  DriverSlot* slot_ = nullptr;
};

TEST_F(PitPanels, StrategyRowsStepAndClamp) {
  struct Case {
    int row, start, key, expected;
  } cases[] = {
      {0, 100, KEY_RIGHT, 100}, {0, 5, KEY_LEFT, 5}, {0, 50, KEY_RIGHT, 55}, {0, 50, 13, 50},
      {1, 0, KEY_LEFT, 0},      {1, 0, KEY_RIGHT, 10}, {1, 90, KEY_RIGHT, 90}, {1, 40, KEY_LEFT, 30},
  };
  for (const Case& c : cases) {
    InfoPanelRow = c.row;
    uint8_t& value = c.row == 0 ? Config.fuelPit : Config.tyreLimit;
    value = (uint8_t)c.start;
    car_->pitInstructionsCountdown = 0;
    Pit(c.key);
    EXPECT_EQ(value, c.expected) << "row " << c.row << " from " << c.start;
    EXPECT_EQ(car_->pitInstructionsCountdown, PANEL_SEND_DELAY);
  }
}

TEST_F(PitPanels, SymmetryTogglePressureStepsAndTyreTypes) {
  // An asymmetric pit setup: the toggle makes it symmetric, both ways.
  PitSetup().Flags &= (uint8_t)~SETUP_SYMMETRIC;
  PitSetup().Axle[1].CamberRight = (uint8_t)(PitSetup().Axle[1].CamberLeft + 3);
  PitSetup().Axle[0].PressureRight = (uint16_t)(PitSetup().Axle[0].PressureLeft + 20);
  InfoPanelRow = 2;
  Pit(13);
  EXPECT_TRUE(PitSetup().Flags & SETUP_SYMMETRIC);
  for (const AxleSetup& a : PitSetup().Axle) {
    EXPECT_EQ(a.CamberRight, a.CamberLeft);
    EXPECT_EQ(a.PressureRight, a.PressureLeft);
  }
  Pit(KEY_RIGHT);
  EXPECT_FALSE(PitSetup().Flags & SETUP_SYMMETRIC);

  // Pressure: 5 kPa a step with the bar unit, 7 with psi, within the range.
  int lo, hi;
  TyrePressureRange(car_, 1, &lo, &hi);
  InfoPanelRow = 5;
  ASSERT_GT(hi - lo, 20);
  uint16_t& p = PitSetup().Axle[1].PressureLeft;
  const int middle = (lo + hi) / 2;
  p = (uint16_t)middle;
  const int right = PitSetup().Axle[1].PressureRight;
  Config.psiBar = 1;
  Pit(KEY_RIGHT);
  EXPECT_EQ(p, middle + 5);
  Config.psiBar = 0;
  Pit(KEY_LEFT);
  EXPECT_EQ(p, middle - 2);
  Pit(KEY_RIGHT, 200);
  EXPECT_EQ(p, hi);
  Pit(KEY_LEFT, 200);
  EXPECT_EQ(p, lo);
  EXPECT_EQ(PitSetup().Axle[1].PressureRight, right);   // asymmetric: the right keeps its own

  // Camber within 0-90, wings within 0-15 and 0-30.
  InfoPanelRow = 12;
  Pit(KEY_RIGHT, 120);
  EXPECT_EQ(PitSetup().Axle[0].CamberRight, 90);
  InfoPanelRow = 8;
  Pit(KEY_RIGHT, 40);
  EXPECT_EQ(PitSetup().FrontWing, 15);
  InfoPanelRow = 14;
  Pit(KEY_RIGHT, 40);
  EXPECT_EQ(PitSetup().RearWing, 30);
  Pit(KEY_LEFT, 40);
  EXPECT_EQ(PitSetup().RearWing, 0);

  // Tyre types stay within the car's range.
  TyreTypeRange(car_, &lo, &hi);
  InfoPanelRow = 9;
  Pit(KEY_RIGHT, 10);
  EXPECT_EQ(PitSetup().Axle[0].TyreType, hi);
  Pit(KEY_LEFT, 10);
  EXPECT_EQ(PitSetup().Axle[0].TyreType, lo);
  // None of it touched the setup in use.
  EXPECT_EQ(slot_->setup.setup.RearWing, car_->currentSetup->RearWing);
  EXPECT_NE(memcmp(&slot_->setup.setup, &PitSetup(), sizeof(CarSetup)), 0);
}

TEST_F(PitPanels, SelectionSkipsRowsNotShown) {
  auto visit = [&](int key) {
    std::string rows;
    InfoPanelRow = 0;
    for (int i = 0; i < 15; ++i) {
      Pit(key);
      rows += std::to_string(InfoPanelRow) + " ";
    }
    return rows;
  };
  PitSetup().Flags |= SETUP_SYMMETRIC;
  EXPECT_EQ(visit(KEY_DOWN), "1 2 3 4 5 8 9 10 11 14 0 1 2 3 4 ");
  EXPECT_EQ(visit(KEY_UP), "14 11 10 9 8 5 4 3 2 1 0 14 11 10 9 ");
  PitSetup().Flags &= (uint8_t)~SETUP_SYMMETRIC;
  EXPECT_EQ(visit(KEY_DOWN), "1 2 3 4 5 6 7 8 9 10 11 12 13 14 0 ");
  // Without wings rows 8 and 14 are never selected.
  car_->aero[0].flags = car_->aero[1].flags = 0;
  EXPECT_EQ(visit(KEY_DOWN), "1 2 3 4 5 6 7 9 10 11 12 13 0 1 2 ");
  EXPECT_FALSE(PitRowShown(car_, 8));
  EXPECT_FALSE(PitRowShown(car_, 15));
  EXPECT_FALSE(PitRowShown(car_, -1));
}

TEST_F(PitPanels, LiveSettingsChangeTheLiveValuesAndArmTheCountdown) {
  const CarClass saved = CarClassTable[car_->carClass];
  CarClassTable[car_->carClass].BrakeBalanceAdjustable = 1;
  car_->definitionFlags &= ~(uint32_t)(DEFINITION_NO_FRONT_ANTIROLL | DEFINITION_NO_REAR_ANTIROLL);
  car_->liveBrakeBalance = 94.0f;
  InfoPanelRow = 0;
  Live(KEY_RIGHT, 3);
  EXPECT_EQ(car_->liveBrakeBalance, 95.0f);
  EXPECT_EQ(car_->liveSettingsCountdown, PANEL_SEND_DELAY);
  car_->liveBrakeBalance = 6.0f;
  Live(KEY_LEFT, 3);
  EXPECT_EQ(car_->liveBrakeBalance, 5.0f);

  // Anti-roll by 1000, from 0 up to the highest of the ranges; row 1 the front.
  float kLo, kHi, dLo, dHi, rollHi;
  SuspensionRanges(car_, &kLo, &kHi, &dLo, &dHi, &rollHi);
  Live(KEY_DOWN);
  EXPECT_EQ(InfoPanelRow, 1);
  car_->liveAntiRoll[1] = 500.0f;
  Live(KEY_LEFT);
  EXPECT_EQ(car_->liveAntiRoll[1], 0.0f);
  Live(KEY_RIGHT, 2);
  EXPECT_EQ(car_->liveAntiRoll[1], 2000.0f);
  Live(KEY_DOWN);
  car_->liveAntiRoll[0] = rollHi - 200.0f;
  car_->liveSettingsCountdown = 0;
  Live(KEY_RIGHT);
  EXPECT_EQ(car_->liveAntiRoll[0], rollHi);
  EXPECT_EQ(car_->liveSettingsCountdown, PANEL_SEND_DELAY);
  // The record the pit lane sends: balance byte, three zeros, rear, front.
  float rear, front;
  memcpy(&rear, car_->liveSettings + 4, 4);
  memcpy(&front, car_->liveSettings + 8, 4);
  EXPECT_EQ(car_->liveSettings[0], 5);
  EXPECT_EQ(rear, rollHi);
  EXPECT_EQ(front, 2000.0f);
  Live(KEY_DOWN);
  EXPECT_EQ(InfoPanelRow, 0);   // wraps

  // A class without brake balance and no anti-roll bars: the selection
  // goes once round and stays; the keys change nothing.
  CarClassTable[car_->carClass].BrakeBalanceAdjustable = 0;
  car_->definitionFlags |= DEFINITION_NO_FRONT_ANTIROLL | DEFINITION_NO_REAR_ANTIROLL;
  car_->liveSettingsCountdown = 0;
  Live(KEY_DOWN);
  Live(KEY_UP);
  Live(KEY_RIGHT);
  EXPECT_EQ(InfoPanelRow, 0);
  EXPECT_EQ(car_->liveSettingsCountdown, 0);
  EXPECT_EQ(car_->liveBrakeBalance, 5.0f);
  CarClassTable[car_->carClass] = saved;
}

TEST_F(PitPanels, OfflineTheKeysChangeNothing) {
  MultiplayerActive = 0;
  const CarSetup before = PitSetup();
  Config.fuelPit = 50;
  for (int row : {0, 2, 5, 14})
    for (int key : {(int)KEY_RIGHT, (int)KEY_LEFT, 13, (int)KEY_DOWN}) {
      InfoPanelRow = row;
      Pit(key);
      EXPECT_EQ(InfoPanelRow, row);
      Live(key);
    }
  EXPECT_EQ(Config.fuelPit, 50);
  EXPECT_EQ(memcmp(&before, &PitSetup(), sizeof before), 0);
  EXPECT_EQ(car_->pitInstructionsCountdown, 0);
  EXPECT_EQ(car_->liveSettingsCountdown, 0);
}

TEST_F(PitPanels, ValueRowTexts) {
  struct Case {
    int format;
    float current, value, scale;
    const char* expected;
  } cases[] = {
      {TX_3G_L_CR_ABS, 45.0f - 45.0f, 50.0f - 45.0f, 0.1f, "CAMBER 0.5\xB0 [+0.5\xB0]"},
      {TX_3G_L_CR_ADJ, 50.0f - 45.0f, 40.0f - 45.0f, 0.1f, "CAMBER ADJUST -0.5\xB0 [-1.0\xB0]"},
      {TX_3G_L_PR_PSI, 200.0f, 200.0f, 0.14498821f, "PRESSURE 29.0 psi [+0.0 psi]"},
      {TX_3G_L_PR_BAR, 180.0f, 200.0f, 0.009863144f, "PRESSURE 1.97 bar [+0.20 bar]"},
      {TX_3G_L_WG_ANG, 5.0f, 3.0f, 1.0f, "WING 3\xB0 [-2\xB0]"},
  };
  for (const Case& c : cases) {
    char text[64];
    PanelValueText(text, sizeof text, Texts[c.format], c.current, c.value, c.scale);
    EXPECT_STREQ(text, c.expected);
  }
}

// The panels drawn on the recording device.
class PitPanelsDrawn : public PitPanels {
 protected:
  void SetUp() override {
    PitPanels::SetUp();
    ASSERT_TRUE(LoadKitFont());
    InitNamedColours();
    ASSERT_TRUE(OpenRecordingDevice());
    RenderWidth = ScreenWidth = 640;
    RenderHeight = ScreenHeight = 480;
    TextScale = 1.0f;
  }
  void TearDown() override {
    CloseRecordingDevice();
    FreeFont();
    PitPanels::TearDown();
  }
  static const PanelLine* Line(const std::string& text) {
    for (int i = 0; i < PanelLineCount; ++i)
      if (text == PanelLines[i].text) return &PanelLines[i];
    return nullptr;
  }
  static uint32_t Packed(const Colour& c) { return PackColourXRGB(c.r, c.g, c.b); }
};

TEST_F(PitPanelsDrawn, RowColoursTitleAndLayout) {
  Config.fuelPit = 60;
  slot_->info.pitOptions[1] = 60;
  Config.tyreLimit = 30;
  slot_->info.pitOptions[2] = 20;   // not yet agreed
  PitSetup().Flags |= SETUP_SYMMETRIC;
  PitSetup().FrontWing = (uint8_t)(slot_->setup.setup.FrontWing + 1);
  InfoPanelRow = 0;
  DrawPitInstructionsPanel(car_);
  ASSERT_NE(Line("Pit Instructions"), nullptr);
  EXPECT_EQ(Line("[multiplayer only]"), nullptr);
  const PanelLine* fuel = Line("FUEL load at pit stop : 60%");
  const PanelLine* tyres = Line("TYRE change : if wear > 30%");
  const PanelLine* wheels = Line("WHEELS are symmetric");
  ASSERT_TRUE(fuel && tyres && wheels);
  EXPECT_EQ(fuel->colour, Packed(ColourPaleYellow));   // selected
  EXPECT_EQ(tyres->colour, Packed(ColourPaleRed));     // differs from the slot's
  EXPECT_EQ(wheels->colour, Packed(ColourLightGrey));
  EXPECT_NEAR(wheels->y - tyres->y, 0.05f, 1e-5f);
  // The wing row differs from the setup in use; the right-side rows hide.
  char wing[64];
  PanelValueText(wing, sizeof wing, Texts[TX_3G_L_WG_ANG], slot_->setup.setup.FrontWing, PitSetup().FrontWing, 1);
  ASSERT_NE(Line(wing), nullptr);
  EXPECT_EQ(Line(wing)->colour, Packed(ColourPaleRed));
  EXPECT_EQ(Line("RIGHT"), nullptr);
  // 11 rows shown: the box from 0.95 - 0.05 x 15 - 0.04 down to 0.95.
  EXPECT_NEAR(PanelBox[1], 0.95f - 0.05f * 15 - 0.04f, 1e-5f);
  EXPECT_EQ(PanelBox[3], 0.95f);
  for (int i = 0; i < PanelLineCount; ++i) EXPECT_LT(PanelLines[i].y + PanelLines[i].height, 0.95f + 1e-5f);

  // Asymmetric: the left rows carry "LEFT", the right ones "RIGHT".
  PitSetup().Flags &= (uint8_t)~SETUP_SYMMETRIC;
  DrawPitInstructionsPanel(car_);
  EXPECT_NE(Line("LEFT"), nullptr);
  EXPECT_NE(Line("RIGHT"), nullptr);
  EXPECT_NE(Line("WHEELS are asymmetric"), nullptr);

  // A car without a driver slot draws nothing.
  slot_->car = nullptr;
  PanelLineCount = 0;
  DrawPitInstructionsPanel(car_);
  EXPECT_EQ(PanelLineCount, 0);
  slot_->car = car_;
}

TEST_F(PitPanelsDrawn, OutsideMultiplayerTheTitleCarriesTheRedNote) {
  MultiplayerActive = 0;
  for (int panel = 0; panel < 2; ++panel) {
    panel == 0 ? DrawPitInstructionsPanel(car_) : DrawLiveSettingsPanel(car_);
    const PanelLine* note = Line("[multiplayer only]");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->colour, Packed(ColourRed));
    EXPECT_NE(Line(panel == 0 ? "Pit Instructions" : "Live Settings"), nullptr);
  }
  // A live panel with no row to show: the title alone.
  MultiplayerActive = 1;
  const CarClass saved = CarClassTable[car_->carClass];
  CarClassTable[car_->carClass].BrakeBalanceAdjustable = 0;
  car_->definitionFlags |= DEFINITION_NO_FRONT_ANTIROLL | DEFINITION_NO_REAR_ANTIROLL;
  DrawLiveSettingsPanel(car_);
  ASSERT_EQ(PanelLineCount, 1);
  EXPECT_STREQ(PanelLines[0].text, "Live Settings");
  CarClassTable[car_->carClass] = saved;
}

}  // namespace
