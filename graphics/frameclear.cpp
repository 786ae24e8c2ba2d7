// The frame clear. The background modes, the sky and the GPU sync come with
// their own work; until then the frame is cleared to black.
#include "core/app.h"
#include "graphics/engineinternal.h"
#include "graphics/frameclear.h"
#include "graphics/renderengine.h"

void CreateBlockSurfs() {}
void ReleaseBlockSurfs() {}

void ClearFrame() {
  if (FrameCleared) return;
  FrameCleared = 1;
  if (EngineDevice && !SkipDrawing) RenderEngine::Clear(0xFF000000u, 1, 1);
}

void ClearFrameWithBackground() { ClearFrame(); }

int ReleaseDisplayHold(int) { return 1; }

BackgroundModeStackRecord BackgroundModeStack;

void PushBackgroundMode(int mode) {
  if (BackgroundModeStack.depth >= BACKGROUND_MODE_LIMIT) return;
  BackgroundModeStack.modes[BackgroundModeStack.depth++] = mode;
}

void PopBackgroundMode() {
  if (BackgroundModeStack.depth > 0) --BackgroundModeStack.depth;
}

int TopBackgroundMode() {
  return BackgroundModeStack.depth > 0 ? BackgroundModeStack.modes[BackgroundModeStack.depth - 1] : 0;
}
