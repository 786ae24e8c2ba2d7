// Layouts: the objects and markers a user places on a track. The layout
// file, packets and markers come with the layout work.
#pragma once

// 1 when a world exists and one of its layout objects is a start position.
int LayoutHasStart();

struct FixedVector;
// The layout's start position and heading: 1 when a world exists and one
// of its layout objects is a start position.
int LayoutStartPosition(FixedVector* position, float* heading);
// The timing-line count the loaded layout sets; 0 when it sets none.
int LayoutTimingLineCount();
