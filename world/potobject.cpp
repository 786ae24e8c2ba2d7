/*
 * Turns a profile of radius and height points about the vertical axis, once as a coarse physics
 * hull and once as drawn meshes. Read fills the profile and its surfaces, each a pair of profile
 * points that sweeps out a band or a cone. BuildHull works straight from these with six sectors,
 * whatever the pot's own segment count. Both mesh builders go through SweepRings, which points the
 * shared LaneSurfaces at the pot's surfaces and feeds TheMeshBuilder ring by ring; the caller then
 * emits the result and puts LaneSurfaces back.
 */
#include "world/potobject.h"

#include <cmath>
#include <cstring>

#include "core/datafile.h"
#include "core/detmath.h"
#include "graphics/containers.h"
#include "graphics/litmesh.h"
#include "graphics/meshobject.h"
#include "world/lodmeshobject.h"
#include "world/worldfloats.h"
#include "vehicle/physicsobject.h"

namespace {

constexpr int MAX_HULL_POINTS = 24;
constexpr int MAX_HULL_TRIANGLES = 42;
constexpr int MARKED_POINTS = 64;   // profile points a hull can use
constexpr int SECTORS = 6;

}  // namespace

PotObject::PotObject() { memcpy(name, "[unnamed pot]  ", 16); }

PotObject::~PotObject() {
  delete[] points;
  delete[] surfaces;
}

// Counts first and builds second: the limits are tested before anything is allocated, so a refusal
// has nothing to undo. A barrel with the profile axis, rim, rim, axis and three solid surfaces
// counts 6 + 12 + 6 = 24 triangles and 1 + 6 + 6 + 1 = 14 points.
const char* PotObject::BuildHull(PotObject* pot, PhysicsObject* body, float scale) {
  // Which profile points the solid surfaces use, and the counts.
  bool used[MARKED_POINTS] = {};
  int triangles = 0;
  for (int i = 0; i < pot->surfaceCount; ++i) {
    const StripSurface& s = pot->surfaces[i];
    if (!s.solid) continue;
    // A surface naming a point outside the profile, or beyond the points a
    // hull can mark, has no hull.
    if (s.first < 0 || s.second < 0 || s.first >= pot->pointCount || s.second >= pot->pointCount ||
        s.first >= MARKED_POINTS || s.second >= MARKED_POINTS)
      return ": No Physics - Unusable surface found";
    bool firstOnAxis = pot->points[s.first].radius == 0.0f;
    bool secondOnAxis = pot->points[s.second].radius == 0.0f;
    if (firstOnAxis && secondOnAxis) return ": No Physics - Unusable surface found";
    triangles += (firstOnAxis || secondOnAxis) ? SECTORS : 2 * SECTORS;
    used[s.first] = used[s.second] = true;
  }
  if (triangles == 0) return ": No physics - No triangles";
  if (triangles > MAX_HULL_TRIANGLES) return ": No physics - More than 42 triangles";
  int hullPoints = 0;
  for (int i = 0; i < MARKED_POINTS && i < pot->pointCount; ++i)
    if (used[i]) hullPoints += pot->points[i].radius == 0.0f ? 1 : SECTORS;
  if (hullPoints > MAX_HULL_POINTS) return ": No physics - More than 24 points";

  // Hull points: each used profile point at angle 0, and a ring point five
  // more at k pi/3 about the vertical axis.
  float sine[SECTORS], cosine[SECTORS];
  for (int k = 0; k < SECTORS; ++k) {
    double angle = (double)k * 3.14159265358979323846 / 3.0;
    sine[k] = (float)DetSin(angle);
    cosine[k] = (float)DetCos(angle);
  }
  sine[0] = 0.0f;
  cosine[0] = 1.0f;
  ContactPoint* made = new ContactPoint[hullPoints];
  // Filled only for used points; corner reads it only for points of solid surfaces, which the
  // first pass has marked.
  int first[MARKED_POINTS];
  int at = 0;
  for (int i = 0; i < MARKED_POINTS && i < pot->pointCount; ++i) {
    if (!used[i]) continue;
    first[i] = at;
    float r = scale * pot->points[i].radius, h = scale * pot->points[i].height;
    int ring = pot->points[i].radius == 0.0f ? 1 : SECTORS;
    for (int k = 0; k < ring; ++k) {
      made[at].Clear();
      // Angle 0 lies on +y and the angle grows towards -x, the same convention as SweepRings uses
      // for the drawn rings.
      made[at].local = {-(r * sine[k]), r * cosine[k], h};
      ++at;
    }
  }
  // Point of profile point p in sector k (axis points are shared).
  auto corner = [&](int p, int k) {
    // The remainder closes the ring: corner 6 of the last sector is corner 0 again, not a seventh
    // point.
    return &made[first[p] + (pot->points[p].radius == 0.0f ? 0 : k % SECTORS)];
  };

  // Triangles wound as the drawn mesh winds them: a profile listed from the
  // top down, round the outside, gives faces that look outward.
  HullFace* faces = new HullFace[triangles];
  int f = 0;
  auto add = [&](ContactPoint* a, ContactPoint* b, ContactPoint* c) {
    Vec3 n = Cross(b->local - a->local, c->local - a->local);
    float length = Length(n);
    // Coincident or collinear corners give a zero cross product; the normal is then left zero
    // rather than divided by 0.
    faces[f].localNormal = length > 0.0f ? Vec3{n.x / length, n.y / length, n.z / length} : Vec3{0, 0, 0};
    faces[f].worldNormal = faces[f].localNormal;
    faces[f].vertex[0] = a;
    faces[f].vertex[1] = b;
    faces[f].vertex[2] = c;
    ++f;
  };
  for (int i = 0; i < pot->surfaceCount; ++i) {
    const StripSurface& s = pot->surfaces[i];
    if (!s.solid) continue;
    bool firstOnAxis = pot->points[s.first].radius == 0.0f;
    bool secondOnAxis = pot->points[s.second].radius == 0.0f;
    for (int k = 0; k < SECTORS; ++k) {
      if (firstOnAxis) {
        add(corner(s.first, 0), corner(s.second, k), corner(s.second, k + 1));
      } else if (secondOnAxis) {
        add(corner(s.first, k), corner(s.second, 0), corner(s.first, k + 1));
      } else {
        // The band's quad is cut from corner k + 1 of the first ring to corner k of the second,
        // and both halves keep the same winding.
        add(corner(s.first, k), corner(s.second, k), corner(s.first, k + 1));
        add(corner(s.first, k + 1), corner(s.second, k), corner(s.second, k + 1));
      }
    }
  }

  // The old arrays go only now that both new ones are complete. The body takes them over, and the
  // faces hold pointers into made, so the two arrays must be replaced together.
  body->FreePoints();
  body->points = made;
  body->pointCount = hullPoints;
  body->faces = faces;
  body->faceCount = triangles;
  return nullptr;
}

void StripSurface::Read(DataFile* stream, int version) {
  texture = (int16_t)stream->ReadWord();
  solid = (int16_t)stream->ReadWord();
  // Older files lack these two words; reading them anyway would shift first and second by four
  // bytes.
  if (version >= 139) {
    meshValues[0] = (int16_t)stream->ReadWord();
    meshValues[1] = (int16_t)stream->ReadWord();
  } else {
    meshValues[0] = meshValues[1] = 0;
  }
  first = stream->ReadInt();
  second = stream->ReadInt();
}

int PotObject::Read(DataFile* stream, int version) {
  delete[] points;
  delete[] surfaces;
  points = nullptr;
  surfaces = nullptr;
  pointCount = surfaceCount = 0;
  stream->ReadText(name, 16);
  segments = stream->ReadInt();
  switchDistance = stream->ReadFloat();
  int32_t n = stream->ReadInt();
  // The count is compared with what the stream still holds, at 8 bytes a point, before it sizes an
  // allocation, so a damaged count cannot ask for a huge array.
  if (stream->overran || n < 0 || !StreamHasRoom(stream, (uint64_t)n, 8)) return 0;
  // The sides around the axis size every ring the meshes are swept from.
  if (segments > POT_MAX_SEGMENTS || !WorldDistance(switchDistance)) return 0;
  points = new PotPoint[n > 0 ? n : 1];
  // The count is set before the points are read, so a return of 0 further down can leave a partly
  // filled profile; the pot is usable only after a result of 1.
  pointCount = n;
  for (int i = 0; i < n; ++i) {
    points[i].radius = stream->ReadFloat();
    points[i].height = stream->ReadFloat();
    if (!WorldReach(points[i].radius) || !WorldReach(points[i].height)) return 0;
  }
  int32_t m = stream->ReadInt();
  if (stream->overran || m < 0 || !StreamHasRoom(stream, (uint64_t)m, 16)) return 0;
  surfaces = new StripSurface[m > 0 ? m : 1];
  surfaceCount = m;
  for (int i = 0; i < m; ++i) {
    surfaces[i].Read(stream, version);
    const StripSurface& s = surfaces[i];
    if (s.first < 0 || s.first >= n || s.second < 0 || s.second >= n) return 0;
  }
  return stream->overran ? 0 : 1;
}

void PotObject::RingNormals(const PotObject* pot, double angle, const FixedMatrix& matrix, FixedVector* normals) {
  const double c = DetCos(angle), sn = DetSin(angle);
  for (int i = 0; i < pot->surfaceCount; ++i) {
    const StripSurface& s = pot->surfaces[i];
    FixedVector n = {0, 0, 0};
    if (s.first >= 0 && s.second >= 0 && s.first < pot->pointCount && s.second < pot->pointCount) {
      const PotPoint& a = pot->points[s.first];
      const PotPoint& b = pot->points[s.second];
      // Across the profile: outward part, then upward part.
      const double out = ((double)a.height - b.height) * 65536.0, up = ((double)b.radius - a.radius) * 65536.0;
      // For a wall of radius 1 from height 1 down to 0, out is 65536 and up is 0, so at angle 0
      // the normal is (0, 1, 0), away from the axis. A profile listed upward would point it
      // inward.
      const FixedVector turned = {RoundToInt(-out * sn), RoundToInt(out * c), RoundToInt(up)};
      FixedMatMulVec(matrix, turned, &n);
      FixedNormalise(&n);
    }
    normals[2 * i] = n;
    normals[2 * i + 1] = n;
  }
}

namespace {

// Sweeps the rings of a pot through the builder: ring 0 at angle 0, ring i
// at i turns of 2 pi / n, the last joined back to ring 0.
void SweepRings(PotObject* pot, const FixedFrame& frame, int n, int detail, int untextured, const LightingLevel* light,
                SurfaceLanes* lanes) {
  const int np = pot->pointCount > 0 ? pot->pointCount : 0;
  std::vector<FixedVector> ring((size_t)np), normals((size_t)(2 * (pot->surfaceCount > 0 ? pot->surfaceCount : 0)));
  float largest = 0.0f;
  for (int p = 0; p < np; ++p) {
    const FixedVector local = {0, MetresToFixed(pot->points[p].radius), MetresToFixed(pot->points[p].height)};
    FixedFrameTransform(frame, local, &ring[(size_t)p]);
    if (pot->points[p].radius > largest) largest = pot->points[p].radius;
  }
  PotObject::RingNormals(pot, 0.0, frame.matrix, normals.data());
  // Kept because ring and normals are overwritten in the loop below; closing on these copies
  // leaves no gap from rounding at a full turn.
  const std::vector<FixedVector> firstRing = ring, firstNormals = normals;
  std::vector<MeshLane> laneList;
  for (int k = 0; k < pot->surfaceCount; ++k) laneList.push_back({k, pot->surfaces[k].first, pot->surfaces[k].second});
  MakeSurfaceLanes(pot->surfaces, pot->surfaceCount, detail, 1.0f, lanes);
  // These globals now point into lanes, so lanes must outlive their use, and the callers put the
  // old values back afterwards.
  LaneSurfaces = lanes->surfaces.data();
  LaneSurfaceCount = pot->surfaceCount;
  const uint8_t* lightData = light && light->countA > 0 ? reinterpret_cast<const uint8_t*>(light->valuesA) : nullptr;
  // Rows are largest radius / n apart; the builder counts sections per metre
  // of a surface's repeat length (1.0 here), as for strips.
  const float rowSpacing = largest / (float)n;
  // A largest radius of 0.5 m with 16 sides gives a spacing of 0.03125 m and so 32 rows a metre; a
  // profile wholly on the axis has spacing 0 and falls back to 1.
  TheMeshBuilder.Setup(untextured, lightData, light ? light->countA : 0, pot->surfaceCount, laneList.data(), np,
                       ring.data(), normals.data(), n, detail, rowSpacing > 0.0f ? 1.0f / rowSpacing : 1.0f, 0);
  for (int i = 1; i <= n; ++i) {
    const double angle = 2.0 * 3.14159265358979323846 * i / n;
    if (i == n) {
      // The last sector closes on ring 0 itself.
      TheMeshBuilder.AddSection(firstRing.data(), firstNormals.data());
      break;
    }
    const double c = DetCos(angle), sn = DetSin(angle);
    for (int p = 0; p < np; ++p) {
      const double r = pot->points[p].radius * 65536.0;
      const FixedVector local = {RoundToInt(-r * sn), RoundToInt(r * c), MetresToFixed(pot->points[p].height)};
      FixedFrameTransform(frame, local, &ring[(size_t)p]);
    }
    PotObject::RingNormals(pot, angle, frame.matrix, normals.data());
    TheMeshBuilder.AddSection(ring.data(), normals.data());
  }
}

}  // namespace

void PotObject::BuildTemplateMesh(PotObject* pot, MeshObject* drawable, const LodLevel& level, float scale) {
  if (!pot || !drawable) return;
  FixedFrame frame;
  FixedMatrixScaledIdentity(&frame.matrix, MetresToFixed(scale));
  frame.origin = {0, 0, 0};
  const LaneSurface* savedSurfaces = LaneSurfaces;
  const int savedCount = LaneSurfaceCount;
  SweepRings(pot, frame, level.segments > 0 ? level.segments : 6, level.detail, 0, nullptr, &pot->templateLanes);
  TheMeshBuilder.EmitVertices(drawable);
  LaneSurfaces = savedSurfaces;
  LaneSurfaceCount = savedCount;
}

void PotObject::BuildLevelMesh(PotObject* pot, const FixedFrame& frame, int keep, const LodLevel& level,
                               const LightingLevel* light, LodMeshObject* owner) {
  if (!pot || !owner) return;
  const LaneSurface* savedSurfaces = LaneSurfaces;
  const int savedCount = LaneSurfaceCount;
  SurfaceLanes lanes;
  SweepRings(pot, frame, level.segments > 0 ? level.segments : 6, level.detail, keep, light, &lanes);
  LodMeshObject::ReleaseMesh(owner);
  LitMesh* mesh = new LitMesh;
  TheMeshBuilder.EmitLitMesh(mesh, nullptr, 0);
  owner->built = mesh;
  // Put back before lanes goes out of scope, since LaneSurfaces would otherwise point at freed
  // memory.
  LaneSurfaces = savedSurfaces;
  LaneSurfaceCount = savedCount;
}
