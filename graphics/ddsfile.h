// DDS files (plain and cube textures, DXT1, DXT3 and uncompressed formats)
// and the DXT1 and DXT3 block codecs, of our own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct DdsImage {
  uint32_t format;  // FMT_DXT1, FMT_DXT3, FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5, FMT_A1R5G5B5, FMT_A4R4G4B4
  int width, height, levels, cube;
  // Level data face by face, level by level, as the device lays it out.
  std::vector<std::vector<uint8_t>> data;
};

// 1 when the bytes hold a DDS file this reader knows; the image filled.
int ReadDds(const uint8_t* bytes, size_t size, DdsImage* out);
std::vector<uint8_t> WriteDds(const DdsImage& image);
// Reads only the header: 1 with the header size field and the width.
int ReadDdsHeader(const uint8_t* bytes, size_t size, uint32_t* headerSize, int* width, int* height);

// Blocks of 4 x 4 texels from a width x height image of 4-byte red, green,
// blue, alpha texels (sides below 4 padded).
std::vector<uint8_t> EncodeDxt(const uint8_t* rgba, int width, int height, bool dxt3);
// Back to red, green, blue, alpha texels.
std::vector<uint8_t> DecodeDxt(const uint8_t* blocks, int width, int height, bool dxt3);
