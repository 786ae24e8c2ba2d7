#include "vehicle/car.h"

#include "core/detmath.h"
#include "world/path.h"

namespace {
constexpr float PI_4 = 0.785398163f;
}

void Car::CollideWithTrack(float dt) {
  airVelocitySum = {0, 0, 0};
  wakeWeight = 0.0f;
  PhysicsObject::CollideWithTrack(dt);
}

int Car::CanBeReplaced() const { return pitWorkStage == 0 && speed < 2.0f; }

void Car::Repair() {
  // Meshes, contact points, engine and wheels are repaired by the car work.
  damageEvents = 0;
  impactCount = 0;
}

void Car::ResetAtPosition(float heading, int keepTyres, int probeMode) {
  (void)keepTyres;
  (void)probeMode;
  // Settling onto the track under the car comes with the car work.
  float c = (float)DetCos(heading), s = (float)DetSin(heading);
  orientation = {{c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f}};
  awake = 1;
  ResetMotion();
  engine.ResetState();
  speed = 0.0f;
  predictedOrientation = orientation;
  predictedPosition = position;
}

void Car::KeepInsidePath(const PathNode& node) {
  float w = halfWidth;
  if (lateral < node.leftLimit + w || lateral > node.rightLimit - w) {
    float lo = node.leftEdge + w, hi = node.rightEdge - w;
    lateral = lateral < lo ? lo : lateral > hi ? hi : lateral;
    position.x = FixedAdd(node.position.x, MetresToFixed(lateral * node.direction[1]));
    position.y = FixedAdd(node.position.y, MetresToFixed(-(lateral * node.direction[0])));
    position.z = node.position.z;
  }
  float heading = (float)DetAtan2(-node.direction[0], node.direction[1]);
  float skew = 0.0f;
  if (lateral >= 0.0f) {
    if (lateral <= node.rightEdge) {
      if (node.rightEdge > 0.0f) skew = (lateral / node.rightEdge) * PI_4;
    } else if (node.rightLimit > node.rightEdge) {
      skew = ((lateral - node.rightEdge) / (node.rightLimit - node.rightEdge) + 1.0f) * PI_4;
    }
  } else {
    if (lateral >= node.leftEdge) {
      if (node.leftEdge < 0.0f) skew = -(lateral / node.leftEdge) * PI_4;
    } else if (node.leftLimit < node.leftEdge) {
      skew = -((lateral - node.leftEdge) / (node.leftLimit - node.leftEdge) + 1.0f) * PI_4;
    }
  }
  ResetAtPosition(heading + skew, 1, 1);
  engine.ResetState();
}

void Car::AddPenaltySeconds(int seconds) { penaltyTime += seconds * 100; }

void Car::AddNearbyObject(TrackObject* object) {
  if (nearbyCount < MAX_NEARBY_OBJECTS) nearby[nearbyCount++] = object;
}

float Car::Heading() const {
  return (float)DetAtan2(-(double)orientation.m[1], (double)orientation.m[4]);
}
