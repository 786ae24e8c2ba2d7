// The helmet model data\hmn\helmet.qze that every driver figure wears, its
// two drawable forms (a shared engine mesh "Helmet%d" with one instance per
// level of detail, and one mesh object per level), and the helmet skins:
// data\skins\HEL_<name>.jpg, or the downloaded copy in data\skins_x.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "vehicle/helmetskin.h"

struct ObjectNode;
struct Material;
class MeshObject;
class EngineMesh;

constexpr int HELMET_LODS = 4;
constexpr int HELMET_MAX_MATERIALS = 8;

extern ObjectNode* HelmetModel;
// 1 when the helmet model is loaded.
int HelmetModelLoaded();
extern MeshObject* HelmetMeshes[HELMET_LODS];   // none beyond the model's levels
extern EngineMesh* HelmetEngineMesh;
// The environment-mapped materials met while the helmet was bound.
extern Material* HelmetMaterials[HELMET_MAX_MATERIALS];
extern int HelmetMaterialCount;
// The number of the next engine mesh name "Helmet%d".
extern int HelmetMeshCounter;

// Loads the model (none when the file cannot be read) and builds its meshes.
void LoadHelmetModel();
void FreeHelmetModel();
void BuildHelmetMeshes();
void FreeHelmetMeshes();
// Drops the material list and the engine mesh without freeing them (a
// device reset released them).
void ForgetHelmetMeshes();
void RebuildHelmetMeshes();
// Writes "HEL_<name>" into the model's model-prefixed materials; the slots
// "M1" to "M4" become grey.
void SetHelmetSkinName(const char* name);
// The current environment map into the helmet's environment materials.
void UpdateHelmetEnvironment();

// The skin name to show for a name another player (or this one) chose and
// the time stamp (minutes) of that player's copy; may ask for a download.
// out holds HELMET_NAME_BYTES.
void FindHelmetSkin(const char* name, uint32_t stamp, char* out);
// 0 for "DEFAULT" and for a name that cannot be a file name; otherwise the
// time (minutes) of data\skins\HEL_<name>.jpg, 0 when it is missing.
uint32_t CarSkinFileExists(const char* name);

// Draws the helmet's mesh object of a level in the car's skin: the skin's
// material stands in for the first group's for this draw.
void DrawHelmetMesh(const HelmetSkin* skin, int lod, const FixedFrame& frame);
