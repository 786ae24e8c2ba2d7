/*
 * Pins the byte order and the bounds rules of the packet reader, the writer and the offset helpers
 * on one seven-byte buffer. An access that does not fit gives zero, null or false and leaves the
 * destination untouched.
 */
#include "core/packetio.h"

#include <gtest/gtest.h>

namespace {

TEST(PacketIo, FieldsAreLittleEndianAndReadsPastTheEndAreRefused) {
  uint8_t bytes[7];
  PacketWriter w(bytes, sizeof bytes);
  w.U8(0xAB);
  w.U16(0x1234);
  w.U32(0xDEADBEEF);
  EXPECT_TRUE(w.Ok());
  const uint8_t expected[7] = {0xAB, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE};
  EXPECT_EQ(memcmp(bytes, expected, 7), 0);
  w.U8(1);  // no room left
  EXPECT_FALSE(w.Ok());
  EXPECT_EQ(memcmp(bytes, expected, 7), 0);

  PacketReader r(bytes, 7);
  EXPECT_EQ(r.U8(), 0xAB);
  EXPECT_EQ(r.S16(), 0x1234);
  EXPECT_EQ(r.U32(), 0xDEADBEEFu);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.U8(), 0);
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.Remaining(), 0);

  // A field that straddles the end is not read at all.
  PacketReader cut(bytes, 7, 5);
  // Only two bytes remain from offset 5, so a four-byte read fails instead of returning a partial
  // value.
  EXPECT_EQ(cut.U32(), 0u);
  EXPECT_FALSE(cut.Ok());
  PacketReader start(bytes, 7, 8);
  EXPECT_FALSE(start.Ok());
  PacketReader take(bytes, 7, 2);
  EXPECT_EQ(take.Take(6), nullptr);
  EXPECT_FALSE(take.Ok());
  uint8_t out[2] = {9, 9};
  PacketReader copy(bytes, 7, 6);
  EXPECT_FALSE(copy.Bytes(out, 2));
  EXPECT_EQ(out[0], 9);

  EXPECT_EQ(ReadU16At(bytes, 7, 6), 0);
  EXPECT_EQ(ReadU16At(bytes, 7, 1), 0x1234);
  // Offset 4 plus four bytes ends at 8, past the 7 available, so not even the bytes that would fit
  // are written.
  EXPECT_FALSE(WriteU32At(bytes, 7, 4, 1));
  EXPECT_EQ(bytes[4], 0xBE);
}

}  // namespace
