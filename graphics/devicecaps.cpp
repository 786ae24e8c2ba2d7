// What the device can do, read from its capabilities and from the formats
// the graphics system accepts in the display format in use.
#include "graphics/devicecaps.h"

#include <cstring>

#include "core/config.h"
#include "core/log.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"

// The record is cleared first, so when there is no device, graphics system or adapter the caller
// gets 0 and a card that can do nothing.
int GetCardCaps(CardCaps* caps) {
  memset(caps, 0, sizeof *caps);
  const AdapterRecord* adapter = RenderEngine::Adapter();
  if (!EngineDevice || !EngineSystem || !adapter) return 0;
  GfxCaps c = EngineDevice->Caps();
  caps->maxTextureWidth = c.maxTextureWidth;
  caps->maxTextureHeight = c.maxTextureHeight;
  caps->textureAddressClamp = (c.textureAddressCaps & PTADDRESSCAPS_CLAMP) != 0;
  caps->srcBlendDestColour = (c.srcBlendCaps & PBLENDCAPS_DESTCOLOR) != 0;
  caps->destBlendSrcColour = (c.destBlendCaps & PBLENDCAPS_SRCCOLOR) != 0;
  caps->modulate2x = (c.textureOpCaps & TEXOPCAPS_MODULATE2X) != 0;
  caps->maxSimultaneousTextures = c.maxSimultaneousTextures;
  caps->dynamicTextures = (c.caps2 & CAPS2_DYNAMICTEXTURES) != 0;
  // The DXT answers hold for this back buffer format, so PresentParams must already describe the
  // mode in use.
  uint32_t display = PresentParams.backBufferFormat;
  caps->dxt1 = EngineSystem->CheckDeviceFormat(adapter->ordinal, display, 0, RTYPE_TEXTURE, FMT_DXT1) == GFX_OK;
  caps->dxt3 = EngineSystem->CheckDeviceFormat(adapter->ordinal, display, 0, RTYPE_TEXTURE, FMT_DXT3) == GFX_OK;
  return 1;
}

// MaxTextureSize is only ever lowered here and the shadow mode only switched off, while
// DynamicTextures and TextureCompress are set outright from the card.
void ApplyCardCaps(const CardCaps& caps) {
  // The smaller side counts, so that a square texture fits both limits: 4096 x 2048 gives 2048.
  int size = caps.maxTextureWidth < caps.maxTextureHeight ? caps.maxTextureWidth : caps.maxTextureHeight;
  LogPrintf("max texture size %d", size);
  bool blendFactors = caps.srcBlendDestColour && caps.destBlendSrcColour;
  bool shadows = caps.textureAddressClamp && blendFactors;
  LogPrintf("%s do shadows", shadows ? "can" : "can't");
  bool use2x = caps.modulate2x && blendFactors;
  LogPrintf("%s use 2x tex", use2x ? "can" : "can't");
  bool multi = caps.maxSimultaneousTextures > 1;
  LogPrintf("%s do multi tex", multi ? "can" : "can't");
  DynamicTextures = caps.dynamicTextures ? 1 : 0;
  LogPrintf("%s use dynamic tex", DynamicTextures ? "can" : "can't");
  TextureCompress = caps.dxt1 && caps.dxt3 ? 1 : 0;
  LogPrintf("%s use compressed tex", TextureCompress ? "can" : "can't");

  if (MaxTextureSize > size) MaxTextureSize = size;
  if (!shadows) Config.shadowMode = 0;
  if (!use2x) Use2xTex = 0;
  if (!multi) UseMultiTexture = 0;
  // This must follow the shadow test above: a card without shadows has mode 0 by now and gets 64,
  // even if mode 1 was asked for.
  ShadowTextureSize = Config.shadowMode == 1 ? 32 : 64;
  // Uncompressed textures take more memory than DXT ones, so a card lacking either format is put
  // on half resolution.
  if (!TextureCompress) Config.halfTexRes = 1;
}

void ProbeCardCaps() {
  CardCaps caps;
  if (GetCardCaps(&caps)) ApplyCardCaps(caps);
}
