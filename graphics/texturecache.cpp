// The texture cache: every engine texture by name without case, blank
// textures and render targets, stage bindings, and release and restore
// around a device reset.
#include "graphics/carshadows.h"
#include <strings.h>

#include <cstring>
#include <map>
#include <string>

#include "core/config.h"
#include "graphics/engineinternal.h"
#include "graphics/enginestate.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"

// Holds every texture record in a map by name and mirrors which device texture each stage has.
// Loaders ask LoadBlankTexture for a record, then give it a device texture. A reload or a device
// reset swaps the device texture inside the same record, so record pointers held elsewhere stay
// good until the record is deleted. Each device texture is unbound before it is released.
Texture* DefaultTexture = nullptr;

namespace enginestate {
std::map<std::string, Texture*, NoCase> Cache;
// Plain pointers, compared by address in SetTexture. An entry left behind after a release could
// match a new texture at the same address, and that bind would be skipped.
GfxTexture* Bound[GFX_STAGE_COUNT];
}  // namespace enginestate
using namespace enginestate;

namespace {

void CopyBounded(char* out, size_t size, const char* text) {
  snprintf(out, size, "%s", text ? text : "");
}

// Stage states take integers, so a float travels as its bit pattern: -0.5f becomes 0xBF000000.
uint32_t FloatBits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

// Only render targets go to the default pool, which is what the record's managed flag mirrors. A
// cube takes width as its side and ignores height; negative levels count as 0, the full chain.
GfxTexture* MakeDeviceTexture(int width, int height, uint32_t format, int renderTarget, int levels, int cube) {
  if (!EngineDevice) return nullptr;
  uint32_t usage = renderTarget ? USAGE_RENDERTARGET : 0u;
  int pool = renderTarget ? POOL_DEFAULT : POOL_MANAGED;
  int count = levels < 0 ? 0 : levels;
  return cube ? EngineDevice->CreateCubeTexture(width, count, usage, format, pool)
              : EngineDevice->CreateTexture(width, height, count, usage, format, pool);
}

// The cache key of a name: as much of it as a record's name holds, so a
// longer name finds the record it made instead of making another.
std::string Key(const char* name) {
  std::string key = name ? name : "";
  if (key.size() > sizeof(Texture::name) - 1) key.resize(sizeof(Texture::name) - 1);
  return key;
}

}  // namespace

Texture* FindCachedTexture(const char* name) {
  auto found = Cache.find(Key(name));
  if (found == Cache.end()) return nullptr;
  ++found->second->references;
  return found->second;
}

void CacheTexture(Texture* texture) { Cache[texture->name] = texture; }

// With zero width or height this only finds or makes the record and leaves its device texture
// alone; LoadTextureFile starts that way. A cached record gains no reference here. On failure *out
// stays null.
int LoadBlankTexture(const char* name, int width, int height, uint32_t format, Texture** out, int renderTarget,
                     int levels, int cube) {
  *out = nullptr;
  auto found = Cache.find(Key(name));
  Texture* t = found != Cache.end() ? found->second : nullptr;
  bool created = !t;
  if (created) {
    t = new Texture{};
    t->references = 1;
    CopyBounded(t->name, sizeof t->name, name);
  }
  t->managed = renderTarget ? 0 : 1;
  if (width && height) {
    // Made before the old one is released, so a failure leaves a cached record with the texture it
    // had.
    GfxTexture* device = MakeDeviceTexture(width, height, format, renderTarget, levels, cube);
    if (!device) {
      // Only a record made here is discarded; a cached one stays for its owners.
      if (created) delete t;
      return -1;
    }
    if (t->texture) {
      // Must run while t->texture is still the old pointer, because that is what UnbindTexture
      // looks for.
      RenderEngine::UnbindTexture(t);
      t->texture->Release();
    }
    t->texture = device;
    t->released = 0;
  }
  // An empty path tells RestoreTexturesAfterReset to rebuild from the stored size and format;
  // LoadTextureFile fills the path in after this call.
  t->path[0] = 0;
  t->cube = cube;
  t->levels = levels;
  t->renderTarget = renderTarget;
  t->width = width;
  t->height = height;
  t->format = format;
  if (created) CacheTexture(t);
  *out = t;
  return 0;
}

void RenderEngine::SetTexture(int stage, Texture* texture) {
  if (stage < 0 || stage >= GFX_STAGE_COUNT) return;
  GfxTexture* device = texture ? texture->texture : nullptr;
  // The mip bias is sent only along with a changed texture, so a new bias waits for the next real
  // bind.
  if (device == Bound[stage]) return;
  Bound[stage] = device;
  float bias = (texture ? texture->mipBias : 0.0f) + Config.biasMip;
  if (EngineDevice) EngineDevice->SetTexture(stage, device);
  SetTextureStageState(stage, TSS_MIPMAPLODBIAS, FloatBits(bias));
}

void RenderEngine::UnbindTexture(Texture* texture) {
  for (int stage = 0; stage < GFX_STAGE_COUNT; ++stage) {
    // Null clears every stage. A record without a device texture is skipped, or its null would
    // match the empty stages.
    if (texture && (!texture->texture || Bound[stage] != texture->texture)) continue;
    Bound[stage] = nullptr;
    if (EngineDevice) EngineDevice->SetTexture(stage, nullptr);
  }
}

void BindTextureWithAlphaTest(Texture* texture, int stage) {
  RenderEngine::SetTexture(stage, texture);
  // Alpha testing is one state for the whole draw, so only stage 0 decides it.
  if (stage != 0) return;
  if (texture && texture->alphaRef) {
    RenderEngine::SetRenderState(RS_ALPHATESTENABLE, 1);
    RenderEngine::SetRenderState(RS_ALPHAREF, (uint32_t)texture->alphaRef);
  } else {
    RenderEngine::SetRenderState(RS_ALPHATESTENABLE, 0);
  }
}

// Leaves the record itself allocated; the caller deletes it.
void DestroyTexture(Texture* texture) {
  if (!texture) return;
  RenderEngine::UnbindTexture(texture);
  auto found = Cache.find(texture->name);
  // Another record cached under the same name stays.
  if (found != Cache.end() && found->second == texture) Cache.erase(found);
  if (texture->texture) texture->texture->Release();
  texture->texture = nullptr;
  if (texture == DefaultTexture) DefaultTexture = nullptr;
}

void RenderEngine::FreeAllTextures(int keepDefault) {
  UnbindTexture(nullptr);
  // The shadow textures are made again on demand.
  ShadowsGivenUp = 0;
  ShadowCount = 0;
  while (!Cache.empty()) {
    // DestroyTexture erases the entry, so begin() is fetched afresh each round.
    Texture* t = Cache.begin()->second;
    DestroyTexture(t);
    delete t;
  }
  DefaultTexture = nullptr;
  ReleaseBlockSurfs();
  if (keepDefault) {
    LoadBlankTexture("", 0, 0, FMT_UNKNOWN, &DefaultTexture, 0, 0, 0);
    CreateBlockSurfs();
  }
}

int RenderEngine::ReleaseTexturesForReset() {
  UnbindTexture(nullptr);
  for (auto& entry : Cache) {
    Texture* t = entry.second;
    // Managed textures survive the reset. Records that were already empty are not marked, so the
    // restore does not fill them.
    if (t->managed || !t->texture) continue;
    t->texture->Release();
    t->texture = nullptr;
    t->released = 1;
  }
  ReleaseBlockSurfs();
  return 0;
}

// Each name is already cached, so the loaders refill the same record and the map does not change
// during the loop. The first failure ends it, and the records not reached keep their released
// mark.
int RenderEngine::RestoreTexturesAfterReset() {
  int result = 0;
  for (auto& entry : Cache) {
    Texture* t = entry.second;
    if (!t->released) continue;
    Texture* out = nullptr;
    if (t->path[0]) {
      // The loader clears t->path before it copies the path in, so it must be handed a copy.
      char name[32], path[64];
      CopyBounded(name, sizeof name, t->name);
      CopyBounded(path, sizeof path, t->path);
      result = LoadTextureFile(name, path, t->format, &out);
    } else {
      result = LoadBlankTexture(t->name, t->width, t->height, t->format, &out, t->renderTarget, t->levels, t->cube);
    }
    if (result != 0) break;
    t->released = 0;
  }
  for (GfxTexture*& b : Bound) b = nullptr;
  CreateBlockSurfs();
  return result;
}

int TotalTextureBytes() {
  int total = 0;
  for (auto& entry : Cache) {
    GfxTexture* t = entry.second->texture;
    if (!t) continue;
    for (int level = 0; level < t->LevelCount(); ++level) {
      GfxSurfaceDesc d = t->LevelDesc(level);
      // A 256 x 256 texture of 4 bytes a texel with all 9 levels counts 349524 bytes, a cube six
      // times that.
      total += GfxLevelSize(d.format, d.width, d.height) * (t->IsCube() ? 6 : 1);
    }
  }
  return total;
}

