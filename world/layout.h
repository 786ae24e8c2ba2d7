// Layouts: the objects and markers a user places on a track. The layout
// file, packets and markers come with the layout work.
#pragma once

// 1 when a world exists and one of its layout objects is a start position.
int LayoutHasStart();
