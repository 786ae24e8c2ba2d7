// The frame's outgoing game packets. Completing the bundle, sending it and
// the ring buffers of received bundles come with the multiplayer-frame work;
// until then the bundle only collects what the frame sends.
#pragma once
#include <cstdint>

constexpr int PACKET_BUNDLE_SIZE = 253;

struct PacketBundle {
  int length;
  uint8_t bytes[PACKET_BUNDLE_SIZE];   // each packet as a length byte and its bytes
};

extern PacketBundle OutgoingBundle;

// Appends one game packet (1..252 bytes) to the frame's bundle; nothing
// while a multiplayer replay plays.
void SendGamePacket(const void* bytes, int length);
