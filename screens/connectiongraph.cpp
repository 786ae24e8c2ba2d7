#include "screens/connectiongraph.h"

#include "core/colours.h"
#include "net/connection.h"
#include "net/mpframe.h"
#include "net/session.h"
#include "ui/buttons.h"

namespace {

// One value's bar: up to 100 a bar of value x 0.0006 in the first colour;
// above, a full bar of 0.06 and a second bar of the excess at a tenth of
// the scale further left in the second colour. 0 draws nothing.
void AddBar(std::vector<GraphBar>& bars, float right, float top, int value, const Colour* first, const Colour* second) {
  if (value <= 0) return;
  float bottom = top + GRAPH_BAR_HEIGHT;
  int main = value < 100 ? value : 100;
  float left = right - (float)main * 0.0006f;
  bars.push_back({left, top, right, bottom, first});
  if (value > 100) bars.push_back({left - (float)(value - 100) * 0.00006f, top, left, bottom, second});
}

uint32_t Argb(const Colour* c) { return 0xFF000000u | (uint32_t)c->r << 16 | (uint32_t)c->g << 8 | c->b; }

}  // namespace

std::vector<GraphBar> ConnectionGraphBars(int backButtonShown) {
  std::vector<GraphBar> bars;
  float right = backButtonShown ? 0.83f : 1.0f;
  float top = -1.0f;
  AddBar(bars, right, top, StepLag, &ColourPaleYellow, &ColourPaleRed);
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
    const GameConnection& conn = GameConnections[c];
    top += GRAPH_BAR_HEIGHT;
    AddBar(bars, right, top, conn.lag, c == OwnConnectionIndex ? &ColourPaleGreen : &ColourPaleBlue, &ColourPaleRed);
    top += GRAPH_BAR_HEIGHT;
    AddBar(bars, right, top, conn.reportedLag, &ColourGrey, &ColourPaleRed);
  }
  return bars;
}

void DrawConnectionGraph() {
  for (const GraphBar& bar : ConnectionGraphBars(ButtonList.BackButtonShown))
    DrawQuad(bar.x1, bar.y1, bar.x2, bar.y2, Argb(bar.colour));
  FlushQuads();
}
