// The kit's tracks with their world files damaged as a failing disk, a
// broken copy or a faulty tool leaves them: NaN in the first path node,
// bytes flipped in the middle of the file, or two 8 KB chunks swapped. Each load is either refused with the file's name, or
// gives a track that races: every path finite, and an AI car that drives
// away from the grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/colours.h"
#include "race/tests/racetest.h"
#include "tools/datakit/trackbuilder.h"
#include "tools/datakit/worldwriter.h"
#include "tools/testing/racerig.h"
#include "world/world.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace damagedtracks_tests {

class DamagedTracks : public RaceTest {};

struct Damage {
  const char* name;
  void (*apply)(std::vector<unsigned char>* file);
};

const Damage DAMAGES[] = {
    {"the first path node's seven floats NaN",
     [](std::vector<unsigned char>* f) {
       // After the header, the texture parameters, the configuration count
       // and flag, the first configuration's name, its path's head and the
       // first node's flags and position.
       const float nan = std::nanf("");
       for (size_t i = 0; i < 7; ++i) memcpy(f->data() + 104 + 4 * i, &nan, 4);
     }},
    {"three middle bytes flipped",
     [](std::vector<unsigned char>* f) {
       for (size_t i = 0; i < 3; ++i) (*f)[f->size() / 2 - 1 + i] ^= 0xFF;
     }},
    {"8 KB at a third swapped with 8 KB at two thirds",
     [](std::vector<unsigned char>* f) {
       const size_t a = f->size() / 3, b = 2 * f->size() / 3;
       std::swap_ranges(f->begin() + (long)a, f->begin() + (long)a + 8192, f->begin() + (long)b);
     }},
};

bool PathFinite(const TrackPath& path) {
  for (int i = 0; i < path.nodeCount; ++i) {
    const PathNode& n = path.nodes[i];
    for (float v : {n.direction[0], n.direction[1], n.direction[2], n.leftLimit, n.rightLimit, n.leftEdge,
                    n.rightEdge, n.distance})
      if (!std::isfinite(v)) return false;
  }
  return true;
}

TEST_F(DamagedTracks, AreRefusedOrRace) {
  BuildTrigTables();
  InitNamedColours();
  const std::string data = folder_->path() + "/data";
  std::filesystem::create_directories(data + "/wld");
  std::filesystem::create_directories(data + "/layout");
  std::string error;
  ASSERT_TRUE(WriteDefaultTracks(data, &error)) << error;
  for (int t = 0; t < AvailableTrackCount; ++t) {
    const std::string path = data + "/wld/" + TrackNames[t] + ".wld";
    const std::string refusal = std::string("Corrupted file data\\wld\\") + TrackNames[t] + ".wld";
    const std::vector<unsigned char> intact = ReadWholeFile(path);
    for (const Damage& d : DAMAGES) {
      SCOPED_TRACE(std::string(TrackNames[t]) + ", " + d.name);
      std::vector<unsigned char> damaged = intact;
      d.apply(&damaged);
      WriteWholeFile(path, damaged);
      ResetMessageLines();
      RunMode = RUN_HOST_INVISIBLE;
      World* world = new World;
      const int opened = world->Open(TrackNames[t], std::string(TrackNames[t], 2).c_str(), 0, 0, 1, 0, 0);
      for (int calls = 0; opened && calls < 100000 && !world->LoadStep(); ++calls) {
      }
      RunMode = RUN_NORMAL;
      if (!opened || world->refused) {
        EXPECT_EQ(CountLines(refusal), 1);
        delete world;
        CurrentWorld = nullptr;
        continue;
      }
      EXPECT_EQ(CountLines(refusal), 0);
      ASSERT_GT(world->configCount, 0);
      ASSERT_NE(world->currentPath, nullptr);
      for (int c = 0; c < world->configCount; ++c) EXPECT_TRUE(PathFinite(world->configs[c].path)) << c;
      // One AI car from the grid, through the start lights: the intact
      // tracks see it 50 m on within 12 s of the race's clock.
      RaceRig rig(1, 1, 12.0f, KIT_CLASS_TYPES[1], world);
      ASSERT_NE(rig.Create(RACE_VIEW_RACE, 0), nullptr);
      Car* car = rig.session()->slots[0].car;
      ASSERT_NE(car, nullptr);
      rig.Frame(750);
      const FixedVector start = car->position;
      float moved = 0.0f;
      for (int frame = 0; frame < 1200 && moved < 50.0f; ++frame) {
        rig.Frame(10);
        moved = FixedDistance(start, car->position);
      }
      EXPECT_GE(moved, 50.0f) << "at " << car->speed * 3.6f << " km/h";
    }
    WriteWholeFile(path, intact);
  }
}

// The light schemes' last two floats (the sky's turn and the fog range)
// are the file's to keep: Bramwell with -1.0 in both of its Day scheme and
// NaN in both of every other scheme loads, and an AI car races on it.
TEST_F(DamagedTracks, TheSchemesKeptFloatsLoadAndRace) {
  BuildTrigTables();
  InitNamedColours();
  const std::string data = folder_->path() + "/data";
  std::filesystem::create_directories(data + "/wld");
  World source;
  BuildTrack(&source, DefaultTrackSpec(1));
  ASSERT_GT(source.lightSchemeCount, 0);
  for (int s = 0; s < source.lightSchemeCount; ++s) {
    LightScheme& l = source.lightSchemes[s];
    l.skyHeading = l.fogRange = std::string(l.name) == "Day" ? -1.0f : std::nanf("");
    l.flags |= LIGHT_SCHEME_HAZE;
  }
  ASSERT_TRUE(WriteWorldFiles(data, "Bramwell", source, WORLD_VERSION, 0));
  ResetMessageLines();
  RunMode = RUN_HOST_INVISIBLE;
  World* world = new World;
  ASSERT_EQ(world->Open("Bramwell", "Br", 0, 0, 1, 0, 0), 1);
  for (int calls = 0; calls < 100000 && !world->LoadStep(); ++calls) {
  }
  RunMode = RUN_NORMAL;
  ASSERT_FALSE(world->refused);
  EXPECT_EQ(CountLines("Corrupted file data\\wld\\Bramwell.wld"), 0);
  for (int s = 0; s < world->lightSchemeCount; ++s) {
    EXPECT_TRUE(std::isfinite(world->lightSchemes[s].SkyTurn())) << s;
    EXPECT_GE(world->lightSchemes[s].FogReach(), 0.0f) << s;
  }
  RaceRig rig(1, 1, 12.0f, KIT_CLASS_TYPES[1], world);
  ASSERT_NE(rig.Create(RACE_VIEW_RACE, 0), nullptr);
  Car* car = rig.session()->slots[0].car;
  ASSERT_NE(car, nullptr);
  rig.Frame(750);
  const FixedVector start = car->position;
  float moved = 0.0f;
  for (int frame = 0; frame < 1200 && moved < 50.0f; ++frame) {
    rig.Frame(10);
    moved = FixedDistance(start, car->position);
  }
  EXPECT_GE(moved, 50.0f) << "at " << car->speed * 3.6f << " km/h";
}

}  // namespace damagedtracks_tests
