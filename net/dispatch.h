// Game packets applied at their frame on every machine.
#pragma once
#include <cstdint>

struct GameConnection;

// Applies every packet of one ring-buffer entry of connection `index`.
void HandleGamePackets(GameConnection* conn, int index, int length, const uint8_t* bytes);
// Puts the whole multiplayer state back to a session start: the clock, the
// frame counters, the connection table and the bundle.
void ResetMultiplayerState(int connectionCount, int ownIndex);

// Packet 11: kind 0 removes the player id1, kind 1 swaps the slots of id1
// and id2 whole; unknown ids change nothing.
void ApplyPlayerListChange(int kind, int id1, int id2);
// A position record (68 bytes) for its remote car: the step, the connection
// it must come from (0 any) and a label for the diagnostic line. 1 when the
// record was stored.
int PositionPacketIn(const uint8_t* record, int step, int requiredConnection, const char* label);
// The host's union of every allowed-car mask it used in this session: a
// guest's car outside it is unknown.
extern uint32_t SessionCarsUnion;
