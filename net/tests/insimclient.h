// A test InSim client: a plain UDP socket on 127.0.0.1 and its own packet
// code, byte by byte, so that it checks the program's packets rather than
// sharing their layout.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sockets.h"

using Bytes = std::vector<uint8_t>;

// Bytes after the three letters start at zero, so the byte at offset 3 and whatever a builder
// leaves unset go out as zero. The size must be at least 3.
inline Bytes TagPacket(const char* tag, int size) {
  Bytes b((size_t)size, 0);
  memcpy(b.data(), tag, 3);
  return b;
}
// Lowest byte first, whatever the machine's own order: 0x1234 with n = 2 is stored as 34 12.
// Nothing is bounds-checked, so the packet must already hold at + n bytes.
inline void PutLe(Bytes* b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) (*b)[at + (size_t)i] = (uint8_t)(v >> (8 * i));
}
// Bytes beyond the end count as zero, so a short packet gives a smaller number instead of a read
// outside it. At most 4 bytes fit the result.
inline uint32_t GetLe(const Bytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n && at + (size_t)i < b.size(); ++i) v |= (uint32_t)b[at + (size_t)i] << (8 * i);
  return v;
}
// Stops at a zero byte, after n bytes or at the packet's end, so a field filled without a
// terminator still reads correctly.
inline std::string TextAt(const Bytes& b, size_t at, size_t n) {
  std::string s;
  for (size_t i = at; i < at + n && i < b.size() && b[i]; ++i) s += (char)b[i];
  return s;
}
// An empty datagram, as Receive gives after a time-out, has the tag "" and so matches no real one.
inline std::string TagOf(const Bytes& b) { return b.size() >= 3 ? std::string(b.begin(), b.begin() + 3) : ""; }

// 8 bytes: tag and a u32.
inline Bytes Tiny(const char* tag, uint32_t value = 0) {
  Bytes b = TagPacket(tag, 8);
  PutLe(&b, 4, value, 4);
  return b;
}
inline Bytes Isi(uint16_t replyPort, uint8_t flags, uint8_t intervalSeconds, const char* admin = "") {
  Bytes b = TagPacket("ISI", 24);
  PutLe(&b, 4, replyPort, 2);
  b[6] = flags;
  b[7] = intervalSeconds;
  // A 16-character password fills bytes 8 to 23, the packet's end, and then has no terminator.
  memcpy(b.data() + 8, admin, strnlen(admin, 16));
  return b;
}
inline Bytes Sch(uint8_t character, uint8_t flags = 0) {
  Bytes b = TagPacket("SCH", 8);
  b[4] = character;
  b[5] = flags;
  return b;
}
inline Bytes Sfp(uint16_t flag, uint8_t on) {
  Bytes b = TagPacket("SFP", 8);
  PutLe(&b, 4, flag, 2);
  b[6] = on;
  return b;
}
inline Bytes Scc(uint8_t playerIndex, uint8_t viewType, uint8_t playerId = 0) {
  Bytes b = TagPacket("SCC", 8);
  b[4] = playerIndex;
  b[5] = viewType;
  b[6] = playerId;
  return b;
}
inline Bytes Mod(int bits16, int refresh, int width, int height) {
  Bytes b = TagPacket("MOD", 20);
  PutLe(&b, 4, (uint32_t)bits16, 4);
  PutLe(&b, 8, (uint32_t)refresh, 4);
  PutLe(&b, 12, (uint32_t)width, 4);
  PutLe(&b, 16, (uint32_t)height, 4);
  return b;
}
// A typed line; terminated=false fills all 64 bytes.
inline Bytes Mst(const char* text, bool terminated = true) {
  Bytes b = TagPacket("MST", 68);
  // At most 63 characters are copied, which leaves the last byte of the 64-byte field as the
  // terminating zero.
  if (terminated) memcpy(b.data() + 4, text, strnlen(text, 63));
  else memset(b.data() + 4, 'x', 64);
  return b;
}
inline Bytes Mtc(uint8_t connection, uint8_t playerId, const char* text, bool terminated = true) {
  Bytes b = TagPacket("MTC", 72);
  b[4] = connection;
  b[5] = playerId;
  if (terminated) memcpy(b.data() + 8, text, strnlen(text, 63));
  else memset(b.data() + 8, 'x', 64);
  return b;
}
// The rest of the 32 bytes, 4 to 21 and 24 to 29, stay zero.
inline Bytes CppIn(uint8_t playerIndex, uint8_t viewType, uint16_t flags) {
  Bytes b = TagPacket("CPP", 32);
  b[22] = playerIndex;
  b[23] = viewType;
  PutLe(&b, 30, flags, 2);
  return b;
}

// Owns its socket from construction to destruction. Copying is deleted because two copies would
// close the same socket.
class InSimTestClient {
 public:
  InSimTestClient() {
    socket_ = SysOpenUdpSocket();
    // Port 0 lets the system pick a free port. The bind must come before the local address is
    // asked for, as that is where the chosen number is read.
    SysSocketAddress local = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0), bound{};
    SysBindSocket(socket_, &local);
    SysLocalAddress(socket_, &bound);
    port_ = bound.port;
  }
  ~InSimTestClient() {
    if (socket_ != SYS_NO_SOCKET) SysCloseSocket(socket_);
  }
  InSimTestClient(const InSimTestClient&) = delete;
  InSimTestClient& operator=(const InSimTestClient&) = delete;

  int port() const { return port_; }
  void Send(int toPort, const Bytes& b) {
    SysSocketAddress to = SysMakeAddress(SYS_ADDRESS_LOOPBACK, toPort);
    SysSendTo(socket_, b.data(), (int)b.size(), &to);
  }
  // The next datagram, or an empty one after the wait.
  Bytes Receive(int timeoutMs = 2000) {
    if (SysWaitSocket(socket_, 0, timeoutMs) != 1) return {};
    uint8_t buffer[512];
    SysSocketAddress from{};
    int n = SysReceiveFrom(socket_, buffer, sizeof buffer, &from);
    // An empty datagram or a failed read looks the same to the caller as a time-out.
    return n > 0 ? Bytes(buffer, buffer + n) : Bytes();
  }

 private:
  SysSocket socket_ = SYS_NO_SOCKET;
  int port_ = 0;
};
