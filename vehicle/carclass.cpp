/*
 * Holds the table of car classes and gives out checked copies of its records. Record 0 is set
 * statically and the others stay zero until InitCarClassTable copies them in, so that call must
 * come before a car of another class is built. Because the table can be written from outside at
 * run time, code such as Car::SelectGear goes through ReadCarClass, which repairs a copy and
 * leaves the table itself as it was written.
 */
#include "vehicle/carclass.h"

#include <cmath>

// Writable and exported: Tunebench reads and writes it in the running
// program, so nothing may treat its values as constants.
__attribute__((used, visibility("default"))) CarClass CarClassTable[CAR_CLASS_COUNT] = {BIKE_CLASS};

// Indexed by class number, so the order must match the table's records: entry 4 names the record
// tagged CarClassNameTag(4).
const char* const CarClassNames[CAR_CLASS_COUNT] = {
    "bike", "touring car", "saloon", "buggy", "formula 1", "GT",
    "hire kart", "100cc kart", "125cc kart", "250cc kart", "fsae df", "fsae"};

void InitCarClassTable() {
  // Row i - 1 holds class i, since class 0 is not repeated here. The values are positional and
  // must follow the field order of CarClass. The tag for class 4 is 0x00044C43, stored
  // little-endian as 'C', 'L', 4, 0.
  static const CarClass classes[CAR_CLASS_COUNT - 1] = {
      {CarClassNameTag(1), 0.15f, DRIVE_OF_DEFINITION, 0, 1, 3, 8, 0, 0, 1, 12, 1000.0f, 12000.0f, 1.6f,
       1.417e-10f, 8e-07f, 0.143f, 0.55f, 0.6f, 2.0f, 1.0f, 104.71f},
      {CarClassNameTag(2), 0.15f, DRIVE_OF_DEFINITION, 0, 1, 3, 7, 0, 0, 1, 4, 1000.0f, 2000.0f, 1.6f,
       1.417e-10f, 8e-07f, 0.143f, 0.55f, 0.4f, 2.0f, 1.0f, 104.71f},
      {CarClassNameTag(3), 0.15f, DRIVE_OF_DEFINITION, 0, 1, 3, 8, 0, 0, 1, 4, 400.0f, 2000.0f, 1.6f,
       1.417e-10f, 8e-07f, 0.143f, 0.55f, 0.4f, 2.0f, 1.0f, 104.71f},
      {CarClassNameTag(4), 0.1f, DRIVE_REAR, 0, 1, 3, 8, 0, 0, 1, 12, 2000.0f, 3000.0f, 2.225f,
       1.209e-10f, 4e-07f, 0.19f, 0.55f, 0.6f, 10.0f, 1.1f, 0.0f},
      {CarClassNameTag(5), 0.15f, DRIVE_OF_DEFINITION, 0, 1, 3, 8, 0, 0, 1, 12, 1000.0f, 8000.0f, 2.225f,
       1.209e-10f, 4e-07f, 0.19f, 0.55f, 0.6f, 6.0f, 1.1f, 0.0f},
      {CarClassNameTag(6), 0.0f, DRIVE_REAR, 1, 0, 3, 3, 0, 1, 1, 1, 50.0f, 250.0f, 1.6f,
       1.417e-10f, 8e-07f, 0.1f, 0.55f, 0.2f, 2.0f, 1.0f, 104.71f},
      {CarClassNameTag(7), 0.0f, DRIVE_REAR, 1, 0, 3, 3, 1, 1, 1, 1, 50.0f, 100.0f, 1.6f,
       1.667e-10f, 5e-07f, 0.16f, 0.9f, 0.2f, 2.0f, 1.0f, 0.0f},
      {CarClassNameTag(8), 0.0f, DRIVE_REAR, 1, 1, 3, 8, 1, 1, 1, 1, 50.0f, 125.0f, 1.6f,
       1.667e-10f, 5e-07f, 0.16f, 0.9f, 0.2f, 2.0f, 1.0f, 0.0f},
      {CarClassNameTag(9), 0.0f, DRIVE_REAR, 1, 1, 3, 8, 1, 1, 1, 2, 50.0f, 250.0f, 1.6f,
       1.667e-10f, 5e-07f, 0.16f, 0.9f, 0.2f, 2.0f, 1.0f, 0.0f},
      {CarClassNameTag(10), 0.15f, DRIVE_REAR, 0, 1, 3, 8, 0, 1, 1, 4, 400.0f, 2000.0f, 1.6f,
       1.417e-10f, 6e-07f, 0.143f, 0.55f, 0.2f, 2.0f, 1.0f, 104.71f},
      {CarClassNameTag(11), 0.15f, DRIVE_REAR, 0, 1, 3, 8, 0, 1, 1, 4, 400.0f, 2000.0f, 1.6f,
       1.417e-10f, 6e-07f, 0.143f, 0.55f, 0.2f, 2.0f, 0.0f, 0.0f},
  };
  // A second call would overwrite edits made to records 1 to 11 but leave record 0 as it stands.
  for (int i = 1; i < CAR_CLASS_COUNT; ++i) CarClassTable[i] = classes[i - 1];
}

CarClass ReadCarClass(int number) {
  // A number outside the table reads as class 0 instead of failing.
  if (number < 0 || number >= CAR_CLASS_COUNT) number = 0;
  // A copy: the guards hold for exactly the values the caller uses.
  CarClass c = CarClassTable[number];
  // The lowest count is brought into 3..8 first, so that raising the highest to it at the end
  // cannot leave the range. A record with 9 and 2 comes out as 8 and 8, and an all-zero one as 3
  // and 3.
  if (c.GearsMin < MIN_GEAR_POSITIONS) c.GearsMin = MIN_GEAR_POSITIONS;
  if (c.GearsMin > MAX_GEAR_POSITIONS) c.GearsMin = MAX_GEAR_POSITIONS;
  if (c.GearsMax > MAX_GEAR_POSITIONS) c.GearsMax = MAX_GEAR_POSITIONS;
  if (c.GearsMax < c.GearsMin) c.GearsMax = c.GearsMin;
  if (c.CylindersMin < 1) c.CylindersMin = 1;
  // Cylinders have no upper limit here; 0 and 0 become 1 and 1.
  if (c.CylindersMax < c.CylindersMin) c.CylindersMax = c.CylindersMin;
  if (!(c.DisplacementMin >= 1.0f)) c.DisplacementMin = 1.0f;   // NaN too
  // The negated comparison also catches a NaN maximum, which then takes the minimum.
  if (!(c.DisplacementMax >= c.DisplacementMin)) c.DisplacementMax = c.DisplacementMin;
  if (c.Drivetrain < DRIVE_NONE || c.Drivetrain > DRIVE_OF_DEFINITION) c.Drivetrain = DRIVE_OF_DEFINITION;
  return c;
}
