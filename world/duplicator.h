// A world template: the shape that placed objects are instances of, with
// the values that their physics bodies take. Reading the record, building
// its drawable and releasing it come with the world-file work.
#pragma once
#include <cstdint>

struct ObjectNode;
class PotObject;

enum DuplicatorKinds {
  DUPLICATOR_MODEL = 0,   // an object model
  DUPLICATOR_POT = 1,     // a point set turned about the vertical axis
};

struct Duplicator {
  Duplicator() = default;
  ~Duplicator() { Release(); }
  Duplicator(const Duplicator&) = delete;
  Duplicator& operator=(const Duplicator&) = delete;
  // Frees the template.
  void Release();

  int kind = -1;           // DUPLICATOR_...; other values: no shape
  float scale = 1.0f;
  // Contact stiffness k (N/m), friction coefficient and contact damping c
  // (N s/m) of the bodies built from this template.
  float stiffness = 0.0f, friction = 0.0f, damping = 0.0f;
  float density = 0.0f;    // kg per square metre of hull surface
  uint8_t physics = 0;     // 0 no body; 1 a body that does not test other bodies; 2 one that does
  ObjectNode* model = nullptr;   // kind 0
  PotObject* pot = nullptr;      // kind 1
};
