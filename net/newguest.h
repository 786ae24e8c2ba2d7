// A guest joining a running session: the new connection and its start info.
#pragma once

// Drops the guest being admitted (host).
void KillJoiner();
#include <cstdint>
// A frame of the guest whose peer exists but which is not a connection yet.
void NewGuestFrame(int length, const uint8_t* frame);

// Packet 20's own-machine work once the new connection is in the list: a
// guest greets it with an empty bundle through the host; the host sends it
// the start time and an empty bundle.
void WelcomeNewConnection(int index);
// Packet 32 on the host in joiner state JS_CONNECTING: the guest list goes
// to the guest being admitted.
void SendGuestList();

// The player state blocks: eight 16-byte records of the driver slots from
// a first slot. All of them to one peer (as type-1 packets when asPacket is
// set, else raw frames; peer -1: into the replay).
void SendPlayerStateBlocks(int peer, int asPacket);
// A block (packet 59) handed to the cars (toCars set) or kept in the slots.
void ApplyPlayerStateBlock(const uint8_t* block, int toCars);
