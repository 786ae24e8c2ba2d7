// The render engine's resets and counts for tests: caches, pools, batches
// and textures put back as a fresh process has them, and what the tests count.
#include <cstring>

#include "graphics/enginestate.h"
#include "graphics/font.h"
#include "graphics/engineinternal.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/vertexlighting.h"
#include "graphics/vertexshaders.h"
#include "world/lightmap.h"

using namespace enginestate;

void ResetRenderEngineGlobals() {
  // The world's light map holds tiles of the texture cache: it goes before
  // the cache, as the program's shut-down frees it before the graphics.
  DestroyWorldLightMap();
  RenderEngine::Shutdown();
  RenderEngine::FreeAllMeshes();
  ResetVertexShaderGlobals();
  FreeModeLists();
  EngineState = 0;
  EngineWindow = nullptr;
  ScreenWidth = 800;
  ScreenHeight = 600;
  ScreenWindowed = 1;
  WideView = 0;
  UseHardwareShaders = 1;
  DepthFormatChoice = -1;
  UseHaze = -1;
  VerticalSync = 0;
  AdapterCount = AdapterInUse = 0;
  for (int& c : DepthClassAvailable) c = 0;
  SceneOpen = 0;
  ObjectInverseCount = 0;
  ResetRenderStateGlobals();
  ResetBatchGlobals();
  ResetTextureGlobals();
  ResetMadeTextureGlobals();
  // The font's pages were materials of the device: they went with it.
  for (Material*& page : FontPages) page = nullptr;
}

void ResetRenderStateGlobals() {
  for (Material* m : Materials) delete m;
  Materials.clear();
  DefaultMaterial = CurrentMaterial = nullptr;
  FogSwitch = FogColourMode = 0;
  FogColour = 0;
  FogStart = 0.0f;
  FogEnd = 1.0f;
  memset(RenderStates, 0, sizeof RenderStates);
  memset(StageStates, 0, sizeof StageStates);
  for (auto& e : RenderStates) e.slot = -1;
  for (auto& stage : StageStates)
    for (auto& e : stage) e.slot = -1;
  RenderQueueLength = 0;
  for (int& n : StageQueueLength) n = 0;
  CachesReady = 0;
  LastVertexFormat = 0xFFFFFFFFu;
}

void ResetBatchGlobals() {
  for (Batch* b : {&enginestate::Screen, &enginestate::World}) {
    b->vertices = nullptr;
    b->indices = nullptr;
    b->open = b->broken = 0;
    b->vertexCount = b->triangleCount = 0;
    b->copies.clear();
    b->slot.clear();
    b->callerBase = 0;
  }
  CurrentBatch = BATCH_NONE;
}

void ResetTextureGlobals() {
  for (auto& entry : Cache) {
    if (entry.second->texture) entry.second->texture->Release();
    delete entry.second;
  }
  Cache.clear();
  DefaultTexture = nullptr;
  for (GfxTexture*& b : Bound) b = nullptr;
}

void ResetVertexShaderGlobals() {
  for (uint32_t& entry : ShaderCache) entry = 0;
  delete DefaultLightingSetup;
  DefaultLightingSetup = nullptr;
  CurrentLightingSetup = nullptr;
}

void ResetMadeTextureGlobals() {
  ForgetMadeTextures();
  MenuPictureName[0] = 0;
  MenuPictureShades.known = 0;
}

int MaterialCount() { return (int)Materials.size(); }
int TextureCount() { return (int)Cache.size(); }
int VertexPoolSize() { return (int)VertexPool.size(); }
int IndexPoolSize() { return (int)IndexPool.size(); }
uint32_t VertexShaderEntry(int type, int variant) {
  int at = type * 4 + variant;
  return at >= 0 && at < VERTEX_SHADER_CACHE ? ShaderCache[at] : 0;
}
