/*
 * Simulates a rectangular sheet pinned along one upright edge as a net of springs, and draws it
 * with two faces. Setup takes the size that Read stored, derives the bounding sphere and lays the
 * points out flat; Draw then moves the cloth on by the race clock before it renders, so the cloth
 * stands still while it is not drawn. StepCloth gathers spring forces and normals from one
 * unchanged set of positions and only then moves the points. Positions are fixed-point, while
 * forces, velocities and normals are floats.
 */
#include "world/softbody.h"

#include <cmath>

#include "core/config.h"
#include "core/datafile.h"
#include "graphics/renderengine.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "world/tracktexture.h"
#include "world/world.h"
#include "world/worldfloats.h"

namespace {

// Springs whose ends lie closer than this (metres) have no direction to
// push along and are left out for the step.
constexpr float SPRING_MIN_LENGTH = 1e-6f;

float Metres(Fixed v) { return (float)v / 65536.0f; }

}  // namespace

uint32_t RaceStepClock() { return CurrentRaceSession ? CurrentRaceSession->stepClock : 0; }
int RaceWindSetting() { return CurrentRaceSession ? CurrentRaceSession->windSetting : 0; }

SoftBodyObject::SoftBodyObject(Fixed placeX, Fixed placeY) {
  x = placeX;
  y = placeY;
}

int SoftBodyObject::Read(DataFile* stream, int version) {
  (void)version;
  options = stream->ReadInt();
  top = stream->ReadFloat();
  width = stream->ReadFloat();
  height = stream->ReadFloat();
  for (float v : {top, width, height})
    if (!WorldReach(v)) return 0;
  // The minimum size keeps cell sizes and mass above zero, as StepCloth divides by both: 1.2 by
  // 0.6 m gives cells of 0.3 by 0.2 m and a mass of 0.0225.
  if (width < 1.2f) width = 1.2f;
  if (height < 0.6f) height = 0.6f;
  texture = (uint16_t)stream->ReadWord();
  stream->ReadWord();
  return stream->overran ? 0 : 1;
}

void SoftBodyObject::Setup() {
  minX = maxX = x;
  minY = maxY = y;
  centre = {x, y, MetresToFixed(top - height / 2.0f)};
  // The centre is on the pole, so the sphere spans the full width but half the height, and holds
  // the unstretched sheet whichever way it swings: 1.2 by 0.6 m gives 1.237 m.
  radius = RoundToInt(std::sqrt((double)width * width + (double)height * height / 4.0) * 65536.0);
  ResetCloth();
}

void SoftBodyObject::ResetCloth() {
  const float dx = width / 4.0f, dz = height / 3.0f;
  const float weight = width * height / 32.0f * (CurrentWorld ? CurrentWorld->gravity : -9.81f);
  auto rest = [&](ClothPoint* p, float across, float down, uint8_t free) {
    p->free = free;
    p->position = {FixedAdd(x, MetresToFixed(across)), y, FixedSub(MetresToFixed(top), MetresToFixed(down))};
    p->normal[0] = 0.0f;
    p->normal[1] = -1.0f;
    p->normal[2] = 0.0f;
    p->velocity[0] = p->velocity[1] = p->velocity[2] = 0.0f;
    p->force[0] = p->force[1] = 0.0f;
    p->force[2] = weight;
  };
  // Column 0 is the pole edge and is not free. The force starts as the weight because StepCloth
  // adds to it and resets it only at its end.
  for (int i = 0; i < CLOTH_ROWS; ++i)
    for (int j = 0; j < CLOTH_COLUMNS; ++j) rest(&Grid(i, j), (float)j * dx, (float)i * dz, j != 0);
  // Both loops start at 1: Centre(i, j) is the middle of the cell whose lower far corner is
  // Grid(i, j).
  for (int i = 1; i < CLOTH_ROWS; ++i)
    for (int j = 1; j < CLOTH_COLUMNS; ++j) rest(&Centre(i, j), ((float)j - 0.5f) * dx, ((float)i - 0.5f) * dz, 1);
  lastStep = 0;
}

void SoftBodyObject::Spring(ClothPoint* a, ClothPoint* b, float restLength) const {
  const float d[3] = {Metres(FixedSub(b->position.x, a->position.x)), Metres(FixedSub(b->position.y, a->position.y)),
                      Metres(FixedSub(b->position.z, a->position.z))};
  const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(l > SPRING_MIN_LENGTH)) return;
  // The stretch, not the force, is held to half the rest length: a force
  // held that low could not carry the cloth's own weight.
  float stretch = l - restLength;
  const float limit = restLength / 2.0f;
  if (stretch > limit) stretch = limit;
  if (stretch < -limit) stretch = -limit;
  const float e = 6000.0f * (width * height / 32.0f) * stretch;
  // A squeezed spring is eight times softer, so the sheet can fold. On a 1.2 by 0.6 m sheet, a
  // spring of rest length 0.3 m at 0.6 m has its stretch held to 0.15 and pulls with 6000 * 0.0225
  // * 0.15 = 20.25; at 0.2 m it pushes with 13.5 / 8 = 1.69. The division by l turns d into a
  // direction.
  const float f = l >= restLength ? e / l : e / 8.0f / l;
  for (int k = 0; k < 3; ++k) {
    a->force[k] += d[k] * f;
    b->force[k] -= d[k] * f;
  }
}

void SoftBodyObject::SetNormal(ClothPoint* out, const ClothPoint& a, const ClothPoint& b, const ClothPoint& c,
                               const ClothPoint& d, float scale) {
  const float u[3] = {Metres(FixedSub(b.position.x, a.position.x)), Metres(FixedSub(b.position.y, a.position.y)),
                      Metres(FixedSub(b.position.z, a.position.z))};
  const float v[3] = {Metres(FixedSub(d.position.x, c.position.x)), Metres(FixedSub(d.position.y, c.position.y)),
                      Metres(FixedSub(d.position.z, c.position.z))};
  // The cross product is scaled, not normalised. In the flat rest position, a to b down one cell
  // and c to d across one cell give (0, -dx * dz, 0), which unit turns into (0, -1, 0), the normal
  // ResetCloth sets.
  out->normal[0] = (u[1] * v[2] - u[2] * v[1]) * scale;
  out->normal[1] = (u[2] * v[0] - u[0] * v[2]) * scale;
  out->normal[2] = (u[0] * v[1] - u[1] * v[0]) * scale;
}

void SoftBodyObject::StepCloth() {
  const float dx = width / 4.0f, dz = height / 3.0f;
  const float mass = width * height / 32.0f;
  const float weight = mass * (CurrentWorld ? CurrentWorld->gravity : -9.81f);
  const float damping = 2.0f * mass;
  const float r = std::sqrt(dx * dx + dz * dz) / 2.0f;
  const float unit = 1.0f / (dx * dz);

  SetNormal(&Grid(0, 0), Grid(0, 0), Grid(1, 0), Grid(0, 0), Grid(0, 1), unit);
  for (int j = 1; j < CLOTH_COLUMNS; ++j) {
    Spring(&Grid(0, j - 1), &Grid(0, j), dx);
    // Between two neighbours the span is two cells, so the scale is halved; at an edge one end is
    // the point itself and the span is one cell.
    if (j < CLOTH_COLUMNS - 1) SetNormal(&Grid(0, j), Grid(0, j), Grid(1, j), Grid(0, j - 1), Grid(0, j + 1), 0.5f * unit);
    else SetNormal(&Grid(0, j), Grid(0, j), Grid(1, j), Grid(0, j - 1), Grid(0, j), unit);
  }
  for (int i = 1; i < CLOTH_ROWS; ++i) {
    const bool last = i == CLOTH_ROWS - 1;
    const float rowFactor = last ? 1.0f : 0.5f;
    const int below = last ? i : i + 1;
    SetNormal(&Grid(i, 0), Grid(i - 1, 0), Grid(below, 0), Grid(i, 0), Grid(i, 1), rowFactor * unit);
    for (int j = 1; j < CLOTH_COLUMNS; ++j) {
      Spring(&Grid(i, j - 1), &Grid(i, j), dx);
      Spring(&Grid(i, j), &Grid(i - 1, j), dz);
      if (j < CLOTH_COLUMNS - 1)
        SetNormal(&Grid(i, j), Grid(i - 1, j), Grid(below, j), Grid(i, j - 1), Grid(i, j + 1), rowFactor * 0.5f * unit);
      else
        SetNormal(&Grid(i, j), Grid(i - 1, j), Grid(below, j), Grid(i, j - 1), Grid(i, j), rowFactor * unit);
      ClothPoint* q = &Centre(i, j);
      // The four half diagonals resist shear; the level and upright springs alone would let a cell
      // collapse into a flat diamond.
      Spring(q, &Grid(i, j), r);
      Spring(q, &Grid(i, j - 1), r);
      Spring(q, &Grid(i - 1, j), r);
      Spring(q, &Grid(i - 1, j - 1), r);
      SetNormal(q, Grid(i - 1, j - 1), Grid(i, j), Grid(i, j - 1), Grid(i - 1, j), 0.25f / (r * r));
    }
  }

  float wind[3] = {0, 0, 0};
  if (CurrentWorld)
    for (int k = 0; k < 3; ++k) wind[k] = CurrentWorld->wind[k];
  for (ClothPoint& p : points) {
    if (p.free) {
      // The wind pushes along the point's own normal, by the part of it
      // that meets the sheet.
      const float w = (wind[0] * p.normal[0] + wind[1] * p.normal[1] + wind[2] * p.normal[2]) * 8.0f * mass;
      for (int k = 0; k < 3; ++k) {
        // The normal enters twice, so its sign does not matter: wind (0, -5, 0) on normal (0, -1,
        // 0) gives w = 40 * mass and a push of 40 * mass along -y, with the wind.
        p.force[k] -= damping * p.velocity[k] - w * p.normal[k];
        p.velocity[k] += p.force[k] * 0.01f / mass;
      }
      // The position uses the velocity just updated, which keeps stiff springs steadier than the
      // old velocity would. One call is a step of 0.01 s.
      p.position.x = FixedAdd(p.position.x, RoundToInt((double)(p.velocity[0] * 0.01f * 65536.0f)));
      p.position.y = FixedAdd(p.position.y, RoundToInt((double)(p.velocity[1] * 0.01f * 65536.0f)));
      p.position.z = FixedAdd(p.position.z, RoundToInt((double)(p.velocity[2] * 0.01f * 65536.0f)));
    }
    // A pinned point's springs pull on the pole, which does not move.
    p.force[0] = p.force[1] = 0.0f;
    p.force[2] = weight;
  }
}

void SoftBodyObject::Draw() {
  if (Config.noFlags & 6) return;
  if (RaceWindSetting() == 0) return;
  FixedVector viewCentre;
  FixedFrameTransform(ViewFrame, centre, &viewCentre);
  if (SphereInViewVolume(viewCentre, radius) == VIEW_OUTSIDE) return;

  const uint8_t clock = (uint8_t)(RaceStepClock() & 0xFF);
  // The 8-bit difference survives the wrap of the clock: from 250 to 3 gives 9. At most 4 steps
  // are run and the rest are dropped, since lastStep takes the clock either way.
  int steps = (uint8_t)(clock - lastStep);
  if (steps > 4) steps = 4;
  for (int s = 0; s < steps; ++s) StepCloth();
  lastStep = clock;

  // The picture's rectangle (64ths) and orientation of the texture entry.
  Material* material = nullptr;
  float su = 64, sv = 64, ou = 0, ov = 0;
  int orientation = 0;
  if (CurrentWorld && texture < CurrentWorld->textures.count) {
    const TrackTexture& entry = CurrentWorld->textures.entries[texture];
    material = entry.material;
    su = entry.rectangle[0];
    sv = entry.rectangle[1];
    ou = entry.rectangle[2];
    ov = entry.rectangle[3];
    orientation = entry.orientation & 7;
  }
  const TextureOrientation& o = TextureOrientations[orientation];
  RenderEngine::SetWorldMaterial(material);
  int front[CLOTH_GRID_POINTS], back[CLOTH_GRID_POINTS];
  for (int i = 0; i < CLOTH_ROWS; ++i) {
    const float v = (64.0f - ov) / 64.0f - sv / 64.0f + (float)i * (sv / 64.0f) / 3.0f;
    for (int j = 0; j < CLOTH_COLUMNS; ++j) {
      const ClothPoint& p = Grid(i, j);
      const float frontU = ou / 64.0f + (float)j * (su / 64.0f) / 4.0f;
      // Seen from behind, the sheet's left and right change places, so u runs backwards to keep
      // the picture readable: on a full rectangle, column 1 has 0.25 in front and 0.75 behind.
      // Option bit 0 keeps the front's u, which shows it mirrored.
      const float backU = (options & 1) ? frontU : (su + ou) / 64.0f - (float)j * (su / 64.0f) / 4.0f;
      const FixedVector worldNormal = {RoundToInt((double)p.normal[0] * 65536.0), RoundToInt((double)p.normal[1] * 65536.0),
                                       RoundToInt((double)p.normal[2] * 65536.0)};
      FixedVector normal;
      FixedMatMulVec(ViewFrame.matrix, worldNormal, &normal);
      const float px = Metres(p.position.x), py = Metres(p.position.y), pz = Metres(p.position.z);
      front[i * CLOTH_COLUMNS + j] = RenderEngine::AddWorldVertex(px, py, pz, o.a * frontU + o.b * v + o.e,
                                                                  o.c * frontU + o.d * v + o.f,
                                                                  LightColour(normal, ColourWhite));
      back[i * CLOTH_COLUMNS + j] = RenderEngine::AddWorldVertex(px, py, pz, o.a * backU + o.b * v + o.e,
                                                                 o.c * backU + o.d * v + o.f,
                                                                 LightColourBackFace(normal, ColourWhite));
    }
  }
  for (int i = 1; i < CLOTH_ROWS; ++i)
    for (int j = 1; j < CLOTH_COLUMNS; ++j) {
      const int here = i * CLOTH_COLUMNS + j, left = here - 1, up = here - CLOTH_COLUMNS, upLeft = up - 1;
      RenderEngine::AddTriangle(front[here], front[left], front[upLeft]);
      RenderEngine::AddTriangle(front[here], front[upLeft], front[up]);
      // The same two triangles with the opposite winding, so that they face the other way.
      RenderEngine::AddTriangle(back[left], back[here], back[upLeft]);
      RenderEngine::AddTriangle(back[upLeft], back[here], back[up]);
    }
  RenderEngine::FlushWorldBatch();
}
