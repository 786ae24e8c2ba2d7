/*
 * Holds the storage of the named colours and fills it at run time. InitNamedColours must run
 * before any of them is used: until then static storage leaves them all zero, which is black.
 */
#include "graphics/colours.h"

Colour ColourBlack, ColourWhite, ColourRed, ColourGreen, ColourBlue, ColourMidBlue, ColourYellow,
    ColourCyan, ColourMagenta, ColourGrey, ColourDarkGrey, ColourLightGrey, ColourPaleRed,
    ColourPaleGreen, ColourPaleYellow, ColourPaleBlue, ColourPaleOrange, ColourLeafGreen,
    ColourOrange, ColourDarkRed, ColourDarkGreen, ColourDarkBlue, ColourBrown;

// Each channel keeps only its low 8 bits, so 256 becomes 0 and -1 becomes 255; callers must pass
// 0-255. Flags are cleared, so lighting acts on the colour. The returned pointer is the argument,
// which allows the call inside an expression.
Colour* SetColour(Colour* colour, int r, int g, int b) {
  colour->r = (uint8_t)r;
  colour->g = (uint8_t)g;
  colour->b = (uint8_t)b;
  colour->flags = 0;
  return colour;
}

void InitNamedColours() {
  SetColour(&ColourBlack, 0, 0, 0);
  SetColour(&ColourWhite, 255, 255, 255);
  SetColour(&ColourRed, 255, 0, 0);
  SetColour(&ColourGreen, 0, 255, 0);
  SetColour(&ColourBlue, 0, 0, 255);
  SetColour(&ColourMidBlue, 64, 128, 255);
  SetColour(&ColourYellow, 255, 255, 0);
  SetColour(&ColourCyan, 0, 255, 255);
  SetColour(&ColourMagenta, 255, 0, 255);
  SetColour(&ColourGrey, 128, 128, 128);
  SetColour(&ColourDarkGrey, 64, 64, 64);
  SetColour(&ColourLightGrey, 192, 192, 192);
  SetColour(&ColourPaleRed, 255, 128, 128);
  SetColour(&ColourPaleGreen, 128, 255, 128);
  SetColour(&ColourPaleYellow, 255, 255, 160);
  SetColour(&ColourPaleBlue, 160, 192, 255);
  SetColour(&ColourPaleOrange, 255, 192, 128);
  SetColour(&ColourLeafGreen, 96, 192, 64);
  SetColour(&ColourOrange, 255, 160, 0);
  SetColour(&ColourDarkRed, 128, 0, 0);
  SetColour(&ColourDarkGreen, 0, 128, 0);
  SetColour(&ColourDarkBlue, 0, 0, 128);
  SetColour(&ColourBrown, 128, 80, 32);
}
