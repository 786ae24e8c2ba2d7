#include "vehicle/physicslist.h"

#include <cmath>
#include <cstdlib>

#include "state/gamestate.h"
#include "core/messages.h"
#include "state/racesession.h"
#include "vehicle/car.h"
#include "vehicle/physicsobject.h"
#include "vehicle/vehicleglobals.h"
#include "world/layout.h"
#include "world/path.h"
#include "world/placedobject.h"
#include "world/world.h"

namespace {

constexpr float STEP_SECONDS = 0.01f;
// The list warns again once it has shrunk to this many objects.
constexpr int REARM_COUNT = 24;
// Plain objects leave the simulation outside this height band (Fixed).
constexpr Fixed LOWEST_HEIGHT = -20 * 65536;
constexpr Fixed HIGHEST_HEIGHT = 80 * 65536;
// Retirement: counts of 100 steps after which a displaced object leaves,
// and how near (in x and in y) a listed object keeps it from returning.
constexpr int RETIRE_COUNT = 8;
constexpr int64_t RETURN_DISTANCE = 100 * 65536;

// Serves a car's re-place request.
void ReplaceCar(Car* car) {
  if (!car->CanBeReplaced()) return;
  if (!MultiplayerActive) car->Repair();
  PathFollower* follower = &car->follower;
  const TrackPath* path = follower->path;
  // A follower whose node is not one of its path's (the path was changed
  // under it) cannot say where the road is: as lost.
  bool lost = PathFollower::IsLost(follower, car->position) || !path || !path->nodes || follower->node < 0 ||
              follower->node >= path->nodeCount;
  if (lost) {
    car->ResetAtPosition(car->Heading(), 1, 0);
  } else {
    PathNode halfway(path->nodes[follower->node], path->nodes[follower->NextNode()], 0.5f);
    car->KeepInsidePath(halfway);
  }
  // The engine is reset as for a car put on the track, and left running:
  // a re-placed car drives on (an AI driver has no ignition key to turn).
  car->engine.ResetState();
  car->engine.Start();
  // The car stands in neutral again: a neutral the driver shifted into
  // before ends here, and the automatic gears pull away from it.
  car->handNeutral = 0;
}

// The wake of every other car of the race that reaches car a.
void GatherWake(Car* a) {
  RaceSession* session = CurrentRaceSession;
  if (!session) return;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    Car* b = session->slots[i].car;
    if (!b || b == a || !b->enabled) continue;
    if (!(fabsf(b->wakeAxis.z) < 0.5f)) continue;
    Vec3 d = FixedDifference(a->predictedPosition, b->predictedPosition);
    float along = Dot(d, b->wakeAxis);
    if (!(along > b->wakeBackwardLength && along < b->wakeForwardLength)) continue;
    float lateral = fabsf(d.x * b->wakeAxis.y - d.y * b->wakeAxis.x);
    if (!(lateral < b->wakeHalfWidth)) continue;
    float length = along > 0.0f ? b->wakeForwardLength : b->wakeBackwardLength;
    float alongShare = along / length, lateralShare = lateral / b->wakeHalfWidth;
    float q = alongShare * alongShare + lateralShare * lateralShare;
    if (!(q < 1.0f)) continue;
    float weight = (1.0f - q) * b->wakeFactor;
    a->airVelocitySum += b->velocity * weight;
    a->wakeWeight += weight;
  }
}

void TakeOut(PhysicsList* list, int index) {
  list->objects[index] = list->objects[--list->count];
  list->objects[list->count] = nullptr;
}

// Once a second of race time: displaced objects retire after 8 counts and
// go back to their places once nobody is near.
void RetireAndReturn(PhysicsList* list, World* world) {
  for (int m = 0; m < world->movableCount; ++m) {
    PlacedObject* object = world->movable[m];
    if (!object->displaced || !object->body) continue;
    if (!object->retired) {
      PhysicsObject* body = object->body;
      if (++body->restCounter < RETIRE_COUNT) continue;
      object->retired = 1;
      int index = PhysicsList::Find(list, body);
      if (index >= 0) TakeOut(list, index);
      if (!body->awake) world->GridRemove(object);
      continue;
    }
    bool someoneNear = false;
    for (int i = 0; i < list->count && !someoneNear; ++i) {
      int64_t dx = std::llabs((int64_t)list->objects[i]->position.x - object->x);
      int64_t dy = std::llabs((int64_t)list->objects[i]->position.y - object->y);
      someoneNear = (dx > dy ? dx : dy) < RETURN_DISTANCE;
    }
    if (someoneNear) continue;
    object->ReleaseBody();
    object->BuildBody();
    if (object->body) world->GridInsert(object);
    object->displaced = 0;
    object->retired = 0;
  }
}

}  // namespace

void PhysicsList::MakeCurrent(PhysicsList* list) { CurrentPhysicsList = list; }
void PhysicsList::ClearCurrent() { CurrentPhysicsList = nullptr; }

void PhysicsList::Clear(PhysicsList* list) {
  list->count = 0;
  for (PhysicsObject*& object : list->objects) object = nullptr;
  list->warningArmed = 1;
}

void PhysicsList::FillFromRace(PhysicsList* list) {
  Clear(list);
  RaceSession* session = CurrentRaceSession;
  if (!session) return;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (session->slots[i].car) list->objects[list->count++] = session->slots[i].car;
}

int PhysicsList::Add(PhysicsList* list, PhysicsObject* object) {
  if (list->count >= MAX_PHYSICS_OBJECTS) return 0;
  list->objects[list->count++] = object;
  return 1;
}

int PhysicsList::Remove(PhysicsList* list, PhysicsObject* object) {
  int index = Find(list, object);
  if (index < 0) return 0;
  for (int i = index; i + 1 < list->count; ++i) list->objects[i] = list->objects[i + 1];
  list->objects[--list->count] = nullptr;
  return 1;
}

int PhysicsList::Find(const PhysicsList* list, const PhysicsObject* object) {
  for (int i = 0; i < list->count; ++i)
    if (list->objects[i] == object) return i;
  return -1;
}

void PhysicsList::Step(PhysicsList* list, int flag) {
  const float dt = STEP_SECONDS;
  World* world = CurrentWorld;

  // Re-place requests and step preparation.
  for (int i = 0; i < list->count; ++i) {
    PhysicsObject* object = list->objects[i];
    if (object->TypeId() == PHYSICS_CAR) {
      Car* car = static_cast<Car*>(object);
      // The control record's re-place word: the driver (player or AI)
      // sets it for one step; it is served or lost here.
      if (car->controls[CONTROL_REPLACE]) {
        ReplaceCar(car);
        car->controls[CONTROL_REPLACE] = 0;
      }
    }
    object->CollideWithTrack(dt);
  }

  // Broad phase: resting world objects near the objects listed so far join.
  if (world) {
    int sources = list->count;
    for (int s = 0; s < sources; ++s) {
      PhysicsObject* source = list->objects[s];
      int c0, c1, r0, r1;
      if (!world->GridCellRange(&c0, &c1, &r0, &r1, source->predictedPosition.x, source->predictedPosition.y,
                                MetresToFixed(source->boundingRadius)))
        continue;
      for (int row = r0; row <= r1; ++row) {
        for (int column = c0; column <= c1; ++column) {
          for (GridEntry* entry = world->cells[column + GRID_SIZE * row]; entry; entry = entry->next) {
            PhysicsObject* body = entry->object->body;
            if (!body) continue;
            if (!(FixedDistance(body->predictedPosition, source->predictedPosition) <
                  source->boundingRadius + body->boundingRadius))
              continue;
            if (Find(list, body) >= 0) continue;
            if (list->count < MAX_PHYSICS_OBJECTS) {
              list->objects[list->count++] = body;
              body->CollideWithTrack(dt);
            } else if (list->warningArmed) {
              AddErrorMessage("Too many physics objects");
              list->warningArmed = 0;
            }
          }
        }
      }
    }
  }
  if (list->count <= REARM_COUNT) list->warningArmed = 1;

  // Collision.
  for (int i = 0; i < list->count; ++i) {
    PhysicsObject* object = list->objects[i];
    if (object->TypeId() == PHYSICS_CAR) SteppingCar = static_cast<Car*>(object);
    object->Step(dt, flag);
    SteppingCar = nullptr;
  }

  // Integration.
  float gravity = world ? world->gravity : -9.81f;
  for (int i = 0; i < list->count; ++i) {
    PhysicsObject* object = list->objects[i];
    if (object->TypeId() != PHYSICS_CAR) {
      object->Integrate(dt, gravity);
      continue;
    }
    Car* car = static_cast<Car*>(object);
    GatherWake(car);
    car->Integrate(dt, gravity);
    car->stepCounter++;
    if (LayoutHasStart() && car->stepCounter == car->armedStartStep) {
      car->raceStartStep = car->stepCounter;
      car->startState[0] = 2;
      car->startState[1] = 1;
    }
  }

  if (world && CurrentRaceSession && CurrentRaceSession->stepClock % 100 == 0) RetireAndReturn(list, world);

  // Removal: bodies at rest, and plain bodies that left the height band. A
  // race car stays, asleep or not: a car driven elsewhere sleeps until its
  // first position record, and its own step (StepRemote) moves it and its
  // path progress on from then; cars leave only with their drivers.
  for (int i = 0; i < list->count;) {
    PhysicsObject* object = list->objects[i];
    const bool car = object->TypeId() == PHYSICS_CAR;
    bool leaves = (!object->awake && !car) ||
                  (object->TypeId() == PHYSICS_PLAIN &&
                   (object->position.z < LOWEST_HEIGHT || object->position.z > HIGHEST_HEIGHT));
    if (leaves) TakeOut(list, i);
    else ++i;
  }
}
