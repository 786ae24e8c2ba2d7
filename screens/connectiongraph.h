// The lag bars of a session at the top of the setup and lobby screens: the
// step lag, then each connection's lag and its reported lag.
#pragma once
#include <vector>

struct Colour;

struct GraphBar {
  float x1, y1, x2, y2;
  const Colour* colour;
};

const float GRAPH_BAR_HEIGHT = 0.005f;

// The bars of this frame, right-aligned at x = 1.0 (0.83 while a back
// button is shown).
std::vector<GraphBar> ConnectionGraphBars(int backButtonShown);
// Draws them.
void DrawConnectionGraph();
