/*
 * Turns one loaded helmet model into two sets of meshes: an engine mesh that takes its levels and
 * a separate mesh object per level, both built under the DEFAULT skin. A driver's own skin name is
 * resolved to a file or a download request, loaded into a pair of materials and lent to the shared
 * mesh object for a single draw. The model must be loaded before any skin, because a skin loaded
 * without it gets null materials. Building begins by freeing the previous meshes, so it can be
 * repeated.
 */
#include "scene/helmet.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "core/remotename.h"
#include "core/texts.h"
#include "core/colours.h"
#include "graphics/enginemesh.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/meshobject.h"
#include "graphics/objectmodel.h"
#include "graphics/texture.h"
#include "net/skindownload.h"
#include "world/tracktextures.h"
#include "race/gamehooks.h"

ObjectNode* HelmetModel = nullptr;
MeshObject* HelmetMeshes[HELMET_LODS] = {};
EngineMesh* HelmetEngineMesh = nullptr;
Material* HelmetMaterials[HELMET_MAX_MATERIALS] = {};
int HelmetMaterialCount = 0;
int HelmetMeshCounter = 0;

namespace {

const char* const HelmetCode = "HEL";

bool IsDefault(const char* name) { return strcasecmp(name, "DEFAULT") == 0; }

// A name from another player that may become part of a path: no separator,
// "..", colon or control character, and no wildcard that would turn the
// file lookups into a listing.
bool UsableName(const char* name) {
  // The length limit leaves room for the terminator, so CopyName does not shorten a name that
  // passed here and the name handed back is the one whose file was checked.
  return IsSafeRemoteName(name) && !strpbrk(name, "*?") && strlen(name) < HELMET_NAME_BYTES;
}

// Helmet skins are skin pictures (data\skins, then the downloads), not
// track pictures: every lookup of the helmet's textures reads them there.
struct SkinPathLookup {
  int saved = TexturePathMode;
  SkinPathLookup() { TexturePathMode = 1; }
  ~SkinPathLookup() { TexturePathMode = saved; }
};

void CopyName(char* out, const char* name) { snprintf(out, HELMET_NAME_BYTES, "%s", name); }

void SkinPath(char* out, size_t size, const char* folder, const char* name) {
  snprintf(out, size, "data\\%s\\%s_%s.jpg", folder, HelmetCode, name);
}

// A reset mesh object built from the helmet model at a level.
void BuildLevel(MeshObject* mesh, int lod) {
  mesh->Reset();
  ObjectModel::BuildMeshObjects(HelmetModel, mesh, nullptr, nullptr, lod, 0, 0, nullptr, nullptr, FIXED_ONE, FIXED_ONE,
                                0xFFFFFFFFu, 0);
}

}  // namespace

int HelmetModelLoaded() { return HelmetModel != nullptr; }

void LoadHelmetModel() {
  ObjectNode* node = new ObjectNode;
  ObjectNode::Clear(node);
  if (!LoadObjectModel(node, nullptr, "data\\hmn\\helmet.qze", 1)) {
    delete node;
    HelmetModel = nullptr;
  } else {
    HelmetModel = node;
  }
  // Runs after a failed load too: with no model it only frees meshes left from before.
  BuildHelmetMeshes();
}

void FreeHelmetModel() {
  FreeHelmetMeshes();
  if (!HelmetModel) return;
  FreeObjectModel(HelmetModel);
  delete HelmetModel;
  HelmetModel = nullptr;
}

void FreeHelmetMeshes() {
  for (MeshObject*& mesh : HelmetMeshes) {
    if (!mesh) continue;
    mesh->DestroyTree();
    delete mesh;
    mesh = nullptr;
  }
  EngineMesh::Free(HelmetEngineMesh);
  HelmetEngineMesh = nullptr;
}

void ForgetHelmetMeshes() {
  HelmetMaterialCount = 0;
  HelmetEngineMesh = nullptr;
}

void RebuildHelmetMeshes() {
  // The engine mesh pointer must be cleared first, since the build starts by freeing and would
  // otherwise free a mesh that the device reset already released. The per-level mesh objects are
  // not forgotten here, so the build still deletes them.
  ForgetHelmetMeshes();
  BuildHelmetMeshes();
}

void SetHelmetSkinName(const char* name) {
  if (!HelmetModel) return;
  for (uint32_t i = 0; i < HelmetModel->materials.count; ++i) {
    ModelMaterial& m = HelmetModel->materials[i];
    if (!(m.flags & 1)) continue;
    memset(m.textureName, 0, sizeof m.textureName);
    snprintf(m.textureName, sizeof m.textureName, "%s_%.16s", HelmetCode, name);
  }
  StrideArray& slots = HelmetModel->colourSlots;
  if (slots.rows > 0)
    for (int c = 0; c < slots.columns; ++c) {
      ColourSlot* slot = slots.At(0, c);
      // Matches names of exactly two characters, in either case: "m3" turns grey, while "M5" and
      // "M10" keep their colours.
      if ((slot->name[0] == 'M' || slot->name[0] == 'm') && slot->name[1] >= '1' && slot->name[1] <= '4' &&
          slot->name[2] == 0)
        SetColour(&slot->colour, 180, 180, 180);
    }
  LinkMarkerPoints(&slots, 0);
}

void BuildHelmetMeshes() {
  FreeHelmetMeshes();
  if (!HelmetModel) return;
  SetHelmetSkinName("DEFAULT");
  SkinPathLookup skins;

  MeshObject* temporary = new MeshObject;
  temporary->Reset();
  // Zeroed so that the list gathered by this bind holds the helmet's materials alone; it is copied
  // out below, before the model is bound a second time.
  ModelMaterialCount = 0;
  ObjectModel::BindMaterials(HelmetModel, 0, 1, 0, 0xFFFFFFFFu);
  BuildLevel(temporary, 0);

  HelmetMaterialCount = ModelMaterialCount;
  for (int i = 0; i < HelmetMaterialCount; ++i) HelmetMaterials[i] = ModelMaterials[i];
  // The distinct materials of the level-0 groups, in order.
  Material** distinct = new Material*[temporary->groupCount > 0 ? temporary->groupCount : 1];
  int distinctCount = 0;
  for (uint32_t g = 0; g < temporary->groupCount; ++g) {
    Material* m = temporary->groups[g].material;
    bool seen = false;
    for (int k = 0; k < distinctCount; ++k) seen = seen || distinct[k] == m;
    if (!seen) distinct[distinctCount++] = m;
  }

  char name[32];
  // The counter only rises in this code, so a rebuild asks for a name that no earlier helmet mesh
  // had.
  snprintf(name, sizeof name, "Helmet%d", HelmetMeshCounter++);
  HelmetEngineMesh = EngineMesh::Find(name);
  HelmetEngineMesh->BeginGroups(distinctCount);
  for (int g = 0; g < distinctCount; ++g) HelmetEngineMesh->SetGroupMaterial(g, distinct[g], 14);
  delete[] distinct;

  const int levels = HelmetModel->lodCount;
  // One temporary object serves the levels in turn: the level built last is added, destroyed and
  // replaced by the next. With lodCount 3 the passes add levels 0, 1 and 2, and the last pass
  // builds nothing.
  for (int i = 1; i <= levels; ++i) {
    temporary->AddToEngineMesh(HelmetEngineMesh, 0);
    temporary->DestroyTree();
    if (i < levels) BuildLevel(temporary, i);
  }
  temporary->DestroyTree();
  delete temporary;
  HelmetEngineMesh->Finish();

  ObjectModel::BindMaterials(HelmetModel, 0, 0, 0, 0xFFFFFFFFu);
  // The engine mesh takes each level of the model, but only the first HELMET_LODS get a mesh
  // object; entries beyond the model's levels stay null.
  for (int i = 0; i < levels && i < HELMET_LODS; ++i) {
    HelmetMeshes[i] = new MeshObject;
    BuildLevel(HelmetMeshes[i], i);
  }
}

void UpdateHelmetEnvironment() {
  Texture* environment = GetEnvironmentMap();
  for (int i = 0; i < HelmetMaterialCount; ++i) {
    Material* old = HelmetMaterials[i];
    Material* now = SetMaterialSecondTexture(old, environment);
    if (now == old) continue;
    // An equal material was there already: the helmet's groups take it.
    HelmetMaterials[i] = now;
    if (!HelmetEngineMesh) continue;
    for (int g = 0; g < HelmetEngineMesh->groupCount; ++g)
      if (HelmetEngineMesh->groups[g].material == old) HelmetEngineMesh->groups[g].material = now;
    auto entry = HelmetEngineMesh->groupOf.find(old);
    if (entry != HelmetEngineMesh->groupOf.end()) {
      // The map is keyed by material, so the entry has to move to the new key. The group number is
      // copied out first because erasing invalidates the iterator.
      int group = entry->second;
      HelmetEngineMesh->groupOf.erase(entry);
      HelmetEngineMesh->groupOf.emplace(now, group);
    }
  }
}

void HelmetSkin::UpdateEnvironment(HelmetSkin* skin) {
  skin->environmentMaterial = SetMaterialSecondTexture(skin->environmentMaterial, GetEnvironmentMap());
}

void HelmetSkin::Load(HelmetSkin* skin, const char* name, uint32_t stamp) {
  // Cleared first, so that an early return leaves a skin which DrawHelmetMesh shows with the
  // mesh's own material.
  skin->environmentMaterial = skin->plainMaterial = nullptr;
  if (RunMode != RUN_NORMAL || !HelmetModel) return;
  char resolved[HELMET_NAME_BYTES];
  FindHelmetSkin(name, stamp, resolved);
  char texture[32];
  snprintf(texture, sizeof texture, "%s_%s", HelmetCode, resolved);
  uint8_t sky = 0;
  SkinPathLookup skins;
  // The skin may be a download the skin worker is writing.
  FindTextureUnderLock = 1;
  skin->environmentMaterial = ModelTextureLookup(texture, 2, 1, 0, &sky);
  skin->plainMaterial = ModelTextureLookup(texture, 1, 0, 0, &sky);
  FindTextureUnderLock = 0;
}

void FindHelmetSkin(const char* name, uint32_t stamp, char* out) {
  // Names from other players become paths and download requests: one that
  // cannot be a plain file name shows the default skin.
  if (!name || IsDefault(name) || !UsableName(name)) {
    CopyName(out, "DEFAULT");
    return;
  }
  char path[96];
  SkinPath(path, sizeof path, "skins", name);
  if (FileExists(path)) {
    CopyName(out, name);
    return;
  }
  SkinPath(path, sizeof path, "skins_x", name);
  // The stamp matters only for downloaded copies. Online in normal mode, with fetching enabled and
  // bit 0 of SkinServerFlags clear, a copy from minute 400 is passed over for a stamp of 500 and
  // requested again; offline the same copy is shown.
  if (FileExists(path) && (GetFileMinutes(path) >= stamp || !SessionOnline || !Config.autoGetSkins ||
                           (SkinServerFlags & 1) || RunMode != RUN_NORMAL)) {
    CopyName(out, name);
    return;
  }
  // Whether or not the request is accepted, this call answers DEFAULT; a later call can pick up
  // the downloaded file.
  if (!RequestSkinDownload(HelmetCode, name, 1)) {
    char text[MESSAGE_TEXT_BYTES];
    snprintf(text, sizeof text, "%s %s_%s", Texts[TX_3A_NOLOADSK], HelmetCode, name);
    AddMessage(text, &ColourLightGrey);
  }
  CopyName(out, "DEFAULT");
}

uint32_t CarSkinFileExists(const char* name) {
  if (!name || IsDefault(name) || !UsableName(name)) return 0;
  char path[96];
  SkinPath(path, sizeof path, "skins", name);
  return GetFileMinutes(path);
}

void DrawHelmetMesh(const HelmetSkin* skin, int lod, const FixedFrame& frame) {
  if (lod < 0 || lod >= HELMET_LODS || !HelmetMeshes[lod]) return;
  MeshObject* mesh = HelmetMeshes[lod];
  if (mesh->groupCount == 0) return;
  // The mesh object is shared by the helmets drawn at this level, so its own material is put back
  // after the draw. Otherwise the next driver without a skin would wear this one.
  Material* own = mesh->groups[0].material;
  if (skin && skin->plainMaterial) mesh->groups[0].material = skin->plainMaterial;
  mesh->DrawAll(0, frame, nullptr, 0, 0);
  mesh->groups[0].material = own;
}


// The helmets show the environment map too.
void InstallHelmetHooks() {
  AfterEnvironmentTexturesChange = UpdateHelmetEnvironment;
}
