/*
 * Turns and spins an object-model template by the world's mean wind and draws it. Read keeps the
 * height and template index, Setup derives the frame origin and bounding sphere from the template,
 * and Draw culls with that sphere, builds the mesh when there is none and sets its rotation
 * afresh. The template belongs to the world, the built mesh to the object. Draw relies on the
 * origin and radius from Setup, so Setup must run first.
 */
#include "world/windmodel.h"

#include <cmath>

#include "core/app.h"
#include "core/datafile.h"
#include "graphics/meshobject.h"
#include "graphics/objectmodel.h"
#include "graphics/view.h"
#include "world/duplicator.h"
#include "world/softbody.h"
#include "world/world.h"
#include "world/worldfloats.h"

namespace {

// The farthest any point of the node or its children can come from the
// node's origin, however the children turn about theirs.
double NodeReach(const ObjectNode& node) {
  double reach = 0.0;
  for (int i = 0; i < node.pointCount; ++i) {
    const FixedVector& p = node.points[i].position;
    const double d = std::sqrt((double)p.x * p.x + (double)p.y * p.y + (double)p.z * p.z);
    if (d > reach) reach = d;
  }
  for (int i = 0; i < node.childCount; ++i) {
    const ObjectNode& child = node.children[i];
    const FixedVector& p = child.position;
    // A child's offset plus its own reach bounds it at any rotation: one 300 units out that
    // reaches 200 itself counts as 500.
    const double d = std::sqrt((double)p.x * p.x + (double)p.y * p.y + (double)p.z * p.z) + NodeReach(child);
    if (d > reach) reach = d;
  }
  return reach;
}

void ScaledMatrix(FixedMatrix* m, float scale) {
  for (Fixed& e : m->m) e = RoundToInt((double)e * scale);
}

// Radians to the program's 16-bit angle: x 10430, toward zero; a direction
// beyond any whole turn count (or not a number) reads as 0.
uint32_t AngleOf(float radians) {
  const float steps = radians * 10430.0f;
  // Written as a negated "less than" so that NaN, which fails the comparison, also returns 0; from
  // 2^31 up the cast to int32_t would be undefined.
  if (!(std::fabs(steps) < 2147483648.0f)) return 0;
  return (uint32_t)(int32_t)steps;
}

}  // namespace

WindModelObject::WindModelObject(Fixed placeX, Fixed placeY) {
  x = placeX;
  y = placeY;
  FixedMatrixScaledIdentity(&frame.matrix, FIXED_ONE);
}

WindModelObject::~WindModelObject() { ReleaseModel(); }

int WindModelObject::Read(DataFile* stream, int version) {
  (void)version;
  height = stream->ReadFloat();
  spareValue = stream->ReadInt();
  templateIndex = stream->ReadInt();
  // A mesh built from an earlier template must not outlive a new index. With -1 it may stay, as
  // Draw returns before using it.
  if (templateIndex != -1) ReleaseModel();
  return stream->overran || !WorldReach(height) ? 0 : 1;
}

void WindModelObject::ReleaseModel() {
  if (!model) return;
  model->DestroyTree();
  delete model;
  model = nullptr;
}

// Writes *scale only on success, so callers preset it to 1.
ObjectNode* WindModelObject::TemplateModel(float* scale) const {
  const World* world = CurrentWorld;
  if (!world || templateIndex < 0 || templateIndex >= world->duplicatorCount) return nullptr;
  const Duplicator& d = world->duplicators[templateIndex];
  if (d.kind != DUPLICATOR_MODEL || !d.model) return nullptr;
  if (scale) *scale = d.scale;
  return d.model;
}

void WindModelObject::Setup() {
  radius = 0;
  minX = maxX = x;
  minY = maxY = y;
  centre = {0, 0, 0};
  float scale = 1.0f;
  ObjectNode* node = TemplateModel(&scale);
  if (!node) return;
  frame.origin = {x, y, MetresToFixed(height)};
  FixedMatrixScaledIdentity(&frame.matrix, RoundToInt((double)scale * 65536.0));
  FixedVector middle;
  Fixed sphere;
  FindNearestModelPoint(node, &middle, &sphere);
  FixedFrameTransform(frame, middle, &centre);
  // The draw tests the sphere around the origin: it must hold the whole
  // model and its sub-parts whichever way they turn.
  const double reach = (std::sqrt((double)node->position.x * node->position.x +
                                  (double)node->position.y * node->position.y +
                                  (double)node->position.z * node->position.z) +
                        NodeReach(*node)) * std::fabs(scale);
  // Rounded up so the sphere never falls short of the model, and capped because a larger double
  // does not fit a Fixed.
  radius = reach > (double)INT32_MAX ? INT32_MAX : (Fixed)std::ceil(reach);
  spinAngle = (uint16_t)StepRollingRandom();
}

void WindModelObject::Draw() {
  float scale = 1.0f;
  ObjectNode* node = TemplateModel(&scale);
  if (!node) return;
  FixedVector origin;
  FixedFrameTransform(ViewFrame, frame.origin, &origin);
  if (SphereInViewVolume(origin, radius) == VIEW_OUTSIDE) return;
  if (!model) {
    model = new MeshObject;
    model->Reset();
    ObjectModel::BindMaterials(node, 0, 0, 0, 0xFFFFFFFFu);
    ObjectModel::BuildMeshObjects(node, model, nullptr, nullptr, 0, 1, 0, nullptr, nullptr, FIXED_ONE, FIXED_ONE,
                                  0xFFFFFFFFu, 0);
  }
  // Turned to the mean wind, at the template's scale.
  const World* world = CurrentWorld;
  // CurrentWorld is not null here: without a world TemplateModel gave null and Draw has returned.
  FixedRotationZ(&frame.matrix, AngleOf(world->meanWindDirection));
  ScaledMatrix(&frame.matrix, scale);
  if (model->childCount > 0 && model->children[0]) {
    const uint8_t clock = (uint8_t)(RaceStepClock() & 0xFF);
    // The 8-bit difference survives the wrap: clock 2 after lastStep 254 gives 4. The cap keeps a
    // model that was out of view from jumping.
    int steps = (uint8_t)(clock - lastStep);
    if (steps > 4) steps = 4;
    lastStep = clock;
    // With a root of 2 and 3 steps the angle falls by 417; the 16-bit cast wraps it below zero.
    spinAngle = (uint16_t)(spinAngle - RoundToInt(0.01 * 6953.368 * (double)world->meanWindStrengthRoot * steps));
    FixedRotationY(&model->children[0]->localFrame.matrix, spinAngle);
  }
  FixedFrame viewFrame;
  FixedFrameCompose(ViewFrame, frame, &viewFrame);
  model->Draw(1, viewFrame, 0);
}
