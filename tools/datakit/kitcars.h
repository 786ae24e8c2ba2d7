// The 18 cars of the product: their car definitions, fitted to their classes
// and body models by building each one with the program's own car build, the
// engine files of data\eng, and the C++ source of the built-in definition
// blocks that the program is compiled with.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/datakit/cardefinitionwriter.h"

// The driver animation codes, one per seating kind: saloon, touring, GT,
// formula, small formula. The figures' kit writes the animations they name.
constexpr int KIT_SEATING_KINDS = 5;
extern const char* const KitAnimationCodes[KIT_SEATING_KINDS];

// The tilt of the kit cars' steering wheels on their columns, radians from
// lying flat (the definitions' first mount angle): the wheel's face turns
// toward the driver, its column rising toward him at pi/2 - tilt.
constexpr float KIT_WHEEL_TILT = 1.2f, KIT_FORMULA_WHEEL_TILT = 1.35f;

// The names of the colour schemes every kit car has, in order: the program
// names each car's skin after its scheme ("<code>_<scheme>.jpg"), so the kit
// writes one skin for each.
constexpr int KIT_COLOUR_SCHEMES = 2;
extern const char* const KitColourSchemeNames[KIT_COLOUR_SCHEMES];
// The paint and the stripe of a car type's skin of one colour scheme.
void KitLivery(int type, int scheme, unsigned char paint[3], unsigned char stripe[3]);

// The finished definition of car type 0-17. The vehicle body models must be
// in BodyObjects (LoadKitBodyObjects). The spoke model it points to is the
// kit's own and stays valid.
CarDefinition MakeKitCarDefinition(int type);
// The look of car type 0-17 without its fitting: its body model's code and
// its first colour scheme.
void KitCarLook(int type, char bodyCode[4], CarColours* scheme);
// The car the loader builds of the definition with its built-in setup
// `setupIndex` (with driver figure `driverFigure` seated; -1 none); null when
// the loader refuses it.
class Car;
Car* BuildCar(const CarDefinition& d, int setupIndex, int driverFigure = -1);
// Puts the kit's body models into BodyObjects (the start-up loader's slots)
// when they are empty; FreeKitBodyObjects frees what it put there.
void LoadKitBodyObjects();
void FreeKitBodyObjects();
// data\eng\<code>.eng of every car type into the folder.
int WriteKitEngineFiles(const std::string& engFolder, std::string* error);
