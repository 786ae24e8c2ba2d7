// Multiplayer replays: what a session records of its frames.
#pragma once
#include <cstdint>

struct Page;

// Set while a multiplayer replay is being recorded.
extern int MprRecording;
// Queues the packets a frame applied for the replay (frame counted from the
// race start, connection index, the entry's bytes).
void MprQueueDispatched(int frame, int index, const uint8_t* bytes, int n);
// Queues a packet handled for this machine alone (a type-1 packet of the
// host, or a chat line) as received from a connection.
void MprQueueReceived(const uint8_t* packet, int length, int connection);
// Writes the queued frames up to that frame.
void MprWriteNextFrame(int frame);
// Starts recording the session (join: 1 when joined in progress).
void MprStartRecording(int join);
// Finishes and closes the recording.
void MprStop();
// Plays the recorded frame at the race clock; 0 when the replay has ended.
int MprPlayFrame(int clock);
// Writes one start record (a start-info record of a joining guest) into
// the recording.
void MprWritePacket(const uint8_t* bytes, int n);
// Tests: sees every record MprWritePacket is given.
extern void (*MprWrittenObserver)(const uint8_t* bytes, int n);
// Queues a position record taken at a step for the replay.
void MprQueuePosPacket(const uint8_t* record, int step);
// Keeps the finished recording as data\mpr\<name>.mpr; 1 when kept.
int MprSaveAs(const char* name);
// Opens data\mpr\<name>.mpr for playback and starts its track loading; 0 on
// success, else the failure (a message box on the screen tells it).
int MprOpen(Page* screen, const char* name);
// Reads the start of the replay once the track is loaded; 1 when it plays.
int MprReadStart(Page* screen);
