// The capabilities of the 3D device that decide what the settings may ask
// of it: the largest texture, shadows, the 2x texture mode, multi-texturing,
// dynamic and compressed textures. ProbeCardCaps reads them once after the
// graphics start.
#pragma once

struct CardCaps {
  int maxTextureWidth, maxTextureHeight;
  int textureAddressClamp;       // textures can be clamped at their edges
  int srcBlendDestColour;        // source blend factor: destination colour
  int destBlendSrcColour;        // destination blend factor: source colour
  int modulate2x;                // texture operation: modulate 2x
  int maxSimultaneousTextures;   // textures usable at one time
  int dynamicTextures;           // the adapter's dynamic-texture flag
  int dxt1, dxt3;                // DXT1 / DXT3 textures in the display format
};

// Fills caps from the device; 0 when there is no device.
int GetCardCaps(CardCaps* caps);

// Reads the device's capabilities once the graphics have started and lowers
// the settings the card cannot do, logging each finding.
void ProbeCardCaps();
void ApplyCardCaps(const CardCaps& caps);
