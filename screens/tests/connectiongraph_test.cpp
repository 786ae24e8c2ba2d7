// The lag bars: their lengths, the second bar past 100 and the right edge.
#include "screens/connectiongraph.h"

#include <gtest/gtest.h>

#include "core/colours.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/mpframe.h"
#include "net/session.h"

namespace {

TEST(ConnectionGraph, BarsGrowWithTheValueAndOverflowPast100) {
  ResetMultiplayerState(2, 1);
  StepLag = 0;
  GameConnections[0].lag = 50;
  GameConnections[0].reportedLag = 0;
  GameConnections[1].lag = 150;
  GameConnections[1].reportedLag = 100;
  std::vector<GraphBar> bars = ConnectionGraphBars(0);
  ASSERT_EQ(bars.size(), 4u);   // no step lag, no reported lag of 0
  EXPECT_FLOAT_EQ(bars[0].x2, 1.0f);
  EXPECT_NEAR(bars[0].x2 - bars[0].x1, 0.03f, 1e-6);
  EXPECT_EQ(bars[0].colour, &ColourPaleBlue);
  // The own connection: a full bar and the excess further left.
  EXPECT_EQ(bars[1].colour, &ColourPaleGreen);
  EXPECT_NEAR(bars[1].x2 - bars[1].x1, 0.06f, 1e-6);
  EXPECT_EQ(bars[2].colour, &ColourPaleRed);
  EXPECT_FLOAT_EQ(bars[2].x2, bars[1].x1);
  EXPECT_NEAR(bars[2].x2 - bars[2].x1, 0.003f, 1e-6);
  EXPECT_EQ(bars[3].colour, &ColourGrey);
  for (const GraphBar& b : bars) EXPECT_NEAR(b.y2 - b.y1, GRAPH_BAR_HEIGHT, 1e-6);
  EXPECT_LT(bars[0].y1, bars[1].y1);
  EXPECT_LT(bars[1].y1, bars[3].y1);
  // A back button moves the right edge.
  EXPECT_FLOAT_EQ(ConnectionGraphBars(1)[0].x2, 0.83f);
  ResetMultiplayerState(1, 0);
}

}  // namespace
