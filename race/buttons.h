// The per-frame button list and the interface overlay.
#pragma once

void ClearButtons();
void DrawInterfaceOverlay();
