#include "net/connection.h"

GameConnection GameConnections[MAX_CONNECTIONS];
