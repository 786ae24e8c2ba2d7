/*
 * Fills triangles, rectangles and whole glyphs with one 16-bit colour on a surface in memory.
 * RasteriseGlyph turns glyph points into quarter-pixel positions, puts them three at a time into
 * the shared vertex slots and calls FillTriangle16, which walks a left and a right edge down the
 * rows and hands each row to Span for clipping and writing. The surface pointer, its pitch and the
 * row band are globals that must be set before drawing: without a surface, or with an empty band,
 * triangles leave no pixels.
 */
#include "graphics/fontfiller.h"

#include <cstring>

#include "core/app.h"
#include "core/fixedmath.h"
#include "graphics/font.h"
#include "graphics/renderengine.h"

uint8_t* SoftSurfacePixels = nullptr;
int SoftSurfacePitch = 0;
int FillRowTop = 0, FillRowBottom = 0;
int32_t FillVertexX[3], FillVertexY[3];

namespace {

// Vertices far off the surface are pulled in to this many quarter pixels
// around it: they cannot draw correctly anyway, and edge stepping over huge
// distances would take for ever.
constexpr int32_t QUARTER_LIMIT = 1 << 18;

// Edge differences then stay within 2^19, so their products in SetUpEdge fit 32 bits.
int32_t Clamp(int32_t v) { return v < -QUARTER_LIMIT ? -QUARTER_LIMIT : (v > QUARTER_LIMIT ? QUARTER_LIMIT : v); }

// Quarter pixels to pixels, rounding down.
int32_t Pixel(int32_t q) { return q >> 2; }

struct Edge {
  int32_t x, e, dx, dy, step;
  bool xMajor;
};

// The error term e starts from the fraction of a pixel the start point lies in, which keeps
// quarter-pixel accuracy. From (0, 0) to (8, 4), two pixels right and one down, dx 8 exceeds dy 4:
// xMajor, x 0, e 4.
void SetUpEdge(Edge* edge, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  edge->x = Pixel(x0);
  edge->dy = y1 - y0;
  edge->step = x1 >= x0 ? 1 : -1;
  edge->dx = x1 >= x0 ? x1 - x0 : x0 - x1;
  int32_t fy = y0 & 3, fx = x0 & 3;
  edge->xMajor = edge->dx > edge->dy;
  if (edge->xMajor)
    edge->e = edge->dx * fy / 4 + (edge->step > 0 ? edge->dy - edge->dy * fx / 4 : edge->dy * fx / 4);
  else
    edge->e = edge->dx - edge->dx * fy / 4 + (edge->step > 0 ? edge->dy * fx / 4 : edge->dy - edge->dy * fx / 4);
}

// A flat edge crosses several columns a row and moves before the span is drawn. With dx 8, dy 4
// and e 4, one step gives x 1 and e 0; the next row takes two. A dy of 0 would loop for ever,
// hence the early return.
void StepBeforeRow(Edge* edge) {
  if (!edge->xMajor || edge->dy <= 0) return;
  do {
    edge->e += edge->dy;
    edge->x += edge->step;
  } while (edge->e < edge->dx);
  edge->e -= edge->dx;
}

// A steep edge moves at most one column a row, as dx is not above dy.
void StepAfterRow(Edge* edge) {
  if (edge->xMajor) return;
  edge->e += edge->dx;
  if (edge->e >= edge->dy) {
    edge->x += edge->step;
    edge->e -= edge->dy;
  }
}

void Span(int row, int left, int right, uint16_t colour) {
  if (row < 0 || row >= RenderHeight || !SoftSurfacePixels) return;
  if (left < 0) left = 0;
  if (right > RenderWidth) right = RenderWidth;
  uint16_t* p = (uint16_t*)(SoftSurfacePixels + (size_t)row * (size_t)SoftSurfacePitch);
  for (int x = left; x < right; ++x) p[x] = colour;
}

}  // namespace

void FillTriangle16(uint16_t colour) {
  int32_t vx[3], vy[3];
  for (int i = 0; i < 3; ++i) {
    vx[i] = Clamp(FillVertexX[i]);
    vy[i] = Clamp(FillVertexY[i]);
  }
  int top = 0;
  for (int i = 1; i < 3; ++i)
    if (vy[i] < vy[top]) top = i;
  // The vertex after the top one ends the left edge, the other the right edge; with the opposite
  // winding left.x is not below right.x and nothing draws.
  int leftEnd = (top + 1) % 3, rightEnd = (top + 2) % 3;
  int bottomY = vy[leftEnd] > vy[rightEnd] ? vy[leftEnd] : vy[rightEnd];
  int middleRow = Pixel(vy[leftEnd] < vy[rightEnd] ? vy[leftEnd] : vy[rightEnd]);
  int firstRow = Pixel(vy[top]);
  // The bottom row is left out, so a triangle that starts at that height fills it instead.
  int endRow = Pixel(bottomY);
  if (endRow > FillRowBottom) endRow = FillRowBottom;
  if (firstRow < 0) return;
  Edge left, right;
  SetUpEdge(&left, vx[top], vy[top], vx[leftEnd], vy[leftEnd]);
  SetUpEdge(&right, vx[top], vy[top], vx[rightEnd], vy[rightEnd]);
  for (int row = firstRow; row < endRow; ++row) {
    // A flat top puts middleRow on the first row, so the horizontal edge is replaced before it is
    // stepped.
    if (row == middleRow) {
      // The edge that ends on this row goes on to the third vertex.
      if (Pixel(vy[leftEnd]) == row) {
        int next = (leftEnd + 1) % 3;
        SetUpEdge(&left, vx[leftEnd], vy[leftEnd], vx[next], vy[next]);
        leftEnd = next;
      } else if (Pixel(vy[rightEnd]) == row) {
        int next = (rightEnd + 2) % 3;
        SetUpEdge(&right, vx[rightEnd], vy[rightEnd], vx[next], vy[next]);
        rightEnd = next;
      }
    }
    StepBeforeRow(&left);
    StepBeforeRow(&right);
    // Rows above the band are still stepped, so the edges are in the right columns when it begins.
    if (row >= FillRowTop && left.x < right.x) Span(row, left.x, right.x, colour);
    StepAfterRow(&left);
    StepAfterRow(&right);
  }
}

// Ignores the row band, so ClearSurface16 reaches every row.
void FillRect16(int x0, int y0, int x1, int y1, uint16_t colour) {
  if (y0 < 0) y0 = 0;
  if (y1 > RenderHeight) y1 = RenderHeight;
  for (int row = y0; row < y1; ++row) Span(row, x0, x1, colour);
}

void ClearSurface16(uint16_t colour) { FillRect16(0, 0, RenderWidth, RenderHeight, colour); }

void RasteriseGlyph(const Glyph* glyph, float x, float y, float size, float height, uint16_t colour) {
  const float w = (float)RenderWidth, h = (float)RenderHeight;
  // Screen units become quarter pixels: at width 512, x 0 gives 1024, which is pixel 256.
  const float x0 = (float)RoundToInt((x + 1.0f) * 2.0f * w), y0 = (float)RoundToInt((y + 1.0f) * 2.0f * h);
  const float sx = (float)RoundToInt(2.0f * w * size), sy = (float)RoundToInt(2.0f * h * height);
  auto place = [&](float px, float py, int slot) {
    FillVertexX[slot] = RoundToInt(sx * px / 7.0f + x0);
    // Glyph y runs upwards and rows downwards, so py 9 lands on the top.
    FillVertexY[slot] = RoundToInt((1.0f - py / 9.0f) * sy + y0);
  };
  for (int i = 0; i < glyph->triangleCount; ++i) {
    for (int k = 0; k < 3; ++k) {
      const float* p = glyph->points[glyph->triangles[i].p[k]];
      place(p[0], p[1], k);
    }
    FillTriangle16(colour);
  }
  const int n = GlyphCurveSteps < 1 ? 1 : GlyphCurveSteps;
  for (int i = 0; i < glyph->strokeCount; ++i) {
    const GlyphStroke& s = glyph->strokes[i];
    const GlyphEdge &a = glyph->edges[s.edgeA], &b = glyph->edges[s.edgeB];
    const float* pa = glyph->points[s.directionA == 1 ? a.a : a.b];
    const float* pb = glyph->points[s.directionA == 1 ? a.b : a.a];
    float prev[2][2] = {{pa[0], pa[1]}, {pb[0], pb[1]}};
    for (int step = 1; step <= n; ++step) {
      float now[2][2];
      // The last step takes edge B's own points instead of the cubic, so the band ends exactly on
      // that edge.
      if (step == n) {
        const float* qa = glyph->points[s.directionB == 1 ? b.b : b.a];
        const float* qb = glyph->points[s.directionB == 1 ? b.a : b.b];
        now[0][0] = qa[0];
        now[0][1] = qa[1];
        now[1][0] = qb[0];
        now[1][1] = qb[1];
      } else {
        float t = (float)step / (float)n;
        // The base point runs from P to Q while the edge vector blends from EA to EB; each side's
        // cubic gives its place along that vector.
        float bx = s.P.x + (s.Q.x - s.P.x) * t, by = s.P.y + (s.Q.y - s.P.y) * t;
        float cx = s.EA.x + t * (s.EB.x - s.EA.x), cy = s.EA.y + t * (s.EB.y - s.EA.y);
        for (int k = 0; k < 2; ++k) {
          const FloatCubic& c = s.side[k].cubic;
          float f = ((c.a * t + c.b) * t + c.c) * t + c.d;
          now[k][0] = bx + f * cx;
          now[k][1] = by + f * cy;
        }
      }
      place(prev[0][0], prev[0][1], 0);
      place(prev[1][0], prev[1][1], 1);
      place(now[1][0], now[1][1], 2);
      FillTriangle16(colour);
      place(prev[0][0], prev[0][1], 0);
      place(now[1][0], now[1][1], 1);
      place(now[0][0], now[0][1], 2);
      FillTriangle16(colour);
      memcpy(prev, now, sizeof prev);
    }
  }
}

void SetTriangleFillerRows(int first, int last) {
  FillRowTop = first;
  FillRowBottom = last;
}
