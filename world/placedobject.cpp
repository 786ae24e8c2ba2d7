#include "world/placedobject.h"

#include "core/app.h"
#include "core/datafile.h"
#include "core/detmath.h"
#include "graphics/objectmodel.h"
#include "graphics/physicshull.h"
#include "core/messages.h"
#include "vehicle/physicsobject.h"
#include "world/duplicator.h"
#include "world/potobject.h"
#include "world/world.h"

PlacedObject::PlacedObject(Fixed placeX, Fixed placeY) {
  x = placeX;
  y = placeY;
}

PlacedObject::~PlacedObject() { ReleaseBody(); }

void PlacedObject::GetPosition(FixedVector* position, float* outHeading) {
  *position = {x, y, 0};
  *outHeading = heading;
}

void PlacedObject::ReleaseBody() {
  if (!body) return;
  body->FreePoints();
  delete body;
  body = nullptr;
}

void PlacedObject::BuildBody() {
  World* world = CurrentWorld;
  if (!world || templateIndex < 0 || templateIndex >= world->duplicatorCount) return;
  const Duplicator& shape = world->duplicators[templateIndex];
  if (shape.physics == 0) return;
  if (!(shape.kind == DUPLICATOR_MODEL && shape.model) && !(shape.kind == DUPLICATOR_POT && shape.pot)) return;

  PhysicsObject* made = new PhysicsObject;
  made->DetachPoints();
  const char* result;
  const char* name;
  if (shape.kind == DUPLICATOR_MODEL) {
    result = BuildPhysicsHull(shape.model, made, shape.scale, -1);
    name = shape.model->name;
  } else {
    result = PotObject::BuildHull(shape.pot, made, shape.scale);
    name = shape.pot->name;
  }
  if (made->faceCount == 0) {
    char shown[17];
    for (int i = 0; i < 16; ++i) shown[i] = name[i];
    shown[16] = 0;
    AddMessageText(shown, result ? result : "", &BlinkColourRed);
    made->FreePoints();
    delete made;
    return;
  }
  made->InitBase(shape.physics == 2, 0, this);
  made->stiffness = shape.stiffness;
  made->friction = shape.friction;
  made->damping = shape.damping;
  made->ComputeExtents();
  if (!made->ComputeMassProperties(shape.density)) {
    // A hull without mass or turning inertia cannot move: the object stays
    // a still one without a body.
    made->FreePoints();
    delete made;
    return;
  }

  // Rotation about z by the heading, then x by the pitch, then y by the roll.
  float ch = (float)DetCos(heading), sh = (float)DetSin(heading);
  float cp = (float)DetCos(pitch), sp = (float)DetSin(pitch);
  float cr = (float)DetCos(roll), sr = (float)DetSin(roll);
  FloatMatrix rz = {{ch, -sh, 0.0f, sh, ch, 0.0f, 0.0f, 0.0f, 1.0f}};
  FloatMatrix rxy = {{cr, 0.0f, sr, sp * sr, cp, -(cr * sp), -(sr * cp), sp, cr * cp}};
  made->orientation = MatMul(rz, rxy);
  made->predictedOrientation = made->orientation;
  made->position = {x, y, MetresToFixed(height)};
  made->predictedPosition = made->position;
  made->ResetMotion();

  FixedVector centre = ToFixed(MatMul(made->predictedOrientation, made->centreOfMass));
  for (int i = 0; i < made->pointCount; ++i) {
    ProbeRay& probe = made->points[i].probe;
    probe.Clear();
    FixedVector local = ToFixed(MatMul(made->predictedOrientation, made->points[i].local));
    probe.origin = FixedVectorAdd(made->predictedPosition, local);
    probe.ray = FixedVectorSub(local, centre);
  }
  for (int i = 0; i < made->faceCount; ++i)
    made->faces[i].worldNormal = MatMul(made->predictedOrientation, made->faces[i].localNormal);
  body = made;
}

int PlacedObject::Read(DataFile* stream, int version) {
  (void)version;
  heading = stream->ReadFloat();
  pitch = stream->ReadFloat();
  roll = stream->ReadFloat();
  height = stream->ReadFloat();
  flags = stream->ReadUInt();
  templateIndex = (int16_t)stream->ReadWord();
  markerIndex = (uint8_t)stream->ReadByte();
  markerSize = (uint8_t)stream->ReadByte();
  World* world = CurrentWorld;
  int templates = world ? world->duplicatorCount : 0;
  if (templateIndex < 0 || templateIndex >= templates) templateIndex = -1;
  return stream->overran ? 0 : 1;
}

void PlacedObject::SetPosition(Fixed newX, Fixed newY, float newHeading) {
  x = newX;
  y = newY;
  heading = newHeading;
}
