// Drawing a wheel: the tyre swept from its axle part's cross-section round
// the axle in rings, lit per vertex on the processor, deformed where it
// meets the ground; the hub model on the outer face; the wheel's drum mesh;
// and the diagnostic marker of the tyre's state.
#include <cmath>
#include <cstdio>

#include "core/app.h"
#include "graphics/enginemesh.h"
#include "graphics/markers3d.h"
#include "graphics/material.h"
#include "graphics/meshobject.h"
#include "graphics/renderengine.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"
#include "vehicle/axlepart.h"
#include "vehicle/car.h"
#include "vehicle/wheel.h"
#include "vehicle/wheeldraw.h"

// Counts up once per BuildHubMesh call, so no two calls ask for the same mesh name.
int WheelMeshCounter = 0;

namespace {
// A made texture's material, or the plain pre-lit one (the vertex colours
// alone) while the made textures do not exist.
Material* MadeOrPlain(Material* made) {
  return made ? made : CreateMaterial(nullptr, 0, 0, 1, 0, nullptr);
}
}  // namespace

namespace {

// Sizes the index table in Wheel::Draw, so TyreRingCount must never return more.
constexpr int MAX_RINGS = 24;

Fixed ToFixedUnit(float v) { return (Fixed)lrintf(v * 65536.0f); }
FixedVector ToFixedDirection(Vec3 v) { return {ToFixedUnit(v.x), ToFixedUnit(v.y), ToFixedUnit(v.z)}; }

// Each product is widened first: 65536 * 65536 is 2^32, too large for 32 bits.
int64_t FixedDot3(const FixedVector& a, const FixedVector& b) {
  return ((int64_t)a.x * b.x + (int64_t)a.y * b.y + (int64_t)a.z * b.z) >> 16;
}

// t (16.16, 0..1) to the power 2^n.
int64_t PowerOfTwo(int64_t t, int n) {
  // Each pass squares t and rescales it: 32768 (0.5) with n = 1 gives 16384 (0.25); n = 5 gives
  // the 32nd power.
  for (int i = 0; i < n; ++i) t = (t * t) >> 16;
  return t;
}

// One vertex colour of the tyre: hemisphere and sun, times the point's
// colour; the rim face adds a sharp highlight, the rubber a broad one.
uint32_t TyreVertexColour(const View& view, const FixedVector& n, const ProfilePoint& point) {
  // Maps the dot product from -1..1 to 0..65536; the clamps catch normals that rounding leaves
  // slightly over unit length.
  int64_t up = (FixedDot3(view.viewUp, n) + 65536) / 2;
  if (up < 0) up = 0;
  if (up > 65536) up = 65536;
  int64_t sun = FixedDot3(view.viewSun, n);
  int64_t half = FixedDot3(view.specularVector, n);
  const int colour[3] = {point.colour.r, point.colour.g, point.colour.b};
  int out[3];
  for (int c = 0; c < 3; ++c) {
    int64_t light = HemisphereGround[c] + ((HemisphereSpan[c] * up) >> 16);
    if (sun > 0) light += (sun * view.sunIntensity[c]) >> 16;
    int64_t sum = light * colour[c];
    int64_t channel;
    if (point.kind == PROFILE_RIM_FACE) {
      // The highlight is not tinted by the point's colour. At half = 65536 it adds the full sun
      // intensity to the channel; at the 57344 cut-off (0.875) the 32nd power is already down to
      // about 0.014, so little is lost.
      if (view.specularOn && half > 57344) sum += (PowerOfTwo(half, 5) * view.sunIntensity[c] * 256) >> 16;
      channel = sum / 256;
    } else {
      // The sign test matters because squaring would turn a negative half into a highlight on the
      // far side. With the 3 / 1024 below, the peak adds only 3/32 of the sun intensity.
      if (half > 0) sum += (PowerOfTwo(half, 1) * view.sunIntensity[c] * 32) >> 16;
      channel = sum * 3 / 1024;
    }
    out[c] = channel < 0 ? 0 : (channel > 255 ? 255 : (int)channel);
  }
  return 0xFF000000u | ((uint32_t)out[0] << 16) | ((uint32_t)out[1] << 8) | (uint32_t)out[2];
}

}  // namespace

int TyreRingCount(float distance) {
  if (OrthoZoom != 0 || !CurrentView) return MAX_RINGS;
  double q = (double)ScreenScale * (double)distance * 65536.0 * (double)CurrentView->fovScaleX / 131072.0;
  // Meets the division below without a step, as 6291456 / 262144 is 24, and keeps a zero distance
  // from dividing by zero.
  if (q <= 262144.0) return MAX_RINGS;
  int n = (int)(6291456.0 / q);
  if (n < 6) n = 6;
  // Rounds down to an even count: q = 480000 gives 13, so 12 rings, the fewest that Wheel::Draw
  // still deforms.
  return n & ~1;
}

void Wheel::Draw(Car* car, const FloatMatrix& m, Vec3 p, float o, const AxlePart& axlePart, int drawHub,
                 int deform) {
  // Built on the first draw with that call's o; later draws keep the mesh even if o differs.
  if (!drumMesh) BuildHubMesh(axlePart, o);
  View* view = CurrentView;
  if (!view) return;
  // The view is shared, so its sun is saved here, scaled for this wheel and put back at the end; a
  // return added in between would leave it scaled.
  const int32_t savedSun[3] = {view->sunIntensity[0], view->sunIntensity[1], view->sunIntensity[2]};
  const Vec3 axleDirection = {m.m[0], m.m[3], m.m[6]};
  const Vec3 second = {m.m[1], m.m[4], m.m[7]};
  const Vec3 third = {m.m[2], m.m[5], m.m[8]};
  const bool ortho = OrthoZoom != 0;
  float axial = 0.0f, radial = 0.0f;
  int n = MAX_RINGS;
  if (!ortho) {
    float along = Dot(axleDirection, p);
    // The eye is at the origin, so axial and radial are its place in the profile's own
    // coordinates, measured from the tyre's centre plane and from the axle.
    axial = -along - o;
    radial = Length(p - axleDirection * along);
    float distance = Length(p);
    Vec3 sun = {(float)view->viewSun.x / 65536.0f, (float)view->viewSun.y / 65536.0f,
                (float)view->viewSun.z / 65536.0f};
    if (distance > 0.0f) {
      // One half vector, between the sun and the direction back to the eye, serves the whole
      // wheel. When the two cancel out, the previous vector stays.
      Vec3 half = sun - p * (1.0f / distance);
      float hl = Length(half);
      if (hl > 0.0f) view->specularVector = ToFixedDirection(half * (1.0f / hl));
    }
    // The sun fades with its angle to the axle: f = 0.1 leaves 0.4 of it, and from 0.25 it is
    // full. Wheels on the centre line keep it unscaled.
    if (side != 0.0f) {
      float f = Dot(sun, axleDirection);
      for (int c = 0; c < 3; ++c)
        view->sunIntensity[c] = f <= 0.0f ? 0 : (f < 0.25f ? (int32_t)((float)savedSun[c] * 4.0f * f) : savedSun[c]);
    }
    n = TyreRingCount(distance);
  }
  const float r = axlePart.tyreRadius;
  const bool deformed = !ortho && deform && tyreInContact && axlePart.detailLevel != 2 && n >= 12;

  // The edges seen from here and the points they use.
  bool edgeDrawn[MAX_PROFILE_EDGES] = {};
  bool pointUsed[MAX_PROFILE_POINTS] = {};
  for (int i = 0; i < axlePart.edgeCount; ++i) {
    const ProfileEdge& e = axlePart.edges[i];
    // Keeps an edge when the eye lies radially outside the edge's line. With slope 2, intercept
    // 0.1 and axial 0.3 the line is at 0.4, so an eye 1.0 from the axle sees it. The stored line
    // is that of the undeformed profile.
    edgeDrawn[i] = ortho || e.slope == 0.0f || (axial - e.intercept) * e.slope < radial;
    if (edgeDrawn[i]) pointUsed[e.first] = pointUsed[e.second] = true;
  }

  // The ground under the wheel in view space, for the deformation.
  Vec3 groundPoint = {0, 0, 0}, groundNormal = {0, 0, 1};
  if (deformed && car) {
    // The contact point is relative to the car, so the car's position is added before the view
    // transform; the normal below is a direction and takes only the rotation.
    FixedVector world = FixedVectorAdd(car->position, ToFixed(contactPoint)), local;
    FixedFrameTransform(ViewFrame, world, &local);
    groundPoint = {(float)local.x / 65536.0f, (float)local.y / 65536.0f, (float)local.z / 65536.0f};
    FixedVector nw = ToFixedDirection(tyreNormal), nv;
    FixedMatMulVec(ViewFrame.matrix, nw, &nv);
    groundNormal = {(float)nv.x / 65536.0f, (float)nv.y / 65536.0f, (float)nv.z / 65536.0f};
  }

  // The vertices are already in view space. The camera matrix goes back only after the batch is
  // flushed.
  RenderEngine::SetViewMatrix(nullptr);
  RenderEngine::SetWorldMaterial(MadeOrPlain(TyreMaterial));
  // Entries of unused points are never filled in, so read them only through edges marked as drawn.
  int index[MAX_RINGS + 1][MAX_PROFILE_POINTS];
  // Runs to n inclusive: the last ring lies on the first after a full turn of 65536, but needs its
  // own vertices because its texture coordinate is 1 instead of 0.
  for (int ring = 0; ring <= n; ++ring) {
    uint32_t angle = (uint32_t)(-(int64_t)65536 * ring / n);
    float s = (float)SinA(angle) / 65536.0f, c = (float)CosA(angle) / 65536.0f;
    Vec3 out = second * s + third * c;   // radially outward at this ring
    // Copied afresh for each ring, since the ground shifts the points differently round the wheel.
    float lateral[MAX_PROFILE_POINTS], radius[MAX_PROFILE_POINTS];
    for (int i = 0; i < axlePart.profilePointCount; ++i) {
      lateral[i] = axlePart.points[i].x;
      radius[i] = axlePart.points[i].y;
    }
    // The shifts address profile points 1 to 15 by number, so a shorter profile is left
    // undeformed.
    if (deformed && axlePart.profilePointCount >= 16) {
      float m1 = 0.0f, m2 = 0.0f;
      for (int i = 1; i <= 15; ++i) {
        const ProfilePoint& pt = axlePart.points[i];
        if (pt.kind != PROFILE_SIDEWALL && pt.kind != PROFILE_TREAD) continue;
        Vec3 at = p + axleDirection * (pt.x + o) + out * pt.y;
        float h = Dot(at - groundPoint, groundNormal);
        // The sideways shift is full at the ground (h = 0), half at h = r and gone at h = 2r, the
        // top of the wheel.
        float bulge = ((2.0f * r - h) / (2.0f * r)) * lateralDeflection;
        if (i == 1 || i == 6) lateral[i] += 0.3f * bulge;
        else if (i >= 2 && i <= 5) {
          lateral[i] += bulge;
          if (h < 0.0f) {
            // A point below the ground has negative h, so adding it pulls the point in towards the
            // axle. m1 keeps the deepest of points 2 to 4, m2 that of points 3 to 5.
            radius[i] += h;
            if (i <= 4 && h < m1) m1 = h;
            if (i >= 3 && h < m2) m2 = h;
          }
        } else if (i == 8 || i == 9 || i == 14 || i == 15) lateral[i] += 0.7f * bulge;
      }
      // m1 is negative, so subtracting it adds: at -0.02, point 1 moves +0.01 sideways and +0.006
      // outward, points 8 and 14 +0.01 and +0.014. The m2 block shifts its points sideways the
      // opposite way.
      if (m1 != 0.0f) {
        lateral[1] -= 0.5f * m1;
        radius[1] -= 0.3f * m1;
        for (int i : {8, 14}) {
          lateral[i] -= 0.5f * m1;
          radius[i] -= 0.7f * m1;
        }
      }
      if (m2 != 0.0f) {
        lateral[6] += 0.5f * m2;
        radius[6] -= 0.3f * m2;
        for (int i : {9, 15}) {
          lateral[i] += 0.5f * m2;
          radius[i] -= 0.7f * m2;
        }
      }
    }
    // A separate pass, because a bent sidewall's normal reads its neighbours' final positions,
    // even those of undrawn points.
    for (int i = 0; i < axlePart.profilePointCount; ++i) {
      if (!pointUsed[i]) continue;
      const ProfilePoint& pt = axlePart.points[i];
      Vec3 at = p + axleDirection * (lateral[i] + o) + out * radius[i];
      float nx = pt.normal[0], ny = pt.normal[1];
      if (deformed && pt.kind == PROFILE_SIDEWALL) {
        // A bent sidewall faces across the line between its neighbours.
        int a = pt.neighbour[0], b = pt.neighbour[1];
        Vec2 edge = {lateral[b] - lateral[a], radius[b] - radius[a]};
        if (edge.LengthSq() > 0.0f) {
          edge.Normalise();
          // The edge turned a quarter turn: an edge (0, 1) gives the normal (-1, 0). Swapping the
          // neighbours would flip it; neighbours that coincide leave the stored normal.
          nx = -edge.y;
          ny = edge.x;
        }
      }
      FixedVector normal = ToFixedDirection(axleDirection * nx + out * ny);
      uint32_t colour = TyreVertexColour(*view, normal, pt);
      index[ring][i] = RenderEngine::AddWorldVertex(at.x, at.y, at.z, (float)ring / (float)n, pt.v, colour);
    }
  }
  for (int ring = 0; ring < n; ++ring)
    for (int i = 0; i < axlePart.edgeCount; ++i) {
      if (!edgeDrawn[i]) continue;
      int a = axlePart.edges[i].first, b = axlePart.edges[i].second;
      // Two triangles join the edge on this ring to the same edge on the next.
      RenderEngine::AddTriangle(index[ring][a], index[ring][b], index[ring + 1][b]);
      RenderEngine::AddTriangle(index[ring][a], index[ring + 1][b], index[ring + 1][a]);
    }
  RenderEngine::FlushWorldBatch();
  RenderEngine::SetViewMatrix(&CameraMatrix);

  // The hub model on the outer face.
  if (drawHub && axlePart.detailLevel == 1 && axlePart.hubModel &&
      (ortho || axlePart.roundProfile || Dot(p, axleDirection) < -o)) {
    // The perspective test above amounts to axial > 0: the eye is beyond the tyre's centre plane
    // on the side the axle points to.
    FixedFrame frame;
    m.ToFixed(&frame.matrix);
    Vec3 face = p + axleDirection * o;
    frame.origin = {MetresToFixed(face.x), MetresToFixed(face.y), MetresToFixed(face.z)};
    if (ortho) frame.origin.z = FixedSub(frame.origin.z, 1000 * 65536);
    axlePart.hubModel->Draw(0, frame, 0);
  }
  // Restored last, so the scaled sun is still in force while the hub model is drawn.
  for (int c = 0; c < 3; ++c) view->sunIntensity[c] = savedSun[c];
}

void Wheel::BuildHubMesh(const AxlePart& axlePart, float o) {
  // Mirrors the drum for left wheels; a centre-line wheel (side 0) is built like a right one.
  const float g = side == -1.0f ? -1.0f : 1.0f;
  const float w = axlePart.tyreWidth, r = axlePart.tyreRadius;
  char name[32];
  snprintf(name, sizeof name, "Wheel%d", WheelMeshCounter++);
  EngineMesh* mesh = EngineMesh::Find(name);
  mesh->BeginGroups(1);
  mesh->SetGroupMaterial(0, MadeOrPlain(PlainWhiteMaterial), 14);
  mesh->BeginInstance();
  const uint32_t black = 0xFF000000u;
  int centre[2], rim[2][8];
  for (int face = 0; face < 2; ++face) {
    float x = g * (o + (face == 0 ? -0.5f : 0.5f) * w);
    float facing = face == 0 ? -g : g;
    const float pc[3] = {x, 0.0f, 0.0f}, nc[3] = {facing, 0.0f, 0.0f};
    centre[face] = mesh->AddVertex(0, pc, nc, black, 0, 0.0f, 0.0f);
    for (int k = 0; k < 8; ++k) {
      // 8192 is an eighth of a turn, so k = 2 gives 16384, a quarter.
      uint32_t angle = (uint32_t)(k * 8192);
      float c = (float)CosA(angle) / 65536.0f, s = (float)SinA(angle) / 65536.0f;
      const float pk[3] = {x, r * c, r * s}, nk[3] = {facing, 0.0f, 0.0f};
      rim[face][k] = mesh->AddVertex(0, pk, nk, black, 0, 0.0f, 0.0f);
    }
  }
  MeshGroup* group = &mesh->groups[0];
  for (int k = 0; k < 8; ++k) {
    // The mask wraps corner 7 back to corner 0, closing the drum.
    int next = (k + 1) & 7;
    // The two end faces wind in opposite orders because they face opposite ways.
    MeshGroup::AddTriangle(group, centre[0], rim[0][next], rim[0][k]);
    MeshGroup::AddTriangle(group, centre[1], rim[1][k], rim[1][next]);
    MeshGroup::AddTriangle(group, rim[0][k], rim[0][next], rim[1][next]);
    MeshGroup::AddTriangle(group, rim[0][k], rim[1][next], rim[1][k]);
  }
  mesh->EndInstance();
  mesh->Finish();
  drumMesh = mesh;
}

void Wheel::DrawStateMarker(const FixedFrame& carFrame, const FixedVector& point, const FixedVector& size,
                            int32_t scale) const {
  Colour first = ColourRed, second = ColourRed;
  // Within the limit the colour runs from (0, 0, 255) at no slip through (0, 127, 127) at half to
  // (0, 255, 0) at the limit; beyond it stays red. A zero limit counts as q = 0, which avoids the
  // division.
  if (!(slipRatio > slipLimit)) {
    float q = slipLimit > 0.0f ? slipRatio / slipLimit : 0.0f;
    SetColour(&first, 0, (int)(255.0f * q), (int)(255.0f * (1.0f - q)));
  }
  // An exact comparison: the second colour stays red only while compression holds the very value
  // of maxCompression.
  if (compression != maxCompression) SetColour(&second, 255, 180, 60);
  DrawPointMarker3D(carFrame, point, size, scale, first, second);
}
