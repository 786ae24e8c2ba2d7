// Server addresses written as host[:port]: the host a name or dotted text,
// the port 1-65535.
#pragma once

#include "platform/sockets.h"

// Splits text into the host (at most hostBytes - 1 characters) and the port
// (defaultPort when none is written). 1 when the text has that shape.
int ParseServerAddress(const char* text, int defaultPort, char* host, int hostBytes, int* port);
// Parses and resolves text on the calling thread. 1 on success.
int ResolveServerAddress(const char* text, int defaultPort, SysSocketAddress* out);
