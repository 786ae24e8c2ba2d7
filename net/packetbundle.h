// The frame's outgoing game packets, and the ways a packet leaves this
// machine: in the bundle (applied at one frame everywhere), to the host
// alone, or through the host to one connection.
#pragma once
#include <cstdint>

constexpr int PACKET_BUNDLE_SIZE = 253;
constexpr int BUNDLE_HEADER_BYTES = 6;   // used count, type, stamp, timing word
constexpr int MAX_GAME_PACKET_BYTES = PACKET_BUNDLE_SIZE - BUNDLE_HEADER_BYTES - 1;

// Byte 0: while filling, the bytes used (6 when empty); when sent, the
// stream frame length. Byte 1 the frame type 0, bytes 2-3 the stamp, 4-5
// the timing word, then the packets as [length][bytes].
extern uint8_t PacketBundle[PACKET_BUNDLE_SIZE];

// Appends one game packet of 1..246 bytes; a full bundle goes out first.
// 0 for a refused length; nothing while a multiplayer replay plays.
int SendGamePacket(const void* bytes, int length);
// Stamps, sends and files the bundle; returns 0.
int CompleteSend();
// A packet for the host alone: handled here on the host, sent as a type-1
// frame by a guest.
void SendToHost(const uint8_t* packet, int length);
// Guest: a frame for one connection, through the host. The packet starts
// with its frame type; 0 when refused.
int SendPacketViaHost(int targetId, const uint8_t* packet, int length);
// Host: one frame of a sender, wrapped as a type-2 frame, to peer i.
int ForwardFrame(int peer, int senderId, int length, const uint8_t* frame);
