/*
 * Reads and edits the small containers, which own their blocks through plain pointers. Both Read
 * methods first release the old contents, then take the count from the stream and test it with
 * StreamHasRoom before allocating. Nothing here guards against copying: two copies of a container
 * would share one block, and only one of them may free it.
 */
#include "graphics/containers.h"

#include <cstdint>
#include <cstring>

#include "core/datafile.h"

int StreamHasRoom(const DataFile* stream, uint64_t n, uint64_t size) {
  // A count so large that its bytes overflow cannot fit in any stream.
  if (size && n > UINT64_MAX / size) return 0;
  long left = stream->Remaining();
  // A negative answer means the length is unknown; the limit is then 64 MiB, or 4,194,304 slots of
  // 16 bytes.
  if (left < 0) return n * size <= (64u << 20);
  return n * size <= (uint64_t)left;
}

// Drops the pointer without freeing it, so a filled table needs Release instead.
void StrideArray::Init() {
  rows = 0;
  columns = 0;
  slots = nullptr;
}

int StrideArray::Read(DataFile* stream, int version) {
  (void)version;
  Release();
  int r = stream->ReadWord() & 0xFFFF;
  int c = stream->ReadWord() & 0xFFFF;
  uint64_t n = (uint64_t)r * (uint64_t)c;
  // 16 is the stored size of a slot: 4 colour bytes, 10 of name and 2 of mapping.
  if (stream->overran || !StreamHasRoom(stream, n, 16)) return 0;
  if (n > 0) {
    slots = new ColourSlot[n];
    for (uint64_t i = 0; i < n; ++i) {
      ColourSlot* s = &slots[i];
      s->colour.r = (uint8_t)stream->ReadByte();
      s->colour.g = (uint8_t)stream->ReadByte();
      s->colour.b = (uint8_t)stream->ReadByte();
      s->colour.flags = (uint8_t)stream->ReadByte();
      stream->ReadText(s->name, 10);
      s->mapping = (uint16_t)stream->ReadWord();
    }
  }
  rows = (uint16_t)r;
  columns = (uint16_t)c;
  return stream->overran ? 0 : 1;
}

void StrideArray::Release() {
  delete[] slots;
  Init();
}

void KeyList::InitEntry(KeyEntry* entry, uint16_t key) {
  entry->key = key;
  entry->value = 255;
  entry->flags = 0;
}

void KeyList::Add(uint16_t key) {
  KeyEntry* grown = new KeyEntry[count + 1];
  // The block is always exactly count entries longer by one, so pointers to entries do not outlast
  // an Add. The test keeps a null items away from memcpy.
  if (count) memcpy(grown, items, count * sizeof(KeyEntry));
  InitEntry(&grown[count], key);
  delete[] items;
  items = grown;
  ++count;
}

void KeyList::Remove(uint16_t key) {
  uint32_t i = 0;
  while (i < count) {
    if (items[i].key != key) {
      ++i;
      continue;
    }
    // i stays put because the moved entry may hold the key as well: removing 5 from 5, 7, 5 takes
    // two passes at index 0 and leaves 7. The order of entries is not kept.
    items[i] = items[count - 1];
    --count;
  }
  if (count == 0) Free();
}

void KeyList::SwapKeys(uint16_t a, uint16_t b) {
  for (uint32_t i = 0; i < count; ++i) {
    // One pass with else, so that an entry just changed from a to b is not changed back.
    if (items[i].key == a)
      items[i].key = b;
    else if (items[i].key == b)
      items[i].key = a;
  }
}

// Bit 0 trades places with bit 7, bit 1 with bit 6 and so on: 0x06 becomes 0x60, and the 255 of a
// new entry stays 255.
void KeyList::ReverseBits() {
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t v = items[i].value, r = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (v & (1 << bit)) r |= (uint8_t)(0x80 >> bit);
    items[i].value = r;
  }
}

int KeyList::Read(DataFile* stream, int version) {
  Free();
  uint32_t n = (uint32_t)stream->ReadInt();
  if (stream->overran || !StreamHasRoom(stream, n, 4)) return 0;
  if (n > 0) {
    items = new KeyEntry[n];
    for (uint32_t i = 0; i < n; ++i) {
      items[i].key = (uint16_t)stream->ReadWord();
      items[i].value = (uint8_t)stream->ReadByte();
      items[i].flags = (uint8_t)stream->ReadByte();
    }
    count = n;
  }
  // Older files kept the entries in 16-bit pairs of words.
  if (version < 228 && (n & 1)) stream->ReadWord();
  if (stream->overran) {
    Free();
    return 0;
  }
  return 1;
}

// Only forgets the layers; Free deletes them first and then comes here, so a second Free meets
// null pointers and does nothing.
void GridTable::Clear() {
  width = 0;
  height = 0;
  values = nullptr;
  cells = nullptr;
}

void GridTable::Free() {
  delete[] values;
  delete[] cells;
  Clear();
}
