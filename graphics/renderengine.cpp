#include "graphics/renderengine.h"

#include "core/app.h"

// The device comes with the render-engine work: until then the engine offers
// no adapter, so only the modes without 3D graphics start.

int WideView = 0;

namespace {
int WorldVertexCount = 0;
int TriangleCount = 0;
int FillerFirstRow = 0, FillerLastRow = 0;
}  // namespace

int RenderEngine::PreInit(void*, int, int, int, int, int) { return -1; }
const AdapterInfo* RenderEngine::Adapter() { return nullptr; }
void RenderEngine::BeginScene() {}
void RenderEngine::SetWorldMaterial(Material*) {}
int RenderEngine::AddWorldVertex(float, float, float, float, float, uint32_t) { return WorldVertexCount++; }
void RenderEngine::FlushWorldBatch() { WorldVertexCount = 0; TriangleCount = 0; }
void RenderEngine::SetScreenMaterial(Material*) {}
int RenderEngine::AddScreenVertex(float, float, float, float, uint32_t) { return WorldVertexCount++; }
void RenderEngine::FlushScreenBatch() { WorldVertexCount = 0; TriangleCount = 0; }
int RenderEngine::AddTriangle(int, int, int) { return ++TriangleCount; }
void RenderEngine::ReleaseResources(int) {}

int StartGraphics() { return 0; }
void ResetGraphics() {}
int CreateSpecialTextures() { return 0; }
void ClearFrame() { FrameCleared = 1; }
void ClearFrameWithBackground() { FrameCleared = 1; }
void EndGraphicsScene() {}
int PresentFrame() { return 1; }
int RefuseWindowedMode() { return 0; }
void SetFog(uint32_t, float, float) {}
void SetFogEnabled(int) {}
int ReleaseDisplayHold(int) { return 1; }
void SetTriangleFillerRows(int first, int last) {
  FillerFirstRow = first;
  FillerLastRow = last;
}
