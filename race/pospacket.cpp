/*
 * Builds the position records of the cars driven on this machine, sends the ones that are due, and
 * builds the OutSim record of a car. A record is filled in a zeroed struct, its scaled integer
 * fields are clamped, and GamePacket::Write turns it into bytes. The sender keeps the last sent
 * bytes, clock and budget in each car and decides from them when the next record is due, so they
 * must be updated with every send.
 */
#include "race/pospacket.h"

#include <cmath>
#include <cstring>

#include "core/detmath.h"
#include "net/connection.h"
#include "net/framing.h"
#include "net/mpframe.h"
#include "net/packets.h"
#include "net/positions.h"
#include "net/session.h"
#include "net/transport.h"
#include "net/votes.h"
#include "state/gamestate.h"
#include "race/mpreplay.h"
#include "state/racesession.h"
#include "vehicle/car.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double DIRECTION_SCALE = 2143289344.0;   // 511 x 2^22
constexpr double TURBO_SCALE = 15707.963;          // 150,000 rpm in rad/s
constexpr int RECORDS_PER_FRAME = 3;
// Shifted right by 8 this is 128 clock units, the longest wait between two records of a car whose
// flags do not change.
constexpr int32_t FULL_BUDGET = 32768;

// Every conversion to a field is clamped to the field's range first: a
// value beyond it (or no number at all) must not reach the integer.
long Round(double v, long lo, long hi) {
  // Only NaN differs from itself; it becomes 0. The bounds are tested before lround, so its
  // argument always fits a long.
  if (!(v == v)) return 0;
  if (v <= (double)lo) return lo;
  if (v >= (double)hi) return hi;
  return std::lround(v);
}

int ElementOf(int row, int column) { return row * 3 + column; }

}  // namespace

// Each component over the length is scaled to 32 bits and its top 10 bits are kept as a signed
// number. A component equal to the length gives 511, its opposite gives 513, which is -511 in 10
// bits. The shift rounds down, so a tiny negative component gives 1023, or -1.
uint32_t PackDirection(Vec3 v, float length) {
  // Written as a negated test so that a NaN length also returns 0.
  if (!(length > 0.0f)) return 0;
  const double scale = DIRECTION_SCALE / (double)length;
  auto field = [scale](float c) {
    int32_t i = (int32_t)Round((double)c * scale, INT32_MIN, INT32_MAX);
    return (uint32_t)i >> 22;
  };
  return (field(v.x) << 22) | (field(v.y) << 12) | (field(v.z) << 2);
}

void PosPacketFlags(const Car* car, uint8_t flags[3]) {
  const int pitStop = car->pitWorkStage != 0 && car->pitLaneState != 4;
  flags[0] = (uint8_t)((car->gear & 15) | ((car->indicatorBits & 3) << 4) | (car->lapsDone == 0 ? 0x40 : 0) |
                       (pitStop ? 0x80 : 0));
  flags[1] = (uint8_t)(car->controls[CONTROL_LOOK] & 7);
  int clutch = car->controls[CONTROL_CLUTCH];
  // While an automatic clutch car is shifting, the clutch is reported fully pressed, whatever the
  // control says.
  if ((car->controls[CONTROL_SHIFT_UP] || car->controls[CONTROL_SHIFT_DOWN]) && car->autoClutch) clutch = 65535;
  const int handbrake = (int)Round((double)car->handbrake * 65535.0, 0, 65535);
  // Clutch and handbrake keep only their top two bits, so four levels each: a handbrake of 0.5
  // becomes 32768, level 2, and sets 0x80.
  flags[2] = (uint8_t)((car->parked ? 1 : 0) | (car->headlightState ? 2 : 0) | (car->engine.running ? 4 : 0) |
                       ((clutch >> 14) << 4) | ((handbrake >> 14) << 6));
}

void FillPosPacket(const Car* car, int playerId, uint16_t stamp, PosPacket* out) {
  PosPacket p = {};
  p.stamp = stamp;
  p.playerId = (uint8_t)playerId;
  p.steering = car->controls[CONTROL_STEER];
  // With the pit limiter on, the engine's throttle goes out instead of the driver's control.
  p.throttle = car->pitLimiter ? (uint8_t)Round((double)car->engine.throttle * 255.0, 0, 255)
                               : (uint8_t)(car->controls[CONTROL_THROTTLE] >> 8);
  p.brake = (uint8_t)(car->controls[CONTROL_BRAKE] >> 8);
  uint8_t flags[3];
  PosPacketFlags(car, flags);
  p.flags8 = flags[0];
  p.look = flags[1];
  p.flags10 = flags[2];
  p.position[0] = car->position.x;
  p.position[1] = car->position.y;
  p.position[2] = car->position.z;
  const FloatMatrix& m = car->orientation;
  // Only two columns are stored; in a rotation matrix the third is their cross product.
  for (int r = 0; r < 3; ++r) {
    p.axisX[r] = (int16_t)Round((double)m.m[ElementOf(r, 0)] * 32767.0, -32768, 32767);
    p.axisY[r] = (int16_t)Round((double)m.m[ElementOf(r, 1)] * 32767.0, -32768, 32767);
  }
  const Vec3 v = car->velocity;
  const float speed = Length(v);
  // The floor keeps the length usable as a divisor, and NaN falls to it too. Below it the
  // direction fields shrink instead: 0.005 m/s along x packs as 255, about half of 511, so length
  // times direction still gives the true velocity.
  p.speed = speed >= 0.01f ? speed : 0.01f;
  p.velocityDirection = PackDirection(v, p.speed);
  const Vec3 w = car->AngularVelocity();
  const float spin = Length(w);
  p.angularSpeed = spin >= 0.01f ? spin : 0.01f;
  p.angularDirection = PackDirection(w, p.angularSpeed);
  // Full scale is 1000 pi rad/s, or 30,000 rpm, so 6,000 rpm is stored as 13107.
  p.engineSpeed = (uint16_t)Round((double)car->engine.engineSpeed * 65535.0 / (1000.0 * PI), 0, 65535);
  p.turboSpeed = (uint16_t)Round((double)car->engine.turboSpeed * 65535.0 / TURBO_SCALE, 0, 65535);
  // A car with fewer than four wheels leaves the remaining entries at zero.
  for (int i = 0; i < 4 && i < car->wheelCount; ++i) {
    const Wheel& wheel = car->wheels[i];
    p.wheelSpin[i] = (int16_t)Round((double)wheel.angularVelocity * 32767.0 / (1000.0 * PI), -32768, 32767);
    p.compression[i] = wheel.maxCompression > 0.0f
                           ? (uint8_t)Round((double)wheel.compression * 255.0 / (double)wheel.maxCompression, 0, 255)
                           : 0;
  }
  *out = p;
}

void WritePosPacket(const PosPacket& p, uint8_t out[PosPacket::SIZE]) { GamePacket::Write(p, out, PosPacket::SIZE); }

// Sends nothing during the first 100 units of the step clock, in a replay, outside racing or while
// a vote action is pending. Otherwise it gathers up to three due records in one datagram. A due
// car left out keeps its old send clock, so it is still due at the next call.
void SendPositionPackets(RaceSession* session) {
  if (!session || !MultiplayerActive || MultiplayerReplayPlaying || GameState != GAME_RACING ||
      !NoVoteActionPending() || (int32_t)session->stepClock < 100)
    return;
  const int32_t clock = (int32_t)session->stepClock;
  // A peer's value outside 1-6 would give no interval (or divide by zero).
  const int perSecond = PacketsPerSecond < 1 ? 1 : PacketsPerSecond > 6 ? 6 : PacketsPerSecond;
  uint8_t datagram[RECORDS_PER_FRAME * PosPacket::SIZE];
  int count = 0;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS && count < RECORDS_PER_FRAME; ++i) {
    DriverSlot& slot = session->slots[i];
    Car* car = slot.car;
    if (!car || slot.info.connectionIndex != OwnConnectionIndex) continue;
    uint8_t flags[3];
    PosPacketFlags(car, flags);
    // Offsets 8 to 10 of the last record hold its flag bytes. A change drops the budget to 0, so
    // only the packet rate limits the next send: at 6 per second that is 16 clock units instead of
    // 128.
    if (memcmp(flags, car->lastSentPosPacket + 8, 3) != 0) car->controlBudget = 0;
    int32_t interval = 100 / perSecond;
    if ((car->controlBudget >> 8) > interval) interval = car->controlBudget >> 8;
    if (clock < car->lastPosSendClock + interval) continue;

    PosPacket p;
    FillPosPacket(car, slot.info.playerId, (uint16_t)MultiplayerTime, &p);
    uint8_t* record = datagram + count * PosPacket::SIZE;
    WritePosPacket(p, record);
    ++count;
    // The bytes kept here are the ones the flag comparison above reads at the next call.
    memcpy(car->lastSentPosPacket, record, PosPacket::SIZE);
    car->lastSentSteering = p.steering;
    car->lastSentThrottle = p.throttle;
    car->lastSentBrake = p.brake;
    car->lastPosSendClock = clock;
    car->controlBudget = FULL_BUDGET;
    car->controlRate = 0;
    if (MprRecording) MprQueuePosPacket(clock, OwnConnectionIndex, record);
  }
  if (!count) return;
  const int n = count * PosPacket::SIZE;
  if (!MultiplayerHostFlag) {
    SendUdpToHost(datagram, n);
    return;
  }
  const int live = LiveConnectionCount();
  // Both limits are needed: live counts the connections, while IPClientCount bounds the table
  // being indexed.
  for (int peer = 0; peer < live && peer < IPClientCount; ++peer) {
    if (IPClientTable[peer].tcpPositions)
      SendToConnectionType3(peer, datagram, n);
    else
      SendUdpToConnection(peer, datagram, n);
  }
}

// Finds the heading from the forward axis (column 1), undoes it to find the pitch, then undoes
// both on the up axis (column 2) to find the roll. Facing +y gives heading 0 and facing -x gives
// pi/2. If the forward axis is within 0.001 of vertical in both x and y, all three angles stay 0.
void OutSimAngles(const float m[9], float* heading, float* pitch, float* roll) {
  auto at = [m](int r, int c) { return (double)m[r * 3 + c]; };
  double h = 0.0, p = 0.0, b = 0.0;
  if (fabs(at(0, 1)) > 0.001 || fabs(at(1, 1)) > 0.001) {
    h = DetAtan2(-at(0, 1), at(1, 1));
    const double c = DetCos(-h), s = DetSin(-h);
    const double f = s * at(0, 1) + c * at(1, 1);
    if (fabs(at(2, 1)) > 0.001 || fabs(f) > 0.001) {
      p = DetAtan2(at(2, 1), f);
      const double x = c * at(0, 2) - s * at(1, 2);
      const double z = DetCos(-p) * at(2, 2) + DetSin(-p) * (s * at(0, 2) + c * at(1, 2));
      if (fabs(x) > 0.001 || fabs(z) > 0.001) b = DetAtan2(x, z);
    }
  }
  *heading = (float)h;
  *pitch = (float)p;
  *roll = (float)b;
}

void FillOutSimPack(const Car* car, uint32_t raceClock, OutSimPack* out) {
  OutSimPack p = {};
  p.time = raceClock * 10u;
  // The transposed orientation takes the world spin into the car's axes; the other vectors stay in
  // world axes.
  const Vec3 local = MatMulTransposed(car->orientation, car->AngularVelocity());
  p.angularVelocity[0] = local.x;
  p.angularVelocity[1] = local.y;
  p.angularVelocity[2] = local.z;
  OutSimAngles(car->orientation.m, &p.heading, &p.pitch, &p.roll);
  p.acceleration[0] = car->accelerationFilter.x;
  p.acceleration[1] = car->accelerationFilter.y;
  p.acceleration[2] = car->accelerationFilter.z;
  p.velocity[0] = car->velocity.x;
  p.velocity[1] = car->velocity.y;
  p.velocity[2] = car->velocity.z;
  p.position[0] = car->position.x;
  p.position[1] = car->position.y;
  p.position[2] = car->position.z;
  *out = p;
}

void WriteOutSimPack(const OutSimPack& p, uint8_t out[OutSimPack::SIZE]) {
  GamePacket::Write(p, out, OutSimPack::SIZE);
}
