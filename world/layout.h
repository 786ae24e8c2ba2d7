// Layouts: the objects and markers a user places on a track. The layout
// file, packets and markers come with the layout work.
#pragma once

// 1 when a world exists and one of its layout objects is a start position.
int LayoutHasStart();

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
