// Car definitions and car loading. A car is made from its car definition: a
// binary stream (the built-in block of its car type, GetCarDefinitionBlock)
// that describes its class, view points, engine, built-in setups and colour
// schemes, named options, masses and seats, gears, lights, body model, mass
// model, wheels, axle parts, spokes, part list and aerodynamic elements.
// LoadCar reads it into a freshly constructed Car, chooses the setup and
// colour scheme, builds the car and places it at the origin.
#pragma once
#include <cstdint>

class Car;
struct CarColours;
struct CarLight;
struct CarSetup;
struct DataFile;

constexpr int CAR_DEFINITION_VERSION = 250;
// The magic of a definition block's header (the reader does not compare it).
constexpr const char* CAR_DEFINITION_MAGIC = "QZCDEF";

// Option flags of LoadCar.
enum CarLoadOptions {
  LOAD_MIRRORED = 0x1,   // the driver sits on the other side
};

// 1 when the car was loaded and built; 0 when the name is not a car type's
// display name or its definition cannot be used (the caller then releases
// the car). setupIndex -1 takes customSetup, colourIndex -1 customColours
// (both owned by the caller and used, not copied).
int LoadCar(Car* car, const char* carName, uint32_t optionFlags, int driverFigure, int setupIndex,
            CarSetup* customSetup, int colourIndex, CarColours* customColours, uint32_t skinTime,
            const char* numberPlate, int headerOnly, const char* helmetName, int32_t helmetValue);
// Reads the definition stream into the car and finishes it; 1 on success.
// With headerOnly it stops after the named options (the class, setups,
// colour schemes and options are then known) and nothing is built.
int ReadCarDefinition(Car* car, DataFile* stream, int version, const char* carName, uint32_t optionFlags,
                      int driverFigure, int setupIndex, CarSetup* customSetup, int colourIndex,
                      CarColours* customColours, uint32_t skinTime, const char* numberPlate, int headerOnly);
// The mass points and links, freeing any the car holds. 0 when damaged.
int ReadCarPointLists(Car* car, DataFile* stream, int version);
void ReadLightColour(CarLight* light, DataFile* stream);

// The player's saved setup of the selected car ("Setup Index ", "Setup Name
// ", data\settings\<Selected Car>_<name>.set); a zeroed record and index 0
// when a built-in setup is meant or the file cannot be used. Changes the
// settings in memory only.
void LoadCarSettings(CarSetup* setup);
// The same for the colour scheme ("Colours Index ", "Colours Name ", .col);
// returns 1 when a file was read.
int LoadCarColours(CarColours* colours);
