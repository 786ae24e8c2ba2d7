// Position packets over UDP and their relay by the host.
#pragma once
#include <cstdint>

// Reads the UDP game socket once a display frame.
void PollUdpPositions();
// A type-3 frame of connection c: position records over TCP.
void PositionFrameReceived(int c, const uint8_t* records, int length);
// Position packets a second each machine sends (1-6), set by the host.
extern int PacketsPerSecond;
