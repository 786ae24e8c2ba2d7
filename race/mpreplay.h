// Multiplayer replays: what a session records of its frames.
#pragma once
#include <cstdint>

// Set while a multiplayer replay is being recorded.
extern int MprRecording;
// Queues the packets a frame applied for the replay (frame counted from the
// race start, connection index, the entry's bytes).
void MprQueueDispatched(int frame, int index, const uint8_t* bytes, int n);
// Writes the queued frames up to that frame.
void MprWriteNextFrame(int frame);
// Queues a position record taken at a step for the replay.
void MprQueuePosPacket(const uint8_t* record, int step);
