// Made textures: the textures that are not files. The font pages are made
// here at graphics start and after every device reset; the number plates,
// mirror, clocks, plain colours, effect textures and menu pictures come with
// their own work.
#include <cstring>

#include "graphics/font.h"
#include "graphics/renderengine.h"

int CreateSpecialTextures() {
  memset(FontPages, 0, sizeof FontPages);
  if (!EngineDevice) return 1;
  BuildFontTextures();
  return 1;
}

void ClearSpecialTextures() {}
