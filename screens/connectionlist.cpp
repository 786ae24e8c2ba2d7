#include "screens/connectionlist.h"

// The list comes with the multiplayer-panel work: until then there is no
// list to draw.
void DrawConnectionList() {}
