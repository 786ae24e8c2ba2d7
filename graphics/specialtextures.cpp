// Special textures. Plates, mirror, clocks and menu pictures come with their
// own work; until then there are none to make.
#include "graphics/renderengine.h"

int CreateSpecialTextures() { return 1; }
void ClearSpecialTextures() {}
