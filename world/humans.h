// Driver figures: the human system of data\hmn\hmn.hmn (magic "QZHSYS").
// Skeletons are boxes for the parts of a body, links between them and stored
// poses; body models are object models whose points belong to the parts;
// figures are the drawable meshes made from a body model, one per colour row,
// with their vertices in the space of their part's rest frame so that the
// skinned draw moves them with the current part frames.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "core/colours.h"
#include "graphics/objectmodel.h"
#include "vehicle/partbody.h"
#include "world/figureanim.h"

class MeshObject;
struct Page;

constexpr int HUMANS_HIGHEST_VERSION = 250;
// Files up to this version hold no pose sets nor part items.
constexpr int HUMANS_POSE_VERSION = 120;
constexpr int SKELETON_MAX_POSE_SETS = 18;
constexpr int FIGURE_LODS = 4;

// SkeletonJoint and SkeletonBone flags.
constexpr uint32_t JOINT_PAIRED = 0x1;   // a left and a right part, the second mirrored in x
// SkeletonBone types.
constexpr uint32_t BONE_HINGE = 1;
// BodyModel flags.
constexpr uint32_t BODY_DRIVER = 0x1;       // a driver figure: found by the figure searches, wears the helmet
constexpr uint32_t BODY_CROWD_ROW = 0x2;    // a spectator standing in a row
constexpr uint32_t BODY_STAND_ALONE = 0x4;  // a spectator standing alone

// One part of the body, a box (44 bytes in the file).
struct SkeletonJoint {
  uint32_t flags;
  uint32_t frameIndex;      // its first part body; a paired joint's twin follows
  float halfSizeX, halfSizeY, halfSizeZ;   // m
  FixedVector position;
  float a, b, c;            // rad
  Colour colour;            // carried, unused
};

// A link between two parts (48 bytes in the file).
struct SkeletonBone {
  uint32_t type;
  uint32_t flags;
  uint32_t linkIndex;       // its first link; a paired bone's twin follows
  FixedVector position;     // the link point
  float a, b, c;            // rad
  float limit1, limit2;     // degrees
  uint32_t jointA, jointB;
};

struct Skeleton {
  float density = 1000.0f;  // kg per cubic metre of the part boxes
  int32_t jointCount = 0, boneCount = 0, partItemCount = 0;
  SkeletonJoint* joints = nullptr;
  SkeletonBone* bones = nullptr;
  int32_t poseSetCount = 0;  // the sets the file filled
  PoseSet poseSets[SKELETON_MAX_POSE_SETS];
  PartItem* partItems = nullptr;

  // Part bodies: one per joint and one more per paired joint.
  int FrameCount() const;
  void Free();
};

// A link record of a skeleton's part body set (the set's partRecords).
struct SkeletonLink {
  uint32_t type;
  int32_t bodyA, bodyB;     // part body indices
  float pointA[3], pointB[3];   // the link point in each body's frame
  FloatMatrix restRotation; // inverse(rotation A) x the bone's rotation
  float limit1, limit2;     // 2 sin(limit x pi / 360)
  float accumulators[3];
};

struct BodyModel {
  uint32_t flags;
  int32_t skeleton;
  float scale;              // the figure's scale on the player page
  ObjectNode node;
};

struct DriverFigure {
  uint32_t flags;
  int32_t skeleton;
  float scale;
  ObjectNode* node;         // the body model's
  MeshObject* meshes[FIGURE_LODS];   // owned; a level beyond the model's is empty
};

struct HumanSystem {
  int loaded = 0;
  int32_t skeletonCount = 0, bodyModelCount = 0, figureCount = 0;
  Skeleton* skeletons = nullptr;
  PartBodySet* poses = nullptr;   // one per skeleton
  BodyModel* bodyModels = nullptr;
  DriverFigure* figures = nullptr;

  // Reads data\hmn\hmn.hmn and builds the figures; 1 on success, 0 when
  // already loaded or when the file is missing or damaged (nothing kept).
  static int Load(HumanSystem* system, Page* screen);
  static int ReadFile(HumanSystem* system, const char* path, Page* screen);
  // Body models, then skeletons; 0 when the stream is damaged (the caller frees).
  static int Read(HumanSystem* system, DataFile* stream, int version);
  static void Free(HumanSystem* system);
  // Rebuilds the part body sets and figures after a device reset, when loaded.
  static void Rebuild(HumanSystem* system);
  static void BuildFigures(HumanSystem* system);
  static void FreeFigures(HumanSystem* system);
  static int FindFirstFigure(const HumanSystem* system, int skeleton);
  static int FindLastFigure(const HumanSystem* system, int skeleton);
  static int SkeletonOfFigure(const HumanSystem* system, int figure);
};
extern HumanSystem Humans;

// Builds a skeleton's part bodies at rest and its links.
void BuildSkeletonPose(const Skeleton& skeleton, PartBodySet* set);

// Float 3 x 3 helpers, row order, angles in radians.
void Mat3Multiply(const FloatMatrix& a, const FloatMatrix& b, FloatMatrix* out);
void Mat3RotationZ(FloatMatrix* m, float angle);
// RotX(a) x RotY(b).
void Mat3RotationXY(FloatMatrix* m, float a, float b);
