// The 52-byte wheel-state record: engine health, fuel and each wheel's
// damage, temperatures, wear and dirt, as packets and replays carry it.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vehicle/car.h"
#include "vehicle/carsetup.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float PI_8 = PI / 8.0f;
constexpr int WHEEL_STATE_WHEELS = 4;

// Gives value as 255ths of unit, rounded and held to 0..255; a unit that is zero, negative or not
// a number gives 0 instead of dividing by it.
uint8_t ScaledByte(float value, float unit) {
  if (!(unit > 0.0f)) return 0;
  long v = lrintf(value * 255.0f / unit);
  return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

// A damaged item's bend: 255 stands for a broken item alone, and 0 for no
// damage, so a bend that is too large keeps 254 and a tiny one 1.
uint8_t BendByte(uint8_t state, float bend, float unit) {
  if (state == DAMAGE_BROKEN) return 255;
  uint8_t v = ScaledByte(bend, unit);
  return v == 0 ? 1 : v > 254 ? 254 : v;
}

// Writes the low byte first whatever the host's byte order, and GetWord reads it back the same
// way.
void PutWord(uint8_t* out, uint32_t w) {
  for (int i = 0; i < 4; ++i) out[i] = (uint8_t)(w >> (8 * i));
}

uint32_t GetWord(const uint8_t* in) {
  return (uint32_t)in[0] | ((uint32_t)in[1] << 8) | ((uint32_t)in[2] << 16) | ((uint32_t)in[3] << 24);
}

// Toe setting 9 is straight ahead; 18 gives PI / 200, about 0.0157 rad, and 0 the same amount the
// other way. Without a setup the toe is 0.
float SetupToe(const Car* car, int axle) {
  if (!car->currentSetup) return 0.0f;
  return ((float)car->currentSetup->Axle[axle].ToeIn - 9.0f) * (PI / 200.0f) / 9.0f;
}

}  // namespace

// The caller's buffer must hold 52 bytes: 4 for the car, then 12 per wheel for four wheels.
// Clearing it first makes undamaged parts and absent wheels read as 0.
void Car::PackWheelState(uint8_t* record, int id) const {
  memset(record, 0, 52);
  record[0] = 2;
  record[1] = (uint8_t)id;
  record[2] = ScaledByte(engine.health, 1.0f);
  record[3] = ScaledByte(fuel, fuelCapacity);
  for (int i = 0; i < wheelCount && i < WHEEL_STATE_WHEELS; ++i) {
    const Wheel& w = wheels[i];
    const AxlePart& axle = axleParts[w.axle == 1 ? 1 : 0];
    uint8_t* e = record + 4 + 12 * i;
    // The units here must match the factors in UnpackWheelState. Both arms scale by the first
    // arm's length.
    if (w.suspensionState) e[0] = BendByte(w.suspensionState, w.suspensionBend, 0.03f * axle.tyreRadius);
    if (w.secondArmState) e[1] = BendByte(w.secondArmState, w.secondArmBend, 0.333f * axle.firstArmLength);
    if (w.firstArmState) e[2] = BendByte(w.firstArmState, w.firstArmBend, 0.333f * axle.firstArmLength);
    if (w.toeState) {
      // Toe is a signed count of 127ths of PI / 8: 0.1 rad gives 32, which unpacks to about 0.099.
      long t = lrintf(w.toeAngle * 127.0f / PI_8);
      // A broken toe keeps just its side, as -127 or 127, so it unpacks at the full PI / 8. Other
      // damage stays within 126 and off 0, which means undamaged.
      if (w.toeState == DAMAGE_BROKEN) t = t < 0 ? -127 : 127;
      else t = t < -126 ? -126 : t > 126 ? 126 : t == 0 ? 1 : t;
      e[3] = (uint8_t)(int8_t)t;
    }
    const uint8_t* c = w.temperatureBytes;
    // Codes 0 to 3 take six bits apiece from bit 18 down, with the puncture in bit 31. The masks
    // stop a large code spilling into its neighbour.
    uint32_t temperatures = ((uint32_t)(c[0] & 63) << 18) | ((uint32_t)(c[1] & 63) << 12) |
                            ((uint32_t)(c[2] & 63) << 6) | (uint32_t)(c[3] & 63) | (w.punctured ? 0x80000000u : 0u);
    // Dirt sits at bit 27, the three wear codes at 24, 21 and 18, and temperature codes 4 to 6 at
    // 12, 6 and 0.
    uint32_t rest = ((uint32_t)(w.wearBytes[0] & 7) << 24) | ((uint32_t)(w.wearBytes[1] & 7) << 21) |
                    ((uint32_t)(w.wearBytes[2] & 7) << 18) | ((uint32_t)(w.dirtByte & 7) << 27) |
                    ((uint32_t)(c[4] & 63) << 12) | ((uint32_t)(c[5] & 63) << 6) | (uint32_t)(c[6] & 63);
    PutWord(e + 4, temperatures);
    PutWord(e + 8, rest);
  }
}

void Car::UnpackWheelState(const uint8_t* r) {
  engine.health = (float)r[2] / 255.0f;
  fuel = (float)r[3] * fuelCapacity / 255.0f;
  if (currentSetup) ApplyMassProperties();
  for (int i = 0; i < wheelCount && i < WHEEL_STATE_WHEELS; ++i) {
    Wheel& w = wheels[i];
    const int a = w.axle == 1 ? 1 : 0;
    const AxlePart& axle = axleParts[a];
    const uint8_t* e = r + 4 + 12 * i;

    // Suspension: a wheel leaving the broken state takes its springs back.
    if (e[0] == 0 ? w.suspensionState != 0 : e[0] != 255) {
      // Tests the old state, so it must come before the code below overwrites it.
      if (w.suspensionState == DAMAGE_BROKEN && currentSetup) {
        const AxleSetup& block = currentSetup->Axle[a];
        w.springRate = block.Stiffness;
        w.bumpDamping = block.BumpDamping;
        w.reboundDamping = block.ReboundDamping;
      }
    }
    if (e[0] == 0) {
      if (w.suspensionState != 0) {
        w.suspensionBend = 0.0f;
        w.suspensionState = 0;
      }
    } else {
      w.suspensionBend = axle.tyreRadius * 0.03f * (float)e[0] / 255.0f;
      if (e[0] == 255) {
        // Called only when the wheel is not yet marked broken; the bend has already been set to
        // full scale above.
        if (w.suspensionState != DAMAGE_BROKEN) w.BreakSuspension();
      } else {
        w.suspensionState = 1;
      }
    }

    // The arms.
    struct Arm {
      uint8_t value;
      float* bend;
      uint8_t* state;
    } arms[2] = {{e[1], &w.secondArmBend, &w.secondArmState}, {e[2], &w.firstArmBend, &w.firstArmState}};
    for (const Arm& arm : arms) {
      if (arm.value == 0) {
        if (*arm.state != 0) {
          *arm.bend = 0.0f;
          *arm.state = 0;
        }
      } else {
        *arm.bend = axle.firstArmLength * 0.333f * (float)arm.value / 255.0f;
        *arm.state = arm.value == 255 ? DAMAGE_BROKEN : 1;
      }
    }

    // Toe.
    int8_t toe = (int8_t)e[3];
    if (toe == 0) {
      if (w.toeState != 0) {
        // Undamaged toe goes back to the setup's angle, not to 0.
        w.toeAngle = SetupToe(this, a);
        w.toeState = 0;
      }
    } else {
      w.toeAngle = (float)toe * PI_8 / 127.0f;
      w.toeState = (toe == 127 || toe == -127) ? DAMAGE_BROKEN : 1;
    }

    uint32_t first = GetWord(e + 4), second = GetWord(e + 8);
    w.punctured = (first & 0x80000000u) ? 1 : 0;

    TreadSection& s = w.sections[0];
    for (int z = 0; z < TREAD_ZONES; ++z) {
      uint8_t code = (uint8_t)((second >> (24 - 3 * z)) & 7);
      // An unchanged code leaves the finer local depth alone instead of rounding it to one of
      // eight steps.
      if (code == w.wearBytes[z]) continue;
      w.wearBytes[z] = code;
      // Code 7 is the full depth, 3% of the tyre radius, and code 0 a fifth of it: 0.009 and
      // 0.0018 for a radius of 0.3.
      float depth = (0.2f + 0.8f * (float)code / 7.0f) * 0.03f * axle.tyreRadius;
      // Heat goes with depth times temperature, so scaling it by the depth ratio keeps the zone's
      // temperature. A zero old depth has no ratio.
      if (s.depth[z] > 0.0f) s.bulkHeat[z] *= depth / s.depth[z];
      s.depth[z] = depth;
    }
    uint8_t dirt = (uint8_t)((second >> 27) & 7);
    if (dirt != w.dirtByte) {
      w.dirtByte = dirt;
      s.dirt = 0.24f * (float)dirt / 7.0f;
    }

    // Temperatures: only a change of more than one code moves the heat.
    const uint8_t codes[7] = {(uint8_t)((first >> 18) & 63),  (uint8_t)((first >> 12) & 63),
                              (uint8_t)((first >> 6) & 63),   (uint8_t)(first & 63),
                              (uint8_t)((second >> 12) & 63), (uint8_t)((second >> 6) & 63),
                              (uint8_t)(second & 63)};
    for (int k = 0; k < 7; ++k) {
      // The comparison is with the last code applied, so slow drift still gets through: with 30
      // stored, 31 is skipped and 32 is taken.
      if (abs((int)codes[k] - (int)w.temperatureBytes[k]) <= 1) continue;
      w.temperatureBytes[k] = codes[k];
      // Code 0 is 293.15, code 63 is 473.15, and code 21 is 353.15.
      float T = 293.15f + 180.0f * (float)codes[k] / 63.0f;
      if (k < 3) {
        // Uses the depth set from the wear codes above, so wear must be unpacked before
        // temperatures.
        s.bulkHeat[k] = axle.zoneArea * 2000.0f * 910.0f * s.depth[k] * T;
      } else if (k == 3) {
        w.airHeat = w.airMass * 1005.0f * T;
      } else if (k < 6) {
        s.sidewallHeat[k - 4] = axle.tyreRadius * 0.015f * axle.sidewallArea * 2000.0f * 910.0f * T;
      } else {
        w.rimHeat = T * axle.rimVolume * 1000.0f * 2700.0f;
      }
    }
  }
}
