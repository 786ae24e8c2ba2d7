// The race session's results table: what the simulation may do to it.
#include "state/raceresults.h"

#include <cstring>

#include "state/racesession.h"

void RaceSession::ClearResults() {
  lastResultFrame = 0;
  resultCount = 0;
  memset(static_cast<void*>(results), 0, sizeof results);
}
