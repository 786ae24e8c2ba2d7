// Every vertex and index buffer of the engine is made through these two
// wrappers and listed in a pool, so that a device reset releases exactly the
// dynamic buffers (which do not survive it) and recreates them afterwards,
// while managed buffers keep their contents.
#pragma once
#include <cstdint>

#include "platform/graphicsdevice.h"

// The engine's vertex types 0-13: format and stride in bytes (0 and 0 for
// other numbers).
uint32_t VertexTypeFormat(int type);
int VertexTypeStride(int type);
enum { VERTEX_TYPE_WORLD = 9, VERTEX_TYPE_PRELIT = 10, VERTEX_TYPE_SCREEN = 12 };

class VertexBufferRef {
 public:
  // 0, or -1 when the buffer cannot be made (nothing is kept, out is null).
  static int Create(int type, uint32_t usage, int count, VertexBufferRef** out);
  static void SetAsStream(VertexBufferRef* buffer);
  // 0 or -1. A buffer already locked gives the pointer it holds.
  int Lock(uint32_t flags, void** out, int first, int count);
  void Unlock();
  // Unlocks, releases the device buffer, leaves the pool and frees the wrapper.
  void Destroy();

  void* locked = nullptr;
  GfxVertexBuffer* buffer = nullptr;
  uint32_t usage = 0;
  int count = 0;
  int baseVertex = 0;
  int type = 0;
  int stride = 0;
  int valid = 0;
};

class IndexBufferRef {
 public:
  static int Create(int wide, uint32_t usage, int count, IndexBufferRef** out);
  static void SetAsIndices(IndexBufferRef* buffer, int baseVertex);
  int Lock(uint32_t flags, void** out, int first, int count);
  void Unlock();
  void Destroy();

  void* locked = nullptr;
  GfxIndexBuffer* buffer = nullptr;
  uint32_t usage = 0;
  int count = 0;
  int baseIndex = 0;
  int wide = 0;  // 32-bit indices
  int valid = 0;
};

int VertexPoolSize();
int IndexPoolSize();
