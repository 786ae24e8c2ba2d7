// The 52-byte wheel-state record: engine health, fuel and each wheel's
// damage, temperatures, wear and dirt, as packets and replays carry it.
#include <cmath>
#include <cstring>

#include "vehicle/car.h"

namespace {

constexpr float PI_8 = 3.14159265f / 8.0f;

uint8_t ScaledByte(float value, float unit) {
  if (!(unit > 0.0f)) return 0;
  long v = lrintf(value * 255.0f / unit);
  return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

void PutWord(uint8_t* out, uint32_t w) {
  for (int i = 0; i < 4; ++i) out[i] = (uint8_t)(w >> (8 * i));
}

}  // namespace

void Car::PackWheelState(uint8_t* record, int id) const {
  memset(record, 0, 52);
  record[0] = 2;
  record[1] = (uint8_t)id;
  record[2] = ScaledByte(engine.health, 1.0f);
  record[3] = ScaledByte(fuel, fuelCapacity);
  for (int i = 0; i < wheelCount && i < 4; ++i) {
    const Wheel& w = wheels[i];
    const AxlePart& axle = axleParts[w.axle == 1 ? 1 : 0];
    uint8_t* e = record + 4 + 12 * i;
    if (w.suspensionState) e[0] = ScaledByte(w.suspensionBend, 0.03f * axle.tyreRadius);
    if (w.secondArmState) e[1] = ScaledByte(w.secondArmBend, 0.333f * axle.firstArmLength);
    if (w.firstArmState) e[2] = ScaledByte(w.firstArmBend, 0.333f * axle.firstArmLength);
    if (w.toeState) {
      long t = lrintf(w.toeAngle * 127.0f / PI_8);
      e[3] = (uint8_t)(int8_t)(t < -127 ? -127 : t > 127 ? 127 : t);
    }
    const uint8_t* c = w.temperatureBytes;
    uint32_t temperatures = ((uint32_t)(c[0] & 63) << 18) | ((uint32_t)(c[1] & 63) << 12) |
                            ((uint32_t)(c[2] & 63) << 6) | (uint32_t)(c[3] & 63) | (w.punctured ? 0x80000000u : 0u);
    uint32_t rest = ((uint32_t)(w.wearBytes[0] & 7) << 24) | ((uint32_t)(w.wearBytes[1] & 7) << 21) |
                    ((uint32_t)(w.wearBytes[2] & 7) << 18) | ((uint32_t)(w.dirtByte & 7) << 27) |
                    ((uint32_t)(c[4] & 63) << 12) | ((uint32_t)(c[5] & 63) << 6) | (uint32_t)(c[6] & 63);
    PutWord(e + 4, temperatures);
    PutWord(e + 8, rest);
  }
}
