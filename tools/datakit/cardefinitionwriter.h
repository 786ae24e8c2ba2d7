// Writers of the car definition stream and of the engine block and engine
// file, with every nested record: what the car loader and the engine read.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/carcolours.h"
#include "vehicle/car.h"
#include "vehicle/carsetup.h"
#include "vehicle/engine.h"

struct DataFile;

// The 16 values of an axle part's definition, two of them unused.
struct AxleDefinition {
  float tyreWidth, sidewallRatio, rimRadius, rimWidth;
  int32_t suspensionType;
  float referenceTravel, casterAngle, inclination, armBaseAngle, wheelOffset, track;
  float firstArmLength, secondArmLength, uprightLength;
};

// A part list: its points, its colour-slot table and its records.
struct PartListDefinition {
  std::vector<std::pair<float, float>> points;
  std::vector<ColourSlot> slots;   // one row
  std::vector<std::array<int16_t, 4>> records;
};

// Everything a car definition stream holds, in stream order.
struct CarDefinition {
  uint32_t flags = 0;
  int32_t carClass = 0;
  std::vector<Vec3> viewPoints;
  int32_t driveType = 1;            // rear
  float shellDensity = 0.0f;
  CarEngine engine;
  std::vector<NamedSetup> setups;
  std::vector<CarColours> colourSchemes;
  int32_t extraValue = -1;         // with flag bit 18
  std::vector<NamedOption> options;
  Vec3 enginePosition = {0, 0, 0}, driverPosition = {0, 0, 0}, rearSeatPosition = {0, 0, 0};
  Vec3 fuelTankPosition = {0, 0, 0}, ballastPosition = {0, 0, 0};
  float ballastMass = 0.0f;
  Vec3 spareWheelPosition = {0, 0, 0};
  float spareWheelAngle = 0.0f, steeringWheelTurn = 0.0f, steeringWheelAngleB = 0.0f, steeringWheelAngleA = 0.0f;
  float wheelbaseCorrection = 0.0f;  // with flag bit 14
  float fuelCapacity = 0.0f;         // with flag bit 19
  float shiftTimes[3] = {0.1f, 0.1f, 0.1f};
  int32_t tractionControl = 0;
  float tractionFactor = 0.05f, tractionSpeed = 10.0f;
  char carCode[4] = {};
  int32_t gearCount = 7;
  float reverseRatio = -3.2f;
  char animationCode[8] = {};
  Colour lightColours[8] = {};
  char bodyCode[4] = {};
  std::vector<MassPoint> massPoints;
  std::vector<MassLink> massLinks;
  std::vector<Vec3> wheels;
  AxleDefinition axles[2] = {};      // rear, front
  int32_t spokeCount = 0;
  ObjectNode* spokeModel = nullptr;  // not owned; null writes an empty node
  PartListDefinition partList;
  float aero[4][3] = {};             // rear wing, front wing, undertray, body: lift, drag, coefficient a
};

void WriteEngineBlock(DataFile* stream, const CarEngine& engine);
// data\eng\<code>.eng: "QZENGI", version 250, the engine block. 1 when written.
int WriteEngineFile(const std::string& path, const CarEngine& engine);
void WriteNamedSetup(DataFile* stream, const NamedSetup& setup);
void WriteMassPoint(DataFile* stream, const MassPoint& point);
void WriteMassLink(DataFile* stream, const MassLink& link);
void WriteAxleDefinition(DataFile* stream, const AxleDefinition& axle);
void WritePartList(DataFile* stream, const PartListDefinition& list);
// The stream after the header.
void WriteCarDefinition(DataFile* stream, const CarDefinition& definition);
// A whole definition block: header ("QZCDEF", version 250) and stream.
std::vector<uint8_t> CarDefinitionBytes(const CarDefinition& definition);
