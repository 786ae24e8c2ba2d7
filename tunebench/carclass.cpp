#include "tunebench/carclass.h"

#include <cstring>

const ClassField ClassFields[FIELD_COUNT] = {
    {4, VALUE_FLOAT, false, 0, 0, 3},      // Weight
    {8, VALUE_BYTE, true, 0, 4, 0},        // Drivetrain (low byte of a 32-bit value)
    {15, VALUE_BYTE, true, 3, 8, 0},       // Gears
    {18, VALUE_BYTE, true, 1, 12, 0},      // Cylinders, minimum
    {19, VALUE_BYTE, true, 1, 12, 0},      // Cylinders, maximum
    {20, VALUE_FLOAT, true, 10, 12000, 0}, // Displacement, minimum (cc)
    {24, VALUE_FLOAT, true, 10, 12000, 0}, // Displacement, maximum (cc)
    {28, VALUE_FLOAT, false, 0, 0, 3},     // Redline
    {48, VALUE_FLOAT, false, 0, 0, 3},     // Time2rev
    {40, VALUE_FLOAT, false, 0, 0, 3},     // Power
    {44, VALUE_FLOAT, false, 0, 0, 3},     // Powerband Width
    {60, VALUE_FLOAT, false, 0, 0, 3},     // Idle (radians a second)
};

const char* const ClassNames[CLASS_COUNT] = {
    "Bike",      "Touring car", "Saloon",     "Buggy",      "Formula 1",   "GT",
    "Hire kart", "100cc kart",  "125cc kart", "250cc kart", "FSAE (aero)", "FSAE"};

const int DefaultClasses[DEFAULT_CLASS_COUNT] = {1, 2, 4, 5, 11};

const double ClassDefaults[DEFAULT_CLASS_COUNT][FIELD_COUNT] = {
    {0.150, 4, 8, 1, 12, 1000, 12000, 1.600, 0.600, 0.143, 0.550, 104.710},  // class 1
    {0.150, 4, 7, 1, 4, 1000, 2000, 1.600, 0.400, 0.143, 0.550, 104.710},    // class 2
    {0.100, 1, 8, 1, 12, 2000, 3000, 2.225, 0.600, 0.190, 0.550, 209.420},   // class 4
    {0.150, 4, 8, 1, 12, 1000, 8000, 2.225, 0.600, 0.190, 0.550, 157.065},   // class 5
    {0.150, 1, 8, 1, 4, 400, 2000, 1.600, 0.200, 0.143, 0.550, 104.710},     // class 11
};

int DefaultColumn(int classNumber) {
  for (int i = 0; i < DEFAULT_CLASS_COUNT; ++i)
    if (DefaultClasses[i] == classNumber) return i;
  return -1;
}

bool IsEditableField(uint32_t offset, size_t width) {
  if (offset >= (uint32_t)CLASS_TABLE_SIZE) return false;
  uint32_t inRecord = offset % CLASS_RECORD_SIZE;
  for (const ClassField& f : ClassFields)
    if ((uint32_t)f.offset == inRecord && (size_t)f.type == width) return true;
  return false;
}

namespace {

// What ZVR puts in the bytes of each record that Tunebench never writes: the
// flag bytes at +12, +13, +14, +16 and +17 and the floats at +32, +36, +52
// and +56. The three high bytes of the drive type at +9 are always zero.
struct UntouchedValues {
  uint8_t flags[5];  // +12 fixed rear geometry, +13 brake balance, +14 fewest gears, +16 racing kart, +17 shift rule
  float engineA, engineB, refuelRate, fuelTankFactor;
};

const UntouchedValues Untouched[CLASS_COUNT] = {
    {{0, 1, 3, 0, 1}, 1.417e-10f, 6e-07f, 2.0f, 1.0f},   // bike
    {{0, 1, 3, 0, 0}, 1.417e-10f, 8e-07f, 2.0f, 1.0f},   // touring car
    {{0, 1, 3, 0, 0}, 1.417e-10f, 8e-07f, 2.0f, 1.0f},   // saloon
    {{0, 1, 3, 0, 0}, 1.417e-10f, 8e-07f, 2.0f, 1.0f},   // buggy
    {{0, 1, 3, 0, 0}, 1.209e-10f, 4e-07f, 10.0f, 1.1f},  // formula 1
    {{0, 1, 3, 0, 0}, 1.209e-10f, 4e-07f, 6.0f, 1.1f},   // GT
    {{1, 0, 3, 0, 1}, 1.417e-10f, 8e-07f, 2.0f, 1.0f},   // hire kart
    {{1, 0, 3, 1, 1}, 1.667e-10f, 5e-07f, 2.0f, 1.0f},   // 100cc kart
    {{1, 1, 3, 1, 1}, 1.667e-10f, 5e-07f, 2.0f, 1.0f},   // 125cc kart
    {{1, 1, 3, 1, 1}, 1.667e-10f, 5e-07f, 2.0f, 1.0f},   // 250cc kart
    {{0, 1, 3, 0, 1}, 1.417e-10f, 6e-07f, 2.0f, 1.0f},   // fsae df
    {{0, 1, 3, 0, 1}, 1.417e-10f, 6e-07f, 2.0f, 0.0f},   // fsae
};

bool SameFloat(const uint8_t* at, float expected) {
  uint32_t a = (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
  uint32_t b;
  memcpy(&b, &expected, 4);
  return a == b;
}

}  // namespace

ClassTableCheck CheckClassTable(const uint8_t* table, size_t size) {
  if (!table || size != (size_t)CLASS_TABLE_SIZE) return TABLE_FOREIGN;
  bool empty = true;
  for (int i = CLASS_RECORD_SIZE; i < CLASS_TABLE_SIZE && empty; ++i)
    if (table[i] != 0) empty = false;
  if (empty) return TABLE_EMPTY;

  static const int flagOffsets[5] = {12, 13, 14, 16, 17};
  for (int c = 0; c < CLASS_COUNT; ++c) {
    const uint8_t* r = table + c * CLASS_RECORD_SIZE;
    const UntouchedValues& u = Untouched[c];
    // Where a record would hold its name, ZVR keeps the tag 'C' 'L' and the class number.
    if (r[0] != 'C' || r[1] != 'L' || r[2] != c || r[3] != 0) return TABLE_FOREIGN;
    if (r[9] != 0 || r[10] != 0 || r[11] != 0) return TABLE_FOREIGN;
    for (int i = 0; i < 5; ++i)
      if (r[flagOffsets[i]] != u.flags[i]) return TABLE_FOREIGN;
    if (!SameFloat(r + 32, u.engineA) || !SameFloat(r + 36, u.engineB) ||
        !SameFloat(r + 52, u.refuelRate) || !SameFloat(r + 56, u.fuelTankFactor))
      return TABLE_FOREIGN;
  }
  return TABLE_MATCHES;
}
