// The control inputs of one car for one physics step: seventeen 16-bit
// words in a fixed order (the car holds a record of the same layout, and
// replays and game packets carry it).
#pragma once
#include <cstdint>

constexpr int CONTROL_RECORD_WORDS = 17;

struct ControlRecord {
  // 0 steering (32768 straight ahead), 1 throttle, 2 brake, 3 shift up,
  // 4 shift down, 5 ignition, 6 reset, 7 headlights, 8 automatic-shift
  // toggle, 9 horn (type + 1), 10 flash, 11 clutch, 12 handbrake,
  // 13 indicator request, 14 gear request (255 none), 15 look code,
  // 16 pit limiter toggle.
  uint16_t words[CONTROL_RECORD_WORDS];

  // All words 0, then steering straight ahead and no gear request.
  void Clear() {
    for (uint16_t& w : words) w = 0;
    words[0] = 32768;
    words[14] = 255;
  }
};
static_assert(sizeof(ControlRecord) == 34);
