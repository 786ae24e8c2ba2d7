// Made textures: the textures that are not files, and the list of the
// materials a model met while it was bound.
#pragma once

struct Material;

// The model material list: the distinct materials noted while one model is
// bound; its builder empties it first and reads it after.
constexpr int MODEL_MATERIAL_LIMIT = 8;
extern Material* ModelMaterials[MODEL_MATERIAL_LIMIT];
extern int ModelMaterialCount;
// The material's index in the model list; 0 when 8 are noted.
int NoteModelMaterial(Material* material);
