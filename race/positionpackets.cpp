#include "race/positionpackets.h"

#include "net/session.h"

// The packets come with the position-packet work: offline nothing is sent,
// and until then no socket carries them either.
void SendPositionPackets(RaceSession* session) {
  (void)session;
  if (!MultiplayerActive) return;
}
