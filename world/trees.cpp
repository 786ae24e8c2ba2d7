#include "world/trees.h"

void BuildTreeCrownTable() {}
