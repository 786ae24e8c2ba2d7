// The two drawings of a track path: the rubber ribbon laid on the road
// along the path's cross sections, and the 2D track map with the cars.
#include <algorithm>
#include <cmath>

#include "graphics/madetextures.h"
#include "graphics/renderengine.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "vehicle/car.h"
#include "world/path.h"
#include "world/world.h"

using R = RenderEngine;

void DrawPathRibbon(const TrackPath* path, int first, int last) {
  if (!path || !path->nodes || path->nodeCount <= 0) return;
  // A stretch that names a node the path does not have draws nothing.
  if (first < 0 || first >= path->nodeCount || last < 0 || last >= path->nodeCount) return;
  R::SetWorldMaterial(RaceLineMaterial);
  R::SetBlendMode(1, 0, 1, 1);
  static const float u[3] = {0.0f, 0.5f, 1.0f};
  auto addRow = [&](const PathNode& n, int* row) {
    for (int k = 0; k < 3; ++k) {
      const CrossSectionPoint& c = n.crossSection[k];
      row[k] = R::AddWorldVertex((float)c.point.x / 65536.0f, (float)c.point.y / 65536.0f,
                                 (float)c.point.z / 65536.0f, u[k], 0.5f, c.colour);
    }
  };
  int previous[3], current[3];
  addRow(path->nodes[first], previous);
  for (int i = first; i != last;) {
    i = (i + 1) % path->nodeCount;
    addRow(path->nodes[i], current);
    for (int k = 0; k < 2; ++k) {
      R::AddTriangle(previous[k], previous[k + 1], current[k + 1]);
      R::AddTriangle(previous[k], current[k + 1], current[k]);
    }
    for (int k = 0; k < 3; ++k) previous[k] = current[k];
  }
  R::FlushWorldBatch();
  R::SetBlendMode(0, 1, 1, 0);
}

void DrawTrackMap(const TrackPath* path, const float* m, float x, float y, float size, uint32_t colour, int step,
                  const Car* highlighted, int positionLimit) {
  if (!path || !path->nodes || path->nodeCount <= 0 || !m) return;
  float hx = m[1], hy = m[4];
  float length = std::sqrt(hx * hx + hy * hy);
  if (!(length >= 0.0001f)) return;
  hx /= length;
  hy /= length;
  float a = ScreenHeight > 0 ? (float)ScreenWidth / (float)ScreenHeight : 1.0f;
  if (WideView) a /= 3.0f;
  float cx = x + size, cy = y + a * size;
  float radius = (float)path->radius / 65536.0f;
  if (!(radius > 0.0f)) radius = 1.0f;
  // The path's radius holds the track when north is up; turned, the far
  // corners of a square track reach further out, so the map is scaled to
  // the circle round the centre that holds every road edge.
  if (hx != 0.0f) {
    const float ox = (float)path->centre.x / 65536.0f, oy = (float)path->centre.y / 65536.0f;
    float furthest = 0.0f;
    for (int i = 0; i < path->nodeCount; ++i) {
      const PathNode& n = path->nodes[i];
      const float px = (float)n.position.x / 65536.0f - ox, py = (float)n.position.y / 65536.0f - oy;
      for (float limit : {n.leftLimit, n.rightLimit}) {
        const float ex = px + limit * n.direction[1], ey = py - limit * n.direction[0];
        furthest = std::max(furthest, ex * ex + ey * ey);
      }
    }
    radius = std::max(radius, std::sqrt(furthest));
  }
  // The view's heading points up.
  auto toScreen = [&](float px, float py, float* sx, float* sy) {
    float dx = px - (float)path->centre.x / 65536.0f, dy = py - (float)path->centre.y / 65536.0f;
    float rx = dx * hy - dy * hx, ry = dx * hx + dy * hy;
    *sx = rx * size / radius + cx;
    *sy = -ry * a * size / radius + cy;
  };
  R::SetScreenMaterial(nullptr);
  R::SetRenderState(27, 1);
  if (step < 1) step = 1;
  World* world = CurrentWorld;
  int timing = world && world->timingPath == path && step == 1;
  auto edgeVertices = [&](int index, int* left, int* right) {
    const PathNode& n = path->nodes[index];
    uint32_t c = colour;
    if (timing) {
      if (index == path->timingNodes[0]) c = 0xffffff80u;
      else if (index == path->timingNodes[1] || index == path->timingNodes[2] || index == path->timingNodes[3])
        c = 0xffe0e0e0u;
    }
    float px = (float)n.position.x / 65536.0f, py = (float)n.position.y / 65536.0f;
    float sx, sy;
    toScreen(px + n.leftLimit * n.direction[1], py - n.leftLimit * n.direction[0], &sx, &sy);
    *left = R::AddScreenVertex(sx, sy, 0.0f, 0.0f, c);
    toScreen(px + n.rightLimit * n.direction[1], py - n.rightLimit * n.direction[0], &sx, &sy);
    *right = R::AddScreenVertex(sx, sy, 1.0f, 0.0f, c);
  };
  int count = path->nodeCount;
  int closed = path->flags & PATH_CLOSED;
  int pl, pr;
  edgeVertices(0, &pl, &pr);
  for (int i = step;; i += step) {
    int index;
    if (i < count) index = i;
    else if (closed) index = 0;
    else if (i - step < count - 1) index = count - 1;
    else break;
    int l, r;
    edgeVertices(index, &l, &r);
    // Wound as the car markers are: the culled side faces away.
    R::AddTriangle(pl, r, pr);
    R::AddTriangle(pl, l, r);
    pl = l;
    pr = r;
    if (index == 0 || (!closed && index == count - 1)) break;
  }
  // The cars in race order when the race has one, else in slot order; in
  // race order the cars from the position limit on that have not finished
  // take the second colours; the highlighted car last.
  RaceSession* session = CurrentRaceSession;
  const float half = 0.006f;
  auto marker = [&](const Car* car, uint32_t c) {
    float sx, sy;
    toScreen((float)car->position.x / 65536.0f, (float)car->position.y / 65536.0f, &sx, &sy);
    int v0 = R::AddScreenVertex(sx - half, sy - half * a, 0, 0, c);
    int v1 = R::AddScreenVertex(sx + half, sy - half * a, 1, 0, c);
    int v2 = R::AddScreenVertex(sx + half, sy + half * a, 1, 1, c);
    int v3 = R::AddScreenVertex(sx - half, sy + half * a, 0, 1, c);
    R::AddTriangle(v0, v1, v2);
    R::AddTriangle(v0, v2, v3);
  };
  if (session) {
    int ordered = session->orderCount > 0;
    int count = ordered ? session->orderCount : session->slotCount;
    for (int k = 0; k < count && k < MAX_DRIVER_SLOTS; ++k) {
      int index = ordered ? session->order[k] : k;
      if (index < 0 || index >= session->slotCount || index >= MAX_DRIVER_SLOTS) continue;
      const DriverSlot& slot = session->slots[index];
      if (!slot.car || slot.car == highlighted) continue;
      int remote = slot.info.kind == 2 || slot.info.kind == 3;
      uint32_t c = remote ? 0xff30b0f0u : 0xfff0f030u;
      if (ordered && k >= positionLimit && !slot.car->finished) c = remote ? 0xff4040f0u : 0xfff08000u;
      marker(slot.car, c);
    }
  }
  if (highlighted) marker(highlighted, 0xff30f030u);
  R::FlushScreenBatch();
  R::SetRenderState(27, 0);
}
