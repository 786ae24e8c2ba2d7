// The engine and clutch embedded in every car. The torque curve is one bell
// curve made from a few definition values (size, cylinders, factors) and the
// car's class; the engine's speed is integrated against friction and a
// clutch modelled as a torsion spring with a slip limit; a turbocharger
// spins up with the engine's power and raises the torque; over-revving wears
// the engine's health. The same record holds the engine-sound values.
//
// The engine block (the body of an engine file data\eng\<code>.eng, "QZENGI",
// version 250, and the engine part of a car definition), little-endian:
// flags (int; bit 3 clear: the next item is absent), the extra-values count
// byte and three ignored bytes, size (float, cc), cylinders (byte), layout
// (byte), an ignored 16-bit value, maximum boost, torque factor (floats),
// with flag bit 2 the width and rev-limit factors (floats), the peak-speed
// and inertia factors (floats), then the sound part: a float, four sampled
// curves, twelve 16-bit values, eight floats and, with extra values, four
// floats.
#pragma once
#include <cstdint>

#include "audio/sampledcurve.h"

struct CarClass;
struct DataFile;

enum EngineFlags {
  ENGINE_TURBO = 0x1,
  ENGINE_SECOND_FIRING_ORDER = 0x2,
  ENGINE_HAS_FACTORS = 0x4,        // the block carried the width and rev-limit factors
  ENGINE_HAS_EXTRA = 0x8,          // the block carried the extra-values count
};

enum EngineLayouts { LAYOUT_INLINE = 0, LAYOUT_FLAT = 1, LAYOUT_V = 2 };

constexpr int ENGINE_FILE_VERSION = 250;
constexpr float TURBO_SETTLE_SPEED = 15707.96f;   // rad/s: 150,000 rpm
constexpr float THOUSAND_RPM = 104.7198f;          // rad/s

struct CarEngine {
  uint32_t flags = 0;
  float friction = 0.0f;          // k, N m per (rad/s)^2
  float inertia = 0.0f;           // kg m^2
  float idleSpeed = 0.0f;         // rad/s; 0 no idle speed
  float size = 2800.0f;           // cc
  int32_t cylinders = 4;
  int32_t layout = LAYOUT_INLINE;
  float maxBoost = 1.0f;          // bar
  float torqueFactor = 1.0f;
  float widthFactor = 1.0f;
  float revLimitFactor = 1.0f;
  float soundFilter[3] = {0.5f, 0.5f, 0.5f};   // turbo, engine, transmission waveforms
  float pipeValues[4] = {150.0f, 0.00005f, 0.02f, 1.5f};   // the pipe network's K, M, D, G
  float clutchTorqueLimit = 0.0f; // N m
  float clutchStiffness = 0.0f;   // N m per radian
  float totalGearRatio = 25.0f;   // gear x final drive; 0 in neutral
  float clutchTorque = 0.0f;      // N m, of the last sub-step
  float peakTorque = 0.0f;        // N m, the curve's top before boost and friction
  float revLimit = 0.0f;          // rad/s
  float peakSpeedFactor = 0.67f;
  float inertiaFactor = 1.0f;
  float peakTorqueSpeed = 0.0f;   // rad/s
  float curveWidth = 0.0f;        // rad/s
  float turboDrive = 0.0f;
  float turboInertia = 0.0f;
  float turboDrag = 0.0f;
  float maxPower = 0.0f;          // W, by the scan
  float maxPowerSpeed = 0.0f;     // rad/s
  float maxTorque = 0.0f;         // N m, by the scan
  float maxTorqueSpeed = 0.0f;    // rad/s
  float health = 1.0f;            // 1 new, 0 destroyed
  float clutchEngagement = 1.0f;  // 0 disengaged to 1 engaged
  float gearboxAngle = 0.0f;      // rad, the clutch's driven side
  float engineSpeed = 0.0f;       // rad/s
  float filteredSpeed = 0.0f;     // rad/s
  float throttle = 0.05f;         // 0 to 1
  float crankAngle = 0.0f;        // rad, within +-32 pi
  int32_t running = 0;
  float turboSpeed = 0.0f;        // rad/s
  float throttleMinusOne = 0.0f;  // (boost + 1) x throttle - 1
  float boost = 0.0f;             // bar
  // Pulse variation, engine sound level, turbo level, engine waveform
  // level, transmission waveform level, pulse network level.
  float soundLevels[6] = {0.3f, 0.5f, 0.02f, 0.1f, 0.1f, 1.0f};
  SampledCurve curves[4];         // pulse shape, turbo, engine and transmission waveforms
  float pulseStrength = 0.0f;     // working values of the car sound
  float pulseTimeScale = 0.0f;
  uint16_t cylinderSeeds[12] = {};

  CarEngine();
  // The defaults, then ResetState and Repair.
  void SetDefaults();
  // At rest, as when a car is put on the track.
  void ResetState();
  void Repair() { health = 1.0f; }
  // Running; an engine slower than 1000 rpm is brought to 1000 rpm.
  void Start();
  void Stop() { running = 0; }

  float TorqueCurve(float w) const;
  float FrictionTorque(float w) const;
  // The clutch spring's torque; a slipping clutch moves its driven side.
  float ClutchTorque();
  // One step of dt; returns the reaction torque on the car's body.
  float Step(float dt, float* power, float* netTorque);
  // The step with the engine locked to the driveline (its speed set there).
  void StepLocked(float dt, float* power);
  // The working constants from the class record, and the 255-point scan.
  void SetupFromClass(const CarClass& c);

  // The engine block at the stream; 1 when whole and every value finite,
  // and only then is the engine changed.
  int ReadBlock(DataFile* stream, int version);
  // Box half-sizes (three floats) for the mass model.
  void BlockSize(float box[3], int swap) const;
  float Mass() const { return size * 0.05f; }
  // out[2] = the rev limit in thousands of rpm (truncated), out[0] = that + 1.
  void GetRpmDisplay(int32_t out[3]) const;
  // The garage's three lines, each into a buffer of 64 characters.
  void Describe(char* engineText, char* torqueText, char* powerText) const;
};

// Reads an engine file into the engine; 1 when read. A missing or refused
// file leaves the engine as it was.
int LoadEngineFile(CarEngine* engine, const char* path);
