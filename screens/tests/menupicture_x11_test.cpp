// The program behind its first page: zvr on an X server of the test's own,
// full screen at 1024 x 768, shows the menu picture of the page that holds
// the input focus, cut to the screen's 4:3 shape.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tools/testing/x11session.h"

namespace {

// Grey of the root window's pixel.
int Grey(XImage* image, int x, int y) { return (int)(XGetPixel(image, x, y) & 0xFF); }

class MenuPictureOnX11 : public ZvrOnX11 {
 protected:
  bool UsesXdotool() const override { return false; }
};

TEST_F(MenuPictureOnX11, TheIntroShowsItsPictureCutToTheScreen) {
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), nullptr));
  // A vertical grey ramp, black at the top and white at the bottom.
  const int side = 512;
  std::vector<unsigned char> ramp((size_t)side * side * 3);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      for (int c = 0; c < 3; ++c) ramp[((size_t)y * side + x) * 3 + c] = (unsigned char)(y * 255 / (side - 1));
  for (const char* name : {"intro", "entry"})
    ASSERT_EQ(WriteJpeg(folder_.path() + "/data/pic/bkg_" + name + ".jpg", side, side, ramp.data(), 95), 1);

  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr));

  Display* display = XOpenDisplay(DisplayName().c_str());
  ASSERT_NE(display, nullptr);
  Window root = DefaultRootWindow(display);
  // Rows 0, 384 and 767 show the ramp at 12.5 %, 50 % and 87.5 % of its height.
  const int rows[3] = {0, 384, 767};
  const double expected[3] = {0.125 * 255, 0.5 * 255, 0.875 * 255};
  int grey[3] = {0, 0, 0};
  bool seen = false;
  for (int attempt = 0; attempt < 100 && !seen; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XImage* image = XGetImage(display, root, 0, 0, 1024, 768, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // Column 1000 lies right of the main menu's rows and logo.
    for (int i = 0; i < 3; ++i) grey[i] = Grey(image, 1000, rows[i]);
    XDestroyImage(image);
    seen = true;
    for (int i = 0; i < 3; ++i) seen = seen && std::abs(grey[i] - expected[i]) <= 6;
  }
  XCloseDisplay(display);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(grey[i], expected[i], 6) << "row " << rows[i];
  EXPECT_EQ(zvr.Log().find("Can't"), std::string::npos) << zvr.Log();
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
