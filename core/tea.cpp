/*
 * Enciphers and deciphers one block with shifts, additions and exclusive ors on two 32-bit words;
 * unsigned arithmetic supplies the wrap-around modulo 2^32 that both directions rely on.
 */
#include "core/tea.h"

namespace {

const uint32_t TEA_DELTA = 0x9E3779B9u;

uint32_t ReadWordLE(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

void WriteWordLE(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

}  // namespace

void TeaEncrypt(const uint8_t in[8], uint8_t out[8], const uint32_t key[4]) {
  uint32_t y = ReadWordLE(in), z = ReadWordLE(in + 4), sum = 0;
  for (int i = 0; i < 32; ++i) {
    sum += TEA_DELTA;
    y += ((z << 4) + key[0]) ^ (z + sum) ^ ((z >> 5) + key[1]);
    z += ((y << 4) + key[2]) ^ (y + sum) ^ ((y >> 5) + key[3]);
  }
  WriteWordLE(out, y);
  WriteWordLE(out + 4, z);
}

void TeaDecrypt(const uint8_t in[8], uint8_t out[8], const uint32_t key[4]) {
  // 32 x TEA_DELTA modulo 2^32, the sum at which encryption ended.
  uint32_t y = ReadWordLE(in), z = ReadWordLE(in + 4), sum = 0xC6EF3720u;
  for (int i = 0; i < 32; ++i) {
    // The rounds run backwards: z is undone first, because it was changed last, using the finished
    // y.
    z -= ((y << 4) + key[2]) ^ (y + sum) ^ ((y >> 5) + key[3]);
    y -= ((z << 4) + key[0]) ^ (z + sum) ^ ((z >> 5) + key[1]);
    sum -= TEA_DELTA;
  }
  WriteWordLE(out, y);
  WriteWordLE(out + 4, z);
}
