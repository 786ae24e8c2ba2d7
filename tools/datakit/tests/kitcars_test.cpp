// The product's 18 cars: each loads from its built-in block by its display
// name, builds inside its class's figures and releases; the blocks and the
// built values are pinned so that every machine agrees on them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "core/cartables.h"
#include "core/crc.h"
#include "core/datafile.h"
#include "core/fixedmath.h"
#include "core/messages.h"
#include "core/texts.h"
#include "graphics/carcolours.h"
#include "graphics/containers.h"
#include "graphics/objectmodel.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/kitcars.h"
#include "tools/testing/testutil.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "vehicle/carloader.h"
#include "vehicle/carsetup.h"
#include "vehicle/setupranges.h"
#include "vehicle/vehicleglobals.h"

namespace {

class KitCarsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BuildTrigTables();
    ResetIdentityFrame();
    BuildCrcTable();
  }
  void SetUp() override {
    ResetVehicleGlobals();
    InitCarClassTable();
    ResetTranslations();
    LoadKitBodyObjects();
  }
  void TearDown() override { FreeKitBodyObjects(); }

  // Loads and builds car type n from its built-in block.
  static Car* Load(int type) {
    Car* car = new Car;
    if (!LoadCar(car, CarNames[type], 0, -1, 0, nullptr, 0, nullptr, 0, "ZVR 1", 0, "", 0)) {
      delete car;
      return nullptr;
    }
    return car;
  }
};

// The figures each class's cars are made to: dry mass without occupants,
// front share, peak power (by the engine's scan), rev limit, fuel, the
// estimated top speed.
struct ClassRow {
  int carClass;
  float massLo, massHi, shareLo, shareHi, kwLo, kwHi, rpmLo, rpmHi, fuelLo, fuelHi, topLo, topHi;
};
const ClassRow Rows[] = {
    // Two class-2 bodies, their shells weighed, sit at a front share of 0.499.
    {2, 850, 1250, 0.49f, 0.65f, 60, 130, 5500, 8500, 40, 70, 160, 220},
    {1, 950, 1350, 0.45f, 0.62f, 100, 250, 6000, 9000, 45, 80, 190, 270},
    {11, 180, 280, 0.38f, 0.48f, 45, 80, 9000, 14000, 5, 10, 110, 170},
    {4, 480, 650, 0.38f, 0.48f, 400, 700, 12000, 19000, 90, 150, 280, 360},
    {5, 1050, 1400, 0.40f, 0.55f, 250, 450, 6500, 9500, 80, 130, 250, 320},
};

const ClassRow* RowOf(int carClass) {
  for (const ClassRow& row : Rows)
    if (row.carClass == carClass) return &row;
  return nullptr;
}

TEST_F(KitCarsTest, EveryCarLoadsInsideItsClass) {
  const double toRpm = 60.0 / (2.0 * 3.14159265358979);
  printf("car  class  dry kg  front  peak kW  limit rpm  fuel L  top km/h\n");
  std::set<std::string> bodies;
  for (int type = 0; type < NUM_CAR_TYPES; ++type) {
    Car* car = Load(type);
    ASSERT_TRUE(car) << CarNames[type];
    float share = (car->dryCentreOfMass.y - car->axlePositions[0]) / car->wheelbase;
    float kw = car->engine.maxPower * 0.001f;
    float rpm = (float)(car->engine.revLimit * toRpm);
    float top = car->topSpeed * 3.6f;
    printf("%s  %5d  %6.0f  %5.2f  %7.0f  %9.0f  %6.1f  %8.0f\n", CarCodes[type], car->carClass, car->dryMass, share,
           kw, rpm, car->fuelCapacity, top);
    const ClassRow* row = RowOf(car->carClass);
    ASSERT_TRUE(row) << CarCodes[type];
    EXPECT_GE(car->dryMass, row->massLo) << CarCodes[type];
    EXPECT_LE(car->dryMass, row->massHi) << CarCodes[type];
    EXPECT_GE(share, row->shareLo) << CarCodes[type];
    EXPECT_LE(share, row->shareHi) << CarCodes[type];
    EXPECT_GE(kw, row->kwLo) << CarCodes[type];
    EXPECT_LE(kw, row->kwHi) << CarCodes[type];
    EXPECT_GE(rpm, row->rpmLo) << CarCodes[type];
    EXPECT_LE(rpm, row->rpmHi) << CarCodes[type];
    EXPECT_GE(car->fuelCapacity, row->fuelLo) << CarCodes[type];
    EXPECT_LE(car->fuelCapacity, row->fuelHi) << CarCodes[type];
    EXPECT_GE(top, row->topLo) << CarCodes[type];
    EXPECT_LE(top, row->topHi) << CarCodes[type];

    // What every car carries.
    EXPECT_STREQ(car->carCode, CarCodes[type]);
    bodies.insert(car->bodyCode);
    EXPECT_STREQ(car->colourSchemes[0].name, "DEFAULT");
    EXPECT_LT(car->reverseRatio, 0.0f);
    EXPECT_LT(car->aeroSums[3], 0.0f) << "downforce";
    EXPECT_EQ((car->engine.flags & ENGINE_TURBO) != 0, strstr(CarNames[type], "Turbo") != nullptr);
    bool knownAnimation = false;
    for (const char* code : KitAnimationCodes) knownAnimation |= strncmp(car->animationCode, code, 8) == 0;
    EXPECT_TRUE(knownAnimation) << CarCodes[type];
    for (int i = 0; i < car->engine.cylinders && i < 4; ++i) EXPECT_TRUE(car->engine.curves[i].built);
    // The gears reach the top speed near the rev limit.
    const AxlePart& driven = car->axleParts[car->driveType == 2 ? 1 : 0];
    float topGear = car->gearRatios[car->gearCount - 1] * car->finalDrive;
    float atTop = car->topSpeed / driven.tyreRadius * topGear;
    EXPECT_NEAR(atTop / car->engine.revLimit, 0.97f, 0.03f) << CarCodes[type];
    // The built-in setups: unchanged by validation, inside the ranges.
    float brakeLo, brakeHi, kLo, kHi, dLo, dHi, rollHi;
    BrakeTorqueRange(car, &brakeLo, &brakeHi);
    SuspensionRanges(car, &kLo, &kHi, &dLo, &dHi, &rollHi);
    for (int s = 0; s < car->builtInSetupCount; ++s) {
      CarSetup setup = car->builtInSetups[s].Setup;
      CarSetup validated = setup;
      validated.Validate();
      EXPECT_FALSE(validated.Differs(setup)) << CarCodes[type] << " " << s;
      EXPECT_GE(setup.BrakeTorque, brakeLo);
      EXPECT_LE(setup.BrakeTorque, brakeHi);
      for (const AxleSetup& a : setup.Axle) {
        EXPECT_GE(a.Stiffness, kLo);
        EXPECT_LE(a.Stiffness, kHi);
        EXPECT_GE(a.BumpDamping, dLo);
        EXPECT_LE(a.ReboundDamping, dHi);
        EXPECT_LE(a.AntiRoll, rollHi);
      }
    }
    // Wheels at the body's wheel places.
    const ObjectNode* body = car->bodyModel;
    ASSERT_TRUE(body);
    for (int i = 0; i < car->wheelCount; ++i) {
      bool placed = false;
      for (int c = 0; c < body->childCount; ++c) {
        const ObjectNode& place = body->children[c];
        if (place.kind != 1) continue;
        Vec3 at = {FixedToMetres(place.position.x), FixedToMetres(place.position.y), FixedToMetres(place.position.z)};
        placed |= Length(at - car->wheels[i].definitionPosition) < 0.001f;
      }
      EXPECT_TRUE(placed) << CarCodes[type] << " wheel " << i;
    }
    // Each wheel's suspension bears 3.6 times its static share of the weight;
    // an axle pair's shares add up to the whole.
    float strength = 0.0f;
    for (int i = 0; i < car->wheelCount; ++i) strength += car->wheels[i].strength;
    EXPECT_NEAR(strength, 2.0f * car->mass * 35.316f, 1e-3f * strength) << CarCodes[type];
    car->Release();
    delete car;
  }
  EXPECT_EQ(bodies.size(), (size_t)NUM_BODY_CODES);
}

TEST_F(KitCarsTest, SmallFormulaCarriesItsFuel) {
  Car* car = Load(7);
  ASSERT_TRUE(car);
  EXPECT_EQ(ReadCarClass(car->carClass).FuelTankFactor, 0.0f);
  EXPECT_TRUE(car->definitionFlags & DEFINITION_FUEL_CAPACITY);
  EXPECT_GT(car->fuelCapacity, 0.0f);
  delete car;
}

TEST_F(KitCarsTest, EngineDescriptions) {
  for (int type = 0; type < NUM_CAR_TYPES; ++type) {
    Car* car = Load(type);
    ASSERT_TRUE(car);
    char engine[64], torque[64], power[64];
    car->engine.Describe(engine, torque, power);
    printf("%s  %s | %s | %s\n", CarCodes[type], engine, torque, power);
    EXPECT_EQ(std::string(engine).rfind("Engine : ", 0), 0u);
    EXPECT_EQ(std::string(torque).rfind("Torque : ", 0), 0u);
    EXPECT_EQ(std::string(power).rfind("Power : ", 0), 0u);
    delete car;
  }
}

// A skin is painted: every colour scheme leaves the body slots its model maps
// the skin onto neutral at the brightest grey a colour keeps, so the picture
// is drawn as it stands, not tinted or darkened.
TEST_F(KitCarsTest, SchemesLeaveSkinnedBodySlotsNeutral) {
  for (int type = 0; type < NUM_CAR_TYPES; ++type) {
    Car* car = Load(type);
    ASSERT_TRUE(car);
    ASSERT_TRUE(car->bodyModel) << CarCodes[type];
    const ObjectNode& model = *car->bodyModel;
    ASSERT_GE(car->colourSchemeCount, 2) << CarCodes[type];
    int skinned = 0, plain = 0;
    for (int c = 0; c < model.colourSlots.columns; ++c) {
      const ColourSlot* slot = model.colourSlots.At(0, c);
      char name[11] = {};
      memcpy(name, slot->name, 10);
      if (!(name[0] == 'M' && name[1] >= '1' && name[1] <= '4' && name[2] == 0)) continue;
      const int k = name[1] - '1';
      ASSERT_LT(slot->mapping, model.mappings.count);
      const int32_t surface = model.mappings[slot->mapping].surface;
      ASSERT_GE(surface, 0);
      ASSERT_LT((uint32_t)surface, model.surfaces.count);
      const bool skin = model.materials[model.surfaces[surface].material].flags & 1;
      (skin ? skinned : plain)++;
      for (int n = 0; n < car->colourSchemeCount; ++n) {
        const Colour& body = car->colourSchemes[n].body[k];
        const int top = CAR_COLOUR_HIGHEST;
        const bool neutral = body.r == top && body.g == top && body.b == top;
        // Plain paint keeps its colour.
        EXPECT_EQ(neutral, skin) << CarCodes[type] << " scheme " << n << " " << name;
      }
    }
    EXPECT_GT(skinned, 0) << CarCodes[type];
    EXPECT_GT(plain, 0) << CarCodes[type];
    delete car;
  }
}

// An AI driver takes one of its car's colour schemes, and the program loads
// the skin named after it: the kit writes every one of them.
TEST_F(KitCarsTest, EveryColourSchemeHasItsSkin) {
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteDefaultSkins(folder.path(), &error), 1) << error;
  for (int type = 0; type < NUM_CAR_TYPES; ++type) {
    Car* car = Load(type);
    ASSERT_TRUE(car);
    for (int n = 0; n < car->colourSchemeCount; ++n) {
      char scheme[17] = {};
      memcpy(scheme, car->colourSchemes[n].name, 16);
      const std::string skin = folder.path() + "/" + CarCodes[type] + "_" + scheme + ".jpg";
      EXPECT_TRUE(std::filesystem::exists(skin)) << skin;
    }
    delete car;
  }
}

// The blocks are what every machine must agree on: admission compares them.
TEST_F(KitCarsTest, BlocksAndBuiltValuesArePinned) {
  const uint32_t blockCrcs[NUM_CAR_TYPES] = {
#include "tools/datakit/tests/kitblocks.inc"
  };
  const uint32_t builtCrcs[NUM_CAR_TYPES] = {
#include "tools/datakit/tests/kitbuilt.inc"
  };
  for (int type = 0; type < NUM_CAR_TYPES; ++type) {
    const uint8_t* block;
    uint32_t size;
    GetCarDefinitionBlock(type, &block, &size);
    ASSERT_TRUE(block);
    EXPECT_EQ(Crc32(block, (int)size), blockCrcs[type]) << CarCodes[type];

    Car* car = Load(type);
    ASSERT_TRUE(car);
    std::vector<float> v = {car->dryMass, car->dryCentreOfMass.x, car->dryCentreOfMass.y, car->dryCentreOfMass.z,
                            car->finalDrive, car->topSpeed, car->wheelbase, car->engine.maxPower,
                            car->engine.maxTorque, car->engine.revLimit, car->engine.inertia, car->aeroSums[0],
                            car->aeroSums[1], car->steeringInertia, car->fuelCapacity, car->boundingRadius};
    for (float f : car->inertia.m) v.push_back(f);
    for (float f : car->gearRatios) v.push_back(f);
    for (int i = 0; i < car->wheelCount; ++i) {
      const Wheel& w = car->wheels[i];
      for (float f : {w.wheelMass, w.spinInertia, w.position.x, w.brakeTorqueShare, w.airMass, w.springRate})
        v.push_back(f);
    }
    EXPECT_EQ(Crc32(v.data(), (int)(v.size() * sizeof(float))), builtCrcs[type]) << CarCodes[type];
    delete car;
  }
}

TEST_F(KitCarsTest, EngineFilesForEveryCar) {
  TempFolder folder;
  std::filesystem::create_directories("data/eng");
  std::string error;
  ASSERT_TRUE(WriteKitEngineFiles("data/eng", &error)) << error;
  for (int type = 0; type < NUM_CAR_TYPES; ++type) {
    std::string path = std::string("data\\eng\\") + CarCodes[type] + ".eng";
    DataFile file;
    int hb, version;
    ASSERT_TRUE(file.Open(nullptr, path.c_str(), "QZENGI", &hb, &version, 250)) << path;
    EXPECT_EQ(version, 250);
    file.Close();
    // The file holds the block's engine: loading with it changes nothing.
    Car* car = Load(type);
    ASSERT_TRUE(car);
    Car* plain = nullptr;
    {
      std::filesystem::rename("data/eng", "data/eng.off");
      plain = Load(type);
      std::filesystem::rename("data/eng.off", "data/eng");
    }
    ASSERT_TRUE(plain);
    EXPECT_EQ(car->engine.maxPower, plain->engine.maxPower) << CarCodes[type];
    delete car;
    delete plain;
  }
}

}  // namespace
