/*
 * Builds a textured, lit mesh by sweeping a row of points along an object and joining each row to
 * the one before. Setup must come first: it copies the lanes, sorts them into material groups and
 * emits row 0. Each AddSection then emits one more row per lane and the triangles back to the
 * previous row, with laneStates remembering where those rows start. AddTriangle gives each corner
 * a variant, a vertex paired with a group and a colour, and EmitLitMesh or EmitVertices finally
 * writes the variants and triangles out group by group. Colour and light pointers are kept, not
 * copied, so their tables must outlive the last emit.
 */
#include "graphics/meshbuilder.h"

#include <cmath>
#include <map>

#include "core/config.h"
#include "graphics/containers.h"
#include "graphics/litmesh.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/meshobject.h"
#include "graphics/texture.h"
#include "graphics/view.h"

// While this is null PrepareLanes skips every lane. EmitLane and AddSection index the table again
// on each call, so it must stay the same from Setup to the last section.
const LaneSurface* LaneSurfaces = nullptr;
int LaneSurfaceCount = 0;
// One shared instance: a second Setup discards the sweep in progress, so emit the first mesh
// before starting another.
MeshBuilder TheMeshBuilder;

namespace {

constexpr uint8_t NO_TRIANGLE = 255;

// The cell's four candidate triangles over its corners: 0 previous j,
// 1 current j, 2 previous j + 1, 3 current j + 1.
const int Candidates[4][3] = {{0, 2, 3}, {2, 3, 1}, {3, 1, 0}, {1, 0, 2}};

// f is a 16.16 fraction, and the difference is widened so that distant points do not overflow.
// From 0 to 131072 at f = 16384 gives 32768; f = 65536 gives b exactly.
FixedVector Lerp(const FixedVector& a, const FixedVector& b, Fixed f) {
  return {(Fixed)(a.x + (((int64_t)b.x - a.x) * f >> 16)), (Fixed)(a.y + (((int64_t)b.y - a.y) * f >> 16)),
          (Fixed)(a.z + (((int64_t)b.z - a.z) * f >> 16))};
}

// Unit length 65536, or straight up when it has no length.
FixedVector UnitOrUp(double x, double y, double z) {
  double length = std::sqrt(x * x + y * y + z * z);
  if (length == 0) return {0, 0, 65536};
  return {(Fixed)std::lround(x / length * 65536.0), (Fixed)std::lround(y / length * 65536.0),
          (Fixed)std::lround(z / length * 65536.0)};
}

// A box test, not a length: each component must be under 1/256 of a unit (65536) in size.
bool Tiny(int64_t x, int64_t y, int64_t z) { return x > -256 && x < 256 && y > -256 && y < 256 && z > -256 && z < 256; }

// The colours of a lit vertex: from a light entry when there is one, else
// from its normal under the hemisphere and the sun.
void LightVertex(LitVertex* out, const Colour& colour, const FixedVector& normal, const uint8_t* entry) {
  // Without baked light the normal alone decides the colour; the unlit flag is tested here only
  // for vertices that have an entry.
  if (!entry) {
    LitVertexFromNormal(out, colour, normal, 0);
    return;
  }
  if (colour.flags & COLOUR_UNLIT) {
    LitVertexUnlit(out, colour);
    return;
  }
  // With no current view s stays 0, which sends the vertex to the shaded branch below.
  int64_t s = 0;
  const View* view = CurrentView;
  if (view)
    s = (FixedProduct(normal.x, view->sunDirection.x) + FixedProduct(normal.y, view->sunDirection.y) +
         FixedProduct(normal.z, view->sunDirection.z)) >> 16;
  // Bit 0 of the fourth byte lets the sun reach this vertex. The normal must also face the sun,
  // otherwise the three baked bytes are used alone.
  if ((entry[3] & 1) && s > 0) {
    int sun[3];
    for (int c = 0; c < 3; ++c) sun[c] = (int)((s * view->sunIntensity[c]) >> 16);
    LitVertexSunlit(out, colour, entry[0], entry[1], entry[2], sun[0], sun[1], sun[2], 0);
  } else {
    LitVertexShaded(out, colour, entry[0], entry[1], entry[2], 0);
  }
}

}  // namespace

// Orientations 0-3 are successive quarter turns of the unit square, and 4-7 are the same turns
// after a is mirrored to 1 - a. For a = 0.25, b = 0.1, orientation 1 gives (0.1, 0.75) and
// orientation 5 gives (0.1, 0.25). Higher bits of the number are ignored.
void OrientTexture(int orientation, float a, float b, float* u, float* v) {
  switch (orientation & 7) {
    case 0: *u = a, *v = b; break;
    case 1: *u = b, *v = 1 - a; break;
    case 2: *u = 1 - a, *v = 1 - b; break;
    case 3: *u = 1 - b, *v = a; break;
    case 4: *u = 1 - a, *v = b; break;
    case 5: *u = b, *v = a; break;
    case 6: *u = a, *v = 1 - b; break;
    default: *u = 1 - b, *v = 1 - a; break;
  }
}

void MeshBuilder::Setup(int untexturedFlag, const uint8_t* lightData, int lightCount, int laneCount,
                        const MeshLane* laneList, int points, const FixedVector* firstPoints,
                        const FixedVector* firstNormals, int lastSectionNumber, int tiledFlag, float scale,
                        int nameLookupFlag) {
  untextured = untexturedFlag;
  vertexLight = lightData;
  // A null table forces the count to 0, whatever the caller passed.
  vertexLightCount = lightData ? lightCount : 0;
  lanes.assign(laneList, laneList + (laneList && laneCount > 0 ? laneCount : 0));
  pointCount = points > 0 ? points : 0;
  lastSection = lastSectionNumber;
  tiled = tiledFlag;
  repeatScale = scale;
  nameLookup = nameLookupFlag;
  section = 0;
  vertices.clear();
  variants.clear();
  triangles.clear();
  groups.clear();
  // Copied so that a later AddSection without points can repeat the row after the caller's array
  // is gone.
  currentPoints.assign(firstPoints, firstPoints + (firstPoints ? pointCount : 0));
  currentNormals.assign(firstNormals, firstNormals + (firstNormals ? 2 * lanes.size() : 0));
  // Needs the lanes, the point count, the mode flags and an empty group list, so it follows them;
  // the row emitted next needs the lane states made here.
  PrepareLanes();
  EmitSectionVertices(firstPoints, firstNormals);
  // Row 0 becomes the row that the first AddSection joins to.
  for (LaneState& s : laneStates) s.previous = s.currentOpen;
}

void MeshBuilder::PrepareLanes() {
  // Lanes start out as skipped (surface -1); only those that pass the checks below are filled in.
  laneStates.assign(lanes.size(), LaneState{-1, -1, 0, 0, 0, 0, 0});
  for (size_t l = 0; l < lanes.size(); ++l) {
    const MeshLane& lane = lanes[l];
    LaneState& state = laneStates[l];
    // Indices come from world files: a lane that names what is not there is skipped.
    if (!LaneSurfaces || lane.surface < 0 || lane.surface >= LaneSurfaceCount || lane.first < 0 ||
        lane.first >= pointCount || lane.second < 0 || lane.second >= pointCount)
      continue;
    const LaneSurface& s = LaneSurfaces[lane.surface];
    state.surface = lane.surface;
    const uint8_t flags = (uint8_t)((s.reflection ? LIT_GROUP_REFLECTION : 0) |
                                    ((s.flags & LANE_GROUP_FLAG) ? LIT_GROUP_SURFACE_FLAG : 0));
    Material* material;
    // Untiled meshes use plain white or no material at all; tiled ones take the surface's own
    // material, or look it up by texture name for surfaces used that way.
    if (!tiled) material = untextured ? nullptr : PlainWhiteMaterial;
    else if (nameLookup) material = GetMaterial(s.textureName, Use2xTex, 0, 1, 0, nullptr);
    else material = s.material;
    int group = -1;
    // Untiled lanes share the first group. Tiled lanes share one when their material pointers are
    // equal, and the group keeps the flags of the lane that created it.
    if (!tiled && !groups.empty()) group = 0;
    for (size_t g = 0; g < groups.size() && group < 0; ++g)
      if (groups[g].material == material) group = (int)g;
    if (group < 0) {
      groups.push_back({material, flags});
      group = (int)groups.size() - 1;
    }
    state.group = group;
    const int columns = s.columnCount > 0 ? s.columnCount : 1;
    state.sectionVertices = columns + 1;
    // An upper bound for the limit check in AddSection: a tiled cell has four candidate triangles,
    // though its pattern may leave some out.
    state.sectionTriangles = tiled ? 4 * columns : ((s.flags & LANE_TWO_TRIANGLES) ? 2 : 0);
  }
}

// Appends this lane's row of vertices for the current section and records where it starts. A row
// is doubled where the texture repeats, because one vertex cannot hold both the closing and the
// opening v. A nonzero restart makes a tiled lane open a fresh repeat wherever it stands.
void MeshBuilder::EmitLane(int lane, const FixedVector* points, const FixedVector* normals, int restart) {
  LaneState& state = laneStates[(size_t)lane];
  if (state.surface < 0 || !points) return;
  const LaneSurface& s = LaneSurfaces[state.surface];
  const MeshLane& l = lanes[(size_t)lane];
  // Sections per texture repeat, held to at least 1 because n % d divides by it. AddSection
  // computes the same value and must stay in step.
  int d = (int)std::lround(repeatScale * s.repeatLength);
  if (d < 1) d = 1;
  const Texture* texture = groups[(size_t)state.group].material ? groups[(size_t)state.group].material->texture : nullptr;
  float e = 0;
  // An inset that keeps sampling off the edge of the texture area: half a texel, or two texels
  // when the texture has a single level. A width of 64 gives 1/128 or 1/32. The same inset serves
  // v.
  if (texture && texture->width > 0) e = 0.5f / (float)texture->width * (texture->levels == 1 ? 4.0f : 1.0f);
  // The inset comes off both ends. With uStart 16, uWidth 32 and e = 1/128, u runs from about
  // 0.258 to 0.742.
  const float uStart = e + s.uStart / 64.0f, uWidth = s.uWidth / 64.0f - 2 * e;
  const float vStart = e + s.vStart / 64.0f, vHeight = s.vHeight / 64.0f - 2 * e;
  const int n = section;
  float rows[2];
  int copies = 1;
  // With d = 4 and lastSection 8, section 0 only opens, section 4 closes one repeat and opens the
  // next with two rows, and section 8 only closes. Sections 1-3 and 5-7 take the in-between v
  // below.
  if (s.tiled && (restart || n % d == 0)) {
    const float closing = 1 - (vStart + vHeight), opening = 1 - vStart;
    if (restart || n == 0) rows[0] = opening;
    else if (n == lastSection) rows[0] = closing;
    else {
      rows[0] = closing;
      rows[1] = opening;
      copies = 2;
    }
  } else {
    rows[0] = 1 - (vStart + vHeight * (float)(n % d) / (float)d);
  }
  const int columns = s.columnCount > 0 ? s.columnCount : 1;
  const FixedVector& a = points[l.first];
  const FixedVector& b = points[l.second];
  for (int c = 0; c < copies; ++c) {
    // The close row is the first copy and the open row the last; with a single copy they are the
    // same row.
    if (c == 0) state.currentClose = (int)vertices.size();
    state.currentOpen = (int)vertices.size();
    for (int j = 0; j <= columns; ++j) {
      // The outer columns are pinned to the exact edge points, so lanes that share a point meet
      // without a gap. Only the inner columns read the fraction table, which has columns - 1
      // entries.
      const Fixed f = j == 0 ? 0 : j == columns ? 65536 : (s.columnFractions ? s.columnFractions[j - 1] : 0);
      Vertex v{};
      v.position = Lerp(a, b, f);
      v.hasNormal = normals != nullptr;
      if (normals) {
        // Each lane has its own pair of edge normals, so neighbouring lanes can differ along a
        // shared edge.
        FixedVector n0 = normals[2 * lane], n1 = normals[2 * lane + 1];
        FixedVector m = Lerp(n0, n1, f);
        // Interpolation shortens the normal, so it is brought back to unit length; two opposite
        // normals that cancel give straight up.
        v.normal = UnitOrUp(m.x, m.y, m.z);
      }
      OrientTexture(s.orientation, uStart + uWidth * (float)f / 65536.0f, rows[c], &v.u, &v.v);
      v.firstVariant = -1;
      vertices.push_back(v);
    }
  }
}

void MeshBuilder::EmitSectionVertices(const FixedVector* points, const FixedVector* normals) {
  for (size_t l = 0; l < lanes.size(); ++l) EmitLane((int)l, points, normals, 0);
}

// Works in a fixed order: check the limits, move to the new section, emit its rows, join them to
// the previous rows, then advance. A return of 0 comes before anything changes, so the caller can
// still emit what has been built.
int MeshBuilder::AddSection(const FixedVector* points, const FixedVector* normals) {
  const int n = section + 1;
  // What the section adds, counted before anything is.
  int addVertices = 0, addTriangles = 0;
  for (size_t l = 0; l < lanes.size(); ++l) {
    const LaneState& state = laneStates[l];
    if (state.surface < 0) continue;
    const LaneSurface& s = LaneSurfaces[state.surface];
    int d = (int)std::lround(repeatScale * s.repeatLength);
    if (d < 1) d = 1;
    // The same rule by which EmitLane doubles a row; if one changes, so must the other, or the
    // count here no longer matches what is added.
    const bool doubled = s.tiled && n % d == 0 && n != lastSection;
    addVertices += state.sectionVertices * (doubled ? 2 : 1);
    addTriangles += state.sectionTriangles;
  }
  if ((int)vertices.size() + addVertices > BUILDER_MAX_VERTICES ||
      (int)triangles.size() + addTriangles > BUILDER_MAX_TRIANGLES)
    return 0;
  section = n;
  // Normals follow the points: null points keep both from the last section, while points without
  // normals drop the old normals.
  if (points) {
    currentPoints.assign(points, points + pointCount);
    currentNormals.assign(normals, normals + (normals ? 2 * lanes.size() : 0));
  }
  const FixedVector* useNormals = currentNormals.empty() ? nullptr : currentNormals.data();
  EmitSectionVertices(currentPoints.empty() ? nullptr : currentPoints.data(), useNormals);

  for (size_t l = 0; l < lanes.size(); ++l) {
    const LaneState& state = laneStates[l];
    if (state.surface < 0) continue;
    const LaneSurface& s = LaneSurfaces[state.surface];
    const int columns = s.columnCount > 0 ? s.columnCount : 1;
    if (tiled) {
      if (!s.rowPatterns || !s.colours) continue;
      const int period = s.rowPeriod > 0 ? s.rowPeriod : 1;
      // The pattern row belongs to the strip between sections n - 1 and n, hence n - 1. With a
      // period of 3 and 2 columns, section 5 uses row 1, at byte 8.
      const uint8_t* row = s.rowPatterns + (size_t)((n - 1) % period) * (size_t)columns * 4;
      for (int j = 0; j < columns; ++j) {
        // Joins the previous section's open row to this section's close row, so both ends of the
        // strip lie in the same texture repeat.
        const int corner[4] = {state.previous + j, state.currentClose + j, state.previous + j + 1,
                               state.currentClose + j + 1};
        // The candidates share one winding. Numbers 0 and 2 together fill the cell split along
        // corners 0-3, numbers 1 and 3 along corners 1-2, and a single one leaves half the cell
        // empty.
        for (int k = 0; k < 4; ++k) {
          const uint8_t colour = row[j * 4 + k];
          // A colour number beyond the table is treated like an absent triangle.
          if (colour == NO_TRIANGLE || colour >= s.colourCount) continue;
          AddTriangle(corner[Candidates[k][0]], corner[Candidates[k][1]], corner[Candidates[k][2]],
                      &s.colours[colour], (int)l, state.surface);
        }
      }
    } else if ((s.flags & LANE_TWO_TRIANGLES) && s.colours && s.colourCount > 0) {
      // Only the lane's two edges are used, so the inner columns of an untiled row have no part in
      // its triangles.
      const int pf = state.previous, pl = state.previous + columns;
      const int cf = state.currentClose, cl = state.currentClose + columns;
      // The quad split along (current first, previous last), wound as the
      // tiled cells' triangles are, so that both modes face the same way.
      AddTriangle(pf, pl, cf, &s.colours[0], (int)l, state.surface);
      AddTriangle(cf, pl, cl, &s.colours[0], (int)l, state.surface);
    }
  }
  // Must follow the triangles: done earlier, previous would already point at the new row and the
  // strip would collapse.
  AdvanceLanes();
  return 1;
}

// Emits the current points once more as a fresh row, without moving to a new section. The row
// before stays recorded as previous until AdvanceLanes is called, so call that if the next section
// is to start from the new row.
void MeshBuilder::ReEmitSection() {
  const FixedVector* useNormals = currentNormals.empty() ? nullptr : currentNormals.data();
  for (size_t l = 0; l < lanes.size(); ++l)
    EmitLane((int)l, currentPoints.empty() ? nullptr : currentPoints.data(), useNormals, 1);
}

void MeshBuilder::AdvanceLanes() {
  // The open row, not the close row, carries on, so the next strip begins with the v that starts a
  // repeat.
  for (LaneState& s : laneStates) s.previous = s.currentOpen;
}

// Returns the variant of this vertex for the group and colour, making it on first use. Triangles
// that agree on all three share an output vertex; a different colour splits it, since the lit
// colour is stored per vertex. Colours are compared by address, so equal values in separate slots
// still split.
int MeshBuilder::VariantOf(int vertex, int group, const ColourSlot* colour, const FixedVector& faceNormal) {
  Vertex& v = vertices[(size_t)vertex];
  int last = -1;
  for (int i = v.firstVariant; i >= 0; i = variants[(size_t)i].next) {
    if (variants[(size_t)i].group == group && variants[(size_t)i].colour == colour) return i;
    last = i;
  }
  Variant made{};
  made.colour = colour;
  made.group = group;
  // An upward-normal colour wins, then the vertex's own normal, then the normal of the first
  // triangle to need this variant. Later triangles reuse that one; face normals are not averaged.
  made.normal = (colour->colour.flags & COLOUR_NORMAL_UP) ? FixedVector{0, 0, 65536}
                : v.hasNormal                             ? v.normal
                                                          : faceNormal;
  made.next = -1;
  made.emitted = -1;
  variants.push_back(made);
  const int index = (int)variants.size() - 1;
  // Appended at the tail of the vertex's chain, which starts at firstVariant and ends at -1.
  if (last < 0) v.firstVariant = index;
  else variants[(size_t)last].next = index;
  return index;
}

// Returns the triangle's index, which is what TriangleCut refers to. A dropped triangle uses up no
// index, so cuts must count only those kept.
int MeshBuilder::AddTriangle(int i0, int i1, int i2, const ColourSlot* colour, int lane, int surface) {
  const int count = (int)vertices.size();
  if ((int)triangles.size() >= BUILDER_MAX_TRIANGLES || !colour || lane < 0 || lane >= (int)laneStates.size() ||
      i0 < 0 || i1 < 0 || i2 < 0 || i0 >= count || i1 >= count || i2 >= count)
    return -1;
  (void)surface;
  const FixedVector& p0 = vertices[(size_t)i0].position;
  const FixedVector& p1 = vertices[(size_t)i1].position;
  const FixedVector& p2 = vertices[(size_t)i2].position;
  const int64_t ax = (int64_t)p1.x - p0.x, ay = (int64_t)p1.y - p0.y, az = (int64_t)p1.z - p0.z;
  const int64_t bx = (int64_t)p2.x - p0.x, by = (int64_t)p2.y - p0.y, bz = (int64_t)p2.z - p0.z;
  // One very short edge is enough to drop the triangle. A long sliver whose corners lie exactly in
  // line passes and gets the upward normal from UnitOrUp.
  if (Tiny(ax, ay, az) || Tiny(bx, by, bz) || Tiny((int64_t)p1.x - p2.x, (int64_t)p1.y - p2.y, (int64_t)p1.z - p2.z))
    return -1;
  // In double because the edge differences can need 33 bits and their products would overflow
  // 64-bit integers.
  const double nx = (double)ay * (double)bz - (double)az * (double)by;
  const double ny = (double)az * (double)bx - (double)ax * (double)bz;
  const double nz = (double)ax * (double)by - (double)ay * (double)bx;
  Triangle t{};
  t.normal = UnitOrUp(nx, ny, nz);
  t.vertex[0] = i0;
  t.vertex[1] = i1;
  t.vertex[2] = i2;
  t.colour = colour;
  t.group = laneStates[(size_t)lane].group;
  // Made only once the triangle is accepted, so vertices used by no kept triangle have no variant
  // and never reach an emitted mesh.
  for (int k = 0; k < 3; ++k) t.variant[k] = VariantOf(t.vertex[k], t.group, colour, t.normal);
  triangles.push_back(t);
  return (int)triangles.size() - 1;
}

// Writes the groups one after another, each with its vertices and triangles contiguous, while
// vertex indices count from the start of the whole mesh. Apart from the emitted indices the
// builder is left as it was, so it can be emitted again.
void MeshBuilder::EmitLitMesh(LitMesh* out, const TriangleCut* cuts, int cutCount) {
  out->Reset();
  // One code per triangle: 0 uncut, 1-3 the corner to cut. Invalid cuts are ignored, and the last
  // one given for a triangle wins.
  std::vector<int> cutOf(triangles.size(), 0);
  for (int i = 0; cuts && i < cutCount; ++i)
    if (cuts[i].triangle >= 0 && cuts[i].triangle < (int)triangles.size() && cuts[i].corner >= 1 && cuts[i].corner <= 3)
      cutOf[(size_t)cuts[i].triangle] = cuts[i].corner;
  std::vector<LitVertex> outVertices;
  std::vector<LitTriangle> outTriangles;
  std::vector<SurfaceMaterial> outGroups;
  int lightEntry = (int)vertices.size();  // midpoints take the entries after the vertices'
  // Variants do not know their vertex, so the chains are walked once to build the way back.
  std::vector<int> vertexOf(variants.size(), -1);
  for (size_t vi = 0; vi < vertices.size(); ++vi)
    for (int k = vertices[vi].firstVariant; k >= 0; k = variants[(size_t)k].next) vertexOf[(size_t)k] = (int)vi;
  auto entryFor = [&](int index) -> const uint8_t* {
    return vertexLight && index >= 0 && index < vertexLightCount ? vertexLight + (size_t)index * 4 : nullptr;
  };
  for (size_t g = 0; g < groups.size(); ++g) {
    const size_t vertexStart = outVertices.size(), triangleStart = outTriangles.size();
    // Vertices in the order their variants were made.
    for (size_t i = 0; i < variants.size(); ++i) {
      Variant& variant = variants[i];
      if (variant.group != (int)g) continue;
      // Overwritten by each emit; the triangles below read it, so a group's vertices must go out
      // before its triangles.
      variant.emitted = (int)outVertices.size();
      const int vertex = vertexOf[i];
      const Vertex& v = vertices[(size_t)vertex];
      LitVertex lit{};
      lit.x = v.position.x;
      lit.y = v.position.y;
      lit.z = v.position.z;
      lit.nx = (float)variant.normal.x / 65536.0f;
      lit.ny = (float)variant.normal.y / 65536.0f;
      lit.nz = (float)variant.normal.z / 65536.0f;
      lit.u = v.u;
      lit.v = v.v;
      // The light entry is chosen by the builder vertex, so variants of one vertex share its baked
      // light.
      LightVertex(&lit, variant.colour->colour, variant.normal, entryFor(vertex));
      outVertices.push_back(lit);
    }
    std::map<std::pair<int, int>, int> midpoints;
    auto midpoint = [&](int a, int b, const ColourSlot* colour) {
      // The ends are ordered so that two cut triangles sharing an edge, each walking it the other
      // way, find the same midpoint. Both ends already belong to one colour, so the key needs
      // none.
      const std::pair<int, int> key = {a < b ? a : b, a < b ? b : a};
      auto found = midpoints.find(key);
      if (found != midpoints.end()) return found->second;
      const LitVertex& p = outVertices[(size_t)a];
      const LitVertex& q = outVertices[(size_t)b];
      LitVertex m{};
      m.x = (Fixed)(((int64_t)p.x + q.x) / 2);
      m.y = (Fixed)(((int64_t)p.y + q.y) / 2);
      m.z = (Fixed)(((int64_t)p.z + q.z) / 2);
      m.u = (p.u + q.u) / 2;
      m.v = (p.v + q.v) / 2;
      FixedVector normal = UnitOrUp((double)p.nx + q.nx, (double)p.ny + q.ny, (double)p.nz + q.nz);
      m.nx = (float)normal.x / 65536.0f;
      m.ny = (float)normal.y / 65536.0f;
      m.nz = (float)normal.z / 65536.0f;
      // Entries are used up in order of creation: group by group, triangle by triangle, edge ab
      // before ac. Light data for a cut mesh must be laid out in that order. A midpoint found in
      // the map takes no entry.
      LightVertex(&m, colour->colour, normal, entryFor(lightEntry++));
      // p and q point into this vector and may dangle once it grows, so they are not read after
      // this.
      outVertices.push_back(m);
      const int index = (int)outVertices.size() - 1;
      midpoints[key] = index;
      return index;
    };
    for (size_t t = 0; t < triangles.size(); ++t) {
      const Triangle& tri = triangles[t];
      if (tri.group != (int)g) continue;
      int index[3];
      for (int k = 0; k < 3; ++k) index[k] = variants[(size_t)tri.variant[k]].emitted;
      auto put = [&](int a, int b, int c) {
        LitTriangle lt{};
        lt.vertex[0] = (uint32_t)a;
        lt.vertex[1] = (uint32_t)b;
        lt.vertex[2] = (uint32_t)c;
        lt.normal = tri.normal;
        outTriangles.push_back(lt);
      };
      const int code = cutOf[t];
      if (!code) {
        put(index[0], index[1], index[2]);
        continue;
      }
      // Rotates the corners so that a is the cut one and the winding is kept. Code 2 gives a =
      // index[1], b = index[2], c = index[0].
      const int a = index[code - 1], b = index[code % 3], c = index[(code + 1) % 3];
      const int ab = midpoint(a, b, tri.colour), ac = midpoint(a, c, tri.colour);
      // The tip at a, then the remaining four-sided piece as two triangles; all three keep the
      // original face normal.
      put(a, ab, ac);
      put(ab, b, c);
      put(ab, c, ac);
    }
    // Written even for a group without triangles, so group numbers match the builder's; the vertex
    // count includes the midpoints.
    SurfaceMaterial group{};
    group.flags = groups[g].flags;
    group.material = groups[g].material;
    group.vertexCount = (uint32_t)(outVertices.size() - vertexStart);
    group.triangleCount = (uint32_t)(outTriangles.size() - triangleStart);
    outGroups.push_back(group);
  }
  out->vertexCount = (uint32_t)outVertices.size();
  out->triangleCount = (uint32_t)outTriangles.size();
  out->groupCount = (uint32_t)outGroups.size();
  // At least one element is allocated, so these pointers are not null even for an empty mesh; the
  // counts tell the difference.
  out->vertices = new LitVertex[outVertices.size() ? outVertices.size() : 1];
  out->triangles = new LitTriangle[outTriangles.size() ? outTriangles.size() : 1];
  out->groups = new SurfaceMaterial[outGroups.size() ? outGroups.size() : 1];
  std::copy(outVertices.begin(), outVertices.end(), out->vertices);
  std::copy(outTriangles.begin(), outTriangles.end(), out->triangles);
  std::copy(outGroups.begin(), outGroups.end(), out->groups);
}

// Like EmitLitMesh but without cuts or lighting: vertices and triangles carry their colour slot
// instead of a computed colour.
void MeshBuilder::EmitVertices(MeshObject* out) {
  out->FreeArrays();
  // Each variant is one mesh vertex, group after group.
  std::vector<int> vertexOf(variants.size(), -1);
  for (size_t vi = 0; vi < vertices.size(); ++vi)
    for (int k = vertices[vi].firstVariant; k >= 0; k = variants[(size_t)k].next) vertexOf[(size_t)k] = (int)vi;
  std::vector<MeshVertex> outVertices;
  std::vector<MeshTriangle> outTriangles;
  std::vector<SurfaceMaterial> outGroups;
  for (size_t g = 0; g < groups.size(); ++g) {
    const size_t vertexStart = outVertices.size(), triangleStart = outTriangles.size();
    for (size_t i = 0; i < variants.size(); ++i) {
      Variant& variant = variants[i];
      if (variant.group != (int)g) continue;
      variant.emitted = (int)outVertices.size();
      const Vertex& v = vertices[(size_t)vertexOf[i]];
      MeshVertex m{};
      m.position = v.position;
      m.normal = variant.normal;
      m.u = v.u;
      m.v = v.v;
      m.slot = const_cast<ColourSlot*>(variant.colour);
      outVertices.push_back(m);
    }
    for (const Triangle& tri : triangles) {
      if (tri.group != (int)g) continue;
      MeshTriangle m{};
      // Fits 16 bits: at most 4096 triangles with three variants each make 12288 vertices.
      for (int k = 0; k < 3; ++k) m.vertex[k] = (uint16_t)variants[(size_t)tri.variant[k]].emitted;
      m.slot = const_cast<ColourSlot*>(tri.colour);
      m.normal = tri.normal;
      outTriangles.push_back(m);
    }
    SurfaceMaterial group{};
    group.flags = groups[g].flags;
    group.material = groups[g].material;
    group.vertexCount = (uint32_t)(outVertices.size() - vertexStart);
    group.triangleCount = (uint32_t)(outTriangles.size() - triangleStart);
    outGroups.push_back(group);
  }
  out->vertexCount = (uint32_t)outVertices.size();
  out->triangleCount = (uint32_t)outTriangles.size();
  out->groupCount = (uint32_t)outGroups.size();
  // Unlike the lit mesh, an empty list leaves a null pointer here, and the copy below then has
  // nothing to write.
  out->vertices = outVertices.empty() ? nullptr : new MeshVertex[outVertices.size()];
  out->triangles = outTriangles.empty() ? nullptr : new MeshTriangle[outTriangles.size()];
  out->groups = outGroups.empty() ? nullptr : new SurfaceMaterial[outGroups.size()];
  std::copy(outVertices.begin(), outVertices.end(), out->vertices);
  std::copy(outTriangles.begin(), outTriangles.end(), out->triangles);
  std::copy(outGroups.begin(), outGroups.end(), out->groups);
}
