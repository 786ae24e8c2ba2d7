// Game packets applied at their frame on every machine.
#pragma once
#include <cstdint>

struct GameConnection;

// Applies every packet of one ring-buffer entry of connection `index`.
void HandleGamePackets(GameConnection* conn, int index, int length, const uint8_t* bytes);
// Puts the whole multiplayer state back to a session start: the clock, the
// frame counters, the connection table and the bundle.
void ResetMultiplayerState(int connectionCount, int ownIndex);
