/*
 * Checks and splits server text without using the network, then looks the host up and builds a
 * socket address. Results are written only once every check has passed, so a failed call leaves
 * the caller's values as they were.
 */
#include "net/serveraddress.h"

#include <cstring>

int ParseServerAddress(const char* text, int defaultPort, char* host, int hostBytes, int* port) {
  if (!text || !host || hostBytes < 2) return 0;
  const char* colon = strchr(text, ':');
  size_t hostLength = colon ? (size_t)(colon - text) : strlen(text);
  if (hostLength == 0 || hostLength >= (size_t)hostBytes) return 0;
  for (size_t i = 0; i < hostLength; ++i) {
    char c = text[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_';
    if (!ok) return 0;
  }
  int value = defaultPort;
  if (colon) {
    const char* digits = colon + 1;
    // Five digits keep the value at 99999 or below, so it cannot overflow before the range check.
    // A colon with nothing after it is refused, not given the default port.
    if (!*digits || strlen(digits) > 5) return 0;
    value = 0;
    for (const char* d = digits; *d; ++d) {
      if (*d < '0' || *d > '9') return 0;
      value = value * 10 + (*d - '0');
    }
  }
  if (value < 1 || value > 65535) return 0;
  memcpy(host, text, hostLength);
  host[hostLength] = 0;
  *port = value;
  return 1;
}

int ResolveServerAddress(const char* text, int defaultPort, SysSocketAddress* out) {
  char host[256];
  int port = 0;
  if (!ParseServerAddress(text, defaultPort, host, sizeof host, &port)) return 0;
  uint32_t address = 0;
  if (!SysResolveAddress(host, &address)) return 0;
  *out = SysMakeAddress(address, port);
  return 1;
}
