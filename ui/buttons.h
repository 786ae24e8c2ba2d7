// The per-frame button list and the interface overlay.
#pragma once

void ClearButtons();
void DrawInterfaceOverlay();
// Undoes an unfinished slider drag; 1 when there was one.
int CancelControlDrag();
