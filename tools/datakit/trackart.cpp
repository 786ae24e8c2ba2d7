// The track art the builder dresses its worlds in: the texture table, the
// template table and the light schemes of the art's own files, by role.
#include "tools/datakit/trackart.h"

#include "tools/datakit/tracklighting.h"
#include "tools/datakit/trackmodels.h"
#include "tools/datakit/trackpictures.h"
#include "tools/datakit/tracksurfaces.h"
#include "world/world.h"

namespace {

// Texture entries by role.
const int TEXTURE_OF_ROLE[TT_ROLE_COUNT] = {
    TEX_TARMAC, TEX_PIT_TARMAC, TEX_KERB, TEX_LINE,      TEX_CONCRETE, TEX_GRASS, TEX_GRAVEL,
    TEX_DIRT,   TEX_WALL,       TEX_TYRE_WALL, TEX_SIGN, TEX_GRASS,    TEX_CHEQUER, TEX_FLAG,
};

// Templates by role.
const int TEMPLATE_OF_ROLE[TM_ROLE_COUNT] = {
    TEMPLATE_CONE,       TEMPLATE_TYRE,    TEMPLATE_CHALK,    TEMPLATE_START_LIGHTS, TEMPLATE_BARRIER,
    TEMPLATE_SIGN,       TEMPLATE_GRANDSTAND, TEMPLATE_PIT_BOX, TEMPLATE_WINDSOCK, TEMPLATE_CHEVRON,
    TEMPLATE_FLAG_POLE,
};

}  // namespace

void AddTrackArt(World* world, TrackArt* art) {
  SetTrackTextures(world);
  SetTrackTemplates(world);
  SetTrackLighting(world, TRACK_LIGHT_COUNT);
  for (int i = 0; i < TT_ROLE_COUNT; ++i) art->textures[i] = TEXTURE_OF_ROLE[i];
  for (int i = 0; i < TM_ROLE_COUNT; ++i) art->templates[i] = TEMPLATE_OF_ROLE[i];
}

int WriteTrackArtPictures(const std::string& picFolder, std::string* error) {
  return WriteTrackPictures(picFolder, error);
}
