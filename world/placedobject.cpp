/*
 * Turns a template index, a place and three angles into what one placed instance needs: bounds and
 * a bounding sphere, a mesh for a level of detail, and a physics body. Read and SetPosition store
 * the pose; Setup derives the sphere and the level table from it, and BuildLod works from that
 * table, so Setup has to run first. BuildBody reads the same pose and template, but DrawWithBody
 * takes place and orientation from the body instead. The template is looked up by index in
 * CurrentWorld when needed, and an index out of range counts as no template.
 */
#include "world/placedobject.h"

#include <cmath>

#include "core/app.h"
#include "core/datafile.h"
#include "core/detmath.h"
#include "graphics/litmesh.h"
#include "graphics/meshobject.h"
#include "graphics/view.h"
#include "graphics/objectmodel.h"
#include "vehicle/physicshull.h"
#include "core/messages.h"
#include "vehicle/physicsobject.h"
#include "world/duplicator.h"
#include "world/potobject.h"
#include "world/world.h"
#include "world/worldfloats.h"

PlacedObject::PlacedObject(Fixed placeX, Fixed placeY) {
  x = placeX;
  y = placeY;
}

PlacedObject::~PlacedObject() { ClearTemplate(); }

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
  // No faces is the sign of failure for both builders; the returned text only explains it.
  // PotObject::BuildHull returns its reason before it touches the body's arrays.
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

  // Offsets here are in world axes but measured from the body's origin. With the centre of mass at
  // (0, 0, 0.5) and a hull point at (0.3, 0, 0), an unturned body gets the ray (0.3, 0, -0.5),
  // from the centre of mass to the point, while the probe starts at the point itself.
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
  // Stored only now, so the early returns above leave the object's body member as it was.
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
  // The check needs the world's templates to be loaded already: with no world or an empty list,
  // any index becomes -1.
  if (templateIndex < 0 || templateIndex >= templates) templateIndex = -1;
  if (!WorldAngle(heading) || !WorldAngle(pitch) || !WorldAngle(roll) || !WorldReach(height)) return 0;
  return stream->overran ? 0 : 1;
}

void PlacedObject::SetPosition(Fixed newX, Fixed newY, float newHeading) {
  x = newX;
  y = newY;
  heading = newHeading;
  // A built mesh has the old place and heading worked into it, so it is dropped. Bounds and sphere
  // stay as they were until Setup runs again.
  ReleaseDrawable();
}

namespace {

// The template of an object, or null.
Duplicator* TemplateOf(const PlacedObject* o) {
  World* world = CurrentWorld;
  if (!world || o->templateIndex < 0 || o->templateIndex >= world->duplicatorCount) return nullptr;
  return &world->duplicators[o->templateIndex];
}

// Radians to the 16-bit angle: times 10430, truncated toward zero. A heading
// beyond any whole turn count (or not a number), as a damaged file may hold,
// reads as 0.
uint32_t AngleOf(float radians) {
  const double steps = (double)radians * 10430.0;
  // Written as a negated test because a NaN fails the less-than as well. Beyond this range the
  // conversion to int32_t is undefined.
  if (!(std::fabs(steps) < 2147483648.0)) return 0;
  // A quarter turn, 1.570796, gives 16383.4 and so 16383. Going through int32_t lets a negative
  // angle wrap: -16383 has the low 16 bits 49153, the same direction as three quarters of a turn.
  return (uint32_t)(int32_t)steps;
}

}  // namespace

void PlacedObject::ObjectFrame(FixedFrame* frame, float scale) const {
  frame->origin = {x, y, MetresToFixed(height)};
  FixedRotationFromAngles(&frame->matrix, AngleOf(heading), AngleOf(pitch), AngleOf(roll));
  // Only the matrix takes the scale, not the origin, so the object grows about its own place: at
  // scale 2 an element of 65536 becomes 131072.
  for (Fixed& e : frame->matrix.m) e = RoundToInt((double)e * scale);
}

int PlacedObject::MeshKind() {
  Duplicator* shape = TemplateOf(this);
  if (!shape) return 3;
  if (shape->kind == DUPLICATOR_MODEL) return 2;
  if (shape->kind == DUPLICATOR_POT) return 1;
  return 3;
}

void PlacedObject::Setup() {
  minX = maxX = x;
  minY = maxY = y;
  Duplicator* shape = TemplateOf(this);
  if (!shape) {
    radius = 0;
    return;
  }
  FixedFrame frame;
  ObjectFrame(&frame, shape->scale);
  FixedVector local = {0, 0, 0};
  Fixed localRadius = 0;
  if (shape->kind == DUPLICATOR_MODEL && shape->model) {
    const ObjectNode* model = shape->model;
    levelCount = model->lodCount < LOD_LEVELS ? model->lodCount : LOD_LEVELS;
    for (int i = 0; i < levelCount; ++i) levels[i].switchDistance = model->lodDistances[i];
    FindNearestModelPoint(model, &local, &localRadius);
  } else if (shape->kind == DUPLICATOR_POT && shape->pot) {
    PotObject* pot = shape->pot;
    if (pot->segments < 6) pot->segments = 6;
    const int n = pot->segments;
    levels[0].switchDistance = MetresToFixed(pot->switchDistance);
    levels[0].segments = (int16_t)n;
    levels[0].detail = 1;
    levelCount = 1;
    // Sides halve once, then fall to six. A pot with 16 sides and a switch distance of 300 m gets
    // 16 sides to 300 m, 8 to 600 m and 6 to 4096 m; with 12 sides the half is not above 6, so
    // only the levels 12 and 6 remain.
    if (n / 2 > 6) {
      levels[1].switchDistance = FixedAdd(levels[0].switchDistance, levels[0].switchDistance);
      levels[1].segments = (int16_t)(n / 2);
      levels[1].detail = 0;
      levelCount = 2;
    }
    levels[levelCount].switchDistance = 4096 * FIXED_ONE;
    levels[levelCount].segments = 6;
    levels[levelCount].detail = 0;
    ++levelCount;
    if (pot->pointCount > 0 && pot->points) {
      float low = pot->points[0].height, high = low;
      for (int i = 1; i < pot->pointCount; ++i) {
        low = std::fmin(low, pot->points[i].height);
        high = std::fmax(high, pot->points[i].height);
      }
      // The sphere sits on the axis halfway up the profile and reaches its farthest point. A cone
      // with the points (0, 1) and (0.3, 0) has h 0.5 and distances 0.5 and 0.583, so 0.583 is
      // kept.
      const float h = (low + high) / 2.0f;
      double largest = 0.0;
      for (int i = 0; i < pot->pointCount; ++i) {
        const double r = pot->points[i].radius, dz = (double)pot->points[i].height - h;
        largest = std::fmax(largest, std::sqrt(r * r + dz * dz));
      }
      local = {0, 0, MetresToFixed(h)};
      localRadius = RoundToInt(largest * 65536.0);
    }
  }
  // The frame's matrix already holds the scale, so the centre comes out scaled, while the radius
  // does not pass through the frame and is multiplied on its own.
  FixedFrameTransform(frame, local, &centre);
  radius = RoundToInt((double)localRadius * shape->scale);
}

void PlacedObject::BuildLod(int level, int keep) {
  Duplicator* shape = TemplateOf(this);
  if (!shape || level < 0 || level >= levelCount || level >= LOD_LEVELS) return;
  FixedFrame frame;
  ObjectFrame(&frame, shape->scale);
  World* world = CurrentWorld;
  if (shape->kind == DUPLICATOR_POT && shape->pot) {
    PotObject* pot = shape->pot;
    const LightingLevel* light = SchemeLighting(this, level);
    PotObject::BuildLevelMesh(pot, frame, keep, levels[level], light, this);
    for (int k = 0; k < pot->surfaceCount; ++k) {
      const int t = pot->surfaces[k].texture;
      if (world && t >= 0 && t < world->textures.count && world->textures.entries[t].alpha) alpha = 1;
    }
  } else if (shape->kind == DUPLICATOR_MODEL && shape->model) {
    if (keep) return;
    ReleaseMesh(this);
    LitMesh* mesh = new LitMesh;
    built = mesh;
    builtLevel = level;
    ObjectModel::BindMaterials(shape->model, 1, 0, 0, 0xFFFFFFFFu);
    FixedMatrix rotation;
    FixedRotationFromAngles(&rotation, AngleOf(heading), AngleOf(pitch), AngleOf(roll));
    ObjectModel::BuildLodMeshes(shape->model, mesh, frame, rotation, level, 0);
    if (mesh->firstAlphaGroup != 255) alpha = 1;
  } else {
    return;
  }
  if (!keep && built) {
    // The window is 5 percent wider than the level at both ends, so neighbours overlap and an
    // object near the border does not change mesh back and forth. With switches at 300 and 600 m,
    // level 0 lasts to 315 m and level 1 runs from 285 to 630 m.
    built->farLimit = RoundToInt((double)levels[level].switchDistance * 1.05);
    built->nearLimit = level > 0 ? RoundToInt((double)levels[level - 1].switchDistance * 0.95) : 0;
  }
}

void PlacedObject::DrawWithBody() {
  Duplicator* shape = TemplateOf(this);
  if (!shape || !body) return;
  if (!shape->drawable) shape->BuildModel();
  if (!shape->drawable) return;
  FixedMatrix orientation;
  for (int i = 0; i < 9; ++i) orientation.m[i] = RoundToInt((double)body->orientation.m[i] * 65536.0);
  FixedFrame frame;
  FixedMatMul(ViewFrame.matrix, orientation, &frame.matrix);
  const FixedVector camera = CurrentView ? CurrentView->position : FixedVector{0, 0, 0};
  // The camera is subtracted in world axes first, so only the view's rotation is applied here and
  // not its origin.
  FixedMatMulVec(ViewFrame.matrix, FixedVectorSub(body->position, camera), &frame.origin);
  shape->drawable->Draw(0, frame, 0);
}

void PlacedObject::ReleaseDrawable() {
  if (templateIndex == -1) return;
  ReleaseMesh(this);
}

void PlacedObject::ClearTemplate() {
  if (templateIndex != -1) {
    // Cleared before Setup runs, so that Setup finds no template and sets the radius to 0.
    templateIndex = -1;
    ReleaseLighting(this);
    ReleaseMesh(this);
    Setup();
  }
  ReleaseBody();
}
