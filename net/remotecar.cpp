// Cars driven on another machine: their position records, the correction
// and re-simulation up to the present (their extrapolation and own step are
// the car's, vehicle/remotestep.cpp); and the car's small network helpers:
// the race-state record, the travel report, the wrong-way warnings, penalty
// seconds and the parameter checksum every machine compares.
#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/crc.h"
#include "net/bans.h"
#include "net/connection.h"
#include "net/framing.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/transport.h"
#include "state/gamestate.h"
#include "race/raceservices.h"
#include "state/racesession.h"
#include "race/raceview.h"
#include "vehicle/car.h"
#include "vehicle/griptables.h"
#include "vehicle/vehicleglobals.h"
#include "world/world.h"

namespace {

constexpr float PI = 3.14159265f;
// The last bytes read are the four wheel compressions at 64 to 67, so a caller must supply at
// least 68 bytes.
constexpr int RECORD_BYTES = 68;

// Bytes are joined low byte first whatever the machine's own order; the cast then restores the
// sign, so FF FF gives -1.
int16_t S16(const uint8_t* p) { return (int16_t)(uint16_t)(p[0] | (p[1] << 8)); }
uint16_t U16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
float F32(const uint8_t* p) {
  uint32_t u = U32(p);
  float f;
  memcpy(&f, &u, 4);
  return f;
}
void Put16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

// Three signed 10-bit fields: x in bits 22-31, y in 12-21, z in 2-11.
Vec3 UnpackDirection(uint32_t w) {
  // Shifting left by 22 puts the field's top bit in the sign position and drops the bits above it;
  // shifting back extends the sign. So 511 gives 1.0 and 1023 gives -1/511.
  auto field = [](uint32_t v) { return (int32_t)(v << 22) >> 22; };
  return {(float)field(w >> 22) / 511.0f, (float)field(w >> 12) / 511.0f, (float)field(w >> 2) / 511.0f};
}

// A zero vector comes back unchanged rather than dividing by zero.
Vec3 Normalised(Vec3 v) {
  float l = Length(v);
  return l > 0.0f ? v * (1.0f / l) : v;
}

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float Gravity() { return CurrentWorld ? CurrentWorld->gravity : -9.81f; }

// A local car of the race near enough to need this one simulated in full.
bool LocalCarNear(const Car* car) {
  RaceSession* session = CurrentRaceSession;
  if (!session) return false;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    const Car* other = session->slots[i].car;
    if (!other || other == car || other->remote) continue;
    // The gap is measured between the bounding spheres, not the centres. Adding the speeds assumes
    // the cars head straight at each other: a gap of 30 m at 20 + 15 m/s closes in 0.86 s and
    // counts as near, while 50 m takes 1.43 s and does not.
    float d = FixedDistance(car->position, other->position) - car->boundingRadius - other->boundingRadius;
    if (d < 4.0f) return true;
    float speeds = car->speed + other->speed;
    if (d < 60.0f && speeds > 0.0f && d / speeds < 1.0f) return true;
  }
  return false;
}

}  // namespace

// Penalty time is held in hundredths, so 30 seconds adds 3000.
void Car::AddPenaltySeconds(int seconds) { penaltyTime += seconds * 100; }

// Returns 0 before any member is written when the record is refused, else 1. recordStep must count
// in the same 0.01 s steps as stepCounter, since their difference decides how far the car is
// brought forward.
int Car::ApplyPosPacket(const uint8_t* record, int recordStep, int viewed) {
  // A record comes from another machine: one that cannot describe this car
  // is dropped whole.
  const int recordGear = record[8] & 15;
  const float recordSpeed = F32(record + 36);
  const float angularSpeed = F32(record + 44);
  Vec3 a = {S16(record + 24) / 32767.0f, S16(record + 26) / 32767.0f, S16(record + 28) / 32767.0f};
  Vec3 b = {S16(record + 30) / 32767.0f, S16(record + 32) / 32767.0f, S16(record + 34) / 32767.0f};
  // Parallel or zero axes give a cross product of length zero, from which no orientation can be
  // built. The negated comparisons below also refuse NaN.
  Vec3 up = Cross(a, b);
  if (recordGear >= gearCount || !std::isfinite(recordSpeed) || !std::isfinite(angularSpeed) || !(Length(b) > 0.0f) ||
      !(Length(up) > 0.0f))
    return 0;
  // The record carries the angular velocity; the body keeps angular
  // momentum, I w in world axes, in the record's orientation.
  const Vec3 ry = Normalised(b);
  // The rounded 16-bit axes are not exactly perpendicular. The second axis is kept, the third is
  // taken at right angles to both, and the first is rebuilt from those two, so the matrix is a
  // pure rotation.
  const Vec3 rz = Normalised(Cross(a, ry));
  const Vec3 rx = Cross(ry, rz);
  const FloatMatrix recordOrientation = {{rx.x, ry.x, rz.x, rx.y, ry.y, rz.y, rx.z, ry.z, rz.z}};
  const Vec3 spin = UnpackDirection(U32(record + 48)) * angularSpeed;
  // Reading from the right: the spin is turned into body axes, multiplied by the body inertia, and
  // turned back into world axes.
  const Vec3 recordMomentum =
      MatMul(recordOrientation, MatMul(inertia, MatMulTransposed(recordOrientation, spin)));
  // A finite but huge angular speed can still overflow in the products, so the result is tested as
  // well as the inputs.
  if (!Finite(recordMomentum)) return 0;

  // 1-3. Frozen, asleep or awake; simple or full physics.
  const int age = stepCounter - recordStep;
  // More than a second without news freezes the car: at age 150, lag is 1.5 s. The record's
  // controls and state are still taken below, but the catch-up is skipped because remoteState is
  // 1.
  if (age > 100) {
    remoteState = 1;
    lag = (float)age * 0.01f;
    awake = 0;
    keepAwake = 0;
  } else {
    remoteState = 0;
    if (RunMode == 0 && Config.mpSpeedupOpt) {
      // keepAwake is used up by each record, so whatever wants the car awake has to set it again
      // before the next one.
      bool wake = keepAwake || viewed || IsOutsideView() || LocalCarNear(this);
      keepAwake = 0;
      awake = wake ? 1 : 0;
    } else {
      awake = 1;
    }
    Car* viewedCar = GetViewedCar();
    if (RunMode == 0 && !IsLayoutEditorOpen() && viewedCar && viewedCar != this) {
      float dx = FixedToMetres(FixedSub(position.x, viewedCar->position.x));
      float dy = FixedToMetres(FixedSub(position.y, viewedCar->position.y));
      // Full physics needs both inRange and a ground distance under 120 m from the viewed car;
      // height is ignored, and comparing squares saves a root.
      simplePhysics = (dx * dx + dy * dy < 120.0f * 120.0f && inRange) ? 0 : 1;
    } else {
      simplePhysics = 0;
    }
  }

  // 4. The controls.
  if (recordGear != gear) {
    int lower = recordGear < gear;
    gear = targetGear = recordGear;
    if (autoClutch) {
      // With the automatic clutch, going from 4 to 3 starts the blip and from 3 to 4 the cut. A
      // change down to 1 or 0 starts the clutch timer alone.
      if (lower && recordGear > 1) shiftRemaining[TIMER_BLIP] = shiftTimes[TIMER_BLIP];
      else if (!lower) shiftRemaining[TIMER_CUT] = shiftTimes[TIMER_CUT];
      shiftRemaining[TIMER_CLUTCH] = shiftTimes[TIMER_CLUTCH];
    }
  }
  int indicators = (record[8] >> 4) & 3;
  if (indicators != indicatorBits && indicators == 0) {
    SetLamp(LIGHT_INDICATOR_FIRST, 0);
    SetLamp(LIGHT_INDICATOR_SECOND, 0);
  }
  indicatorBits = indicators;
  // The bit can only raise placedState from 0 to 1; a clear bit never takes it back.
  if ((record[8] & 0x40) && placedState == 0) placedState = 1;
  remotePitStop = (record[8] & 0x80) ? 1 : 0;
  inPitStop = remotePitStop;
  controls[CONTROL_LOOK] = (uint16_t)(record[9] & 7);
  parked = record[10] & 1;
  // Two bits spread over the full control range: 0, 21845, 43690 or 65535.
  controls[CONTROL_CLUTCH] = (uint16_t)(((record[10] >> 4) & 3) * 65535 / 3);
  controls[CONTROL_HANDBRAKE] = (uint16_t)(((record[10] >> 6) & 3) * 65535 / 3);
  controls[CONTROL_STEER] = U16(record + 4);
  // The byte becomes the high half of the control, so a full 255 arrives as 65280, not 65535.
  controls[CONTROL_THROTTLE] = (uint16_t)(record[6] << 8);
  controls[CONTROL_BRAKE] = (uint16_t)(record[7] << 8);
  int headlights = (record[10] >> 1) & 1;
  if (headlights != (headlightState ? 1 : 0)) {
    headlightState = headlights;
    SetLamp(LIGHT_HEAD, headlights);
    SetLamp(LIGHT_TAIL, headlights);
  }
  int running = (record[10] >> 2) & 1;
  if (running != (engine.running ? 1 : 0)) {
    if (running) engine.Start();
    else engine.Stop();
  }
  float target = RunMode == 0 ? SteeringTarget(controls[CONTROL_STEER]) : 0.0f;
  if (target != steeringTarget) {
    // All the steering stages jump to the new target together and the rate is zeroed, so no
    // interpolation from an older target continues.
    previousSteeringTarget = newSteeringTarget = interpolatedSteeringTarget = target;
    steeringAngle = steeringTarget = target;
    steeringRate = 0.0f;
  }
  engine.engineSpeed = 1000.0f * PI * (float)U16(record + 52) / 65535.0f;
  engine.turboSpeed = 15707.96f * (float)U16(record + 54) / 65535.0f;

  // 5. The state, when the record disagrees with the car.
  FixedVector p = {(Fixed)U32(record + 12), (Fixed)U32(record + 16), (Fixed)U32(record + 20)};
  bool corrected = false;
  // A car that is practically still and within 4096 fixed units on every axis keeps its own state,
  // so a standing car is not reset and re-simulated by each record.
  if (abs(FixedSub(p.x, position.x)) > 4096 || abs(FixedSub(p.y, position.y)) > 4096 ||
      abs(FixedSub(p.z, position.z)) > 4096 || recordSpeed > 0.1f || speed > 0.1f) {
    corrected = true;
    orientation = recordOrientation;
    position = p;
    predictedPosition = p;
    predictedOrientation = orientation;
    speed = recordSpeed;
    velocity = UnpackDirection(U32(record + 40)) * recordSpeed;
    angularMomentum = recordMomentum;
    // Taken after orientation and momentum are replaced, so that it belongs to the new state.
    lastAngularVelocity = AngularVelocity();
    // The record has room for four wheels only.
    for (int i = 0; i < wheelCount && i < 4; ++i) {
      Wheel& w = wheels[i];
      w.angularVelocity = 1000.0f * PI * (float)S16(record + 56 + 2 * i) / 32767.0f;
      // Compression travels as a share of the wheel's own maximum, so 51 means a fifth. The
      // geometry is worked out after it, and forces and contacts are cleared because they belonged
      // to the old pose.
      w.compression = w.maxCompression * (float)record[64 + i] / 255.0f;
      w.SuspensionGeometry(axleParts[w.axle == 1 ? 1 : 0]);
      w.compressionRate = 0.0f;
      w.wheelForce = {0, 0, 0};
      w.load = 0.0f;
      w.tyreInContact = w.sideInContact = 0;
      w.tyreTouching = w.sideTouching = 0;
    }
  }

  // 6-7. Kept, then brought up to the present.
  lastRecordStep = stepCounter;
  memcpy(lastRecord, record, RECORD_BYTES);
  lag = age < 1 ? 0.0f : (float)age * 0.01f;
  // Only a corrected car is moved on: one left alone in step 5 is already at the present. A record
  // 12 steps old is advanced by 0.12 s.
  if (corrected && age > 0 && remoteState == 0) {
    if (RunMode == 0) {
      if (!awake) {
        // A sleeping car covers the whole interval in one move, without collisions or physics
        // steps.
        MoveOnByVelocity((float)age * 0.01f);
      } else {
        // The flag is up only during the repeated steps, and impulses received before the
        // correction are cleared so they do not act on the restored state. Each pass keeps the
        // order collide, step, integrate.
        Resimulating = 1;
        receivedLinearImpulse = receivedAngularImpulse = {0, 0, 0};
        for (int i = 0; i < age; ++i) {
          CollideWithTrack(0.01f);
          Step(0.01f, 0);
          Integrate(0.01f, Gravity());
        }
        Resimulating = 0;
      }
    } else if (awake) {
      for (int i = 0; i < age; ++i) ExtrapolateRemote();
    }
  }

  // 8. The first record places the car.
  if (!placedFlag) {
    // The follower and eased values start on the car itself, moving at its velocity, instead of
    // travelling in from wherever they were. The height includes the centre of mass.
    follower.Reset();
    placedFlag = 1;
    const float at[3] = {FixedToMetres(position.x), FixedToMetres(position.y),
                         FixedToMetres(position.z) + dryCentreOfMass.z};
    const float v[3] = {velocity.x, velocity.y, velocity.z};
    for (int i = 0; i < 3; ++i) {
      ease[i].value = ease[i].target = at[i];
      ease[i].rate = v[i];
    }
  }
  return 1;
}

// The layout must match PackControlRecord byte for byte. Byte 3 is not read.
void Car::ApplyControlRecord(const uint8_t* r) {
  raceFinished = r[0];
  penaltyState = r[1];
  pitStops = r[2];
  lapsConfirmed = U16(r + 4);
  driverChange[0] = r[6];
  driverChange[1] = r[7];
  bestLap = (int32_t)U32(r + 8);
  resultTime = (int32_t)U32(r + 12);
}

void Car::PackControlRecord(uint8_t* r) const {
  // Clearing first gives byte 3, which no field uses, a fixed value.
  memset(r, 0, 16);
  r[0] = raceFinished;
  r[1] = penaltyState;
  r[2] = pitStops;
  Put16(r + 4, lapsConfirmed);
  r[6] = driverChange[0];
  r[7] = driverChange[1];
  Put32(r + 8, (uint32_t)bestLap);
  Put32(r + 12, (uint32_t)resultTime);
}

void Car::FlushTravelPacket(DriverSlot* slot) {
  // Only a local human's travel is reported.
  if (!MultiplayerActive || MultiplayerReplayPlaying || !slot || slot->info.kind != PLAYER_LOCAL_HUMAN) return;
  // The high half of each accumulator holds the whole units; the fraction below is dropped by the
  // reset.
  int distanceUnits = (distanceAccumulator >> 16) & 0xFFFF;
  int fuelUnits = (fuelAccumulator >> 16) & 0xFF;
  distanceAccumulator = 0;
  fuelAccumulator = 0;
  // The accumulators have already restarted here, so up to 3 distance units without a fuel unit go
  // unreported.
  if (distanceUnits <= 3 && fuelUnits == 0) return;
  // Any distance from 2048 to 65534 is sent as 65534, while 65535 passes unchanged.
  if (distanceUnits >= 2048 && distanceUnits != 65535) distanceUnits = 65534;
  uint8_t packet[4] = {48, (uint8_t)fuelUnits, (uint8_t)(distanceUnits & 0xFF), (uint8_t)(distanceUnits >> 8)};
  SendToHost(packet, 4);
}

void Car::CountWrongWay() {
  int before = wrongWayCount;
  int throttle = controls[CONTROL_THROTTLE];
  // Calls weigh more the harder the driver accelerates, except in gear 1. At 6 a call from zero,
  // the third call reaches 18 and level 1, the eighth 48 and level 2, the tenth 60 and level 3.
  wrongWayCount += gear == 1 ? 1 : throttle > 16384 ? 6 : throttle > 2048 ? 3 : 1;
  int level = 0;
  // Comparing the counts before and after makes each threshold fire once, when it is crossed.
  if (before < 60 && wrongWayCount >= 60) level = 3;
  else if (before < 45 && wrongWayCount >= 45) level = 2;
  else if (before < 15 && wrongWayCount >= 15) level = 1;
  if (!level) return;
  DriverSlot* slot = FindDriverSlot();
  if (!slot) return;
  int index = slot->info.connectionIndex;
  if (index < 1 || index >= ConnectionCount || index >= MAX_CONNECTIONS) return;
  GameConnection& connection = GameConnections[index];
  if (connection.voteProtected) return;
  int peer = FindConnectionIndex(index);
  if (peer < 0) return;
  wrongWayLevel = level;
  uint8_t packet[4] = {68, slot->info.playerId, (uint8_t)(level >= 2 ? Config.autoKick : 0), 0};
  // Levels 1 and 2 go to the driver's own machine; level 3 goes to every client and through
  // SendToHost as well.
  if (level < 3) {
    SendToConnection(peer, packet, 4);
    return;
  }
  for (int i = 0; i < IPClientCount; ++i) SendToConnection(i, packet, 4);
  SendToHost(packet, 4);
  if (Config.autoKick == 3) {
    uint8_t control[4] = {17, 9, slot->info.playerId, 0};
    SendGamePacket(control, 4);
  } else {
    // A guest without a user name has nothing to ban: a ban of the empty
    // name would keep out every guest of a local network.
    if (Config.autoKick == 2 && connection.userName[0]) BanName(connection.userName, 0);
    KickGuest(index);
  }
}

void Car::ParamChecksum(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d) const {
  // Floats are added by their bit pattern, so values that differ only in rounding give different
  // checksums. The order of the calls is part of the result and must be the same on every machine.
  auto add = [](uint32_t crc, float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return CrcAddDword(crc, bits);
  };
  *a = add(*a, dryMass);
  *a = add(*a, (float)driveType);
  *a = add(*a, drivetrainEfficiency);
  *a = add(*a, aeroSums[0]);
  *a = add(*a, aeroSums[1]);
  for (int i = 0; i < 2; ++i) {
    const AxlePart& axle = axleParts[i];
    *b = add(*b, driveFactors[i]);
    *b = add(*b, axle.tyreWidth);
    *b = add(*b, axle.sidewallRatio);
    *b = add(*b, axle.rimRadius);
    *b = add(*b, axle.tyreDamping);
    // An unknown tyre type uses row 0, which keeps the index inside the grip table.
    int type = axle.tyreType >= 0 && axle.tyreType < TYRE_TYPE_COUNT ? axle.tyreType : 0;
    for (int k = 0; k < SURFACE_KIND_COUNT; ++k) *b = add(*b, GripTable[type][k]);
  }
  *c = add(*c, engine.peakTorque);
  *c = add(*c, engine.peakTorqueSpeed);
  *c = add(*c, engine.curveWidth);
  *c = add(*c, engine.friction);
  *c = add(*c, engine.inertia);
  // Boost counts only for turbo engines, so its value on another engine cannot cause a mismatch.
  if (engine.flags & ENGINE_TURBO) *c = add(*c, engine.maxBoost);
  *d = CrcAddByte(*d, raceFinished);
}
