#include "graphics/helmet.h"

void LoadHelmetModel() {}
void FreeHelmetModel() {}
