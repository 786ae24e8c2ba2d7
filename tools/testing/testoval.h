// The test oval: a closed timing path laid on the driving rig's flat ground
// (two 160 m straights joined by two half circles of 40 m radius, run
// anticlockwise, a node every 4 m or so), its finish line at node 0 and two
// checkpoints at a third and two thirds of the lap; a 60 km/h pit lane on
// the far straight with one pit-stop place in its middle. A simple driver
// follows the path at a set speed and stops where it is told to. For tests
// and benchmarks.
#pragma once
#include <cmath>

#include "core/detmath.h"
#include "tools/testing/drivingrig.h"
#include "vehicle/carclass.h"
#include "world/path.h"
#include "world/placedobject.h"
#include "world/speedlimitzone.h"
#include "world/world.h"

constexpr float OVAL_RADIUS = 40.0f;
constexpr float OVAL_STRAIGHT = 160.0f;
constexpr int OVAL_STRAIGHT_NODES = 40;
constexpr int OVAL_BEND_NODES = 32;
constexpr int OVAL_NODES = 2 * (OVAL_STRAIGHT_NODES + OVAL_BEND_NODES);
constexpr int OVAL_PIT_LIMIT = 60;   // km/h

// The pit-stop place: on the far straight (x = -radius, heading down),
// half way along.
inline FixedVector OvalPitStop() { return Metres(-OVAL_RADIUS, 0.5f * OVAL_STRAIGHT, 0.0f); }

// Lays the oval into the world: its one configuration and path, the pit
// lane and the pit-stop place; three timing lines (finish and two checkpoints).
inline void AddTestOval(World* world) {
  world->configs = new TrackConfig[1];
  world->configCount = 1;
  world->config = 1;
  TrackPath& path = world->configs[0].path;
  path.flags = PATH_CLOSED | PATH_TIMING;
  path.nodeCount = OVAL_NODES;
  path.nodes = new PathNode[OVAL_NODES];
  const float pi = 3.14159265f;
  for (int i = 0; i < OVAL_NODES; ++i) {
    float x, y, dx, dy;
    int k = i;
    if (k < OVAL_STRAIGHT_NODES) {  // up the near straight
      x = OVAL_RADIUS;
      y = OVAL_STRAIGHT * (float)k / OVAL_STRAIGHT_NODES;
      dx = 0.0f;
      dy = 1.0f;
    } else if ((k -= OVAL_STRAIGHT_NODES) < OVAL_BEND_NODES) {  // the far bend
      float a = pi * (float)k / OVAL_BEND_NODES;
      x = OVAL_RADIUS * (float)DetCos(a);
      y = OVAL_STRAIGHT + OVAL_RADIUS * (float)DetSin(a);
      dx = -(float)DetSin(a);
      dy = (float)DetCos(a);
    } else if ((k -= OVAL_BEND_NODES) < OVAL_STRAIGHT_NODES) {  // down the far straight
      x = -OVAL_RADIUS;
      y = OVAL_STRAIGHT - OVAL_STRAIGHT * (float)k / OVAL_STRAIGHT_NODES;
      dx = 0.0f;
      dy = -1.0f;
    } else {  // the near bend
      k -= OVAL_STRAIGHT_NODES;
      float a = pi + pi * (float)k / OVAL_BEND_NODES;
      x = OVAL_RADIUS * (float)DetCos(a);
      y = OVAL_RADIUS * (float)DetSin(a);
      dx = -(float)DetSin(a);
      dy = (float)DetCos(a);
    }
    PathNode& node = path.nodes[i];
    node.position = Metres(x, y, 0.0f);
    node.direction[0] = dx;
    node.direction[1] = dy;
    node.direction[2] = 0.0f;
    node.leftLimit = -9.0f;
    node.rightLimit = 9.0f;
    node.leftEdge = -6.0f;
    node.rightEdge = 6.0f;
  }
  float distance = 0.0f;
  for (int i = 0; i < OVAL_NODES; ++i) {
    PathNode& node = path.nodes[i];
    node.distance = distance;
    const PathNode& next = path.nodes[(i + 1) % OVAL_NODES];
    float step = FixedDistance(node.position, next.position);
    node.segmentLength = (uint8_t)(step * 5.0f > 255.0f ? 255 : (int)lrintf(step * 5.0f));
    distance += step;
  }
  path.timingNodes[0] = 0;
  path.timingNodes[1] = OVAL_NODES / 3;
  path.timingNodes[2] = 2 * OVAL_NODES / 3;
  world->timingLineCount = 3;

  // The pit lane.
  FixedVector pit = OvalPitStop();
  SpeedLimitZone* zone = new SpeedLimitZone(pit.x, pit.y);
  zone->speedLimit = OVAL_PIT_LIMIT;
  zone->heading = 0.0f;
  zone->halfWidth = 8.0f;
  zone->halfLength = 60.0f;
  zone->Setup();
  PlacedObject* place = new PlacedObject(pit.x, pit.y);
  TrackObject** objects = new TrackObject*[world->objectCount + 2];
  for (int i = 0; i < world->objectCount; ++i) objects[i] = world->objects[i];
  objects[world->objectCount++] = zone;
  objects[world->objectCount++] = place;
  delete[] world->objects;
  world->objects = objects;
  world->speedLimitZoneCount = 1;
  world->zones[0] = zone;
  world->zoneCentreX = pit.x;
  world->zoneCentreY = pit.y;
  world->zoneRadiusSquared = zone->radiusSquared;
  world->lowestSpeedLimit = OVAL_PIT_LIMIT;
  world->pitStopCount = 1;
  world->pitStops[0] = place;
  world->currentPath = world->timingPath = &path;
}

// Puts the car on the oval at the node, on the path, at rest, its follower
// on the path.
inline void PlaceOnOval(Car* car, int node) {
  TrackPath* path = &CurrentWorld->configs[0].path;
  const PathNode& n = path->nodes[node % OVAL_NODES];
  car->position = n.position;
  car->ResetAtPosition((float)DetAtan2(-n.direction[0], n.direction[1]), 0, 0);
  car->follower.Reset();
  car->follower.path = path;
}

// The oval's grid: slot 0 a few nodes before the finish line, 12 nodes a slot.
inline int OvalStartNode(int slot) { return (OVAL_NODES - 4 - 12 * slot + OVAL_NODES) % OVAL_NODES; }

// Grid markers at the start nodes, owned by the world's object table, which
// keeps room for every object (layout objects are added behind the track's).
inline void AddOvalStartMarkers(World* world, int count) {
  TrackPath* path = &world->configs[0].path;
  TrackObject** objects = new TrackObject*[WORLD_MAX_OBJECTS]{};
  for (int i = 0; i < world->objectCount; ++i) objects[i] = world->objects[i];
  for (int i = 0; i < count; ++i) {
    const PathNode& node = path->nodes[OvalStartNode(i)];
    PlacedObject* marker = new PlacedObject(node.position.x, node.position.y);
    objects[world->objectCount++] = marker;
    world->gridMarkers[i] = marker;
  }
  delete[] world->objects;
  world->objects = objects;
  world->gridMarkerCount = count;
}

// The oval's node nearest to a point.
inline int NearestOvalNode(const TrackPath* path, const FixedVector& p) {
  int best = 0;
  float bestDistance = 0.0f;
  for (int i = 0; i < OVAL_NODES; ++i) {
    float d = FixedDistance(path->nodes[i].position, p);
    if (i == 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// A driver that follows the oval's path at a set speed and, when asked,
// stops at a point, waits, and drives on.
struct OvalDriver {
  float speed = 20.0f;        // m/s
  int stopAtPit = 0;          // stop at the pit-stop place on the next pass
  int waitSteps = 0;          // steps still to wait there
  int stoppedFor = 500;

  void Drive(Car* car, int step) {
    // A car whose follower has lost the oval (pushed off it among many
    // cars, its follower then has no path) aims from the oval's node
    // nearest to it.
    TrackPath* path = &CurrentWorld->configs[0].path;
    int node = car->follower.path != path ? NearestOvalNode(path, car->position)
               : car->follower.node < 0   ? 0
                                          : car->follower.node % OVAL_NODES;
    const PathNode& aim = path->nodes[(node + 3) % OVAL_NODES];
    Vec3 to = FixedDifference(aim.position, car->position);
    const float* o = car->orientation.m;
    float right = to.x * o[0] + to.y * o[3];
    float ahead = to.x * o[1] + to.y * o[4];
    float angle = (float)DetAtan2(right, ahead);   // positive: the aim lies to the right
    float lock = car->currentSetup ? (float)car->currentSetup->MaxLock * 0.0174533f : 0.5f;
    float word = 32768.0f + angle / (lock > 0.0f ? lock : 0.5f) * 32768.0f * 1.5f;
    word = word < 0.0f ? 0.0f : word > 65535.0f ? 65535.0f : word;
    car->controls[CONTROL_STEER] = (uint16_t)lrintf(word);

    float target = speed;
    if (stopAtPit || waitSteps) {
      Vec3 d = FixedDifference(OvalPitStop(), car->position);
      float along = d.x * o[1] + d.y * o[4];
      float inZone = OVAL_PIT_LIMIT / 3.6f - 2.0f;
      float limit = along > 0.0f ? sqrtf(2.0f * 3.0f * fmaxf(0.0f, along - 0.5f)) : 0.0f;
      if (car->position.x < 0 && car->position.y < MetresToFixed(OVAL_STRAIGHT + 30.0f) && along > -10.0f)
        target = fminf(fminf(target, inZone), limit);
      if (stopAtPit && car->speed < 0.3f && fabsf(along) < 2.5f) {
        stopAtPit = 0;
        waitSteps = stoppedFor;
      }
      if (waitSteps) {
        target = 0.0f;
        --waitSteps;
      }
    }
    float error = target - car->speed;
    float throttle = error > 0.0f ? fminf(1.0f, error * 0.3f) : 0.0f;
    float brake = error < -0.5f || target == 0.0f ? fminf(1.0f, -error * 0.2f + (target == 0.0f ? 0.3f : 0.0f)) : 0.0f;
    car->controls[CONTROL_THROTTLE] = (uint16_t)lrintf(throttle * 65535.0f);
    car->controls[CONTROL_BRAKE] = (uint16_t)lrintf(brake * 65535.0f);
    car->controls[CONTROL_SHIFT_UP] = 0;
    car->controls[CONTROL_SHIFT_DOWN] = 0;
    if (target > 0.0f && car->gear == 1 && car->targetGear == 1 && (step & 1)) {
      if (ReadCarClass(car->carClass).ShiftRule == 1) car->controls[CONTROL_SHIFT_DOWN] = 1;
      else car->controls[CONTROL_SHIFT_UP] = 1;
    }
  }
};
