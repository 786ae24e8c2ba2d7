// The preview graphics of the menu screens, rebuilt after a display change;
// each does nothing while its screen is not open.
#pragma once

void RebuildSetupPreviewGraphics();
void RebuildGaragePreviewGraphics();
void RebuildPlayerPreviewGraphics();
void ReloadLessonPicture();
