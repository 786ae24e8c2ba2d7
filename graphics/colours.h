// Colours: four bytes red, green, blue and flags (bit 0: lighting leaves the
// colour unchanged), and the named colours of messages and the interface.
#pragma once
#include <cstdint>

struct Colour {
  uint8_t r, g, b, flags;
};
static_assert(sizeof(Colour) == 4);

extern Colour ColourBlack, ColourWhite, ColourRed, ColourGreen, ColourBlue, ColourMidBlue,
    ColourYellow, ColourCyan, ColourMagenta, ColourGrey, ColourDarkGrey, ColourLightGrey,
    ColourPaleRed, ColourPaleGreen, ColourPaleYellow, ColourPaleBlue, ColourPaleOrange,
    ColourLeafGreen, ColourOrange, ColourDarkRed, ColourDarkGreen, ColourDarkBlue, ColourBrown;

void InitNamedColours();
Colour* SetColour(Colour* colour, int r, int g, int b);
inline uint32_t PackColourXRGB(int r, int g, int b) {
  return 0xFF000000u | ((uint32_t)(r & 255) << 16) | ((uint32_t)(g & 255) << 8) | (uint32_t)(b & 255);
}
inline uint16_t PackColour565(int r, int g, int b) {
  return (uint16_t)(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 255) >> 3));
}
inline uint16_t PackColour555(int r, int g, int b) {
  return (uint16_t)(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | ((b & 255) >> 3));
}
