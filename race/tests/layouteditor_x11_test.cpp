// The layout editor as a user works it: zvr on an X server of the test's
// own, keys and clicks through xdotool. A single-player race starts from the
// setup screen; Shift+U opens the editor; the track's default layout is
// cleared; S (a tap shorter than a frame) with the pointer at the screen's
// centre places the start position; "Save changes" and the name "bars" save
// the layout under the track configuration's code.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "net/tests/insimclient.h"
#include "tools/testing/freeport.h"
#include "tools/testing/outsimlistener.h"
#include "tools/testing/x11session.h"

namespace {

// Pixels of the screen near the colour (each channel within 40) in the box
// (x1, y1)-(x2, y2) of the program's -1..1 coordinates.
int PixelsNear(const std::vector<unsigned char>& shot, int r, int g, int b, float x1, float y1, float x2, float y2) {
  if (shot.empty()) return 0;
  int n = 0;
  for (int py = (int)((y1 + 1.0f) * 0.5f * SCREEN_HEIGHT); py < (int)((y2 + 1.0f) * 0.5f * SCREEN_HEIGHT); ++py)
    for (int px = (int)((x1 + 1.0f) * 0.5f * SCREEN_WIDTH); px < (int)((x2 + 1.0f) * 0.5f * SCREEN_WIDTH); ++px) {
      const unsigned char* p = &shot[((size_t)py * SCREEN_WIDTH + (size_t)px) * 3];
      n += std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40;
    }
  return n;
}

// The editor's list of keys, its heading "edit keys" in yellow.
bool EditorShown(const std::vector<unsigned char>& shot) {
  return PixelsNear(shot, 218, 255, 87, 0.6f, 0.065f, 0.705f, 0.095f) >= 20;
}

// A question in the middle of the screen: its "no" (or "cancel") in the
// interface's red and its "yes" (or "OK") in its green, side by side.
bool QuestionShown(const std::vector<unsigned char>& shot) {
  return PixelsNear(shot, 210, 98, 32, -0.3f, 0.1f, -0.05f, 0.2f) >= 5 &&
         PixelsNear(shot, 117, 179, 77, 0.05f, 0.1f, 0.3f, 0.2f) >= 5;
}

// The green arrow of a start position under the pointer at the centre.
bool StartPositionShown(const std::vector<unsigned char>& shot) {
  return PixelsNear(shot, 100, 220, 60, -0.3f, -0.06f, 0.3f, 0.02f) >= 500;
}

class LayoutEditorOnX11 : public ZvrOnX11 {
 protected:
  // Waits up to two minutes for the screen to show what the test expects.
  bool WaitForScreen(bool (*shows)(const std::vector<unsigned char>&), bool wanted = true) {
    return WaitUntil([&] { return shows(Screenshot(DisplayName())) == wanted; }, 120);
  }

  // From the entry screen: a single-player race on the default track, the
  // editor opened over it (Shift+U) and the track's default layout cleared.
  void RaceWithAnEmptyLayout(ZvrProcess& zvr) {
    const std::string& d = DisplayName();
    ASSERT_TRUE(Started(zvr));
    Xdo(d, "mousemove 512 384");
    for (int i = 0; i < 36; ++i) {   // three minutes: a program slow to take keys
      Xdo(d, "key space");
      if (zvr.WaitForLog("end of intro", 5000)) break;
    }
    ASSERT_TRUE(zvr.WaitForLog("end of intro", 1000)) << zvr.Log() << zvr.Stderr();
    bool go = false;
    for (int attempt = 0; attempt < 15 && !go; ++attempt) {
      ClickAt(d, 0.475f, 0.28f);   // "Single player"
      go = WaitUntil([&] { return GoShown(); }, 20);
    }
    ASSERT_TRUE(go) << "no GO on the setup screen\n" << zvr.Log() << zvr.Stderr();
    ClickAt(d, 0.875f, 0.915f);   // "GO"
    const std::string spr = folder_.path() + "/data/spr/temp_spr.spr";
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(spr); }, 120)) << "no race\n" << zvr.Log();
    ASSERT_TRUE(OpenEditor()) << "no layout editor\n" << zvr.Log();
    ClickAt(d, 0.8f, -0.63f);   // "Clear all"
    ASSERT_TRUE(WaitForScreen(QuestionShown)) << "no question to clear the layout";
    Xdo(d, "key Return");        // yes
    ASSERT_TRUE(WaitForScreen(QuestionShown, false)) << "the question stayed";
  }

  // Shift+U opens the editor over the race; pressed again only when the
  // editor has not shown for half a minute (a race that has only just begun
  // on a loaded machine may miss the key, and a second press would close an
  // editor slow to draw).
  bool OpenEditor() {
    for (int attempt = 0; attempt < 6; ++attempt) {
      Xdo(DisplayName(), "key shift+u");
      if (WaitUntil([&] { return EditorShown(Screenshot(DisplayName())); }, 30)) return true;
    }
    return false;
  }

  // The key held for half a second.
  void HoldKey(const std::string& key) {
    Xdo(DisplayName(), "keydown " + key + " sleep 0.5 keyup " + key);
  }

  void Picture(const std::string& name, const std::vector<unsigned char>& shot) {
    WritePpm((ownFolder_ / (name + ".ppm")).string(), shot);
  }
};

TEST_F(LayoutEditorOnX11, AStartPositionSavedAsALayout) {
  // Not the first run: the intro gives the entry screen, not the wizard.
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\n"));

  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr));
  Xdo(d, "mousemove 512 384");
  // Space passes the intro once it shows; the menu follows it.
  for (int i = 0; i < 36; ++i) {   // three minutes: a program slow to take keys
    Xdo(d, "key space");
    if (zvr.WaitForLog("end of intro", 5000)) break;
  }
  ASSERT_TRUE(zvr.WaitForLog("end of intro", 1000)) << zvr.Log() << zvr.Stderr();
  // "Single player" (on a loaded machine the entry screen may come late:
  // the click is repeated; the setup screen has nothing at that point).
  // "GO" shows once the track has loaded and the own driver has joined; the
  // replay recording starts with the race.
  bool go = false;
  for (int attempt = 0; attempt < 15 && !go; ++attempt) {
    ClickAt(d, 0.475f, 0.28f);
    go = WaitUntil([&] { return GoShown(); }, 20);
  }
  ASSERT_TRUE(go) << "no GO on the setup screen\n" << zvr.Log() << zvr.Stderr();
  ClickAt(d, 0.875f, 0.915f);   // "GO"
  const std::string spr = folder_.path() + "/data/spr/temp_spr.spr";
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(spr); }, 120)) << "no race\n" << zvr.Log() << zvr.Stderr();

  ASSERT_TRUE(OpenEditor()) << "no layout editor\n" << zvr.Log();
  // The track's default layout has a start position already: cleared first.
  ClickAt(d, 0.8f, -0.63f);   // "Clear all"
  ASSERT_TRUE(WaitForScreen(QuestionShown)) << "no question to clear the layout";
  Xdo(d, "key Return");        // yes
  ASSERT_TRUE(WaitForScreen(QuestionShown, false)) << "the question stayed";
  Xdo(d, "mousemove 512 384");
  Xdo(d, "key s");
  ASSERT_TRUE(WaitForScreen(StartPositionShown)) << "no start position placed";
  ClickAt(d, 0.8f, -0.75f);   // "Save changes"
  ASSERT_TRUE(WaitForScreen(QuestionShown)) << "no name asked for the layout";
  // The entry holds the loaded layout's name, "AS1_cones": back to the code.
  Xdo(d, "key BackSpace BackSpace BackSpace BackSpace BackSpace");
  Xdo(d, "type bars");
  Xdo(d, "key Return");

  const std::string file = folder_.path() + "/data/layout/AS1_bars.lyt";
  std::vector<unsigned char> bytes;
  WaitUntil(
      [&] {
        if (std::filesystem::exists(file)) bytes = ReadWholeFile(file);
        return bytes.size() >= 20;
      },
      60);
  ASSERT_EQ(bytes.size(), 20u) << "no layout saved\n" << zvr.Log() << zvr.Stderr();
  EXPECT_EQ(std::string((const char*)bytes.data(), 6), "ZVRLYT");
  EXPECT_EQ(bytes[8] | bytes[9] << 8, 1);   // one object
  EXPECT_EQ(bytes[12 + 5], 0x80);           // a start position

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

int Pixel(float unit, int size) { return (int)((unit + 1.0f) * 0.5f * (float)size); }

// The cones' orange: red well above green, little blue.
bool Cone(const unsigned char* p) { return p[0] > 150 && p[2] < 90 && p[0] > p[1] + 40; }

int ConePixels(const std::vector<unsigned char>& shot, float x1, float y1, float x2, float y2) {
  if (shot.empty()) return 0;
  int n = 0;
  for (int py = (int)((y1 + 1.0f) * 0.5f * SCREEN_HEIGHT); py < (int)((y2 + 1.0f) * 0.5f * SCREEN_HEIGHT); ++py)
    for (int px = (int)((x1 + 1.0f) * 0.5f * SCREEN_WIDTH); px < (int)((x2 + 1.0f) * 0.5f * SCREEN_WIDTH); ++px)
      n += Cone(&shot[((size_t)py * SCREEN_WIDTH + (size_t)px) * 3]);
  return n;
}

// Seven cones placed with O in the low view, the camera having moved once
// (from then on its height chooses what the track shows): every one shows
// where it was placed, and a small move of the camera loses none of them.
TEST_F(LayoutEditorOnX11, SevenConesInTheLowViewStayThroughACameraMove) {
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\n"));
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  RaceWithAnEmptyLayout(zvr);
  if (HasFatalFailure()) return;
  // Each click once the frame before it is drawn: the buttons a click meets
  // are those of the last frame (the chalk template stands where the cone's
  // will).
  ASSERT_TRUE(ClickChangingScreen(-0.7f, -0.24f));   // the "cone" category
  ASSERT_TRUE(ClickChangingScreen(-0.8f, -0.18f));   // its template
  // The low view's move speed dragged down to 1 m/s: held arrow keys make
  // small moves however slowly the machine draws its frames.
  Xdo(d, "mousemove " + std::to_string(Pixel(-0.4f, SCREEN_WIDTH)) + " " + std::to_string(Pixel(-0.87f, SCREEN_HEIGHT)));
  Xdo(d, "mousedown 1");
  Xdo(d, "mousemove " + std::to_string(Pixel(-0.7f, SCREEN_WIDTH)) + " " + std::to_string(Pixel(-0.87f, SCREEN_HEIGHT)));
  Xdo(d, "mouseup 1");
  HoldKey("Left");   // a small move: from now on the camera's height chooses what shows
  ASSERT_TRUE(WaitForSteadyScreen(d));
  const float spots[7][2] = {{-0.1f, 0.25f}, {0.1f, 0.25f}, {0.3f, 0.25f}, {0.5f, 0.25f},
                             {0.0f, 0.45f},  {0.2f, 0.45f}, {0.4f, 0.45f}};
  // A tap shorter than a frame can go unseen on a loaded machine: O again
  // until the cone shows at the pointer (one on another is refused).
  for (const auto& spot : spots) {
    Xdo(d, "mousemove " + std::to_string((int)((spot[0] + 1.0f) * 0.5f * SCREEN_WIDTH)) + " " +
               std::to_string((int)((spot[1] + 1.0f) * 0.5f * SCREEN_HEIGHT)));
    for (int tries = 0; tries < 4; ++tries) {
      Xdo(d, "key o");
      if (WaitUntil([&] { return ConePixels(Screenshot(d), spot[0] - 0.06f, spot[1] - 0.2f, spot[0] + 0.06f,
                                            spot[1] + 0.02f) >= 15; }, 60))
        break;
    }
  }
  Xdo(d, "key c");                 // no template: no preview at the pointer
  Xdo(d, "mousemove 700 60");      // over the sky
  ASSERT_TRUE(WaitForSteadyScreen(d));
  const std::vector<unsigned char> placed = Screenshot(d);
  Picture("layouteditor_x11_cones_placed", placed);
  int total = 0;
  for (const auto& spot : spots) {
    const int n = ConePixels(placed, spot[0] - 0.06f, spot[1] - 0.2f, spot[0] + 0.06f, spot[1] + 0.02f);
    EXPECT_GE(n, 15) << "no cone at " << spot[0] << ", " << spot[1];
    total += n;
  }
  HoldKey("Right");                // a small move back
  ASSERT_TRUE(WaitForSteadyScreen(d));
  const std::vector<unsigned char> moved = Screenshot(d);
  Picture("layouteditor_x11_cones_moved", moved);
  EXPECT_GE(ConePixels(moved, -0.4f, -0.2f, 0.8f, 0.8f), total * 6 / 10) << "cones lost by the move";
  EXPECT_EQ(zvr.Log().find("Can't add more objects"), std::string::npos) << zvr.Log();
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

// A layout saved under a plain name ("walk course") is saved under the
// track configuration's code, listed by "Load layout", and loads again.
TEST_F(LayoutEditorOnX11, ALayoutSavedUnderAPlainNameIsListedAndLoads) {
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\n"));
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  RaceWithAnEmptyLayout(zvr);
  if (HasFatalFailure()) return;
  Xdo(d, "mousemove 512 384");
  Xdo(d, "key s");
  ASSERT_TRUE(WaitForScreen(StartPositionShown)) << "no start position placed";
  ClickAt(d, 0.8f, -0.75f);   // "Save changes"
  ASSERT_TRUE(WaitForScreen(QuestionShown)) << "no name asked for the layout";
  Xdo(d, "key End");
  Xdo(d, "key --repeat 20 --delay 20 BackSpace");
  Xdo(d, "type 'walk course'");
  Xdo(d, "key Return");
  const std::string file = folder_.path() + "/data/layout/AS1_walk course.lyt";
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(file); }, 60))
      << "not saved under the track's code\n" << zvr.Log();
  EXPECT_FALSE(std::filesystem::exists(folder_.path() + "/data/layout/walk course.lyt"));

  // Cleared again, then loaded from the list: the start position is back.
  ClickAt(d, 0.8f, -0.63f);   // "Clear all"
  ASSERT_TRUE(WaitForScreen(QuestionShown)) << "no question to clear the layout";
  Xdo(d, "key Return");
  ASSERT_TRUE(WaitForScreen(StartPositionShown, false)) << "the start position stayed";
  ClickAt(d, 0.8f, -0.69f);   // "Load layout" (below "Save changes")
  ClickAt(d, 0.475f, -0.92f); // sorted by name: AS1_cones, AS1_walk course
  const std::vector<unsigned char> list = Screenshot(d);
  Picture("layouteditor_x11_layout_list", list);
  ClickAt(d, 0.475f, -0.76f); // the second row
  Xdo(d, "mousemove 512 384");
  EXPECT_TRUE(WaitForScreen(StartPositionShown)) << "the layout did not load\n" << zvr.Log();
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

// An external controller asks for the free camera at a point off the track
// (the origin, 20 m up): the editor opens there, finds no track under it,
// and takes the camera to the first place of the start grid, where the car
// stood at the start; it stays open.
TEST_F(LayoutEditorOnX11, AFreeCameraRequestOffTheTrackGoesToTheFirstGridPlace) {
  OutSimListener outSim;
  InSimTestClient client;
  const int port = FreePort(true);
  ASSERT_TRUE(outSim.Ok());
  ASSERT_NE(port, 0);
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), ("First Time 0\r\nLog Messages 1\r\n" + outSim.Settings(3)).c_str()));
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {"/insim=" + std::to_string(port)}, OnScreen());
  ASSERT_TRUE(Started(zvr));
  Xdo(d, "mousemove 512 384");
  for (int i = 0; i < 36; ++i) {   // three minutes: a program slow to take keys
    Xdo(d, "key space");
    if (zvr.WaitForLog("end of intro", 5000)) break;
  }
  ASSERT_TRUE(zvr.WaitForLog("end of intro", 1000)) << zvr.Log() << zvr.Stderr();
  bool go = false;
  for (int attempt = 0; attempt < 15 && !go; ++attempt) {
    ClickAt(d, 0.475f, 0.28f);   // "Single player"
    go = WaitUntil([&] { return GoShown(); }, 20);
  }
  ASSERT_TRUE(go) << "no GO on the setup screen\n" << zvr.Log() << zvr.Stderr();
  ClickAt(d, 0.875f, 0.915f);   // "GO"
  // The car on its grid place, standing.
  OutSimRecord grid;
  ASSERT_TRUE(outSim.WaitFor(&grid, [](const OutSimRecord& r) { return r.ms > 0 && r.Speed() < 0.1f; }, 240))
      << "no race\n" << zvr.Log();

  auto next = [&](const char* tag) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      Bytes b = client.Receive(100);
      if (TagOf(b) == tag) return b;
    }
    return Bytes();
  };
  bool connected = false;
  for (int i = 0; i < 60 && !connected; ++i) {
    client.Send(port, Isi(0, 0, 0));
    client.Send(port, Tiny("VER"));
    connected = !next("VER").empty();
  }
  ASSERT_TRUE(connected) << "no InSim answer\n" << zvr.Log();
  Bytes request = CppIn(255, 255, 0x8);   // the free camera
  PutLe(&request, 12, 20 * 65536, 4);
  const float fov = 60.0f;
  memcpy(request.data() + 24, &fov, 4);
  client.Send(port, request);
  ASSERT_TRUE(WaitForScreen(EditorShown)) << "no layout editor\n" << zvr.Log();
  // The camera where the car stood (its height above the ground aside).
  bool there = false;
  Bytes camera;
  WaitUntil(
      [&] {
        client.Send(port, Tiny("SCP"));
        camera = next("CPP");
        if (camera.size() != 32) return false;
        const double dx = ((double)(int32_t)GetLe(camera, 4, 4) - grid.position[0]) / 65536.0;
        const double dy = ((double)(int32_t)GetLe(camera, 8, 4) - grid.position[1]) / 65536.0;
        there = std::sqrt(dx * dx + dy * dy) < 1.0;
        return there;
      },
      60);
  EXPECT_TRUE(there) << "camera at " << (int32_t)GetLe(camera, 4, 4) / 65536.0 << ", "
                     << (int32_t)GetLe(camera, 8, 4) / 65536.0 << "; the car stood at " << grid.position[0] / 65536.0
                     << ", " << grid.position[1] / 65536.0 << "\n" << zvr.Log();
  EXPECT_TRUE(EditorShown(Screenshot(d))) << "the editor closed\n" << zvr.Log();
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace

// The distance measure (D with the pointer on the ground) stands a black
// stick topped by a black disc where the pointer is, whatever light the
// track's sky gives: what the measure adds to the screen there is black.
TEST_F(LayoutEditorOnX11, TheMeasureStickIsBlack) {
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\n"));
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  RaceWithAnEmptyLayout(zvr);
  if (HasFatalFailure()) return;
  Xdo(d, "mousemove " + std::to_string(Pixel(0.0f, SCREEN_WIDTH)) + " " + std::to_string(Pixel(0.0f, SCREEN_HEIGHT)));
  ASSERT_TRUE(WaitForSteadyScreen(d));
  const std::vector<unsigned char> before = Screenshot(d);
  // The stick rises from the ground under the pointer: a narrow box above it.
  const int x1 = Pixel(-0.04f, SCREEN_WIDTH), x2 = Pixel(0.04f, SCREEN_WIDTH);
  const int y1 = Pixel(-0.5f, SCREEN_HEIGHT), y2 = Pixel(0.02f, SCREEN_HEIGHT);
  // Pixels of the box changed from the screen before the measure, and of
  // them those that are black.
  auto changes = [&](const std::vector<unsigned char>& shot, int* black) {
    int changed = 0;
    *black = 0;
    if (shot.size() != before.size()) return 0;
    for (int py = y1; py < y2; ++py)
      for (int px = x1; px < x2; ++px) {
        const size_t at = ((size_t)py * SCREEN_WIDTH + (size_t)px) * 3;
        int most = 0, apart = 0;
        for (int c = 0; c < 3; ++c) {
          most = std::max(most, (int)shot[at + c]);
          apart = std::max(apart, std::abs(shot[at + c] - before[at + c]));
        }
        if (apart > 24) {
          ++changed;
          *black += most <= 20;
        }
      }
    return changed;
  };
  int black = 0;
  bool shown = false;
  for (int tries = 0; tries < 3 && !shown; ++tries) {   // a tap lost on a loaded machine
    Xdo(d, "key d");
    shown = WaitUntil([&] { return changes(Screenshot(d), &black) >= 30; }, 60);
  }
  ASSERT_TRUE(shown) << "no measure stick at the pointer";
  ASSERT_TRUE(WaitForSteadyScreen(d));
  const std::vector<unsigned char> measured = Screenshot(d);
  Picture("layouteditor_x11_measure", measured);
  const int changed = changes(measured, &black);
  EXPECT_GE(changed, 30);
  EXPECT_GE(black * 10, changed * 9) << black << " of " << changed << " changed pixels black";
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}
