// The camera record.
#pragma once
#include "core/fixedmath.h"
#include "graphics/colours.h"

struct View {
  FixedVector position;
  FixedVector direction;
  float zoom;
  float distance;
  float lightDirection[3];
  Colour ground, skyHigh, skyLow;
};

extern View* CurrentView;
extern View PreviewView;

// Initialises a view and makes it the current view.
void CreateView(View* view, const FixedVector& position, const FixedVector& direction, float zoom,
                float distance, const float lightDirection[3]);
