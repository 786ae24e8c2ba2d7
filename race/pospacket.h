// The two fixed records the race view sends once a frame after the physics
// steps: the position record of each locally driven car (so that the other
// machines can place and animate it between the lock-step frames), and the
// OutSim record of the viewed car's motion for an outside program.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vehicle/vec3.h"

class Car;
struct RaceSession;

// The position record (68 bytes, little-endian, positions 16.16 metres).
struct PosPacket {
  static constexpr int SIZE = 68;
  uint16_t stamp;           // low 16 bits of MultiplayerTime when sent
  uint8_t playerId;
  uint8_t spare3;
  uint16_t steering;        // control word 0
  uint8_t throttle;         // high byte of control word 1, or the limiter's throttle
  uint8_t brake;            // high byte of control word 2
  uint8_t flags8;           // gear, indicators, lap zero, in a pit stop
  uint8_t look;             // look direction code in bits 0-2
  uint8_t flags10;          // retired, headlights, engine, clutch and handbrake bits
  uint8_t spare11;
  int32_t position[3];
  int16_t axisX[3];         // orientation column 0 x 32767
  int16_t axisY[3];         // orientation column 1 x 32767
  float speed;              // m/s, at least 0.01
  uint32_t velocityDirection;
  float angularSpeed;       // rad/s, at least 0.01
  uint32_t angularDirection;
  uint16_t engineSpeed;     // x 65535 / (1000 pi) rad/s
  uint16_t turboSpeed;      // x 65535 / 15707.963 rad/s
  int16_t wheelSpin[4];     // x 32767 / (1000 pi) rad/s
  uint8_t compression[4];   // of the wheel's maximum, x 255

  template <class IO>
  void Fields(IO& io) {
    io(stamp, playerId, spare3, steering, throttle, brake, flags8, look, flags10, spare11);
    io(position[0], position[1], position[2], axisX[0], axisX[1], axisX[2], axisY[0], axisY[1], axisY[2]);
    io(speed, velocityDirection, angularSpeed, angularDirection, engineSpeed, turboSpeed);
    io(wheelSpin[0], wheelSpin[1], wheelSpin[2], wheelSpin[3], compression);
  }
};
static_assert(sizeof(PosPacket) == 68);
static_assert(offsetof(PosPacket, playerId) == 2 && offsetof(PosPacket, steering) == 4);
static_assert(offsetof(PosPacket, throttle) == 6 && offsetof(PosPacket, brake) == 7);
static_assert(offsetof(PosPacket, flags8) == 8 && offsetof(PosPacket, look) == 9 && offsetof(PosPacket, flags10) == 10);
static_assert(offsetof(PosPacket, position) == 12 && offsetof(PosPacket, axisX) == 24 && offsetof(PosPacket, axisY) == 30);
static_assert(offsetof(PosPacket, speed) == 36 && offsetof(PosPacket, velocityDirection) == 40);
static_assert(offsetof(PosPacket, angularSpeed) == 44 && offsetof(PosPacket, angularDirection) == 48);
static_assert(offsetof(PosPacket, engineSpeed) == 52 && offsetof(PosPacket, turboSpeed) == 54);
static_assert(offsetof(PosPacket, wheelSpin) == 56 && offsetof(PosPacket, compression) == 64);

// The OutSim record (64 bytes).
struct OutSimPack {
  static constexpr int SIZE = 64;
  uint32_t time;            // race clock x 10 (ms)
  float angularVelocity[3]; // in the car's own axes, rad/s
  float heading, pitch, roll;
  float acceleration[3];    // world, m/s^2, smoothed
  float velocity[3];        // world, m/s
  int32_t position[3];      // 16.16 metres

  template <class IO>
  void Fields(IO& io) {
    io(time, angularVelocity[0], angularVelocity[1], angularVelocity[2], heading, pitch, roll);
    io(acceleration[0], acceleration[1], acceleration[2], velocity[0], velocity[1], velocity[2]);
    io(position[0], position[1], position[2]);
  }
};
static_assert(sizeof(OutSimPack) == 64);
static_assert(offsetof(OutSimPack, angularVelocity) == 4 && offsetof(OutSimPack, heading) == 16);
static_assert(offsetof(OutSimPack, pitch) == 20 && offsetof(OutSimPack, roll) == 24);
static_assert(offsetof(OutSimPack, acceleration) == 28 && offsetof(OutSimPack, velocity) == 40);
static_assert(offsetof(OutSimPack, position) == 52);

// A vector's direction in three 10-bit fields for the stored length
// (x in bits 22-31, y in 12-21, z in 2-11).
uint32_t PackDirection(Vec3 v, float length);

// Bytes 8, 9 and 10 of the car's record as it stands.
void PosPacketFlags(const Car* car, uint8_t flags[3]);
// The whole record of the car; its bytes through the packet writer.
void FillPosPacket(const Car* car, int playerId, uint16_t stamp, PosPacket* out);
void WritePosPacket(const PosPacket& p, uint8_t out[PosPacket::SIZE]);

// The frame's position records of this machine's cars, when they are due,
// sent to the host (guest) or to every live peer (host).
void SendPositionPackets(RaceSession* session);

// The OutSim record of a car at the race clock; its bytes.
void FillOutSimPack(const Car* car, uint32_t raceClock, OutSimPack* out);
void WriteOutSimPack(const OutSimPack& p, uint8_t out[OutSimPack::SIZE]);
// Heading, pitch and roll of an orientation (row order), as OutSim gives
// them: an angle that cannot be found stays 0.
void OutSimAngles(const float m[9], float* heading, float* pitch, float* roll);
