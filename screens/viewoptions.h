// The "View" tab: field of view, the head's movement under acceleration, the
// default in-car view, the settings of the current camera kind (outside, in
// the car, or the car's custom view) and the look controls.
#pragma once

#include "screens/options.h"

struct ViewOptions : OptionPage {
  int Kind;               // the camera kind shown (ViewType when opened and after a driver view change)
  char FourthStyle[32];   // the custom view's fourth style: "external" shortened, then " 2"
  char Heading[96];
};

Page* OpenViewOptions(Page* owner);
// The fourth style's text from a translation of "external".
void FormatFourthStyle(const char* external, char* out, int size);
