#include "net/insim.h"

int InSim::Initialise() { return 0; }
void InSimShutdown() {}
