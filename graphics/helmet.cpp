#include "graphics/helmet.h"

void LoadHelmetModel() {}
void FreeHelmetModel() {}

void ForgetHelmetMeshes() {}
void RebuildHelmetMeshes() { ForgetHelmetMeshes(); }

// The helmet skins come with the helmet work; until then none is loaded.
void UpdateHelmetEnvironment() {}
