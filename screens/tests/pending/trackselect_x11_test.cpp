// Every built-in track as a user picks it: zvr on an X server of the test's
// own, clicked with xdotool. From the setup screen "Track" opens the track
// screen; each track chosen there loads and lists its configurations and
// weathers; back on the setup screen an AI driver is added and "GO" starts
// a race, whose replay recording names the track; Escape and "end race"
// lead back to the setup screen for the next track.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "net/sessionhelpers.h"
#include "tools/testing/x11session.h"

namespace {

constexpr int WIDTH = 1024, HEIGHT = 768;

int PixelX(float x) { return (int)((x + 1.0f) * 0.5f * WIDTH); }
int PixelY(float y) { return (int)((y + 1.0f) * 0.5f * HEIGHT); }

// The point in screen units shows a colour the test accepts.
bool PixelIs(const std::string& display, float x, float y, bool (*accepts)(const unsigned char* rgb)) {
  const std::vector<unsigned char> shot = Screenshot(display);
  return !shot.empty() && accepts(&shot[((size_t)PixelY(y) * WIDTH + PixelX(x)) * 3]);
}

// The green of the "GO" button.
bool Green(const unsigned char* p) { return p[1] > p[0] + 60 && p[1] > p[2] + 60; }
// A row's grey box, lighter than the screen's background.
bool RowBox(const unsigned char* p) { return p[0] > 100 && p[1] > 100 && p[2] > 100; }

std::string TrackInRecording(const std::string& spr) {
  const std::vector<unsigned char> bytes = ReadWholeFile(spr);
  if (bytes.size() < 64) return "";
  std::string text((const char*)bytes.data() + 32, 32);
  return text.substr(0, text.find('\0'));
}

class TrackSelectOnX11 : public ZvrOnX11 {};

TEST_F(TrackSelectOnX11, EachTrackChosenOnTheTrackScreenRaces) {
  // Not the first run: the intro gives the entry screen, not the wizard.
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\n"));
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr, 120000));
  ASSERT_TRUE(PassIntro(zvr, 120000));
  const std::string spr = folder_.path() + "/data/spr/temp_spr.spr";
  auto waitFor = [&](float x, float y, bool (*accepts)(const unsigned char*), int seconds) {
    return WaitUntil([&] { return PixelIs(d, x, y, accepts); }, seconds);
  };
  // "Single player" (repeated: on a loaded machine the entry screen may
  // come late); "GO" shows once the track has loaded and the own driver
  // has joined.
  bool go = false;
  for (int attempt = 0; attempt < 6 && !go; ++attempt) {
    ClickAt(d, 0.475f, 0.28f);
    go = waitFor(0.875f, 0.915f, Green, 30);
  }
  ASSERT_TRUE(go) << "no GO on the setup screen\n" << zvr.Log() << zvr.Stderr();

  // Ashgrove is loaded at first: it comes after the others.
  const int order[AvailableTrackCount] = {1, 2, 4, 5, 6, 0, 3};
  for (int track : order) {
    const std::string name = TrackNames[track];
    SCOPED_TRACE(name);
    // The track screen, then the track's row in its list.
    ClickAt(d, 0.8f, 0.72f);   // "Track"
    ASSERT_TRUE(waitFor(0.48f, -0.63f, RowBox, 60)) << "no track screen\n" << zvr.Log();
    ClickAt(d, 0.7f, -0.63f + 0.06f * (float)track);
    // While the track changes the configurations are not listed; once it is
    // over they are (the first one's box, left of its text).
    auto listed = [&] { return PixelIs(d, -0.37f, -0.63f, RowBox); };
    ASSERT_TRUE(WaitUntil([&] { return !listed(); }, 30)) << "the change did not start\n" << zvr.Log();
    ASSERT_TRUE(WaitUntil(listed, 180)) << "no configurations\n" << zvr.Log();
    ClickAt(d, -0.87f, 0.91f);   // OK
    // The own driver joins on the new track; "add AI driver", and the
    // grid's second row once the AI's join came back.
    ASSERT_TRUE(waitFor(0.875f, 0.915f, Green, 120)) << "no GO\n" << zvr.Log();
    ClickAt(d, -0.7f, -0.45f);   // "add AI driver"
    ASSERT_TRUE(waitFor(-0.88f, -0.15f, RowBox, 60)) << "no AI driver on the grid\n" << zvr.Log();
    std::filesystem::remove(spr);
    ClickAt(d, 0.875f, 0.915f);   // "GO"
    EXPECT_TRUE(WaitUntil([&] { return TrackInRecording(spr) == name; }, 120))
        << "no race recorded on the track: " << TrackInRecording(spr) << "\n"
        << zvr.Log();
    // Escape, "end race": the setup screen again.
    bool back = false;
    for (int attempt = 0; attempt < 4 && !back; ++attempt) {
      Xdo(d, "key Escape");
      std::this_thread::sleep_for(std::chrono::seconds(3));
      ClickAt(d, -0.87f, 0.91f);
      back = waitFor(0.875f, 0.915f, Green, 30);
    }
    ASSERT_TRUE(back) << "no setup screen after the race\n" << zvr.Log();
  }
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(120000), 0) << zvr.Stderr();
}

}  // namespace
