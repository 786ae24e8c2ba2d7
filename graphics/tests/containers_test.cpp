// The small containers: key lists, point lists and the colour-slot table.
#include "graphics/containers.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/datafile.h"
#include "graphics/pointlist.h"

namespace {

// A memory stream over a block: the 8-byte header, then the body.
struct Block {
  std::vector<uint8_t> bytes = {'Q', 'Z', 'T', 'E', 'S', 'T', 0, 250};
  void Int(int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back((uint8_t)(v >> (8 * i)));
  }
  void Word(int v) {
    bytes.push_back((uint8_t)v);
    bytes.push_back((uint8_t)(v >> 8));
  }
  void Float(float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    Int((int32_t)bits);
  }
  void Open(DataFile* f) { ASSERT_EQ(f->OpenMemory(bytes.data(), nullptr, nullptr, bytes.size()), 1); }
};

std::vector<int> Keys(const KeyList& list) {
  std::vector<int> keys;
  for (uint32_t i = 0; i < list.count; ++i) keys.push_back(list[i].key);
  return keys;
}

TEST(KeyListTest, AddRemoveAndSwap) {
  KeyList list;
  list.Add(7);   // an empty list takes its first entry
  ASSERT_EQ(list.count, 1u);
  EXPECT_EQ(list[0].value, 255);
  EXPECT_EQ(list[0].flags, 0);
  list.Add(3);
  list.Add(7);
  list.Add(5);
  list.Remove(7);   // every entry with the key, the last moved into each place
  EXPECT_EQ(Keys(list), (std::vector<int>{5, 3}));
  list.SwapKeys(5, 3);
  EXPECT_EQ(Keys(list), (std::vector<int>{3, 5}));
  list.Remove(3);
  list.Remove(5);   // the only entry: the array goes
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.items, nullptr);
}

// A track driven the other way meets its object lanes in reverse order: the
// value byte's bits are reversed, the flags stay.
TEST(KeyListTest, ReverseBitsTurnsTheValueByte) {
  KeyList list;
  list.Add(1);
  list[0].value = 0x01;
  list[0].flags = 0x01;
  list.Add(2);
  list[1].value = 0xC4;
  list.ReverseBits();
  EXPECT_EQ(list[0].value, 0x80);
  EXPECT_EQ(list[0].flags, 0x01);
  EXPECT_EQ(list[1].value, 0x23);
  list.Free();
}

TEST(KeyListTest, ReadsOldPairingAndRefusesLongCounts) {
  for (int version : {227, 228}) {
    SCOPED_TRACE(version);
    Block b;
    b.Int(3);
    for (int k = 0; k < 3; ++k) {
      b.Word(10 + k);
      b.bytes.push_back((uint8_t)k);
      b.bytes.push_back(0x40);
    }
    if (version < 228) b.Word(0xBEEF);   // an odd count was padded to whole pairs
    b.Int(0x12345678);
    DataFile f;
    b.Open(&f);
    KeyList list;
    ASSERT_EQ(list.Read(&f, version), 1);
    EXPECT_EQ(Keys(list), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(list[2].value, 2);
    EXPECT_EQ(f.ReadInt(), 0x12345678);
    list.Free();
  }
  Block b;
  b.Int(1000);
  b.Int(0);
  DataFile f;
  b.Open(&f);
  KeyList list;
  EXPECT_EQ(list.Read(&f, 250), 0);
  EXPECT_EQ(list.count, 0u);
}

TEST(StreamRoomTest, CountsWhoseBytesWrapAroundAreRefused) {
  Block b;
  for (int i = 0; i < 4; ++i) b.Int(0);
  DataFile f;
  b.Open(&f);
  EXPECT_EQ(StreamHasRoom(&f, 4, 4), 1);
  EXPECT_EQ(StreamHasRoom(&f, 5, 4), 0);
  // 2^62 + 1 records of 4 bytes wrap to 4 bytes, and a light map of
  // 2^31 x 2^31 cells of 12 bytes wraps to none.
  EXPECT_EQ(StreamHasRoom(&f, (1ull << 62) + 1, 4), 0);
  EXPECT_EQ(StreamHasRoom(&f, 1ull << 62, 12), 0);
  EXPECT_EQ(StreamHasRoom(&f, 0, 12), 1);
}

TEST(PointListTest, KeyedListReadsSignExtendedRecords) {
  Block b;
  b.Int(2);
  b.Float(1.5f);
  b.Float(-2.0f);
  b.Float(0.25f);
  b.Float(3.0f);
  b.Word(1);   // one row of one slot
  b.Word(1);
  for (uint8_t c : {10, 20, 30, 0}) b.bytes.push_back(c);
  for (char c : std::string("M1\0\0\0\0\0\0\0\0", 10)) b.bytes.push_back((uint8_t)c);
  b.Word(0);
  b.Int(1);
  for (int v : {0, 1, -5, 0x8000}) b.Word(v);
  DataFile f;
  b.Open(&f);
  KeyedPointList list;
  ASSERT_EQ(list.Read(&f, 250), 1);
  ASSERT_EQ(list.count, 2u);
  EXPECT_EQ(list.points[1][1], 3.0f);
  EXPECT_EQ(list.colourSlots.At(0, 0)->colour.g, 20);
  ASSERT_EQ(list.recordCount, 1u);
  EXPECT_EQ(list.records[0][2], -5);
  EXPECT_EQ(list.records[0][3], -32768);
}

TEST(PointListTest, CountsBeyondTheDataAreRefused) {
  struct Case {
    const char* what;
    std::vector<int32_t> ints;
  } cases[] = {
      {"points", {5, 0}},
      {"colour slots", {0, 0x00400040}},
      {"records", {0, 0, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Block b;
    for (int32_t v : c.ints) b.Int(v);
    DataFile f;
    b.Open(&f);
    KeyedPointList list;
    EXPECT_EQ(list.Read(&f, 250), 0);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.recordCount, 0u);
    EXPECT_EQ(list.colourSlots.slots, nullptr);
  }
}

}  // namespace
