/*
 * Moves little-endian integers and raw bytes through a bounded buffer. The reading and writing
 * methods go through Has, which checks the room before position moves. One refusal sets failed for
 * good, so later calls are refused even if they would fit, and one check at the end covers a whole
 * run of fields.
 */
#include "core/packetio.h"

#include <cstring>

bool PacketReader::Has(int n) {
  // Comparing n with the bytes left avoids position + n, which could overflow for a huge n.
  if (failed || n < 0 || n > size - position) {
    failed = true;
    return false;
  }
  return true;
}

uint8_t PacketReader::U8() {
  if (!Has(1)) return 0;
  return data[position++];
}

uint16_t PacketReader::U16() {
  if (!Has(2)) return 0;
  // The low byte comes first: bytes 34 12 (hex) give 0x1234.
  uint16_t v = (uint16_t)(data[position] | data[position + 1] << 8);
  position += 2;
  return v;
}

uint32_t PacketReader::U32() {
  if (!Has(4)) return 0;
  uint32_t v = (uint32_t)data[position] | (uint32_t)data[position + 1] << 8 | (uint32_t)data[position + 2] << 16 |
               (uint32_t)data[position + 3] << 24;
  position += 4;
  return v;
}

bool PacketReader::Bytes(void* out, int n) {
  const uint8_t* p = Take(n);
  // Take returns null for a zero length as well as for a refusal; only the former counts as
  // success here.
  if (!p) return n == 0 && !failed;
  memcpy(out, p, (size_t)n);
  return true;
}

const uint8_t* PacketReader::Take(int n) {
  if (n == 0 || !Has(n)) return nullptr;
  const uint8_t* p = data + position;
  position += n;
  return p;
}

bool PacketWriter::Has(int n) {
  if (failed || n < 0 || n > capacity - position) {
    failed = true;
    return false;
  }
  return true;
}

void PacketWriter::U8(uint8_t v) {
  if (Has(1)) data[position++] = v;
}

void PacketWriter::U16(uint16_t v) {
  if (!Has(2)) return;
  data[position] = (uint8_t)v;
  data[position + 1] = (uint8_t)(v >> 8);
  position += 2;
}

void PacketWriter::U32(uint32_t v) {
  if (!Has(4)) return;
  for (int k = 0; k < 4; ++k) data[position + k] = (uint8_t)(v >> (8 * k));
  position += 4;
}

void PacketWriter::Bytes(const void* bytes, int n) {
  if (n == 0 || !Has(n)) return;
  memcpy(data + position, bytes, (size_t)n);
  position += n;
}

void PacketWriter::Zeros(int n) {
  if (n == 0 || !Has(n)) return;
  memset(data + position, 0, (size_t)n);
  position += n;
}

uint16_t ReadU16At(const uint8_t* bytes, int size, int at) {
  // A negative or too large place marks the reader failed at construction, so U16 returns 0.
  PacketReader r(bytes, size, at);
  return r.U16();
}

uint32_t ReadU32At(const uint8_t* bytes, int size, int at) {
  PacketReader r(bytes, size, at);
  return r.U32();
}

bool WriteU16At(uint8_t* bytes, int size, int at, uint16_t v) {
  PacketWriter w(bytes, size, at);
  w.U16(v);
  return w.Ok();
}

bool WriteU32At(uint8_t* bytes, int size, int at, uint32_t v) {
  PacketWriter w(bytes, size, at);
  w.U32(v);
  return w.Ok();
}
