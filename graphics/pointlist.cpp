/*
 * Reads counted lists from a stream in a fixed order, after freeing what the list held, and leaves
 * the list empty on failure.
 */
#include "graphics/pointlist.h"

#include "core/datafile.h"

void PointList::Clear() {
  count = 0;
  points = nullptr;
}

void PointList::Free() {
  delete[] points;
  Clear();
}

int PointList::Read(DataFile* stream) {
  // The qualified call bypasses KeyedPointList's override, so just the points are freed here.
  PointList::Free();
  uint32_t n = (uint32_t)stream->ReadInt();
  // Two 4-byte floats make 8 bytes per point; testing the count against the bytes left stops a
  // damaged count from causing a huge allocation.
  if (stream->overran || !StreamHasRoom(stream, n, 8)) return 0;
  if (n > 0) {
    points = new float[n][2];
    for (uint32_t i = 0; i < n; ++i) {
      points[i][0] = stream->ReadFloat();
      points[i][1] = stream->ReadFloat();
    }
    count = n;
  }
  if (stream->overran) {
    PointList::Free();
    return 0;
  }
  return 1;
}

void KeyedPointList::Free() {
  delete[] records;
  records = nullptr;
  recordCount = 0;
  colourSlots.Release();
  PointList::Free();
}

int KeyedPointList::Read(DataFile* stream, int version) {
  Free();
  if (!PointList::Read(stream) || !colourSlots.Read(stream, version)) {
    Free();
    return 0;
  }
  uint32_t n = (uint32_t)stream->ReadInt();
  if (stream->overran || !StreamHasRoom(stream, n, 8)) {
    Free();
    return 0;
  }
  if (n > 0) {
    records = new int32_t[n][4];
    for (uint32_t i = 0; i < n; ++i)
      for (int k = 0; k < 4; ++k) records[i][k] = stream->ReadWord();
    recordCount = n;
  }
  if (stream->overran) {
    Free();
    return 0;
  }
  return 1;
}
