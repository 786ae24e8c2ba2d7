/*
 * Draws a car through CurrentView: body, movable parts, seated figures with helmets, wheels, lamps
 * and diagnostic markers. Car::Draw leads: it builds the car's frame in view space, culls, picks a
 * level of detail, sets up lighting and shadow requests, then calls the drawing helpers. What must
 * wait is left behind as state on the car, the alpha instance and the world matrix, for
 * Car::FlushDraw to use afterwards. Lighting comes from the track's light grid where the car can
 * be placed on the path, otherwise from the view's own sun and sky. DrawCarPreview runs the same
 * path with the world switched off and a view of its own.
 */
#include "scene/cardraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/app.h"
#include "core/cardconfig.h"
#include "core/config.h"
#include "graphics/enginemesh.h"
#include "scene/helmet.h"
#include "graphics/markers3d.h"
#include "graphics/material.h"
#include "graphics/matrix.h"
#include "graphics/meshobject.h"
#include "graphics/objectmodel.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "graphics/vertexlighting.h"
#include "graphics/vertexshaders.h"
#include "net/session.h"
#include "vehicle/car.h"
#include "vehicle/carsetup.h"
#include "world/figureanim.h"
#include "world/humans.h"
#include "world/lightmap.h"
#include "world/path.h"
#include "world/world.h"

// Does more than switch the view volume test: Car::Draw also needs it nonzero for the engine mesh
// ("hardware") path and for shadow requests. With 0 the body is drawn through renderNodes instead.
int CarDrawCulling = 1;
// Any nonzero value makes Car::Draw fall back to mode 0 after the culling test, which drops the
// body but keeps wheels and the steering wheel. The value 1 also draws the figures and the force
// markers.
int CarOverlayMode = 0;
// A running sum: Car::Draw adds 4, 2 or 1 for each car that passes the view test, nearer cars
// counting more. Nothing here sets it back to zero.
int CarDetailLoad = 0;
int CarShowWheelsInPlainDraw = 0;
float CarViewedSpeed = 0.0f;
int CarOutsideCamera = 0;
float PreviewSpinCos = 1.0f, PreviewSpinSin = 0.0f;
// Filled by InitDiscSinCos. Until that has run they hold zeros, and DrawDisc3D would put seven of
// its eight rim points on the centre.
Fixed DiscSin[8], DiscCos[8];

namespace {
using R = RenderEngine;
constexpr float ANGLE_FACTOR = 10430.0f;   // Angle16 units a radian
constexpr Fixed METRE = 65536;

Vec3 FloatOf(const FixedVector& v) { return {v.x / 65536.0f, v.y / 65536.0f, v.z / 65536.0f}; }
FixedVector FixedOf(Vec3 v) { return {MetresToFixed(v.x), MetresToFixed(v.y), MetresToFixed(v.z)}; }

// Rows of the view frame as a float matrix (world to view).
FloatMatrix ViewRotation() {
  FloatMatrix m;
  m.FromFixed(ViewFrame.matrix);
  return m;
}

// The three rotations are stored row by row and act on column vectors. A positive angle turns x
// toward y here, z toward x in RotationY and y toward z in RotationX.
FloatMatrix RotationZ(float a) {
  float c = cosf(a), s = sinf(a);
  return {{c, -s, 0, s, c, 0, 0, 0, 1}};
}
FloatMatrix RotationY(float a) {
  float c = cosf(a), s = sinf(a);
  return {{c, 0, s, 0, 1, 0, -s, 0, c}};
}
FloatMatrix RotationX(float a) {
  float c = cosf(a), s = sinf(a);
  return {{1, 0, 0, 0, c, -s, 0, s, c}};
}
// With column vectors the right-hand factor acts first, so Product(RotationZ(steer),
// RotationX(spin)) spins a wheel about its own axle and then steers it. Swapping the factors would
// make the axle wobble.
FloatMatrix Product(const FloatMatrix& a, const FloatMatrix& b) {
  FloatMatrix r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i * 3 + j] = a.m[i * 3] * b.m[j] + a.m[i * 3 + 1] * b.m[3 + j] + a.m[i * 3 + 2] * b.m[6 + j];
  return r;
}

void SetWorldMatrixOf(Car* car) {
  const FloatMatrix& o = car->orientation;
  Vec3 p = FloatOf(car->position);
  // Row vectors: rows are the images of the local axes (columns of o).
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) car->carWorldMatrix[r][c] = o.m[c * 3 + r];
    car->carWorldMatrix[r][3] = 0.0f;
  }
  car->carWorldMatrix[3][0] = p.x;
  car->carWorldMatrix[3][1] = p.y;
  car->carWorldMatrix[3][2] = p.z;
  car->carWorldMatrix[3][3] = 1.0f;
}

// Reads the matrix SetWorldMatrixOf stored last; it computes nothing from the car's present
// position. Car::Draw therefore has to store it before helmets, body or lamps ask for it, and
// FlushDraw relies on the same stored copy.
Matrix4 WorldMatrixOf(const Car* car) {
  Matrix4 m;
  memcpy(&m.m[0][0], &car->carWorldMatrix[0][0], sizeof m.m);
  return m;
}

// The lighting constants of the car: 8b without a light grid, 8c with one.
void SetUpCarLighting(Car* car, View* view) {
  // Made on first use and kept by the car, so the pointer handed to the engine mesh draws stays
  // the same from frame to frame.
  if (!car->lighting) car->lighting = new LightingSetup;
  LightingSetup& l = *car->lighting;
  for (int c = 0; c < 3; ++c) l.groundReflectance[c] = HemisphereGround[c] / 256.0f;
  l.groundReflectance[3] = 1.0f;
  l.environmentBrightness = Config.carShine;
  // The plates and the shine are light-mapped: they take the track's baked
  // light where the car stands (a preview has no world and no light map).
  l.lightMap = CurrentWorld ? WorldLightMap : nullptr;
  // The scale for sky colours: a channel of 128 becomes 0.5 with Use2xTex and 1.0 without it.
  const float divisor = Use2xTex ? 256.0f : 128.0f;
  car->shade = 0.0f;
  World* world = CurrentWorld;
  TrackPath* path = car->follower.path;
  // Only a small header lives here; its cell pointers lead into the path's own light map. The grid
  // pointer is null without a world, a path or a map for the scheme, and the fallback below then
  // applies.
  CarLightGrid gridOfPath;
  const CarLightGrid* grid = world && CarLightGridOf(path, world->lightScheme, &gridOfPath) ? &gridOfPath : nullptr;
  bool sampled = false;
  if (grid && path && path->nodeCount > 1 && !car->follower.lost && car->follower.node >= 0 &&
      car->follower.node < path->nodeCount) {
    const PathNode& n = path->nodes[car->follower.node];
    const PathNode& m = path->nodes[car->follower.NextNode()];
    Vec3 carPos = FloatOf(car->position);
    float dx = n.direction[0], dy = n.direction[1];
    // The distance from a node to the car, measured level along the first node's direction. The
    // difference between the two nodes is their spacing, so a car 3 m past a node, with the next
    // one 12 m on, has t = 3 / 12 = 0.25.
    auto f = [&](const PathNode& p) {
      Vec3 q = carPos - FloatOf(p.position);
      return q.x * dx + q.y * dy;
    };
    float spacing = f(n) - f(m);
    // Two nodes at the same place along the direction would divide by zero. The car then keeps
    // sampled false and takes the view's light.
    if (spacing != 0.0f && std::isfinite(spacing)) {
      float t = f(n) / spacing;
      PathNode b(n, m, t);
      float across = b.rightLimit - b.leftLimit;
      if (across != 0.0f) {
        Vec3 bp = FloatOf(b.position);
        // The sideways distance from the path, growing to the right of the direction of travel.
        // With limits of -6 and 6 a car at 3 gets u = 9 / 12 = 0.75; beyond either limit u stays
        // at the edge.
        float s = (carPos.x - bp.x) * dy - (carPos.y - bp.y) * dx;
        float u = std::clamp((s - b.leftLimit) / across, 0.0f, 1.0f);
        // The place along the whole path as a fraction: t = 0.25 past node 10 of 40 gives 10.25 /
        // 40, about 0.256.
        float v = std::clamp((car->follower.node + t) / (float)path->nodeCount, 0.0f, 1.0f);
        CarLightSample sample;
        if (SampleCarLightGrid(grid, u, v, &sample)) {
          sampled = true;
          for (int c = 0; c < 3; ++c) {
            l.sunDirection[c] = sample.normal[c];
            l.skyColour[c] = roundf(sample.sky[c]) / divisor;
            // This overwrites the shared view's sun with the light at this car. Car::Draw saves
            // the three values beforehand and puts them back at its end, so the next car and the
            // scene don't inherit them.
            view->sunIntensity[c] = (int32_t)roundf(sample.sun[c]) * 2;
          }
          car->shade = sample.shade;
          car->gridU = u;
          car->gridV = v;
          l.columnOffset = u;
          l.fractionAlong = v;
          // The size of one grid cell in metres. The length along the path is estimated from the
          // local spacing: 400 nodes 2 m apart over 200 rows give 4 m a row.
          l.metresAcross = across / grid->width;
          l.metresAlong = path->nodeCount * spacing / grid->height;
          for (int c = 0; c < 3; ++c) l.alongDirection[c] = b.direction[c];
        }
      }
    }
  }
  // The fallback for previews, lost cars and paths without a grid: the view's own sky and sun, the
  // middle of the grid and cells of 1 m. A sky channel of 200 becomes 127.5 before the divisor,
  // and channels above 400 are held at 255. The car's shade stays 0, which RequestCarShadows takes
  // as full sun.
  if (!sampled) {
    for (int c = 0; c < 3; ++c) {
      float sky = view->skyChannels[c] * 255.0f / 200.0f / 2.0f;
      if (sky > 255.0f) sky = 255.0f;
      l.skyColour[c] = sky / divisor;
    }
    Vec3 sun = FloatOf(view->sunDirection);
    l.sunDirection[0] = sun.x;
    l.sunDirection[1] = sun.y;
    l.sunDirection[2] = sun.z;
    car->gridU = car->gridV = 0.5f;
    l.columnOffset = l.fractionAlong = 0.5f;
    l.metresAcross = l.metresAlong = 1.0f;
    l.alongDirection[0] = 0;
    l.alongDirection[1] = 1.0f;
    l.alongDirection[2] = 0;
  }
}

// Step 12: the parts of the level-0 body mesh object by kind.
void DrawParts(Car* car, int mode, Fixed lodDistance, bool tested, bool hardware) {
  // The movable parts hang on the level 0 body, whatever level the car itself is drawn at.
  // CarPartDrawn drops parts too small for the distance.
  MeshObject* body = car->renderNodes[0];
  if (!body) return;
  for (uint32_t i = 0; i < body->childCount; ++i) {
    MeshObject* part = body->children[i];
    if (!CarPartDrawn(part->radius, lodDistance)) continue;
    // The part's frame is changed for this one draw and put back after the switch. Without that
    // the wing's raise, which is added to the origin, would pile up frame after frame.
    FixedFrame saved = part->localFrame;
    bool draw = CarPartKindDrawn(part->kind, mode, tested, hardware, car->definitionFlags);
    switch (part->kind) {
      case 2: {
        if (draw) {
          // The steering position (angle over the lock) turns the wheel by its lock.
          float lock = car->currentSetup ? car->currentSetup->MaxLock * 3.14159265f / 180.0f : 0.0f;
          // The share of the lock in use times the steering wheel's full turn: 15 degrees of a 30
          // degree lock turn it by half of steeringWheelTurn. Without a setup, or with a lock of
          // 0, it stays straight and nothing is divided by zero.
          float steer = lock > 0.0f ? car->steeringAngle / lock * car->steeringWheelTurn * ANGLE_FACTOR : 0.0f;
          FixedMatrix a, b, c, ab;
          // The mount: turned about the same axis as the steering (the
          // definition's second angle), then tilted on its column (the first).
          FixedRotationZ(&a, (uint32_t)(int32_t)(car->steeringWheelAngleB * ANGLE_FACTOR));
          // The angles go through int32_t because converting a negative float straight to an
          // unsigned type is undefined; from a signed integer it wraps, as a turn to the other
          // side should.
          FixedRotationX(&b, (uint32_t)(int32_t)(car->steeringWheelAngleA * ANGLE_FACTOR));
          FixedRotationZ(&c, (uint32_t)(int32_t)steer);
          FixedMatMul(a, b, &ab);
          // The steering turn is the last factor and so acts first, about the steering wheel's own
          // axis, before the tilt and the mount turn are applied.
          FixedMatMul(ab, c, &part->localFrame.matrix);
          float seatX = car->driverPosition.x;
          // Only x is taken from the driver's seat, changed in sign for a mirrored car, so the
          // steering wheel sits in front of the driver; y and z stay as the model has them.
          part->localFrame.origin.x = MetresToFixed(car->mirrored ? -seatX : seatX);
        }
        break;
      }
      case 6:
      case 7: {
        // A wing only where the car has it (its element is present).
        if (!(car->aero[part->kind == 6 ? 0 : 1].flags & AERO_PRESENT)) {
          draw = false;
          break;
        }
        if (draw && (car->definitionFlags & 0x2000) && car->wheelCount > 0) {
          // A wing on its axle: turned about y by the axle's roll and raised
          // by the mean travel of its wheels. Kind 6 follows the rear axle.
          int axle = part->kind == 6 ? 0 : 1;
          // A side below 0 counts as left and the rest as right; with several wheels on one side
          // the last one found is used. If either is missing the wing keeps its modelled place.
          const Wheel *left = nullptr, *right = nullptr;
          for (int w = 0; w < car->wheelCount; ++w)
            if (car->wheels[w].axle == axle) (car->wheels[w].side < 0 ? left : right) = &car->wheels[w];
          if (left && right) {
            float dz = right->compression - left->compression;
            float dx = right->hubPosition.x - left->hubPosition.x;
            // With the right wheel 0.05 m further up its travel than the left and hubs 1.5 m
            // apart, the angle is atan(0.0333), about 1.9 degrees. Hubs at the same x give 0
            // instead of a division by zero.
            float angle = dx != 0.0f ? atanf(dz / dx) : 0.0f;
            FixedRotationY(&part->localFrame.matrix, (uint32_t)(int32_t)(angle * ANGLE_FACTOR));
            part->localFrame.origin.z += MetresToFixed((left->compression + right->compression) / 2);
          }
        }
        break;
      }
      default:
        break;
    }
    if (draw) part->Draw(0, car->carViewFrame, 0);
    part->localFrame = saved;
  }
}
// The helmets of the hardware path, placed while the figures are drawn and
// drawn as instances of the helmet engine mesh after the body.
struct HelmetDraws {
  // How many entries of both arrays are filled. The arrays hold five, and DrawSeatedFigure leaves
  // out any helmet beyond that.
  int count = 0;
  int level[5] = {};
  Matrix4 world[5] = {};
};

// A frame (column vectors) as a row-vector matrix.
Matrix4 RowMatrixOf(const FixedFrame& f) {
  Matrix4 m;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m.m[r][c] = f.matrix.m[c * 3 + r] / 65536.0f;
    m.m[r][3] = 0.0f;
  }
  m.m[3][0] = f.origin.x / 65536.0f;
  m.m[3][1] = f.origin.y / 65536.0f;
  m.m[3][2] = f.origin.z / 65536.0f;
  m.m[3][3] = 1.0f;
  return m;
}

// The driver's look: the head (part 0) turned by the tilt and the heading
// about the neck's origin (part 1), the neck by the heading.
void TurnForLook(const Car* car, FixedFrame* frames) {
  // Expects at least two frames, head and neck, which both callers check first, and changes them
  // in place. Callers pass a copy, since turning the animation's own frames would add the look
  // again at each draw.
  FixedMatrix heading, tilt, both;
  FixedRotationZ(&heading, (uint32_t)(int32_t)(car->driverLookAngles[0] * ANGLE_FACTOR));
  FixedRotationY(&tilt, (uint32_t)(int32_t)(car->driverLookAngles[1] * ANGLE_FACTOR));
  FixedMatMul(tilt, heading, &both);
  const FixedVector pivot = frames[1].origin;
  FixedMatrix turned;
  FixedMatMul(both, frames[0].matrix, &turned);
  frames[0].matrix = turned;
  // The head's origin has to swing round the neck as well as turn; with the matrix alone changed,
  // the head would spin on the spot and come away from the neck when tilted.
  FixedVector arm = {FixedSub(frames[0].origin.x, pivot.x), FixedSub(frames[0].origin.y, pivot.y),
                     FixedSub(frames[0].origin.z, pivot.z)},
              moved;
  FixedMatMulVec(both, arm, &moved);
  frames[0].origin = {FixedAdd(pivot.x, moved.x), FixedAdd(pivot.y, moved.y), FixedAdd(pivot.z, moved.z)};
  FixedMatMul(heading, frames[1].matrix, &turned);
  frames[1].matrix = turned;
}

// One seated figure: its frame at the seat, its level, its skinned mesh and
// its helmet. The level of the first figure is the one the others use.
int DrawSeatedFigure(Car* car, FigureAnim* anim, Vec3 seat, int mode, Fixed lodDistance, int level, bool driver,
                     bool tested, bool hardware, HelmetDraws* helmets) {
  // Returning the level as it came in matters: when the driver is missing or out of view it is
  // still -1, and each passenger then chooses a level by its own figure.
  if (!anim || !anim->figure || !anim->partFrames || anim->partCount <= 0) return level;
  DriverFigure* figure = anim->figure;
  // The frame is made from the seat as given, because SeatedFigureFrame mirrors x itself. Only
  // then is the local copy mirrored, for the helmet's place in car space below; the other order
  // would mirror twice and cancel out.
  const FixedFrame frame = SeatedFigureFrame(*car, seat);
  if (car->mirrored) seat.x = -seat.x;
  if (SphereInViewVolume(frame.origin, 2 * METRE) == VIEW_OUTSIDE) return level;
  if (level < 0) level = CarLevelForDistance(figure->node, lodDistance);
  if (level < 0 || level >= FIGURE_LODS) return level;
  const bool hiddenInCockpit = mode == 1 && Config.internalShow != 0;
  const bool drawn = !hiddenInCockpit && figure->meshes[level];
  // The driver takes this frame's steering before his frames are used.
  if (drawn && driver) {
    Vec3 seatOut;
    car->PoseDriverSteering(&seatOut);
  }
  // The animation's frames stay as they are: the look turns a copy.
  std::vector<FixedFrame> frames(anim->partFrames, anim->partFrames + anim->partCount);
  // The look is applied only at the two finest levels and only to figures with a neck. It comes
  // after the steering pose, since posing fills the frames that were copied.
  if (tested && (hardware || (car->definitionFlags & 0x2)) && level <= 1 && anim->partCount >= 2)
    TurnForLook(car, frames.data());
  if (drawn) figure->meshes[level]->DrawSkinned(frame, frames.data(), anim->partCount);
  // Helmets are left out in mode 1 while the figures are shown, for passengers as well as the
  // driver.
  if ((figure->flags & 1) && !(mode == 1 && Config.internalShow == 0)) {
    // The helmet rides on the first part, turned half a turn about x.
    FixedFrame turned;
    FixedMatrix half;
    FixedRotationX(&half, 0x8000);
    FixedMatMul(frames[0].matrix, half, &turned.matrix);
    turned.origin = frames[0].origin;
    // On the hardware path the helmet is only noted here, and DrawHelmetInstances draws it after
    // the body. If the shared engine mesh isn't ready or lacks this level, the helmet is drawn at
    // once in view space.
    if (hardware && HelmetEngineMesh && HelmetEngineMesh->finished && level < HelmetEngineMesh->instanceCount) {
      if (helmets->count < 5) {
        // In car space: the seat, then the part; then the car's world transform.
        FixedFrame seatFrame, local;
        FixedFrameSet(&seatFrame, IdentityMatrix, FixedOf(seat));
        FixedFrameCompose(seatFrame, turned, &local);
        Matrix4 inCar = RowMatrixOf(local);
        Matrix4 world = WorldMatrixOf(car);
        // Row vectors, so the helmet's place in the car comes first and the car's world matrix
        // second; the product is written to the middle argument. It depends on SetWorldMatrixOf
        // having run for this frame.
        MatrixMultiply(&inCar, &helmets->world[helmets->count], &world);
        helmets->level[helmets->count++] = level;
      }
    } else {
      FixedFrame placed;
      FixedFrameCompose(frame, turned, &placed);
      DrawHelmetMesh(&car->helmetSkin, level, placed);
    }
  }
  return level;
}

void DrawFigures(Car* car, int mode, Fixed lodDistance, bool tested, bool hardware, HelmetDraws* helmets) {
  car->UpdateDriverAnimations();
  // The driver goes first with -1, meaning no level chosen yet. The level he returns is handed to
  // the passengers, so that the people in one car match in detail.
  int level = DrawSeatedFigure(car, car->driverAnim, car->driverPosition, mode, lodDistance, -1, true, tested,
                               hardware, helmets);
  for (Car::PassengerSlot& slot : car->passengerSlots)
    if (slot.anim) DrawSeatedFigure(car, slot.anim, slot.seat, mode, lodDistance, level, false, tested, hardware, helmets);
}

// The helmet engine mesh's instances of the figures in the car's skin.
void DrawHelmetInstances(Car* car, const HelmetDraws& helmets) {
  if (!helmets.count || !HelmetEngineMesh || HelmetEngineMesh->groupCount < 1) return;
  // The helmet mesh is shared by the cars, so the first group's material is swapped for this car's
  // skin and put back after the loop. Otherwise the next car without a skin would wear this one's.
  MeshGroup& first = HelmetEngineMesh->groups[0];
  Material* own = first.material;
  Material* skin = car->helmetSkin.environmentMaterial ? car->helmetSkin.environmentMaterial
                                                       : car->helmetSkin.plainMaterial;
  if (skin) first.material = skin;
  for (int i = 0; i < helmets.count; ++i) {
    HelmetEngineMesh->worldMatrix = helmets.world[i];
    HelmetEngineMesh->MarkVisible(helmets.level[i]);
    EngineMesh::Draw(HelmetEngineMesh, &helmets.world[i], car->lighting, 0);
  }
  first.material = own;
}

// The highlights' half vector, view space: halfway between the way to the
// sun and the way back from the car (toward, a unit vector from the camera
// to the car). Left as it was when the two cancel.
void SetHalfVector(View* view, Vec3 toward, FixedVector* out) {
  // With the sun to the right at (1, 0, 0) and the car straight ahead at (0, 0, 1), the sum is (1,
  // 0, -1), which becomes about (0.71, 0, -0.71) at unit length.
  Vec3 half = FloatOf(view->viewSun) - toward;
  float hl = Length(half);
  if (hl > 0.0f) *out = FixedOf(half * (1.0f / hl));
}

// The unit vector from the camera to the car at p (view space), straight
// ahead for a car at the camera.
Vec3 TowardCar(Vec3 p) {
  float d = Length(p);
  return d > 0.0f ? p * (1.0f / d) : Vec3{0, 0, 1};
}
}  // namespace

// The eyes in the head's frame: up from the neck and forward to the face.
constexpr FixedVector EyeFromNeck = {0, 5243, 7864};   // 0.08 m forward, 0.12 m up

// Gives the driver's eye in car space, in metres, and returns 1. It returns 0 and leaves the eye
// untouched when there is no driver figure with both head and neck. With animated set, the eye
// follows the steering pose and the look; without it, the eye is that of a driver at rest.
int DriverEyePoint(Car* car, bool animated, Vec3* eye) {
  car->UpdateDriverAnimations();
  FigureAnim* anim = car->driverAnim;
  if (!anim || !anim->figure || !anim->partFrames || anim->partCount < 2) return 0;
  // The figure is posed for this frame's steering (or at rest); the drawing
  // poses it again before it uses the frames.
  const float steering = car->steeringAngle;
  Vec3 unused;
  // For the resting eye the steering is set to 0 just long enough to pose the figure. The head is
  // copied before the real angle is put back and the figure posed again, so the shared frames
  // don't stay in the resting pose.
  if (!animated) car->steeringAngle = 0.0f;
  car->PoseDriverSteering(&unused);
  FixedFrame head[2] = {anim->partFrames[0], anim->partFrames[1]};
  if (!animated) {
    car->steeringAngle = steering;
    car->PoseDriverSteering(&unused);
  } else {
    TurnForLook(car, head);
  }
  FixedVector up;
  FixedMatMulVec(head[0].matrix, EyeFromNeck, &up);
  Vec3 seat = car->driverPosition;
  if (car->mirrored) seat.x = -seat.x;
  *eye = {seat.x + FixedToMetres(FixedAdd(head[0].origin.x, up.x)),
          seat.y + FixedToMetres(FixedAdd(head[0].origin.y, up.y)),
          seat.z + FixedToMetres(FixedAdd(head[0].origin.z, up.z))};
  return 1;
}

// The figure has the car's own orientation; only the origin moves to the seat. It reads
// carViewFrame, so BuildViewFrame must have run for the current camera.
FixedFrame SeatedFigureFrame(const Car& car, Vec3 seat) {
  if (car.mirrored) seat.x = -seat.x;
  FixedVector at;
  FixedFrameTransform(car.carViewFrame, FixedOf(seat), &at);
  FixedFrame frame = car.carViewFrame;
  frame.origin = at;
  return frame;
}

// Entry i holds the angle (i + 1) * 45 degrees in 16.16 fixed point: DiscSin[0] is 46341, for
// 0.7071, and the last entry is the full turn.
void InitDiscSinCos() {
  for (int i = 0; i < 8; ++i) {
    double a = (i + 1) * 2.0 * M_PI / 8.0;
    DiscSin[i] = RoundToInt(sin(a) * 65536.0);
    DiscCos[i] = RoundToInt(cos(a) * 65536.0);
  }
}

// Takes the first level whose reach covers the distance, so the reaches have to rise with the
// level. With reaches of 10, 40 and 120 m, a car at 25 m gets level 1, one at exactly 40 m still
// level 1, and one at 130 m gets -1, too far to draw. A missing model also gives -1.
int CarLevelForDistance(const ObjectNode* model, Fixed lodDistance) {
  if (!model) return -1;
  int levels = model->lodCount < MODEL_MAX_LODS ? model->lodCount : MODEL_MAX_LODS;
  for (int i = 0; i < levels; ++i)
    if (model->lodDistances[i] >= lodDistance) return i;
  return -1;
}

// Decides by kind alone; the wings' presence is checked in DrawParts. An overlay brings mode 0, so
// kinds 0, 3, 6 and 7 disappear while kind 2, the steering wheel, stays. In mode 1 the steering
// wheel shows for an internalShow of 0 or 1, and kinds not listed are not drawn.
int CarPartKindDrawn(int kind, int mode, bool tested, bool hardware, uint32_t definitionFlags) {
  const bool flagged = (definitionFlags & 0x2) != 0;
  switch (kind) {
    case 0:
    case 3:
    case 6:
    case 7:
      return mode != 0;
    case 2:
      if (mode == 1) return Config.internalShow < 2;
      return CarOverlayMode != 0 || (tested && (hardware || flagged));
    case 4:
    case 10:
      return (tested && (hardware || flagged)) || mode == 1;
    default:
      return 0;
  }
}

int CarDriverDrawn(int mode, bool tested, bool hardware, uint32_t definitionFlags) {
  if (mode == 1) return Config.internalShow == 0;
  return (tested && (hardware || (definitionFlags & 0x2))) || CarOverlayMode == 1;
}

// Uses the shade that SetUpCarLighting has just set. Below 0.99 the car casts a shadow from a
// point 100 m toward the sun, above 0.01 one from a light 10 m overhead, and between the two it
// asks for both. At a shade of 0.5 the overhead strength is 1 - 0.165 = 0.835.
void RequestCarShadows(Car* car, const View* view, int lastLevel) {
  car->inShadow = car->litFromAbove = 0;
  Vec3 carPos = FloatOf(car->position);
  if (car->shade < 0.99f) {
    car->inShadow = 1;
    car->shadowLightPoint = carPos + FloatOf(view->sunDirection) * 100.0f;
  }
  if (car->shade > 0.01f) {
    car->litFromAbove = 1;
    car->aboveLightPoint = carPos + Vec3{0, 0, 10.0f};
    car->aboveStrength = 1.0f - 0.33f * car->shade;
  }
  car->shadowHeight = carPos.z + car->shadowOffset;
  // The shadow uses the next coarser level than the car. Car::Draw calls this only below the last
  // level, so that level exists. 0x100 is added while it isn't the last: with a last level of 3, a
  // car at level 0 gets 0x101 and one at level 2 gets plain 3.
  car->shadowLevel = car->lodIndex + 1;
  if (car->shadowLevel < lastLevel) car->shadowLevel += 0x100;
}

int CarDetailLoadFor(int level) { return level == 0 ? 4 : level == 1 ? 2 : 1; }

// Turns the distance in metres into fixed point, D corrected for zoom and lodDistance also for the
// screen scale. A half field tangent of 0.5 makes 100 m count as 50 m; a wide view with a tangent
// of 1 or more changes nothing. D is at least 1 m, and both are capped at 2000000000, about 30500
// m, to stay within 32 bits.
void CarLevelDistances(float d, float halfFovTangent, float screenScale, Fixed* D, Fixed* lodDistance) {
  if (halfFovTangent < 1.0f) d *= halfFovTangent;
  double scaled = (double)d * 65536.0;
  Fixed rounded = scaled > 2e9 ? 2000000000 : RoundToInt(scaled);
  *D = rounded > METRE ? rounded : METRE;
  double l = (double)*D * screenScale;
  *lodDistance = l > 2e9 ? 2000000000 : RoundToInt(l);
}

// Draws a part while its radius is more than 768 / 65536, about 1.2 percent, of the distance: a
// part of 0.1 m radius goes at about 8.5 m. The product needs 64 bits, as a radius of half a metre
// would already overflow 32. A distance of 0 or less draws it without dividing.
int CarPartDrawn(Fixed radius, Fixed lodDistance) {
  if (lodDistance <= 0) return 1;
  return (int64_t)radius * 65536 / lodDistance > 0x300;
}

// The order of the tests matters, since an overlay shows the wheels in every mode. Mode 2 leaves
// them out at the coarsest level unless that is the only one, modes 1 and 3 leave them out for
// definitions with flag 0x20, and plain drawing follows showWheels.
int CarDrawsWheels(int mode, int lodIndex, int levelCount, int overlay, uint32_t definitionFlags, int showWheels) {
  if (overlay) return 1;
  if (mode == 2) return !(levelCount > 1 && lodIndex == levelCount - 1);
  if (mode == 1 || mode == 3) return !(definitionFlags & 0x20);
  return showWheels != 0;
}

// 1 is the fine wheel, used up to and including 32 m (2097152 in fixed point) when neither bit of
// 6 is set in the option; otherwise 2.
int CarWheelDetail(Fixed lodDistance, int lowResWheels) {
  return lodDistance <= 2097152 && (lowResWheels & 6) == 0 ? 1 : 2;
}

// Fills in a view of the path's map for one lighting scheme without copying cells, so the result
// is good only while that map exists. It returns 0, with out untouched, for a scheme out of range
// or an empty map.
int CarLightGridOf(const TrackPath* path, int lightScheme, CarLightGrid* out) {
  if (!path || lightScheme < 0 || lightScheme >= path->lightMapCount || !path->lightMaps) return 0;
  const GridTable& map = path->lightMaps[lightScheme];
  if (map.width < 1 || map.height < 1 || !map.values || !map.cells) return 0;
  // The 4-byte cells are read as words: their bytes in file order.
  out->width = map.width;
  out->height = map.height;
  out->cells8 = &map.cells[0][0];
  out->cells4 = reinterpret_cast<const uint8_t*>(map.values);
  return 1;
}

int SampleCarLightGrid(const CarLightGrid* grid, float u, float v, CarLightSample* out) {
  if (!grid || grid->width < 1 || grid->height < 1 || !grid->cells8 || !grid->cells4) return 0;
  const int w = grid->width, h = grid->height;
  // Blends the four nearest cells. Columns stop at the edges: with 8 columns, u = 0.95 gives x =
  // 7.6, so ix is 6, fx is held at 1 and column 7 alone counts. Rows wrap round as a lap does:
  // with 200 rows, v = 1 gives row 199 with fy = 1, which is row 0.
  float x = u * w, y = v * h;
  // A grid one cell wide samples its column 0 (W - 2 would be -1).
  int ix = std::clamp((int)x, 0, w >= 2 ? w - 2 : 0);
  int iy = std::clamp((int)y, 0, h - 1);
  float fx = std::clamp(x - ix, 0.0f, 1.0f), fy = std::clamp(y - iy, 0.0f, 1.0f);
  int ix2 = ix + 1 < w ? ix + 1 : ix;
  int iy2 = (iy + 1) % h;
  const int cols[4] = {ix, ix2, ix, ix2}, rows[4] = {iy, iy, iy2, iy2};
  const float weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  float b8[7] = {}, b4[3] = {};
  for (int k = 0; k < 4; ++k) {
    // A cell of the first table has 8 bytes, of which 0 to 2 are the normal, 3 the shade and 4 to
    // 6 the sky. The second table has 4 bytes a cell, the first three being the sun. The last byte
    // of each isn't read.
    const uint8_t* c8 = grid->cells8 + ((size_t)rows[k] * w + cols[k]) * 8;
    const uint8_t* c4 = grid->cells4 + ((size_t)rows[k] * w + cols[k]) * 4;
    for (int j = 0; j < 7; ++j) b8[j] += weights[k] * c8[j];
    for (int j = 0; j < 3; ++j) b4[j] += weights[k] * c4[j];
  }
  // Byte 127 stands for 0 and 254 for 1. Blending shortens the normal, so it is brought back to
  // unit length; one that blends to exactly zero is left at zero.
  Vec3 n = {(b8[0] - 127.0f) / 127.0f, (b8[1] - 127.0f) / 127.0f, (b8[2] - 127.0f) / 127.0f};
  float len = Length(n);
  if (len > 0.0f) n = n * (1.0f / len);
  out->normal[0] = n.x;
  out->normal[1] = n.y;
  out->normal[2] = n.z;
  // The scale makes a byte of 25 a shade of 0.98, still with a sun shadow in RequestCarShadows,
  // and 26 a shade of 1.02, without one.
  out->shade = b8[3] * 10.0f / 255.0f;
  for (int j = 0; j < 3; ++j) {
    out->sky[j] = b8[4 + j];
    out->sun[j] = b4[j];
  }
  return 1;
}

// Also refreshes carWorldFrame and the lighting factors. The camera's position is subtracted in
// fixed point before the rotation, so the result doesn't lose accuracy far from the world's origin
// as floats would.
void Car::BuildViewFrame(FixedFrame* out) {
  orientation.ToFixed(&carWorldFrame.matrix);
  carWorldFrame.origin = position;
  SetLightingFactorsFromColours();
  const FixedVector viewPosition = CurrentView ? CurrentView->position : ZeroVector;
  FixedMatMul(ViewFrame.matrix, carWorldFrame.matrix, &out->matrix);
  FixedVector relative = {FixedSub(position.x, viewPosition.x), FixedSub(position.y, viewPosition.y),
                          FixedSub(position.z, viewPosition.z)};
  FixedMatMulVec(ViewFrame.matrix, relative, &out->origin);
}

void Car::Draw(int mode, Fixed* distanceOut) {
  drawnThisFrame = 0;
  inShadow = litFromAbove = 0;
  BuildViewFrame(&carViewFrame);
  View* view = CurrentView;
  if (!view) return;
  const bool inside = mode == 1 || mode == 3;
  const bool tested = mode == 2 || inside;
  // A car outside the view returns here with drawnThisFrame 0 and distanceOut untouched. Mode 0
  // skips the test.
  if (tested && CarDrawCulling &&
      SphereInViewVolume(carViewFrame.origin, MetresToFixed(boundingRadius)) == VIEW_OUTSIDE)
    return;
  // This comes after tested and inside are worked out, so a car under an overlay is still culled
  // and may still take the hardware path although its mode is now 0.
  if (CarOverlayMode) mode = 0;
  drawnThisFrame = 1;
  // The level of detail from the distance.
  Vec3 p = FloatOf(carViewFrame.origin);
  float d = Length(p);
  if (distanceOut) *distanceOut = RoundToInt((double)d * 65536.0);
  Fixed D, lodDistance;
  CarLevelDistances(d, view->halfFovTangent, ScreenScale, &D, &lodDistance);
  // Worked out only while inRange is not yet set. The gap is the distance less one second of the
  // speed difference: at 300 m with speeds 50 m/s apart it is 250 m, so a draw distance of 200 m
  // leaves the car out of range. Without the speed-up option, or with an outside camera, it counts
  // as in range.
  if (MultiplayerActive && !inRange) {
    float gap = (float)D - fabsf(CarViewedSpeed - speed) * 65536.0f;
    inRange = !(Config.mpSpeedupOpt && !CarOutsideCamera && Config.mpDrawDist * 65536.0f <= gap);
  }
  int levelCount = bodyModel ? (bodyModel->lodCount < CAR_MODEL_PARTS ? bodyModel->lodCount : CAR_MODEL_PARTS) : 1;
  if (mode == 1) {
    lodIndex = 0;
    CarDetailLoad += 4;
  } else {
    // The load counts with the distance before the screen scale, while the level drawn uses the
    // scaled one, so screen scale changes the picture but not the count. A car beyond the last
    // level adds 1 and is then not drawn.
    int unscaled = CarLevelForDistance(bodyModel, D);
    CarDetailLoad += CarDetailLoadFor(unscaled < 0 ? 2 : unscaled);
    lodIndex = bodyModel ? CarLevelForDistance(bodyModel, lodDistance) : 0;
    if (lodIndex < 0) {
      drawnThisFrame = 0;
      return;
    }
  }
  // An invisible car stops only here, so it has already added to CarDetailLoad and keeps
  // drawnThisFrame at 1.
  if (!visible) return;
  const int lastLevel = levelCount - 1;
  const bool hardware = CarDrawCulling && tested;
  // From here to the restore near the end there must be no early return, or the view would keep
  // this car's sun.
  const int32_t savedSun[3] = {view->sunIntensity[0], view->sunIntensity[1], view->sunIntensity[2]};
  if (mode != 0) {
    if (!solidMesh && bodyModel && renderNodes[0]) BuildStaticMeshes();
    SetUpCarLighting(this, view);
  } else {
    shade = 0.0f;
  }
  // Shadow requests.
  if (tested && CarDrawCulling && Config.shadowMode >= 1 && !inside && lodIndex < lastLevel &&
      CardConfig.simpleTrack != 2 && CurrentWorld)
    RequestCarShadows(this, view, lastLevel);
  // Must come before the figures, body and lamps, which read the stored matrix through
  // WorldMatrixOf. FlushDraw and the shadow requests rely on it after this call as well.
  if (hardware || inShadow || litFromAbove) SetWorldMatrixOf(this);
  if ((definitionFlags & 0x200) && lodIndex == 0) DrawBodyPoints(0);
  HelmetDraws helmets;
  // In mode 2 only the finest level has separate parts and figures; at coarser levels the body
  // mesh has to stand for them.
  if (!(mode == 2 && lodIndex > 0)) {
    if (CarOverlayMode || mode != 0) DrawParts(this, mode, lodDistance, tested, hardware);
    if (driverFigure >= 0 && RunMode == 0 && CarDriverDrawn(mode, tested, hardware, definitionFlags))
      DrawFigures(this, mode, lodDistance, tested, hardware, &helmets);
  }
  // Wheels.
  if (CarDrawsWheels(mode, lodIndex, levelCount, CarOverlayMode, definitionFlags, CarShowWheelsInPlainDraw)) {
    int32_t savedSpecular = view->specularOn;
    if (!OrthoZoom) view->specularOn = 1;
    DrawWheels(carViewFrame, lodDistance);
    view->specularOn = savedSpecular;
  }
  if (mode != 0 && lodIndex < CAR_MODEL_PARTS && renderNodes[lodIndex]) {
    // Without the engine mesh the body draws through its own mesh object with highlights switched
    // on. They are set about this car's half vector, and both view settings are put back for
    // whatever is drawn next.
    if (!hardware) {
      int32_t savedSpecular = view->specularOn;
      FixedVector savedVector = view->specularVector;
      SetHalfVector(view, mode == 1 ? Vec3{0, 0, 1} : TowardCar(p), &view->specularVector);
      view->specularOn = 1;
      renderNodes[lodIndex]->Draw(0, carViewFrame, 0);
      view->specularOn = savedSpecular;
      view->specularVector = savedVector;
    } else if (solidMesh && solidMesh->finished && lodIndex < solidMesh->instanceCount) {
      Matrix4 world = WorldMatrixOf(this);
      solidMesh->worldMatrix = world;
      solidMesh->MarkVisible(lodIndex);
      R::SetObjectMatrix(&world);
      EngineMesh::Draw(solidMesh, &world, lighting, 0);
      // The coarsest level goes without alpha surfaces and lamps, unless the model has just that
      // one level. The alpha mesh is only noted here; FlushDraw draws it later, once what lies
      // behind the glass can be there.
      if (lodIndex < lastLevel || levelCount == 1) {
        if (alphaMesh) pendingAlphaInstance = lodIndex;
        // The lamps: lit lamps unlit, then the glows of lamps 0, 3, 4 and 7.
        for (int i = 0; i < 8; ++i) {
          CarLight& lamp = lights[i];
          if (!lamp.mesh || !lamp.mesh->finished || !lamp.on || lodIndex >= lamp.mesh->instanceCount) continue;
          lamp.mesh->worldMatrix = world;
          lamp.mesh->MarkVisible(lodIndex);
          EngineMesh::Draw(lamp.mesh, &world, lighting, 0);
        }
        R::SetBlendMode(1, 1, 1, 1);
        // Each pair is a lamp and the entry holding its glow. The glow follows the lamp's switch,
        // not its own: with lamp 3 on, entry 9 is drawn.
        const int glows[4][2] = {{0, 8}, {3, 9}, {4, 10}, {7, 11}};
        for (const auto& g : glows) {
          CarLight& glow = lights[g[1]];
          if (!lights[g[0]].on || !glow.mesh || !glow.mesh->finished || lodIndex >= glow.mesh->instanceCount) continue;
          glow.mesh->worldMatrix = world;
          glow.mesh->MarkVisible(lodIndex);
          EngineMesh::Draw(glow.mesh, &world, lighting, 0);
        }
        R::SetBlendMode(0, 1, 1, 0);
      }
    }
    if (hardware) DrawHelmetInstances(this, helmets);
  }
  for (int c = 0; c < 3; ++c) view->sunIntensity[c] = savedSun[c];
  // Overlay markers.
  if (CarOverlayMode == 1) {
    Fixed scale = (Fixed)(1.6f * mass);
    FixedMatrix inverse;
    FloatMatrix transposed;
    // For a rotation the transpose is the inverse, so this takes vectors from world axes back to
    // the car's own.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) transposed.m[r * 3 + c] = orientation.m[c * 3 + r];
    transposed.ToFixed(&inverse);
    // The markers are placed in the car's own axes (the frame is the car's).
    for (int i = 0; i < wheelCount; ++i) {
      const Wheel& w = wheels[i];
      // The contact point is lifted by 1/64 m along the world's up before it is turned into car
      // axes, so the marker stands just clear of the road.
      FixedVector point = FixedOf(MatMul(transposed, w.contactPoint + Vec3{0, 0, 1.0f / 64}));
      FixedVector force = FixedOf(MatMul(transposed, w.wheelForce));
      w.DrawStateMarker(carViewFrame, point, force, scale);
    }
    // The four aerodynamic force points: their two forces summed, z negated.
    for (const AeroElement& element : aero) {
      if (!(element.flags & AERO_PRESENT)) continue;
      Vec3 v = MatMul(transposed, element.force[0] + element.force[1]);
      v.z = -v.z;
      DrawPointMarker3D(carViewFrame, FixedOf(element.position), FixedOf(v), scale, ColourPaleYellow, ColourPaleBlue);
    }
  }
}

// Call it after Car::Draw, whose stored world matrix it uses. The pending instance and the label
// are both cleared here, so each is drawn once and must be set again for the next frame. With
// blend 0 the caller has to have set the blend state itself.
void Car::FlushDraw(int blend) {
  if (blend) R::SetBlendMode(1, 1, 1, 1);
  if (pendingAlphaInstance != -1 && alphaMesh && alphaMesh->finished &&
      pendingAlphaInstance < alphaMesh->instanceCount) {
    Matrix4 world = WorldMatrixOf(this);
    alphaMesh->worldMatrix = world;
    alphaMesh->MarkVisible(pendingAlphaInstance);
    EngineMesh::Draw(alphaMesh, &world, lighting, 0);
  }
  pendingAlphaInstance = -1;
  if (nameLabel[0]) {
    DrawText3D(nameLabel, nameLabelPosition.x, nameLabelPosition.y, nameLabelPosition.z, 0.3f, 0.45f, nameLabelColour,
               0, nameLabelCodePage);
    nameLabel[0] = 0;
  }
  if (blend) R::SetBlendMode(0, 1, 1, 0);
}

// Keeps y and, of x and z, only the part along the spin axis. With the axis at (1, 0, 0) an offset
// of (0.1, 0.02, 0.05) becomes (0.1, 0.02, 0).
Vec3 WheelCentreOffset(const Wheel& wheel) {
  const Vec3& c = wheel.centreOffset;
  const Vec3& axis = wheel.spinAxis;
  const float along = c.x * axis.x + c.z * axis.z;
  return {axis.x * along, c.y, axis.z * along};
}

void Car::DrawWheels(const FixedFrame& frame, Fixed lodDistance) {
  (void)frame;
  View* view = CurrentView;
  if (!view || wheelCount <= 0) return;
  int detail = CarWheelDetail(lodDistance, Config.lowResWheels);
  // The axle parts are built for one detail at a time, so they are rebuilt only when the detail
  // differs from what the car holds. This must precede the loop, which reads their radius and
  // offset.
  if (detail != axleDetail) UpdateAxleParts(detail);
  const FloatMatrix viewRotation = ViewRotation();
  const Vec3 relative = FloatOf({FixedSub(position.x, view->position.x), FixedSub(position.y, view->position.y),
                                 FixedSub(position.z, view->position.z)});
  const bool ortho = OrthoZoom != 0;
  for (int i = 0; i < wheelCount; ++i) {
    Wheel& w = wheels[i];
    const AxlePart& axle = axleParts[w.axle == 1 ? 1 : 0];
    // On the left side the spin and the offset along the axle change sign. A side of 0, a wheel in
    // the middle, counts as right.
    const float g = w.side == -1.0f ? -1.0f : 1.0f;
    FloatMatrix local = Product(RotationZ(w.steerAngle), RotationX(g * w.rotationAngle));
    FloatMatrix inWorld = Product(orientation, local);
    FloatMatrix inView = Product(viewRotation, inWorld);
    // The offset is steered with the wheel before it is added to the hub, so a wheel set off from
    // its hub swings round it. The sum is then turned from car to world axes.
    Vec3 hub = MatMul(orientation, w.hubPosition + MatMul(RotationZ(w.steerAngle), WheelCentreOffset(w)));
    Vec3 centre = MatMul(viewRotation, relative + hub);
    if (ortho) centre.z -= 1000.0f;
    // The wheel's world transform, kept for its own draw and the drum.
    Matrix4 world;
    Vec3 worldCentre = FloatOf(position) + hub;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) world.m[r][c] = inWorld.m[c * 3 + r];
      world.m[r][3] = 0.0f;
    }
    world.m[3][0] = worldCentre.x;
    world.m[3][1] = worldCentre.y;
    world.m[3][2] = worldCentre.z;
    world.m[3][3] = 1.0f;
    // Skips rim, wheel and drum together. An orthographic view isn't tested.
    if (!ortho && SphereInViewVolume(FixedOf(centre), MetresToFixed(axle.tyreRadius)) == VIEW_OUTSIDE) continue;
    // The rim, within 12 m at full detail.
    MeshObject* rim = spokeMeshes[w.axle == 1 ? 1 : 0];
    if (rim && detail == 1 && lodDistance < 786432) {
      FixedFrame rimFrame;
      inView.ToFixed(&rimFrame.matrix);
      // The first column of the matrix is the wheel's own x axis, its axle, in view space. The rim
      // moves outward along it by the axle's offset, and not at all for a middle wheel.
      Vec3 axis = {inView.m[0], inView.m[3], inView.m[6]};
      rimFrame.origin = FixedOf(centre + axis * (w.side == 0.0f ? 0.0f : w.side * axle.wheelOffset));
      rim->Draw(0, rimFrame, 0);
    }
    // Left wheels are drawn with the opposite culling. It is set back straight after the wheel,
    // since the drum and what follows expect the usual one.
    R::SetRenderState(RS_CULLMODE, w.side == -1.0f ? CULL_CW : CULL_CCW);
    w.Draw(this, inView, centre, axle.wheelOffset * g, axle, 1, 1);
    R::SetRenderState(RS_CULLMODE, CULL_CCW);
    // The drum, within 32 m.
    if (lodDistance < 2097152 && w.drumMesh && w.drumMesh->finished && w.drumMesh->instanceCount > 0) {
      w.drumMesh->worldMatrix = world;
      w.drumMesh->MarkVisible(0);
      EngineMesh::Draw(w.drumMesh, &world, lighting, 0);
    }
  }
  // The spare wheel at its fixed place on the body, turned by its angle and
  // laid down by a quarter turn; drawn like a right-hand wheel.
  if ((definitionFlags & DEFINITION_SPARE_DRAWN) && wheelCount > 0) {
    // Borrows the look of the first right-hand wheel, or wheel 0 if there is none.
    int like = 0;
    for (int i = 0; i < wheelCount; ++i)
      if (wheels[i].side > 0.0f) {
        like = i;
        break;
      }
    Wheel& w = wheels[like];
    const AxlePart& axle = axleParts[w.axle == 1 ? 1 : 0];
    FloatMatrix local = Product(RotationZ(spareWheelAngle), RotationY(1.5707964f));
    FloatMatrix inView = Product(viewRotation, Product(orientation, local));
    Vec3 centre = MatMul(viewRotation, relative + MatMul(orientation, spareWheelPosition));
    if (ortho) centre.z -= 1000.0f;
    if (ortho || SphereInViewVolume(FixedOf(centre), MetresToFixed(axle.tyreRadius)) != VIEW_OUTSIDE) {
      R::SetRenderState(RS_CULLMODE, w.side == -1.0f ? CULL_CW : CULL_CCW);
      w.Draw(this, inView, centre, 0.0f, axle, 1, 0);
      R::SetRenderState(RS_CULLMODE, CULL_CCW);
    }
  }
}

// Gives the ends and centre of a wheel in car space, half a tyre width each way along the spin
// axis: 0.3 m wide gives 0.15 m either side. Unlike DrawWheels it doesn't turn the offset by the
// steering.
void CarAxleEnds(const Car* car, const Wheel& wheel, FixedVector* inner, FixedVector* outer, FixedVector* centre) {
  const AxlePart& axle = car->axleParts[wheel.axle == 1 ? 1 : 0];
  Vec3 c = wheel.hubPosition + WheelCentreOffset(wheel);
  Vec3 half = wheel.spinAxis * (axle.tyreWidth / 2);
  *centre = FixedOf(c);
  *inner = FixedOf(c - half);
  *outer = FixedOf(c + half);
}

// Draws the car's points as black discs and its links as tubes, each with a mirror image at
// negative x. With all at 0 only entries with flag 1 are drawn. Nothing is drawn in an
// orthographic view.
void Car::DrawBodyPoints(int all) {
  if (OrthoZoom) return;
  // The tubes shine with the sun and the sky about the half vector toward
  // this car; the view's own highlight state comes back at the end.
  View* view = CurrentView;
  const int32_t savedOn = view ? view->specularOn : 0;
  const FixedVector savedFirst = view ? view->specularVector : FixedVector{};
  const FixedVector savedSecond = view ? view->specularVector2 : FixedVector{};
  if (view) {
    const Vec3 toward = TowardCar(FloatOf(carViewFrame.origin));
    SetHalfVector(view, toward, &view->specularVector);
    SetHalfVector(view, toward, &view->specularVector2);
    view->specularOn = 1;
  }
  // The vertices are already in view space, so no view matrix may be applied to them. The batch is
  // flushed before the camera matrix comes back; the other way round they would be transformed a
  // second time.
  R::SetViewMatrix(nullptr);
  // The diagram draws untextured, in its own vertex colours, whatever the
  // body drew with before it.
  OverrideMaterial = DefaultMaterial;
  R::SetWorldMaterial(OverrideMaterial);
  for (int i = 0; i < massPointCount; ++i) {
    const MassPoint& point = massPoints[i];
    if (!all && !(point.flags & 1)) continue;
    FixedVector a, b, mirror = {FixedNeg(point.position.x), point.position.y, point.position.z};
    FixedFrameTransform(carViewFrame, point.position, &a);
    FixedFrameTransform(carViewFrame, mirror, &b);
    DrawDisc3D(a, MetresToFixed(point.radius), 0xFF000000u);
    DrawDisc3D(b, MetresToFixed(point.radius), 0xFF000000u);
  }
  // The axle end points by side (0 the right, 1 the left): inner, outer and
  // centre of the first axle part's wheel, then of the second's; only for
  // the axle parts the definition flags show.
  FixedVector ends[2][6];
  bool endKnown[2][6] = {};
  for (int i = 0; i < wheelCount; ++i) {
    const Wheel& w = wheels[i];
    const int part = w.axle == 1 ? 1 : 0;
    if (!(definitionFlags & (part == 0 ? DEFINITION_FIRST_AXLE_ENDS : DEFINITION_SECOND_AXLE_ENDS))) continue;
    if (w.side == 0.0f) continue;
    const int side = w.side > 0.0f ? 0 : 1;
    CarAxleEnds(this, w, &ends[side][part * 3], &ends[side][part * 3 + 1], &ends[side][part * 3 + 2]);
    for (int k = 0; k < 3; ++k) endKnown[side][part * 3 + k] = true;
  }
  // A reference: a body point (mirrored for the second side) or, from -1 to
  // -6, an axle end point of the side.
  auto pointOf = [&](int reference, int side, FixedVector* out) {
    // Point numbers past the end, and axle ends that no wheel filled in, return false, and the
    // link is then left out on that side. Reference -5 becomes end 4, the outer end on the second
    // axle.
    if (reference >= 0) {
      if (reference >= massPointCount) return false;
      *out = massPoints[reference].position;
      if (side == 1) out->x = FixedNeg(out->x);
      return true;
    }
    const int end = -reference - 1;
    if (end >= 6 || !endKnown[side][end]) return false;
    *out = ends[side][end];
    return true;
  };
  for (int i = 0; i < massLinkCount; ++i) {
    const MassLink& link = massLinks[i];
    if (!all && !(link.flags & 1)) continue;
    FixedVector a, b;
    if (link.first == link.second && link.first >= 0) {
      // A point and its mirror.
      if (pointOf(link.first, 0, &a) && pointOf(link.first, 1, &b)) DrawSegmentQuad3D(carViewFrame, a, b, link.radius);
      continue;
    }
    // A link between two different points is drawn once for each side, so the list needs to
    // describe only one half of the car.
    for (int side = 0; side < 2; ++side)
      if (pointOf(link.first, side, &a) && pointOf(link.second, side, &b))
        DrawSegmentQuad3D(carViewFrame, a, b, link.radius);
  }
  R::FlushWorldBatch();
  R::SetViewMatrix(&CameraMatrix);
  if (view) {
    view->specularOn = savedOn;
    view->specularVector = savedFirst;
    view->specularVector2 = savedSecond;
  }
}

// The centre is in view space. The disc is built across the line from the camera to its centre, so
// it appears round from where the camera stands; a centre at the camera has no such line and is
// not drawn. The triangles are only batched here, and the caller flushes them.
void DrawDisc3D(const FixedVector& centre, Fixed radius, uint32_t colour) {
  Vec3 c = FloatOf(centre);
  float len = Length(c);
  if (len <= 0.0f) return;
  Vec3 n = c * (1.0f / len);
  Vec3 a = {n.y, -n.x, 0};
  float al = Length(a);
  a = al > 0.0f ? a * (1.0f / al) : Vec3{1, 0, 0};
  Vec3 b = Cross(n, a);
  float r = radius / 65536.0f;
  R::SelectWorldBatch();
  int centreIndex = R::AddWorldVertex(c.x, c.y, c.z, 0, 0, colour);
  Vec3 first = c + a * r;
  int firstIndex = R::AddWorldVertex(first.x, first.y, first.z, 0, 0, colour);
  int previous = firstIndex;
  // Seven table entries, 45 to 315 degrees, follow the first point at 0. The triangle after the
  // loop closes the fan, making eight in all.
  for (int i = 0; i < 7; ++i) {
    Vec3 q = c + (a * (DiscCos[i] / 65536.0f) + b * (DiscSin[i] / 65536.0f)) * r;
    int index = R::AddWorldVertex(q.x, q.y, q.z, 0, 0, colour);
    R::AddTriangle(centreIndex, previous, index);
    previous = index;
  }
  R::AddTriangle(centreIndex, previous, firstIndex);
}

// Builds an open tube with eight sides between two points given in the frame's axes. The radius is
// a float in metres, not fixed point as in DrawDisc3D. Points that coincide give no direction and
// draw nothing.
void DrawSegmentQuad3D(const FixedFrame& frame, const FixedVector& a, const FixedVector& b, float radius) {
  FixedFrame at = frame;
  if (OrthoZoom) at.origin.z = FixedSub(at.origin.z, 1000 * 65536);
  FixedVector wa, wb;
  FixedFrameTransform(at, a, &wa);
  FixedFrameTransform(at, b, &wb);
  Vec3 pa = FloatOf(wa), pb = FloatOf(wb);
  Vec3 d = pb - pa;
  float dl = Length(d);
  if (dl <= 0.0f) return;
  d = d * (1.0f / dl);
  // Picks a helper axis well away from the tube's direction. For a tube along z, the cross product
  // with z would be zero and the next line would divide by it.
  Vec3 p = fabsf(d.z) < 0.5f ? Cross(d, Vec3{0, 0, 1}) : Cross(d, Vec3{1, 0, 0});
  p = p * (1.0f / Length(p));
  Vec3 q = Cross(d, p);
  R::SelectWorldBatch();
  int previous[2] = {-1, -1}, first[2] = {-1, -1};
  // Steps 0 to 7 add a pair of vertices each, and step 8 reuses the first pair to close the ring.
  // Each step after the first joins its pair to the one before with two triangles, 16 in all.
  for (int i = 0; i <= 8; ++i) {
    float angle = i == 8 ? 0.0f : i * 2.0f * 3.14159265f / 8.0f;
    Vec3 ring = p * cosf(angle) + q * sinf(angle);
    // The view's highlights alone: black where none falls, and always
    // opaque (no highlight at all is a colour of 0).
    uint32_t colour = 0xFF000000u | HighlightColour(FixedOf(ring));
    int index[2];
    if (i == 8) {
      index[0] = first[0];
      index[1] = first[1];
    } else {
      Vec3 e0 = pa + ring * radius, e1 = pb + ring * radius;
      index[0] = R::AddWorldVertex(e0.x, e0.y, e0.z, 0, 0, colour);
      index[1] = R::AddWorldVertex(e1.x, e1.y, e1.z, 0, 0, colour);
    }
    if (i == 0) {
      first[0] = index[0];
      first[1] = index[1];
    } else {
      R::AddTriangle(previous[0], index[0], index[1]);
      R::AddTriangle(previous[0], index[1], previous[1]);
    }
    previous[0] = index[0];
    previous[1] = index[1];
  }
}

void DrawCarPreview(Car* car, uint16_t heading, uint16_t turn, float x, float y, float z, float distance,
                    float fovTangent) {
  if (!car) return;
  World* savedWorld = CurrentWorld;
  View* savedView = CurrentView;
  const float savedFov = FovTangent;
  const FixedVector savedSun = PreviewView.sunDirection;
  // With no world, SetUpCarLighting falls back to the preview view's light and Car::Draw requests
  // no shadows.
  CurrentWorld = nullptr;
  car->StepToClock();  // a car shown outside the race runs on its own clock
  CurrentView = &PreviewView;
  PreviewView.cameraDistance = MetresToFixed(distance);
  FixedMatrix m;
  // The second angle, 0x0444, is 1092 of 65536 units, about 6 degrees. The camera is then put at
  // the point (x, y, z) plus this direction times the distance; the products need 64 bits before
  // they are divided back to fixed point.
  FixedRotationFromTwoAngles(&m, heading, 0x0444);
  FixedVector direction;
  FixedMatMulVec(m, {0, 65536, 0}, &direction);
  PreviewView.direction = direction;
  PreviewView.position = {FixedAdd((Fixed)((int64_t)direction.x * PreviewView.cameraDistance / 65536), MetresToFixed(x)),
                          FixedAdd((Fixed)((int64_t)direction.y * PreviewView.cameraDistance / 65536), MetresToFixed(y)),
                          FixedAdd((Fixed)((int64_t)direction.z * PreviewView.cameraDistance / 65536), MetresToFixed(z))};
  // The sum wraps at 16 bits as angles should: 0xC000 + 0x8000 gives 0x4000, a quarter turn, whose
  // cosine is 0 and sine 1. The sun takes the same turn, with 0x2AAA, about 60 degrees, as its
  // second angle.
  const uint16_t spin = (uint16_t)(heading + turn);
  PreviewSpinCos = (float)cos(M_PI * ldexp(1.0, -15) * spin);
  PreviewSpinSin = (float)sin(M_PI * ldexp(1.0, -15) * spin);
  FixedRotationFromTwoAngles(&m, spin, 0x2AAA);
  FixedMatMulVec(m, {0, 65536, 0}, &PreviewView.sunDirection);
  FovTangent = fovTangent;
  // Has to follow the change of view, position and field of view, as Car::Draw culls and
  // transforms by the axes it sets. It is run again at the end for the view that was current
  // before.
  UpdateViewAxes();
  car->Draw(2, nullptr);
  // The alpha surfaces are drawn at once here, while the preview's view and field of view are
  // still in force.
  if (car->pendingAlphaInstance != -1) car->FlushDraw(1);
  FovTangent = savedFov;
  PreviewView.sunDirection = savedSun;
  CurrentView = savedView;
  CurrentWorld = savedWorld;
  if (CurrentView) UpdateViewAxes();
}
