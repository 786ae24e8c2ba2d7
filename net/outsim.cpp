#include "net/outsim.h"

int OutSimLastSend = 0;

// The OutSim socket and record come with the OutSim work: until then no
// socket opens, so nothing is ever sent.
int OutSimConnect() { return 0; }
int OutSimOpen() { return 0; }
void OutSimSend(Car* car) { (void)car; }
void OutSimClose() {}
