#include "ui/buttons.h"

namespace {
int ButtonCount = 0;
}

void ClearButtons() { ButtonCount = 0; }
void DrawInterfaceOverlay() {}

// Sliders come with the button work: no drag is ever unfinished yet.
int CancelControlDrag() { return 0; }
