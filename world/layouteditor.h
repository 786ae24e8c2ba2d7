// The layout editor inside the race view. What the camera needs of it exists
// here; the editor's page, objects and packets come with the editor's work.
#pragma once

// The free camera's mode: 0 and 1 in use (1 its second mode), 2 not in use.
extern int LayoutEditorCameraMode;
// Set while the editor drives the view itself instead of through the eases.
extern int LayoutEditorDirectCamera;

struct Page;
struct FixedVector;

// The editor's page as the race view's host page's child; null until the
// editor's work lands.
Page* CreateLayoutEditorPage(Page* owner);
// The editor's camera starts at the position, looking along the heading
// (65536 steps a turn).
void PlaceLayoutEditorCamera(const FixedVector& position, int heading);
extern int LayoutEditorHeading;

namespace LayoutEditor {
// The game pause was switched during multiplayer replay playback.
void OnPauseToggled();
// The editor's own camera moves of one step (its keys and mouse).
void UpdateCamera();
// The game's pause changed.
void OnPauseToggled();
}
