/*
 * Loads body models and the skeletons that move them, and builds a drawable figure for each colour
 * row of each body model. Load runs the whole path: ReadFile reads and checks the data,
 * BuildFigures sets up a rest pose per skeleton and the meshes bound to it, and the loaded flag is
 * set last. Lookups, Rebuild and Free do nothing useful before that flag is set. Figures point at
 * nodes inside the body models, so the models must outlive them. Rebuild replaces meshes and poses
 * but leaves the figure array where it is.
 */
#include "world/humans.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/datafile.h"
#include "core/detmath.h"
#include "core/log.h"
#include "graphics/meshobject.h"
#include "vehicle/vec3.h"

HumanSystem Humans;

namespace {

constexpr int JOINT_RECORD_BYTES = 44;
constexpr int BONE_RECORD_BYTES = 48;
// Flags, value, name and an empty pose set.
constexpr int PART_ITEM_MINIMUM_BYTES = 4 + 4 + 16 + 12;
// Flags, value and the two 16-bit counts.
constexpr int POSE_SET_MINIMUM_BYTES = 12;
// Flags, skeleton, scale and the smallest node record.
constexpr int BODY_MODEL_MINIMUM_BYTES = 12 + 16;
// Density, joint count and bone count, which even an empty skeleton has.
constexpr int SKELETON_MINIMUM_BYTES = 12;

// Guards an allocation against a damaged count. Dividing the bytes left avoids an overflowing
// product: with 100 bytes left and 44 per record, 2 records pass and 3 do not. A negative
// remainder sets no upper bound.
bool HasRoom(DataFile* f, long count, long each) {
  if (count < 0) return false;
  long left = f->Remaining();
  return left < 0 || count <= left / each;
}

void ReadJoint(SkeletonJoint* j, DataFile* f) {
  j->flags = f->ReadUInt();
  // ReadSkeleton sets this once the frames of the joints before it are counted.
  j->frameIndex = 0;
  j->halfSizeX = f->ReadFloat();
  j->halfSizeY = f->ReadFloat();
  j->halfSizeZ = f->ReadFloat();
  ReadFixedVector(&j->position, f);
  j->a = f->ReadFloat();
  j->b = f->ReadFloat();
  j->c = f->ReadFloat();
  ReadColour(&j->colour, f);
}

void ReadBone(SkeletonBone* b, DataFile* f) {
  b->type = f->ReadUInt();
  b->flags = f->ReadUInt();
  b->linkIndex = 0;
  ReadFixedVector(&b->position, f);
  b->a = f->ReadFloat();
  b->b = f->ReadFloat();
  b->c = f->ReadFloat();
  b->limit1 = f->ReadFloat();
  b->limit2 = f->ReadFloat();
  b->jointA = f->ReadUInt();
  b->jointB = f->ReadUInt();
}

bool JointIsFinite(const SkeletonJoint& j) {
  for (float v : {j.halfSizeX, j.halfSizeY, j.halfSizeZ, j.a, j.b, j.c})
    if (!std::isfinite(v)) return false;
  return true;
}

// Joints come first because the bones are checked against their count, and the frame total sizes
// the poses read later. A 0 return can leave the skeleton partly filled; ReadFile then frees it.
int ReadSkeleton(Skeleton* s, DataFile* f, int version) {
  s->density = f->ReadFloat();
  int32_t joints = f->ReadInt();
  if (!HasRoom(f, joints, JOINT_RECORD_BYTES)) return 0;
  s->joints = new SkeletonJoint[joints > 0 ? joints : 1];
  s->jointCount = joints;
  int frames = 0;
  for (int i = 0; i < joints; ++i) {
    ReadJoint(&s->joints[i], f);
    // A size or angle that is no number turns the joint's frame into
    // nonsense that no fixed-point product holds.
    if (!JointIsFinite(s->joints[i])) return 0;
    // A paired joint takes two frames, its own and its mirrored twin's. Joints that are plain,
    // paired and plain get indices 0, 1 and 3, with 4 frames in total.
    s->joints[i].frameIndex = (uint32_t)frames;
    frames += (s->joints[i].flags & JOINT_PAIRED) ? 2 : 1;
  }
  // The skinned draw composes at most this many part frames.
  if (frames > MESH_MAX_PART_FRAMES) return 0;
  int32_t bones = f->ReadInt();
  if (!HasRoom(f, bones, BONE_RECORD_BYTES)) return 0;
  s->bones = new SkeletonBone[bones > 0 ? bones : 1];
  s->boneCount = bones;
  for (int i = 0; i < bones; ++i) {
    ReadBone(&s->bones[i], f);
    if (!std::isfinite(s->bones[i].a) || !std::isfinite(s->bones[i].b) || !std::isfinite(s->bones[i].c)) return 0;
    // SetupLink indexes the joints with these values unchecked, so a bad index must stop here. A
    // skeleton without joints can therefore have no bones.
    if (s->bones[i].jointA >= (uint32_t)joints || s->bones[i].jointB >= (uint32_t)joints) return 0;
  }
  if (f->overran) return 0;
  // Up to this version a skeleton record ends after its bones, with no pose sets or part items.
  if (version <= HUMANS_POSE_VERSION) return 1;

  int32_t sets = f->ReadInt();
  if (sets < 0 || sets > SKELETON_MAX_POSE_SETS || !HasRoom(f, sets, POSE_SET_MINIMUM_BYTES)) return 0;
  for (int i = 0; i < sets; ++i) {
    if (!s->poseSets[i].Read(f, frames, version)) return 0;
    // Raised only after a successful read, so the count covers complete sets only.
    s->poseSetCount = i + 1;
  }
  int32_t items = f->ReadInt();
  if (!HasRoom(f, items, PART_ITEM_MINIMUM_BYTES)) return 0;
  s->partItems = new PartItem[items > 0 ? items : 1];
  s->partItemCount = items;
  for (int i = 0; i < items; ++i)
    if (!s->partItems[i].Read(f, frames, version)) return 0;
  return f->overran ? 0 : 1;
}

// Every point of the node and its children names a joint of the skeleton.
bool PointsNameJoints(const ObjectNode& node, int jointCount) {
  for (int i = 0; i < node.pointCount; ++i)
    if (node.points[i].part >= jointCount) return false;
  for (int i = 0; i < node.childCount; ++i)
    if (!PointsNameJoints(node.children[i], jointCount)) return false;
  return true;
}

float Det(double (*f)(double), float x) { return (float)f((double)x); }

// Cofactors divided by the determinant. A determinant of exactly 0 takes the early return instead
// of a division by zero; a joint with a half size of 0 gets there, since its mass and so its whole
// inertia are 0.
void Mat3Inverse(FloatMatrix* out, const FloatMatrix& source) {
  const float* e = source.m;
  float c00 = e[4] * e[8] - e[5] * e[7];
  float c01 = e[5] * e[6] - e[3] * e[8];
  float c02 = e[3] * e[7] - e[4] * e[6];
  float det = e[0] * c00 + e[1] * c01 + e[2] * c02;
  if (det == 0.0f) {
    *out = {};
    return;
  }
  float inv = 1.0f / det;
  *out = {{c00 * inv, (e[2] * e[7] - e[1] * e[8]) * inv, (e[1] * e[5] - e[2] * e[4]) * inv, c01 * inv,
           (e[0] * e[8] - e[2] * e[6]) * inv, (e[2] * e[3] - e[0] * e[5]) * inv, c02 * inv,
           (e[1] * e[6] - e[0] * e[7]) * inv, (e[0] * e[4] - e[1] * e[3]) * inv}};
}

// RotZ(a) x RotX(b) x RotY(c).
FloatMatrix JointRotation(float a, float b, float c) {
  FloatMatrix z, xy, out;
  Mat3RotationZ(&z, a);
  Mat3RotationXY(&xy, b, c);
  Mat3Multiply(z, xy, &out);
  return out;
}

// Treats the joint as a solid box. Half sizes 0.1, 0.1 and 0.25 at density 1000 give a mass of 20,
// a stiffness of 20000 and a damping of 1000.
void SetupPartBody(PartBody* body, const SkeletonJoint& j, float density, bool twin) {
  const float hx = j.halfSizeX, hy = j.halfSizeY, hz = j.halfSizeZ;
  body->mass = hx * hy * hz * 8.0f * density;
  // The bits of i choose the corner's signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is
  // (+hx, -hy, +hz).
  for (int i = 0; i < body->pointCount && i < 8; ++i)
    body->points[i].local = {(i & 1) ? hx : -hx, (i & 2) ? hy : -hy, (i & 4) ? hz : -hz};
  body->ComputeExtents();
  body->boundingRadius = sqrtf(hx * hx + hy * hy + hz * hz);
  body->stiffness = body->mass * 1000.0f;
  body->damping = body->mass * 50.0f;
  // A box's inertia about an axis through its centre is a third of its mass times the sum of the
  // squares of the other two half sizes.
  const float k = body->mass / 3.0f;
  body->inertia = {{(hy * hy + hz * hz) * k, 0, 0, 0, (hx * hx + hz * hz) * k, 0, 0, 0, (hx * hx + hy * hy) * k}};
  Mat3Inverse(&body->inverseInertia, body->inertia);
  body->position = j.position;
  // The twin is the mirror image across the plane x = 0: x changes sign, and so do the turns about
  // z and y, while the turn about x stays.
  if (twin) body->position.x = FixedNeg(body->position.x);
  body->orientation = twin ? JointRotation(-j.a, j.b, -j.c) : JointRotation(j.a, j.b, j.c);
  body->ResetMotion();
}

// The link point in the body's own frame.
void LinkPoint(const PartBody& body, const FixedVector& point, bool mirror, float out[3]) {
  FixedVector p = point;
  if (mirror) p.x = FixedNeg(p.x);
  // The orientation is a rotation, so its transpose undoes it.
  Vec3 local = MatMulTransposed(body.orientation, FixedDifference(p, body.position));
  out[0] = local.x;
  out[1] = local.y;
  out[2] = local.z;
}

// Reads the positions and orientations of both bodies, so every part body must be set up before
// the first link.
void SetupLink(SkeletonLink* link, const SkeletonBone& bone, const Skeleton& s, PartBodySet* set, bool mirror) {
  const SkeletonJoint& ja = s.joints[bone.jointA];
  const SkeletonJoint& jb = s.joints[bone.jointB];
  link->type = bone.type;
  // The mirrored link uses the twin of a paired joint, which sits one place after it: frame index
  // 3 gives body 4. An unpaired joint serves both sides with the same body.
  link->bodyA = (int32_t)ja.frameIndex + ((mirror && (ja.flags & JOINT_PAIRED)) ? 1 : 0);
  link->bodyB = (int32_t)jb.frameIndex + ((mirror && (jb.flags & JOINT_PAIRED)) ? 1 : 0);
  const PartBody& a = set->parts[link->bodyA];
  const PartBody& b = set->parts[link->bodyB];
  LinkPoint(a, bone.position, mirror, link->pointA);
  LinkPoint(b, bone.position, mirror, link->pointB);
  FloatMatrix r;
  // A hinge's angle is taken relative to body b, whereas other types give their rotation outright.
  // Either result is then expressed relative to body a.
  if (bone.type == BONE_HINGE) {
    FloatMatrix turn;
    Mat3RotationXY(&turn, bone.a, 0.0f);
    Mat3Multiply(b.orientation, turn, &r);
  } else {
    FloatMatrix xy, z;
    Mat3RotationXY(&xy, bone.a, mirror ? -bone.b : bone.b);
    Mat3RotationZ(&z, bone.c);
    Mat3Multiply(xy, z, &r);
  }
  FloatMatrix inverseA;
  Mat3Inverse(&inverseA, a.orientation);
  Mat3Multiply(inverseA, r, &link->restRotation);
  const float halfDegree = 3.14159265358979f / 360.0f;
  // Limits are kept as twice the sine of half the angle: 60 degrees becomes 1 and 180 degrees
  // becomes 2.
  link->limit1 = 2.0f * Det(DetSin, bone.limit1 * halfDegree);
  link->limit2 = 2.0f * Det(DetSin, bone.limit2 * halfDegree);
  link->accumulators[0] = link->accumulators[1] = link->accumulators[2] = 0.0f;
}

void FreeBodyModels(HumanSystem* h) {
  for (int i = 0; i < h->bodyModelCount; ++i) FreeObjectModel(&h->bodyModels[i].node);
  delete[] h->bodyModels;
  h->bodyModels = nullptr;
  h->bodyModelCount = 0;
}

void FreeSkeletons(HumanSystem* h) {
  for (int i = 0; i < h->skeletonCount; ++i) h->skeletons[i].Free();
  delete[] h->skeletons;
  h->skeletons = nullptr;
  h->skeletonCount = 0;
}

}  // namespace

// Counts by the same rule that gave the joints their frame indices, so the two agree.
int Skeleton::FrameCount() const {
  int frames = 0;
  for (int i = 0; i < jointCount; ++i) frames += (joints[i].flags & JOINT_PAIRED) ? 2 : 1;
  return frames;
}

void Skeleton::Free() {
  delete[] joints;
  delete[] bones;
  delete[] partItems;
  joints = nullptr;
  bones = nullptr;
  partItems = nullptr;
  // The sets are members, not a separate allocation, so they are emptied rather than deleted.
  for (PoseSet& set : poseSets) set.Clear();
  jointCount = boneCount = partItemCount = poseSetCount = 0;
}

void Mat3Multiply(const FloatMatrix& a, const FloatMatrix& b, FloatMatrix* out) {
  // Built in a local matrix so that out may be the same object as a or b.
  FloatMatrix r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
  *out = r;
}

void Mat3RotationZ(FloatMatrix* m, float angle) {
  float c = Det(DetCos, angle), s = Det(DetSin, angle);
  *m = {{c, -s, 0, s, c, 0, 0, 0, 1}};
}

// The product RotX(a) x RotY(b), written out.
void Mat3RotationXY(FloatMatrix* m, float a, float b) {
  float ca = Det(DetCos, a), sa = Det(DetSin, a), cb = Det(DetCos, b), sb = Det(DetSin, b);
  *m = {{cb, 0, sb, sa * sb, ca, -sa * cb, -ca * sb, sa, ca * cb}};
}

// Replaces whatever the set held. Parts come from new[] and the link records from calloc, so each
// must be freed in its own way.
void BuildSkeletonPose(const Skeleton& s, PartBodySet* set) {
  delete[] set->parts;
  free(set->partRecords);
  const int frames = s.FrameCount();
  int links = 0;
  // Must count exactly as the filling loop below does, since this sizes the record array.
  for (int i = 0; i < s.boneCount; ++i) links += (s.bones[i].flags & JOINT_PAIRED) ? 2 : 1;
  set->parts = new PartBody[frames > 0 ? frames : 1];
  set->partCount = 0;
  set->partRecords = calloc((size_t)(links > 0 ? links : 1), sizeof(SkeletonLink));
  set->secondCount = 0;
  for (int i = 0; i < s.jointCount; ++i) {
    const SkeletonJoint& j = s.joints[i];
    SetupPartBody(&set->parts[set->partCount++], j, s.density, false);
    // The twin directly follows its original, which is the order the frame indices assume.
    if (j.flags & JOINT_PAIRED) SetupPartBody(&set->parts[set->partCount++], j, s.density, true);
  }
  SkeletonLink* records = (SkeletonLink*)set->partRecords;
  for (int i = 0; i < s.boneCount; ++i) {
    const SkeletonBone& b = s.bones[i];
    SetupLink(&records[set->secondCount++], b, s, set, false);
    if (b.flags & JOINT_PAIRED) SetupLink(&records[set->secondCount++], b, s, set, true);
  }
  set->extraWords[0] = set->extraWords[1] = 0;
}

int HumanSystem::Read(HumanSystem* h, DataFile* f, int version) {
  int32_t bodies = f->ReadInt();
  if (!HasRoom(f, bodies, BODY_MODEL_MINIMUM_BYTES)) return 0;
  h->bodyModels = new BodyModel[bodies > 0 ? bodies : 1];
  // All nodes are cleared before any is read, so that freeing after a failure midway meets no
  // uninitialised node.
  for (int i = 0; i < bodies; ++i) ObjectNode::Clear(&h->bodyModels[i].node);
  h->bodyModelCount = bodies;
  for (int i = 0; i < bodies; ++i) {
    BodyModel& b = h->bodyModels[i];
    b.flags = f->ReadUInt();
    b.skeleton = f->ReadInt();
    b.scale = f->ReadFloat();
    if (!ReadObjectNode(&b.node, f, version, 1, 1)) return 0;
  }
  int32_t skeletons = f->ReadInt();
  if (!HasRoom(f, skeletons, SKELETON_MINIMUM_BYTES)) return 0;
  h->skeletons = new Skeleton[skeletons > 0 ? skeletons : 1];
  h->skeletonCount = skeletons;
  for (int i = 0; i < skeletons; ++i)
    if (!ReadSkeleton(&h->skeletons[i], f, version)) return 0;
  // Each body model's points are moved by the joints of its own skeleton.
  for (int i = 0; i < bodies; ++i) {
    const BodyModel& b = h->bodyModels[i];
    // The models precede the skeletons in the file, so this index can be checked only once both
    // are read. BuildFigures relies on it.
    if (b.skeleton < 0 || b.skeleton >= skeletons) return 0;
    if (!PointsNameJoints(b.node, h->skeletons[b.skeleton].jointCount)) return 0;
  }
  return f->overran ? 0 : 1;
}

int HumanSystem::ReadFile(HumanSystem* h, const char* path, Page* screen) {
  DataFile file;
  int headerByte = 0, version = 0;
  if (!file.Open(screen, path, "QZHSYS", &headerByte, &version, HUMANS_HIGHEST_VERSION)) return 0;
  int ok = HumanSystem::Read(h, &file, version);
  file.Close();
  if (!ok) {
    // Nothing of a damaged file is kept.
    FreeBodyModels(h);
    FreeSkeletons(h);
    LogPrintf("Damaged human system : %s", path);
    return 0;
  }
  return 1;
}

// Returns 1 only when this call did the loading; a system already loaded gives 0, just as a failed
// read does.
int HumanSystem::Load(HumanSystem* h, Page* screen) {
  if (h->loaded) return 0;
  if (!HumanSystem::ReadFile(h, "data\\hmn\\hmn.hmn", screen)) return 0;
  // The figures are built before start-up's "tables" stage: their meshes
  // need the angle tables and the identity frame.
  if (CosineTable[0] != FIXED_ONE) BuildTrigTables();
  ResetIdentityFrame();
  HumanSystem::BuildFigures(h);
  h->loaded = 1;
  return 1;
}

// Figures are numbered by model, then by colour row: models with 3 and 2 rows give figures 0 to 2
// and 3 to 4.
void HumanSystem::BuildFigures(HumanSystem* h) {
  h->poses = new PartBodySet[h->skeletonCount > 0 ? h->skeletonCount : 1];
  for (int i = 0; i < h->skeletonCount; ++i) BuildSkeletonPose(h->skeletons[i], &h->poses[i]);
  int count = 0;
  for (int i = 0; i < h->bodyModelCount; ++i) count += h->bodyModels[i].node.colourSlots.rows;
  // A rebuild keeps the figure array: cars hold pointers into it.
  if (!h->figures) h->figures = new DriverFigure[count > 0 ? count : 1]();
  // Counting restarts at 0, so a rebuild refills the same records in the same order.
  h->figureCount = 0;
  for (int i = 0; i < h->bodyModelCount; ++i) {
    BodyModel& b = h->bodyModels[i];
    const Skeleton& s = h->skeletons[b.skeleton];
    // The rest poses: vertices go into their part's rest frame.
    const PartBodySet& bodies = h->poses[b.skeleton];
    FixedFrame* restFrames = new FixedFrame[bodies.partCount > 0 ? bodies.partCount : 1];
    PosesToFrames(bodies, restFrames);
    ModelPartEntry* partTable = new ModelPartEntry[s.jointCount > 0 ? s.jointCount : 1];
    // Mesh points name joints, not frames; this table leads from a joint number to its frame index
    // and paired flag.
    for (int j = 0; j < s.jointCount; ++j) partTable[j] = {s.joints[j].flags, s.joints[j].frameIndex};
    for (int row = 0; row < b.node.colourSlots.rows; ++row) {
      DriverFigure& figure = h->figures[h->figureCount++];
      figure.flags = b.flags;
      figure.skeleton = b.skeleton;
      figure.scale = b.scale;
      // Borrowed from the body model, not owned by the figure.
      figure.node = &b.node;
      for (int lod = 0; lod < FIGURE_LODS; ++lod) {
        MeshObject* mesh = new MeshObject;
        mesh->Reset();
        ObjectModel::BindMaterials(&b.node, 0, 0, 0, 0xFFFFFFFFu);
        ObjectModel::BuildMeshObjects(&b.node, mesh, nullptr, nullptr, lod, 0, row, partTable, restFrames,
                                      FIXED_ONE, FIXED_ONE, 0xFFFFFFFFu, 0);
        figure.meshes[lod] = mesh;
      }
    }
    delete[] partTable;
    delete[] restFrames;
  }
}

namespace {

// The meshes and part body sets; the figure records stay.
void FreeFigureMeshes(HumanSystem* h) {
  // The loop takes each pointer by reference, so setting it to null clears the record itself and a
  // later pass skips it.
  for (int i = 0; i < h->figureCount; ++i)
    for (MeshObject*& mesh : h->figures[i].meshes) {
      if (!mesh) continue;
      mesh->DestroyTree();
      delete mesh;
      mesh = nullptr;
    }
  delete[] h->poses;
  h->poses = nullptr;
}

}  // namespace

void HumanSystem::FreeFigures(HumanSystem* h) {
  // The meshes are reached through the figure records, so they go before the array.
  FreeFigureMeshes(h);
  delete[] h->figures;
  h->figures = nullptr;
  h->figureCount = 0;
}

void HumanSystem::Free(HumanSystem* h) {
  if (!h->loaded) return;
  // Figures go before the body models whose nodes they point at. The array pointer is null
  // afterwards, so a later Load allocates one of the right size.
  HumanSystem::FreeFigures(h);
  FreeSkeletons(h);
  FreeBodyModels(h);
  h->loaded = 0;
}

void HumanSystem::Rebuild(HumanSystem* h) {
  if (!h->loaded) return;
  FreeFigureMeshes(h);
  HumanSystem::BuildFigures(h);
}

int HumanSystem::FindFirstFigure(const HumanSystem* h, int skeleton) {
  if (!h->loaded) return 0;
  for (int i = 0; i < h->figureCount; ++i)
    if ((h->figures[i].flags & BODY_DRIVER) && h->figures[i].skeleton == skeleton) return i;
  // No match gives the figure count, one past the last valid index, so the caller must test for
  // it.
  return h->figureCount;
}

int HumanSystem::FindLastFigure(const HumanSystem* h, int skeleton) {
  if (!h->loaded) return 0;
  // Figure 0 needs no test because 0 is also the fallback, so a result of 0 does not prove a
  // match.
  for (int i = h->figureCount - 1; i >= 1; --i)
    if ((h->figures[i].flags & BODY_DRIVER) && h->figures[i].skeleton == skeleton) return i;
  return 0;
}

int HumanSystem::SkeletonOfFigure(const HumanSystem* h, int figure) {
  // The fallback 2 can also be a real figure's skeleton when the file holds three or more, so it
  // does not by itself mark an invalid figure.
  if (!h->loaded || figure < 0 || figure >= h->figureCount) return 2;
  return h->figures[figure].skeleton;
}
