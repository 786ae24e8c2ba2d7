// Track textures: flags from names, picture averages over rectangles and
// orientations, palette colours, marking used entries, the lookup's
// special cases and the small int lists.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "world/tests/worldfixture.h"
#include "world/tracktextures.h"

namespace {

TrackTexture Entry(const char* name, int w, int h, int x, int y, int orientation) {
  TrackTexture t = {};
  strncpy(t.name, name, 16);
  t.rectangle[0] = (uint8_t)w;
  t.rectangle[1] = (uint8_t)h;
  t.rectangle[2] = (uint8_t)x;
  t.rectangle[3] = (uint8_t)y;
  t.orientation = orientation;
  return t;
}

// A side x side picture whose quadrants are red (top left), green (top
// right), blue (bottom left) and white.
void WriteQuadrants(const std::string& path, int side) {
  std::vector<unsigned char> rgb((size_t)side * side * 3);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      unsigned char* p = &rgb[((size_t)y * side + x) * 3];
      int q = (y >= side / 2) * 2 + (x >= side / 2);
      const unsigned char colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
      memcpy(p, colours[q], 3);
    }
  WriteWholeFile(path, rgb);
}

TEST(TrackTextures, FlagsFromNames) {
  WorldFolder folder;
  struct Case {
    const char* name;
    int alpha, alphaTest, sky;
  } cases[] = {{"ALPHA", 0, 0, 0},      {"grassALPHA", 1, 0, 0}, {"fenceAlp15", 1, 0, 0}, {"netALP24", 1, 0, 0},
               {"treeATEST", 0, 1, 0},  {"ATEST", 0, 0, 0},      {"S_Sky", 0, 0, 1},      {"", 0, 0, 0}};
  for (const Case& c : cases) {
    TrackTexture t = Entry(c.name, 64, 64, 0, 0, 0);
    t.alpha = t.alphaTest = t.sky = 1;
    t.Load();
    EXPECT_EQ(t.alpha, c.alpha) << c.name;
    EXPECT_EQ(t.alphaTest, c.alphaTest) << c.name;
    EXPECT_EQ(t.sky, c.sky) << c.name;
    EXPECT_EQ(t.material, nullptr);  // run mode 3 has no graphics
  }
}

TEST(TrackTextures, AveragesOverRectanglesAndOrientations) {
  WorldFolder folder;
  std::filesystem::create_directories(folder.data() + "/pic");
  WriteQuadrants(folder.data() + "/pic/quad.raw", 128);   // halved to 64 for the average
  WriteQuadrants(folder.data() + "/pic/small.raw", 32);
  World world;
  TrackTextureList& list = world.textures;
  list.count = 6;
  list.entries = new TrackTexture[6]();
  list.entries[0] = Entry("quad", 64, 64, 0, 0, 0);
  list.entries[1] = Entry("QUAD", 32, 32, 0, 0, 0);    // same picture, its own rectangle
  list.entries[2] = Entry("Quad", 32, 32, 0, 0, 2);    // turned half round
  list.entries[3] = Entry("quad", 32, 32, 0, 0, 1);
  list.entries[4] = Entry("small", 64, 64, 0, 0, 0);
  list.entries[5] = Entry("missing", 64, 64, 0, 0, 0);
  ClearMessageLines();
  list.ComputeAverageColours();
  auto rgb = [&](int i) {
    const Colour& c = list.entries[i].pictureColour;
    return std::vector<int>{c.r, c.g, c.b};
  };
  EXPECT_EQ(rgb(0), (std::vector<int>{127, 127, 127}));
  // The rectangle's y counts up from v = 1: u 0..0.5 and v 0.5..1 are the
  // texels of the bottom left quadrant; turned half round the top right;
  // a quarter round the bottom right.
  EXPECT_EQ(rgb(1), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(rgb(2), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(rgb(3), (std::vector<int>{255, 255, 255}));
  int errors = 0;
  for (const MessageLine& line : CurrentLines) errors += strncmp(line.text, "Texture error :", 15) == 0;
  EXPECT_EQ(errors, 2);   // the picture narrower than 64 texels, and the missing one
  EXPECT_EQ(LastMessage(), "Texture error : missing");
}

TEST(TrackTextures, OrientationTable) {
  // Each orientation maps the unit square's corners onto its corners.
  for (int k = 0; k < TRACK_TEXTURE_ORIENTATIONS; ++k) {
    const TextureOrientation& o = TextureOrientations[k];
    for (float u : {0.0f, 1.0f})
      for (float v : {0.0f, 1.0f}) {
        float a = o.a * u + o.b * v + o.e, b = o.c * u + o.d * v + o.f;
        EXPECT_TRUE((a == 0 || a == 1) && (b == 0 || b == 1)) << k;
      }
  }
  EXPECT_EQ(TextureOrientations[1].b, 1);
  EXPECT_EQ(TextureOrientations[1].c, -1);
  EXPECT_EQ(TextureOrientations[7].e, 1);
  EXPECT_EQ(TextureOrientations[7].f, 1);
}

TEST(TrackTextures, PaletteColours) {
  World world;
  BuildFixtureWorld(&world, 0);
  TrackTexture& t = world.textures.entries[0];
  world.textures.ComputePaletteColours();
  // Row 0: palette 0 over the first half; palettes 1 and 0 over the second.
  EXPECT_EQ(t.paletteColour.r, (200 / 2 + 20 / 2 + 200 / 2) / 2);
  EXPECT_EQ(t.paletteColour.flags, 1);   // palette 1 is unlit
  t.paletteRows = 0;
  world.textures.ComputePaletteColours();
  EXPECT_EQ(t.paletteColour.r, 255);   // no rows: white, no division by zero
}

TEST(TrackTextures, MarkUsed) {
  World world;
  BuildFixtureWorld(&world, 0);
  CurrentWorld = &world;
  world.textures.entries[2].flags |= TEXTURE_USED;
  world.textures.MarkUsed();
  // Strip and pot surfaces use entry 0, the flag entry 1; the sky none.
  EXPECT_TRUE(world.textures.entries[0].flags & TEXTURE_USED);
  EXPECT_TRUE(world.textures.entries[1].flags & TEXTURE_USED);
  EXPECT_FALSE(world.textures.entries[2].flags & TEXTURE_USED);
  CurrentWorld = nullptr;
}

TEST(TrackTextures, LookupWithoutGraphicsAndPlates) {
  WorldFolder folder;
  uint8_t sky = 0;
  EXPECT_EQ(FindTexture("kerb", 1, 0, 0, &sky), FIND_TEXTURE_NO_GRAPHICS);
  EXPECT_EQ(GetEnvironmentMap(), nullptr);
  // Nor without a render device: no material is made.
  RunMode = RUN_NORMAL;
  EXPECT_EQ(FindTexture("kerb", 1, 0, 0, &sky), FIND_TEXTURE_NO_GRAPHICS);
}

TEST(TrackTextures, IntLists) {
  struct Case {
    std::vector<int32_t> before;
    int32_t value;
    std::vector<int32_t> after;
  } cases[] = {
      {{}, 7, {7}},                   // empty
      {{7, 1, 2}, 7, {7, 1, 2}},      // already first
      {{1, 2, 7, 3}, 7, {7, 1, 2, 3}},  // found
      {{1, 2}, 7, {7, 1, 2}},         // new
  };
  for (const Case& c : cases) {
    int32_t list[8] = {};
    int count = (int)c.before.size();
    std::copy(c.before.begin(), c.before.end(), list);
    IntListMoveToFront(&count, list, c.value);
    EXPECT_EQ(std::vector<int32_t>(list, list + count), c.after);
  }
  int32_t list[4];
  int count = 0;
  EXPECT_EQ(IntListFindOrAdd(&count, list, 5), 0);
  EXPECT_EQ(IntListFindOrAdd(&count, list, 9), 1);
  EXPECT_EQ(IntListFindOrAdd(&count, list, 5), 0);
  EXPECT_EQ(count, 2);
}

}  // namespace
