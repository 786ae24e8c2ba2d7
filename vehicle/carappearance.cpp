// What a car looks like: its skin (a picture named after the car code and
// the colour scheme), the scheme's colours, its plate, its lamps and its
// driver's helmet; its render nodes, static engine meshes and lamp meshes,
// its axle parts' meshes and wheel spokes; and the freezing of a car that
// leaves active driving.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/app.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "core/remotename.h"
#include "core/texts.h"
#include "graphics/enginemesh.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/meshobject.h"
#include "state/gamehooks.h"
#include "vehicle/physicshull.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "vehicle/car.h"
#include "vehicle/carsetup.h"
#include "world/tracktextures.h"
#include "world/world.h"

int CarStaticMeshCounter = 0;
int CarLightMeshCounter = 0;

namespace {
constexpr uint32_t ALL_PARTS = 0xFFFFFFFFu;

// Every node of a mesh-object tree, parent before children.
void CollectNodes(MeshObject* node, std::vector<MeshObject*>* out) {
  if (!node) return;
  out->push_back(node);
  for (uint32_t i = 0; i < node->childCount; ++i) CollectNodes(node->children[i], out);
}

// A skin name safe to become a file name and a request; the empty name too
// (it means the default skin).
bool UsableSkinName(const char* name) { return name[0] == 0 || IsSafeRemoteName(name); }

const char* const IndicatorNames[4] = {"l_rind", "l_find", "l_rsind", "l_fsind"};

struct LightEntry {
  const char* names[4];
  int type, side;
};
const LightEntry LightTable[CAR_LIGHTS] = {
    {{"l_brk", "l_sbrk", "l_cbrk", nullptr}, 0, 0},
    {{"l_head", nullptr, nullptr, nullptr}, 0, 0},
    {{"l_tail", nullptr, nullptr, nullptr}, 0, 0},
    {{IndicatorNames[0], IndicatorNames[1], IndicatorNames[2], IndicatorNames[3]}, 0, 1},
    {{IndicatorNames[0], IndicatorNames[1], IndicatorNames[2], IndicatorNames[3]}, 0, 2},
    {{"l_rfog", nullptr, nullptr, nullptr}, 0, 0},
    {{"l_ffog", nullptr, nullptr, nullptr}, 0, 0},
    {{"l_rev", nullptr, nullptr, nullptr}, 0, 0},
    {{"l_brk", nullptr, nullptr, nullptr}, 2, 0},
    {{IndicatorNames[0], IndicatorNames[1], IndicatorNames[2], IndicatorNames[3]}, 2, 1},
    {{IndicatorNames[0], IndicatorNames[1], IndicatorNames[2], IndicatorNames[3]}, 2, 2},
    {{"l_rev", nullptr, nullptr, nullptr}, 2, 0},
};

// The colour slots of a table whose names match; applies f to each.
template <class F>
void ForEachSlot(StrideArray* table, F f) {
  if (!table->slots) return;
  for (int r = 0; r < table->rows; ++r)
    for (int c = 0; c < table->columns; ++c) f(table->At(r, c));
}

// "M1".."M4" or "m1".."m4": the colour index 0-3, else -1.
int ColourMaterialIndex(const char* name) {
  if ((name[0] == 'M' || name[0] == 'm') && name[1] >= '1' && name[1] <= '4' && name[2] == 0) return name[1] - '1';
  return -1;
}

// The texture-bearing material a colour slot's mapping leads to, or null.
Material* SlotSurfaceMaterial(const ObjectNode* model, const ColourSlot* slot) {
  if (slot->mapping >= model->mappings.count) return nullptr;
  int32_t s = model->mappings[slot->mapping].surface;
  if (s < 0 || (uint32_t)s >= model->surfaces.count) return nullptr;
  return model->surfaces[s].handle;
}
}  // namespace

void Car::SkinName(char out[17]) const {
  out[0] = 0;
  if (currentColours) {
    memcpy(out, currentColours->name, 16);
    out[16] = 0;
  }
}

void Car::DefaultSkinName(char out[17]) const {
  out[0] = 0;
  if (colourSchemes && colourSchemeCount > 0) {
    memcpy(out, colourSchemes[0].name, 16);
    out[16] = 0;
  }
}

int Car::SkinNeedsDefault() const {
  char skin[17], defaultSkin[17];
  SkinName(skin);
  DefaultSkinName(defaultSkin);
  if (skin[0] == 0) return 1;
  if (strcasecmp(skin, defaultSkin) == 0) return 0;
  // Skin names come from other players and become paths: a name that is not
  // safe shows the default skin.
  if (!IsSafeRemoteName(skin)) return 1;
  char code[5] = {};
  memcpy(code, carCode, 4);
  char path[96];
  snprintf(path, sizeof path, "data\\skins\\%s_%s.jpg", code, skin);
  if (FileExists(path)) return 0;
  snprintf(path, sizeof path, "data\\skins_x\\%s_%s.jpg", code, skin);
  if (!FileExists(path)) return 1;
  if (GetFileMinutes(path) >= skinTime) return 0;
  // An older download: shown unless a new one may be fetched.
  if (Config.autoGetSkins && RunMode == 0 && SkinDownloadConditionsAllowHook()) return 1;
  return 0;
}

void Car::LoadSkin(ObjectNode* bodyObject) {
  delete[] savedContactPositions;
  savedContactPositions = nullptr;
  savedContactCount = 0;
  for (int p = 0; p < CAR_MODEL_PARTS; ++p) {
    undamagedVertices[p].clear();
    undamagedTriangles[p].clear();
  }
  undamagedPoints.clear();
  bodyModel = bodyObject;
  int useDefault = SkinNeedsDefault();
  char skin[17];
  SkinName(skin);
  if (useDefault && skin[0] != 0 && UsableSkinName(skin)) {
    char code[5] = {};
    memcpy(code, carCode, 4);
    if (!RequestSkinDownloadHook(code, skin, 1)) {
      char text[128];
      snprintf(text, sizeof text, "%s %s_%s", Texts[TX_3A_NOLOADSK], code, skin);
      AddMessage(text, &ColourLightGrey);
    }
  }
  lightTextureCount = 0;
  ReleaseTextures();
  // A car whose skins wait shows the default skin and no helmet for now;
  // the race loads them when a load may stall the frame.
  const int deferred = skinsDeferred;
  skinsDeferred = 0;
  BuildModelInstance(useDefault || deferred, deferred);
  if (deferred) {
    modelTextureMissing = useDefault ? modelTextureMissing : 1;
    helmetTextureMissing = RunMode == 0 && HelmetModelLoadedHook() ? 1 : 0;
  }
  FreePoints();
  if (bodyModel) {
    BuildPhysicsHull(bodyModel, this, 1.0f, ALL_PARTS);
    ComputeExtents();
    if (pointCount > 0) {
      savedContactPositions = new Vec3[pointCount];
      savedContactCount = pointCount;
      for (int i = 0; i < pointCount; ++i) savedContactPositions[i] = points[i].local;
    }
  }
  BuildStaticMeshes();
}

void Car::BuildModelInstance(int useDefaultSkin, int keepHelmet) {
  if (currentSetup && currentSetup->ConfigOption >= namedOptionCount) currentSetup->ConfigOption = 0;
  MapPlateSurfaces();
  ApplySkinNames(useDefaultSkin);
  ApplyColourMaterials();
  ClearWheelNodes();
  if (!keepHelmet) {
    ApplyHelmet();
    const Material* m = helmetSkin.environmentMaterial ? helmetSkin.environmentMaterial : helmetSkin.plainMaterial;
    helmetTextureMissing = RunMode == 0 && HelmetModelLoadedHook() && !(m && m->texture) ? 1 : 0;
  }
  BuildRenderNodes();
  // A bound surface without a texture of its own, where its material names
  // one, is a missing model texture.
  modelTextureMissing = 0;
  if (bodyModel)
    for (uint32_t i = 0; i < bodyModel->surfaces.count; ++i) {
      const ModelSurface& surface = bodyModel->surfaces[i];
      if (!surface.handle || surface.material >= bodyModel->materials.count) continue;
      if (bodyModel->materials[surface.material].textureName[0] && !surface.handle->texture) modelTextureMissing = 1;
    }
  if (undamagedPoints.empty())
    for (int i = 0; i < pointCount; ++i) {
      FixedVector f = {MetresToFixed(points[i].local.x), MetresToFixed(points[i].local.y),
                       MetresToFixed(points[i].local.z)};
      undamagedPoints.insert(undamagedPoints.end(), {f.x, f.y, f.z});
    }
}

void Car::BuildRenderNodes() {
  ClearWheelNodes();
  for (MeshObject*& node : renderNodes) {
    if (node) node->DestroyTree();
    delete node;
    node = nullptr;
  }
  if (!bodyModel) return;
  // The named option in use says which parts the model shows; an option
  // past the named ones counts as the first.
  uint32_t shown = ALL_PARTS;
  if (namedOptionCount > 0 && namedOptions) {
    int option = currentSetup ? currentSetup->ConfigOption : 0;
    if (option >= namedOptionCount) option = 0;
    shown = (uint32_t)namedOptions[option].value;
  }
  if (mirrored) ObjectModel::FlipTaggedTriangles(bodyModel);
  // The car's textures are skins: data\skins, then the downloads.
  const int pathMode = TexturePathMode;
  TexturePathMode = 1;
  ObjectModel::BindMaterials(bodyModel, 0, 0, plateSlot < 0 ? 0 : plateSlot / 4, shown);
  TexturePathMode = pathMode;
  // One render node for each of the model's levels of detail.
  int levels = bodyModel->lodCount < CAR_MODEL_PARTS ? bodyModel->lodCount : CAR_MODEL_PARTS;
  for (int lod = 0; lod < levels; ++lod) {
    MeshObject* node = new MeshObject;
    ObjectModel::BuildMeshObjects(bodyModel, node, nullptr, nullptr, lod, 1, 0, nullptr, nullptr, 65536, 65536, shown,
                                  (uint32_t)extraValue);
    node->PruneEmptyChildren();
    node->localFrame = IdentityFrame;
    renderNodes[lod] = node;
  }
  if (mirrored) ObjectModel::FlipTaggedTriangles(bodyModel);
  // The nodes just built are undamaged: their copies are taken now, so that
  // they always match the nodes (a change of option or mirroring builds
  // other ones).
  SaveUndamagedModel();
  // A dedicated host without graphics keeps no meshes.
  if (RunMode == RUN_HOST_WINDOW || RunMode == RUN_HOST_INVISIBLE) return;
  RestoreUndamagedMesh();
  environmentMaterials.clear();
  for (uint32_t i = 0; i < bodyModel->surfaces.count; ++i) {
    Material* m = bodyModel->surfaces[i].handle;
    if (m && m->envMapped) environmentMaterials.push_back(m);
  }
  FindWheelNodes();
}

void Car::SaveUndamagedModel() {
  for (int p = 0; p < CAR_MODEL_PARTS; ++p) {
    undamagedVertices[p].clear();
    undamagedTriangles[p].clear();
    if (!renderNodes[p]) continue;
    std::vector<MeshObject*> nodes;
    CollectNodes(renderNodes[p], &nodes);
    for (MeshObject* node : nodes) {
      std::vector<Fixed> v;
      v.reserve(node->vertexCount * 6);
      for (uint32_t i = 0; i < node->vertexCount; ++i) {
        const MeshVertex& m = node->vertices[i];
        v.insert(v.end(), {m.position.x, m.position.y, m.position.z, m.normal.x, m.normal.y, m.normal.z});
      }
      std::vector<uint16_t> t;
      t.reserve(node->triangleCount * 3);
      for (uint32_t i = 0; i < node->triangleCount; ++i)
        t.insert(t.end(), {node->triangles[i].vertex[0], node->triangles[i].vertex[1], node->triangles[i].vertex[2]});
      undamagedVertices[p].push_back(std::move(v));
      undamagedTriangles[p].push_back(std::move(t));
    }
  }
}

void Car::RestoreUndamagedModel() {
  for (int p = 0; p < CAR_MODEL_PARTS; ++p) {
    if (!renderNodes[p] || undamagedVertices[p].empty()) continue;
    std::vector<MeshObject*> nodes;
    CollectNodes(renderNodes[p], &nodes);
    // A copy goes back only onto the node it was taken from.
    for (size_t k = 0; k < nodes.size() && k < undamagedVertices[p].size(); ++k) {
      MeshObject* node = nodes[k];
      const std::vector<Fixed>& v = undamagedVertices[p][k];
      if (v.size() == (size_t)node->vertexCount * 6)
        for (uint32_t i = 0; i < node->vertexCount; ++i) {
          MeshVertex& m = node->vertices[i];
          m.position = {v[i * 6], v[i * 6 + 1], v[i * 6 + 2]};
          m.normal = {v[i * 6 + 3], v[i * 6 + 4], v[i * 6 + 5]};
        }
      const std::vector<uint16_t>& t = undamagedTriangles[p][k];
      if (t.size() == (size_t)node->triangleCount * 3)
        for (uint32_t i = 0; i < node->triangleCount; ++i)
          for (int c = 0; c < 3; ++c) node->triangles[i].vertex[c] = t[i * 3 + c];
    }
  }
}

void Car::FindWheelNodes() {
  ClearWheelNodes();
  MeshObject* root = renderNodes[0];
  if (!root) return;
  for (uint32_t i = 0; i < root->childCount; ++i) {
    MeshObject* node = root->children[i];
    if (node->kind != 1 && node->kind != 5) continue;
    const FixedVector& p = node->localFrame.origin;
    int index = (p.y > 0 ? 3 : 0) + (p.x < 0 ? 0 : p.x == 0 ? 1 : 2);
    wheelNodes[node->kind == 1 ? 0 : 1][index] = node;
    node->localFrame = IdentityFrame;
  }
}

void Car::ClearWheelNodes() { memset(wheelNodes, 0, sizeof wheelNodes); }

void Car::MapPlateSurfaces() {
  if (!bodyModel) return;
  int slot = plateSlot < 0 ? 0 : plateSlot;
  for (uint32_t i = 0; i < bodyModel->surfaces.count; ++i) {
    ModelSurface& surface = bodyModel->surfaces[i];
    if (surface.material >= bodyModel->materials.count) continue;
    const char* texture = bodyModel->materials[surface.material].textureName;
    if (strcasecmp(texture, "s_plate") != 0 && strcasecmp(texture, "s_plate_atest") != 0) continue;
    surface.uOffset = 0;
    surface.uScale = 64;
    surface.vScale = 16;
    surface.vOffset = (uint8_t)(48 - 16 * (slot % 4));
  }
}

void Car::ApplySkinNames(int useDefaultSkin) {
  if (!bodyModel) return;
  char skin[17];
  if (useDefaultSkin || (SkinName(skin), !UsableSkinName(skin))) DefaultSkinName(skin);
  char code[5] = {};
  memcpy(code, carCode, 4);
  for (uint32_t i = 0; i < bodyModel->materials.count; ++i) {
    ModelMaterial& material = bodyModel->materials[i];
    if (!(material.flags & 1)) continue;
    char name[sizeof material.textureName + 8];
    snprintf(name, sizeof name, "%s_%s", code, skin);
    memset(material.textureName, 0, sizeof material.textureName);
    strncpy(material.textureName, name, sizeof material.textureName - 1);
  }
}

void Car::ApplyColourMaterials() {
  if (!bodyModel || !currentColours) return;
  const CarColours* colours = currentColours;
  ForEachSlot(&bodyModel->colourSlots, [colours](ColourSlot* slot) {
    char name[11] = {};
    memcpy(name, slot->name, 10);
    int k = ColourMaterialIndex(name);
    if (k >= 0) slot->colour = colours->body[k];
  });
  LinkMarkerPoints(&bodyModel->colourSlots, 0);
}

void Car::ApplyPartColourMaterials() {
  if (!partList || !currentColours) return;
  const CarColours* colours = currentColours;
  ForEachSlot(&partList->colourSlots, [colours](ColourSlot* slot) {
    char name[11] = {};
    memcpy(name, slot->name, 10);
    int k = ColourMaterialIndex(name);
    if (k >= 0) slot->colour = colours->wheels[k];
  });
  LinkMarkerPoints(&partList->colourSlots, 0);
}

void Car::SetUpLight(CarLight* light, ObjectNode* model, int build, const char* const names[4], int type, int side) {
  // The on colour is the car definition's (lamps 0-7) and outlives the
  // record's rebuilding.
  const Colour onColour = light->onColour;
  *light = CarLight();
  light->onColour = onColour;
  light->type = (uint8_t)type;
  light->side = (uint8_t)side;
  if (!model) return;
  int found = 0;
  Material* surfaceMaterial = nullptr;
  for (int n = 0; n < 4 && names[n]; ++n) {
    StrideArray* table = &model->colourSlots;
    if (!table->slots) break;
    for (int c = 0; c < table->columns && !light->materials[n]; ++c) {
      ColourSlot* slot = table->At(0, c);
      char name[11] = {};
      memcpy(name, slot->name, 10);
      if (strcasecmp(name, names[n]) != 0) continue;
      light->materials[n] = slot;
      if (!found) {
        found = 1;
        light->offColour = slot->colour;
        light->offColour.flags &= ~COLOUR_UNLIT;
        surfaceMaterial = SlotSurfaceMaterial(model, slot);
      }
    }
  }
  if (!found || !build) return;
  if (!DefaultMaterial) return;
  Texture* texture = surfaceMaterial ? surfaceMaterial->texture : nullptr;
  if (type == 0) {
    if (texture) {
      light->material = CreateMaterial(texture, 0, 0, 1, 0, nullptr);
      light->textured = 1;
    } else {
      light->material = DefaultGlowMaterial;
    }
  } else if (type == 1) {
    if (surfaceMaterial) {
      light->material = surfaceMaterial;
      light->textured = texture ? 1 : 0;
    } else {
      light->material = SharedLightMaterial;
    }
  } else {
    light->material = SharedLightMaterial;
  }
  char name[32];
  snprintf(name, sizeof name, "Part%d", CarLightMeshCounter++);
  light->mesh = EngineMesh::Find(name);
  light->mesh->BeginGroups(1);
  light->mesh->SetGroupMaterial(0, light->material ? light->material : DefaultMaterial, 14);
}

void Car::SetUpLights(int build) {
  for (int i = 0; i < CAR_LIGHTS; ++i) {
    const LightEntry& e = LightTable[i];
    SetUpLight(&lights[i], bodyModel, build, e.names, e.type, e.side);
    // The on colours of lamps 0-7 are the definition's.
  }
}

void Car::AddLightTriangles(EngineMesh* mesh, MeshObject* part, int textured, ColourSlot* const materials[4],
                            uint32_t colour, int side) {
  mesh->BeginInstance();
  if (part && part->vertexCount > 0) {
    std::vector<uint8_t> taken(part->vertexCount, 0);
    std::vector<int> index(part->vertexCount, 255);
    auto isLamp = [materials](const ColourSlot* slot) {
      for (int k = 0; k < 4; ++k)
        if (materials[k] && materials[k] == slot) return true;
      return false;
    };
    for (uint32_t i = 0; i < part->vertexCount; ++i) {
      const MeshVertex& v = part->vertices[i];
      if (!isLamp(v.slot)) continue;
      if ((side == 1 && !(v.position.x < 0)) || (side == 2 && !(v.position.x > 0))) continue;
      float p[3] = {v.position.x / 65536.0f, v.position.y / 65536.0f, v.position.z / 65536.0f};
      float n[3] = {v.normal.x / 65536.0f, v.normal.y / 65536.0f, v.normal.z / 65536.0f};
      index[i] = mesh->AddVertex(0, p, n, colour, 0, textured ? v.u : 0.0f, textured ? v.v : 0.0f);
      taken[i] = 1;
    }
    for (uint32_t t = 0; t < part->triangleCount; ++t) {
      const MeshTriangle& tri = part->triangles[t];
      if (tri.vertex[0] >= part->vertexCount || tri.vertex[1] >= part->vertexCount ||
          tri.vertex[2] >= part->vertexCount)
        continue;
      if (!isLamp(tri.slot) || !taken[tri.vertex[0]] || !taken[tri.vertex[1]] || !taken[tri.vertex[2]]) continue;
      MeshGroup::AddTriangle(&mesh->groups[0], index[tri.vertex[0]], index[tri.vertex[1]], index[tri.vertex[2]]);
    }
  }
  mesh->EndInstance();
}

void Car::BuildStaticMeshes() {
  // Meshes belong to the registry; each build names new ones. Without a
  // graphics device (the data kit, a dedicated host) the car has none.
  solidMesh = alphaMesh = nullptr;
  if (!EngineDevice) {
    LightsOff();
    SetUpLights(0);
    BuildParts();
    return;
  }
  // The opaque and alpha material groups of the four parts.
  std::vector<Material*> solid, alpha;
  for (MeshObject* part : renderNodes) {
    if (!part) continue;
    for (uint32_t g = 0; g < part->groupCount; ++g) {
      Material* m = part->groups[g].material;
      if (!m) continue;
      std::vector<Material*>& list = (part->groups[g].flags & SM_ALPHA) ? alpha : solid;
      bool known = false;
      for (Material* k : list) known |= k == m;
      if (!known) list.push_back(m);
    }
  }
  char name[32];
  snprintf(name, sizeof name, "Solid%d", CarStaticMeshCounter);
  solidMesh = EngineMesh::Find(name);
  solidMesh->BeginGroups((int)solid.size());
  for (size_t i = 0; i < solid.size(); ++i) solidMesh->SetGroupMaterial((int)i, solid[i], 14);
  if (!alpha.empty()) {
    snprintf(name, sizeof name, "Alpha%d", CarStaticMeshCounter);
    alphaMesh = EngineMesh::Find(name);
    alphaMesh->BeginGroups((int)alpha.size());
    for (size_t i = 0; i < alpha.size(); ++i) alphaMesh->SetGroupMaterial((int)i, alpha[i], 14);
  }
  ++CarStaticMeshCounter;
  LightsOff();
  SetUpLights(1);
  BuildParts();
  for (MeshObject* part : renderNodes) {
    if (!part) continue;
    for (CarLight& light : lights) {
      if (!light.mesh) continue;
      uint32_t colour;
      if (light.type == 0) {
        // Doubled for the lamp's own glow, except in the modulate-2x mode
        // that doubles it when drawn.
        auto twice = [](int c) { return Use2xTex ? c : c * 2 > 255 ? 255 : c * 2; };
        colour = PackColour(twice(light.onColour.r), twice(light.onColour.g), twice(light.onColour.b));
      } else if (!light.textured) {
        colour = PackColour(0, 0, 0);
      } else {
        const Colour& c = light.materials[0] ? light.materials[0]->colour : light.offColour;
        colour = PackColour(c.r, c.g, c.b);
      }
      AddLightTriangles(light.mesh, part, light.textured, light.materials, colour, light.side);
    }
    part->AddToEngineMesh(solidMesh, 0);
    if (alphaMesh) part->AddToEngineMesh(alphaMesh, 1);
  }
  for (CarLight& light : lights)
    if (light.mesh) light.mesh->Finish();
  solidMesh->Finish();
  if (alphaMesh) alphaMesh->Finish();
}

void Car::ReloadAppearance(int keepHelmet) {
  // A device reset cleared the plate table: the plate is asked for again.
  if (plateSlot < 0 || plateTable != PlateTableResets) {
    plateSlot = GetPlateHandle(numberPlate);
    plateTable = PlateTableResets;
  }
  lightTextureCount = 0;
  BuildModelInstance(SkinNeedsDefault(), keepHelmet);
  // Each wheel builds its drum again at its next draw.
  for (int i = 0; i < wheelCount; ++i) wheels[i].drumMesh = nullptr;
  FreeDriverAnimationsHook(this);
  BuildParts();
  if (renderNodes[0]) renderNodes[0]->lodNear = 0;
  // The body's engine meshes hold the old materials: the next draw builds
  // them anew from the new render nodes (the old ones stay with the mesh
  // registry until it is cleared).
  if (solidMesh) {
    solidMesh = alphaMesh = nullptr;
    for (CarLight& light : lights) light.mesh = nullptr;
  }
}

void Car::ReleaseSkin(int freeCopies) {
  for (MeshObject* node : renderNodes)
    if (node) node->DestroyTree();
  ReleaseTextures();
  if (freeCopies) {
    for (int p = 0; p < CAR_MODEL_PARTS; ++p) {
      undamagedVertices[p].clear();
      undamagedTriangles[p].clear();
    }
    undamagedPoints.clear();
  }
  lightTextureCount = 0;
  if (plateSlot >= 0 && plateTable == PlateTableResets) ReleasePlateHandle(plateSlot);
  plateSlot = -1;
}

void Car::RequestSkinFiles(int skipSkin) {
  char code[5] = {};
  memcpy(code, carCode, 4);
  char name[64];
  if (!skipSkin) {
    char skin[17], defaultSkin[17];
    SkinName(skin);
    DefaultSkinName(defaultSkin);
    if (skin[0] && strcasecmp(skin, defaultSkin) != 0 && IsSafeRemoteName(skin)) {
      snprintf(name, sizeof name, "%s_%s", code, skin);
      AddMissingSkinHook(name);
    }
  }
  char helmet[17] = {};
  memcpy(helmet, helmetName, 16);
  if (helmet[0] && strcasecmp(helmet, "DEFAULT") != 0 && IsSafeRemoteName(helmet)) {
    snprintf(name, sizeof name, "HEL_%s", helmet);
    AddMissingSkinHook(name);
  }
}

void Car::SetDriverFigure(int figure) {
  // The driver animations are rebuilt from the figure at the next draw.
  driverFigure = figure;
  FreeDriverAnimationsHook(this);
}

void Car::SetHelmetName(const char* name, int32_t value) {
  helmetValue = value;
  memset(helmetName, 0, sizeof helmetName);
  if (name) strncpy(helmetName, name, sizeof helmetName);
}

void Car::ApplyHelmet() {
  char name[HELMET_NAME_BYTES] = {};
  memcpy(name, helmetName, sizeof name - 1);
  const int pathMode = TexturePathMode;
  TexturePathMode = 1;
  HelmetSkinLoadHook(&helmetSkin, name, (uint32_t)helmetValue);
  TexturePathMode = pathMode;
  helmetTextureMissing = 0;
}

void Car::RefreshEnvironmentMap() {
  UpdateEnvironmentTextures();
  Texture* environment = GetEnvironmentMap();
  if (renderNodes[0] && !environmentMaterials.empty())
    for (Material* m : environmentMaterials) m->secondTexture = environment;
  HelmetSkinUpdateEnvironmentHook(&helmetSkin);
}

void Car::BuildParts() {
  ApplyPartColourMaterials();
  // Detail 1 is the full tyre; the simple one (2) is for the far wheels.
  UpdateAxleParts(1);
  BuildSpokes();
}

void Car::UpdateAxleParts(int detail) {
  axleDetail = detail;
  for (AxlePart& axle : axleParts) axle.BuildTyre(axle.wheelOffset, 0, partList, detail, carClass == 0 ? 1 : 0);
}

void Car::BuildSpokes() {
  // The body model's spoke material: the last surface named "M2spoke", else
  // the first.
  const ModelSurface* spokeSurface = nullptr;
  if (bodyModel && bodyModel->surfaces.count > 0) {
    spokeSurface = &bodyModel->surfaces[0];
    for (uint32_t i = 0; i < bodyModel->surfaces.count; ++i)
      if (strncasecmp(bodyModel->surfaces[i].name, "M2spoke", 16) == 0) spokeSurface = &bodyModel->surfaces[i];
  }
  for (int a = 0; a < 2; ++a) {
    if (spokeMeshes[a]) spokeMeshes[a]->DestroyTree();
    delete spokeMeshes[a];
    spokeMeshes[a] = nullptr;
    if (!spokeModel) continue;
    if (spokeSurface)
      for (uint32_t i = 0; i < spokeModel->surfaces.count; ++i) spokeModel->surfaces[i].handle = spokeSurface->handle;
    Fixed scaleX = 65536, scaleYZ = 65536;
    const AxlePart &first = axleParts[0], &second = axleParts[1];
    if (a == 0 && !(definitionFlags & DEFINITION_SHARED_AXLE_GEOMETRY) && second.tyreRadius > 0.0f &&
        second.tyreWidth > 0.0f) {
      scaleX = MetresToFixed(first.tyreWidth / second.tyreWidth);
      scaleYZ = MetresToFixed(first.tyreRadius / second.tyreRadius);
    }
    MeshObject* mesh = new MeshObject;
    ObjectModel::BuildMeshObjects(spokeModel, mesh, nullptr, nullptr, 0, 1, 0, nullptr, nullptr, scaleX, scaleYZ,
                                  ALL_PARTS, ALL_PARTS);
    if (spokeCount > 1) mesh->RepeatAroundAxis(spokeCount);
    spokeMeshes[a] = mesh;
  }
}

void Car::Freeze() {
  if (remote) return;
  remote = 1;
  for (AxlePart& axle : axleParts) {
    axle.zoneArea *= 16.0f;
    axle.sidewallArea *= 16.0f;
  }
  for (int i = 0; i < wheelCount; ++i) wheels[i].GatherSections();
  pitWorkStage = 0;
  pitLaneState = 4;
  pitLimiter = 0;
  frozen = 1;
}

void Car::Unfreeze() {
  if (!remote) return;
  remote = 0;
  awake = 1;
  simplePhysics = 0;
  for (AxlePart& axle : axleParts) {
    axle.zoneArea /= 16.0f;
    axle.sidewallArea /= 16.0f;
  }
  for (int i = 0; i < wheelCount; ++i) wheels[i].SpreadSections();
  if (slowFlag) {
    pitWorkStage = 1;
    pitLaneState = 4;
  }
  // Classes 4 and 5 leave with the limiter on, at the track's lowest limit
  // (km/h), when it has zones.
  World* world = CurrentWorld;
  if ((carClass == 4 || carClass == 5) && world && world->speedLimitZoneCount > 0) {
    const int limit = world->MinSpeedLimit();
    pitLimiter = (uint8_t)(limit > 255 ? 255 : limit < 0 ? 0 : limit);
  }
  frozen = 0;
}

void Car::UpdateSteeringFactors() {
  float x = dryMass > 0.0f ? sqrtf(1000.0f / dryMass) : 1.0f;
  steeringFactor = x;
  steeringStiffness = 20000.0f / x;
  steeringDamping = 200.0f / x;
}

void Car::ApplyPlayerOptions(uint32_t playerFlags) {
  autoCut = playerFlags & 0x0002;
  autoBlip = playerFlags & 0x0004;
  autoGears = playerFlags & 0x0008;
  autoClutch = playerFlags & 0x0200;
  brakeAid = playerFlags & 0x0040;
  tractionAid = playerFlags & 0x0080;
  UpdateSteeringFactors();
}

uint8_t ColourSlots[2][4] = {{255, 255, 255, 255}, {255, 255, 255, 255}};

namespace {
// Adds the colour number of a slot named "M1".."M4" (either case) to the
// table unless it is there or the table is full.
void NoteColourSlot(uint8_t table[4], const ColourSlot* slot) {
  char name[11] = {};
  memcpy(name, slot->name, 10);
  int k = ColourMaterialIndex(name);
  if (k < 0) return;
  for (int i = 0; i < 4; ++i) {
    if (table[i] == k) return;
    if (table[i] == 255) {
      table[i] = (uint8_t)k;
      return;
    }
  }
}

// The body's slots in the order the model's triangles first use them.
void NoteBodySlots(uint8_t table[4], const ObjectNode* node) {
  if (!node) return;
  const StrideArray& slots = node->colourSlots;
  if (slots.slots && slots.rows > 0)
    for (int t = 0; t < node->triangleCount && node->triangles; ++t) {
      int column = node->triangles[t].colourSlot;
      if (column < slots.columns) NoteColourSlot(table, slots.At(0, column));
    }
  for (int c = 0; c < node->childCount && node->children; ++c) NoteBodySlots(table, &node->children[c]);
}
}  // namespace

int Car::FindColourMaterials(const Car* car) {
  memset(ColourSlots, 255, sizeof ColourSlots);
  if (!car) return -1;
  NoteBodySlots(ColourSlots[0], car->bodyModel);
  if (car->partList && car->partList->colourSlots.slots) {
    const StrideArray& slots = car->partList->colourSlots;
    for (int r = 0; r < slots.rows; ++r)
      for (int c = 0; c < slots.columns; ++c) NoteColourSlot(ColourSlots[1], slots.At(r, c));
  }
  return 0;
}
