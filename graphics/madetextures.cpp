// Made textures: the textures that are not files. The font pages are made
// here at graphics start and after every device reset; the number plates,
// mirror, clocks, plain colours, effect textures and menu pictures come with
// their own work.
#include <cstring>

#include "graphics/madetextures.h"

#include "graphics/font.h"
#include "graphics/renderengine.h"

int CreateSpecialTextures() {
  memset(FontPages, 0, sizeof FontPages);
  if (!EngineDevice) return 1;
  BuildFontTextures();
  return 1;
}

void ClearSpecialTextures() {}

Material* ModelMaterials[MODEL_MATERIAL_LIMIT];
int ModelMaterialCount;

int NoteModelMaterial(Material* material) {
  if (ModelMaterialCount >= MODEL_MATERIAL_LIMIT) return 0;
  for (int i = 0; i < ModelMaterialCount; ++i)
    if (ModelMaterials[i] == material) return i;
  ModelMaterials[ModelMaterialCount] = material;
  return ModelMaterialCount++;
}
