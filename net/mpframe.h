// The multiplayer frame: packet bundles, ring buffers and forwarding.
#pragma once
#include <cstdint>

// The handler of every whole stream frame of a peer; c is the peer's
// connection index.
void FrameReceived(int c, int length, const uint8_t* frame);
// After each completed bundle: drops the connections that failed, so that
// every machine removes them at the same frame.
void ConnectionUpkeep();
