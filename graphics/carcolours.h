// A car's colour set: a name (the skin name) and eight colours, four for
// the body and four for the wheels, kept in .col files ("ZVRCFG") in
// data\settings and embedded in setups, replays and packets.
#pragma once
#include <cstdint>

#include "core/colours.h"

struct DataFile;

constexpr int CAR_COLOURS_FILE_VERSION = 250;
// Colour channels read back are kept inside this range.
constexpr int CAR_COLOUR_LOWEST = 10;
constexpr int CAR_COLOUR_HIGHEST = 160;

// 48 bytes.
struct CarColours {
  char name[16];          // not necessarily terminated; unused tail zeros
  Colour body[4];
  Colour wheels[4];
};
static_assert(sizeof(CarColours) == 48);

// 0 when the 48 bytes are equal, else 1.
int CompareCarColours(const CarColours* a, const CarColours* b);
// The 48-byte block inside other files. Reading turns every "." of the name
// into 0 and keeps red, green and blue within 10-160 (flags as stored).
void WriteCarColours(const CarColours* colours, DataFile* file);
void ReadCarColours(CarColours* colours, DataFile* file);
// The .col file. Writing: 1, or 0 when it cannot be written (the old file
// stays). Reading: 1, or 0 when it cannot be opened or is cut short, the
// colours then unchanged.
int WriteCarColoursFile(const CarColours* colours, const char* path);
int ReadCarColoursFile(CarColours* colours, const char* path);
