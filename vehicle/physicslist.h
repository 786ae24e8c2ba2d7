// The set of physics objects stepped together: the race's cars plus the
// resting track objects a moving object comes near. The race view fills it,
// makes it current and steps it once every 0.01 s.
#pragma once
#include <cstdint>

class PhysicsObject;

constexpr int MAX_PHYSICS_OBJECTS = 64;

struct PhysicsList {
  int32_t warningArmed = 1;   // "Too many physics objects" may be shown
  int32_t count = 0;
  PhysicsObject* objects[MAX_PHYSICS_OBJECTS] = {};  // the first count in use, in insertion order

  static void MakeCurrent(PhysicsList* list);
  static void ClearCurrent();
  static void Clear(PhysicsList* list);
  // The car of every driver slot of the race, in slot order.
  static void FillFromRace(PhysicsList* list);
  // 1 when added; 0 on a full list (nothing changes).
  static int Add(PhysicsList* list, PhysicsObject* object);
  // Removes the first occurrence, the later entries moving down in order;
  // 0 when the object was not listed.
  static int Remove(PhysicsList* list, PhysicsObject* object);
  // One step of 0.01 s; the flag asks cars to gather their nearby objects.
  static void Step(PhysicsList* list, int flag);
  // The index of the object in the list, or -1.
  static int Find(const PhysicsList* list, const PhysicsObject* object);
};
