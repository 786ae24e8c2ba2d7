// Small containers shared by the models, the car definitions and the track
// path: a counted block, the colour-slot table, the object-state key list
// and a two-layer grid.
#pragma once
#include <cstdint>

#include "core/colours.h"

struct DataFile;

// 1 when n records of size bytes fit in what the stream has left, so a count
// read from a file is checked before anything is allocated for it. A stream
// over an open file cannot tell; it gets a generous bound, and its overrun
// flag catches the rest.
int StreamHasRoom(const DataFile* stream, uint64_t n, uint64_t size);

// A 32-bit count and one block of that many items.
template <typename T>
struct CountedArray {
  uint32_t count = 0;
  T* items = nullptr;

  T& operator[](uint32_t i) { return items[i]; }
  const T& operator[](uint32_t i) const { return items[i]; }
  // Frees the block and zeroes both fields.
  void Free() {
    delete[] items;
    items = nullptr;
    count = 0;
  }
};

// One colour of a model: the colour, a 10-character name (not necessarily
// terminated) and the index of the mapping that textures triangles of this
// slot; only its low byte is used.
struct ColourSlot {
  Colour colour;
  char name[10];
  uint16_t mapping;
};
static_assert(sizeof(ColourSlot) == 16);

// The colour-slot table: rows of colour variants, a triangle's slot column
// picks the column. Stored as 16-bit rows, 16-bit columns, then the slots row
// after row, 16 bytes each.
struct StrideArray {
  uint16_t rows = 0;
  uint16_t columns = 0;
  ColourSlot* slots = nullptr;

  void Init();
  // 1 on success. A table larger than the bytes left in the stream is
  // refused and the table stays empty.
  int Read(DataFile* stream, int version);
  void Release();
  ColourSlot* At(int row, int column) { return &slots[row * columns + column]; }
  const ColourSlot* At(int row, int column) const { return &slots[row * columns + column]; }
};

// An object-state entry of the track path: the object's index, the state
// value (255 when new) and a byte of flags.
struct KeyEntry {
  uint16_t key;
  uint8_t value;
  uint8_t flags;
};
static_assert(sizeof(KeyEntry) == 4);

struct KeyList : CountedArray<KeyEntry> {
  static void InitEntry(KeyEntry* entry, uint16_t key);
  // Appends (key, 255, 0); an empty list gets its first entry.
  void Add(uint16_t key);
  // Removes every entry with the key, moving the last entry into its place.
  void Remove(uint16_t key);
  void SwapKeys(uint16_t a, uint16_t b);
  // Reverses the bit order of every entry's value byte: a track driven the
  // other way meets its object lanes in the opposite order.
  void ReverseBits();
  // 1 on success; a count beyond the bytes left is refused, the list empty.
  int Read(DataFile* stream, int version);
};

// Two dimensions and two layers of width x height cells: 4-byte values and
// 8-byte values.
struct GridTable {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t* values = nullptr;
  uint8_t (*cells)[8] = nullptr;

  void Clear();
  void Free();
};
