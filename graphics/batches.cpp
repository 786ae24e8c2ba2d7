// The screen and world immediate batches: a caller selects a material,
// appends vertices and triangles and flushes; each flush is one indexed
// triangle-list draw from a dynamic vertex buffer and a dynamic index buffer.
//
// A batch holds at most 16384 vertices and 16384 indices. Callers keep the
// indices of vertices they added and use them in later triangles, and one
// caller's group can need more than a batch holds, so a full batch is never
// written past: it is drawn, and a new batch starts with copies of the
// vertices still referenced since the last point where the caller could not
// hold an index (the batch's own vertex indices are translated), so every
// index a caller holds stays valid. A window that cannot be locked leaves the
// batch without room: its vertices and triangles are dropped, never written.
#include <cstring>
#include <vector>

#include "core/config.h"
#include "graphics/bufferpool.h"
#include "graphics/engineinternal.h"
#include "graphics/enginestate.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"

int CurrentBatch = BATCH_NONE;

namespace enginestate {
Batch Screen{VERTEX_TYPE_SCREEN, 28}, World{VERTEX_TYPE_WORLD, 24};
}  // namespace enginestate
using namespace enginestate;

namespace {

Batch& Current() { return CurrentBatch == BATCH_WORLD ? World : Screen; }

void CloseWindows(Batch& b) {
  if (b.vertices) b.vertices->Unlock();
  if (b.indices) b.indices->Unlock();
  b.vertexWindow = nullptr;
  b.indexWindow = nullptr;
  b.open = 0;
}

void Open(Batch& b) {
  if (b.open || !b.vertices || !b.indices) return;
  void* v = nullptr;
  void* i = nullptr;
  b.vertexCount = b.triangleCount = 0;
  b.windowVertexBase = b.windowIndexBase = 0;
  b.vertexEnd = b.indexEnd = 0;
  b.open = 1;
  if (b.vertices->Lock(LOCK_DISCARD, &v, 0, BATCH_WINDOW) != 0 || b.indices->Lock(LOCK_DISCARD, &i, 0, BATCH_WINDOW) != 0) {
    b.broken = 1;
    return;
  }
  b.vertexWindow = (uint8_t*)v;
  b.indexWindow = (uint16_t*)i;
  b.vertexEnd = b.indexEnd = BATCH_WINDOW;
}

// Draws the batch's triangles and empties it; the caller's run goes on.
void Draw(Batch& b) {
  bool wasOpen = b.open;
  CloseWindows(b);
  if (wasOpen && !b.broken && b.triangleCount > 0) {
    VertexBufferRef::SetAsStream(b.vertices);
    IndexBufferRef::SetAsIndices(b.indices, 0);
    RenderEngine::SetVertexFormat(VertexTypeFormat(b.type));
    RenderEngine::ApplyStates();
    EngineDevice->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, b.vertexCount, 0, b.triangleCount);
  }
  b.vertexCount = b.triangleCount = 0;
  b.broken = 0;
}

void EndRun(Batch& b) {
  b.callerBase += (int)b.slot.size();
  b.copies.clear();
  b.slot.clear();
}

void Flush(Batch& b) {
  Draw(b);
  EndRun(b);
  b.callerBase = 0;
  CurrentBatch = BATCH_NONE;
}

// Writes one vertex into the batch; its batch index, or -1 when there is no room.
int Write(Batch& b, const uint8_t* bytes) {
  if (!b.open) Open(b);
  if (b.broken || b.vertexCount >= BATCH_SIZE) return -1;
  if (b.vertexCount >= b.vertexEnd) {
    b.vertices->Unlock();
    b.vertexWindow = nullptr;
    void* v = nullptr;
    int count = BATCH_SIZE - b.vertexCount < BATCH_WINDOW ? BATCH_SIZE - b.vertexCount : BATCH_WINDOW;
    if (b.vertices->Lock(LOCK_NOOVERWRITE, &v, b.vertexCount, count) != 0) {
      b.broken = 1;
      return -1;
    }
    b.vertexWindow = (uint8_t*)v;
    b.windowVertexBase = b.vertexCount;
    b.vertexEnd = b.vertexCount + count;
  }
  memcpy(b.vertexWindow + (size_t)(b.vertexCount - b.windowVertexBase) * (size_t)b.stride, bytes, (size_t)b.stride);
  return b.vertexCount++;
}

// A vertex opens its batch but never selects it: triangles go to the batch
// the caller's material selected, and the other batch is flushed only by
// selecting this one.
int AddVertex(Batch& b, const uint8_t* bytes) {
  int caller = b.callerBase + (int)b.slot.size();
  b.copies.insert(b.copies.end(), bytes, bytes + b.stride);
  int index = Write(b, bytes);
  if (index < 0 && !b.broken) {
    // The batch is full: draw it and go on in a new one.
    Draw(b);
    for (int& s : b.slot) s = -1;
    index = Write(b, bytes);
  }
  b.slot.push_back(index);
  return caller;
}

// The batch index of a caller's vertex, carrying it into this batch when it
// was added before the last draw; -1 when unknown or no room.
int Resolve(Batch& b, int caller) {
  int at = caller - b.callerBase;
  if (at < 0 || at >= (int)b.slot.size()) return -1;
  if (b.slot[(size_t)at] >= 0) return b.slot[(size_t)at];
  int index = Write(b, &b.copies[(size_t)at * (size_t)b.stride]);
  b.slot[(size_t)at] = index;
  return index;
}

int PutTriangle(Batch& b, int i0, int i1, int i2) {
  if (!b.open) Open(b);
  if (b.broken) return -1;
  int room = BATCH_SIZE - b.triangleCount * 3;
  int v[3] = {Resolve(b, i0), Resolve(b, i1), Resolve(b, i2)};
  if (room < 3 || v[0] < 0 || v[1] < 0 || v[2] < 0) return -1;
  int first = b.triangleCount * 3;
  if (first + 3 > b.indexEnd) {
    b.indices->Unlock();
    b.indexWindow = nullptr;
    void* p = nullptr;
    int count = BATCH_SIZE - first < BATCH_WINDOW ? BATCH_SIZE - first : BATCH_WINDOW;
    if (b.indices->Lock(LOCK_NOOVERWRITE, &p, first, count) != 0) {
      b.broken = 1;
      return -1;
    }
    b.indexWindow = (uint16_t*)p;
    b.windowIndexBase = first;
    b.indexEnd = first + count;
  }
  for (int k = 0; k < 3; ++k) b.indexWindow[first - b.windowIndexBase + k] = (uint16_t)v[k];
  return b.triangleCount++;
}

void FillScreenVertex(uint8_t* out, float x, float y, float u, float v, uint32_t colour) {
  float f[4] = {x, y, 0.0f, 1.0f};
  memcpy(out, f, 16);
  memcpy(out + 16, &colour, 4);
  memcpy(out + 20, &u, 4);
  memcpy(out + 24, &v, 4);
}

}  // namespace

void SelectMaterialStates(const Material* material, int worldFog) {
  if (!material) return;
  RenderEngine::SetVertexFormat(VertexTypeFormat(MaterialVertexType(material)));
  RenderEngine::SetTextureStageState(0, TSS_COLOROP, material->modulate2x ? TOP_MODULATE2X : TOP_MODULATE);
  if (material->texture) {
    BindTextureWithAlphaTest(material->texture, 0);
  } else {
    RenderEngine::SetTexture(0, nullptr);
    RenderEngine::SetRenderState(RS_ALPHATESTENABLE, 0);
  }
  (void)worldFog;
}

void RenderEngine::SetScreenMaterial(Material* material) {
  if (UseHaze == 1) SetFogMode(0);
  if (!material) material = DefaultMaterial;
  CurrentMaterial = material;
  SelectMaterialStates(material, 0);
  SelectScreenBatch();
}

void RenderEngine::SetWorldMaterial(Material* material) {
  if (UseHaze == 1) SetFogMode(1);
  if (!material) material = DefaultMaterial;
  CurrentMaterial = material;
  SelectMaterialStates(material, 1);
  SelectWorldBatch();
}

void RenderEngine::SelectWorldBatch() {
  if (CurrentBatch == BATCH_SCREEN && Screen.open) Flush(Screen);
  CurrentBatch = BATCH_WORLD;
  if (!World.open) Open(World);
}

void RenderEngine::SelectScreenBatch() {
  if (CurrentBatch == BATCH_WORLD && World.open) Flush(World);
  CurrentBatch = BATCH_SCREEN;
  if (!Screen.open) Open(Screen);
}

int RenderEngine::AddScreenVertex(float x, float y, float u, float v, uint32_t colour) {
  // The halves are whole pixels of the current target; in the wide view the
  // screen units span three screens.
  float xs = WideView ? x * 0.33333334f : x;
  float px = (xs + 1.0f) * (float)(ScreenWidth / 2);
  float py = (y + 1.0f) * (float)(ScreenHeight / 2);
  return AddScreenVertexPixels(px, py, u, v, colour);
}

int RenderEngine::AddScreenVertexPixels(float x, float y, float u, float v, uint32_t colour) {
  uint8_t bytes[28];
  FillScreenVertex(bytes, x, y, u, v, colour);
  return AddVertex(Screen, bytes);
}

int RenderEngine::AddWorldVertex(float x, float y, float z, float u, float v, uint32_t colour) {
  uint8_t bytes[24];
  float p[3] = {x, y, z};
  memcpy(bytes, p, 12);
  memcpy(bytes + 12, &colour, 4);
  memcpy(bytes + 16, &u, 4);
  memcpy(bytes + 20, &v, 4);
  return AddVertex(World, bytes);
}

int RenderEngine::AddTriangle(int i0, int i1, int i2) {
  if (CurrentBatch == BATCH_NONE) return 0;
  Batch& b = Current();
  int n = PutTriangle(b, i0, i1, i2);
  if (n < 0 && !b.broken) {
    // No room for the triangle or its vertices: draw and go on anew.
    Draw(b);
    for (int& s : b.slot) s = -1;
    n = PutTriangle(b, i0, i1, i2);
  }
  return n < 0 ? 0 : n;
}

void RenderEngine::FlushScreenBatch() {
  Flush(Screen);
}

void RenderEngine::FlushWorldBatch() {
  Flush(World);
}

int RenderEngine::CreateBatchBuffers() {
  const uint32_t usage = USAGE_DYNAMIC | USAGE_WRITEONLY | USAGE_SOFTWAREPROCESSING;
  int result = 0;
  for (Batch* b : {&Screen, &World}) {
    if (!b->vertices && VertexBufferRef::Create(b->type, usage, BATCH_SIZE, &b->vertices) != 0) result = -1;
    if (!b->indices && IndexBufferRef::Create(0, usage, BATCH_SIZE, &b->indices) != 0) result = -1;
  }
  return result;
}

void RenderEngine::FreeBatchBuffers() {
  for (Batch* b : {&Screen, &World}) {
    CloseWindows(*b);
    if (b->vertices) b->vertices->Destroy();
    if (b->indices) b->indices->Destroy();
    b->vertices = nullptr;
    b->indices = nullptr;
    b->vertexCount = b->triangleCount = 0;
    EndRun(*b);
    b->callerBase = 0;
  }
  CurrentBatch = BATCH_NONE;
}

