// The layout editor inside the race view. What the camera needs of it exists
// here; the editor's page, objects and packets come with the editor's work.
#pragma once

// The free camera's mode: 0 and 1 in use (1 its second mode), 2 not in use.
extern int LayoutEditorCameraMode;
// Set while the editor drives the view itself instead of through the eases.
extern int LayoutEditorDirectCamera;

namespace LayoutEditor {
// The editor's own camera moves of one step (its keys and mouse).
void UpdateCamera();
// The game's pause changed.
void OnPauseToggled();
}
