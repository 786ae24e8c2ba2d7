// Requests to the host and messages from the host: type-1 packets handled
// at once, outside the frame rhythm.
#pragma once
#include <cstdint>

// The end code of the last system message (packet 43) from the host: it
// chooses what a guest shows when the host is lost.
extern int LastSystemMessageCode;

// One type-1 packet; on the host the sender is the guest's connection index
// (0 for the host's own), on a guest the connection it came from.
void HandleReceivedPacket(const uint8_t* packet, int length, int sender);

// Told of every type-1 packet before it is handled (packet, length,
// sender): for tools and tests that follow a session.
typedef void (*ReceivedPacketHook)(const uint8_t* packet, int length, int sender);
extern ReceivedPacketHook ReceivedPacketObserver;
