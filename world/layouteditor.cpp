#include "world/layouteditor.h"

int LayoutEditorCameraMode = 2;
int LayoutEditorDirectCamera = 0;
