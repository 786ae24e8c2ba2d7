// The connection list: one entry per player machine of the session, entry 0
// the host.
#pragma once
#include <cstdint>

const int MAX_CONNECTIONS = 24;

struct GameConnection {
  // The rest of the record (names, ring buffer, timing) comes with the
  // lock-step work.
  uint8_t id;
  uint8_t kick;          // set to make the connection go
  uint8_t leaving;       // nothing more is sent to it or taken from it
  uint8_t NumToFoward;   // how many peers, in table order, the host forwards its bundles to
  uint8_t remove;
};

extern GameConnection GameConnections[MAX_CONNECTIONS];
