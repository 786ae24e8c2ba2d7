// The render engine started for a test: on the recording device, which keeps
// every call for the test to read, or on a real OpenGL device behind a hidden
// window (SDL's offscreen driver, Mesa), whose pixels the test reads back.
// Each start returns the first step that failed, for ASSERT_TRUE. Last, a
// material made from a picture in memory, for tests that draw their own.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/app.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "platform/drawwindow.h"
#include "platform/graphicsdevice.h"
#include "platform/recordinggraphics.h"

// The recording device, cleared of what an earlier test recorded, with the
// engine's globals back to their start.
inline void UseFreshRecordingGraphics() {
  SysUseRecordingGraphics(true);
  SysResetRecordingGraphics();
  ResetRenderEngineGlobals();
}

// The engine's device on whichever graphics system is in use, with no window.
inline ::testing::AssertionResult StartWindowlessDevice() {
  if (RenderEngine::PreInit(nullptr, 1, -1, 0, 0, 0) != 0) return ::testing::AssertionFailure() << "PreInit failed";
  if (RenderEngine::CreateDevice(nullptr, 1, 0) != 0) return ::testing::AssertionFailure() << "CreateDevice failed";
  return ::testing::AssertionSuccess();
}

// Both of the above, one after the other.
inline ::testing::AssertionResult OpenRecordingDevice() {
  UseFreshRecordingGraphics();
  return StartWindowlessDevice();
}

// The engine stopped and the graphics system back to the real one.
inline void CloseRecordingDevice() {
  ResetRenderEngineGlobals();
  SysUseRecordingGraphics(false);
}

// The real graphics system (OpenGL), with the engine's globals back to their start.
inline void UseFreshRealGraphics() {
  SysUseRecordingGraphics(false);
  ResetRenderEngineGlobals();
}

struct HiddenDevice {
  int width = 0, height = 0;
  int useHaze = -1;          // as the engine's start takes it
  bool renderSize = false;   // RenderWidth and RenderHeight set to the window's size as well
};

// A hidden window of the given size and the engine's device on it; the
// screen size (and, when asked, the render size) is the window's.
inline ::testing::AssertionResult OpenHiddenDevice(void** window, const HiddenDevice& d) {
  *window = SysCreateHiddenDrawWindow(d.width, d.height);
  if (!*window) return ::testing::AssertionFailure() << "no hidden window";
  if (RenderEngine::PreInit(*window, 1, -1, d.useHaze, 0, 0) != 0)
    return ::testing::AssertionFailure() << "PreInit failed";
  ScreenWidth = d.width;
  ScreenHeight = d.height;
  if (d.renderSize) {
    RenderWidth = d.width;
    RenderHeight = d.height;
  }
  if (RenderEngine::CreateDevice(*window, 1, 0) != 0) return ::testing::AssertionFailure() << "CreateDevice failed";
  return ::testing::AssertionSuccess();
}

// The engine stopped and the hidden window gone.
inline void CloseHiddenDevice(void* window) {
  ResetRenderEngineGlobals();
  SysDestroyHiddenDrawWindow(window);
}

// A lit material of the given name whose texture, one level only, is a
// square RGBA picture held in memory.
inline Material* MaterialFromPicture(const char* name, int side, std::vector<uint8_t>& rgba) {
  MemoryImageSide = side;
  MemoryImage = rgba.data();
  TextureNoMips = 1;
  Material* m = GetMaterial(name, 0, 0, 1, 0, nullptr);
  TextureNoMips = 0;
  MemoryImageSide = 0;
  MemoryImage = nullptr;
  return m;
}
