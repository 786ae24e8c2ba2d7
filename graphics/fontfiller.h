// The software filler that scan-converts glyphs: 16-bit pixels of a surface
// in memory, triangles from three vertex slots in quarter pixels, and the row
// band the filler keeps to. The font pages and the number plates draw with it.
#pragma once
#include <cstdint>

struct Glyph;

// The surface: RenderWidth by RenderHeight 16-bit pixels, SoftSurfacePitch
// bytes from one row to the next, row 0 at SoftSurfacePixels.
extern uint8_t* SoftSurfacePixels;
extern int SoftSurfacePitch;
// Rows drawn: from FillRowTop to FillRowBottom exclusive.
extern int FillRowTop, FillRowBottom;
// The triangle's vertices in quarter pixels.
extern int32_t FillVertexX[3], FillVertexY[3];

// Fills the triangle in the vertex slots. Only triangles in the drawing
// winding (clockwise on the screen) draw; spans are clipped to the surface.
void FillTriangle16(uint16_t colour);
// Columns x0 to x1 - 1 of rows y0 to y1 - 1, clipped to the surface.
void FillRect16(int x0, int y0, int x1, int y1, uint16_t colour);
void ClearSurface16(uint16_t colour);
// Fills one glyph: x, y its top-left corner and size the width of 7 glyph
// units, height that of 9, in screen units (-1 to 1 across the surface).
void RasteriseGlyph(const Glyph* glyph, float x, float y, float size, float height, uint16_t colour);
