/*
 * Computes a CRC one byte at a time through a 256-entry table. BuildCrcTable must run first, since
 * a zeroed table would leave only the shifted bytes in the register.
 */
#include "core/crc.h"

uint32_t CrcTable[256];

void BuildCrcTable() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 24;
    // Eight shifts, one per bit of the index: entry 1 reaches the top bit after seven, so the
    // eighth leaves 0x04C11DB7.
    for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    CrcTable[i] = c;
  }
}

uint32_t CrcAddByte(uint32_t crc, uint8_t byte) { return CrcTable[crc >> 24] ^ ((crc << 8) | byte); }

uint32_t CrcAddWord(uint32_t crc, uint16_t value) {
  crc = CrcAddByte(crc, (uint8_t)(value & 0xFF));
  return CrcAddByte(crc, (uint8_t)(value >> 8));
}

uint32_t CrcAddDword(uint32_t crc, uint32_t value) {
  for (int i = 0; i < 4; ++i) crc = CrcAddByte(crc, (uint8_t)(value >> (8 * i)));
  return crc;
}

uint32_t CrcAddBytes(uint32_t crc, const void* buffer, int n) {
  const uint8_t* p = (const uint8_t*)buffer;
  for (int i = 0; i < n; ++i) crc = CrcAddByte(crc, p[i]);
  return crc;
}

uint32_t CrcAddString(uint32_t crc, const char* text) {
  for (const char* p = text; *p; ++p) {
    uint32_t c = (uint32_t)(int32_t)(signed char)*p;
    crc = CrcTable[crc >> 24] ^ ((crc << 8) | c);
  }
  return crc;
}

uint32_t Crc32(const void* buffer, int n) {
  const uint8_t* p = (const uint8_t*)buffer;
  uint32_t first = 0;
  for (int i = 0; i < 4; ++i) first = (first << 8) | (i < n ? p[i] : 0u);
  uint32_t crc = ~first;
  // Starts at 4 because the first four bytes already form the register.
  for (int i = 4; i < n; ++i) crc = CrcAddByte(crc, p[i]);
  return ~crc;
}
