// The adapter queries of a graphics system that keeps a list of adapters,
// each with its identifier, desktop mode and modes, shared by the OpenGL
// system and the recording one: Self::Find(i) gives adapter i, or null when
// there is none.
#pragma once
#include <cstddef>

#include "platform/graphicsdevice.h"

template <class Self>
class GfxAdapterListSystem : public GfxSystem {
 public:
  int AdapterIdentifier(int i, GfxAdapterIdentifier* out) override {
    if (!Found(i)) return GFX_FAILED;
    *out = Found(i)->identifier;
    return GFX_OK;
  }
  int AdapterModeCount(int i) override { return Found(i) ? (int)Found(i)->modes.size() : 0; }
  int AdapterMode(int i, int index, GfxDisplayMode* out) override {
    if (index < 0 || index >= AdapterModeCount(i)) return GFX_FAILED;
    *out = Found(i)->modes[(size_t)index];
    return GFX_OK;
  }
  int AdapterDisplayMode(int i, GfxDisplayMode* out) override {
    if (!Found(i)) return GFX_FAILED;
    *out = Found(i)->desktop;
    return GFX_OK;
  }

 private:
  auto Found(int i) { return static_cast<Self*>(this)->Find(i); }
};
