// What the AI drivers learned, kept before the world renumbers its objects:
// the path info file written when a car changed it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "race/aiknowledge.h"
#include "tools/testing/testutil.h"
#include "world/tests/pathfixture.h"

namespace {

// Writes the rubber and offset of every cross-section point on a six-node closed path through
// SaveAiKnowledge, overwrites them in memory and reads them back with LoadTrackPathInfo. SetUp
// makes the folder before the world and gives the world the short name from which the file name is
// built. The temporary folder is declared first, so the world is destroyed before it.
class PathInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("data/knw");
    fixture_ = std::make_unique<PathWorld>(6, 50.0f, PATH_CLOSED | PATH_TIMING);
    w = fixture_->world();
    memcpy(w->shortName, "el", 3);
  }
  TempFolder folder_;
  std::unique_ptr<PathWorld> fixture_;
  World* w = nullptr;
};

TEST_F(PathInfoTest, ARoundTripKeepsEveryBit) {
  ASSERT_EQ(w->pathInfoPath, &fixture_->path());
  char name[64];
  TrackPathInfoName(name, sizeof name);
  EXPECT_STREQ(name, "data\\knw\\EL1.trs");
  TrackPath& path = fixture_->path();
  for (int i = 0; i < path.nodeCount; ++i)
    for (int j = 0; j < 3; ++j) {
      // On node 0 the three offsets lie within a few float steps of -1, so a value that lost its
      // last bits in the file would fail the comparison below.
      path.nodes[i].crossSection[j].offset = 0.1f * (float)i + 1e-7f * (float)j - 1.0f;
      path.nodes[i].crossSection[j].rubber = 1.0f / (float)(3 + i + j);
    }
  std::vector<CrossSectionPoint> saved;
  for (int i = 0; i < path.nodeCount; ++i)
    for (const CrossSectionPoint& c : path.nodes[i].crossSection) saved.push_back(c);
  w->pathInfoChanged = 1;
  SaveAiKnowledge();
  EXPECT_EQ(w->pathInfoChanged, 0);
  EXPECT_TRUE(std::filesystem::exists("data/knw/EL1.trs"));
  EXPECT_FALSE(std::filesystem::exists("data/knw/EL1.trs.tmp~"));
  // 24 bytes a node are three points of two 4-byte floats, offset and rubber.
  EXPECT_EQ(std::filesystem::file_size("data/knw/EL1.trs"), 8u + 4u + 6u * 24u);
  for (int i = 0; i < path.nodeCount; ++i)
    for (CrossSectionPoint& c : path.nodes[i].crossSection) c.offset = c.rubber = 9.0f;
  w->LoadTrackPathInfo();
  size_t k = 0;
  for (int i = 0; i < path.nodeCount; ++i)
    for (const CrossSectionPoint& c : path.nodes[i].crossSection) {
      EXPECT_EQ(memcmp(&c.offset, &saved[k].offset, 4), 0);
      EXPECT_EQ(memcmp(&c.rubber, &saved[k].rubber, 4), 0);
      ++k;
    }
  // Driven the other way the track has its own file.
  w->reversed = 1;
  TrackPathInfoName(name, sizeof name);
  EXPECT_STREQ(name, "data\\knw\\EL1R.trs");
  // EL1.trs holds 1/3 for node 0, so falling back to that file would show.
  for (int i = 0; i < path.nodeCount; ++i) path.nodes[i].crossSection[0].rubber = 0.5f;
  w->LoadTrackPathInfo();   // no such file: nothing changes
  EXPECT_EQ(path.nodes[0].crossSection[0].rubber, 0.5f);
  EXPECT_FALSE(HasLine("Path info changed"));
}

}  // namespace
