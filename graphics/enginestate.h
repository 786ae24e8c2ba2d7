// The render engine's caches and pools that its files keep to themselves,
// named here so that the tests' resets (tools/testing/seams) can put them
// back as a fresh process has them. Nothing else includes this.
#pragma once
#include <strings.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "graphics/bufferpool.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/vertexshaders.h"

namespace enginestate {

// The screen and world batches.
enum { BATCH_SIZE = 16384, BATCH_WINDOW = 8192 };

struct Batch {
  int type;
  int stride;
  VertexBufferRef* vertices = nullptr;
  IndexBufferRef* indices = nullptr;
  uint8_t* vertexWindow = nullptr;   // the locked window; its first vertex is windowVertexBase
  uint16_t* indexWindow = nullptr;
  int windowVertexBase = 0, windowIndexBase = 0;
  int vertexEnd = 0, indexEnd = 0;   // ends of the locked windows, counted from the batch's first entry
  int vertexCount = 0, triangleCount = 0;
  int open = 0;
  int broken = 0;  // a lock failed: nothing more is written until the flush
  // Caller indices (as returned, counted since the first vertex of the open
  // run) mapped to the batch's own vertex index, for vertices carried into a
  // new batch; the run restarts whenever the batch is drawn by its caller.
  int callerBase = 0;  // caller index of the batch's vertex 0
  std::vector<uint8_t> copies;  // every vertex of the run, so a carried vertex can be written again
  std::vector<int> slot;        // caller index -> batch vertex index, -1 not yet in this batch
};

extern Batch Screen, World;

// The render-state and stage-state caches, and the shared materials.
struct StateEntry {
  uint32_t sent, wanted;
  int slot;  // -1: not queued
};
extern StateEntry RenderStates[GFX_RENDER_STATE_COUNT];
extern int RenderQueue[16];
extern int RenderQueueLength;
extern StateEntry StageStates[GFX_STAGE_COUNT][GFX_STAGE_STATE_COUNT];
extern int StageQueue[GFX_STAGE_COUNT][16];
extern int StageQueueLength[GFX_STAGE_COUNT];
extern int CachesReady;
extern uint32_t LastVertexFormat;
struct MaterialLess {
  bool operator()(const Material* a, const Material* b) const {
    if (a->texture != b->texture) return a->texture < b->texture;
    if (a->secondTexture != b->secondTexture) return a->secondTexture < b->secondTexture;
    if (a->modulate2x != b->modulate2x) return a->modulate2x < b->modulate2x;
    if (a->lightMapped != b->lightMapped) return a->lightMapped < b->lightMapped;
    if (a->preLit != b->preLit) return a->preLit < b->preLit;
    return a->envMapped < b->envMapped;
  }
};
extern std::set<Material*, MaterialLess> Materials;

// The texture cache by name without case, and the stage bindings.
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
extern std::map<std::string, Texture*, NoCase> Cache;
extern GfxTexture* Bound[GFX_STAGE_COUNT];

// The vertex and index buffer pools.
extern std::vector<VertexBufferRef*> VertexPool;
extern std::vector<IndexBufferRef*> IndexPool;

// The vertex shaders made so far, by type and variant.
extern uint32_t ShaderCache[VERTEX_SHADER_CACHE];

// The adapters' display mode lists.
void FreeModeLists();

}  // namespace enginestate
