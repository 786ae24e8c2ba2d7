/*
 * Resets a button count private to this file; the overlay call draws nothing.
 */
#include "race/buttons.h"

namespace {
int ButtonCount = 0;
}

void ClearButtons() { ButtonCount = 0; }
void DrawInterfaceOverlay() {}
