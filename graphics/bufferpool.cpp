// The vertex and index buffer pools.
#include "graphics/bufferpool.h"

#include <algorithm>
#include <vector>

#include "graphics/enginestate.h"
#include "graphics/renderengine.h"

namespace enginestate {
// Each live buffer object is listed here from its Create until its Destroy. The loops that
// release, restore and free buffers find their work only through these lists.
std::vector<VertexBufferRef*> VertexPool;
std::vector<IndexBufferRef*> IndexPool;
}  // namespace enginestate
using namespace enginestate;

namespace {

// The stride is in bytes and must match the format's fields: position, normal, diffuse and one
// texture pair make 12 + 12 + 4 + 8 = 36.
struct VertexType {
  uint32_t format;
  int stride;
};
// Indexed by vertex type, so the order of the rows matters. A row with stride 0 has a format, but
// VertexBufferRef::Create refuses to make a buffer of it.
const VertexType VertexTypes[14] = {
    {FVF_XYZ | FVF_NORMAL, 24},
    {FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE, 28},
    {FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_SPECULAR, 32},
    {FVF_XYZ | FVF_NORMAL | FVF_TEX1, 32},
    {FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX1, 36},
    {FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX1, 40},
    {FVF_XYZ | FVF_NORMAL | FVF_TEX2, 0},
    {FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX2, 44},
    {FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX2, 48},
    {FVF_XYZ | FVF_DIFFUSE | FVF_TEX1, 24},
    {FVF_XYZ | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX1, 28},
    {FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX1, 0},
    {FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1, 28},
    {FVF_XYZRHW | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX1, 32},
};

// Dynamic buffers go to the default pool, and they are the ones ReleaseDynamicBuffers and
// RestoreDynamicBuffers handle; those two leave managed buffers alone.
int PoolOf(uint32_t usage) { return (usage & USAGE_DYNAMIC) ? POOL_DEFAULT : POOL_MANAGED; }

}  // namespace

uint32_t VertexTypeFormat(int type) { return type >= 0 && type < 14 ? VertexTypes[type].format : 0; }
int VertexTypeStride(int type) { return type >= 0 && type < 14 ? VertexTypes[type].stride : 0; }

// Returns 0, or -1 with *out null when there is no device, the type is unknown or has no stride,
// the count is not positive, or the device refuses. The count is in vertices: 16384 of stride 28
// ask for 458752 bytes.
int VertexBufferRef::Create(int type, uint32_t usage, int count, VertexBufferRef** out) {
  *out = nullptr;
  int stride = VertexTypeStride(type);
  if (!EngineDevice || stride <= 0 || count <= 0) return -1;
  GfxVertexBuffer* buffer =
      EngineDevice->CreateVertexBuffer((uint32_t)(count * stride), usage, VertexTypeFormat(type), PoolOf(usage));
  if (!buffer) return -1;
  // Usage, count, type and stride are kept because RestoreDynamicBuffers recreates the buffer from
  // them.
  VertexBufferRef* ref = new VertexBufferRef;
  ref->buffer = buffer;
  ref->usage = usage;
  ref->count = count;
  ref->type = type;
  ref->stride = stride;
  ref->valid = 1;
  VertexPool.push_back(ref);
  *out = ref;
  return 0;
}

void VertexBufferRef::SetAsStream(VertexBufferRef* buffer) {
  if (!EngineDevice) return;
  if (buffer) EngineDevice->SetStreamSource(0, buffer->buffer, buffer->stride);
  else EngineDevice->SetStreamSource(0, nullptr, 0);
}

int VertexBufferRef::Lock(uint32_t flags, void** out, int first, int n) {
  // While locked, the buffer hands out the first lock's pointer again, whatever range or flags are
  // asked for, and a single Unlock ends it.
  if (locked) {
    *out = locked;
    return 0;
  }
  *out = nullptr;
  if (!buffer || first < 0 || n < 0 || first + baseVertex + n > count) return -1;
  void* data = nullptr;
  // The device takes bytes: with stride 28 and no base, first 100 and n 10 lock 280 bytes from
  // offset 2800.
  if (buffer->Lock((uint32_t)((first + baseVertex) * stride), (uint32_t)(n * stride), &data, flags) != GFX_OK)
    return -1;
  locked = data;
  *out = data;
  return 0;
}

void VertexBufferRef::Unlock() {
  if (!locked) return;
  buffer->Unlock();
  locked = nullptr;
}

// The object deletes itself, so the caller must drop its pointer, as FreeBatchBuffers does. It
// leaves the pool first, or later loops would reach freed memory.
void VertexBufferRef::Destroy() {
  Unlock();
  if (buffer) buffer->Release();
  buffer = nullptr;
  VertexPool.erase(std::remove(VertexPool.begin(), VertexPool.end(), this), VertexPool.end());
  delete this;
}

// A non-zero wide gives 4-byte indices, otherwise 2-byte ones: 16384 narrow indices take 32768
// bytes.
int IndexBufferRef::Create(int wide, uint32_t usage, int count, IndexBufferRef** out) {
  *out = nullptr;
  if (!EngineDevice || count <= 0) return -1;
  GfxIndexBuffer* buffer = EngineDevice->CreateIndexBuffer((uint32_t)(count * (wide ? 4 : 2)), usage,
                                                           wide ? FMT_INDEX32 : FMT_INDEX16, PoolOf(usage));
  if (!buffer) return -1;
  IndexBufferRef* ref = new IndexBufferRef;
  ref->buffer = buffer;
  ref->usage = usage;
  ref->count = count;
  ref->wide = wide ? 1 : 0;
  ref->valid = 1;
  IndexPool.push_back(ref);
  *out = ref;
  return 0;
}

void IndexBufferRef::SetAsIndices(IndexBufferRef* buffer, int baseVertex) {
  if (!EngineDevice) return;
  if (buffer) EngineDevice->SetIndices(buffer->buffer, baseVertex + buffer->baseIndex);
  else EngineDevice->SetIndices(nullptr, 0);
}

int IndexBufferRef::Lock(uint32_t flags, void** out, int first, int n) {
  *out = nullptr;
  // Every user unlocks an index buffer before locking it again; a second
  // lock is refused rather than handing out a second window.
  if (locked || !buffer || first < 0 || n < 0 || first + baseIndex + n > count) return -1;
  int size = wide ? 4 : 2;
  void* data = nullptr;
  if (buffer->Lock((uint32_t)((first + baseIndex) * size), (uint32_t)(n * size), &data, flags) != GFX_OK) return -1;
  locked = data;
  *out = data;
  return 0;
}

void IndexBufferRef::Unlock() {
  if (!locked) return;
  buffer->Unlock();
  locked = nullptr;
}

void IndexBufferRef::Destroy() {
  Unlock();
  if (buffer) buffer->Release();
  buffer = nullptr;
  IndexPool.erase(std::remove(IndexPool.begin(), IndexPool.end(), this), IndexPool.end());
  delete this;
}

// Frees the device's dynamic buffers but keeps their objects in the pools, so pointers held by
// callers stay good. Until RestoreDynamicBuffers runs, locking such a buffer returns -1.
int RenderEngine::ReleaseDynamicBuffers() {
  // Unbinding comes first, so that the device no longer uses a buffer when it is released.
  IndexBufferRef::SetAsIndices(nullptr, 0);
  for (IndexBufferRef* ref : IndexPool) {
    if (!(ref->usage & USAGE_DYNAMIC) || !ref->buffer) continue;
    ref->Unlock();
    ref->buffer->Release();
    ref->buffer = nullptr;
    ref->valid = 0;
  }
  VertexBufferRef::SetAsStream(nullptr);
  for (VertexBufferRef* ref : VertexPool) {
    if (!(ref->usage & USAGE_DYNAMIC) || !ref->buffer) continue;
    ref->Unlock();
    ref->buffer->Release();
    ref->buffer = nullptr;
    ref->valid = 0;
  }
  return 0;
}

// Recreates what ReleaseDynamicBuffers let go, without the old contents, which callers must write
// again. A failure returns -1 and keeps the buffers already made; another call skips those and
// tries the rest.
int RenderEngine::RestoreDynamicBuffers() {
  if (!EngineDevice) return -1;
  for (IndexBufferRef* ref : IndexPool) {
    if (!(ref->usage & USAGE_DYNAMIC) || ref->buffer) continue;
    ref->buffer = EngineDevice->CreateIndexBuffer((uint32_t)(ref->count * (ref->wide ? 4 : 2)), ref->usage,
                                                  ref->wide ? FMT_INDEX32 : FMT_INDEX16, POOL_DEFAULT);
    if (!ref->buffer) return -1;
    ref->valid = 1;
  }
  for (VertexBufferRef* ref : VertexPool) {
    if (!(ref->usage & USAGE_DYNAMIC) || ref->buffer) continue;
    ref->buffer = EngineDevice->CreateVertexBuffer((uint32_t)(ref->count * ref->stride), ref->usage,
                                                   VertexTypeFormat(ref->type), POOL_DEFAULT);
    if (!ref->buffer) return -1;
    ref->valid = 1;
  }
  return 0;
}

// Both loops end because Destroy takes its object out of the pool. Every pointer to a pooled
// buffer dangles afterwards.
void RenderEngine::FreeAllBuffers() {
  IndexBufferRef::SetAsIndices(nullptr, 0);
  VertexBufferRef::SetAsStream(nullptr);
  while (!IndexPool.empty()) IndexPool.back()->Destroy();
  while (!VertexPool.empty()) VertexPool.back()->Destroy();
}
