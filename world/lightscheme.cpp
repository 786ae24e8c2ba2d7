// Light schemes: the sky textures, environment map and light of the
// selected scheme. Applying a scheme to the view and the render engine
// comes with the light-scheme work; until then a world draws with the
// built-in sky and environment map.
#include "world/world.h"

void World::LoadSkyTextures() {
  skyTexture = nullptr;
  skyTexture2 = nullptr;
  environmentMap = nullptr;
}

void World::ApplyLightScheme(int rebuild) {
  (void)rebuild;
  LoadSkyTextures();
}
