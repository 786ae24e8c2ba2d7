#include "core/cartables.h"

#include <cstring>
#include <strings.h>

#include "core/app.h"

// Types 0, 1 and 8 are saloons; 2-6, 9 and 10 touring cars; 7 the small
// formula car; 11 and 14 formula cars; 12, 13 and 15-17 GT cars.
const char* const CarCodes[NUM_CAR_TYPES] = {
    "HTC", "SDN", "VRS", "KST", "MRL", "SWF", "FLC", "FXS", "SLX",
    "HRR", "OSP", "FV8", "GTB", "GTC", "FZN", "GTR", "GTS", "GTL"};

const char* const CarNames[NUM_CAR_TYPES] = {
    "HTC Hatch Compact",   "SDN Sedan Sport",    "VRS Vireo Sport",    "KST Kestrel",
    "MRL Merlin",          "SWF Swift RS",       "FLC Falcon Turbo",   "FXS Formula Student",
    "SLX Saloon Luxe",     "HRR Harrier Turbo",  "OSP Osprey Turbo",   "FV8 Formula V8",
    "GTB Granite Berlinetta", "GTC Granite Coupe", "FZN Formula Zenith", "GTR Granite Racing",
    "GTS Granite Sprint",  "GTL Granite Lemans"};

const char* const BodyCodes[NUM_BODY_CODES] = {"HA", "SA", "CO", "RO", "TU", "FS",
                                               "F8", "FZ", "G1", "G2", "G3"};

const CarGroup CarGroups[6] = {
    {"ALL", 262143},
    {"ROAD", 1919},
    {"RACE", 260096},
    {"TCS", 28},      // standard touring: types 2 to 4
    {"TCT", 1600},    // turbo touring: types 6, 9 and 10
    {"GTX", 229376},  // GT racers: types 15 to 17
};

int FindCarByCode(const char* code) {
  for (int i = 0; i < NUM_CAR_TYPES; ++i)
    if (strcasecmp(CarCodes[i], code) == 0) return i;
  return -1;
}

int FindCarByName(const char* name) {
  for (int i = 0; i < NUM_CAR_TYPES; ++i)
    if (strcasecmp(CarNames[i], name) == 0) return i;
  return -1;
}

ObjectNode* FindBodyObject(const char* code) {
  for (int i = 0; i < NUM_BODY_CODES; ++i)
    if (strcmp(BodyCodes[i], code) == 0) return BodyObjects[i];
  return nullptr;
}

// The blocks are compiled in from the source the data kit writes at build
// time. The kit itself runs without them (it makes them), so the reference
// is weak: without the blocks every car type has none.
extern const uint8_t* const CarDefinitionBlocks[NUM_CAR_TYPES] __attribute__((weak));
const uint8_t* const* KitCarDefinitionBlocks = nullptr;

void GetCarDefinitionBlock(int carType, const uint8_t** data, uint32_t* size) {
  *data = nullptr;
  *size = 0;
  const uint8_t* const* blocks = KitCarDefinitionBlocks ? KitCarDefinitionBlocks : CarDefinitionBlocks;
  if (carType < 0 || carType >= NUM_CAR_TYPES || !blocks) return;
  const uint8_t* block = blocks[carType];
  if (!block) return;
  *size = (uint32_t)block[0] | (uint32_t)block[1] << 8 | (uint32_t)block[2] << 16 | (uint32_t)block[3] << 24;
  *data = block + 4;
}

int ParseCarsOption(const char* text, uint32_t* mask) {
  uint32_t result = 0;
  bool remove = false;
  const char* p = text;
  for (;;) {
    if (*p == '-' || *p == '+') remove = *p++ == '-';
    char token[8];
    int n = 0;
    while (*p && *p != ' ' && *p != '+' && *p != '-') {
      if (n >= 7) return 0;   // no name is that long
      token[n++] = *p++;
    }
    token[n] = 0;
    if (n < 3) return 0;
    uint32_t bits = 0;
    int car = FindCarByCode(token);
    if (car >= 0) {
      bits = 1u << car;
    } else {
      for (const CarGroup& group : CarGroups)
        if (strcasecmp(token, group.code) == 0) bits = group.mask;
      if (!bits) return 0;
    }
    result = remove ? result & ~bits : result | bits;
    if (*p == 0 || *p == ' ') break;
  }
  if (!result) return 0;
  *mask = result;
  return 1;
}
