// The race's interface stands over the scene, trees included, on the real
// zvr and an X server of the test's own: the kit's replay, chosen in
// Replays, plays in the outside view where the trackside trees pass behind
// the small map at the top left. At a paused frame with a tree in the map's
// box, the screen is taken with the interface shown, hidden (Shift+F) and
// shown again: inside the box the shown picture is the hidden one with the
// map laid over it. The map's outline is half-transparent black there, so
// each of its pixels is half the scene's colour, over the tree's foliage
// and trunk as over the sky; a tree drawn after the map would keep its own
// colour in the outline's run. The place and lap boxes at the top right are
// checked the same way when a tree stands behind them.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tools/testing/userflowsrig.h"

namespace {

// A box of the screen in the program's -1..1 coordinates.
struct Box {
  float x1, y1, x2, y2;
};
// The small map below the frame rate at the top left, and the place and
// lap boxes ("1st", "1/2") at the top right.
constexpr Box MAP_BOX = {-0.98f, -0.9f, -0.63f, -0.46f};
constexpr Box PLACE_BOXES[] = {{0.578f, -0.974f, 0.645f, -0.865f}, {0.676f, -0.974f, 0.742f, -0.865f}};

// The trees' dark foliage (darker than any grass) and their brown trunks.
bool Foliage(const unsigned char* p) { return p[1] > p[0] + 10 && p[1] > p[2] + 10 && p[1] < 110; }
bool Trunk(const unsigned char* p) {
  return p[0] > 55 && p[0] < 120 && p[1] > 25 && p[1] < 70 && p[2] < 45 && p[0] > p[1] + 20;
}
bool Tree(const unsigned char* p) { return Foliage(p) || Trunk(p); }

const unsigned char* At(const std::vector<unsigned char>& s, int x, int y) {
  return &s[((size_t)y * SCREEN_WIDTH + (size_t)x) * 3];
}

int TreePixels(const std::vector<unsigned char>& s, const Box& b) {
  int n = 0;
  for (int y = PixelY(b.y1); y < PixelY(b.y2); ++y)
    for (int x = PixelX(b.x1); x < PixelX(b.x2); ++x) n += Tree(At(s, x, y));
  return n;
}

bool SameBox(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, const Box& box) {
  if (a.size() != b.size() || a.empty()) return false;
  for (int y = PixelY(box.y1); y < PixelY(box.y2); ++y)
    for (int x = PixelX(box.x1); x < PixelX(box.x2); ++x)
      for (int c = 0; c < 3; ++c)
        if (At(a, x, y)[c] != At(b, x, y)[c]) return false;
  return true;
}

bool Near(const unsigned char* a, const unsigned char* b, int levels) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > levels) return false;
  return true;
}
// The shown pixel is the hidden one under the outline's half-transparent
// black: each channel half the scene's, within two levels.
bool Halved(const unsigned char* shown, const unsigned char* hidden) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(2 * shown[c] - hidden[c]) > 4) return false;
  return true;
}

// What the map did to the scene in its box.
struct MapOverScene {
  int outline = 0;       // pixels under the outline (half the scene's colour)
  int outlineTree = 0;   // of those, over the tree's foliage or trunk
  int treeInRun = 0;     // tree pixels left as they were inside the outline's run
};

MapOverScene CompareMap(const std::vector<unsigned char>& shown, const std::vector<unsigned char>& hidden) {
  MapOverScene m;
  const int x1 = PixelX(MAP_BOX.x1), y1 = PixelY(MAP_BOX.y1), x2 = PixelX(MAP_BOX.x2), y2 = PixelY(MAP_BOX.y2);
  auto outline = [&](int x, int y) {
    return !Near(At(shown, x, y), At(hidden, x, y), 2) && Halved(At(shown, x, y), At(hidden, x, y));
  };
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) {
      const unsigned char* h = At(hidden, x, y);
      if (outline(x, y)) {
        ++m.outline;
        m.outlineTree += Tree(h);
        continue;
      }
      // A tree pixel the map left alone between outline pixels on both
      // sides, across or along: a hole the tree cut in the line.
      if (Tree(h) && Near(At(shown, x, y), h, 2) && x > x1 && x + 1 < x2 && y > y1 && y + 1 < y2 &&
          ((outline(x - 1, y) && outline(x + 1, y)) || (outline(x, y - 1) && outline(x, y + 1))))
        ++m.treeInRun;
    }
  return m;
}

class InterfaceOverTreesOnX11 : public UserFlowsOnX11 {
 protected:
  void SetUp() override {
    UserFlowsOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\nLog Messages 1\r\n"));
  }

  // Two screenshots a second apart with the same box: what the last key
  // changed there is drawn. Returns the second.
  std::vector<unsigned char> SteadyBox(const Box& box) {
    std::vector<unsigned char> last;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (std::chrono::steady_clock::now() < end) {
      std::vector<unsigned char> now = Screenshot(DisplayName());
      if (SameBox(now, last, box)) return now;
      last = std::move(now);
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return {};
  }

  // Shift+F, then the screen once the map's box has changed and stands still.
  std::vector<unsigned char> ToggleInterface(const std::vector<unsigned char>& before) {
    const std::string& d = DisplayName();
    Xdo(d, "key shift+f");
    if (!WaitForScreen([&](const std::vector<unsigned char>& s) { return !SameBox(s, before, MAP_BOX); }, 180))
      return {};
    return SteadyBox(MAP_BOX);
  }
};

TEST_F(InterfaceOverTreesOnX11, TheSmallMapAndThePlaceBoxStandOverTheTreesOfAPausedReplay) {
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr));
  ASSERT_TRUE(PassIntro(zvr));
  ClickAt(d, 0.475f, 0.56f);   // "Replays"
  ASSERT_TRUE(WaitForPoint(0.25f, -0.818f, ListRow, 60, [&] { ClickAt(d, 0.475f, 0.56f); })) << zvr.Log();
  ClickAt(d, 0.475f, -0.818f);   // the kit's replay
  ASSERT_TRUE(WaitForTrack(180)) << "the replay shows no track\n" << zvr.Log();

  // The map is an outline: the scene shows through its box. The replay is
  // paused (P) as soon as a tree fills part of the box, and played on (P
  // again) when the paused frame has none or the outline misses the tree;
  // it starts again at its end. A few frames are enough: the trees stand
  // behind the box for a second or more at several places of a lap.
  std::vector<unsigned char> shown, hidden;
  MapOverScene map;
  int paused = 0, compared = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(900);
  while (paused < 8 && std::chrono::steady_clock::now() < end) {
    const std::vector<unsigned char> s = Screenshot(d);
    if (s.empty() || TreePixels(s, MAP_BOX) < 2000) continue;
    Xdo(d, "key p");
    ++paused;
    std::vector<unsigned char> frame = SteadyBox(MAP_BOX);
    ASSERT_FALSE(frame.empty()) << "the paused replay never stood still";
    if (TreePixels(frame, MAP_BOX) >= 1000) {
      std::vector<unsigned char> bare = ToggleInterface(frame);
      ASSERT_FALSE(bare.empty()) << "Shift+F did not hide the map";
      const std::vector<unsigned char> again = ToggleInterface(bare);
      ASSERT_FALSE(again.empty()) << "Shift+F did not show the map again";
      // Still the same frame: the map comes back as it was.
      ASSERT_TRUE(SameBox(again, frame, MAP_BOX)) << "the replay moved on while paused";
      shown = frame, hidden = std::move(bare);
      map = CompareMap(shown, hidden);
      ++compared;
      if (map.outlineTree >= 20) break;
    }
    // Played on: the next frame looked at is a later one.
    Xdo(d, "key p");
    ASSERT_TRUE(WaitForScreen(
        [&](const std::vector<unsigned char>& now) { return !SameBox(now, frame, MAP_BOX); }, 180))
        << "the replay did not play on";
  }
  ASSERT_GT(compared, 0) << "no paused frame with a tree behind the map\n" << zvr.Log();

  // The outline runs over the sky or grass and over the tree alike, each
  // pixel half the colour behind it, and the tree cuts no hole in it (the
  // last paused frame's; its pictures are kept beside the test on a failure).
  EXPECT_GE(map.outline, 200) << "too little of the map's outline is drawn";
  EXPECT_GE(map.outlineTree, 20) << "no outline over a tree in " << compared
                                 << " paused frames with a tree behind the map";
  EXPECT_EQ(map.treeInRun, 0) << "tree pixels left in the map's outline";
  // Hidden, the tree fills part of the box.
  EXPECT_GE(TreePixels(hidden, MAP_BOX), 1000);

  // The place and lap boxes are opaque: no tree pixel behind them shows
  // through. (Only where a tree reaches them in this frame: in the kit's
  // replay the trees stay below them.)
  int treeBehindPlace = 0, kept = 0;
  for (const Box& b : PLACE_BOXES)
    for (int y = PixelY(b.y1); y < PixelY(b.y2); ++y)
      for (int x = PixelX(b.x1); x < PixelX(b.x2); ++x)
        if (Tree(At(hidden, x, y))) {
          ++treeBehindPlace;
          kept += Near(At(shown, x, y), At(hidden, x, y), 2);
        }
  EXPECT_EQ(kept, 0) << "of " << treeBehindPlace << " tree pixels behind the place and lap boxes";
  if (HasFailure()) {
    WritePpm((ownFolder_ / "interfaceovertrees_x11_shown.ppm").string(), shown);
    WritePpm((ownFolder_ / "interfaceovertrees_x11_hidden.ppm").string(), hidden);
  }
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
