#include "world/lightmap.h"

void CreateFlatLightMap() {}
void DestroyWorldLightMap() {}

void ForgetWorldLightMap() {}
