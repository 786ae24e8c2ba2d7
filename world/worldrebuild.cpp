// The loader's last state: after loading, a device reset or a change of
// graphics options the world builds its render batches again, builds the
// nearest meshes of what is left and shows the device every texture it
// will need once, so that the first race frames do not stall.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/cardconfig.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/texts.h"
#include "graphics/material.h"
#include "graphics/objectmodel.h"
#include "graphics/renderengine.h"
#include "platform/clock.h"
#include "world/duplicator.h"
#include "world/lodmeshobject.h"
#include "world/trees.h"
#include "world/world.h"

namespace {

// Indexed by lodPass, so the entries must stay in the order in which the four passes run.
const int PASS_TEXTS[4] = {TX_3A_GENER_HI, TX_3A_GENER_ME, TX_3A_GENER_LO, TX_3A_GENER_LT};

// Callers test this between items and not inside one, so a single long item can overrun the slice.
int WithinBudget(uint32_t start) { return SysMilliseconds() - start < LOAD_SLICE_MS; }

// Adds the name unless it is there (without case); a 257th name is dropped.
void AddPreloadName(World* world, const char* name) {
  if (!name[0]) return;
  // Comparing 31 characters matches what a 32-byte slot can hold: two long names that differ only
  // after the 31st character count as one.
  for (int i = 0; i < world->preloadCount; ++i)
    if (!strncasecmp(world->preloadNames[i], name, 31)) return;
  if (world->preloadCount >= PRELOAD_NAME_LIMIT) {
    AddMessage("Too many textures", &ColourPaleRed);
    return;
  }
  snprintf(world->preloadNames[world->preloadCount++], 32, "%s", name);
}

// Walks the node and all its descendants. The name field is copied as 24 raw bytes and closed with
// a zero, so a name that fills the field still ends. The sky texture is left out of the list.
void AddModelNames(World* world, const ObjectNode* node) {
  for (uint32_t m = 0; m < node->materials.count; ++m) {
    char name[25];
    memcpy(name, node->materials[m].textureName, 24);
    name[24] = 0;
    if (strcasecmp(name, "s_sky")) AddPreloadName(world, name);
  }
  for (int c = 0; c < node->childCount; ++c) AddModelNames(world, &node->children[c]);
}

}  // namespace


// Runs one slice of the rebuild and returns 0 while there is more to do, 1 when finished, so the
// caller must keep calling. rebuildState carries the progress: 1 applies the light scheme, 2
// releases old meshes, 3 builds batches in four passes, 4 builds the remaining meshes, 5 collects
// texture names, 6 draws with each of them. loadPosition is the resume point in states 4 and 6 and
// must be zeroed before either is entered.
int World::LoadTexturesStep() {
  uint32_t start = SysMilliseconds();
  // The loops below take the static objects to be the first entries of objects, with the layout's
  // objects after them.
  int staticObjects = objectCount - layoutObjectCount;
  auto startPass = [this]() {
    objectCursor = 0;
    passDone = 0;
    objectPhase = duplicatorCount == 0 ? 1 : 0;
    SetStatusText(Texts[PASS_TEXTS[lodPass & 3]]);
  };
  auto toPreload = [this]() {
    SetStatusText(Texts[TX_3A_PRGPRELO]);
    loadPosition = 0;
    rebuildState = 4;
  };
  switch (rebuildState) {
    case 1:
      ApplyLightScheme(graphicsOption);
      loadPosition = 0;
      rebuildState = 2;
      return 0;
    case 2:
      // Going straight to state 4 also skips the release of meshes, so those already built stay
      // and are passed over there.
      if (CardConfig.simpleTrack == 2 || staticObjects <= 0) {
        toPreload();
        return 0;
      }
      for (int i = 0; i < staticObjects; ++i)
        if (objects[i]->IsLodMesh() && objects[i]->radius) LodMeshObject::ReleaseMesh(static_cast<LodMeshObject*>(objects[i]));
      lodPass = 0;
      rebuildState = 3;
      startPass();
      return 0;
    case 3:
      // The budget is tested after the work, so every call advances by at least one BuildBatches
      // even when the slice is tiny. When lodPass goes from 3 to 4 the passes are over; otherwise
      // startPass must clear passDone before the next round.
      do {
        BuildBatches();
        if (passDone) {
          if (++lodPass > 3) {
            toPreload();
            return 0;
          }
          startPass();
        }
      } while (WithinBudget(start));
      return 0;
    case 4:
      // The meshes built here take their vertex colours from the factors.
      SetLightingFactorsFromView();
      for (; loadPosition < staticObjects; ++loadPosition) {
        if (!WithinBudget(start)) return 0;
        TrackObject* o = objects[loadPosition];
        if (!o->IsLodMesh() || !o->radius) continue;
        LodMeshObject* lod = static_cast<LodMeshObject*>(o);
        // Only an object whose nearest level got no batch and has no mesh yet needs one of its
        // own.
        if (lod->levels[0].batch == -1 && !lod->built) lod->BuildLod(0, 0);
      }
      rebuildState = 5;
      return 0;
    case 5: {
      // Frees a list left by a rebuild that was restarted before its end; AddPreloadName needs the
      // array allocated and the count at zero.
      delete[] preloadNames;
      preloadNames = new char[PRELOAD_NAME_LIMIT][32];
      preloadCount = 0;
      textures.MarkUsed();
      for (int i = 0; i < textures.count; ++i) {
        if (!(textures.entries[i].flags & TEXTURE_USED)) continue;
        char name[17];
        memcpy(name, textures.entries[i].name, 16);
        name[16] = 0;
        AddPreloadName(this, name);
      }
      for (int d = 0; d < duplicatorCount; ++d)
        if (duplicators[d].kind == DUPLICATOR_MODEL && duplicators[d].model) AddModelNames(this, duplicators[d].model);
      // One bit per leaf texture in use: trees with leafTexture 0 and 2 give binary 101, which
      // adds LEAF0ATEST and LEAF2ATEST. Unlike the mesh steps, this loop covers the layout's
      // objects too.
      int kinds = 0;
      for (int i = 0; i < objectCount; ++i)
        if (objects[i]->TypeId() == 11) kinds |= 1 << (static_cast<TreeObject*>(objects[i])->leafTexture & 3);
      for (int k = 0; k < 4; ++k) {
        if (!(kinds & (1 << k))) continue;
        char name[32];
        snprintf(name, sizeof name, "LEAF%dATEST", k);
        AddPreloadName(this, name);
      }
      if (preloadCount == 0) break;
      loadPosition = 0;
      frameCleared = 0;
      rebuildState = 6;
      return 0;
    }
    case 6:
      for (; loadPosition < preloadCount; ++loadPosition) {
        if (!WithinBudget(start)) return 0;
        // State 6 may span several calls; the flag keeps the clear to the first of them.
        if (!frameCleared) {
          ClearFrame();
          frameCleared = 1;
        }
        Material* m = FindMaterial(preloadNames[loadPosition], Use2xTex, 0, 0, 0, nullptr);
        if (!m) m = FindMaterial(preloadNames[loadPosition], Use2xTex, 0, 1, 0, nullptr);
        if (!m || SkipDrawing) continue;
        // One small triangle in the bottom-right corner takes the texture
        // into the device.
        RenderEngine::SetScreenMaterial(m);
        int a = RenderEngine::AddScreenVertex(0.97f, 0.97f, 0.0f, 0.0f, 0xff404040u);
        int b = RenderEngine::AddScreenVertex(1.0f, 0.97f, 0.02f, 0.0f, 0xff404040u);
        int c = RenderEngine::AddScreenVertex(1.0f, 1.0f, 0.02f, 0.02f, 0xff404040u);
        RenderEngine::AddTriangle(a, b, c);
        RenderEngine::FlushScreenBatch();
      }
      break;
    default:
      break;
  }
  // Reached after the last texture, when no names were collected, and for any state without a
  // case, so a call with no rebuild pending also returns 1.
  delete[] preloadNames;
  preloadNames = nullptr;
  preloadCount = 0;
  rebuildState = 0;
  SetStatusText(Texts[TX_3A_FNSHLOAD]);
  return 1;
}
