// The software triangle filler's rows (the font's filler comes with the
// text work).
#include "graphics/renderengine.h"

namespace {
int FillerFirstRow = 0, FillerLastRow = 0;
}

void SetTriangleFillerRows(int first, int last) {
  FillerFirstRow = first;
  FillerLastRow = last;
}

// The menu background pictures come with the frame-clear work.
void SetBackgroundPicture(const char* name) { (void)name; }
