// What a track takes from the track art: the texture list with its surface
// kinds and bumps, the templates placed objects are made of, and the light
// schemes. The builder asks for them by role and never looks inside.
#pragma once
#include <string>

class World;

// Texture list entries by role.
enum TrackTextureRole {
  TT_TARMAC,
  TT_PIT_TARMAC,
  TT_KERB,
  TT_LINE,
  TT_CONCRETE,
  TT_GRASS,
  TT_GRAVEL,
  TT_DIRT,
  TT_WALL,
  TT_TYRE_WALL,
  TT_SIGN,
  TT_GROUND,      // the grass beyond the walls: seen, never driven on
  TT_FINISH,      // the finish line's paint
  TT_FLAG,        // the cloth of the flags
  TT_ROLE_COUNT
};

// Templates by role.
enum TrackTemplateRole {
  TM_CONE,
  TM_TYRE,
  TM_CHALK,
  TM_GANTRY,
  TM_BARRIER,
  TM_SIGN,
  TM_GRANDSTAND,
  TM_PIT_BOX,
  TM_WINDSOCK,
  TM_CHEVRON,
  TM_FLAG_POLE,
  TM_ROLE_COUNT
};

struct TrackArt {
  int textures[TT_ROLE_COUNT];
  int templates[TM_ROLE_COUNT];   // -1: the art has none for the role
};

// Fills the world's texture list, templates and light schemes; the indices
// of each role into *art.
void AddTrackArt(World* world, TrackArt* art);

// The tracks' pictures (textures, skies and their environment pictures)
// into the folder, as the default data has them; 1 on success, otherwise
// *error says what failed.
int WriteTrackArtPictures(const std::string& picFolder, std::string* error);
