// A position record of a car's present state, as another machine would send
// it for the car it drives: gear, axes, position and velocity, with fixed
// controls (steering 40000, half throttle, a little brake, the engine
// running, the clutch in full). For tests and benchmarks.
#pragma once
#include <cmath>
#include <cstring>

#include "vehicle/car.h"

namespace posrecord {
inline void Put16(uint8_t* p, int v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
inline void PutFloat(uint8_t* p, float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  Put32(p, u);
}
inline uint32_t PackDirection(Vec3 d) {
  auto f = [](float c) { return (uint32_t)((int32_t)lrintf(c * 511.0f) & 1023); };
  return (f(d.x) << 22) | (f(d.y) << 12) | (f(d.z) << 2);
}

struct Record {
  uint8_t b[68] = {};
  explicit Record(const Car* car) {
    Put16(b + 4, 40000);
    b[6] = 0x80;
    b[7] = 0x10;
    b[8] = (uint8_t)(car->gear & 15);
    b[10] = 0x04 | (3 << 4);   // engine running, clutch in full
    Put32(b + 12, (uint32_t)car->position.x);
    Put32(b + 16, (uint32_t)car->position.y);
    Put32(b + 20, (uint32_t)car->position.z);
    const float* o = car->orientation.m;
    for (int i = 0; i < 3; ++i) {
      Put16(b + 24 + 2 * i, (int)lrintf(o[3 * i] * 32767.0f));
      Put16(b + 30 + 2 * i, (int)lrintf(o[3 * i + 1] * 32767.0f));
    }
    float speed = Length(car->velocity);
    PutFloat(b + 36, speed);
    Put32(b + 40, speed > 0.0f ? PackDirection(car->velocity * (1.0f / speed)) : 0);
    PutFloat(b + 44, 0.0f);
  }
  void Move(Vec3 metres) {
    for (int i = 0; i < 3; ++i) {
      uint32_t v = (uint32_t)b[12 + 4 * i] | ((uint32_t)b[13 + 4 * i] << 8) | ((uint32_t)b[14 + 4 * i] << 16) |
                   ((uint32_t)b[15 + 4 * i] << 24);
      Put32(b + 12 + 4 * i, v + (uint32_t)MetresToFixed((&metres.x)[i]));
    }
  }
  void Speed(Vec3 v) {
    float s = Length(v);
    PutFloat(b + 36, s);
    Put32(b + 40, s > 0.0f ? PackDirection(v * (1.0f / s)) : 0);
  }
};

}  // namespace posrecord

using posrecord::Record;
using posrecord::PutFloat;
