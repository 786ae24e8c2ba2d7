// A world template: the shape that placed objects are instances of, with
// the values that their physics bodies take, and the drawable built from it.
#pragma once
#include <cstdint>

struct DataFile;
struct ObjectNode;
class PotObject;
class MeshObject;

enum DuplicatorKinds {
  DUPLICATOR_MODEL = 0,   // an object model
  DUPLICATOR_POT = 1,     // a point set turned about the vertical axis
};

struct Duplicator {
  Duplicator() = default;
  ~Duplicator() { Release(); }
  Duplicator(const Duplicator&) = delete;
  Duplicator& operator=(const Duplicator&) = delete;
  // Frees the template and the built drawable.
  void Release();
  // Builds the drawable: a mesh object of the model at the template's
  // scale (kind 0); nothing for other kinds or without a template.
  void BuildModel();
  // Frees the built drawable only (a device reset released it).
  void ReleaseDrawable();
  // The model's name (kind 0) or the point set's (kind 1); null otherwise.
  const char* TemplateName() const;
  // The record and its template: kind 0 an object model, kind 1 a point
  // set, other kinds nothing. 0 when the record or template is damaged.
  int Read(DataFile* stream, int version);

  int kind = -1;           // DUPLICATOR_...; other values: no shape
  uint8_t kindBytes[3] = {};  // the three bytes after the kind, kept
  float scale = 1.0f;
  // Contact stiffness k (N/m), friction coefficient and contact damping c
  // (N s/m) of the bodies built from this template.
  float stiffness = 0.0f, friction = 0.0f, damping = 0.0f;
  float density = 0.0f;    // kg per square metre of hull surface
  // Four bytes; the second is the physics byte: 0 no body; 1 a body that
  // does not test other bodies; 2 one that does.
  uint8_t flagBytes[4] = {};
  uint8_t physics = 0;
  ObjectNode* model = nullptr;   // kind 0
  PotObject* pot = nullptr;      // kind 1
  MeshObject* drawable = nullptr;  // owned, built by BuildModel
};
