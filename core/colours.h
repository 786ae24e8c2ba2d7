// Colours: four bytes red, green, blue and flags (bit 0: lighting leaves the
// colour unchanged), their packing into screen colours and 16-bit pixels,
// and the named colours of messages and the interface.
#pragma once
#include <cstdint>

struct DataFile;

// Colour flags.
constexpr uint8_t COLOUR_UNLIT = 0x01;        // lighting returns the colour as it is
constexpr uint8_t COLOUR_NORMAL_UP = 0x04;    // lit-mesh vertices take an upward normal

struct Colour {
  uint8_t r, g, b, flags;
};
static_assert(sizeof(Colour) == 4);

// The 23 named colours, set by InitNamedColours at start-up.
extern Colour ColourBlack, ColourRed, ColourGreen, ColourYellow, ColourBlue, ColourMagenta, ColourCyan,
    ColourWhite, ColourGrey, ColourPaleRed, ColourPaleGreen, ColourPaleYellow, ColourPaleBlue, ColourPaleMagenta,
    ColourPaleCyan, ColourOrange, ColourPaleOrange, ColourAmber, ColourLightGrey, ColourDarkGrey, ColourSalmon,
    ColourLeafGreen, ColourMidBlue;

void InitNamedColours();
// Sets red, green and blue with flags 0; returns the colour.
Colour* SetColour(Colour* colour, int r, int g, int b);
// The four bytes in order.
void ReadColour(Colour* colour, DataFile* file);
void WriteColour(const Colour* colour, DataFile* file);

// 0xFF000000 + r x 65536 + g x 256 + b.
inline uint32_t PackColourXRGB(int r, int g, int b) {
  return 0xFF000000u | ((uint32_t)(r & 255) << 16) | ((uint32_t)(g & 255) << 8) | (uint32_t)(b & 255);
}
// The relative luminance of red, green and blue bytes as the eye weighs
// them, 0 for black to 1 for white; two colours stand out from each other
// by (the lighter's + 0.05) / (the darker's + 0.05).
float RelativeLuminance(int r, int g, int b);
// The grey byte whose relative luminance this is.
int GreyOfLuminance(float luminance);
// Each channel's top bits: red 11-15, green 5-10, blue 0-4.
inline uint16_t PackColour565(int r, int g, int b) {
  return (uint16_t)(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 255) >> 3));
}
// Red 10-14, green 5-9, blue 0-4.
inline uint16_t PackColour555(int r, int g, int b) {
  return (uint16_t)(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | ((b & 255) >> 3));
}
// Each channel's bits moved to the top of a byte, the low bits 0.
void UnpackColour565(uint16_t pixel, int* r, int* g, int* b);
void UnpackColour555(uint16_t pixel, int* r, int* g, int* b);
