// Layouts: the objects and markers a user places on a track. The layout
// file, packets and markers come with the layout work.
#pragma once

#include "core/fixedmath.h"

// 1 when a world exists and one of its layout objects is a start position.
int LayoutHasStart();

// One finish or checkpoint marker of a layout, as a line across the road:
// a car crosses it when its distance along the normal goes from below 1 to
// 1 or more within the marker's size along the tangent.
struct LayoutMarkerEntry {
  FixedVector position;
  FixedVector normal;    // unit (65536), the way the line is crossed
  FixedVector tangent;   // unit, along the line
  Fixed size;            // half the line's length, and the crossing's depth
};

constexpr int MAX_LAYOUT_MARKERS = 4;

// The loaded layout's timing: its markers (0 the finish, then the
// checkpoints in order) and whether the finish is a stop box. The layout
// file and its editor fill it.
struct LayoutMarkerSet {
  int markerCount;       // 0: the layout sets no timing of its own
  int stopBoxFinish;
  LayoutMarkerEntry markers[MAX_LAYOUT_MARKERS];
};
extern LayoutMarkerSet LayoutMarkers;

// The global layout state; the layout file, its markers and their packets
// come with the layout work.
struct LayoutStatus {
  int mode = 0;             // 0 none; 1-3 how the current layout was loaded
  // 0 when the layout sets no timing lines; else their number, the finish
  // line counting 1 and checkpoint k counting k + 1.
  int timingLineCount = 0;
};
extern LayoutStatus LayoutState;

struct FixedVector;
// The layout's start position and heading: 1 when a world exists and one
// of its layout objects is a start position.
int LayoutStartPosition(FixedVector* position, float* heading);
// The timing-line count the loaded layout sets; 0 when it sets none.
int LayoutTimingLineCount();
