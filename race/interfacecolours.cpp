/*
 * Reading leaves the colours alone; writing just returns 1.
 */
#include "race/interfacecolours.h"

void ReadInterfaceColours() {}
int WriteInterfaceColours() { return 1; }
