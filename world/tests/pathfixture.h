// A world in memory with one configuration whose path is a straight line
// along y or a ring, and track objects that the path's probes meet: timing
// pads that report a timing line and a road surface.
#pragma once
#include <cmath>
#include <cstring>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/fixedmath.h"
#include "core/messages.h"
#include "core/texts.h"
#include "core/colours.h"
#include "vehicle/physicsobject.h"
#include "world/trackobject.h"
#include "world/world.h"

// A flat surface square at z 0 of the given half side; its probe reports
// the timing line (0 none) and the world's first texture.
class TimingPad : public TrackObject {
 public:
  TimingPad(float px, float py, float half, int line) : line_(line) {
    x = MetresToFixed(px);
    y = MetresToFixed(py);
    minX = MetresToFixed(px - half);
    maxX = MetresToFixed(px + half);
    minY = MetresToFixed(py - half);
    maxY = MetresToFixed(py + half);
  }
  int IsSurface() override { return 1; }
  int TypeId() override { return 3; }
  int Probe(const FixedVector& origin, const FixedVector& ray, ProbeRay* probe, int32_t*, int32_t*,
            int32_t*) override {
    // The segment from origin - ray to origin crosses z 0.
    int64_t top = (int64_t)origin.z - ray.z;
    if (!(top >= 0 && origin.z <= 0) || ray.z == 0) return 0;
    Fixed fraction = (Fixed)(((int64_t)origin.z << 16) / ray.z);
    if (fraction <= probe->hitFraction) return 0;
    probe->hitFraction = fraction;
    probe->hitPoint = {origin.x, origin.y, 0};
    probe->hitSurface = CurrentWorld && CurrentWorld->textures.count ? &CurrentWorld->textures.entries[0] : nullptr;
    probe->timingLine = (uint32_t)line_;
    return 1;
  }

 private:
  int line_;
};

// A path of n nodes: along +y from the origin 10 m apart, or on a ring of
// the radius (counter-clockwise), limits -8..8 and edges -5..5.
inline void MakePath(TrackPath* path, int n, float ringRadius, int flags) {
  path->Free();
  path->flags = flags;
  path->nodes = new PathNode[n];
  path->nodeCount = n;
  for (int i = 0; i < n; ++i) {
    PathNode& node = path->nodes[i];
    if (ringRadius > 0.0f) {
      double a = 6.283185307179586 * i / n;
      node.position = {MetresToFixed((float)(ringRadius * std::cos(a))),
                       MetresToFixed((float)(ringRadius * std::sin(a))), 0};
      node.direction[0] = (float)-std::sin(a);
      node.direction[1] = (float)std::cos(a);
    } else {
      node.position = {0, MetresToFixed(10.0f * i), 0};
      node.direction[0] = 0.0f;
      node.direction[1] = 1.0f;
    }
    node.direction[2] = 0.0f;
    node.leftLimit = -8.0f;
    node.rightLimit = 8.0f;
    node.leftEdge = -5.0f;
    node.rightEdge = 5.0f;
  }
}

// The world owns the objects; it is the current world while the fixture
// lives. One road texture with one palette colour.
class PathWorld {
 public:
  PathWorld(int nodes, float ringRadius, int flags, std::vector<TrackObject*> objects = {}) {
    RunMode = RUN_HOST_INVISIBLE;
    SetConfigDefaults();
    InitNamedColours();
    ResetTranslations();
    ResetMessageLines();
    world_ = new World;
    world_->configCount = 1;
    world_->configs = new TrackConfig[1];
    memcpy(world_->configs[0].name, "Circuit", 8);
    MakePath(&world_->configs[0].path, nodes, ringRadius, flags);
    world_->config = 1;
    world_->textures.count = 1;
    world_->textures.entries = new TrackTexture[1]();
    world_->textures.entries[0].surface[0] = 0;   // tarmac
    world_->objects = new TrackObject*[WORLD_MAX_OBJECTS]();
    for (TrackObject* o : objects) world_->objects[world_->objectCount++] = o;
    CurrentWorld = world_;
    world_->BuildObjectLists();
    world_->BuildMapSquares();
  }
  ~PathWorld() {
    CurrentWorld = nullptr;
    delete world_;
    RunMode = RUN_NORMAL;
  }
  World* world() { return world_; }
  TrackPath& path() { return world_->configs[0].path; }

 private:
  World* world_;
};

// 1 when a current message line reads the text.
inline int HasLine(const char* text) {
  for (const MessageLine& line : CurrentLines)
    if (strcmp(line.text, text) == 0) return 1;
  return 0;
}
