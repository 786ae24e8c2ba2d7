/*
 * Defines the connection table and finds its entries by id or by address; the id searches stop at
 * the live count.
 */
#include "net/connection.h"

#include "net/session.h"

GameConnection GameConnections[MAX_CONNECTIONS];

int ConnectionIndexById(int id) {
  for (int i = 1; i < ConnectionCount && i < MAX_CONNECTIONS; ++i)
    if (GameConnections[i].id == id) return i;
  // The scan skips entry 0, so the host's id gives 0 just as an unknown one does.
  return 0;
}

GameConnection* GuestConnectionById(int id) {
  int i = ConnectionIndexById(id);
  return i ? &GameConnections[i] : nullptr;
}

GameConnection* ConnectionById(int id) {
  for (int i = 0; i < ConnectionCount && i < MAX_CONNECTIONS; ++i)
    if (GameConnections[i].id == id) return &GameConnections[i];
  return nullptr;
}

int ConnectionIndexOf(const GameConnection* connection) {
  if (connection < GameConnections || connection >= GameConnections + MAX_CONNECTIONS) return -1;
  return (int)(connection - GameConnections);
}
