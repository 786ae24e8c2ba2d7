// One main-loop frame of a page on a real OpenGL device (SDL's offscreen
// driver, Mesa) with the kit's font and frame pictures, read back: Buttons,
// boxes and message lines put the colours they should where they should.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/font.h"
#include "graphics/renderengine.h"
#include "platform/clock.h"
#include "platform/drawwindow.h"
#include "platform/graphicsdevice.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/interfacerig.h"
#include "tools/testing/pixelcheck.h"
#include "tools/testing/testutil.h"
#include "ui/buttons.h"
#include "ui/messagelines.h"
#include "ui/interfacecolours.h"
#include "ui/pages.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace interfacepixels_tests {

namespace {

constexpr int W = 320, H = 240;
constexpr uint32_t CLEAR = 0xFF406080u;

std::vector<uint32_t> Frame((size_t)W * H);
void ReadFrame(void*) { EngineDevice->ReadPixels(0, 0, W, H, Frame.data()); }

Page* TestStep(Page* page) {
  // The page's own clear, so that translucent boxes show over a colour.
  RenderEngine::Clear(CLEAR, 1, 1);
  AddButton(page, -1.0f, -1.0f, 1.0f, -0.83f, 0, "TITLE", 0, 0, BT_TITLE, &InterfaceColours.TitleGrey, nullptr);
  AddButton(page, -0.8f, 0.2f, -0.2f, 0.6f, 0, "OK", 0, 0, BT_BIG, &InterfaceColours.ButtonGreen, nullptr);
  AddButton(page, 0.2f, 0.2f, 0.8f, 0.6f, 0, "", 0, 0, BT_TEXT, &InterfaceColours.TextUnselected, nullptr);
  return page;
}

int Px(float x) { return (int)((x + 1.0f) * (W / 2)); }
int Py(float y) { return (int)((y + 1.0f) * (H / 2)); }
uint32_t At(float x, float y) { return Frame[(size_t)Py(y) * W + (size_t)Px(x)]; }

TEST(InterfacePixels, OneFrameOfAPage) {
  TempFolder folder;
  void* window = nullptr;
  ASSERT_TRUE(StartInterfaceOnHiddenDevice(folder.path(), W, H, &window));
  TextScale = 1.0f;

  Page page;
  page.Init(nullptr, TestStep, Page::DefaultKey, nullptr, 1);
  RootPage = &page;
  AddMessage("A message line", &ColourWhite);
  FrameHook = ReadFrame;
  RunMainLoopFrame();
  FrameHook = nullptr;
  RootPage = nullptr;

  const InterfaceColoursRecord& ic = InterfaceColours;
  const double clear[3] = {0x40, 0x60, 0x80};
  // Inside the big Button, away from its text: its own colour.
  EXPECT_TRUE(PixelNear(At(-0.72f, 0.4f), ic.ButtonGreen.r, ic.ButtonGreen.g, ic.ButtonGreen.b));
  // Inside the box: "Button Col" at the button opacity over the clear colour.
  const double a = 102.0 / 255.0;
  EXPECT_TRUE(PixelNear(At(0.5f, 0.4f), BlendOver(ic.ButtonCol.r, a, 0x40), BlendOver(ic.ButtonCol.g, a, 0x60),
                        BlendOver(ic.ButtonCol.b, a, 0x80)));
  // The message line's backing box, above its glyphs: black at 0x70.
  const double m = 0x70 / 255.0;
  EXPECT_TRUE(
      PixelNear(Frame[(size_t)(Py(MESSAGE_LINES_TOP) + 1) * W + 3], BlendOver(0, m, 0x40), BlendOver(0, m, 0x60),
                BlendOver(0, m, 0x80)));
  // Beyond the line's box the clear colour.
  EXPECT_TRUE(PixelNear(Frame[(size_t)(Py(MESSAGE_LINES_TOP) + 1) * W + W - 4], clear[0], clear[1], clear[2]));
  // The title tab is black; its glyphs are not.
  int glyphPixels = 0, tabPixels = 0;
  for (int y = Py(-0.99f); y < Py(-0.84f); ++y)
    for (int x = Px(-0.99f); x < Px(-0.7f); ++x) {
      uint32_t p = Frame[(size_t)y * W + (size_t)x] & 0xFFFFFFu;
      if (p == 0) ++tabPixels;
      else ++glyphPixels;
    }
  EXPECT_GT(glyphPixels, 20);
  EXPECT_GT(tabPixels, 20);
  EXPECT_TRUE(PixelNear(At(-0.99f, -0.85f), 0, 0, 0));

  if (::testing::Test::HasFailure()) {
    std::string path = std::string(ZVR_BINARY_DIR) + "/Testing/Temporary/interface_frame.ppm";
    WritePpm(path, Frame, W, H);
    ADD_FAILURE() << "the frame is in " << path;
  }
  StopInterfaceOnHiddenDevice(window);
}

}  // namespace

}  // namespace interfacepixels_tests
