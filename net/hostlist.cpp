#include "net/hostlist.h"

void ClearHostList() {}
