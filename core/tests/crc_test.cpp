/*
 * Holds the block checksum, the running checksum register and the TEA cipher to fixed values and
 * to each other. The checksum cases share one table, which the fixture builds before each of them.
 * The register is then fed the same data as bytes, words or text, and the results are compared.
 * The cipher case needs no table, so it stands outside the fixture.
 */
#include "core/crc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/tea.h"

namespace {

class CrcTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildCrcTable(); }
};

TEST_F(CrcTest, BlockValuesOfTheProtocol) {
  EXPECT_EQ(Crc32("123456789", 9), 0x74527081u);
  // Four bytes come back as one number with the first in the top byte: 'a' is 0x61 and 'd' is
  // 0x64.
  EXPECT_EQ(Crc32("abcd", 4), 0x61626364u);
  // A block followed by four zero bytes gives the published CRC-32/BZIP2.
  const char padded[13] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0, 0, 0, 0};
  EXPECT_EQ(Crc32(padded, 13), 0xFC891918u);
}

TEST_F(CrcTest, ShortBlockReadsNothingOutsideIt) {
  // The heap block is exactly two bytes long, so a memory checker can catch a read of a third. The
  // comparison alone only shows that the tail counts as zeros.
  std::unique_ptr<unsigned char[]> two(new unsigned char[2]{'a', 'b'});
  const unsigned char padded[4] = {'a', 'b', 0, 0};
  EXPECT_EQ(Crc32(two.get(), 2), Crc32(padded, 4));
}

TEST_F(CrcTest, RunningRegisterFoldsValuesLowestByteFirst) {
  const unsigned char bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(CrcAddDword(0x12345678u, 0x04030201u), CrcAddBytes(0x12345678u, bytes, 4));
  EXPECT_EQ(CrcAddWord(77u, 0x0201), CrcAddBytes(77u, bytes, 2));
  EXPECT_EQ(CrcAddBytes(99u, bytes, 0), 99u);
  EXPECT_EQ(CrcAddBytes(99u, bytes, -3), 99u);
}

TEST_F(CrcTest, TextCharactersAboveAsciiAreSignExtended) {
  const char* plain = "Player 1";
  EXPECT_EQ(CrcAddString(5u, plain), CrcAddBytes(5u, plain, (int)strlen(plain)));
  const char* accented = "Jos\xE9";
  EXPECT_NE(CrcAddString(5u, accented), CrcAddBytes(5u, accented, 4));
  // The sign-extended character sets the upper 24 bits of the OR.
  uint32_t r = CrcAddString(5u, "Jos");
  // As a signed char 0xE9 is -23, which widens to 0xFFFFFFE9.
  EXPECT_EQ(CrcAddString(5u, accented), CrcTable[r >> 24] ^ ((r << 8) | 0xFFFFFFE9u));
}

TEST(Tea, PublishedZeroKeyVectorAndRoundTrip) {
  const uint32_t zeroKey[4] = {0, 0, 0, 0};
  uint8_t block[8] = {0};
  uint8_t out[8];
  TeaEncrypt(block, out, zeroKey);
  uint32_t y, z;
  memcpy(&y, out, 4);
  memcpy(&z, out + 4, 4);
  EXPECT_EQ(y, 0x41EA3A0Au);
  EXPECT_EQ(z, 0x94BAA940u);

  const uint32_t key[4] = {0x01234567u, 0x89ABCDEFu, 0xFEDCBA98u, 0x76543210u};
  uint8_t data[8] = {'s', 'e', 't', 'u', 'p', 0, 0xFF, 7};
  uint8_t copy[8];
  memcpy(copy, data, 8);
  TeaEncrypt(data, data, key);  // in place
  EXPECT_NE(memcmp(data, copy, 8), 0);
  TeaDecrypt(data, data, key);
  EXPECT_EQ(memcmp(data, copy, 8), 0);
}

}  // namespace
