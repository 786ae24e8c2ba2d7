#include "net/udppositions.h"

int PacketsPerSecond = 3;

// The position records and their relay come with the position work; until
// then nothing reads the UDP socket here and TCP records are dropped.
void PollUdpPositions() {}

void PositionFrameReceived(int c, const uint8_t* records, int length) {
  (void)c;
  (void)records;
  (void)length;
}
