// The garage's setup pages: which tabs a car shows, the rows of each tab on
// a kit car and on cars changed to show one feature, and the search for the
// model's colour slots.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/cartables.h"
#include "core/config.h"
#include "core/texts.h"
#include "graphics/carcolours.h"
#include "screens/garagesetup.h"
#include "screens/tests/garagecars.h"
#include "ui/buttons.h"
#include "ui/pages.h"
#include "vehicle/car.h"
#include "vehicle/carloader.h"
#include "vehicle/carsetup.h"

namespace {

void Edited(Page*, int, int) {}

const SetupPageHandlers Handlers = {Edited, Edited, Edited, Edited, Edited, Edited,
                                    Edited, Edited, Edited, Edited, Edited};

class SetupPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTranslations();
    SetConfigDefaults();
    PrepareKitCars();
    ResetButtonList();
    SetupTab = 0;
    TestSpeed = 40.0f;
  }
  void TearDown() override {
    for (Car* car : cars_) {
      car->Release();
      delete car;
    }
    ResetButtonList();
    ReleaseKitCars();
  }
  // A kit car with its first built-in setup and scheme, for editing copies.
  Car* Kit(int type) {
    Car* car = new Car;
    setup_ = {};
    colours_ = {};
    EXPECT_TRUE(LoadCar(car, CarNames[type], 0, -1, 0, nullptr, 0, nullptr, 0, "", 0, "", 0));
    cars_.push_back(car);
    setup_ = *car->currentSetup;
    colours_ = *car->currentColours;
    return car;
  }
  void Build(Car* car, int tab) {
    ClearButtons();
    SetupTab = tab;
    BuildSetupScreen(&page_, Handlers, &setup_, &colours_, car, 0);
  }
  std::vector<std::string> ShownTexts() const {
    std::vector<std::string> out;
    for (int i = 0; i < ButtonList.Count; ++i)
      if (ButtonList.Buttons[i].Text.pointer && ButtonList.Buttons[i].Type != BT_WORD_SLIDER &&
          ButtonList.Buttons[i].Type != BT_SCALED_BYTE_SLIDER && ButtonList.Buttons[i].Type < BT_FLOAT_SLIDER)
        out.push_back(ButtonList.Buttons[i].Text.Text());
    return out;
  }
  bool Shows(const char* text) const {
    for (const std::string& t : ShownTexts())
      if (t == text) return true;
    return false;
  }
  // Buttons of the types that edit a value through a pointer into the range.
  int EditorsInto(const void* begin, size_t size, int type = -1) const {
    int n = 0;
    const char* lo = static_cast<const char*>(begin);
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      if (b.Type < BT_FLOAT_SLIDER || b.Type == BT_CELL || b.Type == BT_SWATCH || b.Type > BT_FLOAT_MINUS) continue;
      if (type >= 0 && b.Type != type) continue;
      const char* p = static_cast<const char*>(b.Value.pointer);
      n += p >= lo && p < lo + size;
    }
    return n;
  }
  // The label showing a format's text (the label keeps the format).
  const Button* LabelOf(const char* format) const {
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      if (b.Type == BT_FLOAT_LABEL && b.Text.pointer && strcmp(b.Text.Text(), format) == 0) return &b;
    }
    return nullptr;
  }

  Page page_{};
  CarSetup setup_{};
  CarColours colours_{};
  std::vector<Car*> cars_;
};

TEST_F(SetupPageTest, TabsFollowTheCar) {
  Car* car = Kit(FindCarByName("FZN Formula Zenith"));
  ASSERT_TRUE(car->aero[0].flags & AERO_PRESENT);
  EXPECT_TRUE(SetupTabShown(car, SETUP_TAB_DOWNFORCE));
  Build(car, SETUP_TAB_DOWNFORCE);
  EXPECT_EQ(SetupTab, SETUP_TAB_DOWNFORCE);
  EXPECT_TRUE(Shows(::Texts[TX_3G_TOTLAERO]));

  // Only a body element: no downforce tab, and a selected one falls back.
  for (int i = 0; i < 3; ++i) car->aero[i].flags &= ~AERO_PRESENT;
  EXPECT_FALSE(SetupTabShown(car, SETUP_TAB_DOWNFORCE));
  Build(car, SETUP_TAB_DOWNFORCE);
  EXPECT_EQ(SetupTab, SETUP_TAB_INFO);
  EXPECT_FALSE(Shows(::Texts[TX_3A_GRGDOWNF]));

  // Passengers only with a front passenger seat or rear seats.
  car->definitionFlags &= ~(DEFINITION_FRONT_PASSENGER | DEFINITION_REAR_SEATS);
  EXPECT_FALSE(SetupTabShown(car, SETUP_TAB_PASSENGERS));
  car->definitionFlags |= DEFINITION_REAR_SEATS;
  EXPECT_TRUE(SetupTabShown(car, SETUP_TAB_PASSENGERS));
  Build(car, SETUP_TAB_PASSENGERS);
  EXPECT_TRUE(Shows(::Texts[TX_3A_PSSRLEFT]));
  EXPECT_TRUE(Shows(::Texts[TX_3A_PSSRRGHT]));
}

TEST_F(SetupPageTest, GearRowsFollowTheGearCount) {
  Car* car = Kit(FindCarByName("FZN Formula Zenith"));
  car->gearCount = 3;   // reverse, neutral and one gear
  Build(car, SETUP_TAB_FINAL_DRIVE);
  EXPECT_NE(LabelOf(::Texts[TX_3A_GRRAT1ST]), nullptr);
  EXPECT_EQ(LabelOf(::Texts[TX_3A_GRRAT2ND]), nullptr);
  EXPECT_NE(LabelOf(::Texts[TX_3A_FNLDVVAL]), nullptr);
  EXPECT_EQ(EditorsInto(setup_.GearRatio, sizeof setup_.GearRatio, BT_WORD_SLIDER), 1);
  car->gearCount = 8;
  Build(car, SETUP_TAB_FINAL_DRIVE);
  EXPECT_EQ(EditorsInto(setup_.GearRatio, sizeof setup_.GearRatio, BT_WORD_SLIDER), 6);
  // The ratio is shown 0.5 to 7.5 over the codes.
  setup_.FinalDrive = 65535;
  Build(car, SETUP_TAB_FINAL_DRIVE);
  EXPECT_FLOAT_EQ(LabelOf(::Texts[TX_3A_FNLDVVAL])->Value.Float(), 7.5f);
}

TEST_F(SetupPageTest, PressureSlidersSplitOnlyWhenAsymmetric) {
  Car* car = Kit(FindCarByName("FZN Formula Zenith"));
  AxleSetup& front = setup_.Axle[1];
  setup_.Flags |= SETUP_SYMMETRIC;
  Build(car, SETUP_TAB_TYRES);
  EXPECT_EQ(EditorsInto(&front.PressureLeft, 2, BT_WORD_SLIDER), 1);
  EXPECT_EQ(EditorsInto(&front.PressureRight, 2, BT_WORD_SLIDER), 0);
  setup_.Flags &= ~SETUP_SYMMETRIC;
  Build(car, SETUP_TAB_TYRES);
  EXPECT_EQ(EditorsInto(&front.PressureLeft, 2, BT_WORD_SLIDER), 1);
  EXPECT_EQ(EditorsInto(&front.PressureRight, 2, BT_WORD_SLIDER), 1);
  // Both pressures on the label either way, and the converted line by unit.
  const Button* label = LabelOf(::Texts[TX_3G_PRESS_LR]);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Arg2.Int(), 2);
  ASSERT_NE(LabelOf(::Texts[TX_3G_CONV_PSI]), nullptr);
  Config.psiBar = 1;
  Build(car, SETUP_TAB_TYRES);
  const Button* bar = LabelOf(::Texts[TX_3G_CONV_BAR]);
  ASSERT_NE(bar, nullptr);
  EXPECT_NEAR(bar->Value.Float(), (float)setup_.Axle[0].PressureLeft * 0.14498821f / 14.7f, 1e-4);
}

TEST_F(SetupPageTest, TyreLimitZeroReadsAlways) {
  Car* car = Kit(0);
  Config.tyreLimit = 0;
  Build(car, SETUP_TAB_INFO);
  EXPECT_NE(LabelOf(::Texts[TX_3G_TYRE_ALL]), nullptr);
  EXPECT_EQ(LabelOf(::Texts[TX_3G_TYRE_LIM]), nullptr);
  Config.tyreLimit = 40;
  Build(car, SETUP_TAB_INFO);
  ASSERT_NE(LabelOf(::Texts[TX_3G_TYRE_LIM]), nullptr);
  EXPECT_FLOAT_EQ(LabelOf(::Texts[TX_3G_TYRE_LIM])->Value.Float(), 40.0f);
  // The strategy rows edit the settings themselves.
  EXPECT_EQ(EditorsInto(&Config.fuelStart, 3), 9);
}

// A fixed rear axle keeps its springs, dampers, bar, toe and cambers: the
// rear shows its ride height, tyre type and pressures only.
// A fixed-rear car keeps its ride heights, but no axle has springs, dampers
// or bars to set; the rear's toe and camber go as well.
TEST_F(SetupPageTest, FixedRearCarsHaveNoSuspensionOrRearToeAndCamberRows) {
  Car* car = Kit(FindCarByName("FZN Formula Zenith"));
  ASSERT_FALSE(car->definitionFlags & (DEFINITION_NO_FRONT_ANTIROLL | DEFINITION_NO_REAR_ANTIROLL));
  struct Case {
    int tab;
    size_t offset, size;   // a field of an axle block
    bool rearWhenFixed, frontWhenFixed;
  };
  const Case cases[] = {
      {SETUP_TAB_SUSPENSION, offsetof(AxleSetup, RideHeightReduction), sizeof(float), true, true},
      {SETUP_TAB_SUSPENSION, offsetof(AxleSetup, Stiffness), sizeof(float), false, false},
      {SETUP_TAB_SUSPENSION, offsetof(AxleSetup, BumpDamping), sizeof(float), false, false},
      {SETUP_TAB_SUSPENSION, offsetof(AxleSetup, ReboundDamping), sizeof(float), false, false},
      {SETUP_TAB_SUSPENSION, offsetof(AxleSetup, AntiRoll), sizeof(float), false, false},
      {SETUP_TAB_STEERING, offsetof(AxleSetup, ToeIn), 1, false, true},
      {SETUP_TAB_TYRES, offsetof(AxleSetup, PressureLeft), 2, true, true},
      {SETUP_TAB_TYRES, offsetof(AxleSetup, CamberLeft), 1, false, true},
  };
  for (const Case& c : cases) {
    const char* rear = reinterpret_cast<const char*>(&setup_.Axle[0]) + c.offset;
    const char* front = reinterpret_cast<const char*>(&setup_.Axle[1]) + c.offset;
    car->fixedRear = 0;
    Build(car, c.tab);
    EXPECT_GT(EditorsInto(rear, c.size), 0) << c.tab << " " << c.offset;
    EXPECT_GT(EditorsInto(front, c.size), 0) << c.tab << " " << c.offset;
    car->fixedRear = 1;
    Build(car, c.tab);
    EXPECT_EQ(EditorsInto(rear, c.size) > 0, c.rearWhenFixed) << c.tab << " " << c.offset;
    EXPECT_EQ(EditorsInto(front, c.size) > 0, c.frontWhenFixed) << c.tab << " " << c.offset;
  }
  // The motion ranges go with the springs.
  for (int fixed : {1, 0}) {
    car->fixedRear = fixed;
    Build(car, SETUP_TAB_SUSPENSION);
    int ranges = 0;
    for (const std::string& t : ShownTexts()) ranges += t.rfind("[Motion Range", 0) == 0;
    EXPECT_EQ(ranges, fixed ? 0 : 2);
  }
}

// The live camber row shows each wheel's camber as the car was built: a
// camber changed on the tyre page and the car rebuilt, as the garage does,
// moves it.
TEST_F(SetupPageTest, ChangingCamberMovesTheLiveCamberRow) {
  Car* car = Kit(0);
  ASSERT_TRUE(car->axleParts[1].present);
  const int suspension = car->axleParts[1].suspensionType;
  ASSERT_TRUE(suspension == 0 || suspension == 1 || suspension == 5) << suspension;
  struct Case {
    uint8_t left, right;
    float liveLeft, liveRight;   // degrees
  } cases[] = {{45, 45, 0.0f, 0.0f}, {25, 45, -2.0f, 0.0f}, {60, 30, 1.5f, -1.5f}, {90, 0, 4.5f, -4.5f}};
  for (const Case& c : cases) {
    setup_.Flags &= (uint8_t)~SETUP_SYMMETRIC;
    setup_.Axle[1].CamberLeft = c.left;
    setup_.Axle[1].CamberRight = c.right;
    car->currentSetup = &setup_;
    car->Build(1);
    Build(car, SETUP_TAB_TYRES);
    const Button* live = LabelOf(::Texts[TX_3G_LIVECAMB]);
    ASSERT_NE(live, nullptr);
    EXPECT_NEAR(live->Value.Float(), c.liveLeft, 0.01f) << (int)c.left;
    EXPECT_NEAR(live->Arg1.Float(), c.liveRight, 0.01f) << (int)c.right;
  }
}

TEST_F(SetupPageTest, InfoFiguresOfAKitCar) {
  Car* car = Kit(FindCarByName("FZN Formula Zenith"));
  Build(car, SETUP_TAB_INFO);
  char power[64], weight[64];
  const float perMass = car->engine.maxPower / car->mass;
  snprintf(power, sizeof power, ::Texts[TX_3A_PWRWTMTI], (double)perMass, (double)(perMass * 1.3413f));
  const float rear = (car->axlePositions[1] - car->centreOfMass.y) * 100.0f / car->wheelbase;
  snprintf(weight, sizeof weight, ::Texts[TX_3A_WDISTRFR], (double)(100.0f - rear), (double)rear);
  EXPECT_TRUE(Shows(power)) << power;
  EXPECT_TRUE(Shows(weight)) << weight;
  EXPECT_GT(perMass, 50.0f);
  EXPECT_GT(rear, 20.0f);
  EXPECT_LT(rear, 80.0f);
}

TEST_F(SetupPageTest, RowBuildersScaleAndStep) {
  // Byte rows scale the stored range onto the shown one; equal stored
  // bounds show the lowest.
  EXPECT_FLOAT_EQ(ByteRowShown(45, -4.5f, 4.5f, 0, 90), 0.0f);
  EXPECT_FLOAT_EQ(ByteRowShown(60, 1.0f, 6.0f, 10, 60), 6.0f);
  EXPECT_FLOAT_EQ(ByteRowShown(9, 9.0f, 9.0f, 9, 9), 9.0f);
  // The slider takes the right-hand 0.3, the label ends 0.025 before it.
  ClearButtons();
  float value = 2000.0f;
  FloatSliderRow(&page_, "Stiffness %.1f kN/m", -0.65f, 0.1f, 0.51f, &value, 1000.0f, 0.0f, 5000.0f, Edited, 2, 1);
  ASSERT_EQ(ButtonList.Count, 4);
  EXPECT_FLOAT_EQ(ButtonList.Buttons[0].X2, 0.1f - 0.3f - 0.025f);
  EXPECT_FLOAT_EQ(ButtonList.Buttons[0].Value.Float(), 2.0f);
  EXPECT_FLOAT_EQ(ButtonList.Buttons[1].X1, 0.1f - 0.3f);
  EXPECT_EQ(ButtonList.Buttons[2].Type, BT_MILLI_SLIDER);
  EXPECT_FLOAT_EQ(ButtonList.Buttons[3].X2, 0.1f);
  // Without the slider only the label.
  ClearButtons();
  FloatSliderRow(&page_, "%.1f", -0.65f, 0.1f, 0.51f, &value, 1.0f, 0.0f, 5.0f, Edited, 0, 0);
  EXPECT_EQ(ButtonList.Count, 1);
  // A pair of words has two sliders, each in its half.
  ClearButtons();
  uint16_t left = 100, right = 120;
  WordSliderRow(&page_, "%.0f / %.0f", 0.2f, 0.95f, 0.51f, &left, &right, 50.0f, 300.0f, Edited, 0, 1);
  int sliders = 0;
  for (int i = 0; i < ButtonList.Count; ++i) sliders += ButtonList.Buttons[i].Type == BT_WORD_SLIDER;
  EXPECT_EQ(sliders, 2);
  EXPECT_FLOAT_EQ(ButtonList.Buttons[0].Value.Float(), 100.0f);
  EXPECT_FLOAT_EQ(ButtonList.Buttons[0].Arg1.Float(), 120.0f);
}

TEST(ColourMaterials, SlotsInFirstUseOrder) {
  EXPECT_EQ(Car::FindColourMaterials(nullptr), -1);
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ColourSlots[side][i], 255);

  ColourSlot slots[4] = {};
  memcpy(slots[0].name, "m3", 2);
  memcpy(slots[1].name, "glass", 5);
  memcpy(slots[2].name, "M1", 2);
  memcpy(slots[3].name, "M12", 3);
  ModelTriangle triangles[5] = {};
  const int used[5] = {2, 1, 0, 2, 3};
  for (int i = 0; i < 5; ++i) triangles[i].colourSlot = (uint8_t)used[i];
  ObjectNode body = {};
  body.colourSlots.rows = 1;
  body.colourSlots.columns = 4;
  body.colourSlots.slots = slots;
  body.triangles = triangles;
  body.triangleCount = 5;
  Car car;
  car.bodyModel = &body;
  EXPECT_EQ(Car::FindColourMaterials(&car), 0);
  const uint8_t expected[4] = {0, 2, 255, 255};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ColourSlots[0][i], expected[i]) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ColourSlots[1][i], 255) << i;
  car.bodyModel = nullptr;
  body.colourSlots.slots = nullptr;
  body.triangles = nullptr;
}

TEST(ColourMaterials, AKitCarHasBodyColours) {
  ResetTranslations();
  PrepareKitCars();
  Car* car = new Car;
  ASSERT_TRUE(LoadCar(car, CarNames[0], 0, -1, 0, nullptr, 0, nullptr, 0, "", 0, "", 0));
  EXPECT_EQ(Car::FindColourMaterials(car), 0);
  EXPECT_NE(ColourSlots[0][0], 255);
  car->Release();
  delete car;
  ReleaseKitCars();
}

}  // namespace
