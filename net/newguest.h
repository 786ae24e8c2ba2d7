// A guest joining a running session: the new connection and its start info.
#pragma once

// Drops the guest being admitted (host).
void KillJoiner();
#include <cstdint>
// A frame of the guest whose peer exists but which is not a connection yet.
void NewGuestFrame(int length, const uint8_t* frame);
