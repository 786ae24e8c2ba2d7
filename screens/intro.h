// The intro screen, the first page of the program, and the title logo that
// the intro, entry, credits and final pages share.
#pragma once
#include <cstdint>

struct Page;

// The product lines under the logo.
extern const char* const ProductNameLine;
extern const char* const ProductVersionLine;

// Creates the intro page as the root page (no owner) and returns it.
Page* OpenIntroScreen();
// Frees the root page and the pages under it (shutdown).
void FreeRootPage(Page* root);
// Frees a page of one of the front end's kinds as that kind; 0 when the
// page is of no kind known here (and is left alone).
int FreeScreenPage(Page* page);
// The logo and its product lines in the colour (0xAARRGGBB). Type 0 the
// logo in the middle of the screen; other types the logo at the top; type 2
// the name line in light grey, types 0 and 1 in the colour, types 3 and 4
// none; every type but 3 the version line in the colour.
void DrawLogoScreen(uint32_t colour, int type);
// The logo quad's centre and half-sizes for the type at the render size.
void LogoQuad(int type, int renderWidth, int renderHeight, int wideView, float* centreY, float* halfWidth,
              float* halfHeight);
