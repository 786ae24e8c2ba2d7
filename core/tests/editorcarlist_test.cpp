// Tunebench keeps its own list of ZVR's car types and their classes (it links
// nothing of ZVR); this holds that list against ZVR's product tables.
#include <gtest/gtest.h>

#include <cstring>

#include "core/cartables.h"
#include "tunebench/carlist.h"

namespace {

TEST(EditorCarList, MatchesTheCarTypesCodesAndNames) {
  static_assert(EDITOR_CAR_COUNT == NUM_CAR_TYPES);
  for (int type = 0; type < NUM_CAR_TYPES; ++type) {
    const EditorCar& car = EditorCarList[type];
    EXPECT_STREQ(car.code, CarCodes[type]) << "type " << type;
    EXPECT_STREQ(car.name, CarNames[type]) << "type " << type;
    EXPECT_EQ(car.number, type + 1);
    EXPECT_EQ(FindCarByCode(car.code), type);
  }
}

TEST(EditorCarList, ClassesAgreeWithTheCarGroups) {
  auto group = [](const char* code) {
    for (const CarGroup& g : CarGroups)
      if (strcmp(g.code, code) == 0) return g.mask;
    ADD_FAILURE() << "no car group " << code;
    return 0u;
  };
  for (int type = 0; type < NUM_CAR_TYPES; ++type) {
    int c = EditorCarList[type].classNumber;
    uint32_t bit = 1u << type;
    // Road cars are saloons (2) or touring cars (1); racers are formula cars
    // (4, 11) or GT cars (5).
    bool road = group("ROAD") & bit, race = group("RACE") & bit;
    bool touring = (group("TCS") | group("TCT")) & bit, gt = group("GTX") & bit;
    EXPECT_TRUE(!road || c == 1 || c == 2) << CarCodes[type];
    EXPECT_TRUE(!race || c == 4 || c == 5 || c == 11) << CarCodes[type];
    EXPECT_TRUE(!touring || c == 1) << CarCodes[type];
    EXPECT_TRUE(!gt || c == 5) << CarCodes[type];
  }
}

}  // namespace
