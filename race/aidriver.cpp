/*
 * Drives a computer-controlled car along a racing line by working its throttle, brake, steering
 * and gear controls. Update runs the handler of the current mode, which sets target values, and
 * ApplyControls then moves the real controls towards them at a limited rate. In the driving mode,
 * Drive loads or builds the line, shifts it sideways for traffic, predicts where the car will be
 * shortly and chooses pedals and steering for that point. It also sums up grip and slip, which
 * LearnAtNode blends into the line's nodes. Reset needs the car to be set, since it derives
 * braking and steering figures from it.
 */
#include "race/aidriver.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/datafile.h"
#include "core/detmath.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/remotename.h"
#include "net/sessionhelpers.h"
#include "platform/files.h"
#include "net/session.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "world/path.h"
#include "world/world.h"

// These names are part of the knowledge file names, so files saved under an old name are no longer
// found once it changes.
const char* const AiLevelNames[5] = {"NEWBIE", "LEARNER", "OK", "QUICK", "PRO"};
// Indexed by skillLevel. The factor scales the grip that is learned and is handed to
// LimitWheelSlip.
const float AiLevelFactor[5] = {0.68f, 0.76f, 0.84f, 0.92f, 1.0f};

namespace {

constexpr float PI = 3.14159265358979f;

// Only the letters A-Z, a-z and the digits of a name.
void LettersAndDigits(const char* name, char* out, size_t size) {
  // Names that differ only in other characters come out equal: "A-1" and "A1" both give "A1". The
  // bound leaves room for the terminating zero.
  size_t n = 0;
  for (const char* c = name; *c && n + 1 < size; ++c)
    if ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')) out[n++] = *c;
  out[n] = 0;
}

}  // namespace

// The level is clamped because it indexes the tables of five above. Reset replaces the steering
// rate by one that depends on the car's mass.
AIDriver::AIDriver(int level) {
  steeringRate = 0.8f * PI;
  skillLevel = (uint8_t)(level < 0 ? 0 : level > 4 ? 4 : level);
  learningNode = -1;
}

AIDriver::~AIDriver() { pathInfo.Free(); }


// Raises flags and no more; the line itself is reworked in a later Update.
void AIDriver::RequestReplan() {
  knowledgeChanged = 1;
  replan = 1;
}

// Writes up to 128 bytes to out. Track, driver, car and level all enter the name, so a driver
// keeps separate knowledge for each combination.
void AIDriver::KnowledgeFileName(char* out) const {
  char code[16] = {};
  TrackConfigCode(code);
  char driver[32], carShort[32];
  LettersAndDigits(driverName, driver, sizeof driver);
  LettersAndDigits(carName, carShort, sizeof carShort);
  snprintf(out, 128, "data\\knw\\%s_%s_%s_%s.knw", code, driver, carShort, AiLevelNames[skillLevel]);
}

void AIDriver::SaveKnowledge() {
  // While LessonState is set nothing is saved, and Drive does not load anything either.
  if (LessonState != 0) return;
  char name[128];
  KnowledgeFileName(name);
  if (!pathInfo.Save(name)) AddMessage("Could not save KNW", &ColourPaleRed);
}

// Needs 64 bytes in out, which is an empty string when the name is refused. The name is cut to 31
// characters.
int AIDriverFileName(const char* driverName, char* out) {
  out[0] = 0;
  // The name becomes a path: separators, ".." and the like would reach
  // other files.
  if (!IsSafeRemoteName(driverName)) return 0;
  snprintf(out, 64, "data\\drv\\%.31s.drv", driverName);
  return 1;
}

int SaveAIDriverFile(const AIDriver* driver) {
  char path[64];
  if (AIDriverFileName(driver->driverName, path)) {
    // The new file is written under a temporary name and replaces the old one after it has been
    // closed without error, so a failed write does not cost the driver its existing file.
    std::string temporary = std::string(path) + ".tmp~";
    DataFile file;
    if (file.Create(nullptr, temporary.c_str(), AI_DRIVER_MAGIC, 0, AI_DRIVER_VERSION)) {
      // LoadDriverFile reads five values back and drops them; the two counts must stay equal.
      for (int i = 0; i < 5; ++i) file.WriteInt(0);
      if (file.Close() && SysReplaceFile(temporary.c_str(), path)) return 1;
      SysDeleteFile(temporary.c_str());
    }
  }
  AddMessage("Could not save DRV", &ColourPaleRed);
  return 0;
}

int AIDriver::LoadDriverFile(const char* path, Page* parent) {
  DataFile file;
  int headerByte = 0, version = 0;
  if (!file.Open(parent, path, AI_DRIVER_MAGIC, &headerByte, &version, AI_DRIVER_VERSION)) return 0;
  if (version < 197) {
    ShowMessageBox(parent, "Obsolete AI driver");
    return 0;
  }
  for (int i = 0; i < 5; ++i) (void)file.ReadFloat();
  return 1;
}

// ---- Driving.

namespace {

constexpr float G = 9.81f;

// The step of three picks one car axis out of the matrix: elements 0, 3, 6 point right and 1, 4, 7
// forward. Element 8, tested in Drive, is the upward part of the third axis.
Vec3 RightAxis(const Car* c) { return {c->orientation.m[0], c->orientation.m[3], c->orientation.m[6]}; }
Vec3 ForwardAxis(const Car* c) { return {c->orientation.m[1], c->orientation.m[4], c->orientation.m[7]}; }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

float ToMetres(Fixed v) { return (float)v * (1.0f / 65536.0f); }

// The arc sine of a value that may stray outside -1..1: 0 there.
float SafeAsin(float v) { return v < -1.0f || v > 1.0f ? 0.0f : (float)DetAsin(v); }

// The steering lock of the car's setup in radians; a lock of 0 counts as
// a thousandth of a radian so that nothing divides by it.
float SteeringLock(const Car* c) {
  float lock = c->currentSetup ? (float)c->currentSetup->MaxLock * PI / 180.0f : 0.0f;
  return lock < 0.001f ? 0.001f : lock;
}

int ShiftRuleOf(const Car* c) { return ReadCarClass(c->carClass).ShiftRule; }

float PowerPerMass(const Car* c) { return c->mass > 0.0f ? c->engine.maxPower * c->drivetrainEfficiency / c->mass : 0.0f; }
float DragPerMass(const Car* c) { return c->mass > 0.0f ? c->aeroSums[0] / c->mass : 0.0f; }

// Wraps once, which is enough for a neighbouring node: with 100 nodes, -1 becomes 99 and 100
// becomes 0.
int WrapNode(int i, int n) { return i < 0 ? i + n : i >= n ? i - n : i; }

// A wheel bent past an eighth of what breaks it.
bool WheelDamaged(const Car* c, const Wheel& w) {
  const AxlePart& axle = c->axleParts[w.axle == 1 ? 1 : 0];
  if (w.suspensionBend > 0.03f * 0.125f * axle.tyreRadius) return true;
  if (w.secondArmBend > 0.333f * 0.125f * axle.firstArmLength) return true;
  if (w.firstArmBend > 0.333f * 0.125f * axle.secondArmLength) return true;
  // The toe angle holds the setup's toe until the tyre model bends it.
  return w.toeState != 0 && std::fabs(w.toeAngle) > (PI / 8.0f) * 0.125f;
}

}  // namespace

// Leaves the line in pathInfo alone, so a learned line outlives a reset; Drive checks whether it
// still fits the world when it next looks for its route.
void AIDriver::Reset(int) {
  mode = AI_MODE_WAIT;
  recoveryDone = 0;
  route.Reset();
  targetThrottle = targetSteering = targetBrake = 0.0f;
  learningNode = -1;
  gripCount = slipCount = 0;
  gripSum = slipSum = 0.0f;
  lookAhead = 0.2f;
  if (car && car->mass > 0.0f) {
    const float mass = car->mass;
    float torque = 0.0f;
    for (const AxlePart& axle : car->axleParts)
      if (axle.tyreRadius > 0.0f) torque += axle.brakeTorque / axle.tyreRadius;
    // The deceleration of which the brakes are capable. With a torque of 1500 and a radius of 0.3
    // on both axles the sum is 10000, and a mass of 1000 gives 20 m/s².
    maxBraking = 2.0f * torque / mass;
    const float g = CurrentWorld ? CurrentWorld->gravity : -9.81f;
    // Gravity is negative, so a negative aeroSums[1] gives a positive ratio. AvoidTraffic
    // multiplies it by the speed squared as extra braking.
    downforceRatio = car->aeroSums[1] / (g * mass);
    // How much of the steering range, -1 to 1, may be turned in a second: about 2.5 at a mass of
    // 1500 and twice that at 375.
    steeringRate = std::sqrt(1500.0f / mass) * 0.8f * PI;
  }
  ResetStuckSamples();
  targetOffset = currentOffset = 0.0f;
  for (AiCarEntry& entry : traffic) entry = AiCarEntry{};
}

// A handler that returns early leaves the previous targets standing, and ApplyControls goes on
// moving towards them. A car with remoteState 1 gets no control from here.
void AIDriver::Update(AIDriver* ai, float dt) {
  Car* c = ai->car;
  if (!c) return;
  // Cleared on each update, so a request for replacement has to be raised anew by a handler.
  c->controls[CONTROL_REPLACE] = 0;
  if (c->remoteState == 1) return;
  if (ai->replan) {
    World* world = CurrentWorld;
    TrackPath* path = world ? world->currentPath : nullptr;
    // Only a line built for this path can be improved.
    if (path && ai->pathInfo.nodes && ai->pathInfo.nodeCount == path->nodeCount) {
      const int t0 = c->axleParts[0].tyreType, t1 = c->axleParts[1].tyreType;
      // The order counts: the new line needs its offsets and a successful Setup before speeds are
      // worked out for it. If Setup fails the line is freed, and the driver can do no more than
      // stop.
      OptimiseAIPath(path, &ai->pathInfo, c->halfWidth, t0, t1, ai->skillLevel, PowerPerMass(c), ai->maxBraking,
                     DragPerMass(c));
      ai->pathInfo.ResetOffsets(path);
      if (!ai->pathInfo.Setup(path, c->halfWidth, t0, t1)) {
        AddErrorMessage("BUG : AI optimise returned an invalid path");
        ai->pathInfo.Free();
        ai->mode = AI_MODE_STOP;
        return;
      }
      ai->pathInfo.ReprofileSpeeds(path, ai->skillLevel, PowerPerMass(c), ai->maxBraking, DragPerMass(c));
    }
    // Cleared even when there was no fitting line, so the request does not wait for a later one.
    ai->replan = 0;
  }
  switch (ai->mode) {
    case AI_MODE_WAIT: ai->WaitForStart(); break;
    case AI_MODE_DRIVE: ai->Drive(); break;
    case AI_MODE_RECOVER: ai->Recover(); break;
    case AI_MODE_STOP: ai->Stop(); break;
    case AI_MODE_REPAIR:
      ai->Stop();
      // Stop brakes the car first; the replacement is requested once it is slower than 2 m/s and
      // no pit work is under way.
      if (c->pitWorkStage == 0 && c->speed < 2.0f) {
        c->controls[CONTROL_REPLACE] = 1;
        ai->mode = AI_MODE_DRIVE;
      }
      break;
    default: break;
  }
  ai->ApplyControls(dt);
}

void AIDriver::WaitForStart() {
  Car* c = car;
  c->controls[CONTROL_HANDBRAKE] = 65535;
  const int lights = CurrentWorld ? CurrentWorld->startLightState : 0;
  float wanted = 0.0f;
  if (lights == 3) wanted = c->engine.maxPowerSpeed;
  else if (lights == 1 || lights == 2) wanted = c->engine.maxTorqueSpeed;
  if (wanted > c->engine.engineSpeed) {
    StepRollingRandom();
    // All four bits are set in one of 16 values, so the throttle comes on after a random wait.
    // Once on, it stays on until the engine passes the wanted speed.
    if ((RollingRandom & 0xF000) == 0xF000) targetThrottle = 1.0f;
  } else {
    targetThrottle = 0.0f;
  }
  RaceSession* session = CurrentRaceSession;
  // With laps to drive, light state 4 is the start. Otherwise the driver goes after 100 steps of
  // the session clock, or at once without a session.
  bool go = session && session->LapCount() > 0 ? lights == 4 : (!session || session->stepClock >= 100);
  if (go) {
    mode = AI_MODE_DRIVE;
    recoveryDone = 0;
  }
}

// The stages build on each other: the route gives the node, traffic gives the offset and speed
// caps, the prediction gives the point steered for. The prediction uses the lookAhead left by the
// previous call, since stage 15 sets the next one.
void AIDriver::Drive() {
  Car* c = car;
  World* world = CurrentWorld;
  TrackPath* path = world ? world->currentPath : nullptr;
  RaceSession* session = CurrentRaceSession;
  const uint32_t clock = session ? session->stepClock : 0;
  const int t0 = c->axleParts[0].tyreType, t1 = c->axleParts[1].tyreType;
  const int level = skillLevel;

  // 1. The route.
  if (route.node < 0) {
    if (!path) {
      AddMessage("AI driver : No route", &ColourPaleBlue);
      route.lost = 1;
      mode = AI_MODE_STOP;
      return;
    }
    // A line in memory is used again if it was made for this configuration, direction and node
    // count.
    if (pathInfo.configuration != world->config || pathInfo.reverse != world->reversed ||
        pathInfo.nodeCount != path->nodeCount || !pathInfo.nodes) {
      lastSeenNode = c->follower.node;
      pathInfo.Free();
      pathInfo.configuration = world->config;
      pathInfo.reverse = world->reversed;
      if (path->nodeCount > 0) {
        pathInfo.Allocate(path);
        bool ready = false;
        if (LessonState == 0) {
          char name[128];
          KnowledgeFileName(name);
          int loaded = pathInfo.Load(name);
          if (loaded && pathInfo.Setup(path, c->halfWidth, t0, t1)) ready = true;
          else if (!loaded) AddMessage("AI driver's first time", &ColourPaleBlue);
          else AddMessage("AI driver will learn with new path", &ColourPaleRed);
        }
        // A loaded line that passed Setup skips all this, including the speed profile, and so
        // keeps the speeds it came with.
        if (!ready) {
          BuildAIPathCurves(path, &pathInfo, c->halfWidth, t0, t1, level);
          pathInfo.ResetOffsets(path);
          pathInfo.CopyDirections(path);
          if (!pathInfo.Setup(path, c->halfWidth, t0, t1)) {
            AddErrorMessage("PATH ERROR : Could not set up AI PathInfo");
            pathInfo.Free();
            mode = AI_MODE_STOP;
            return;
          }
          pathInfo.ComputeSpeedProfile(path, downforceRatio, level, maxBraking, PowerPerMass(c));
        }
      }
    }
    // IsLost receives the route by address and can fill in route.node, which is still below 0
    // here. Until it does, the search is repeated on the next call.
    if (PathFollower::IsLost(&route, c->position) || route.node < 0) return;
    if (route.node >= pathInfo.nodeCount) return;
    const AiPathNode& a = pathInfo.nodes[route.node];
    float dx = ToMetres(FixedSub(c->position.x, a.x)), dy = ToMetres(FixedSub(c->position.y, a.y));
    // Distance from the line, positive to the right: with direction (0, 1) and dx = 2 it is 2.
    // Starting from the car's real offset avoids a swerve, as the later stages lead it back
    // gradually.
    targetOffset = currentOffset = dx * a.direction[1] - dy * a.direction[0];
  }
  // 2. A lost route, or a line for another path (the world changed under
  // the driver), gives no control.
  if (route.lost || !path || pathInfo.nodeCount != path->nodeCount || route.node >= pathInfo.nodeCount) return;
  const int N = path->nodeCount;

  // 3. Finished.
  if (c->finished) {
    mode = AI_MODE_STOP;
    Stop();
    return;
  }

  // 4. Stuck and damage tests.
  if ((clock & 127) == 0) {
    if (IsStuck(c->position)) {
      route.node = c->follower.node;
      if (c->controls[CONTROL_REPLACE] == 0) {
        // The value 0.5 is the cosine of 60 degrees: a car tilted further than that cannot drive
        // itself free and asks to be replaced.
        if (c->orientation.m[8] >= 0.5f && ShiftRuleOf(c) == 0) StartRecovery();
        else c->controls[CONTROL_REPLACE] = 1;
      }
      return;
    }
    if (!MultiplayerActive && mode != AI_MODE_REPAIR) {
      for (int i = 0; i < c->wheelCount; ++i) {
        if (!WheelDamaged(c, c->wheels[i])) continue;
        AddMessage("AI REPAIR", &ColourLightGrey);
        mode = AI_MODE_REPAIR;
        Stop();
        return;
      }
    }
  }

  // 5. Into gear.
  c->controls[CONTROL_SHIFT_UP] = 0;
  // Gear numbers start at 0, in which Recover runs; driving needs 2 or more. The control is
  // pressed while its latch is free, so a held press does not count again.
  if (c->targetGear < 2) {
    if (ShiftRuleOf(c) == 0) {
      if (!c->upLatch) c->controls[CONTROL_SHIFT_UP] = 1;
    } else {
      if (!c->downLatch) c->controls[CONTROL_SHIFT_DOWN] = 1;
    }
    return;
  }

  const int carNode = c->follower.node >= 0 && c->follower.node < N ? c->follower.node : route.node;

  // 6. Traffic.
  if (!(path->flags & 2)) {
    conflict = 0;
    barrierAhead = 0;
    // The value 200 stands for no limit; AvoidTraffic lowers both caps with fmin, so the slowest
    // car in the way decides.
    speedCap = 200.0f;
    followCap = 200.0f;
    // The free band of offsets from the line. A heeds cars beside this one that reach ahead of its
    // centre and is used at a barrier; B heeds cars overlapping any part of its length. Bounds of
    // 256 m mean nobody is there.
    float lowA = -256.0f, upA = 256.0f, lowB = -256.0f, upB = 256.0f;
    const Vec3 forward = ForwardAxis(c);
    const float lineOffset = pathInfo.nodes[route.node].offset;
    const int slots = session ? (session->slotCount < MAX_DRIVER_SLOTS ? session->slotCount : MAX_DRIVER_SLOTS) : 0;
    for (int i = 0; i < slots; ++i) {
      DriverSlot& slot = session->slots[i];
      Car* o = slot.car;
      if (slot.ai == this || !o || o == c) continue;
      const int on = o->follower.node;
      if (on >= 0 && (on == carNode || on == WrapNode(carNode + 1, N) || on == WrapNode(carNode - 1, N))) {
        const float d = Dot(FixedDifference(o->position, c->position), forward);
        // The wanted distance between centres: half widths of 0.9 m each give 2.52 m. With the
        // other car on the right and 2 m right of the line, the upper bound is 2 - 2.52 = -0.52 m.
        const float clearance = (c->maxX + o->maxX) * 1.4f;
        const float rel = o->lateral - lineOffset;
        if (d < c->maxY - o->minY) {
          if (-d < o->maxY) {
            if (o->lateral > c->lateral) upA = std::fmin(upA, rel - clearance);
            else lowA = std::fmax(lowA, rel + clearance);
          }
          if (-d < o->maxY - c->minY) {
            if (o->lateral > c->lateral) upB = std::fmin(upB, rel - clearance);
            else lowB = std::fmax(lowB, rel + clearance);
          }
        }
      }
      AiCarEntry& entry = traffic[i];
      // Spreads out the closer look: a distant car is checked again after 100 steps, a near one
      // after 10 or on the next. Until then its entry keeps the last decision.
      if (--entry.countdown < 1) {
        const Vec3 offset = FixedDifference(o->position, c->position);
        otherOffset[0] = offset.x;
        otherOffset[1] = offset.y;
        otherOffset[2] = offset.z;
        otherDistance = Length(offset);
        if (otherDistance >= AI_TRAFFIC_DISTANCE) {
          entry.passing = 0;
          entry.countdown = 100;
        } else {
          trafficIndex = i;
          AvoidTraffic(o);
        }
      }
    }
    // The passing lines wanted must agree in side.
    int passing = 0;
    // Takes the widest offset when all lie on one side: 1.2 and 2.0 give 2.0, but 1.2 and -2.0 are
    // a conflict.
    if (!conflict) {
      float merged = 0.0f;
      for (const AiCarEntry& entry : traffic) {
        if (!entry.passing) continue;
        if (!passing) {
          merged = entry.offset;
          passing = 1;
        } else if (merged * entry.offset <= 0.0f) {
          conflict = 1;
          break;
        } else {
          merged = merged > 0.0f ? std::fmax(merged, entry.offset) : std::fmin(merged, entry.offset);
        }
      }
      if (conflict) passing = 0;
      if (passing) targetOffset = merged;
    }
    pullIn = 0;
    if (targetOffset != 0.0f) {
      int ahead = LookAhead(carNode, targetOffset, c->speed, 2.0f);
      // An answer of 1 means that the outer limits would be crossed and passing is given up as a
      // conflict. With 2 it is just the road edge, so the car returns to the line somewhat faster.
      if (ahead == 1) {
        barrierAhead = 1;
        for (AiCarEntry& entry : traffic)
          if (entry.passing) entry.passing = 0, conflict = 1;
        passing = 0;
      } else if (ahead == 2) {
        pullIn = 1;
        for (AiCarEntry& entry : traffic) entry.passing = 0;
        passing = 0;
      }
    }
    // An agreed passing line lifts the cap set while looking for one. The followCap is kept apart
    // so that it survives this.
    if (!conflict) speedCap = 200.0f;
    // Close behind a car it is not faster than, the driver keeps below its
    // speed: without this it would push a slower or standing car along.
    speedCap = std::fmin(speedCap, followCap);
    float rate = 0.08f;
    if (barrierAhead) {
      // With a barrier ahead and another car occupying the line, the car holds its place beside it
      // and brakes towards 0 rather than squeezing in.
      if (lowA > 0.0f || upA < 0.0f) {
        targetOffset = lowA > 0.0f ? lowA : upA;
        conflict = 1;
        speedCap = 0.0f;
      } else {
        targetOffset = 0.0f;
      }
    } else if (!passing) {
      if (lowB > 0.0f) targetOffset = lowB;
      else if (upB < 0.0f) targetOffset = upB;
      else {
        targetOffset = 0.0f;
        rate = pullIn ? 0.03f : 0.01f;
      }
    }
    // Moves a limited distance per step: 2 m take 25 steps at 0.08, but 200 at the 0.01 of an
    // ordinary return to the line.
    currentOffset += Clamp(targetOffset - currentOffset, -rate, rate);
  }

  // 7.
  c->controls[CONTROL_HANDBRAKE] = 0;
  targetThrottle = 0.0f;

  // 8. Prediction.
  const float T = lookAhead;
  // The mean velocity over the next T seconds, assuming steady acceleration. At 40 m/s with 5 m/s²
  // and T = 0.4 it is 41 m/s, so the predicted point P lies 16.4 m ahead.
  const Vec3 vm = c->velocity + c->accelerationFilter * (0.5f * T);
  FixedVector P;
  P.x = FixedAdd(c->position.x, RoundToInt((double)(T * vm.x) * 65536.0));
  P.y = FixedAdd(c->position.y, RoundToInt((double)(T * vm.y) * 65536.0));
  P.z = FixedAdd(c->position.z, RoundToInt((double)(T * vm.z) * 65536.0));

  // 9. Node tracking.
  const bool closed = (path->flags & PATH_CLOSED) != 0;
  // How far P lies past node i in the direction of the path; negative when it is still short of
  // it.
  auto along = [&](int i) {
    const PathNode& node = path->nodes[i];
    return ToMetres(FixedSub(P.x, node.position.x)) * node.direction[0] +
           ToMetres(FixedSub(P.y, node.position.y)) * node.direction[1];
  };
  int n = route.node;
  int k = WrapNode(n + 1, N);
  float sk = along(k);
  // The route follows P, not the car, and advances one node per call. If P is past the next node
  // as well, the rest waits for the next call. The end of an open path stops the driver.
  if (sk > 0.0f) {
    ++n;
    if (!closed && n >= N - 1) {
      route.node = N - 1;
      mode = AI_MODE_STOP;
      Stop();
      return;
    }
    if (n >= N) n = 0;
    route.node = n;
    k = WrapNode(n + 1, N);
    sk = along(k);
    if (sk > 0.0f) return;
  }
  float sn = along(n);
  if (sn < 0.0f) {
    if (n == 0 && !closed) {
      mode = AI_MODE_STOP;
      Stop();
      return;
    }
    k = n;
    sk = sn;
    n = WrapNode(n - 1, N);
    route.node = n;
    sn = along(n);
  }

  // 10. The line here.
  float f = 0.0f;
  // The fraction of the way from n to k: sn = 3 and sk = -5 give 3 / 8 = 0.375. Nearly equal
  // values would divide by almost 0 and count as 0.
  if (std::fabs(sn - sk) > 0.001f) f = Clamp(sn / (sn - sk), 0.0f, 1.0f);
  AiPathNode here;
  PathInfo::InterpolateNode(&here, pathInfo.nodes[n], pathInfo.nodes[k], f);
  const float V = here.speed, curvature = here.curvature, mu = here.surfaceGrip;
  const Vec3 D = {here.direction[0], here.direction[1], here.direction[2]};

  // 11. Motion and slope.
  const float vmLength = Length(vm);
  const Vec3 u = vmLength > 0.001f ? vm * (1.0f / vmLength) : ForwardAxis(c);
  const AiPathNode& an = pathInfo.nodes[n];
  const AiPathNode& ak = pathInfo.nodes[k];
  const float hx = ToMetres(FixedSub(ak.x, an.x)), hy = ToMetres(FixedSub(ak.y, an.y));
  const float horizontal = std::sqrt(hx * hx + hy * hy);
  const float slope = horizontal > 0.0f ? ToMetres(FixedSub(ak.z, an.z)) / horizontal : 0.0f;

  // 12.
  if (c->follower.node == -1 || mode == AI_MODE_STOP) {
    targetBrake = 1.0f;
    targetThrottle = 0.0f;
    targetSteering = 0.0f;
    return;
  }

  // 13. Speed.
  const float speed = c->speed;
  const float W = std::fmin(speedCap, V);
  // The speed to gain within T, plus what slope and drag take meanwhile. For 28 to 30 m/s, T =
  // 0.4, slope 0.05 and drag 0.0005 it is 2 + 0.196 + 0.157 = 2.35.
  const float need = (W - speed) + slope * T * G + speed * speed * DragPerMass(c) * T;
  if (need <= 0.0f) {
    targetThrottle = 0.0f;
    targetBrake = maxBraking > 0.0f ? std::fmin(1.0f, (-need / T) / maxBraking) : 1.0f;
  } else {
    targetBrake = 0.0f;
    const float force = need * c->mass / T;
    const CarEngine& e = c->engine;
    const float w = e.engineSpeed;
    // Torque times engine speed is power, and power over road speed is force. The speed counts as
    // at least 1 so that a standing car does not divide by 0.
    const float available =
        (e.FrictionTorque(w) + (1.0f + e.boost) * e.TorqueCurve(w)) * c->drivetrainEfficiency * w / std::fmax(speed, 1.0f);
    targetThrottle = available < 0.001f ? 1.0f : std::fmin(1.0f, force / available);
  }

  // 14.
  LimitWheelSlip(c, AiLevelFactor[level], &targetBrake, &targetThrottle, D);

  // 15. Steering (angles positive to the left).
  const float px = ToMetres(FixedSub(P.x, here.x)), py = ToMetres(FixedSub(P.y, here.y));
  // Positive when P is too far right: 1.5 m right of the line with a wanted offset of 0.5 leaves 1
  // m. A is likewise positive when the car travels to the right of the line's direction, so both
  // ask for a turn to the left.
  const float E = (px * D.y - py * D.x) - currentOffset;
  const float A = u.x * D.y - u.y * D.x;
  const Vec3 R = RightAxis(c);
  const Vec3 F = ForwardAxis(c);
  const Vec3 omega = c->AngularVelocity();
  // Turning adds a sideways speed at the front axle. Its direction of travel, beta, is the wheel
  // angle at which the front tyres would not slip at all.
  const float kFront = (c->axlePositions[1] - c->centreOfMass.y) * omega.z;
  float vx = c->velocity.x - kFront * R.x, vy = c->velocity.y - kFront * R.y;
  const float v2 = vx * vx + vy * vy;
  if (v2 < 0.01f) {
    targetSteering = 0.0f;
    return;
  }
  const float vl = std::sqrt(v2);
  vx /= vl;
  vy /= vl;
  const float beta = SafeAsin(F.x * vy - F.y * vx);
  float m = 0.0f;
  for (int i = 0; i < c->wheelCount; ++i)
    if (c->wheels[i].axle == 1) m = std::fmax(m, c->wheels[i].slipLimit);
  // The slip angle at the front tyres' limit. Holding the wheels within alpha of beta keeps the
  // steering from asking for more than they can grip.
  const float alpha = (float)DetAtan2(m, 1.0);
  Vec3 F2 = F;
  const float omegaLength = Length(omega);
  // The forward axis as the present rotation will have turned it after T seconds; a rotation too
  // small to have a usable axis is skipped.
  if (omegaLength * T > 1e-5f) F2 = MatMul(AxisAngleMatrix(omega * (1.0f / omegaLength), omegaLength * T), F);
  const float gamma = SafeAsin(F2.x * u.y - F2.y * u.x);
  lookAhead = std::fmax(0.1f, AI_LOOKAHEAD_PER_SPEED * speed);
  const float G1 = Dot(u, D) * AI_STEER_OFFSET_GAIN * E;
  const float G2 = AI_STEER_HEADING_GAIN * A;
  // The tyres' slip angle at this corner's grip use, turned into the bend
  // (curvature and angles both positive to the left).
  const float theta = mu > 0.0f ? (curvature * V * V / (mu * G)) * m : 0.0f;
  const float ct = (float)DetCos(theta), st = (float)DetSin(theta);
  const Vec3 D2 = {D.x * ct - D.y * st, D.x * st + D.y * ct, D.z};
  const float G3 = -AI_STEER_AXIS_GAIN * Dot(D2, R);
  const float lock = SteeringLock(c);
  if (c->wheelCount == 2) {
    targetSteering = Clamp(-(Clamp(G2 + G1, -0.05f, 0.05f) / lock), -1.0f, 1.0f);
  } else {
    // The sign changes because angles are positive to the left and the control to the right: 0.1
    // radians left with a lock of 0.5 gives -0.2.
    targetSteering = Clamp(-(Clamp(G3 + G2 + G1 + gamma, beta - alpha, beta + alpha) / lock), -1.0f, 1.0f);
  }

  // 16. Statistics.
  if (c->mass > 0.0f) {
    float grip = 0.0f;
    for (int i = 0; i < c->wheelCount; ++i) {
      const Wheel& w = c->wheels[i];
      grip += w.slip > w.slipLimit ? w.load * w.curveFactor : w.load;
    }
    gripSum += grip / c->mass;
    ++gripCount;
  }
  // Slow driving is left out, since its small slip would look like grip to spare.
  if (speed > V * 0.5f) {
    float worst = 0.0f;
    bool contact = false;
    for (int a = 0; a < 2; ++a) {
      float weighted = 0.0f, loads = 0.0f;
      for (int i = 0; i < c->wheelCount; ++i) {
        const Wheel& w = c->wheels[i];
        if ((w.axle == 1 ? 1 : 0) != a) continue;
        loads += w.load;
        if (w.tyreInContact) {
          contact = true;
          // Limits what one wheel can add. A wheel off the ground counts as exactly at its limit,
          // and the axle with the higher average is the one recorded.
          weighted += Clamp(w.slipLimit > 0.0f ? w.slip / w.slipLimit : 1.5f, 0.5f, 1.5f) * w.load;
        } else {
          weighted += w.load;
        }
      }
      if (loads <= 0.001f) continue;
      worst = std::fmax(worst, weighted / loads);
    }
    if (contact) {
      slipSum += worst;
      ++slipCount;
    }
  }

  // 17.
  if (c->follower.node != learningNode) LearnAtNode();
}

// Blends the averages gathered since the last node into both the node left and the node reached,
// then starts new sums. The first call after a reset has no earlier node and just clears them.
void AIDriver::LearnAtNode() {
  Car* c = car;
  const int node = c->follower.node;
  if (gripCount != 0 && learningNode >= 0 && learningNode < pathInfo.nodeCount && node >= 0 &&
      node < pathInfo.nodeCount) {
    const float factor = AiLevelFactor[skillLevel];
    const float g = gripSum / (float)gripCount * AI_LEARN_GAIN * factor;
    AiPathNode* nodes[2] = {&pathInfo.nodes[learningNode], &pathInfo.nodes[node]};
    AiPathNode& A = *nodes[0];
    if (c->wheelCount == 4) {
      const Wheel* w = c->wheels;
      // The cross product of the two diagonals between the contact points is the normal of the
      // road under the car. Its sideways part, positive to the right, is blended in by a fifth.
      Vec3 normal = Cross(w[2].contactPoint - w[1].contactPoint, w[3].contactPoint - w[0].contactPoint);
      const float length = Length(normal);
      if (length > 0.0f) {
        normal = normal * (1.0f / length);
        A.banking = 0.8f * A.banking + 0.2f * (A.direction[1] * normal.x - A.direction[0] * normal.y);
      }
    }
    for (AiPathNode* p : nodes) {
      const float rate = g > p->grip ? AI_LEARN_UP : AI_LEARN_DOWN;
      p->grip = rate * g + (1.0f - rate) * p->grip;
    }
    if (slipCount != 0) {
      const float s = slipSum / (float)slipCount;
      if (s > 0.001f) {
        // Below 1 the tyres slipped more than the level allows. With factor 1, s = 1.25 gives q =
        // 0.8 and a step of 1 - 0.2 * AI_LEARN_DOWN; s = 0.8 gives 1 + 0.25 * AI_LEARN_UP. Full
        // braking instead takes a fixed small cut.
        float q = factor / s;
        if (targetBrake == 1.0f) q = 1.0f - AI_LEARN_DOWN * 0.5f;
        else if (q <= 1.0f) q = 1.0f + (std::fmax(q, 0.5f) - 1.0f) * AI_LEARN_DOWN;
        else q = 1.0f + (std::fmin(q, 1.5f) - 1.0f) * AI_LEARN_UP;
        // Comes after the update of grip, which is the upper bound and wins over the lower bound
        // of 0.1.
        for (AiPathNode* p : nodes) p->longGrip = std::fmin(std::fmax(q * p->longGrip, 0.1f), p->grip);
      }
    }
  }
  gripCount = slipCount = 0;
  gripSum = slipSum = 0.0f;
  learningNode = node;
}

// Decides how to deal with one car: ignore it for a while, follow it or pass it. Drive must first
// set trafficIndex, otherOffset and otherDistance for that car.
void AIDriver::AvoidTraffic(Car* o) {
  Car* c = car;
  AiCarEntry& entry = traffic[trafficIndex];
  TrackPath* path = CurrentWorld ? CurrentWorld->currentPath : nullptr;
  const int N = path ? path->nodeCount : 0;
  const int carNode = c->follower.node >= 0 ? c->follower.node : route.node;
  // Takes the short way round the loop: with 200 nodes, a car at 3 seen from 198 gives -195, which
  // becomes 5 nodes ahead.
  int dn = o->follower.node - c->follower.node;
  if (dn > N / 2) dn -= N;
  else if (dn < -(N / 2)) dn += N;
  const Vec3 offset = {otherOffset[0], otherOffset[1], otherOffset[2]};
  if (N <= 0 || carNode < 0 || carNode >= pathInfo.nodeCount || dn < 0 || Dot(c->velocity, offset) <= 0.0f ||
      dn >= AI_TRAFFIC_NODE_WINDOW) {
    entry.passing = 0;
    entry.countdown = 100;
    return;
  }
  const float own = c->speed, other = o->speed;
  // A car that is not slower cannot be passed. When it is close, followCap holds this one below
  // its speed and the entry is checked again on the next step.
  if (own <= other + 0.001f) {
    entry.passing = 0;
    if (otherDistance >= AI_BEHIND_GAP) {
      entry.countdown = 10;
    } else {
      followCap = std::fmin(followCap, other - AI_BEHIND_MARGIN);
      entry.countdown = 0;
    }
    return;
  }
  const float dv = own - other;
  const float gap = otherDistance - AI_BEHIND_GAP;
  const float clearance = (c->halfWidth + o->halfWidth) * 1.4f;
  if (std::fabs(o->lateral - c->lateral) > clearance) {
    entry.countdown = 10;
    return;
  }
  if (gap >= 0.0f) {
    // Compares the time needed to shed the speed difference with the time until the gap closes. At
    // 10 m/s faster with 10 m/s² of braking that is 1 s; a gap of 30 m leaves 3 s, so there is no
    // need to act yet.
    const float decel = AI_BRAKE_GRIP * G + own * own * downforceRatio * G;
    float t = dv / decel, r = dv;
    const float dv2 = dv - o->gForces.y * G * t;
    if (std::fabs(dv2) > 0.001f) {
      t = dv2 / decel;
      r = dv2;
    }
    if (t < gap / r) {
      entry.countdown = 10;
      return;
    }
  }
  // The speed to follow it at holds while a passing line is sought; a
  // passing line that agrees with the others' lifts it again.
  const float follow = other - AI_BEHIND_MARGIN;
  speedCap = std::fmin(speedCap, follow);
  const float T2 = std::fmin(12.0f, otherDistance / dv);
  const float rel = o->lateral - pathInfo.nodes[carNode].offset;
  // Tries first the side on which this car already is: with the other car to the right, it passes
  // on the left.
  const float first = o->lateral > c->lateral ? rel - clearance : rel + clearance;
  const float second = o->lateral > c->lateral ? rel + clearance : rel - clearance;
  for (float candidate : {first, second}) {
    if (CheckPassingLine(carNode, candidate, own, std::fmax(T2, 2.0f)) == 2) {
      entry.passing = 1;
      entry.offset = candidate;
      entry.countdown = 0;
      return;
    }
  }
  entry.passing = 0;
  // The conflict keeps Drive from lifting speedCap, so the car slows down behind the other.
  conflict = 1;
  speedCap = std::fmin(speedCap, follow);
  entry.countdown = 0;
}

namespace {

// The walk of LookAhead and CheckPassingLine: from the node after start,
// at most once round the nodes (a second round meets the same nodes and
// offsets and would only loop where the distances are 0). Returns 1 when
// the line crosses what stops the walk (outer limits, or road edges with
// edgesStop), else 2 when a road edge was crossed, else 3; with edgesStop
// the answer is 1 or 2.
int WalkLine(const PathInfo& info, const TrackPath* path, float halfWidth, int start, float o, float budget,
             bool edgesStop) {
  const int N = path ? path->nodeCount : 0;
  // Without usable data the walk answers as if nothing were in the way.
  if (N <= 0 || info.nodeCount != N || start < 0 || start >= N) return edgesStop ? 2 : 3;
  float time = 0.0f;
  bool edge = false;
  int previous = start;
  for (int step = 0; step < N; ++step) {
    const int i = previous + 1 >= N ? 0 : previous + 1;
    const PathNode& node = path->nodes[i];
    const float a = info.nodes[i].offset;
    // Both sides of the car with a margin of 0.8 m, measured across the path. With a line at 2, an
    // offset of 1 and a half width of 0.9 the car needs 1.3 to 4.7.
    const float left = o - halfWidth - 0.8f + a, right = o + halfWidth + 0.8f + a;
    const bool crossesEdge = left < node.leftEdge || right > node.rightEdge;
    if (edgesStop ? crossesEdge : (left < node.leftLimit || right > node.rightLimit)) return 1;
    if (crossesEdge) edge = true;
    const PathNode& from = path->nodes[previous];
    const float dx = ToMetres(FixedSub(node.position.x, from.position.x));
    const float dy = ToMetres(FixedSub(node.position.y, from.position.y));
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Time runs at the line's own speeds, not at the speed the callers pass in.
    const float v = info.nodes[i].speed;
    if (v > 0.0f) time += distance / v;
    else if (distance > 0.0f) return edgesStop ? 2 : edge ? 2 : 3;   // a standing node: no time is enough
    if (time > budget) return edgesStop ? 2 : edge ? 2 : 3;
    previous = i;
  }
  return edgesStop ? 2 : edge ? 2 : 3;
}

}  // namespace

// Walks with the outer limits as the stop, so it can tell a barrier (1) from a mere road edge (2)
// or a free way (3).
int AIDriver::LookAhead(int start, float offset, float speed, float budget) {
  (void)speed;
  return WalkLine(pathInfo, CurrentWorld ? CurrentWorld->currentPath : nullptr, car->halfWidth, start, offset, budget,
                  false);
}

// Stricter than LookAhead: leaving the road at all gives 1, and 2 means that the passing line is
// clear.
int AIDriver::CheckPassingLine(int start, float offset, float speed, float budget) {
  (void)speed;
  return WalkLine(pathInfo, CurrentWorld ? CurrentWorld->currentPath : nullptr, car->halfWidth, start, offset, budget,
                  true);
}

// Stuck means that the three earlier samples all lie within 0.125 m of the new one. At one sample
// per 128 steps that covers 384 steps. A positive answer starts the samples afresh.
int AIDriver::IsStuck(const FixedVector& position) {
  for (int i = 0; i < 3; ++i) {
    stuckSamples[i][0] = stuckSamples[i + 1][0];
    stuckSamples[i][1] = stuckSamples[i + 1][1];
  }
  stuckSamples[3][0] = position.x;
  stuckSamples[3][1] = position.y;
  for (int i = 0; i < 3; ++i) {
    // The difference of two 32-bit positions may not fit 32 bits, hence the wider type.
    const int64_t dx = (int64_t)stuckSamples[i][0] - position.x, dy = (int64_t)stuckSamples[i][1] - position.y;
    // Far apart on either axis has moved; the length is only taken of
    // differences that fit.
    if (dx >= 8192 || dx <= -8192 || dy >= 8192 || dy <= -8192) return 0;
    if (IntLength2((int32_t)dx, (int32_t)dy) >= 8192) return 0;
  }
  ResetStuckSamples();
  return 1;
}

void AIDriver::ResetStuckSamples() {
  for (int i = 0; i < 4; ++i) {
    // Spaced 8192 apart so that the first call after a reset cannot find all three older samples
    // close to one position.
    stuckSamples[i][0] = 8192 * i;
    stuckSamples[i][1] = 0;
  }
}

void AIDriver::StartRecovery() {
  mode = AI_MODE_RECOVER;
  recoveryDone = 0;
  targetSteering = targetThrottle = targetOffset = 0.0f;
  car->controls[CONTROL_SHIFT_UP] = 0;
  car->controls[CONTROL_SHIFT_DOWN] = !car->downLatch && car->gear > 0 ? 1 : 0;
}

void AIDriver::EndRecovery() {
  mode = AI_MODE_DRIVE;
  recoveryDone = 0;
  targetSteering = targetThrottle = targetOffset = 0.0f;
  car->controls[CONTROL_SHIFT_UP] = !car->upLatch && car->gear < 2 ? 1 : 0;
  car->controls[CONTROL_SHIFT_DOWN] = 0;
}

// First shifts down to gear 0, then uses half throttle until the car points roughly along the
// path, then brakes. Below 0.5 m/s it hands back to Drive.
void AIDriver::Recover() {
  Car* c = car;
  if (route.node < 0) {
    EndRecovery();
    return;
  }
  c->controls[CONTROL_SHIFT_DOWN] = 0;
  if (c->gear > 0) {
    if (!c->downLatch) c->controls[CONTROL_SHIFT_DOWN] = 1;
    return;
  }
  TrackPath* path = CurrentWorld ? CurrentWorld->currentPath : nullptr;
  const int node = path && c->follower.node >= 0 && c->follower.node < path->nodeCount ? c->follower.node : -1;
  RaceSession* session = CurrentRaceSession;
  if (((session ? session->stepClock : 0) & 127) == 0) {
    // Stuck in this direction too, so driving forwards is tried again.
    if (IsStuck(c->position)) {
      EndRecovery();
      return;
    }
    if (node >= 0) {
      const float* d = path->nodes[node].direction;
      const float fx = c->orientation.m[1], fy = c->orientation.m[4];
      const float dot = fx * d[0] + fy * d[1];
      // Compares the cosine with 0.5 without dividing: true when car and path directions are less
      // than 60 degrees apart.
      if (dot > 0.0f && dot > 0.5f * std::sqrt(fx * fx + fy * fy) * std::sqrt(d[0] * d[0] + d[1] * d[1]))
        recoveryDone = 1;
    }
  }
  targetBrake = recoveryDone ? 1.0f : 0.0f;
  targetThrottle = recoveryDone ? 0.0f : 0.5f;
  if (c->speed < 0.5f) {
    targetSteering = 0.0f;
    if (recoveryDone) EndRecovery();
    return;
  }
  if (node < 0) return;
  const float* d = path->nodes[node].direction;
  // The early return below 0.5 m/s keeps this division away from 0.
  const float ux = c->velocity.x / c->speed, uy = c->velocity.y / c->speed;
  targetSteering = Clamp((d[1] * ux - d[0] * uy) * AI_STEER_HEADING_GAIN / -SteeringLock(c), -1.0f, 1.0f);
}

void AIDriver::Stop() {
  Car* c = car;
  uint16_t* controls = c->controls;
  const int rule = ShiftRuleOf(c);
  if (rule != 0 && c->speed < 2.0f) {
    // Sets the control only if it was 0 before, so it is pressed and released on alternate calls
    // and each press can count as a new shift.
    controls[CONTROL_SHIFT_DOWN] = c->gear > 2 && controls[CONTROL_SHIFT_DOWN] == 0 ? 1 : 0;
    controls[CONTROL_SHIFT_UP] = c->gear == 2 && controls[CONTROL_SHIFT_UP] == 0 ? 1 : 0;
  } else if (rule == 0 && c->speed < 5.0f) {
    controls[CONTROL_SHIFT_DOWN] = c->gear > 1 && controls[CONTROL_SHIFT_DOWN] == 0 ? 1 : 0;
    controls[CONTROL_SHIFT_UP] = c->gear < 1 && controls[CONTROL_SHIFT_UP] == 0 ? 1 : 0;
  }
  targetThrottle = 0.0f;
  // Once the car stands, the handbrake takes over from the brake pedal.
  if (c->speed < 0.05f) {
    targetBrake = 0.0f;
    controls[CONTROL_HANDBRAKE] = 65535;
  } else {
    targetBrake = 1.0f;
  }
}

void AIDriver::ApplyControls(float dt) {
  Car* c = car;
  uint16_t* controls = c->controls;
  if (c->wheelCount == 2) targetThrottle = std::fmin(targetThrottle, 0.5f);
  const float throttle = controls[CONTROL_THROTTLE] / 65536.0f;
  const float brake = controls[CONTROL_BRAKE] / 65536.0f;
  if (c->engine.engineSpeed > c->engine.revLimit) targetThrottle = 0.0f;
  // A pedal travels its full way in a tenth of a second: with dt = 0.01 it moves by 0.1 per call.
  const float step = 10.0f * dt;
  // The throttle waits until the brake is fully off, just as the brake below waits for the
  // throttle, so the two are not applied together.
  if (brake == 0.0f) {
    float value = Clamp(throttle + Clamp(targetThrottle - throttle, -step, step), 0.0f, 1.0f);
    controls[CONTROL_THROTTLE] = (uint16_t)RoundToInt((double)(value * 65535.0f));
  }
  // The brake moves only while the throttle is off, as it stands after its
  // own move: from both off, only the throttle rises.
  if (controls[CONTROL_THROTTLE] == 0) {
    float value = Clamp(brake + Clamp(targetBrake - brake, -step, step), 0.0f, 1.0f);
    controls[CONTROL_BRAKE] = (uint16_t)RoundToInt((double)(value * 65535.0f));
  }
  const float steering = ((float)controls[CONTROL_STEER] - 32768.0f) / 32767.0f;
  const float turn = steeringRate * dt;
  const float value = Clamp(steering + Clamp(targetSteering - steering, -turn, turn), -1.0f, 1.0f);
  // Centre is 32768, with -1 at 1 and 1 at 65535; a value of -0.2 becomes 26215.
  controls[CONTROL_STEER] = (uint16_t)(RoundToInt((double)(value * 32767.0f)) + 32768);
}
