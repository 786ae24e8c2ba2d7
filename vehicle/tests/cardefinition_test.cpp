// The car definition stream and car loading, over the kit's definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "core/config.h"
#include "core/cartables.h"
#include "graphics/carcolours.h"
#include "tools/testing/testutil.h"
#include "vehicle/carsetup.h"
#include "vehicle/tests/carfixture.h"

namespace {

using CarDefinitionTest = KitCarTest;

// Each optional field is read exactly when its flag bit says so: with the
// bit on and off, the fields after it still land where they belong.
TEST_F(CarDefinitionTest, OptionalFieldsFollowTheirFlagBits) {
  struct Case {
    uint32_t bit;
    const char* what;
  } cases[] = {{DEFINITION_REAR_SEATS, "rear seats"},
               {DEFINITION_WHEELBASE_CORRECTION, "wheelbase correction"},
               {DEFINITION_EXTRA_VALUE, "extra value"},
               {DEFINITION_FUEL_CAPACITY, "fuel capacity"}};
  for (const Case& c : cases) {
    // The bit is forced both ways, because the kit's definition may already have it set.
    for (int on : {0, 1}) {
      CarDefinition d = MakeKitCarDefinition(1);   // a saloon with rear seats
      d.flags = on ? d.flags | c.bit : d.flags & ~c.bit;
      d.rearSeatPosition = {0.0f, -1.25f, 0.3f};
      d.wheelbaseCorrection = 0.02f;
      d.extraValue = 0x5;
      d.fuelCapacity = 55.0f;
      Car* car = Read(d);
      ASSERT_TRUE(car) << c.what << " " << on;
      // These codes and the wheel count show whether the reader is still in step: one field too
      // many or too few would shift the bytes they are read from.
      EXPECT_STREQ(car->carCode, "SDN") << c.what << " " << on;
      EXPECT_STREQ(car->bodyCode, "SA") << c.what << " " << on;
      EXPECT_EQ(car->wheelCount, 4) << c.what << " " << on;
      if (c.bit == DEFINITION_REAR_SEATS) EXPECT_EQ(car->rearSeatPosition.y, on ? -1.25f : 0.0f);
      if (c.bit == DEFINITION_WHEELBASE_CORRECTION) EXPECT_EQ(car->wheelbaseCorrection, on ? 0.02f : 0.0f);
      // A field missing from the stream leaves the car's starting value, which is -1 here and 0
      // for the two fields above.
      if (c.bit == DEFINITION_EXTRA_VALUE) EXPECT_EQ(car->extraValue, on ? 0x5 : -1);
      if (c.bit == DEFINITION_FUEL_CAPACITY) {
        if (on) EXPECT_EQ(car->fuelCapacity, 55.0f);
        else EXPECT_NE(car->fuelCapacity, 55.0f);   // sized by the mass model
      }
    }
  }
  // Traction control: its two values only with a flag k that is not 0.
  for (int k : {0, 1}) {
    CarDefinition d = MakeKitCarDefinition(3);
    d.tractionControl = k;
    d.tractionFactor = 0.2f;
    d.tractionSpeed = 4.0f;
    Car* car = Read(d);
    ASSERT_TRUE(car);
    // Without the flag the definition's 0.2 and 4 are not used, and the car has 0.05 and 10
    // instead.
    EXPECT_EQ(car->tractionFactor, k ? 0.2f : 0.05f);
    EXPECT_EQ(car->tractionSpeed, k ? 4.0f : 10.0f);
    EXPECT_STREQ(car->carCode, "KST");
  }
}

// With the last argument set, reading ends after the class, setups, colour schemes and named
// options. The empty car code, the missing wheels and the null model show that nothing beyond them
// was read or built.
TEST_F(CarDefinitionTest, HeaderOnlyReadsTheListsAndBuildsNothing) {
  CarDefinition d = MakeKitCarDefinition(4);
  Car* car = Read(d, 0, 0, 0, 1);
  ASSERT_TRUE(car);
  EXPECT_EQ(car->carClass, 1);
  EXPECT_EQ(car->builtInSetupCount, 2);
  EXPECT_EQ(car->colourSchemeCount, 2);
  EXPECT_EQ(car->namedOptionCount, 2);
  EXPECT_STREQ(car->namedOptions[1].name, "OPEN ROOF");
  EXPECT_EQ(car->wheelCount, 0);
  EXPECT_EQ(car->carCode[0], 0);
  EXPECT_EQ(car->bodyModel, nullptr);
  EXPECT_EQ(car->currentSetup, nullptr);
  EXPECT_EQ(car->plateSlot, -1);
  EXPECT_EQ(car->mass, 1200.0f);
}

TEST_F(CarDefinitionTest, RefusesABadClassOrSetupAndAnEmptyList) {
  CarDefinition d = MakeKitCarDefinition(0);
  // Classes run from 0 to 11, so this is the first number without a record in the class table.
  d.carClass = 12;
  EXPECT_FALSE(Read(d));
  d = MakeKitCarDefinition(0);
  // A setup body of a later format than the program knows.
  std::vector<uint8_t> bytes = CarDefinitionBytes(d);
  CarDefinition none = d;
  // Both lists need at least one entry, since a setup or colour index out of range falls back to
  // the first.
  none.setups.clear();
  EXPECT_FALSE(Read(none));
  none = d;
  none.colourSchemes.clear();
  EXPECT_FALSE(Read(none));
  // Find the first setup's format byte: right after its 16 name bytes.
  const char* name = d.setups[0].Name;
  // The setup's place in the block is not fixed, so it is found by searching for all 16 bytes of
  // its name field.
  auto at = std::search(bytes.begin(), bytes.end(), name, name + 16);
  ASSERT_NE(at, bytes.end());
  at[16] = 9;
  DataFile stream;
  int hb, version;
  ASSERT_TRUE(stream.OpenMemory(bytes.data(), &hb, &version, bytes.size()));
  Car* car = new Car;
  cars_.push_back(car);
  EXPECT_FALSE(ReadCarDefinition(car, &stream, version, "", 0, -1, 0, nullptr, 0, nullptr, 0, "", 0));
}

TEST_F(CarDefinitionTest, SetupAndColourFallBackToTheFirst) {
  CarDefinition d = MakeKitCarDefinition(2);
  CarSetup custom = d.setups[1].Setup;
  CarColours colours = d.colourSchemes[1];
  // An index of -1 selects the caller's own setup and colours, and 1 is the last built-in entry.
  // Both 2, just past the end, and 7 fall back to entry 0 with a message.
  struct Case {
    int index;
    int expectIndex;
    bool message;
  } cases[] = {{-1, -1, false}, {1, 1, false}, {2, 0, true}, {7, 0, true}};
  for (const Case& c : cases) {
    // Otherwise a message left by the case before could satisfy this one.
    ClearMessageLines();
    Car* car = Read(d, c.index, c.index, 0, 0, &custom, &colours);
    ASSERT_TRUE(car);
    EXPECT_EQ(car->setupIndex, c.expectIndex);
    EXPECT_EQ(car->colourIndex, c.expectIndex);
    if (c.index == -1) {
      // The car points at the caller's setup and keeps no copy, so that object has to live as long
      // as the car uses it. The same goes for the colours; with a built-in index the pointers lead
      // into the car's own arrays.
      EXPECT_EQ(car->currentSetup, &custom);
      EXPECT_EQ(car->currentColours, &colours);
    } else {
      EXPECT_EQ(car->currentSetup, &car->builtInSetups[c.expectIndex].Setup);
      EXPECT_EQ(car->currentColours, &car->colourSchemes[c.expectIndex]);
    }
    EXPECT_EQ(HasMessage("Using default settings"), c.message) << c.index;
    EXPECT_EQ(HasMessage("Using default colour config"), c.message) << c.index;
  }
}

TEST_F(CarDefinitionTest, MirroringShiftTimesAndViewPoints) {
  CarDefinition d = MakeKitCarDefinition(0);
  EXPECT_EQ(Read(d, 0, 0, LOAD_MIRRORED)->mirrored, 1);
  // With the driver only 0.1 off the centre line, the request to mirror the car is not followed.
  d.driverPosition.x = 0.1f;
  EXPECT_EQ(Read(d, 0, 0, LOAD_MIRRORED)->mirrored, 0);

  struct Case {
    int type, carClass;
    float time;
  } cases[] = {{0, 0, 0.1f}, {2, 1, 0.3f}, {12, 5, 0.2f}, {11, 4, 0.1f}};
  for (const Case& c : cases) {
    CarDefinition e = MakeKitCarDefinition(c.type);
    e.carClass = c.carClass;
    // A figure that none of the cases expects, so a time taken straight from the definition would
    // be noticed. All of a car's shift times end up the same: 0.1, 0.2 or 0.3 in these cases.
    for (float& t : e.shiftTimes) t = 0.5f;
    Car* car = Read(e);
    ASSERT_TRUE(car) << c.type;
    for (float t : car->shiftTimes) EXPECT_EQ(t, c.time) << c.carClass;
  }

  // Six view points: all read, four kept.
  CarDefinition many = MakeKitCarDefinition(5);
  many.viewPoints.clear();
  for (int i = 0; i < 6; ++i) many.viewPoints.push_back({0.1f * i, 0, 1});
  Car* car = Read(many);
  ASSERT_TRUE(car);
  EXPECT_EQ(car->viewPointCount, 4);
  EXPECT_EQ(car->viewPoints[3].x, 0.3f);
  // The car code is still right, so the two surplus view points were read from the stream and
  // dropped, not left in the way of the fields behind them.
  EXPECT_STREQ(car->carCode, "SWF");
}

TEST_F(CarDefinitionTest, AnEngineFileReplacesTheBlock) {
  TempFolder folder;
  std::filesystem::create_directories("data/eng");
  CarDefinition d = MakeKitCarDefinition(3);
  Car* plain = Read(d);
  ASSERT_TRUE(plain);
  // No engine file exists yet, so the engine block of the definition stays in force.
  EXPECT_EQ(plain->engine.size, d.engine.size);   // missing: no error

  CarEngine other = d.engine;
  other.size = d.engine.size + 100.0f;
  other.revLimitFactor = 0.9f;
  // The file is named after the car code, KST for kit car 3.
  ASSERT_TRUE(WriteEngineFile("data/eng/KST.eng", other));
  Car* replaced = Read(d);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->engine.size, other.size);
  EXPECT_EQ(replaced->engine.revLimitFactor, 0.9f);

  std::vector<unsigned char> bytes = ReadWholeFile("data/eng/KST.eng");
  // Keeps only the first 40 bytes. An engine file cut short must count as missing, leaving the
  // size given in the definition.
  WriteWholeFile("data/eng/KST.eng", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 40));
  Car* cut = Read(d);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->engine.size, d.engine.size);
}

// Cut or damaged blocks: refused or read, never out of bounds.
TEST_F(CarDefinitionTest, CutAndDamagedBlocks) {
  std::vector<uint8_t> whole = CarDefinitionBytes(MakeKitCarDefinition(11));
  // Starts at 8 bytes, where the stream can still be opened. Every shortened block has to be
  // refused, because each cut lacks something the definition needs.
  for (size_t n = 8; n < whole.size(); n += 29) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + (long)n);
    DataFile stream;
    int hb, version;
    ASSERT_TRUE(stream.OpenMemory(cut.data(), &hb, &version, cut.size()));
    // A local car, so its destructor also runs on whatever a failed read left half filled.
    Car car;
    EXPECT_FALSE(ReadCarDefinition(&car, &stream, version, "", 0, -1, 0, nullptr, 0, nullptr, 0, "", 0)) << n;
  }
  for (size_t at = 8; at < whole.size(); at += 13) {
    std::vector<uint8_t> damaged = whole;
    // Flips four bits of one byte. The result of the read is not checked, as a changed byte can
    // still make a valid definition; what counts is that reading and destroying the car both
    // finish.
    damaged[at] ^= 0xA5;
    DataFile stream;
    int hb, version;
    ASSERT_TRUE(stream.OpenMemory(damaged.data(), &hb, &version, damaged.size()));
    Car car;
    ReadCarDefinition(&car, &stream, version, "", 1, 0, 0, nullptr, 0, nullptr, 0, "", 0);
  }
}

// A spoke count no wheel has is a damaged definition, refused at once: with
// an empty spoke model there would be nothing to stop the repeating.
TEST_F(CarDefinitionTest, RefusesASpokeCountNoWheelHas) {
  // The highest accepted count is 64, and 65 and negative counts are refused. The huge count must
  // fail with and without a spoke model, while 64 and no model is still a valid car.
  struct Case {
    int32_t spokes;
    bool model, read;
  } cases[] = {{1711276032, false, false}, {1711276032, true, false}, {-1, true, false},
               {65, true, false},          {64, false, true},        {0, true, true},
               {5, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spokes);
    CarDefinition d = MakeKitCarDefinition(0);
    d.spokeCount = c.spokes;
    if (!c.model) d.spokeModel = nullptr;
    Car* car = Read(d);
    EXPECT_EQ(car != nullptr, c.read);
    // The count is kept exactly as read, not trimmed to some other value.
    if (car) EXPECT_EQ(car->spokeCount, c.spokes);
  }
}

TEST_F(CarDefinitionTest, LoadsByDisplayNameOnly) {
  Car car;
  // A name that no car carries has to make the load fail instead of picking another car.
  EXPECT_FALSE(LoadCar(&car, "No Such Car", 0, -1, 0, nullptr, 0, nullptr, 0, "", 0, "", 0));
}

// The settings fixture below does not derive from KitCarTest, so this gives its tests the same
// message check.
bool HasMessage(const char* text) { return KitCarTest::HasMessageLine(text); }

class CarSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearMessageLines();
    // Cleared first, so that no part of a longer name from an earlier test stays behind the new
    // one.
    memset(SelectedCar, 0, sizeof SelectedCar);
    strcpy(SelectedCar, "VRS Vireo Sport");
    // The files saved by the test go here, so the directory has to exist beforehand.
    std::filesystem::create_directories("data/settings");
  }
  TempFolder folder;
};

TEST_F(CarSettingsTest, SettingsAndColoursFiles) {
  CarSetup saved = {};
  saved.BrakeTorque = 1234.0f;
  saved.MaxLock = 30;
  saved.BrakeBalance = 60;
  saved.CentreViscous = 5;
  saved.FrontTorqueSplit = 50;
  for (AxleSetup& a : saved.Axle) a.ViscousTorque = 5, a.LockingPower = a.LockingCoast = 20;
  // The file name is the selected car's name, an underscore and the setup's name. This is why
  // loading needs a selected car as well as Config.setupName.
  ASSERT_TRUE(saved.Save("data\\settings\\VRS Vireo Sport_fast.set"));
  CarColours colours = {};
  strcpy(colours.name, "blue");
  colours.body[0] = {20, 30, 140, 0};
  ASSERT_TRUE(WriteCarColoursFile(&colours, "data\\settings\\VRS Vireo Sport_blue.col"));

  // Only the third case finds a file. An index of -1 asks for a saved file, and if that cannot be
  // had the index becomes 0, the first built-in entry; an index of 2 is left as it is.
  struct Case {
    int index;
    const char* name;
    bool selected;
    bool found;
    int indexAfter;
  } cases[] = {{2, "fast", true, false, 2},    // a built-in setup is meant
               {-1, "fast", false, false, 0},  // no car selected
               {-1, "fast", true, true, -1},
               {-1, "none", true, false, 0}};
  for (const Case& c : cases) {
    ClearMessageLines();
    if (!c.selected) SelectedCar[0] = 0;
    else strcpy(SelectedCar, "VRS Vireo Sport");
    Config.setupIndex = c.index;
    memset(Config.setupName, 0, sizeof Config.setupName);
    strcpy(Config.setupName, c.name);
    CarSetup setup;
    // Filled with a pattern, so the zeros expected after a failed load must have been written by
    // LoadCarSettings itself.
    memset((void*)&setup, 0x55, sizeof setup);
    LoadCarSettings(&setup);
    EXPECT_EQ(Config.setupIndex, c.indexAfter) << c.name;
    if (c.found) {
      EXPECT_EQ(setup.BrakeTorque, 1234.0f);
      EXPECT_STREQ(Config.setupName, c.name);
    } else {
      // When nothing is loaded the setup comes back all zero and the configured name is cleared,
      // even where a built-in index was meant and no message is due.
      CarSetup zero = {};
      EXPECT_FALSE(setup.Differs(zero)) << c.name;
      EXPECT_EQ(Config.setupName[0], 0);
    }
    // A message is due only when a file was really looked for. With no car selected, or with a
    // built-in index, the fallback is silent.
    bool failed = c.selected && c.index == -1 && !c.found;
    EXPECT_EQ(HasMessage("Could not load settings - using default"), failed) << c.name;

    ClearMessageLines();
    Config.coloursIndex = c.index;
    memset(Config.coloursName, 0, sizeof Config.coloursName);
    // The colours were saved as "blue" and not "fast", so the case that should succeed needs its
    // own name here.
    strcpy(Config.coloursName, c.found ? "blue" : c.name);
    CarColours read;
    memset((void*)&read, 0x55, sizeof read);
    // The return value tells a loaded file from the fallback, which also leaves the scheme's name
    // empty.
    EXPECT_EQ(LoadCarColours(&read), c.found ? 1 : 0);
    EXPECT_EQ(Config.coloursIndex, c.indexAfter);
    if (c.found) EXPECT_STREQ(read.name, "blue");
    else EXPECT_EQ(read.name[0], 0);
    EXPECT_EQ(HasMessage("Could not load colours - using default"), failed) << c.name;
  }
}

}  // namespace
