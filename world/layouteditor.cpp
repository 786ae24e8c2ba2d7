#include "world/layouteditor.h"

int LayoutEditorCameraMode = 2;
int LayoutEditorDirectCamera = 0;

// The editor's camera keys come with the editor's work: until then the
// camera only eases.
void LayoutEditor::UpdateCamera() {}

int LayoutEditorHeading = 0;

// The editor's page comes with the editor's work.
Page* CreateLayoutEditorPage(Page* owner) {
  (void)owner;
  return nullptr;
}

void PlaceLayoutEditorCamera(const FixedVector& position, int heading) {
  (void)position;
  LayoutEditorHeading = heading;
}

void LayoutEditor::OnPauseToggled() {}
