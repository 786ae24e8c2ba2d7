// A car's progress along the track path at the end of each step: the eased
// camera point and head, the path follower's walk node by node (counting
// wrong-way driving), the timing points it passes, the distance along the
// lap, the lateral position and road lane, the rubber it lays, and the
// rescue of a car far off the road. Also the slow flag and the small
// queries the step and the race ask of a car's place.
#include <cmath>

#include "core/config.h"
#include "core/detmath.h"
#include "state/gamehooks.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "vehicle/car.h"
#include "world/layout.h"
#include "world/path.h"
#include "world/trackobject.h"
#include "world/world.h"

namespace {

constexpr float PI_4 = 0.785398163f;
constexpr float HEAD_TIME = 0.15f;   // s the head takes to turn to a new look

Vec3 Column(const FloatMatrix& m, int c) { return {m.m[c], m.m[3 + c], m.m[6 + c]}; }

// Horizontal distance (m) of the point past the node along its direction.
float Along(const FixedVector& p, const PathNode& node) {
  float dx = FixedToMetres(FixedSub(p.x, node.position.x));
  float dy = FixedToMetres(FixedSub(p.y, node.position.y));
  return dx * node.direction[0] + dy * node.direction[1];
}

// Metres right of the node's line.
float LateralAt(const FixedVector& p, const PathNode& node) {
  float dx = FixedToMetres(FixedSub(p.x, node.position.x));
  float dy = FixedToMetres(FixedSub(p.y, node.position.y));
  return node.direction[1] * dx - node.direction[0] * dy;
}

// Plans a move from (P, V) that reaches the target with the given end rate
// and zero acceleration T seconds on: the coefficients (c3, c2, c1).
void SolvePlan(Car::EasePlan* e, float T, float endRate) {
  float T2 = T * T, T3 = T2 * T, T4 = T3 * T;
  const float M[9] = {T4 / 24.0f, T3 / 6.0f, T2 / 2.0f, T3 / 6.0f, T2 / 2.0f, T, T2 / 2.0f, T, 1.0f};
  float inverse[9];
  Mat3Inverse(inverse, M);
  const float rhs[3] = {e->target - e->startValue - e->startRate * T, endRate - e->startRate, 0.0f};
  Mat3MulVec(inverse, rhs, e->c);
}

// The plan's value and rate `at` seconds after its start; the target and
// rate 0 once the plan's time is reached.
void EvaluatePlan(Car::EasePlan* e, float at) {
  if (at >= e->length) {
    e->value = e->target;
    e->rate = 0.0f;
    return;
  }
  float t2 = at * at, t3 = t2 * at, t4 = t3 * at;
  e->value = e->startValue + e->startRate * at + e->c[2] * t2 / 2.0f + e->c[1] * t3 / 6.0f + e->c[0] * t4 / 24.0f;
  e->rate = e->startRate + e->c[2] * at + e->c[1] * t2 / 2.0f + e->c[0] * t3 / 6.0f;
}

}  // namespace

void Mat3Inverse(float r[9], const float m[9]) {
  float c0 = m[4] * m[8] - m[5] * m[7], c1 = m[5] * m[6] - m[3] * m[8], c2 = m[3] * m[7] - m[4] * m[6];
  float s = 1.0f / (m[0] * c0 + m[1] * c1 + m[2] * c2);
  r[0] = c0 * s;
  r[1] = (m[2] * m[7] - m[1] * m[8]) * s;
  r[2] = (m[1] * m[5] - m[2] * m[4]) * s;
  r[3] = c1 * s;
  r[4] = (m[0] * m[8] - m[2] * m[6]) * s;
  r[5] = (m[2] * m[3] - m[0] * m[5]) * s;
  r[6] = c2 * s;
  r[7] = (m[1] * m[6] - m[0] * m[7]) * s;
  r[8] = (m[0] * m[4] - m[1] * m[3]) * s;
}

void Mat3MulVec(const float m[9], const float in[3], float out[3]) {
  float x = m[0] * in[0] + m[1] * in[1] + m[2] * in[2];
  float y = m[3] * in[0] + m[4] * in[1] + m[5] * in[2];
  float z = m[6] * in[0] + m[7] * in[1] + m[8] * in[2];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

int Car::UpdateSlowFlag() {
  float threshold = slowFlag ? 1.2f : 0.8f;
  uint8_t slow = speed < threshold ? 1 : 0;
  if (slow == slowFlag) return 0;
  slowFlag = slow;
  if (slow) slowStep = stepCounter;
  return 1;
}

DriverSlot* Car::FindDriverSlot() {
  RaceSession* session = CurrentRaceSession;
  if (!session) return nullptr;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (session->slots[i].car == this) return &session->slots[i];
  return nullptr;
}

float Car::SlowSpeedThreshold() const {
  float limit = topSpeed;
  if (blendedNode) {
    if ((float)blendedNode->segmentLength < limit) limit = (float)blendedNode->segmentLength;
  } else {
    const TrackPath* path = follower.path;
    if (path && path->nodeCount > 0 && follower.node >= 0) {
      float segment = (float)path->nodes[follower.node % path->nodeCount].segmentLength;
      if (segment < limit) limit = segment;
    }
  }
  return 0.5f * limit;
}

bool Car::FewWheelsOffTrack() const {
  int off = 0;
  for (int i = 0; i < wheelCount; ++i)
    if (wheels[i].surfaceKind == 3 || wheels[i].surfaceKind == 4) ++off;
  return off < 3;
}

void Car::SetPosition(const FixedVector& p) {
  position = p;
  predictedPosition = p;
}

void Car::AddNearbyObject(TrackObject* object) {
  if (nearbyCount >= MAX_NEARBY_OBJECTS || !object) return;
  // The object's base: the bottom of its bounding sphere.
  Fixed base = FixedSub(object->centre.z, object->radius);
  if (base < FixedAdd(predictedPosition.z, boundingRadius)) nearby[nearbyCount++] = object;
}

// The camera point eases towards where the car will be after the camera
// delay; the driver's head turns to the look direction in 0.15 s.
void Car::UpdateCameraPoint(float dt) {
  float T = Config.cameraDelay;
  if (ViewType == 0) T *= 0.5f;
  const float p[3] = {FixedToMetres(position.x), FixedToMetres(position.y),
                      FixedToMetres(position.z) + dryCentreOfMass.z};
  const float v[3] = {velocity.x, velocity.y, velocity.z};
  for (int axis = 0; axis < 3; ++axis) {
    EasePlan& e = ease[axis];
    e.startValue = e.value;
    e.startRate = e.rate;
    e.target = p[axis] + T * v[axis];
    e.time = 0.0f;
    e.length = T;
    // A delay no longer than the step puts the point at its target with no
    // plan to solve (a delay of 0 would make the plan's matrix singular).
    if (T > dt) SolvePlan(&e, T, v[axis]);
    EvaluatePlan(&e, dt);
  }

  // The head: a new plan whenever the look changes; it runs its 0.15 s.
  float target = 0.0f;
  switch (controls[CONTROL_LOOK]) {
    case 4: target = PI_4; break;
    case 5: target = 2.0f * PI_4; break;
    case 6: target = -PI_4; break;
    case 7: target = -2.0f * PI_4; break;
    default: break;
  }
  EasePlan& h = ease[3];
  if (target != h.target || h.length == 0.0f) {
    h.startValue = h.value;
    h.startRate = h.rate;
    h.target = target;
    h.time = 0.0f;
    h.length = HEAD_TIME;
    SolvePlan(&h, HEAD_TIME, 0.0f);
  }
  // Steps of 0.01 s add up to a little less than 0.15: the last one counts.
  h.time += dt;
  EvaluatePlan(&h, h.time + 1e-5f >= h.length ? h.length : h.time);
  driverLookAngles[0] = h.value;
}

void Car::UpdateTrackProgress(float dt) {
  UpdateCameraPoint(dt);
  World* world = CurrentWorld;
  if (!world || PathFollower::IsLost(&follower, position) || !follower.path || follower.path->nodeCount <= 0 ||
      !follower.path->nodes || follower.node < 0) {
    if (telemetryState == 2) RafWriteFrameHook(this);
    return;
  }
  TrackPath* path = follower.path;
  const int count = path->nodeCount;
  const bool closed = (path->flags & PATH_CLOSED) != 0;
  TrackPath* timingPath = world->timingPath;
  if (follower.node >= count) follower.node = count - 1;

  int c = follower.node, n = follower.NextNode();
  float dc = Along(position, path->nodes[c]);
  float dn = Along(position, path->nodes[n]);
  const float* cdir = path->nodes[c].direction;
  const float* ndir = path->nodes[n].direction;
  float alongN = velocity.x * ndir[0] + velocity.y * ndir[1];
  float alongC = velocity.x * cdir[0] + velocity.y * cdir[1];
  if (alongN <= 0.0f && alongC < 0.0f) {
    Vec3 forward = Column(orientation, 1);
    if (forward.x * cdir[0] + forward.y * cdir[1] >= 0.0f || !timingPath || LayoutHasStart())
      ClearWrongWay();
    else
      ++wrongWaySteps;
    if (dc < 0.0f) {
      if (AutoKickArmed) CountWrongWayHook(this);
      int moved = 1;
      if (c == 0 && !closed) {
        moved = 0;
        if (dc < -20.0f) {
          lateral = LateralAt(position, path->nodes[0]);
          KeepInsidePath(path->nodes[0]);
          return;
        }
      } else if (c == 0) {
        follower.ApplyNodeChanges(0);
        follower.node = count - 1;
      } else {
        follower.ApplyNodeChanges(c);
        follower.node = c - 1;
      }
      if (moved) {
        dn = dc;
        c = follower.node;
        n = follower.NextNode();
        dc = Along(position, path->nodes[c]);
      }
    }
  } else {
    ClearWrongWay();
    if (dn > 0.0f) {
      if (rubberCountdown) --rubberCountdown;
      int moved = 1;
      if (!closed && c >= count - 2) {
        moved = 0;
        if (dn > 20.0f) {
          lateral = LateralAt(position, path->nodes[n]);
          KeepInsidePath(path->nodes[n]);
          return;
        }
      } else {
        follower.node = n;
      }
      if (moved) {
        c = follower.node;
        follower.ApplyNodeChanges(c);
        n = follower.NextNode();
        dc = dn;
        dn = Along(position, path->nodes[n]);
        if (timingPath && LayoutState.timingLineCount == 0) {
          for (int k = 0; k < 4; ++k) {
            if (timingPath->timingNodes[k] != c) continue;
            // The rubber laid so far is worth keeping for the next load.
            world->pathInfoChanged = 1;
            CarPassesCheckpointHook(k + 1, this, k == 0);
          }
        }
      }
    }
    if (rubberFlag && dn <= 0.0f && !finished) LayRubber();
  }

  // Layout markers: the next one is a line the car must cross.
  if (LayoutState.timingLineCount > 0) {
    int markers = LayoutState.timingLineCount;
    int m = nextTimingPoint;
    int k = (m == 1 || m == markers + 1) ? 0 : m - 1;
    // The layout's finish (its marker line or its stop box) is the finish
    // line, as the track's own finish node is.
    if (k == 0 && LayoutState.stopBoxFinish) {
      if (slowFlag) CarPassesCheckpointHook(1, this, 1);
    } else if (k >= 0 && k < markers && k < MAX_LAYOUT_MARKERS) {
      const LayoutMarkerEntry& marker = LayoutState.markers[k];
      FixedVector d = FixedVectorSub(position, marker.position);
      Fixed s = FixedDot(d, marker.normal);
      if (s < 1) {
        timingArmed = 1;
      } else if (timingArmed) {
        timingArmed = 0;
        Fixed across = FixedDot(d, marker.tangent);
        if (across < 0) across = -across;
        if (s < marker.size && across < marker.size) {
          CarPassesCheckpointHook(k + 1, this, k == 0);
          layoutCheckpointSpeed = speed;
        }
      }
    }
  }

  if (!(dn <= 0.0f && 0.0f <= dc)) {
    rubberCountdown = 0;
    return;
  }
  float t = fabsf(dc - dn) <= 0.001f ? 0.0f : dc / (dc - dn);
  t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
  const PathNode& nc = path->nodes[c];
  const PathNode& nn = path->nodes[n];
  lapDistance = (timingPath == path && path->timingNodes[0] == c) ? t * nn.distance
                                                                    : nc.distance + t * (nn.distance - nc.distance);
  if (!blendedNode) blendedNode = new PathNode;
  blendedNode->SetBlend(nc, nn, t);
  const PathNode& b = *blendedNode;
  lateral = LateralAt(position, b);
  float width = b.rightLimit - b.leftLimit;
  int lane = width > 0.0f ? (int)((lateral - b.leftLimit) * 8.0f / width) : 0;
  roadLane = lane < 0 ? 0 : lane > 7 ? 7 : lane;

  if (lateral < b.leftLimit - 20.0f || lateral > b.rightLimit + 20.0f) {
    if (!remote) {
      PathNode node;
      node.SetBlend(nc, nn, t);
      KeepInsidePath(node);
    }
    rubberCountdown = 0;
  }
  if (telemetryState == 2) RafWriteFrameHook(this);
}

void Car::KeepInsidePath(const PathNode& node) {
  float w = halfWidth;
  int moved = 0;
  if (lateral < node.leftLimit + w || lateral > node.rightLimit - w) {
    float lo = node.leftEdge + w, hi = node.rightEdge - w;
    lateral = lateral < lo ? lo : lateral > hi ? hi : lateral;
    FixedVector p = {FixedAdd(node.position.x, MetresToFixed(lateral * node.direction[1])),
                     FixedAdd(node.position.y, MetresToFixed(-(lateral * node.direction[0]))), node.position.z};
    SetPosition(p);
    moved = 1;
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
  ResetAtPosition(heading + skew, 1, moved);
  engine.Start();
}

void Car::LayRubber() {
  TrackPath* path = follower.path;
  if (!path || path->nodeCount <= 0 || follower.node < 0 || follower.node >= path->nodeCount) return;
  // On an open path rubber goes down on one lap only.
  if (!(path->flags & PATH_CLOSED)) rubberFlag = 0;
  float L = 0.0f, R = 0.0f;
  float scale = mass > 0.0f ? 0.25f / (mass * 2.4525f) : 0.0f;
  for (int i = 0; i < wheelCount; ++i) {
    const Wheel& w = wheels[i];
    if (!(w.slipLimit > 0.0f)) continue;
    float slip = w.slipRatio < w.slipLimit ? w.slipRatio : w.slipLimit;
    float share = slip / w.slipLimit * w.load * scale;
    if (w.side == 1.0f) R += share;
    else L += share;
  }
  L = L < 0.0f ? 0.0f : L > 1.0f ? 1.0f : L;
  R = R < 0.0f ? 0.0f : R > 1.0f ? 1.0f : R;
  float d = R - L;
  PathNode& node = path->nodes[follower.node];
  float u = LateralAt(position, node);
  float h = 1.5f * halfWidth;
  auto clampToLimits = [&](float x) { return x < node.leftLimit ? node.leftLimit : x > node.rightLimit ? node.rightLimit : x; };
  float middle = clampToLimits(u + h * d);
  float left = clampToLimits(d >= 0.0f ? u - h : u - (1.0f - d) * h);
  float right = clampToLimits(d >= 0.0f ? u + (1.0f + d) * h : u + h);
  float g = Config.rubberLay;
  float a = 0.1f * g, b = 0.025f * g, c = 0.05f * g;
  CrossSectionPoint* x = node.crossSection;
  x[0].rubber += c * (L * L - x[0].rubber);
  x[1].rubber += c * (L * L + R * R - x[1].rubber);
  x[2].rubber += c * (R * R - x[2].rubber);
  x[1].offset += c * (middle - x[1].offset);
  x[0].offset += (left < x[0].offset ? a : b) * (left - x[0].offset);
  x[2].offset += (right > x[2].offset ? a : b) * (right - x[2].offset);
  node.ProbeGround(nullptr);
}
