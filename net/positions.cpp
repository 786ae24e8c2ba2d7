#include "net/positions.h"

// The TCP fallback comes with the position relay work; until then the
// positions keep to their one road.
void RequestTcpPositions() {}
