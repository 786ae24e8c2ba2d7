// Cars for the tests: the kit's definitions, written and read back through
// the car loader's own reader.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "core/datafile.h"
#include "core/fixedmath.h"
#include "core/messages.h"
#include "core/texts.h"
#include "tools/datakit/cardefinitionwriter.h"
#include "tools/datakit/kitcars.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "vehicle/carloader.h"
#include "vehicle/vehicleglobals.h"

class KitCarTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BuildTrigTables();
    ResetIdentityFrame();
  }
  void SetUp() override {
    ResetVehicleGlobals();
    InitCarClassTable();
    LoadKitBodyObjects();
    ClearMessageLines();
    ResetTranslations();
  }
  void TearDown() override {
    for (Car* car : cars_) delete car;
    FreeKitBodyObjects();
  }

  // Reads the definition into a new car (owned by the fixture); null when
  // the reader refuses it.
  Car* Read(const CarDefinition& d, int setupIndex = 0, int colourIndex = 0, uint32_t options = 0,
            int headerOnly = 0, CarSetup* custom = nullptr, CarColours* customColours = nullptr) {
    std::vector<uint8_t> bytes = CarDefinitionBytes(d);
    DataFile stream;
    int headerByte = 0, version = 0;
    if (!stream.OpenMemory(bytes.data(), &headerByte, &version, bytes.size())) return nullptr;
    Car* car = new Car;
    cars_.push_back(car);
    if (!ReadCarDefinition(car, &stream, version, "", options, -1, setupIndex, custom, colourIndex, customColours, 0,
                           "ZVR 01", headerOnly))
      return nullptr;
    return car;
  }

 public:
  // The text of the newest message line, or "".
  static std::string LastMessage() {
    std::string last;
    for (const MessageLine& line : CurrentLines)
      if (line.text[0]) last = line.text;
    return last;
  }
  static bool HasMessage(const char* text) { return HasMessageLine(text); }
  static bool HasMessageLine(const char* text) {
    for (const MessageLine& line : CurrentLines)
      if (std::string(line.text).find(text) != std::string::npos) return true;
    return false;
  }

 protected:
  std::vector<Car*> cars_;
};
