#include "graphics/meshobject.h"

#include <cmath>
#include <cstring>

#include "graphics/colours.h"

void MeshObject::InitBase() {
  localFrame = IdentityFrame;
  drawFrame = IdentityFrame;
  lodNear = 0;
  lodFar = 0;
  radius = 0;
  childCount = 0;
  kind = 0;
  firstAlphaGroup = 255;
  alphaTest = 0;
  children = nullptr;
}

void MeshObject::Reset() {
  InitBase();
  vertexCount = 0;
  triangleCount = 0;
  vertices = nullptr;
  triangles = nullptr;
  groupCount = 0;
  groups = nullptr;
}

int MeshObject::SubsetTriangleCorners(int index, const FixedVector** a, const FixedVector** b,
                                      const FixedVector** c) const {
  if (index < 0 || (uint32_t)index >= triangleCount) return 0;
  const MeshTriangle& t = triangles[index];
  if (!(t.subset & SUBSET_FLAG)) return 0;
  *a = &vertices[t.vertex[0]].position;
  *b = &vertices[t.vertex[1]].position;
  *c = &vertices[t.vertex[2]].position;
  return 1;
}

void MeshObject::FreeArrays() {
  delete[] triangles;
  delete[] vertices;
  delete[] groups;
  triangles = nullptr;
  vertices = nullptr;
  groups = nullptr;
  triangleCount = 0;
  vertexCount = 0;
  groupCount = 0;
}

Fixed MeshObject::ComputeRadius() {
  double largest = 0.0;
  for (uint32_t i = 0; i < vertexCount; ++i) {
    const FixedVector& p = vertices[i].position;
    double x = p.x / 65536.0, y = p.y / 65536.0, z = p.z / 65536.0;
    double sq = x * x + y * y + z * z;
    if (sq > largest) largest = sq;
  }
  radius = RoundToInt(sqrt(largest) * 65536.0);
  for (uint32_t i = 0; i < childCount; ++i) {
    const MeshObject* child = children[i];
    const FixedVector& o = child->localFrame.origin;
    Fixed reach = FixedAdd(IntLength3(o.x, o.y, o.z), child->radius);
    if (reach > radius) radius = reach;
  }
  // A flat object (decals, plates) wants its textures sharper at a glancing
  // view: the mipmap bias of its groups' textures comes with the texture
  // cache.
  return radius;
}

namespace {
// The slots a highlighted object is lit with.
ColourSlot HighlightOrange, HighlightRed;
}  // namespace

void MeshObject::SetHighlight(int flag) {
  HighlightOrange.colour = ColourOrange;
  HighlightRed.colour = ColourRed;
  ColourSlot* slot = flag ? &HighlightOrange : &HighlightRed;
  for (uint32_t i = 0; i < vertexCount; ++i) vertices[i].slot = slot;
  for (uint32_t i = 0; i < childCount; ++i) children[i]->SetHighlight(0);
}

// Drawing through the immediate world batch comes with the render engine's
// batches and the view: until then a mesh object draws nothing.
void MeshObject::Draw(int recursive, const FixedFrame& parentFrame, int extra) {
  (void)recursive;
  (void)extra;
  FixedFrameCompose(parentFrame, localFrame, &drawFrame);
}

void MeshObject::DrawSkinned(const FixedFrame& parentFrame, const FixedFrame* partFrames, int partCount) {
  (void)partFrames;
  (void)partCount;
  FixedFrameCompose(parentFrame, localFrame, &drawFrame);
}

void MeshObject::DrawAll(int recursive, const FixedFrame& parentFrame, const FixedFrame* partFrames,
                         int partCount, int useOverride) {
  (void)recursive;
  (void)partFrames;
  (void)partCount;
  (void)useOverride;
  FixedFrameCompose(parentFrame, localFrame, &drawFrame);
}

void MeshObject::XRange(float out[2]) const {
  out[0] = 0.0f;
  out[1] = 0.0f;
  for (uint32_t i = 0; i < vertexCount; ++i) {
    float x = (float)vertices[i].position.x / 65536.0f;
    if (i == 0 || x < out[0]) out[0] = x;
    if (i == 0 || x > out[1]) out[1] = x;
  }
}

void MeshObject::DestroyTree() {
  FreeArrays();
  for (uint32_t i = 0; i < childCount; ++i) {
    children[i]->DestroyTree();
    delete children[i];
  }
  delete[] children;
  children = nullptr;
  childCount = 0;
}

void MeshObject::PruneEmptyChildren() {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < childCount; ++i) {
    MeshObject* child = children[i];
    // Kinds 6 to 9 stand for parts that are placed even when empty.
    if (child->TriangleCount() == 0 && (child->kind < 6 || child->kind > 9)) {
      child->DestroyTree();
      delete child;
      continue;
    }
    children[kept++] = child;
  }
  childCount = kept;
  if (kept == 0) {
    delete[] children;
    children = nullptr;
  }
}

int MeshObject::RepeatAroundAxis(int copies) {
  if (copies < 1) return 0;
  if ((uint64_t)copies * vertexCount > (uint64_t)MESH_MAX_VERTICES) return 0;
  uint32_t nv = (uint32_t)copies * vertexCount;
  uint32_t nt = (uint32_t)copies * triangleCount;
  MeshVertex* newVertices = nv ? new MeshVertex[nv] : nullptr;
  MeshTriangle* newTriangles = nt ? new MeshTriangle[nt] : nullptr;
  const float step = 2.0f * 3.14159265358979323846f / (float)copies;
  float angle = 0.0f;
  for (int i = 0; i < copies; ++i) {
    FixedMatrix turn;
    // The program's angle scale for this turn is 10430.0 steps a radian.
    FixedRotationX(&turn, (uint32_t)(int32_t)((double)angle * 10430.0));
    for (uint32_t k = 0; k < vertexCount; ++k) {
      MeshVertex v = vertices[k];
      FixedMatMulVec(turn, vertices[k].position, &v.position);
      FixedMatMulVec(turn, vertices[k].normal, &v.normal);
      newVertices[i * vertexCount + k] = v;
    }
    for (uint32_t k = 0; k < triangleCount; ++k) {
      MeshTriangle t = triangles[k];
      for (int c = 0; c < 3; ++c) t.vertex[c] = (uint16_t)(t.vertex[c] + i * vertexCount);
      FixedMatMulVec(turn, triangles[k].normal, &t.normal);
      newTriangles[i * triangleCount + k] = t;
    }
    angle += step;
  }
  delete[] vertices;
  delete[] triangles;
  vertices = newVertices;
  triangles = newTriangles;
  vertexCount = nv;
  triangleCount = nt;
  // The object holds one group; it now spans every copy.
  if (groupCount > 0) {
    groups[0].vertexCount = nv;
    groups[0].triangleCount = nt;
  }
  return 1;
}
