// Fixed-size records read and written field by field through the packet
// reader and writer. A record lists its fields once (Fields) for both ways;
// each field is as many bytes on the wire as in the record, in the record's
// order: integers little-endian, a float as its bits, an array as its bytes.
// A packet family that carries further kinds of field adds them in its own
// reader and writer (Self), which the field list calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/packetio.h"

template <class Self>
struct FieldReader {
  PacketReader reader;

  explicit FieldReader(const PacketReader& r) : reader(r) {}
  void Field(uint8_t& v) { v = reader.U8(); }
  void Field(int8_t& v) { v = (int8_t)reader.U8(); }
  void Field(uint16_t& v) { v = reader.U16(); }
  void Field(int16_t& v) { v = reader.S16(); }
  void Field(uint32_t& v) { v = reader.U32(); }
  void Field(int32_t& v) { v = reader.S32(); }
  void Field(float& v) {
    uint32_t bits = reader.U32();
    memcpy(&v, &bits, 4);
  }
  template <size_t N>
  void Field(char (&v)[N]) { reader.Bytes(v, (int)N); }
  template <size_t N>
  void Field(uint8_t (&v)[N]) { reader.Bytes(v, (int)N); }
  template <class... F>
  void operator()(F&... f) { (static_cast<Self&>(*this).Field(f), ...); }
};

template <class Self>
struct FieldWriter {
  PacketWriter writer;

  explicit FieldWriter(const PacketWriter& w) : writer(w) {}
  void Field(const uint8_t& v) { writer.U8(v); }
  void Field(const int8_t& v) { writer.U8((uint8_t)v); }
  void Field(const uint16_t& v) { writer.U16(v); }
  void Field(const int16_t& v) { writer.U16((uint16_t)v); }
  void Field(const uint32_t& v) { writer.U32(v); }
  void Field(const int32_t& v) { writer.U32((uint32_t)v); }
  void Field(const float& v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    writer.U32(bits);
  }
  template <size_t N>
  void Field(const char (&v)[N]) { writer.Bytes(v, (int)N); }
  template <size_t N>
  void Field(const uint8_t (&v)[N]) { writer.Bytes(v, (int)N); }
  template <class... F>
  void operator()(const F&... f) { (static_cast<Self&>(*this).Field(f), ...); }
};

// Reads a record from the first P::SIZE bytes, which the caller has: false
// (and *out untouched) when its fields do not read.
template <class In, class P>
bool ReadFields(const uint8_t* bytes, P* out) {
  P p{};
  In in{PacketReader(bytes, P::SIZE)};
  p.Fields(in);
  if (!in.reader.Ok()) return false;
  *out = p;
  return true;
}

// Writes a record: its size, or 0 when it does not fit.
template <class Out, class P>
int WriteFields(const P& p, uint8_t* out, int capacity) {
  Out o{PacketWriter(out, capacity)};
  const_cast<P&>(p).Fields(o);
  return o.writer.Ok() && o.writer.position == P::SIZE ? P::SIZE : 0;
}
