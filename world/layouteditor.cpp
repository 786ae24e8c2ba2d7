#include "world/layouteditor.h"

int LayoutEditorCameraMode = 2;
int LayoutEditorDirectCamera = 0;

// The editor's camera keys come with the editor's work: until then the
// camera only eases.
void LayoutEditor::UpdateCamera() {}
void LayoutEditor::OnPauseToggled() {}
