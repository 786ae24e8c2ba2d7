/*
 * Sets up the named colours, moves colours to and from data files, and converts between channel
 * bytes, 16-bit pixels and luminance. The named colours are plain globals that read as black until
 * InitNamedColours has run. RelativeLuminance and GreyOfLuminance apply the sRGB curve in opposite
 * directions, so a grey passed through both comes back as the same byte.
 */
#include "core/colours.h"

#include <cmath>

#include "core/datafile.h"

Colour ColourBlack, ColourRed, ColourGreen, ColourYellow, ColourBlue, ColourMagenta, ColourCyan, ColourWhite,
    ColourGrey, ColourPaleRed, ColourPaleGreen, ColourPaleYellow, ColourPaleBlue, ColourPaleMagenta, ColourPaleCyan,
    ColourOrange, ColourPaleOrange, ColourAmber, ColourLightGrey, ColourDarkGrey, ColourSalmon, ColourLeafGreen,
    ColourMidBlue;

Colour* SetColour(Colour* colour, int r, int g, int b) {
  // The casts keep the low eight bits, so 256 would be stored as 0: pass 0 to 255.
  colour->r = (uint8_t)r;
  colour->g = (uint8_t)g;
  colour->b = (uint8_t)b;
  colour->flags = 0;
  return colour;
}

void InitNamedColours() {
  SetColour(&ColourBlack, 0, 0, 0);
  SetColour(&ColourRed, 255, 0, 0);
  SetColour(&ColourGreen, 0, 255, 0);
  SetColour(&ColourYellow, 255, 255, 0);
  SetColour(&ColourBlue, 0, 0, 255);
  SetColour(&ColourMagenta, 255, 0, 255);
  SetColour(&ColourCyan, 0, 255, 255);
  SetColour(&ColourWhite, 255, 255, 255);
  SetColour(&ColourGrey, 148, 148, 148);
  SetColour(&ColourPaleRed, 250, 140, 120);
  SetColour(&ColourPaleGreen, 160, 255, 160);
  SetColour(&ColourPaleYellow, 255, 255, 160);
  SetColour(&ColourPaleBlue, 160, 160, 255);
  SetColour(&ColourPaleMagenta, 250, 160, 250);
  SetColour(&ColourPaleCyan, 160, 250, 250);
  SetColour(&ColourOrange, 255, 160, 60);
  SetColour(&ColourPaleOrange, 255, 210, 160);
  SetColour(&ColourAmber, 255, 200, 80);
  SetColour(&ColourLightGrey, 200, 200, 200);
  SetColour(&ColourDarkGrey, 32, 32, 32);
  SetColour(&ColourSalmon, 230, 110, 90);
  SetColour(&ColourLeafGreen, 100, 220, 60);
  SetColour(&ColourMidBlue, 120, 150, 220);
}

void ReadColour(Colour* colour, DataFile* file) {
  // Each byte has its own statement because the order of the calls is the order of the bytes in
  // the file.
  colour->r = (uint8_t)file->ReadByte();
  colour->g = (uint8_t)file->ReadByte();
  colour->b = (uint8_t)file->ReadByte();
  colour->flags = (uint8_t)file->ReadByte();
}

void WriteColour(const Colour* colour, DataFile* file) {
  file->WriteByte(colour->r);
  file->WriteByte(colour->g);
  file->WriteByte(colour->b);
  file->WriteByte(colour->flags);
}

// The low bits stay 0 instead of being filled, so white, 0xFFFF, gives 248, 252 and 248.
void UnpackColour565(uint16_t pixel, int* r, int* g, int* b) {
  *r = (pixel >> 8) & 0xF8;
  *g = (pixel >> 3) & 0xFC;
  *b = (pixel << 3) & 0xF8;
}

// Bit 15 falls outside the masks and is ignored; 0x7FFF gives 248 in each channel.
void UnpackColour555(uint16_t pixel, int* r, int* g, int* b) {
  *r = (pixel >> 7) & 0xF8;
  *g = (pixel >> 2) & 0xF8;
  *b = (pixel << 3) & 0xF8;
}

namespace {
float LinearChannel(int v) {
  const float c = (float)(v & 255) / 255.0f;
  // The sRGB decoding curve: a straight line up to 0.04045, a power above it.
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
}  // namespace

float RelativeLuminance(int r, int g, int b) {
  // The weights add up to 1, so white gives 1; full green alone gives 0.7152.
  return 0.2126f * LinearChannel(r) + 0.7152f * LinearChannel(g) + 0.0722f * LinearChannel(b);
}

int GreyOfLuminance(float luminance) {
  // Pinning values outside 0 to 1 first keeps the result within a byte.
  if (luminance <= 0.0f) return 0;
  if (luminance >= 1.0f) return 255;
  // The inverse of LinearChannel: luminance 0.5 gives about 0.735, which rounds to grey 188.
  const float c = luminance <= 0.0031308f ? luminance * 12.92f : 1.055f * std::pow(luminance, 1.0f / 2.4f) - 0.055f;
  return (int)std::lround(c * 255.0f);
}
