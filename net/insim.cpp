#include "net/insim.h"

char InSimPort[8];
int InSimEnabled = 0;

// The socket comes with the InSim work; until then it never opens.
int InSim::Initialise() { return 0; }
void InSimShutdown() {}

// No client can connect before the InSim work: there is nobody to tell.
void InSimMultiplayerNotice(int on) { (void)on; }
void InSimConnectionLeft(int index) { (void)index; }
