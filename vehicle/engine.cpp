/*
 * Models a car engine as a torque curve with friction, wear, an optional turbo and a clutch spring
 * wound between crankAngle and gearboxAngle. SetDefaults or ReadBlock supplies the tuning values,
 * and SetupFromClass turns them into the inertia, curve, limits and clutch strength that the
 * stepping code divides by, so it must run before any step and again after a load. Step then
 * integrates speed, wear and boost, while StepLocked takes the speed as already set. Speeds are in
 * radians per second until they are formatted for display.
 */
#include "vehicle/engine.h"

#include <cmath>
#include <cstdio>

#include "core/app.h"
#include "core/datafile.h"
#include "core/detmath.h"
#include "core/texts.h"
#include "vehicle/carclass.h"

namespace {

constexpr float PI = 3.14159265f;
// Sixteen turns. A wrap moves an angle by twice this, a whole number of turns, so the crank's
// position within its turn is kept: 101 rad becomes about -100.1.
constexpr float CRANK_WRAP = 32.0f * PI;
// The cube root as the engine has always taken it: a power a hair below 1/3.
constexpr double ENGINE_CUBE_ROOT = 0.33333298563957214;
constexpr float TURBO_POWER_FACTOR = 6.711e-7f;

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

CarEngine::CarEngine() {
  for (SampledCurve& c : curves) c.Reset();
  SetDefaults();
}

void CarEngine::SetDefaults() {
  flags = 0;
  friction = 0.0f;
  inertia = 0.0f;
  idleSpeed = 0.0f;
  size = 2800.0f;
  cylinders = 4;
  layout = LAYOUT_INLINE;
  maxBoost = 1.0f;
  torqueFactor = widthFactor = revLimitFactor = 1.0f;
  soundFilter[0] = soundFilter[1] = soundFilter[2] = 0.5f;
  pipeValues[0] = 150.0f;
  pipeValues[1] = 0.00005f;
  pipeValues[2] = 0.02f;
  pipeValues[3] = 1.5f;
  totalGearRatio = 25.0f;
  peakSpeedFactor = 0.67f;
  inertiaFactor = 1.0f;
  clutchEngagement = 1.0f;
  const float levels[6] = {0.3f, 0.5f, 0.02f, 0.1f, 0.1f, 1.0f};
  for (int i = 0; i < 6; ++i) soundLevels[i] = levels[i];
  pulseStrength = 0.0f;
  for (uint16_t& seed : cylinderSeeds) seed = (uint16_t)StepRollingRandom();
  ResetState();
  Repair();
}

// Clears only the moving state. Health is not touched, so wear outlasts a reset.
void CarEngine::ResetState() {
  throttle = 0.05f;
  crankAngle = 0.0f;
  engineSpeed = 0.0f;
  filteredSpeed = 0.0f;
  turboSpeed = 0.0f;
  boost = 0.0f;
  throttleMinusOne = 0.0f;
  running = 0;
  gearboxAngle = 0.0f;
  clutchTorque = 0.0f;
  pulseTimeScale = 0.0f;
  clutchEngagement = 1.0f;
}

void CarEngine::Start() {
  running = 1;
  // The negated test also replaces a NaN speed; an engine already turning faster keeps its speed.
  if (!(engineSpeed > THOUSAND_RPM)) engineSpeed = THOUSAND_RPM;
}

// Gives peakTorque at peakTorqueSpeed, half of it one curveWidth to either side and a fifth at two
// widths.
float CarEngine::TorqueCurve(float w) const {
  float d = (w - peakTorqueSpeed) / curveWidth;
  return peakTorque / (1.0f + d * d);
}

float CarEngine::FrictionTorque(float w) const {
  float f = 0.015f * peakTorque + friction * w * w;
  return w > 0.0f ? -f : f;
}

// The spring's torque is its wind-up times the stiffness, capped by the engagement. When it slips,
// gearboxAngle is moved until the wind-up left just gives the limit. With stiffness 400, limit 150
// and 0.5 rad of wind-up, raw is 200: the result is 150 and the driven side moves 0.125 rad,
// leaving 0.375. Without that move the excess would stay stored and hold the clutch at its limit.
float CarEngine::ClutchTorque() {
  if (totalGearRatio == 0.0f) return 0.0f;
  float raw = (crankAngle - gearboxAngle) * clutchStiffness;
  float limit = clutchEngagement * clutchTorqueLimit;
  if (raw > limit) {
    gearboxAngle += (raw - limit) / clutchStiffness;
    return limit;
  }
  if (raw < -limit) {
    gearboxAngle -= (-limit - raw) / clutchStiffness;
    return -limit;
  }
  return raw;
}

namespace {

// Keeps the crank within +-32 pi, moving the clutch's driven side with it so
// that the spring's wind-up, and so the clutch torque, stays.
void WrapCrank(CarEngine* e) {
  if (e->crankAngle > CRANK_WRAP) {
    e->crankAngle -= 2.0f * CRANK_WRAP;
    e->gearboxAngle -= 2.0f * CRANK_WRAP;
  } else if (e->crankAngle < -CRANK_WRAP) {
    e->crankAngle += 2.0f * CRANK_WRAP;
    e->gearboxAngle += 2.0f * CRANK_WRAP;
  }
}

// Steps 1 to 4 of a step: the torque and power of this speed and throttle.
float CombustionAndFriction(CarEngine* e, float* power) {
  e->throttleMinusOne = (e->boost + 1.0f) * e->throttle - 1.0f;
  float g = (e->boost + 1.0f) * e->throttle;
  float h = (e->health + 1.0f) * 0.5f;
  float t = e->TorqueCurve(e->engineSpeed) * g * h;
  float combustion;
  // The limiter cuts in only above the limit: at exactly the limit the engine
  // still fires.
  if (e->running && e->filteredSpeed <= e->revLimit) {
    // Health enters three times here but only once in the power: at health 0.5, h is 0.75, so
    // torque falls to about 0.28 of a sound engine's and power to 0.75.
    combustion = t * h * e->health;
    *power = t * e->engineSpeed;
  } else {
    // With the firing cut, half the power is still reported; Step feeds it to the turbo, which
    // therefore keeps some drive.
    combustion = 0.0f;
    *power = 0.5f * t * e->engineSpeed;
  }
  return e->FrictionTorque(e->engineSpeed) + combustion;
}

}  // namespace

// Torque comes from the speed before the step, and the crank then turns at the new speed. The
// clutchTorque field must be current beforehand, as it is only read here. netTorque leaves the
// clutch out; the return value includes it.
float CarEngine::Step(float dt, float* power, float* netTorque) {
  float net = CombustionAndFriction(this, power);
  *netTorque = net;
  engineSpeed += (net - clutchTorque) / inertia * dt;
  // Closes 20 * dt of the gap, a lag of about 0.05 s. The limiter tests this value, so engineSpeed
  // can pass revLimit for a while and cause wear.
  filteredSpeed += (engineSpeed - filteredSpeed) * dt * 20.0f;
  if (engineSpeed < 0.001f) engineSpeed = 0.0f;
  if (engineSpeed > revLimit) {
    float over = (engineSpeed - revLimit) / revLimit;
    // Wear grows with the square of the excess: one second at 10% over costs 0.01 health, at 20%
    // over 0.04.
    health -= over * over * dt;
    if (health < 0.0f) health = 0.0f;
  }
  crankAngle += dt * engineSpeed;
  WrapCrank(this);
  if (flags & ENGINE_TURBO) {
    boost = maxBoost * turboSpeed / TURBO_SETTLE_SPEED;
    float f = 0.0f;
    // f fades the drive out over the last 5% of boost, so 97.5% gives 0.5. With maxBoost at zero
    // neither test passes, which avoids dividing by zero.
    if (boost > maxBoost) f = 1.0f;
    else if (boost > 0.95f * maxBoost) f = (boost - 0.95f * maxBoost) / (0.05f * maxBoost);
    float drag = turboDrag * turboSpeed;
    turboSpeed += (((1.0f - f) * (*power * TURBO_POWER_FACTOR - drag) - drag) * 3000.0f / turboInertia) * dt;
  }
  return net - clutchTorque;
}

// Here the turbo follows the throttle without lag, and health does not wear.
void CarEngine::StepLocked(float dt, float* power) {
  if (flags & ENGINE_TURBO) {
    turboSpeed = TURBO_SETTLE_SPEED * throttle;
    boost = maxBoost * throttle;
  }
  float net = CombustionAndFriction(this, power);
  filteredSpeed = engineSpeed;
  WrapCrank(this);
  // Solved backwards from the spring: this wind-up makes ClutchTorque return net, unless the limit
  // is lower. It must follow the wrap, which moves crankAngle.
  gearboxAngle = crankAngle - net / clutchStiffness;
}

// The clamps come first because all that follows uses the clamped values, which stay in the
// engine.
void CarEngine::SetupFromClass(const CarClass& c) {
  idleSpeed = c.Idle;
  if (maxBoost < 0.0f) maxBoost = 0.0f;
  if (maxBoost > 3.0f) maxBoost = 3.0f;
  if (size < c.DisplacementMin) size = c.DisplacementMin;
  if (size > c.DisplacementMax) size = c.DisplacementMax;
  if (cylinders < c.CylindersMin) cylinders = c.CylindersMin;
  if (cylinders > c.CylindersMax) cylinders = c.CylindersMax;
  float p = size / (float)cylinders;
  float r = (float)DetPow((double)p, ENGINE_CUBE_ROOT);
  inertia = r * r * inertiaFactor * c.EngineSizeFactorB * size;
  friction = size * p * c.EngineSizeFactorA;
  peakTorque = c.Power * torqueFactor * (float)cylinders * p;
  // Smaller cylinders rev higher. For size 2800 and 4 cylinders, p is 700 and r about 8.88, so
  // with Redline 1 s is about 524 rad/s, near 5000 rpm.
  float s = 4654.0f / r * c.Redline;
  curveWidth = c.PowerbandWidth * widthFactor * s;
  peakTorqueSpeed = s * peakSpeedFactor;
  turboDrive = TorqueCurve(0.4f * s) * TURBO_POWER_FACTOR * 0.4f * s;
  turboInertia = turboDrive * c.TimeToRev;
  turboDrag = turboDrive / TURBO_SETTLE_SPEED;
  revLimit = s * revLimitFactor;

  float b = (flags & ENGINE_TURBO) ? 1.0f + maxBoost : 1.0f;
  maxTorque = maxPower = -HUGE_VALF;
  maxTorqueSpeed = maxPowerSpeed = 0.0f;
  // Samples full-throttle torque at full boost, strictly between zero and the rev limit; on a tie
  // the lower speed stays.
  for (int i = 1; i <= 255; ++i) {
    float w = (float)i * revLimit / 256.0f;
    float t = TorqueCurve(w) * b + FrictionTorque(w);
    if (t > maxTorque) {
      maxTorque = t;
      maxTorqueSpeed = w;
    }
    if (t * w > maxPower) {
      maxPower = t * w;
      maxPowerSpeed = w;
    }
  }
  clutchTorqueLimit = 1.5f * maxTorque;
  clutchStiffness = 4.0f * maxTorque;
}

int CarEngine::ReadBlock(DataFile* stream, int version) {
  (void)version;
  // Read into a copy: a cut or damaged block changes nothing.
  CarEngine* e = new CarEngine(*this);
  int extraCount = 0;
  e->flags = stream->ReadUInt();
  if (e->flags & ENGINE_HAS_EXTRA) {
    uint8_t four[4];
    stream->ReadBytes(four, 4);
    extraCount = four[0];
  }
  // Set only after the file's own bit has been tested. A block without the extra values keeps
  // those the engine already had.
  e->flags |= ENGINE_HAS_EXTRA;
  e->size = stream->ReadFloat();
  e->cylinders = stream->ReadByte();
  e->layout = stream->ReadByte();
  stream->ReadWord();
  e->maxBoost = stream->ReadFloat();
  e->torqueFactor = stream->ReadFloat();
  if (e->flags & ENGINE_HAS_FACTORS) {
    e->widthFactor = stream->ReadFloat();
    e->revLimitFactor = stream->ReadFloat();
  }
  e->flags |= ENGINE_HAS_FACTORS;
  e->peakSpeedFactor = stream->ReadFloat();
  e->inertiaFactor = stream->ReadFloat();
  e->soundLevels[5] = stream->ReadFloat();
  for (SampledCurve& c : e->curves) c.Read(stream);
  for (uint16_t& seed : e->cylinderSeeds) seed = (uint16_t)stream->ReadWord();
  for (int i = 1; i <= 4; ++i) e->soundLevels[i] = stream->ReadFloat();
  e->soundLevels[0] = stream->ReadFloat();
  for (float& f : e->soundFilter) f = stream->ReadFloat();
  if (extraCount > 0)
    for (float& f : e->pipeValues) f = stream->ReadFloat();

  // Checked once after all the reads; the curves are built only from values that passed.
  bool ok = !stream->overran;
  const float values[] = {e->size, e->maxBoost, e->torqueFactor, e->widthFactor, e->revLimitFactor,
                          e->peakSpeedFactor, e->inertiaFactor, e->soundLevels[0], e->soundLevels[1],
                          e->soundLevels[2], e->soundLevels[3], e->soundLevels[4], e->soundLevels[5],
                          e->soundFilter[0], e->soundFilter[1], e->soundFilter[2], e->pipeValues[0],
                          e->pipeValues[1], e->pipeValues[2], e->pipeValues[3]};
  for (float v : values) ok = ok && Finite(v);
  for (const SampledCurve& c : e->curves)
    for (int i = 0; i < c.count; ++i)
      ok = ok && Finite(c.readX[i]) && Finite(c.readValue[i]) && Finite(c.readStart[i]) && Finite(c.readEnd[i]);
  if (ok) {
    for (SampledCurve& c : e->curves) {
      c.Build();
      c.Render();
    }
    *this = *e;
  }
  delete e;
  return ok ? 1 : 0;
}

void CarEngine::BlockSize(float box[3], int swap) const {
  float r = (float)DetPow((double)size, ENGINE_CUBE_ROOT);
  switch (layout) {
    case LAYOUT_FLAT:
      box[0] = 0.032f * r, box[1] = 0.026f * r, box[2] = 0.012f * r;
      break;
    case LAYOUT_V:
      box[0] = 0.024f * r, box[1] = 0.026f * r, box[2] = 0.016f * r;
      break;
    default:
      box[0] = 0.016f * r, box[1] = 0.034f * r, box[2] = 0.018f * r;
      break;
  }
  if (swap) {
    float t = box[0];
    box[0] = box[1];
    box[1] = t;
  }
}

// Whole thousands of rpm, rounded down: 650 rad/s gives 6 in out[2] and 7 in out[0]. out[1] is
// left as the caller had it.
void CarEngine::GetRpmDisplay(int32_t out[3]) const {
  int32_t thousands = (int32_t)(revLimit * 0.00954930484f);
  out[2] = thousands;
  out[0] = thousands + 1;
}

// Each buffer needs room for 64 characters, and the translated formats must take these arguments
// in this order. SetupFromClass must have set the maxima.
void CarEngine::Describe(char* engineText, char* torqueText, char* powerText) const {
  const char* turbo = (flags & ENGINE_TURBO) ? Texts[TX_3A_TRBOCHRG] : "";
  const char* layoutWord = "";
  if (cylinders != 1) {
    if (layout == LAYOUT_INLINE) layoutWord = Texts[TX_3A_ETL_INLI];
    else if (layout == LAYOUT_FLAT) layoutWord = Texts[TX_3A_ETL_FLAT];
    else if (layout == LAYOUT_V) layoutWord = Texts[TX_3A_ETL_VENG];
  }
  const char* count = " ?";
  switch (cylinders) {
    case 1: count = Texts[TX_3A_ETN_1CYL]; break;
    case 2: count = Texts[TX_3A_ETN_2CYL]; break;
    case 3: count = Texts[TX_3A_ETN_3CYL]; break;
    case 4: count = Texts[TX_3A_ETN_4CYL]; break;
    case 5: count = Texts[TX_3A_ETN_5CYL]; break;
    case 6: count = Texts[TX_3A_ETN_6CYL]; break;
    case 8: count = Texts[TX_3A_ETN_8CYL]; break;
    case 10: count = Texts[TX_3A_ETN10CYL]; break;
    case 12: count = Texts[TX_3A_ETN12CYL]; break;
    default: break;
  }
  if (size >= 1000.0f)
    snprintf(engineText, 64, Texts[TX_3A_ENGLTFMT], size * 0.001, turbo, layoutWord, count);
  else
    snprintf(engineText, 64, Texts[TX_3A_ENGCCFMT], (double)size, turbo, layoutWord, count);
  const double toRpm = 60.0 / (2.0 * 3.14159265358979);
  snprintf(torqueText, 64, Texts[TX_3A_TRQNMLBR], (double)maxTorque, maxTorque * 0.7358352, maxTorqueSpeed * toRpm);
  snprintf(powerText, 64, Texts[TX_3A_PWRKWBHR], maxPower * 0.001, maxPower * 0.0013413, maxPowerSpeed * toRpm);
}

int LoadEngineFile(CarEngine* engine, const char* path) {
  DataFile file;
  int headerByte = 0, version = 0;
  if (!file.Open(nullptr, path, "QZENGI", &headerByte, &version, ENGINE_FILE_VERSION)) return 0;
  int ok = engine->ReadBlock(&file, version);
  file.Close();
  return ok;
}
