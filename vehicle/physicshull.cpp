/*
 * Flattens a model node into a hull of plain vertices and triangles, and turns a small hull into
 * the contact points and faces of a physics object. BuildHullMesh picks the triangles of one
 * detail level and writes out mirrored halves as real geometry. BuildPhysicsHull runs it on the
 * last level, checks the result and either returns a refusal text or hands new arrays to the
 * target. The remaining methods work on a filled hull. Its triangles point into its own vertex
 * array, so the two arrays are freed together.
 */
#include "vehicle/physicshull.h"

#include <cmath>

#include "core/colours.h"
#include "vehicle/physicsobject.h"

// Only clears the pointers and frees nothing, so hull arrays still held must go through FreeArrays
// first.
void PhysicsHull::Reset() {
  InitBase();
  vertexCount = triangleCount = groupCount = 0;
  vertices = nullptr;
  triangles = nullptr;
  groups = nullptr;
  hullVertexCount = hullTriangleCount = 0;
  hullVertices = nullptr;
  hullTriangles = nullptr;
}

int PhysicsHull::SubsetTriangleCorners(int index, const FixedVector** a, const FixedVector** b,
                                       const FixedVector** c) const {
  if (index < 0 || (uint32_t)index >= hullTriangleCount) return 0;
  const HullTriangle& t = hullTriangles[index];
  // Triangles outside the subset return 0 like a bad index and leave the outputs unset, so a
  // caller looping over all triangles must test the result.
  if (!(t.flags & SUBSET_FLAG)) return 0;
  *a = &t.vertex[0]->position;
  *b = &t.vertex[1]->position;
  *c = &t.vertex[2]->position;
  return 1;
}

void PhysicsHull::FreeArrays() {
  delete[] hullTriangles;
  delete[] hullVertices;
  hullTriangles = nullptr;
  hullVertices = nullptr;
  hullTriangleCount = hullVertexCount = 0;
}

Fixed PhysicsHull::ComputeRadius() {
  double largest = 0.0;
  for (uint32_t i = 0; i < hullVertexCount; ++i) {
    const FixedVector& p = hullVertices[i].position;
    double x = p.x / 65536.0, y = p.y / 65536.0, z = p.z / 65536.0;
    double sq = x * x + y * y + z * z;
    if (sq > largest) largest = sq;
  }
  radius = RoundToInt(sqrt(largest) * 65536.0);
  // A child counts with the distance of its origin plus its own radius, so 3 m away with radius 1
  // m reaches 4 m. The children's radii are taken as they stand and must be up to date before this
  // call.
  for (uint32_t i = 0; i < childCount; ++i) {
    const FixedVector& o = children[i]->localFrame.origin;
    Fixed reach = FixedAdd(IntLength3(o.x, o.y, o.z), children[i]->radius);
    if (reach > radius) radius = reach;
  }
  return radius;
}

namespace {
// These slots are shared by all hulls and have static storage, so the pointers kept in triangles
// stay valid.
ColourSlot HullOrange, HullRed;
}  // namespace

void PhysicsHull::SetHighlight(int flag) {
  HullOrange.colour = ColourOrange;
  HullRed.colour = ColourRed;
  for (uint32_t i = 0; i < hullTriangleCount; ++i) hullTriangles[i].slot = flag ? &HullOrange : &HullRed;
  // Children get 0 whatever the flag, so only the hull called directly turns orange and everything
  // below it turns red.
  for (uint32_t i = 0; i < childCount; ++i) children[i]->SetHighlight(0);
}

void PhysicsHull::XRange(float out[2]) const {
  out[0] = out[1] = 0.0f;
  for (uint32_t i = 0; i < hullVertexCount; ++i) {
    float x = (float)hullVertices[i].position.x / 65536.0f;
    // The first vertex sets both ends, so vertices at 2 and 3 give 2 to 3 and not 0 to 3. An empty
    // hull gives 0 and 0.
    if (i == 0 || x < out[0]) out[0] = x;
    if (i == 0 || x > out[1]) out[1] = x;
  }
}

void ObjectModel::BuildHullMesh(ObjectNode* node, PhysicsHull* hull, int32_t** placementCursor, int level,
                                int colourRow, const ModelPartEntry* partTable, const FixedFrame* partFrames,
                                uint32_t partMask, uint32_t subsetMask) {
  FixedMatrix rotation;
  FixedRotationFromAngles(&rotation, node->heading, node->pitch, node->roll);
  FixedFrameSet(&hull->localFrame, rotation, node->position);
  hull->kind = node->kind;
  int clamped = level < 0 ? 0 : (level >= MODEL_MAX_LODS ? MODEL_MAX_LODS - 1 : level);
  hull->lodNear = clamped > 0 ? node->lodDistances[clamped - 1] : 0;
  hull->lodFar = node->lodDistances[clamped];
  // Each call with a cursor writes six ints and moves it on, even when the node has no mesh at
  // this level, so the records stay in step with the nodes visited.
  if (placementCursor && *placementCursor) {
    int32_t* record = *placementCursor;
    record[0] = node->position.x;
    record[1] = node->position.y;
    record[2] = node->position.z;
    record[3] = node->pitch;
    record[4] = node->roll;
    record[5] = node->heading;
    *placementCursor = record + 6;
  }
  if (level < 0 || level >= node->lodCount) return;
  int row = colourRow;
  // A row past the end falls back to the last one. The second test covers negative rows and a node
  // with no rows, where this line gives -1.
  if (row >= node->colourSlots.rows) row = node->colourSlots.rows - 1;
  if (row < 0) row = 0;

  // The chain head doubles as the "used" mark of a point.
  const uint16_t USED = 0;
  auto selected = [&](const ModelTriangle& t) {
    // Only the low five bits of the part number count, so part 33 shares mask bit 1 with part 1.
    return t.lod == level && (partMask & (1u << (t.part & 31)));
  };
  for (int i = 0; i < node->pointCount; ++i) node->points[i].chainHead = NO_VERTEX;
  uint32_t triangleCount = 0;
  for (int i = 0; i < node->triangleCount; ++i) {
    const ModelTriangle& t = node->triangles[i];
    if (!selected(t)) continue;
    // A mirrored triangle makes two. These counts size the arrays, so they must follow the same
    // conditions as the filling loops below.
    triangleCount += (t.flags & MT_MIRRORED) ? 2 : 1;
    for (uint16_t corner : t.corners) node->points[corner & CORNER_POINT_MASK].chainHead = USED;
  }
  uint32_t vertexCount = 0;
  for (int i = 0; i < node->pointCount; ++i)
    if (node->points[i].chainHead == USED) vertexCount += (node->points[i].flags & MP_MIRRORED) ? 2 : 1;
  if (vertexCount == 0 || triangleCount == 0) return;

  hull->hullVertices = new HullVertex[vertexCount]();
  hull->hullTriangles = new HullTriangle[triangleCount]();
  uint32_t v = 0;
  for (int i = 0; i < node->pointCount; ++i) {
    ModelPoint& p = node->points[i];
    if (p.chainHead != USED) continue;
    // Remembers the first vertex made from this point. Its mirrored twin is written straight after
    // it, which is why vertexOf can reach it with + 1.
    p.hullVertex = &hull->hullVertices[v];
    int sides = (p.flags & MP_MIRRORED) ? 2 : 1;
    for (int side = 0; side < sides; ++side) {
      HullVertex& out = hull->hullVertices[v++];
      FixedVector position = p.position;
      if (side) position.x = FixedNeg(position.x);
      out.part = 0;
      if (partFrames) {
        const ModelPartEntry& entry = partTable[p.part];
        // With entry flag 1 the mirrored side has its own frame, directly after the first. The
        // position is then stored relative to that frame.
        uint32_t frame = entry.frameIndex + ((side && (entry.flags & 1)) ? 1 : 0);
        FixedFrameInverseTransform(partFrames[frame], position, &out.position);
        out.part = (uint8_t)frame;
      } else {
        out.position = position;
      }
    }
  }
  // A corner's vertex on the given side: the twin only for a mirrored point.
  auto vertexOf = [&](uint16_t corner, bool mirrorSide) {
    ModelPoint& p = node->points[corner & CORNER_POINT_MASK];
    return (mirrorSide && (p.flags & MP_MIRRORED)) ? p.hullVertex + 1 : p.hullVertex;
  };
  uint32_t n = 0;
  for (int i = 0; i < node->triangleCount; ++i) {
    const ModelTriangle& t = node->triangles[i];
    if (!selected(t)) continue;
    ColourSlot* slot = node->colourSlots.At(row, t.colourSlot);
    uint16_t flags = (subsetMask & (1u << (t.part & 31))) ? SUBSET_FLAG : 0;
    const uint16_t* c = t.corners;
    TriangleNormal(&hull->hullTriangles[n++], vertexOf(c[0], c[0] & CORNER_TWIN), vertexOf(c[1], c[1] & CORNER_TWIN),
                   vertexOf(c[2], c[2] & CORNER_TWIN), slot, flags, t.part);
    // Mirroring in x reverses the winding, so the corners are passed in the opposite order to keep
    // the normal on the outer side.
    if (t.flags & MT_MIRRORED)
      TriangleNormal(&hull->hullTriangles[n++], vertexOf(c[2], true), vertexOf(c[1], true), vertexOf(c[0], true), slot,
                     flags, t.part);
  }
  hull->hullVertexCount = vertexCount;
  hull->hullTriangleCount = triangleCount;
}

namespace {

// Twice the triangle's area in square metres.
double DoubleArea(const HullTriangle& t) {
  double e[2][3];
  for (int k = 0; k < 2; ++k) {
    // Converted to double before subtracting, as the difference of two far coordinates could
    // overflow a Fixed.
    e[k][0] = (t.vertex[k + 1]->position.x - (double)t.vertex[0]->position.x) / 65536.0;
    e[k][1] = (t.vertex[k + 1]->position.y - (double)t.vertex[0]->position.y) / 65536.0;
    e[k][2] = (t.vertex[k + 1]->position.z - (double)t.vertex[0]->position.z) / 65536.0;
  }
  double x = e[0][1] * e[1][2] - e[0][2] * e[1][1];
  double y = e[0][2] * e[1][0] - e[0][0] * e[1][2];
  double z = e[0][0] * e[1][1] - e[0][1] * e[1][0];
  return sqrt(x * x + y * y + z * z);
}

}  // namespace

// With a null target the model is only checked and the text returned. A refused model leaves the
// target's existing points and faces untouched.
const char* BuildPhysicsHull(ObjectNode* model, PhysicsObject* target, float scale, uint32_t partMask) {
  PhysicsHull hull;
  if (model->lodCount > 0)
    ObjectModel::BuildHullMesh(model, &hull, nullptr, model->lodCount - 1, 0, nullptr, nullptr, partMask, 0xFFFFFFFFu);
  const char* refusal = nullptr;
  if (hull.hullVertexCount == 0)
    refusal = ": No physics - No points in lowest LOD";
  else if (hull.hullTriangleCount == 0)
    refusal = ": No physics - No triangles in lowest LOD";
  else if (hull.hullVertexCount > HULL_MAX_VERTICES)
    refusal = ": No physics - More than 24 vertices in lowest LOD";
  else if (hull.hullTriangleCount > HULL_MAX_TRIANGLES)
    refusal = ": No physics - More than 42 triangles in lowest LOD";
  else
    for (uint32_t i = 0; i < hull.hullTriangleCount && !refusal; ++i)
      // A face without area has no normal for the contacts to push along.
      if (DoubleArea(hull.hullTriangles[i]) < 1e-9) refusal = ": No physics - Flat triangle in lowest LOD";
  if (refusal || !target) return refusal ? refusal : ": OK";

  // One contact point per hull vertex and one face per hull triangle; the
  // object owns both arrays from here on.
  ContactPoint* points = new ContactPoint[hull.hullVertexCount];
  for (uint32_t i = 0; i < hull.hullVertexCount; ++i) {
    const FixedVector& p = hull.hullVertices[i].position;
    // The scale applies to the points alone, after the area check; the normals below are copied
    // unscaled to keep their length.
    points[i].local = {(float)p.x / 65536.0f * scale, (float)p.y / 65536.0f * scale, (float)p.z / 65536.0f * scale};
    points[i].Clear();
  }
  HullFace* faces = new HullFace[hull.hullTriangleCount];
  for (uint32_t i = 0; i < hull.hullTriangleCount; ++i) {
    const HullTriangle& t = hull.hullTriangles[i];
    HullFace& f = faces[i];
    f.localNormal = {(float)t.normal.x / 65536.0f, (float)t.normal.y / 65536.0f, (float)t.normal.z / 65536.0f};
    f.worldNormal = f.localNormal;
    // The pointer difference is the vertex's index, which is also its contact point's index,
    // because points was filled in the same order.
    for (int k = 0; k < 3; ++k) f.vertex[k] = &points[t.vertex[k] - hull.hullVertices];
  }
  // Must come before the assignments, or it would act on the new arrays instead of the old ones.
  target->FreePoints();
  target->points = points;
  target->pointCount = (int32_t)hull.hullVertexCount;
  target->faces = faces;
  target->faceCount = (int32_t)hull.hullTriangleCount;
  return ": OK";
}
