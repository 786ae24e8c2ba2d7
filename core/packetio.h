// The one reader and writer of packet and frame bytes: little-endian fields
// over a buffer of known size. A read or write past the end is refused: it
// does nothing, gives 0, and leaves the reader or writer failed, which the
// caller checks once after its fields.
#pragma once
#include <cstdint>

struct PacketReader {
  const uint8_t* data;
  int size;
  int position;
  bool failed;

  PacketReader(const uint8_t* bytes, int length, int start = 0)
      : data(bytes), size(length < 0 ? 0 : length), position(start), failed(start < 0 || start > size) {}

  int Remaining() const { return failed ? 0 : size - position; }
  bool Ok() const { return !failed; }
  // True when n more bytes can be read; a refusal marks the reader failed.
  bool Has(int n);
  uint8_t U8();
  uint16_t U16();
  int16_t S16() { return (int16_t)U16(); }
  uint32_t U32();
  int32_t S32() { return (int32_t)U32(); }
  // Copies n bytes out; nothing (and out untouched) when they are not there.
  bool Bytes(void* out, int n);
  // The next n bytes in place, or null.
  const uint8_t* Take(int n);
  bool Skip(int n) { return Take(n) != nullptr || n == 0; }
};

struct PacketWriter {
  uint8_t* data;
  int capacity;
  int position;
  bool failed;

  PacketWriter(uint8_t* bytes, int size, int start = 0)
      : data(bytes), capacity(size < 0 ? 0 : size), position(start), failed(start < 0 || start > capacity) {}

  bool Ok() const { return !failed; }
  int Room() const { return failed ? 0 : capacity - position; }
  bool Has(int n);
  void U8(uint8_t v);
  void U16(uint16_t v);
  void U32(uint32_t v);
  void Bytes(const void* bytes, int n);
  void Zeros(int n);
};

// Fixed-place fields of a buffer of known size: 0 (and nothing written) for
// a place outside it.
uint16_t ReadU16At(const uint8_t* bytes, int size, int at);
uint32_t ReadU32At(const uint8_t* bytes, int size, int at);
bool WriteU16At(uint8_t* bytes, int size, int at, uint16_t v);
bool WriteU32At(uint8_t* bytes, int size, int at, uint32_t v);
