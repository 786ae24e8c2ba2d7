// A wind model (type 5): an object-model template (a windsock, a weather
// vane) that turns to the world's mean wind direction and whose first
// sub-part spins at a rate set by the square root of the mean wind
// strength. It takes no part in physics.
#pragma once
#include <cstdint>

#include "world/trackobject.h"

class MeshObject;
struct ObjectNode;

class WindModelObject : public TrackObject {
 public:
  WindModelObject(Fixed placeX, Fixed placeY);
  ~WindModelObject() override;
  void Draw() override;
  int Read(DataFile* stream, int version) override;
  int TypeId() override { return 5; }
  void Setup() override;

  // Frees the drawable (before a device reset too); the next draw builds it.
  void ReleaseModel();
  // The template's object model, or null when the index names none of the
  // world's templates or one that is not an object model (a point set).
  ObjectNode* TemplateModel(float* scale) const;

  float height = 0.0f;         // metres: z of the model's origin
  int32_t spareValue = 0;
  int32_t templateIndex = -1;  // into the world's templates
  MeshObject* model = nullptr; // owned; built at the first draw
  uint16_t spinAngle = 0;      // of the spinning sub-part
  uint8_t lastStep = 0;        // low byte of the race clock at the last spin
  FixedFrame frame = {};       // rotation and origin of the model
};
