// The data kit's strip fixtures as a current world, set up as the loader
// leaves it: bump map, every object's set-up in order, map squares.
#pragma once
#include <gtest/gtest.h>

#include "tools/datakit/worldwriter.h"
#include "vehicle/physicsobject.h"
#include "world/attachment.h"
#include "world/strip.h"
#include "world/world.h"

// Object indices of the fixtures.
enum StripFixtureObjects {
  FIX_FLAT = 2,
  FIX_BANKED = 5,
  FIX_CROWNED = 8,
  FIX_WALL = 11,
  FIX_JOINED = 15,
  FIX_GAP = 16,
  FIX_LINE = 19,
};

inline Fixed Metres(float metres) { return MetresToFixed(metres); }

class StripWorld {
 public:
  StripWorld() {
    BuildTrigTables();
    world = new World;
    BuildStripFixtureWorld(world);
    CurrentWorld = world;
    SetUp();
  }
  ~StripWorld() {
    delete world;
    CurrentWorld = nullptr;
  }
  StripWorld(const StripWorld&) = delete;
  StripWorld& operator=(const StripWorld&) = delete;
  void SetUp() {
    world->MakeBumpTexture();
    for (int i = 0; i < world->objectCount; ++i) world->SetupObject(i);
    world->BuildMapSquares();
  }
  StripObject* Strip(int index) const { return static_cast<StripObject*>(world->objects[index]); }
  AttachmentObject* Section(int index) const { return static_cast<AttachmentObject*>(world->objects[index]); }

  World* world;
};

// A probe at (x, y) ending `below` metres under height z, moving down
// `depth` metres.
inline ProbeRay DownProbe(float x, float y, float z, float depth = 0.5f) {
  ProbeRay probe;
  probe.Clear();
  probe.origin = {Metres(x), Metres(y), Metres(z)};
  probe.ray = {0, 0, Metres(-depth)};
  return probe;
}

inline int ProbeWith(TrackObject* object, ProbeRay* probe, int32_t* bumps = nullptr) {
  return object->Probe(probe->origin, probe->ray, probe, bumps ? &bumps[0] : nullptr, bumps ? &bumps[1] : nullptr,
                       bumps ? &bumps[2] : nullptr);
}
