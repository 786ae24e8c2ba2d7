// Counted lists of 2D float points: the font glyphs' points, the pot objects'
// profiles, and, with named colour rows and records, a car's part list.
#pragma once
#include <cstdint>

#include "graphics/containers.h"

struct DataFile;

struct PointList {
  uint32_t count = 0;
  float (*points)[2] = nullptr;   // count pairs (x, y)

  PointList() = default;
  PointList(const PointList&) = delete;
  PointList& operator=(const PointList&) = delete;
  virtual ~PointList() { PointList::Free(); }

  // Forgets the array without freeing it.
  void Clear();
  // Frees what the list owns.
  virtual void Free();
  // 32-bit count, then count pairs of floats. 1 on success; a count beyond
  // the bytes left is refused and the list stays empty.
  int Read(DataFile* stream);
};

struct KeyedPointList : PointList {
  uint32_t recordCount = 0;
  int32_t (*records)[4] = nullptr;   // two point indices, a value, a colour index
  StrideArray colourSlots;           // "M1" to "M4" take the car's colours

  KeyedPointList() = default;
  ~KeyedPointList() override { KeyedPointList::Free(); }

  void Free() override;
  // The point list, the colour-slot table, then a 32-bit record count and per
  // record four 16-bit values, each sign-extended. 1 on success; a damaged
  // list is refused and left empty.
  int Read(DataFile* stream, int version);
};
