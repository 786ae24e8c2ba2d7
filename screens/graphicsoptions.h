// The "Graphics" tab: levels of detail, mip bias, shadows, simplifications,
// dither and mip filtering, texture size with the texture memory in use, and
// the graphics card's choices (adapter, hardware vertex shading and depth
// buffer at the next start; simple track and haze at once).
#pragma once

#include "graphics/renderengine.h"
#include "screens/options.h"

struct GraphicsOptions : OptionPage {
  float BiasMip;   // the page's copy of "Bias Mip ", taken when it opened
  char MemoryText[64];
  char HvsLabel[64];
  char DepthLabel[64];
  char DepthTexts[4][8];
  const char* AdapterNames[MAX_ADAPTERS];
  const char* const* AdapterItems[MAX_ADAPTERS];
};

Page* OpenGraphicsOptions(Page* owner);
// The depth bits of a depth-stencil format (0 for unknown ones).
int DepthFormatBits(uint32_t format);
// The page's actions; tests call them as the rows' callbacks do.
void GraphicsShadowCheck(Page* page);
void GraphicsTextureReload(Page* page);
void GraphicsSimpleTrackChanged();
void GraphicsHazeChanged();
// Value 0 or 1 of the hardware vertex shading buttons.
void GraphicsHvsClicked(Page* page, int press, int value);
// Depth index 0..3 (15, 16, 24, 32 bits).
void GraphicsDepthClicked(Page* page, int press, int value);
