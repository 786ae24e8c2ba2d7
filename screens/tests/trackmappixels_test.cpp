// The track map on the two menu pages that show it, on a real OpenGL device
// (SDL's offscreen driver, Mesa), through each page's own drawing: the
// track screen's step with its buttons drawn after it, and the setup
// screen's preview. The road of a ring track shows all round the ring at
// the page's place for the map, and the ring's middle stays clear.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "graphics/frameclear.h"
#include "graphics/madetextures.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "race/racesettings.h"
#include "race/tests/racetest.h"
#include "screens/setuppreview.h"
#include "screens/setupscreen.h"
#include "screens/trackselect.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/kitfont.h"
#include "ui/buttons.h"
#include "world/path.h"
#include "world/world.h"

namespace {

constexpr float PI_F = 3.14159265358979f;

class TrackMapPixels : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    ASSERT_TRUE(LoadKitFont());
    InitNamedColours();
    UseFreshRealGraphics();
    ASSERT_TRUE(OpenHiddenDevice(&window_, {.width = 320, .height = 240, .renderSize = true}));
    ASSERT_EQ(CreateSpecialTextures(), 1);
    // A ring road of 64 nodes, 50 m round the origin and 16 m wide, centred
    // and sized as a prepared path is.
    path_.nodeCount = 64;
    path_.nodes = new PathNode[64];
    path_.flags = PATH_CLOSED | PATH_TIMING;
    for (int i = 0; i < 64; ++i) {
      const float t = 2.0f * PI_F * (float)i / 64.0f;
      PathNode& n = path_.nodes[i];
      n.position = {MetresToFixed(50.0f * std::cos(t)), MetresToFixed(50.0f * std::sin(t)), 0};
      n.direction[0] = -std::sin(t);
      n.direction[1] = std::cos(t);
      n.leftLimit = -8.0f;
      n.rightLimit = 8.0f;
      n.distance = 2.0f * PI_F * 50.0f * (float)i / 64.0f;
    }
    path_.centre = {0, 0, 0};
    path_.radius = MetresToFixed(60.0f);
    world_.currentPath = &path_;
    CurrentWorld = &world_;
    snprintf(RaceTrackName, sizeof RaceTrackName, "Ashgrove");
    SkipDrawing = 0;
    ResetButtonList();
  }
  void TearDown() override {
    world_.currentPath = nullptr;
    CurrentWorld = nullptr;
    ClearButtons();
    CloseHiddenDevice(window_);
    FreeFont();
    RaceTest::TearDown();
  }
  template <class Draw>
  std::vector<uint32_t> Frame(Draw draw) {
    RenderEngine::BeginScene();
    RenderEngine::Clear(0xFF0000FFu, 1, 1);
    draw();
    RenderEngine::EndScene();
    std::vector<uint32_t> pixels((size_t)ScreenWidth * ScreenHeight);
    EngineDevice->ReadPixels(0, 0, ScreenWidth, ScreenHeight, pixels.data());
    return pixels;
  }
  uint32_t At(const std::vector<uint32_t>& p, float x, float y) const {
    const int px = (int)((x + 1.0f) * 0.5f * (float)ScreenWidth), py = (int)((y + 1.0f) * 0.5f * (float)ScreenHeight);
    return p[(size_t)py * ScreenWidth + px] & 0xFFFFFFu;
  }
  TrackPath path_;
  World world_;
  void* window_ = nullptr;
};

TEST_F(TrackMapPixels, EachMenuPageShowsTheRoadAtItsMapsPlace) {
  const float a = (float)ScreenWidth / (float)ScreenHeight;
  struct Place {
    const char* page;
    float x, y, size;
  };
  const Place places[] = {{"track screen", -0.9f, -0.2f, 0.3f}, {"setup screen", 0.6f, 0.0f, 0.2f}};
  for (const Place& place : places) {
    const bool track = place.page == places[0].page;
    TrackPage* page = track ? static_cast<TrackPage*>(OpenTrackScreen(nullptr)) : nullptr;
    SetupScreenPage screen{};
    const std::vector<uint32_t> p = Frame([&] {
      if (track) {
        ClearButtons();
        GameState = GAME_MENUS;
        ASSERT_EQ(TrackScreenStep(page), page);
        DrawInterfaceOverlay();
      } else {
        DrawSetupPreview(&screen);
      }
    });
    // White at half opacity over the blue: half white, half blue.
    const float cx = place.x + place.size, cy = place.y + a * place.size, side = place.size * 50.0f / 60.0f;
    const float points[4][2] = {{cx - side, cy}, {cx + side, cy}, {cx, cy - a * side}, {cx, cy + a * side}};
    for (const auto& pt : points) {
      const uint32_t got = At(p, pt[0], pt[1]);
      const int r = (int)(got >> 16), g = (int)((got >> 8) & 255), b = (int)(got & 255);
      EXPECT_TRUE(std::abs(r - 0x80) <= 3 && std::abs(g - 0x80) <= 3 && b == 255)
          << place.page << " at " << pt[0] << ", " << pt[1] << ": " << std::hex << got;
    }
    EXPECT_EQ(At(p, cx, cy - 0.3f * a * place.size), 0x0000FFu) << place.page << ": inside the ring";
    if (page) {
      page->Close();
      EXPECT_EQ(TrackScreenStep(page), nullptr);
    }
  }
}

}  // namespace
