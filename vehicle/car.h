// The car: the physics object of kind 1 that a driver slot owns. Its build,
// its driving step (engine, drivetrain, wheels and tyres), its timing and
// its packets come with the car work; until then a car is a rigid body with
// the fields the physics list and the race read.
#pragma once
#include <cstdint>

#include "vehicle/axlepart.h"
#include "vehicle/engine.h"
#include "vehicle/physicsobject.h"
#include "world/pathfollower.h"

struct NamedSetup;
struct PathNode;

constexpr int MAX_NEARBY_OBJECTS = 16;

enum DefinitionFlagBits {
  DEFINITION_FRONT_PASSENGER = 0x100,   // a front passenger seat beside an off-centre driver
  DEFINITION_REAR_SEATS = 0x400,
};

// One of a car's four aerodynamic elements.
struct AeroElement {
  uint32_t flags = 0;            // bit 0: present
  float definitionLift = 0.0f;   // lift coefficient of the definition (downforce negative)
  float definitionDrag = 0.0f;
};

class Car : public PhysicsObject {
 public:
  int TypeId() override { return PHYSICS_CAR; }
  // Clears the wake sums the list gathers for this step, then the base.
  void CollideWithTrack(float dt) override;

  // 1 when no pit work is under way and the car is slower than 2 m/s.
  int CanBeReplaced() const;
  void Repair();
  // Places the car at its present x and y facing the heading (radians),
  // at rest.
  void ResetAtPosition(float heading, int keepTyres, int probeMode);
  // Puts the car back on the road at the node.
  void KeepInsidePath(const PathNode& node);
  void AddPenaltySeconds(int seconds);
  void ClearNearbyObjects() { nearbyCount = 0; }
  void AddNearbyObject(TrackObject* object);
  // The heading of the car's forward (local y) axis in radians.
  float Heading() const;
  // Which passenger seats the car has (flags 0 or 1).
  void PassengerSeats(int* front, int* rear) const;
  // The laden car's weight plus its downforce at its estimated top speed, N.
  float StaticLoad() const;

  // From the car definition and its build.
  int carClass = 0;               // 0..11, into the class table
  uint32_t definitionFlags = 0;   // DEFINITION_...
  Vec3 driverPosition = {0, 0, 0};  // local
  int builtInSetupCount = 0;
  NamedSetup* builtInSetups = nullptr;  // owned by the car build
  AxlePart axleParts[2];          // rear, front
  AeroElement aero[4];
  float drivetrainEfficiency = 1.0f;

  uint8_t remote = 0;             // driven on another machine: its state comes from position records
  uint16_t replaceRequest = 0;    // set to ask for the car to be put back on the road
  PathFollower follower;
  float lateral = 0.0f;           // m right of the path at the follower's node
  float halfWidth = 1.0f;         // m
  float speed = 0.0f;             // m/s at the end of the last step
  int pitWorkStage = 0;           // not 0 while pit work is under way
  int impactCount = 0;
  int damageEvents = 0;
  int32_t penaltyTime = 0;        // hundredths of a second
  CarEngine engine;

  // The wake this car leaves, read by the cars behind it.
  Vec3 wakeAxis = {0, 0, 1};      // unit; an upright axis leaves no wake
  float wakeHalfWidth = 0.0f;
  float wakeForwardLength = 0.0f;
  float wakeBackwardLength = 0.0f;  // negative
  float wakeFactor = 0.0f;
  // The wake of the cars ahead gathered for this step.
  Vec3 airVelocitySum = {0, 0, 0};
  float wakeWeight = 0.0f;

  int32_t stepCounter = 0;        // the car's own count of steps
  int32_t armedStartStep = -1;    // the step at which an autocross start counts
  int32_t raceStartStep = 0;
  int32_t startState[2] = {0, 0};

  int nearbyCount = 0;
  TrackObject* nearby[MAX_NEARBY_OBJECTS] = {};
};
