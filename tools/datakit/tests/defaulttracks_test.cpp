// The product's tracks as the kit writes them: every configuration loads in
// both directions it offers, is timed, has its grid, pit lane, cameras and
// echo tables, and its ground holds up a probe from wall to wall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "core/profile.h"
#include "core/window.h"
#include "net/sessionhelpers.h"
#include "race/ailine.h"
#include "race/aipathinfo.h"
#include "world/trackprobe.h"
#include "tools/datakit/trackbuilder.h"
#include "tools/datakit/trackmodels.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "vehicle/griptables.h"
#include "vehicle/physicslist.h"
#include "vehicle/physicsobject.h"
#include "world/layout.h"
#include "world/duplicator.h"
#include "world/pathfollower.h"
#include "world/placedobject.h"
#include "world/speedlimitzone.h"
#include "world/tests/worldfixture.h"
#include "core/datafile.h"
#include "tools/datakit/kitcars.h"
#include "tools/testing/racerig.h"
#include "tools/testing/testutil.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"

namespace {

// Half the width of the widest kit car, metres, with a little to spare.
constexpr float WIDEST_CAR_HALF_WIDTH = 1.1f;

std::string ShortName(int track) { return std::string(TrackNames[track], 2); }

bool Built(int track) { return !DefaultTrackSpec(track).configs.empty(); }

// Writes one track into the folder.
void WriteTrack(const WorldFolder& folder, int track) {
  World raw;
  BuildTrack(&raw, DefaultTrackSpec(track));
  ASSERT_TRUE(WriteWorldFiles(folder.data(), TrackNames[track], raw, WORLD_VERSION, 0));
}

// Loads the configuration (1-based) in run mode 3; null when it failed.
World* LoadTrack(int track, int config, int reverse) {
  World* world = new World;
  if (!world->Open(TrackNames[track], ShortName(track).c_str(), 0, 0, config, reverse, 0)) {
    delete world;
    return nullptr;
  }
  LoadAll(world);
  return world;
}

std::string MessageLines() {
  std::string all;
  for (const MessageLine& line : CurrentLines)
    if (line.text[0]) all += std::string(line.text) + "\n";
  return all;
}

// Ground straight down through (x, y) from above z (by 3 m and more on a
// banking) to 5 m below: the hit's kind, or -1 with nothing there.
int GroundKind(Fixed x, Fixed y, Fixed z, Fixed* height = nullptr, float above = 3.0f) {
  ProbeRay probe;
  Fixed reach = RoundToInt((above + 5.0) * 65536.0);
  if (!ProbeTrackObjects({x, y, z - 5 * FIXED_ONE}, {0, 0, -reach}, &probe)) return -1;
  if (height) *height = probe.hitPoint.z;
  return probe.hitSurface ? probe.hitSurface->surface[0] : 0;
}

bool RoadKind(int kind) { return kind >= 0 && kind < SURFACE_KIND_COUNT && SurfaceKindTable[kind].road; }

class DefaultTracks : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { BuildTrigTables(); }
};

TEST_P(DefaultTracks, EveryConfigurationLoadsTimedWithGridPitAndCameras) {
  const int track = GetParam();
  if (!Built(track)) GTEST_SKIP() << TrackNames[track] << " is not built yet";
  WorldFolder folder;
  WriteTrack(folder, track);
  const TrackSpec spec = DefaultTrackSpec(track);
  for (int config = 1; config <= (int)spec.configs.size(); ++config) {
    const ConfigSpec& c = spec.configs[config - 1];
    for (int reverse = 0; reverse <= (c.reversible ? 1 : 0); ++reverse) {
      SCOPED_TRACE(std::string(TrackNames[track]) + " " + c.name + (reverse ? " reversed" : ""));
      ClearMessageLines();
      World* world = LoadTrack(track, config, reverse);
      ASSERT_NE(world, nullptr);
      EXPECT_STREQ(world->statusText, "FINISHED");
      EXPECT_EQ(MessageLines(), "");
      EXPECT_EQ(world->config, config);
      EXPECT_EQ(world->reversed, reverse);
      TrackPath* path = world->currentPath;
      ASSERT_NE(path, nullptr);
      ASSERT_GT(path->nodeCount, 10);

      // Timing: the finish and every checkpoint found, in order.
      float lap = 0.0f;
      if (c.timed) {
        ASSERT_EQ(world->timingPath, path);
        EXPECT_EQ(world->timingLineCount, 1 + (int)c.checkpoints.size());
        for (int k = 0; k < world->timingLineCount; ++k) EXPECT_GE(path->timingNodes[k], 0) << k;
        for (int k = 2; k < world->timingLineCount; ++k) {
          // Checkpoints come in the driven order after the finish.
          int a = path->timingNodes[k - 1], b = path->timingNodes[k], f = path->timingNodes[0];
          EXPECT_LT((a - f + path->nodeCount) % path->nodeCount, (b - f + path->nodeCount) % path->nodeCount);
        }
        lap = c.closed ? path->nodes[path->timingNodes[0] > 0 ? path->timingNodes[0] : 0].distance
                       : path->nodes[path->nodeCount - 1].distance;
        EXPECT_EQ(path->flags & 2, 0);
        EXPECT_EQ((path->flags & PATH_CLOSED) != 0, c.closed);
        EXPECT_EQ((path->flags & PATH_REVERSIBLE) != 0, c.reversible);
      }
      // Nodes: 2-5 m apart, none coincident, on the road.
      for (int i = 0; i + (c.closed ? 0 : 1) < path->nodeCount; ++i) {
        const PathNode& a = path->nodes[i];
        const PathNode& b = path->nodes[(i + 1) % path->nodeCount];
        double d = std::hypot((double)(b.position.x - a.position.x), (double)(b.position.y - a.position.y)) / 65536.0;
        EXPECT_GE(d, 1.9) << i;
        EXPECT_LE(d, 5.0) << i;
        Fixed ground = 0;
        EXPECT_TRUE(RoadKind(GroundKind(a.position.x, a.position.y, a.position.z, &ground)) || c.looseRoad ||
                    !c.loose.empty())
            << i;
        EXPECT_LT(std::fabs((ground - a.position.z) / 65536.0), 0.5) << i;
        // A camera for every node.
        ASSERT_GE(a.camera, 0) << i;
        ASSERT_LT(a.camera, world->objectCount);
        EXPECT_EQ(world->objects[a.camera]->TypeId(), 10) << i;
        EXPECT_GE(world->FindCameraAt(a.position), 0) << i;
        // An echo table: somewhere across the road a wall is heard.
        int echo = 0;
        for (uint8_t level : a.block) echo += level;
        EXPECT_GT(echo, 0) << i;
      }
      EXPECT_TRUE(path->flags & PATH_NODE_BLOCKS);
      // Drawing by state array shows the whole track: a follower starts
      // with every object's state 255 in all three lists.
      {
        PathFollower follower;
        ASSERT_GE(follower.Locate(path->nodes[0].position, 1), 0);
        int missing = 0;
        for (int list = 0; list < 3; ++list)
          for (int i = 0; i < world->objectCount; ++i) missing += follower.states[list][i] != 255;
        EXPECT_EQ(missing, 0);
      }
      // The grid: 24 places on road, each located on the path.
      EXPECT_EQ(world->StartPositionCount(), 24);
      for (int slot = 0; slot < 24; ++slot) {
        FixedVector at;
        float heading;
        world->GetStartPosition(&at, &heading, slot, 0, 1, nullptr);
        EXPECT_TRUE(RoadKind(GroundKind(at.x, at.y, at.z))) << "grid " << slot;
        PathFollower follower;
        EXPECT_GE(follower.Locate(at, 0), 0) << "grid " << slot;
      }
      // Pit markers 1-24 on road, located, in the pit zone with every pit box.
      if (spec.pit.side && c.usesPit) {
        EXPECT_EQ(world->pitMarkerCount, 24);
        for (int k = 0; k < 24; ++k) {
          PlacedObject* marker = world->pitMarkers[k];
          ASSERT_NE(marker, nullptr) << k;
          EXPECT_EQ(marker->flags & (PLACED_MARKER | PLACED_PIT_MARKER | PLACED_OWN_HEADING),
                    PLACED_MARKER | PLACED_PIT_MARKER | PLACED_OWN_HEADING) << k;
          // A pit box (its template has the pit flag) within 2.5 m.
          double nearestBox = 1e9;
          for (int i = 0; i < world->objectCount; ++i) {
            TrackObject* o = world->objects[i];
            if (o->TypeId() != 4 || !((o->configMask >> config) & 1)) continue;
            const PlacedObject* box = static_cast<const PlacedObject*>(o);
            if (box->templateIndex < 0 || box->templateIndex >= world->duplicatorCount ||
                !(world->duplicators[box->templateIndex].flagBytes[0] & 1))
              continue;
            nearestBox = std::min(nearestBox, std::hypot((double)(box->x - marker->x), (double)(box->y - marker->y)) / 65536.0);
          }
          EXPECT_LE(nearestBox, 2.5) << "pit " << k;
          Fixed z = RoundToInt(marker->height * 65536.0);
          EXPECT_TRUE(RoadKind(GroundKind(marker->x, marker->y, z))) << "pit " << k;
          PathFollower follower;
          EXPECT_GE(follower.Locate({marker->x, marker->y, z}, 0), 0) << "pit " << k;
          if (spec.pit.speedZone) EXPECT_NE(world->FindSpeedLimitZone(marker->x, marker->y), nullptr) << k;
        }
        if (spec.pit.speedZone) {
          ASSERT_EQ(world->speedLimitZoneCount, 1);
          EXPECT_TRUE(world->zones[0]->flags & 2);
          EXPECT_EQ(world->MinSpeedLimit(), 80);
          EXPECT_EQ(world->pitStopCount, 24);
        }
      }
      // A fresh AI line sets up for the widest car.
      if (c.timed && c.closed) {
        PathInfo info;
        info.Allocate(path);
        BuildAIPathCurves(path, &info, WIDEST_CAR_HALF_WIDTH, 0, 0, 0);
        EXPECT_EQ(info.Setup(path, WIDEST_CAR_HALF_WIDTH, 0, 0), 1);
      }
      printf("%-11s %-9s %-8s lap %7.1f m  nodes %4d  timing %d/%d  road %.2f  starts %d  pit markers %d\n",
             TrackNames[track], c.name, reverse ? "reverse" : "forward", lap, path->nodeCount,
             world->timingLineCount, 1 + (int)c.checkpoints.size(), path->roadFraction,
             world->StartPositionCount(), world->pitMarkerCount);
      delete world;
      CurrentWorld = nullptr;
    }
  }
}

TEST_P(DefaultTracks, GroundHoldsFromWallToWall) {
  const int track = GetParam();
  if (!Built(track)) GTEST_SKIP() << TrackNames[track] << " is not built yet";
  WorldFolder folder;
  WriteTrack(folder, track);
  const TrackSpec spec = DefaultTrackSpec(track);
  for (int config = 1; config <= (int)spec.configs.size(); ++config) {
    if (!spec.configs[config - 1].ownRoad) continue;
    SCOPED_TRACE(std::string(TrackNames[track]) + " " + spec.configs[config - 1].name);
    World* world = LoadTrack(track, config, 0);
    ASSERT_NE(world, nullptr);
    TrackPath* path = world->currentPath;
    int failures = 0;
    for (int i = 0; i < path->nodeCount && failures < 10; ++i) {
      const PathNode& n = path->nodes[i];
      const double across[2] = {n.direction[1], -n.direction[0]};
      double lastZ = 0.0;
      for (float o = n.leftLimit; o <= n.rightLimit + 0.001f; o += 0.5f) {
        Fixed x = n.position.x + RoundToInt(o * across[0] * 65536.0);
        Fixed y = n.position.y + RoundToInt(o * across[1] * 65536.0);
        Fixed z = 0;
        int kind = GroundKind(x, y, n.position.z, &z, 3.0f + 0.4f * std::fabs(o));
        bool ok = kind >= 0 && kind != 10;
        if (o > n.leftEdge + 0.05f && o < n.rightEdge - 0.05f) ok = ok && (RoadKind(kind) || kind == 2);
        if (o > n.leftLimit && std::fabs(z / 65536.0 - lastZ) > 0.25) ok = false;
        lastZ = z / 65536.0;
        // No point under more than 32 surface bounds.
        const MapSquare& square = world->squares[(int)((x - world->gridOriginX) / world->cellWidth) +
                                                 GRID_SIZE * (int)((y - world->gridOriginY) / world->cellHeight)];
        int bounds = 0;
        for (int k = 0; k < square.surfaceCount; ++k) {
          TrackObject* s = square.surfaces[k];
          if (x > s->minX && x < s->maxX && y > s->minY && y < s->maxY) ++bounds;
        }
        if (bounds > 32) ok = false;
        if (!ok) {
          ADD_FAILURE() << "node " << i << " at " << o << " m: kind " << kind << " bounds " << bounds;
          ++failures;
        }
      }
      // The node's road edges are the tarmac's: the road's own surface just
      // inside, the painted line or kerb just outside (the finish and
      // checkpoint lines lie across the road at their nodes).
      bool timing = false;
      for (int32_t t : path->timingNodes) timing |= t == i;
      for (int side = 0; side < 2 && !timing; ++side) {
        const float edge = side ? n.rightEdge : n.leftEdge, out = side ? 0.1f : -0.1f;
        for (int outside = 0; outside < 2; ++outside) {
          const float o = edge + (outside ? out : -out);
          Fixed x = n.position.x + RoundToInt(o * across[0] * 65536.0);
          Fixed y = n.position.y + RoundToInt(o * across[1] * 65536.0);
          const int kind = GroundKind(x, y, n.position.z, nullptr, 3.0f + 0.4f * std::fabs(o));
          const bool ok = outside ? kind == 1 || kind == 7 : kind == 0 || kind == 2;
          if (!ok) {
            ADD_FAILURE() << "node " << i << (side ? " right" : " left") << " edge, " << (outside ? "outside" : "inside")
                          << ": kind " << kind;
            ++failures;
          }
        }
      }
      // Sideways at each limit, a wall.
      for (int side = 0; side < 2; ++side) {
        float o = side ? n.rightLimit : n.leftLimit;
        double out = side ? 1.0 : -1.0;
        Fixed z = n.position.z;
        Fixed x = n.position.x + RoundToInt(o * across[0] * 65536.0);
        Fixed y = n.position.y + RoundToInt(o * across[1] * 65536.0);
        GroundKind(x, y, n.position.z, &z, 3.0f + 0.4f * std::fabs(o));
        FixedVector ray = {RoundToInt(out * across[0] * 65536.0), RoundToInt(out * across[1] * 65536.0), 0};
        // Met at 0.5 m and just under 1 m above the ground: a wall at least 1 m high.
        bool wall = true;
        for (Fixed up : {FIXED_ONE / 2, FIXED_ONE * 95 / 100}) {
          ProbeRay probe;
          FixedVector end = {x + ray.x, y + ray.y, z + up};
          wall = wall && ProbeTrackObjects(end, ray, &probe) && probe.hitSurface && probe.hitSurface->surface[0] == 10;
        }
        if (!wall) {
          ADD_FAILURE() << "node " << i << " no wall " << (side ? "right" : "left");
          ++failures;
        }
      }
    }
    delete world;
    CurrentWorld = nullptr;
  }
}

// Boards stand on the wall tops beyond the outer limits; barrier blocks
// stand on the ground off the road (the pit wall on the divider) or, across
// a stage's road, well past its finish.
TEST_P(DefaultTracks, SignsAndBarriersStandClearOfTheDrivenRoad) {
  const int track = GetParam();
  WorldFolder folder;
  WriteTrack(folder, track);
  const TrackSpec spec = DefaultTrackSpec(track);
  for (int config = 1; config <= (int)spec.configs.size(); ++config) {
    const ConfigSpec& c = spec.configs[config - 1];
    if (!c.ownRoad) continue;
    SCOPED_TRACE(std::string(TrackNames[track]) + " " + c.name);
    World* world = LoadTrack(track, config, 0);
    ASSERT_NE(world, nullptr);
    const TrackPath* path = world->currentPath;
    int boards = 0, blocks = 0;
    for (int i = 0; i < world->objectCount; ++i) {
      if (world->objects[i]->TypeId() != 4 || !((world->objects[i]->configMask >> config) & 1)) continue;
      const PlacedObject* o = static_cast<const PlacedObject*>(world->objects[i]);
      const bool board = o->templateIndex == TEMPLATE_SIGN || o->templateIndex == TEMPLATE_CHEVRON;
      if (!board && o->templateIndex != TEMPLATE_BARRIER) continue;
      (board ? boards : blocks)++;
      // Standing on what lies under it.
      const Fixed z = RoundToInt(o->height * 65536.0);
      Fixed ground = 0;
      const int kind = GroundKind(o->x, o->y, z, &ground);
      EXPECT_NEAR(ground / 65536.0, o->height, 0.05) << "object " << i;
      // Across the nearest node.
      int nearest = 0;
      double best = 1e30;
      for (int k = 0; k < path->nodeCount; ++k) {
        const double dx = (o->x - path->nodes[k].position.x) / 65536.0, dy = (o->y - path->nodes[k].position.y) / 65536.0;
        if (dx * dx + dy * dy < best) best = dx * dx + dy * dy, nearest = k;
      }
      const PathNode& n = path->nodes[nearest];
      const float lateral = (float)(((o->x - n.position.x) * (double)n.direction[1] -
                                     (o->y - n.position.y) * (double)n.direction[0]) / 65536.0);
      if (board) {
        EXPECT_EQ(kind, 10) << "board " << i;
        EXPECT_TRUE(lateral < n.leftLimit || lateral > n.rightLimit) << "board " << i << " at " << lateral;
      } else if (!c.closed && n.distance > path->nodes[path->timingNodes[0]].distance + 30.0f) {
        // Across a stage's road, well past its finish: closing its end.
        EXPECT_NE(kind, 10) << "block " << i << " at " << lateral;
      } else {
        // Beside the road: the pit wall.
        EXPECT_EQ(kind, 9) << "block " << i << " at " << lateral;
        EXPECT_TRUE(lateral > n.leftLimit && lateral < n.rightLimit) << "block " << i << " at " << lateral;
      }
    }
    EXPECT_GT(boards, 0);
    if (spec.pit.side || !c.closed) EXPECT_GT(blocks, 0);
    delete world;
    CurrentWorld = nullptr;
  }
}

INSTANTIATE_TEST_SUITE_P(Tracks, DefaultTracks, ::testing::Range(0, AvailableTrackCount));

TEST(DefaultTrackFiles, WrittenTwiceTheSame) {
  TempFolder a, b;
  for (const TempFolder* f : {&a, &b}) {
    std::filesystem::create_directories(f->path() + "/data/wld");
    std::filesystem::create_directories(f->path() + "/data/layout");
  }
  std::string error;
  ASSERT_TRUE(WriteDefaultTracks(a.path() + "/data", &error)) << error;
  ASSERT_TRUE(WriteDefaultTracks(b.path() + "/data", &error)) << error;
  for (int i = 0; i < AvailableTrackCount; ++i) {
    std::string name = std::string("/data/wld/") + TrackNames[i] + ".wld";
    std::vector<unsigned char> first = ReadWholeFile(a.path() + name), second = ReadWholeFile(b.path() + name);
    ASSERT_GT(first.size(), 8u) << TrackNames[i];
    EXPECT_EQ(memcmp(first.data(), "QZWORL", 6), 0);
    EXPECT_EQ(first[6], 0);
    EXPECT_EQ(first[7], 250);
    EXPECT_TRUE(first == second) << TrackNames[i];
  }
  for (const char* layout : {"TA1_autocross", "AS1_cones"}) {
    std::string name = std::string("/data/layout/") + layout + ".lyt";
    std::vector<unsigned char> first = ReadWholeFile(a.path() + name), second = ReadWholeFile(b.path() + name);
    ASSERT_GT(first.size(), 12u) << layout;
    EXPECT_TRUE(first == second) << layout;
  }
}

// The layouts load onto their tracks: the airfield's is an autocross
// course with two checkpoints; Ashgrove's cones leave its own timing.
TEST(DefaultTrackLayouts, LoadOntoTheirTracks) {
  BuildTrigTables();
  struct Case {
    int track;
    const char* layout;
    const char* report;
    int timingLines;
  } cases[] = {{3, "TA1_autocross", "Autocross : 2 checkpoints", 3}, {0, "AS1_cones", "", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    LayoutState = LayoutStatus();
    WorldFolder folder;
    std::filesystem::create_directories(folder.data() + "/layout");
    WriteTrack(folder, c.track);
    std::string error;
    ASSERT_TRUE(WriteDefaultLayouts(folder.data(), &error)) << error;
    World* world = LoadTrack(c.track, 1, 0);
    ASSERT_NE(world, nullptr);
    DataFile file;
    int headerByte = 0, version = 0;
    ASSERT_TRUE(file.Open(nullptr, (std::string("data\\layout\\") + c.layout + ".lyt").c_str(), LAYOUT_MAGIC,
                          &headerByte, &version, LAYOUT_FILE_VERSION));
    const int before = world->objectCount;
    ASSERT_TRUE(ReadLayoutBody(&file, version, 0, 1));
    std::vector<unsigned char> bytes = ReadWholeFile(folder.data() + "/layout/" + c.layout + ".lyt");
    const int records = bytes[8] | bytes[9] << 8;
    // Every record found its ground.
    EXPECT_EQ(world->layoutObjectCount, records);
    EXPECT_EQ(world->objectCount - before, records);
    ClearMessageLines();
    RebuildLayoutMarkers(1);
    EXPECT_EQ(LastMessage(), c.report);
    EXPECT_EQ(LayoutState.timingLineCount, c.timingLines);
    // The cones and tyres have bodies (in a world that is drawn); woken and
    // stepped for three seconds they stay where they stand.
    const int runMode = RunMode;
    RunMode = RUN_NORMAL;
    world->BuildMovableObjects();
    RaceSession session = {};
    CurrentRaceSession = &session;
    PhysicsList list;
    PhysicsList::MakeCurrent(&list);
    std::vector<std::pair<PlacedObject*, FixedVector>> bodies;
    for (int i = before; i < world->objectCount; ++i) {
      PlacedObject* o = static_cast<PlacedObject*>(world->objects[i]);
      if (o->templateIndex != TEMPLATE_CONE && o->templateIndex != TEMPLATE_TYRE) continue;
      if (o->flags & PLACED_MARKER) continue;   // the start and checkpoint markers are never bodies
      ASSERT_NE(o->body, nullptr) << i;
      bodies.push_back({o, o->body->position});
      o->body->awake = 1;
      if (bodies.size() <= 32) PhysicsList::Add(&list, o->body);
    }
    EXPECT_GT(bodies.size(), 4u);
    for (int step = 0; step < 300; ++step) {
      session.stepClock = step + 1;
      PhysicsList::Step(&list, 0);
    }
    for (size_t k = 0; k < bodies.size() && k < 32; ++k) {
      const FixedVector& a = bodies[k].second;
      const FixedVector& b = bodies[k].first->body->position;
      const double moved = std::sqrt(std::pow((b.x - a.x) / 65536.0, 2) + std::pow((b.y - a.y) / 65536.0, 2) +
                                     std::pow((b.z - a.z) / 65536.0, 2));
      EXPECT_LT(moved, 0.03) << "object " << k;
    }
    PhysicsList::ClearCurrent();
    CurrentRaceSession = nullptr;
    world->ClearMovableObjects();
    RunMode = runMode;
    world->RemoveLayoutObjects();
    delete world;
    CurrentWorld = nullptr;
  }
}

}  // namespace

void UsePlayerKeys(int gas, int brake);

namespace {

// The player drives the autocross course: keys held frame by frame by a
// driver in the test that steers for the course 12 m ahead (the path the
// layout's lines lie across) and holds about 12 m/s. From the layout's start
// the car crosses the finish line, which starts the lap, the two checkpoints
// in order and the finish line again, and the race records the lap's time.
TEST(DefaultTrackLayouts, TheAutocrossCourseDrivenByThePlayerTimesALap) {
  TempFolder folder;
  InitNamedColours();
  SetConfigDefaults();
  ResetPlayerProfile();
  PlayerProfile.autoGearShift = 1;
  // The steering and gear keys the default map's.
  constexpr int LEFT = 'J', RIGHT = 'K', GAS = 'Y', BRAKE = 'U', UP = 'S', DOWN = 'X';
  UsePlayerKeys(GAS, BRAKE);
  memset(&LocalPlayer, 0, sizeof LocalPlayer);
  strcpy(LocalPlayer.name, "Player");
  World* track = LoadKitTrack(3, folder.path() + "/data");
  ASSERT_NE(track, nullptr);
  const TrackPath* path = track->currentPath;
  ASSERT_NE(path, nullptr);
  RaceRig rig(0, 0, 12.0f, KIT_CLASS_TYPES[1], track);   // practice
  ASSERT_NE(rig.AddLocalPlayer(), nullptr);
  ASSERT_EQ(AddKitLayout("TA1_autocross"), 1);
  RaceView* view = rig.Create(RACE_VIEW_RACE, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(LayoutState.timingLineCount, 3);
  Car* car = view->OwnCar;
  ASSERT_NE(car, nullptr);
  auto release = [] {
    for (int key : {LEFT, RIGHT, GAS, BRAKE, UP, DOWN}) KeyStates[key] = 0;
  };
  // The timing points the car has next, each time it changes.
  std::vector<int> next = {car->nextTimingPoint};
  std::vector<int> finishes;   // the frames the finish line was crossed in
  const int n = path->nodeCount;
  for (int frame = 0; frame < 30000 && car->bestLap <= 0; ++frame) {
    int aim = car->follower.node < 0 ? 0 : car->follower.node;
    for (int k = 0; k < n && FixedDistance(path->nodes[aim].position, car->position) < 12.0f; ++k)
      aim = (aim + 1) % n;
    const Vec3 to = FixedDifference(path->nodes[aim].position, car->position);
    const float* o = car->orientation.m;
    // Positive to the left, as the car's steering angle.
    const float wanted = std::clamp(0.8f * atan2f(-(to.x * o[0] + to.y * o[3]), to.x * o[1] + to.y * o[4]), -0.5f, 0.5f);
    release();
    if (car->steeringAngle < wanted - 0.01f) KeyStates[LEFT] = 1;
    if (car->steeringAngle > wanted + 0.01f) KeyStates[RIGHT] = 1;
    if (car->speed < 11.5f) KeyStates[GAS] = 1;
    if (car->speed > 14.0f) KeyStates[BRAKE] = 1;
    // Out of neutral into first: a tap of the key that leads there.
    if (car->gear == 1 && (frame & 8)) KeyStates[ReadCarClass(car->carClass).ShiftRule == 1 ? DOWN : UP] = 1;
    rig.Frame(10);
    if (car->nextTimingPoint != next.back()) {
      next.push_back(car->nextTimingPoint);
      if (car->nextTimingPoint == 2) finishes.push_back(frame);
    }
  }
  release();
  // The finish line next (1 from the start, 4 past the checkpoints), then
  // each checkpoint in turn, the finish line again.
  EXPECT_EQ(next, (std::vector<int>{1, 2, 3, 4, 2}));
  ASSERT_EQ(finishes.size(), 2u);
  // The lap's time in hundredths: the 10 ms frames from line to line.
  EXPECT_NEAR(car->bestLap, finishes[1] - finishes[0], 1);
  EXPECT_EQ(car->bestLap, car->lastTime);
  RaceView::Stop(view);
  rig.Frame(10);
}

}  // namespace
