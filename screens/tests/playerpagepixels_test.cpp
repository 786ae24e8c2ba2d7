// The player page's driver preview on a real OpenGL device (SDL's offscreen
// driver, Mesa), with the kit's figures and helmet model and two helmet
// skins in data\skins: the figure covers pixels round the middle of the
// screen, another figure gives another picture there, another skin changes
// the head only, and the view and field of view the caller had are back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/profile.h"
#include "graphics/frameclear.h"
#include "scene/helmet.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "platform/graphicsdevice.h"
#include "race/previews.h"
#include "race/raceview.h"
#include "screens/playerpage.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/humanwriter.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/pixelcheck.h"
#include "tools/testing/testutil.h"
#include "ui/buttons.h"
#include "ui/popups.h"
#include "world/humans.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace playerpagepixels_tests {

namespace {

constexpr int W = 320, H = 240;
constexpr uint32_t BACKGROUND = 0xFF000040u;

class PlayerPreviewPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildTrigTables();
    ResetIdentityFrame();
    InitNamedColours();
    UseFreshRealGraphics();
    SetConfigDefaults();
    RunMode = RUN_NORMAL;
    for (const char* f : {"data/hmn", "data/move", "data/skins", "data/misc", "data/language"})
      std::filesystem::create_directories(f);
    std::string error;
    ASSERT_EQ(WriteDefaultFigures("data", {"SALOON"}, &error), 1) << error;
    ASSERT_EQ(WriteHelmetModel("data/hmn/helmet.qze", &error), 1) << error;
    std::vector<unsigned char> red(16 * 16 * 3);
    for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
    ASSERT_EQ(WriteJpeg("data/skins/HEL_DEFAULT.jpg", 16, 16, red.data(), 95), 1);
    std::vector<unsigned char> green(16 * 16 * 3);
    for (size_t i = 1; i < green.size(); i += 3) green[i] = 255;
    ASSERT_EQ(WriteJpeg("data/skins/HEL_GREEN.jpg", 16, 16, green.data(), 95), 1);
    ASSERT_TRUE(OpenHiddenDevice(&window, {.width = W, .height = H, .renderSize = true}));
    ASSERT_EQ(HumanSystem::Load(&Humans, nullptr), 1);
    LoadHelmetModel();
    ASSERT_NE(HelmetMeshes[0], nullptr);
    const FixedVector position = {10 * FIXED_ONE, 10 * FIXED_ONE, 3 * FIXED_ONE};
    const float light[3] = {0.5f, -1.0f, 2.0f};
    CreateView(&PreviewView, position, {43691, 43691, 21845}, 1.0f, 10.0f, light);
    SetColour(&PreviewView.ground, Config.ground[0], Config.ground[1], Config.ground[2]);
    SetColour(&PreviewView.skyHigh, Config.skyHigh[0], Config.skyHigh[1], Config.skyHigh[2]);
    SetupViewLighting();
    ResetPlayerProfile();
    memset(LocalPlayer.name, 0, sizeof LocalPlayer.name);
    strcpy(LocalPlayer.name, "Al");
    for (MessageLine& line : CurrentLines) line.text[0] = 0;
  }
  void TearDown() override {
    if (CurrentPlayerPage) {
      CurrentPlayerPage->Close();
      PlayerPageStep(CurrentPlayerPage);
    }
    HumanSystem::Free(&Humans);
    FreeHelmetModel();
    CurrentView = nullptr;
    CloseHiddenDevice(window);
  }

  template <class Draw>
  std::vector<uint32_t> Picture(Draw draw) {
    RenderEngine::Clear(BACKGROUND, 1, 1);
    draw();
    RenderEngine::FlushWorldBatch();
    std::vector<uint32_t> pixels((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, pixels.data());
    return pixels;
  }
  std::vector<uint32_t> Picture() { return Picture(DrawPlayerPreview); }

  const std::filesystem::path start = std::filesystem::current_path();   // where a failed picture goes
  TempFolder folder;
  void* window = nullptr;
};

// Pixels of the right of the screen above the figure's arrows (where the
// figure stands) that differ between two pictures, and those outside it.
struct Difference {
  int inside = 0, outside = 0;
};
Difference Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  Difference d;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const size_t i = (size_t)(y * W + x);
      if ((a[i] & 0xFFFFFFu) == (b[i] & 0xFFFFFFu)) continue;
      const bool middle = x >= 7 * W / 10 && y >= H / 5 && y < 3 * H / 4;
      ++(middle ? d.inside : d.outside);
    }
  return d;
}

TEST_F(PlayerPreviewPixels, FigureAndHelmetDrawInThePreviewAndTheCallersViewComesBack) {
  const int man = HumanSystem::FindFirstFigure(&Humans, 0);
  const int woman = HumanSystem::FindFirstFigure(&Humans, 1);
  ASSERT_LT(man, Humans.figureCount);
  ASSERT_LT(woman, Humans.figureCount);
  PlayerProfile.driverFigure = man;
  OpenPlayerPage(nullptr, 0);
  ASSERT_NE(CurrentPlayerPage, nullptr);

  std::vector<uint32_t> empty((size_t)W * H, BACKGROUND);
  View caller;
  const float sun[3] = {0, 0, 1};
  CreateView(&caller, {0, 0, 0}, {0, 65536, 0}, 1.0f, 1.0f, sun);
  FovTangent = 0.75f;
  const std::vector<uint32_t> first = Picture();
  EXPECT_EQ(CurrentView, &caller);
  EXPECT_EQ(FovTangent, 0.75f);

  const Difference figure = Compare(first, empty);
  EXPECT_GT(figure.inside, 1000);
  EXPECT_EQ(figure.outside, 0);
  // The helmet's skin was found in data\skins.
  for (const MessageLine& line : CurrentLines) EXPECT_EQ(strstr(line.text, "Can't open"), nullptr) << line.text;

  // Another helmet skin changes the head only.
  PlayerHelmetChosen(CurrentPlayerPage, "HEL_GREEN", 0);
  const std::vector<uint32_t> green = Picture();
  int head = 0;
  for (size_t i = 0; i < green.size(); ++i) {
    if ((green[i] & 0xFFFFFFu) == (first[i] & 0xFFFFFFu)) continue;
    ++head;
    EXPECT_NE(first[i] & 0xFFFFFFu, BACKGROUND & 0xFFFFFFu) << "outside the figure at " << i % W << "," << i / W;
    const uint32_t p = green[i];
    EXPECT_GT((p >> 8) & 255, (p >> 16) & 255) << "not the green skin at " << i % W << "," << i / W;
  }
  EXPECT_GT(head, 10);   // the figure stands further off to the side
  EXPECT_LT(head, figure.inside / 4);
  strcpy(PlayerProfile.helmetName, "DEFAULT");

  PlayerProfile.driverFigure = woman;
  RebuildPlayerPreviewGraphics();
  const std::vector<uint32_t> second = Picture();
  const Difference other = Compare(first, second);
  EXPECT_GT(other.inside, 100);
  EXPECT_EQ(other.outside, 0);
  if (HasFailure()) {
    WritePpm((start / "playerpreview_first.ppm").string(), first, W, H);
    WritePpm((start / "playerpreview_green.ppm").string(), green, W, H);
    WritePpm((start / "playerpreview_second.ppm").string(), second, W, H);
  }
}

// The figure stands in the page's free space on the right, above its
// arrows, clear of every row: none of its pixels falls inside a Button of
// the page, as a tab of the options screen (the wheel's rows, the longest
// list) and as the first start's form (a figure over the middle column hid
// the "Brake help" value).
TEST_F(PlayerPreviewPixels, TheFigureStandsClearOfThePagesButtons) {
  Config.controlType = 1;
  PlayerProfile.shiftType = 1;
  for (const int firstStart : {0, 1}) {
    SCOPED_TRACE(firstStart);
    OpenPlayerPage(nullptr, firstStart);
    ASSERT_NE(CurrentPlayerPage, nullptr);
    const std::vector<uint32_t> p = Picture([] {
      ClearButtons();
      PlayerPageStep(CurrentPlayerPage);
    });
    const ScreenFrame f{p, W, H};
    auto figure = [&](float x1, float y1, float x2, float y2) {
      int n = 0;
      for (int y = f.Py(y1); y < f.Py(y2); ++y)
        for (int x = f.Px(x1); x < f.Px(x2); ++x) n += (p[(size_t)y * W + x] & 0xFFFFFFu) != (BACKGROUND & 0xFFFFFFu);
      return n;
    };
    ASSERT_GT(figure(-1, -1, 1, 1), 1000);
    bool brakeHelp = false;
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      brakeHelp = brakeHelp || b.Value.As<int>() == &PlayerProfile.brakeHelp[1];
      EXPECT_EQ(figure(b.X1, b.Y1, b.X2, b.Y2), 0)
          << "button " << i << " (" << b.X1 << ", " << b.Y1 << ")-(" << b.X2 << ", " << b.Y2 << ")";
    }
    EXPECT_EQ(brakeHelp, !firstStart);
    if (HasFailure()) WritePpm((start / "playerpreview_page.ppm").string(), p, W, H);
    CurrentPlayerPage->Close();
    PlayerPageStep(CurrentPlayerPage);
  }
}

// Over the menus' plain background the page draws its figure as it steps;
// over the race's own background it leaves the figure to the race, which
// draws it once after its scene. A page that closes takes a waiting drawing
// with it.
TEST_F(PlayerPreviewPixels, OverTheRaceTheFigureWaitsForTheRacesScene) {
  OpenPlayerPage(nullptr, 0);
  ASSERT_NE(CurrentPlayerPage, nullptr);
  const std::vector<uint32_t> empty((size_t)W * H, BACKGROUND);
  auto step = [] {
    ClearButtons();
    PlayerPageStep(CurrentPlayerPage);
  };

  EXPECT_GT(Compare(Picture(step), empty).inside, 1000);
  EXPECT_EQ(PendingSceneCallback, nullptr);

  PushBackgroundMode(2);
  EXPECT_EQ(Compare(Picture(step), empty).inside, 0);
  ASSERT_NE(PendingSceneCallback, nullptr);
  EXPECT_GT(Compare(Picture(RunPendingSceneCallback), empty).inside, 1000);
  EXPECT_EQ(PendingSceneCallback, nullptr);
  EXPECT_EQ(Compare(Picture(RunPendingSceneCallback), empty).inside, 0);   // once

  step();
  ASSERT_NE(PendingSceneCallback, nullptr);
  CurrentPlayerPage->Close();
  PlayerPageStep(CurrentPlayerPage);
  EXPECT_EQ(CurrentPlayerPage, nullptr);
  EXPECT_EQ(PendingSceneCallback, nullptr);
  PopBackgroundMode();
}

// A popup over the page (the first start's name entry) covers it: the figure
// is not drawn through the popup's translucent box.
TEST_F(PlayerPreviewPixels, TheFigureWaitsWhileAPopupCoversThePage) {
  InstallPopups();
  OpenPlayerPage(nullptr, 1);
  ASSERT_NE(CurrentPlayerPage, nullptr);
  const std::vector<uint32_t> empty((size_t)W * H, BACKGROUND);
  auto step = [] {
    ClearButtons();
    PlayerPageStep(CurrentPlayerPage);
  };
  EXPECT_GT(Compare(Picture(step), empty).inside, 1000);
  ShowTextEntryBox(CurrentPlayerPage, nullptr, "Enter new name for player : Al", 24, 0, "Al", 0, 1);
  ASSERT_NE(CurrentPlayerPage->Child, nullptr);
  EXPECT_EQ(Compare(Picture(step), empty).inside, 0);
  CurrentPlayerPage->DropChild();
  EXPECT_GT(Compare(Picture(step), empty).inside, 1000);
}

}  // namespace

}  // namespace playerpagepixels_tests
