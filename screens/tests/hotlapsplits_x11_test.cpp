// A hot lap's timing panel as the driver sees it, on the real zvr and an X
// server of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/fixedmath.h"
#include "tools/testing/kitworld.h"
#include "tools/testing/outsimlistener.h"
#include "tools/testing/userflowsrig.h"
#include "world/path.h"
#include "world/pathfollower.h"
#include "world/world.h"

namespace {

// The panel's lines stand 0.05 apart from the screen's top (y -0.98), each
// 0.04 high, their times right of x 0.82 and their labels left of it, in
// white on a translucent dark band (it leaves about two fifths of what is
// behind it: every channel under 100). Ink is a white pixel with the band
// on both sides of it (within three pixels, across or up and down): the
// sky, the mirror and white kerbs show round the band, some of them white,
// and beside its edge.
bool Ink(const std::vector<unsigned char>& s, int x, int y) {
  auto dark = [&](int px, int py) {
    if (px < 0 || px >= SCREEN_WIDTH || py < 0 || py >= SCREEN_HEIGHT) return false;
    const unsigned char* q = &s[((size_t)py * SCREEN_WIDTH + px) * 3];
    return q[0] < 100 && q[1] < 100 && q[2] < 100;
  };
  const unsigned char* p = &s[((size_t)y * SCREEN_WIDTH + x) * 3];
  if (p[0] <= 200 || p[1] <= 200 || p[2] <= 200) return false;
  bool left = false, right = false, up = false, down = false;
  for (int d = 1; d <= 3; ++d) {
    left = left || dark(x - d, y), right = right || dark(x + d, y);
    up = up || dark(x, y - d), down = down || dark(x, y + d);
  }
  return (left && right) || (up && down);
}

// Line k (from 0) shows where its times' area has ink.
bool PanelLine(const std::vector<unsigned char>& s, int k) {
  const float top = -0.98f + 0.05f * (float)k;
  int ink = 0;
  for (int y = PixelY(top); y < PixelY(top + 0.04f); ++y)
    for (int x = PixelX(0.82f); x < PixelX(0.98f); ++x) ink += Ink(s, x, y);
  return ink >= 20;
}

// Line k's label by where its leftmost ink stands: 0 none (the time alone,
// a space before it), 1 "+" (a digit's width before the time), 2 a word
// ("split", "lap").
int PanelLabel(const std::vector<unsigned char>& s, int k) {
  const float top = -0.98f + 0.05f * (float)k;
  for (int x = PixelX(0.76f); x < PixelX(0.98f); ++x)
    for (int y = PixelY(top); y < PixelY(top + 0.04f); ++y)
      if (Ink(s, x, y)) return x >= PixelX(0.815f) ? 0 : x >= PixelX(0.80f) ? 1 : 2;
  return -1;
}

class HotLapSplitsOnX11 : public UserFlowsOnX11 {
 protected:
  void SetUp() override {
    UserFlowsOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(outSim_.Ok());
    ASSERT_TRUE(MakeProgramFolder(folder_.path(), Settings("").c_str()));
    // A held key stays held: the server's repeat would lift the throttle
    // off and on.
    ::Display* display = XOpenDisplay(DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    XAutoRepeatOff(display);
    XCloseDisplay(display);
  }

  // The keyboard drives: the up arrow the throttle, the down arrow the
  // brake (key codes 256 and 257); more settings after those.
  std::string Settings(const std::string& more, int keyboardSteering = 1) const {
    return std::string("First Time 0\r\nLog Messages 1\r\nPly Name Tester\r\n") + "Control Type 0\r\nSteer KB " +
           std::to_string(keyboardSteering) + "\r\nKAC_ACCEL 0 256\r\nKAC_BRAKE 1 257\r\n" + more + outSim_.Settings(1);
  }

  void TearDown() override {
    XdoPauseMs = savedPause_;
    world_.Release();
  }

  // The track's world as the program loads it (its first configuration,
  // from the kit's file in the program's folder), without graphics: its
  // path tells where the car is along the lap and where the road goes.
  ::testing::AssertionResult LoadTrack(const char* name) {
    return world_.Load(name);
  }

  // From the entry screen: "Hot lapping", then "ready" (again while it
  // still shows: a click the busy program missed); the car in first gear
  // (its key held a tenth of a second of the race's clock), standing, its
  // latest record in r.
  ::testing::AssertionResult StartHotLap(ZvrProcess& zvr, OutSimRecord* r) {
    const std::string& d = DisplayName();
    if (!Started(zvr) || !PassIntro(zvr)) return ::testing::AssertionFailure() << zvr.Log();
    ClickAt(d, 0.475f, 0.42f);   // "Hot lapping"
    if (!WaitForPoint(GO_X, GO_Y, ButtonGreen, 180, [&] { ClickAt(d, 0.475f, 0.42f); }))
      return ::testing::AssertionFailure() << "no \"ready\"\n" << zvr.Log();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    bool racing = false;
    while (!racing && std::chrono::steady_clock::now() < end) {
      ClickAt(d, GO_X, GO_Y);
      Xdo(d, "mousemove 512 300");
      do racing = outSim_.WaitForRecord([](unsigned, float) { return true; }, 5);
      while (!racing && std::chrono::steady_clock::now() < end && !ButtonGreen(PixelAt(Screenshot(d), GO_X, GO_Y)));
    }
    if (!racing) return ::testing::AssertionFailure() << "no hot lap: no OutSim records\n" << zvr.Log();
    // Out of neutral into first, then half a second for the gear.
    if (!outSim_.WaitFor(r, [](const OutSimRecord&) { return true; }, 60))
      return ::testing::AssertionFailure() << "no OutSim records";
    const unsigned pressed = r->ms;
    Xdo(d, "keydown s");
    const bool held = outSim_.WaitFor(r, [&](const OutSimRecord& now) { return now.ms >= pressed + 100; }, 60);
    Xdo(d, "keyup s");
    if (!held || !outSim_.WaitFor(r, [&](const OutSimRecord& now) { return now.ms >= pressed + 600; }, 60))
      return ::testing::AssertionFailure() << "the race's clock stopped";
    return ::testing::AssertionSuccess();
  }

  static FixedVector PlaceOf(const OutSimRecord& r) { return {r.position[0], r.position[1], r.position[2]}; }

  // The path's node nearest the point (the car may stray off the path's
  // limits, where the follower loses it).
  int NearestNode(const FixedVector& point) const {
    const TrackPath* path = world_->currentPath;
    int best = -1;
    float bestDistance = 1e30f;
    for (int i = 0; i < path->nodeCount; ++i) {
      const float dx = (float)(path->nodes[i].position.x - point.x) / 65536.0f;
      const float dy = (float)(path->nodes[i].position.y - point.y) / 65536.0f;
      if (dx * dx + dy * dy < bestDistance) bestDistance = dx * dx + dy * dy, best = i;
    }
    return best;
  }

  // One record's worth of driving along the path, as a player drives with
  // the mouse: its place across the window is the steering (the middle
  // straight ahead, right of it right), set to six tenths of the angle
  // from the car's heading to the path's point 15 m and 1.2 s ahead; the
  // throttle holds about the speed asked for. The keys' steering, which
  // turns the wheel slowly and lets it back slower, swings about the path
  // and spins the car on the banking.
  void Drive(const OutSimRecord& r, float speed) {
    const std::string& d = DisplayName();
    const TrackPath* path = world_->currentPath;
    const FixedVector place = PlaceOf(r);
    int node = follower_.Locate(place, 0);
    if (node < 0 || node >= path->nodeCount) node = NearestNode(place);
    node_ = node;
    if (node < 0) return;
    // The point ahead: farther at speed.
    const float ahead = 15.0f + 1.2f * r.Speed();
    int target = node;
    float covered = 0.0f;
    for (int i = 0; i < path->nodeCount && covered < ahead; ++i) {
      const int next = (target + 1) % path->nodeCount;
      covered += FixedDistance(path->nodes[target].position, path->nodes[next].position);
      target = next;
    }
    const float tx = (float)(path->nodes[target].position.x - place.x) / 65536.0f;
    const float ty = (float)(path->nodes[target].position.y - place.y) / 65536.0f;
    float error = std::atan2(-tx, ty) - r.heading;   // left positive
    while (error > 3.14159265f) error -= 6.2831853f;
    while (error < -3.14159265f) error += 6.2831853f;
    float steer = 0.6f * error;
    steer = steer > 0.6f ? 0.6f : steer < -0.6f ? -0.6f : steer;
    const int x = 512 - (int)std::lround(steer * 512.0f);
    if (x != mouseX_) {
      Xdo(d, "mousemove " + std::to_string(x) + " 300");
      mouseX_ = x;
    }
    const bool throttle = r.Speed() < speed;
    if (throttle != throttle_) {
      Xdo(d, throttle ? "keydown Up" : "keyup Up");
      throttle_ = throttle;
    }
  }

  OutSimListener outSim_;
  KitWorld world_;
  PathFollower follower_;
  const int savedPause_ = XdoPauseMs;
  int node_ = -1, mouseX_ = 512;
  bool throttle_ = false;
};

// A hot lap on Ashgrove from the entry screen: "Hot lapping", then "ready";
// first gear in and the throttle held down the start straight. Once the
// lap's time runs under "lap" (third of the panel's lines at the top
// right, under the hot-lap line and the total), nothing stands under it:
// the lap has no split yet, so it lists none (no "0:00.00", "+ 0:00.00",
// "split 0:00.00" of splits not yet timed), frame after frame as the car
// stops on the straight, short of the first split.
TEST_F(HotLapSplitsOnX11, AFirstLapListsNoSplitsBeforeItsFirst) {
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  const std::string& d = DisplayName();
  OutSimRecord r;
  ASSERT_TRUE(StartHotLap(zvr, &r));
  Xdo(d, "keydown Up");
  // The lap's time shows: the throttle off, the brake on, well short of
  // the first bend.
  ASSERT_TRUE(WaitForScreen([](const std::vector<unsigned char>& s) { return PanelLine(s, 2); }, 180))
      << "no lap time\n" << zvr.Log();
  Xdo(d, "keyup Up");
  Xdo(d, "keydown Down");
  // Frames over three seconds of the race's clock, the lap's time on.
  ASSERT_TRUE(outSim_.WaitFor(&r, [](const OutSimRecord&) { return true; }, 60));
  const unsigned from = r.ms;
  int frames = 0, listed = 0;
  std::vector<unsigned char> shown;
  ASSERT_TRUE(WaitForScreen(
      [&](const std::vector<unsigned char>& s) {
        if (!PanelLine(s, 2)) return false;
        ++frames;
        if (PanelLine(s, 3)) ++listed, shown = s;
        OutSimRecord now;
        return outSim_.Latest(&now) && now.ms >= from + 3000 && frames >= 4;
      },
      180))
      << zvr.Log();
  Xdo(d, "keyup Down");
  if (listed) WritePpm((ownFolder_ / "hotlapsplits_x11_first.ppm").string(), shown);
  EXPECT_EQ(listed, 0) << "a line under the lap's time in " << listed << " of " << frames
                       << " frames before any split (the screen is in hotlapsplits_x11_first.ppm)";

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

// A whole hot lap on Harrowdale's oval from the entry screen ("Hot
// lapping", "ready"), driven as a player drives with the mouse: the car
// starts at the line, so its lap begins as it moves off. The panel's lines
// under "lap" (the third line, or the fourth once a lap has set "best"),
// read from the screen as the car goes round, at about 30 m/s:
// - on the first lap before its first split: none (no splits timed yet);
// - between the first split and the second: none (one split alone is not
//   listed);
// - after the second split: the first split's time, "+" the second's
//   gain, "split" and the second's time;
// - the line crossed: the last lap's three times, each after "+" but the
//   first, and "split" with the lap's time.
TEST_F(HotLapSplitsOnX11, TheLapsSplitsShowOnceTimedAndTheLastLapsAfterTheLine) {
  // The mouse steers, in proportion to its place across the window.
  const std::string cfg = Settings("Map Name Harrowdale\r\nMouse Non Linear 0\r\n", 0);
  WriteWholeFile(folder_.path() + "/cfg.txt", std::vector<unsigned char>(cfg.begin(), cfg.end()));
  ASSERT_TRUE(LoadTrack("Harrowdale"));
  const TrackPath* path = world_->currentPath;
  const int* timing = path->timingNodes;
  ASSERT_TRUE(timing[0] == 0 && timing[1] > 50 && timing[2] > timing[1] + 50 && path->nodeCount > timing[2] + 50)
      << "the oval's line and splits: nodes " << timing[0] << ", " << timing[1] << ", " << timing[2] << " of "
      << path->nodeCount;
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  OutSimRecord r;
  ASSERT_TRUE(StartHotLap(zvr, &r));
  XdoPauseMs = 0;   // each step waits for what it leads to

  // Where the car is on the lap: 0 short of the line (its start), 1 on the
  // first lap before its first split, 2 past that split, 3 past the
  // second, 4 on the next lap, 5 past its first split; -1 within ten nodes
  // (about 30 m) of a timing node, where the panel may not have caught up.
  int passed = 0, lastNode = -1;
  auto stage = [&](int node) {
    if (passed == 5) return passed;
    if (lastNode >= 0 && node != lastNode) {
      // The next timing node crossed forwards: the line (node 0) from the
      // path's last nodes, a split's node from those before it.
      const bool line = passed == 0 || passed == 3;
      const int split = timing[passed == 4 ? 1 : passed];
      const bool crossed = line ? lastNode > node + path->nodeCount / 2
                                : lastNode < split && node >= split && node - lastNode < 50;
      if (crossed) ++passed;
    }
    lastNode = node;
    for (int k = 0; k < 3; ++k) {
      int apart = std::abs(node - timing[k]);
      apart = std::min(apart, path->nodeCount - apart);
      if (apart < 10) return -1;
    }
    return passed;
  };
  // The pictures of the panel taken at each stage, those that listed
  // other lines than the stage has, and the last of those.
  struct Seen {
    int frames = 0, wrong = 0;
    std::vector<int> wrongLabels;
    std::vector<unsigned char> shot;
  } seen[5];
  // The labels of the lines under "lap", down to the first line missing.
  auto listed = [](const std::vector<unsigned char>& s, int lap) {
    std::vector<int> labels;
    for (int k = lap + 1; k < lap + 9 && PanelLine(s, k); ++k) labels.push_back(PanelLabel(s, k));
    return labels;
  };
  // The lines under "lap" each stage shows: a split after no label, each
  // further one after "+", then "split".
  const std::vector<int> expected[5] = {{}, {}, {}, {0, 1, 2}, {0, 1, 1, 2}};
  unsigned shotAt = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(600);
  while (std::chrono::steady_clock::now() < end) {
    if (!outSim_.Next(&r, 100)) continue;
    outSim_.Latest(&r);
    Drive(r, 30.0f);
    const int before = stage(node_);
    // Half a second of the race's clock between pictures; a picture counts
    // when the car was at the same stage before and after it.
    if (passed == 5) break;
    if (before < 1 || before > 4 || r.ms < shotAt + 500) continue;
    const std::vector<unsigned char> shot = Screenshot(DisplayName());
    OutSimRecord after = r;
    outSim_.Latest(&after);
    Drive(after, 30.0f);
    r = after;
    if (shot.empty() || stage(node_) != before) continue;
    shotAt = r.ms;
    const int lap = before == 4 ? 3 : 2;   // "best" above "lap" once a lap is done
    if (!PanelLine(shot, lap)) continue;   // no lap's time: the picture missed the panel
    Seen& at = seen[before];
    ++at.frames;
    if (const std::vector<int> labels = listed(shot, lap); labels != expected[before]) {
      ++at.wrong;
      at.wrongLabels = labels;
      at.shot = shot;
    }
    // Four pictures on the next lap close the run.
    if (before == 4 && at.frames >= 4) break;
  }
  Xdo(DisplayName(), "keyup Up");
  Xdo(DisplayName(), "keydown Down");
  ASSERT_GE(passed, 4) << "the car did not come round: at node " << node_ << ", stage " << passed << "\n"
                      << zvr.Log();
  const char* const names[5] = {"", "first lap before its first split", "between the splits",
                                "after the second split", "after the line"};
  for (int k = 1; k <= 4; ++k) {
    const std::string picture = "hotlapsplits_x11_stage" + std::to_string(k) + ".ppm";
    if (seen[k].wrong) WritePpm((ownFolder_ / picture).string(), seen[k].shot);
    EXPECT_GE(seen[k].frames, 2) << names[k] << ": too few pictures of the panel";
    std::string labels;
    for (int label : seen[k].wrongLabels) labels += " " + std::to_string(label);
    EXPECT_EQ(seen[k].wrong, 0) << names[k] << ": " << seen[k].wrong << " of " << seen[k].frames
                                << " pictures list other than " << expected[k].size()
                                << " lines under the lap's time, e.g. lines labelled (0 none, 1 \"+\", 2 a word)"
                                << labels << " (the screen is in " << picture << ")";
  }
  Xdo(DisplayName(), "keyup Down");
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
