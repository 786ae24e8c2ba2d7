// Helpers of the lock-step tests: a session set up in memory, frames built
// the way peers build them, and the entries each frame step executes.
#pragma once
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/app.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/ringbuffer.h"
#include "net/session.h"
#include "net/transport.h"

typedef std::vector<uint8_t> Bytes;

// Connection i has id 10 + i and the name "P<i>".
inline void StartSession(int host, int count, int own) {
  TotalTimeMs = 0;
  ResetMultiplayerState(count, own);
  FrameDelay = 50;
  MultiplayerHostFlag = host;
  MultiplayerActive = 1;
  for (int i = 0; i < count; ++i) {
    GameConnections[i].id = (uint8_t)(10 + i);
    snprintf(GameConnections[i].name, sizeof GameConnections[i].name, "P%d", i);
    GameConnections[i].NumToFoward = (uint8_t)IPClientCount;
  }
}

// A bundle frame (no stream length byte) with the given packets.
inline Bytes BundleFrame(int stamp, const std::vector<Bytes>& packets = {}, int timing = 0) {
  Bytes f = {0, (uint8_t)stamp, (uint8_t)(stamp >> 8), (uint8_t)timing, (uint8_t)(timing >> 8)};
  for (const Bytes& p : packets) {
    f.push_back((uint8_t)p.size());
    f.insert(f.end(), p.begin(), p.end());
  }
  return f;
}

inline Bytes Wrapped(int type, int id, const Bytes& inner) {
  Bytes f = {(uint8_t)type, (uint8_t)id};
  f.insert(f.end(), inner.begin(), inner.end());
  return f;
}

inline Bytes ChatPacket(const char* text) {
  Bytes p(68, 0);
  p[0] = 1;
  memcpy(p.data() + 4, text, strlen(text));
  return p;
}

inline void Feed(int c, const Bytes& frame) { FrameReceived(c, (int)frame.size(), frame.data()); }

struct ExecutedEntry {
  int frame, index;
  Bytes bytes;
  bool operator==(const ExecutedEntry& o) const { return frame == o.frame && index == o.index && bytes == o.bytes; }
};

inline std::vector<ExecutedEntry>& Executed() {
  static std::vector<ExecutedEntry> entries;
  return entries;
}

inline void RecordExecuted(int frame, int index, const uint8_t* bytes, int n) {
  Executed().push_back({frame, index, Bytes(bytes, bytes + n)});
}

struct ReceivedPacket {
  int sender;
  Bytes bytes;
};

inline std::vector<ReceivedPacket>& ReceivedPackets() {
  static std::vector<ReceivedPacket> packets;
  return packets;
}

inline void RecordReceivedPacket(const uint8_t* packet, int length, int sender) {
  ReceivedPackets().push_back({sender, Bytes(packet, packet + length)});
}
