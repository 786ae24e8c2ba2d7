#include "ui/interfacecolours.h"

void ReadInterfaceColours() {}
int WriteInterfaceColours() { return 1; }
