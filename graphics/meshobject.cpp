/*
 * Keeps the vertices, triangles and surface groups of a tree of objects, and draws them, copies
 * them into an engine mesh or repeats them about an axis. The three draws share one path: compose
 * drawFrame, let PlaceVertices move the vertices into the static VertexCache, then for each group
 * set its material, add its triangles and flush. VertexCache, PartFrameWork and BatchRun are
 * shared by the objects, so only one object can be between placing and flushing at a time. For
 * that reason children are drawn before the parent places its own vertices. Triangles lie group by
 * group, and a running index walks them.
 */
#include "graphics/meshobject.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/config.h"
#include "core/colours.h"
#include "graphics/enginemesh.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"

Material* OverrideMaterial = nullptr;

// Leaves the vertex, triangle and group fields alone; Reset sets those. The children pointer is
// overwritten, not freed, so an object that owns children needs DestroyTree first.
void MeshObject::InitBase() {
  localFrame = IdentityFrame;
  drawFrame = IdentityFrame;
  lodNear = 0;
  lodFar = 0;
  radius = 0;
  childCount = 0;
  kind = 0;
  // 255 stands for no alpha group, so a real group index has to stay below it.
  firstAlphaGroup = 255;
  alphaTest = 0;
  children = nullptr;
}

// Forgets the arrays without freeing them. The constructor relies on this, as the pointers hold no
// values yet; on a filled object call DestroyTree before it.
void MeshObject::Reset() {
  InitBase();
  vertexCount = 0;
  triangleCount = 0;
  vertices = nullptr;
  triangles = nullptr;
  groupCount = 0;
  groups = nullptr;
}

// The pointers handed out lead into the vertices array, so they go stale once FreeArrays or
// RepeatAroundAxis replaces it. On a 0 return the three outputs are left as they were.
int MeshObject::SubsetTriangleCorners(int index, const FixedVector** a, const FixedVector** b,
                                      const FixedVector** c) const {
  // The sign is tested before the cast, as -1 would otherwise become a huge unsigned number.
  if (index < 0 || (uint32_t)index >= triangleCount) return 0;
  const MeshTriangle& t = triangles[index];
  if (!(t.subset & SUBSET_FLAG)) return 0;
  *a = &vertices[t.vertex[0]].position;
  *b = &vertices[t.vertex[1]].position;
  *c = &vertices[t.vertex[2]].position;
  return 1;
}

// Leaves the children and the materials of the groups alone. With pointers and counts cleared, a
// second call finds nothing to free.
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

// Takes the farthest vertex from the local origin, then widens the radius for each child's sphere.
// The children must have their radius already; BuildMeshObjects finishes them first. A vertex at
// (3, 4, 0) metres gives 5 * 65536 = 327680.
Fixed MeshObject::ComputeRadius() {
  double largest = 0.0;
  for (uint32_t i = 0; i < vertexCount; ++i) {
    const FixedVector& p = vertices[i].position;
    // Squares of 16.16 values would overflow 32 bits, so the lengths are compared as doubles in
    // metres.
    double x = p.x / 65536.0, y = p.y / 65536.0, z = p.z / 65536.0;
    double sq = x * x + y * y + z * z;
    if (sq > largest) largest = sq;
  }
  radius = RoundToInt(sqrt(largest) * 65536.0);
  for (uint32_t i = 0; i < childCount; ++i) {
    const MeshObject* child = children[i];
    const FixedVector& o = child->localFrame.origin;
    // A child's rotation cannot move its sphere, so only its origin counts: an origin 2 m away
    // with a radius of 1.5 m reaches 3.5 m.
    Fixed reach = FixedAdd(IntLength3(o.x, o.y, o.z), child->radius);
    if (reach > radius) radius = reach;
  }
  // A flat object (decals, plates) wants its textures sharper at a glancing
  // view.
  if (vertexCount > 0) {
    Fixed low = vertices[0].position.z, high = low;
    for (uint32_t i = 1; i < vertexCount; ++i) {
      if (vertices[i].position.z < low) low = vertices[i].position.z;
      if (vertices[i].position.z > high) high = vertices[i].position.z;
    }
    // 64 units are 64 / 65536 m, just under a millimetre. The 64-bit difference cannot overflow.
    // The bias is written to the texture itself, so whatever else uses that texture gets it too.
    if ((int64_t)high - low <= 64)
      for (uint32_t g = 0; g < groupCount; ++g)
        if (groups[g].material && groups[g].material->texture) groups[g].material->texture->mipBias = -2.0f;
  }
  return radius;
}

namespace {
// The slots a highlighted object is lit with.
ColourSlot HighlightOrange, HighlightRed;
}  // namespace

// The vertices' earlier slots are overwritten and not kept, so the old colours cannot be restored
// from here. The flag is not passed on: children get 0 and turn red even below an orange object.
void MeshObject::SetHighlight(int flag) {
  HighlightOrange.colour = ColourOrange;
  HighlightRed.colour = ColourRed;
  ColourSlot* slot = flag ? &HighlightOrange : &HighlightRed;
  for (uint32_t i = 0; i < vertexCount; ++i) vertices[i].slot = slot;
  for (uint32_t i = 0; i < childCount; ++i) children[i]->SetHighlight(0);
}

namespace {

// The draw's work areas: every vertex of the object in view space and the
// batch index it was given (valid for the batch run it was added in), and
// the part frames composed with the parent frame.
struct CachedVertex {
  FixedVector position;
  int index;
  uint32_t run;   // the run its index belongs to
  bool placed;    // it has a place (its part frame was given)
};
CachedVertex VertexCache[MESH_MAX_VERTICES];
FixedFrame PartFrameWork[MESH_MAX_PART_FRAMES];
// Counts the world-batch runs: a flush ends a run, and the indices of the
// vertices added before it are no longer the batch's.
uint32_t BatchRun = 0;

FixedVector Rotated(const FixedMatrix& m, const FixedVector& v) {
  FixedVector out;
  FixedMatMulVec(m, v, &out);
  return out;
}

// The flush has to come before the next group sets its material. Raising BatchRun makes the
// indices in the cache stale at once, so a vertex shared with the next group is added again there.
void EndGroup() {
  RenderEngine::FlushWorldBatch();
  ++BatchRun;
}

// Needs the position that PlaceVertices stored, and records the run so that Emitted can tell a
// current index from an old one.
int AddCached(int v, uint32_t colour, const MeshVertex& vertex) {
  CachedVertex& c = VertexCache[v];
  c.index = RenderEngine::AddWorldVertex((float)c.position.x / 65536.0f, (float)c.position.y / 65536.0f,
                                         (float)c.position.z / 65536.0f, vertex.u, vertex.v, colour);
  c.run = BatchRun;
  return c.index;
}

// The run test rejects indices from before the last flush; a negative index counts as not added,
// so the next triangle tries again.
bool Emitted(int v) { return VertexCache[v].run == BatchRun && VertexCache[v].index >= 0; }

// Gives 0 to 3, the number of times the colour is halved: flags of 0x80 give 2, a quarter of the
// brightness.
int ColourShift(const MeshVertex& v) { return (v.flags & MP_SHIFT_MASK) >> 6; }

// The frames every vertex goes through: drawFrame, or the part frames
// composed with the parent frame. 0 when the object cannot be drawn so.
int PlaceVertices(const MeshObject& m, const FixedFrame& parentFrame, const FixedFrame* partFrames, int partCount) {
  // Tested before the first write, because VertexCache has a fixed size.
  if (m.vertexCount > (uint32_t)MESH_MAX_VERTICES) return 0;
  if (partFrames) {
    if (partCount > MESH_MAX_PART_FRAMES) partCount = MESH_MAX_PART_FRAMES;
    // The part frames are composed with parentFrame, not with drawFrame, so localFrame has no
    // effect on a skinned vertex.
    for (int p = 0; p < partCount; ++p) FixedFrameCompose(parentFrame, partFrames[p], &PartFrameWork[p]);
  }
  for (uint32_t i = 0; i < m.vertexCount; ++i) {
    const MeshVertex& v = m.vertices[i];
    CachedVertex& c = VertexCache[i];
    c.index = -1;
    // Differs from the current run even when BatchRun is 0, as the unsigned subtraction wraps.
    c.run = BatchRun - 1;
    c.placed = true;
    if (partFrames) {
      // A part beyond the frames given has nowhere to go: the vertex stays out.
      if (v.part >= partCount) {
        c.position = {0, 0, 0};
        c.placed = false;
        continue;
      }
      FixedFrameTransform(PartFrameWork[v.part], v.position, &c.position);
    } else {
      // Reads drawFrame, so the caller must have composed it for this draw already.
      FixedFrameTransform(m.drawFrame, v.position, &c.position);
    }
  }
  return 1;
}

bool Placed(int v) { return VertexCache[v].placed; }

// The view transform while the object draws: its vertices are in view space.
void BeginViewSpace() { RenderEngine::SetViewMatrix(nullptr); }
void EndViewSpace(const MeshObject& m) {
  // Blending is switched on at the first alpha group and stays on to the last group, so it is
  // switched off once, here.
  if (m.firstAlphaGroup != 255) RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 0);
  RenderEngine::SetViewMatrix(&CameraMatrix);
}

}  // namespace

// The lit draw with culling. The sphere test comes first and covers the whole tree, since radius
// includes the children; a vertex is lit only when a triangle facing the camera first needs it.
void MeshObject::Draw(int recursive, const FixedFrame& parentFrame, int extra) {
  // With OrthoZoom set, DrawAll takes over, without the sphere test and the view-ray test.
  if (OrthoZoom != 0) {
    DrawAll(recursive, parentFrame, nullptr, 0, 0);
    return;
  }
  // Must come before the children are drawn: they take drawFrame as their parent frame.
  FixedFrameCompose(parentFrame, localFrame, &drawFrame);
  if (SphereInViewVolume(drawFrame.origin, radius) == VIEW_OUTSIDE) return;
  // The children go first, because their own draws overwrite VertexCache.
  if (recursive)
    for (uint32_t i = 0; i < childCount; ++i) children[i]->Draw(1, drawFrame, extra);
  if (vertexCount == 0 || triangleCount == 0 || !PlaceVertices(*this, parentFrame, nullptr, 0)) return;

  BeginViewSpace();
  // Runs on across the groups: each group's triangles start where the previous group's end.
  uint32_t t = 0;
  for (uint32_t g = 0; g < groupCount; ++g) {
    const SurfaceMaterial& group = groups[g];
    if (firstAlphaGroup != 255 && g == firstAlphaGroup) RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);
    RenderEngine::SetWorldMaterial(group.material);
    for (uint32_t end = t + group.triangleCount; t < end && t < triangleCount; ++t) {
      const MeshTriangle& tri = triangles[t];
      // Only triangles that face the camera: their normal points against
      // the view ray to their first corner.
      FixedVector n = Rotated(drawFrame.matrix, tri.normal);
      const FixedVector& p = VertexCache[tri.vertex[0]].position;
      // The camera is the origin of view space, so the corner's position is itself the view ray.
      // With p = (0, 0, 5), a normal (0, 0, -1) gives -5 and is drawn, while (0, 0, 1) gives 5 and
      // is skipped. A zero normal gives 0 and is skipped too.
      if (FixedProduct(n.x, p.x) + FixedProduct(n.y, p.y) + FixedProduct(n.z, p.z) >= 0) continue;
      int index[3];
      for (int k = 0; k < 3; ++k) {
        int v = tri.vertex[k];
        if (!Emitted(v)) {
          const MeshVertex& vertex = vertices[v];
          FixedVector normal = Rotated(drawFrame.matrix, vertex.normal);
          AddCached(v, LightColourPrecise(normal, vertex.slot->colour, ColourShift(vertex)), vertex);
        }
        index[k] = VertexCache[v].index;
      }
      RenderEngine::AddTriangle(index[0], index[1], index[2]);
    }
    EndGroup();
  }
  EndViewSpace(*this);
}

// Draws this object only, without its children and without the sphere and back-face tests. Without
// part frames nothing is drawn on this path.
void MeshObject::DrawSkinned(const FixedFrame& parentFrame, const FixedFrame* partFrames, int partCount) {
  if (OrthoZoom != 0) {
    DrawAll(0, parentFrame, partFrames, partCount, 0);
    return;
  }
  FixedFrameCompose(parentFrame, localFrame, &drawFrame);
  if (!partFrames || vertexCount == 0 || triangleCount == 0 || !PlaceVertices(*this, parentFrame, partFrames, partCount))
    return;
  BeginViewSpace();
  uint32_t t = 0;
  for (uint32_t g = 0; g < groupCount; ++g) {
    RenderEngine::SetWorldMaterial(groups[g].material);
    for (uint32_t end = t + groups[g].triangleCount; t < end && t < triangleCount; ++t) {
      const MeshTriangle& tri = triangles[t];
      // One unplaced corner drops the whole triangle. The test also keeps the PartFrameWork lookup
      // below within the frames composed for this draw.
      if (!Placed(tri.vertex[0]) || !Placed(tri.vertex[1]) || !Placed(tri.vertex[2])) continue;
      int index[3];
      for (int k = 0; k < 3; ++k) {
        int v = tri.vertex[k];
        if (!Emitted(v)) {
          const MeshVertex& vertex = vertices[v];
          FixedVector normal = Rotated(PartFrameWork[vertex.part].matrix, vertex.normal);
          AddCached(v, LightColour(normal, vertex.slot->colour), vertex);
        }
        index[k] = VertexCache[v].index;
      }
      RenderEngine::AddTriangle(index[0], index[1], index[2]);
    }
    EndGroup();
  }
  // This draw does not switch blending on, so only the view matrix has to be put back.
  RenderEngine::SetViewMatrix(&CameraMatrix);
}

// Part frames and the override apply to this object alone; the children are drawn with neither.
void MeshObject::DrawAll(int recursive, const FixedFrame& parentFrame, const FixedFrame* partFrames, int partCount,
                         int useOverride) {
  FixedFrameCompose(parentFrame, localFrame, &drawFrame);
  if (recursive)
    for (uint32_t i = 0; i < childCount; ++i) children[i]->DrawAll(1, drawFrame, nullptr, 0, 0);
  if (vertexCount == 0 || triangleCount == 0 || !PlaceVertices(*this, parentFrame, partFrames, partCount)) return;
  BeginViewSpace();
  uint32_t t = 0;
  for (uint32_t g = 0; g < groupCount; ++g) {
    const SurfaceMaterial& group = groups[g];
    if (firstAlphaGroup != 255 && g == firstAlphaGroup) RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);
    bool useOverrideHere = useOverride && (group.flags & SURF_MODEL_PREFIXED);
    RenderEngine::SetWorldMaterial(useOverrideHere ? OverrideMaterial : group.material);
    for (uint32_t end = t + group.triangleCount; t < end && t < triangleCount; ++t) {
      const MeshTriangle& tri = triangles[t];
      if (!Placed(tri.vertex[0]) || !Placed(tri.vertex[1]) || !Placed(tri.vertex[2])) continue;
      int index[3];
      for (int k = 0; k < 3; ++k) {
        int v = tri.vertex[k];
        if (!Emitted(v)) {
          const MeshVertex& vertex = vertices[v];
          // The normal must turn with the same matrix that placed the vertex: its part frame in a
          // skinned draw, else drawFrame.
          const FixedMatrix& turn = partFrames ? PartFrameWork[vertex.part].matrix : drawFrame.matrix;
          AddCached(v, LightColour(Rotated(turn, vertex.normal), vertex.slot->colour), vertex);
        }
        index[k] = VertexCache[v].index;
      }
      RenderEngine::AddTriangle(index[0], index[1], index[2]);
    }
    EndGroup();
  }
  EndViewSpace(*this);
}

// Walks the groups like the draws do but keeps vertices in the object's own space and colours
// unlit, darkened only by the colour shift. BeginInstance and EndInstance are called even when no
// group matches the pass.
void MeshObject::AddToEngineMesh(EngineMesh* mesh, int alphaPass) {
  mesh->BeginInstance();
  // A vertex's number is its group's: a vertex that a second group also
  // uses is added there again.
  std::vector<int> added(vertexCount, -1), addedIn(vertexCount, -1);
  uint32_t t = 0;
  for (uint32_t g = 0; g < groupCount; ++g) {
    const SurfaceMaterial& group = groups[g];
    uint32_t end = t + group.triangleCount;
    // Both sides are reduced to true or false first, so any non-zero alphaPass selects the groups
    // with SM_ALPHA. A negative target means the group is left out.
    int target = ((group.flags & SM_ALPHA) != 0) == (alphaPass != 0) ? mesh->GroupIndex(group.material) : -1;
    if (target < 0) {
      // A skipped group's triangles still have to be stepped over, or the next group would read
      // them as its own.
      t = end;
      continue;
    }
    for (; t < end && t < triangleCount; ++t) {
      const MeshTriangle& tri = triangles[t];
      int index[3];
      for (int k = 0; k < 3; ++k) {
        int v = tri.vertex[k];
        if (addedIn[v] != (int)g) {
          const MeshVertex& vertex = vertices[v];
          const Colour& c = vertex.slot->colour;
          int shift = ColourShift(vertex);
          float position[3] = {(float)vertex.position.x / 65536.0f, (float)vertex.position.y / 65536.0f,
                               (float)vertex.position.z / 65536.0f};
          float normal[3] = {(float)vertex.normal.x / 65536.0f, (float)vertex.normal.y / 65536.0f,
                             (float)vertex.normal.z / 65536.0f};
          added[v] = mesh->AddVertex(target, position, normal, PackColour(c.r >> shift, c.g >> shift, c.b >> shift), 0,
                                     vertex.u, vertex.v);
          addedIn[v] = (int)g;
        }
        index[k] = added[v];
      }
      MeshGroup::AddTriangle(&mesh->groups[target], index[0], index[1], index[2]);
    }
  }
  mesh->EndInstance();
}

void MeshObject::XRange(float out[2]) const {
  out[0] = 0.0f;
  out[1] = 0.0f;
  for (uint32_t i = 0; i < vertexCount; ++i) {
    float x = (float)vertices[i].position.x / 65536.0f;
    // The first vertex sets both ends, so the zeros above do not count as a point: vertices at 2
    // and 3 give (2, 3), not (0, 3).
    if (i == 0 || x < out[0]) out[0] = x;
    if (i == 0 || x > out[1]) out[1] = x;
  }
}

// Leaves an object without arrays or children, which can be filled again or deleted.
void MeshObject::DestroyTree() {
  FreeArrays();
  for (uint32_t i = 0; i < childCount; ++i) {
    // Must come before the delete, since the destructor frees no arrays.
    children[i]->DestroyTree();
    delete children[i];
  }
  delete[] children;
  children = nullptr;
  childCount = 0;
}

// Closes the gaps in place and keeps the order of the remaining children. Only the child's own
// triangles are counted, so when it goes its descendants go with it.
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

// Builds new arrays in full before the old ones are freed, since each copy is turned from the
// original sector. The radius needs no update: a turn about x keeps a vertex's distance from the
// origin.
int MeshObject::RepeatAroundAxis(int copies) {
  if (copies < 1) return 0;
  // Nothing to repeat: the copies would be as empty as the one.
  if (vertexCount == 0 && triangleCount == 0) return 1;
  // Multiplied in 64 bits so that a large count cannot wrap and pass. 16 copies of 400 vertices
  // make 6400 and fit; 17 make 6800 and are refused.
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
      // Moves the corner to its own copy's vertices: with 10 vertices in the sector, corner 3 of
      // copy 2 becomes 23.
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
