#include "net/bans.h"

void LoadBans() {}
int SaveBans() { return 1; }
