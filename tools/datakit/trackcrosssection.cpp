/*
 * Adds up the band widths of each side into distances from the centre and writes them out
 * mirrored, left offsets negative, so the points run from left to right.
 */
#include "tools/datakit/trackcrosssection.h"

CrossSection MakeCrossSection(const CentreSample& c, double halfWidth, const SideBands& left,
                              const SideBands& right, double wallHeight, double groundHeight,
                              double groundReach) {
  // Zeroes kerbs and runoff too, which nothing below sets.
  CrossSection x{};
  const SideBands* bands[2] = {&left, &right};
  for (int side = 0; side < 2; ++side) {
    const SideBands& b = *bands[side];
    const double sign = side ? 1.0 : -1.0;
    double out[8];
    out[0] = halfWidth;
    out[1] = out[0] + b.kerb;
    out[2] = out[1] + b.runoff;
    out[3] = out[2] + b.divider;
    out[4] = out[3] + b.pitLane;
    out[5] = out[4] + b.apron;
    // The wall's foot and top share one distance and differ only in rise, which makes the face
    // upright.
    out[6] = out[5];
    out[7] = out[5] + WALL_TOP;
    const double rise[8] = {0.0, b.kerb > 0.5 ? KERB_RISE : 0.0, 0.0, 0.0, 0.0, 0.0, wallHeight, wallHeight};
    // Right: edge .. wall back; left: the mirror, listed from the wall in.
    for (int k = 0; k < 8; ++k) {
      int point = side ? SP_EDGE_R + k : SP_EDGE_L - k;
      double lateral = sign * out[k];
      x.offset[point] = lateral;
      // Banking tilts the whole section: at slope 0.05, a point 6 m left lies 0.3 m below the
      // centre.
      x.height[point] = c.z + lateral * c.slope + rise[k];
    }
    int far = side ? SP_FAR_R : SP_FAR_L;
    double reach = out[7] + groundReach;
    x.offset[far] = sign * reach;
    x.height[far] = groundHeight;
  }
  return x;
}
