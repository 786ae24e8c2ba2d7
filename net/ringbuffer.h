// The ring buffer of a connection: one entry per multiplayer frame, each a
// length byte and that many bytes of game packets (length 0: nothing that
// frame). Entries are written in frame order and read in frame order; the
// frame count says which frame the next entry written is for.
#pragma once
#include <cstdint>

struct GameConnection;

// Bytes the ring holds that have not been read yet.
int RingBufferHeld(const GameConnection* conn);
// Bytes that can still be written without passing the read position.
int RingBufferRoom(const GameConnection* conn);
// Files n bytes (0-255) as the entry for frame `frameCount`; an entry for a
// frame already executed is dropped but still counted. 0 (and nothing
// written, nothing counted) when the entry would pass the read position.
int RingBufferPut(GameConnection* conn, const uint8_t* bytes, int n);
int RingBufferEmptyFrame(GameConnection* conn);
// Reads the next entry and applies its packets for connection `index`.
void RingBufferTake(GameConnection* conn, int index);
