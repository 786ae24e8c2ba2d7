// The car types and vehicle body models of the product.
#pragma once
#include <cstdint>

constexpr int NUM_CAR_TYPES = 18;
constexpr int NUM_BODY_CODES = 11;
constexpr uint32_t ALL_CARS_MASK = (1u << NUM_CAR_TYPES) - 1;

extern const char* const CarCodes[NUM_CAR_TYPES];   // three upper-case letters
extern const char* const CarNames[NUM_CAR_TYPES];   // "<code> <name>", safe in file names
extern const char* const BodyCodes[NUM_BODY_CODES]; // two letters

// Car-class groups of the cars option, besides "ALL", "ROAD" and "RACE".
struct CarGroup {
  const char* code;
  uint32_t mask;
};
extern const CarGroup CarGroups[6];

int FindCarByCode(const char* code);
int FindCarByName(const char* name);
struct ObjectNode;
ObjectNode* FindBodyObject(const char* code);
// The built-in car definition block of a car type: *data points at the bytes
// after the 32-bit count, *size is the count. Null and 0 for other numbers.
void GetCarDefinitionBlock(int carType, const uint8_t** data, uint32_t* size);
// The data kit runs without the compiled-in blocks (it writes them): while it
// records its replay it hands in the same blocks made in memory, in the
// compiled-in form. Null otherwise.
extern const uint8_t* const* KitCarDefinitionBlocks;
// A car list: car codes and group names joined by "+" (add) and "-"
// (remove), ending at a blank or the end. 1 and the mask, or 0 when the list
// is invalid (an unknown or short name, or no car left).
int ParseCarsOption(const char* text, uint32_t* mask);
