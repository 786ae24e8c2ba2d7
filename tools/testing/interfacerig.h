// The interface on a real OpenGL device (SDL's offscreen driver, Mesa) for a
// test that reads its frames back: the kit's data in the test's folder, the
// interface's globals at their start, the kit's font, and the device on a
// hidden window of the test's size with its special textures.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/font.h"
#include "graphics/madetextures.h"
#include "platform/clock.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/testkit.h"
#include "tools/testing/devicerig.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"

// The fake clock at one second; fresh app, window, button and message
// globals; the default settings, texts, and named and interface colours.
inline void StartInterfaceTest() {
  SysUseFakeClock(true, 1000);
  ResetAppGlobals();
  ResetWindowGlobals();
  ResetButtonList();
  ResetMessageLines();
  SetConfigDefaults();
  ResetTranslations();
  InitNamedColours();
  ReadInterfaceColours();
}

inline ::testing::AssertionResult StartInterfaceOnHiddenDevice(const std::string& folder, int width, int height,
                                                               void** window) {
  std::string error;
  if (WriteTestKit(folder, &error) != 1) return ::testing::AssertionFailure() << "no data kit: " << error;
  StartInterfaceTest();
  if (LoadFont("data\\abc\\abc.abc") != 1) return ::testing::AssertionFailure() << "no font";
  UseFreshRealGraphics();
  const ::testing::AssertionResult opened =
      OpenHiddenDevice(window, {.width = width, .height = height, .renderSize = true});
  if (!opened) return opened;
  if (CreateSpecialTextures() != 1) return ::testing::AssertionFailure() << "no special textures";
  return ::testing::AssertionSuccess();
}

// The device, the font and the fake clock let go again.
inline void StopInterfaceOnHiddenDevice(void* window) {
  CloseHiddenDevice(window);
  FreeFont();
  SysUseFakeClock(false);
}
