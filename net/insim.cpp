#include "net/insim.h"

char InSimPort[8];
int InSimEnabled = 0;

// The socket comes with the InSim work; until then it never opens.
int InSim::Initialise() { return 0; }
void InSimShutdown() {}
