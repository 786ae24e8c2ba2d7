#include "screens/garage.h"

// The garage page comes with the garage screen; until then it is never open.
int GarageOpen() { return 0; }
void CloseGarage() {}
void GarageMarkClosed() {}
