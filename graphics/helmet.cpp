#include "graphics/helmet.h"

void LoadHelmetModel() {}
void FreeHelmetModel() {}

void ForgetHelmetMeshes() {}
void RebuildHelmetMeshes() { ForgetHelmetMeshes(); }
