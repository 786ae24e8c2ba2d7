// The cross-section of a road at one place along it: from the centre out on
// each side the road edge, the kerb (or painted line), the run-off, the pit
// lane's divider, lane and box apron where the pit lane runs beside it, the
// wall, and the ground beyond it. Every section of a road has the same
// points, bands that are not there having no width, so that strips can
// join any two of them curve for curve.
#pragma once

#include "tools/datakit/trackcentreline.h"

// Points from the left to the right.
enum SectionPoint {
  SP_FAR_L, SP_WALL_BACK_L, SP_WALL_TOP_L, SP_WALL_L, SP_PIT_L, SP_DIVIDER_L, SP_RUNOFF_L, SP_KERB_L, SP_EDGE_L,
  SP_EDGE_R, SP_KERB_R, SP_RUNOFF_R, SP_DIVIDER_R, SP_PIT_R, SP_WALL_R, SP_WALL_TOP_R, SP_WALL_BACK_R, SP_FAR_R,
  SP_COUNT
};

// The bands of one side, metres across.
struct SideBands {
  double kerb = 0.0;      // kerb or painted line
  double runoff = 0.0;
  double divider = 0.0;   // between the road and the pit lane
  double pitLane = 0.0;
  double apron = 0.0;     // where the pit boxes stand; the wall is beyond it
};

struct CrossSection {
  double offset[SP_COUNT];   // metres across, right positive
  double height[SP_COUNT];   // metres
  // Whether the kerbs are kerbs (a corner) or painted lines.
  bool kerbs[2];
  // Ground kind of each side's run-off: a TrackTextureRole.
  int runoff[2];
};

// The section at c with the road's half width, the bands of each side, the
// wall height and the height the ground beyond falls to.
CrossSection MakeCrossSection(const CentreSample& c, double halfWidth, const SideBands& left,
                              const SideBands& right, double wallHeight, double groundHeight,
                              double groundReach);

// Lifts of the surfaces above the road's plane, metres.
constexpr double KERB_RISE = 0.03;
// The wall's flat top, metres across: what reaches past its face is still
// over the wall's strip, where a probe finds the face.
constexpr double WALL_TOP = 1.0;
