// The render-state, texture-stage-state and vertex-format caches, the shared
// materials, fog modes and blend modes. States are queued and sent together
// at the next flush, mesh draw or explicit apply, and only when the value
// differs from what the device already has.
#include <cstring>
#include <set>

#include "core/config.h"
#include "graphics/bufferpool.h"
#include "graphics/enginestate.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"

Material* DefaultMaterial = nullptr;
Material* CurrentMaterial = nullptr;
int FogSwitch = 0, FogColourMode = 0;
uint32_t FogColour = 0;
float FogStart = 0.0f, FogEnd = 1.0f;

namespace enginestate {
// The slot of an entry is its place in the queue, or -1 while it is not queued; wanted is the last
// value asked for, sent the last one passed on.
StateEntry RenderStates[GFX_RENDER_STATE_COUNT];
int RenderQueue[16];
int RenderQueueLength = 0;
StateEntry StageStates[GFX_STAGE_COUNT][GFX_STAGE_STATE_COUNT];
int StageQueue[GFX_STAGE_COUNT][16];
int StageQueueLength[GFX_STAGE_COUNT];
int CachesReady = 0;
// No format is known to be set, so the first real format goes through to the device.
uint32_t LastVertexFormat = 0xFFFFFFFFu;
std::set<Material*, MaterialLess> Materials;
}  // namespace enginestate
using namespace enginestate;

namespace {

// States refused here are neither read by InitStateCaches nor sent by RestoreStates; besides the
// listed ones, that is 64 to 95 and whatever lies outside 7 to 171.
bool IsCachedRenderState(int s) {
  if (s < 7 || s > 171) return false;
  switch (s) {
    case 11: case 12: case 13: case 17: case 18: case 21: case 31: case 32: case 33: case 39: case 41:
    case 43: case 44: case 45: case 46: case 49: case 51: case 144:
      return false;
    default:
      return !(s >= 64 && s <= 95);
  }
}
bool IsCachedStageState(int t) { return (t >= 1 && t <= 6) || t == 11 || (t >= 13 && t <= 28); }

// Float states travel through the device's integer parameter as raw bits: 1.0f becomes 0x3F800000,
// not 1.
uint32_t FloatBits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

}  // namespace

// A state takes one queue place however often it is set before the flush, and the last value wins.
// Changing a value and putting it back therefore sends nothing. Numbers outside the table are
// ignored.
void RenderEngine::SetRenderState(int state, uint32_t value) {
  if (state < 0 || state >= GFX_RENDER_STATE_COUNT) return;
  StateEntry& e = RenderStates[state];
  if (e.slot < 0) {
    // The flush must come before the slot is taken, because it empties the queue: a 17th different
    // state sends the first 16 and then gets slot 0.
    if (RenderQueueLength >= 16) ApplyStates();
    e.slot = RenderQueueLength;
    RenderQueue[RenderQueueLength++] = state;
  }
  e.wanted = value;
}

// Works as SetRenderState does, with a queue for each stage; one full stage flushes the render
// states and the other stages too.
void RenderEngine::SetTextureStageState(int stage, int type, uint32_t value) {
  if (stage < 0 || stage >= GFX_STAGE_COUNT || type < 0 || type >= GFX_STAGE_STATE_COUNT) return;
  StateEntry& e = StageStates[stage][type];
  if (e.slot < 0) {
    if (StageQueueLength[stage] >= 16) ApplyStates();
    e.slot = StageQueueLength[stage];
    StageQueue[stage][StageQueueLength[stage]++] = type;
  }
  e.wanted = value;
}

// Render states go out first, in the order they were first queued, then the stages in turn.
// Clearing each slot lets the state be queued again.
void RenderEngine::ApplyStates() {
  for (int i = 0; i < RenderQueueLength; ++i) {
    int state = RenderQueue[i];
    StateEntry& e = RenderStates[state];
    e.slot = -1;
    if (e.wanted != e.sent) {
      if (EngineDevice) EngineDevice->SetRenderState(state, e.wanted);
      e.sent = e.wanted;
    }
  }
  RenderQueueLength = 0;
  for (int stage = 0; stage < GFX_STAGE_COUNT; ++stage) {
    for (int i = 0; i < StageQueueLength[stage]; ++i) {
      int type = StageQueue[stage][i];
      StateEntry& e = StageStates[stage][type];
      e.slot = -1;
      if (e.wanted != e.sent) {
        if (EngineDevice) EngineDevice->SetTextureStageState(stage, type, e.wanted);
        e.sent = e.wanted;
      }
    }
    StageQueueLength[stage] = 0;
  }
}

// Takes the device's present values as both wanted and sent, so only later differences are sent.
// Whatever was still queued is dropped.
void RenderEngine::InitStateCaches() {
  for (int s = 0; s < GFX_RENDER_STATE_COUNT; ++s) {
    uint32_t v = IsCachedRenderState(s) && EngineDevice ? EngineDevice->GetRenderState(s) : 0;
    RenderStates[s] = {v, v, -1};
  }
  for (int stage = 0; stage < GFX_STAGE_COUNT; ++stage) {
    for (int t = 0; t < GFX_STAGE_STATE_COUNT; ++t) {
      uint32_t v = IsCachedStageState(t) && EngineDevice ? EngineDevice->GetTextureStageState(stage, t) : 0;
      StageStates[stage][t] = {v, v, -1};
    }
    StageQueueLength[stage] = 0;
  }
  RenderQueueLength = 0;
  CachesReady = 1;
}

// Sends the wanted values without comparing, since sent says nothing about a device that has been
// reset.
void RenderEngine::RestoreStates() {
  for (int s = 0; s < GFX_RENDER_STATE_COUNT; ++s) {
    StateEntry& e = RenderStates[s];
    // Cleared even for states skipped below: the queue is emptied at the end, and a slot left over
    // would keep SetRenderState from queuing that state again.
    e.slot = -1;
    if (!IsCachedRenderState(s)) continue;
    if (EngineDevice) EngineDevice->SetRenderState(s, e.wanted);
    e.sent = e.wanted;
  }
  for (int stage = 0; stage < GFX_STAGE_COUNT; ++stage) {
    for (int t = 0; t < GFX_STAGE_STATE_COUNT; ++t) {
      StateEntry& e = StageStates[stage][t];
      e.slot = -1;
      if (!IsCachedStageState(t)) continue;
      if (EngineDevice) EngineDevice->SetTextureStageState(stage, t, e.wanted);
      e.sent = e.wanted;
    }
    StageQueueLength[stage] = 0;
  }
  RenderQueueLength = 0;
}

int StateCachesReady() { return CachesReady; }
void MarkStateCachesUninitialised() { CachesReady = 0; }
void ForgetVertexFormat() { LastVertexFormat = 0xFFFFFFFFu; }
uint32_t WantedRenderState(int state) { return RenderStates[state].wanted; }
uint32_t WantedStageState(int stage, int type) { return StageStates[stage][type].wanted; }

void RenderEngine::SetVertexFormat(uint32_t format) {
  if (format == LastVertexFormat) return;
  LastVertexFormat = format;
  if (EngineDevice) EngineDevice->SetVertexShader(format);
}

// ---- materials

int MaterialVertexType(const Material* m) {
  // No material (none made yet, as before the engine starts): the plain type.
  if (!m) return 4;
  // A light map overrules environment mapping, and environment mapping overrules preLit: with all
  // three set the result is VERTEX_TYPE_PRELIT.
  if (m->envMapped && !m->lightMapped) return 1;
  return m->preLit ? VERTEX_TYPE_PRELIT : 4;
}

// The set holds one material for each combination, so the caller may get an existing, shared one
// instead of a new one.
Material* CreateMaterial(Texture* texture, int modulate2x, int lightMapped, int preLit, int envMapped,
                         Texture* secondTexture) {
  Material* m = new Material{0, texture, secondTexture, modulate2x, lightMapped, preLit, envMapped};
  auto inserted = Materials.insert(m);
  if (inserted.second) return m;
  m->probe = 1;  // discarding the duplicate leaves the set alone
  delete m;
  return *inserted.first;
}

// An empty or null name searches for a material without a texture; a name whose texture is not
// cached gives null and loads nothing.
Material* FindMaterial(const char* textureName, int modulate2x, int lightMapped, int preLit, int envMapped,
                       Texture* secondTexture) {
  Texture* texture = nullptr;
  if (textureName && *textureName) {
    texture = FindCachedTexture(textureName);
    if (!texture) return nullptr;
    --texture->references;  // a search adds no owner
  }
  Material probe{1, texture, secondTexture, modulate2x, lightMapped, preLit, envMapped};
  auto found = Materials.find(&probe);
  return found == Materials.end() ? nullptr : *found;
}

Material* GetMaterial(const char* textureName, int modulate2x, int lightMapped, int preLit, int envMapped,
                      Texture* secondTexture) {
  Texture* texture = textureName && *textureName ? GetTexture(textureName, FMT_UNKNOWN) : nullptr;
  Material probe{1, texture, secondTexture, modulate2x, lightMapped, preLit, envMapped};
  auto found = Materials.find(&probe);
  if (found != Materials.end()) return *found;
  return CreateMaterial(texture, modulate2x, lightMapped, preLit, envMapped, secondTexture);
}

void FreeMaterial(Material** material) {
  if (!material || !*material) return;
  Material* m = *material;
  auto found = Materials.find(m);
  // The search goes by content, so the address is checked too: an equal material that is another
  // object stays in the set.
  if (found != Materials.end() && *found == m) Materials.erase(found);
  if (m->texture && m->texture->name[0]) {
    DestroyTexture(m->texture);
    delete m->texture;
  }
  if (CurrentMaterial == m) CurrentMaterial = nullptr;
  if (DefaultMaterial == m) DefaultMaterial = nullptr;
  delete m;
  *material = nullptr;
}

// The caller must go on with the returned material: when one with this second texture already
// exists, that one is returned and m stays unchanged.
Material* SetMaterialSecondTexture(Material* m, Texture* second) {
  if (!m || m->secondTexture == second) return m;
  Material probe = *m;
  probe.probe = 1;
  probe.secondTexture = second;
  auto found = Materials.find(&probe);
  if (found != Materials.end()) return *found;
  auto own = Materials.find(m);
  bool member = own != Materials.end() && *own == m;
  // The second texture is part of what the set is searched by, so m must be out of the set while
  // it changes.
  if (member) Materials.erase(own);
  m->secondTexture = second;
  if (member) Materials.insert(m);
  return m;
}

void RenderEngine::FreeAllMaterials(int keepDefault) {
  for (Material* m : Materials) delete m;
  Materials.clear();
  DefaultMaterial = nullptr;
  CurrentMaterial = nullptr;
  // The default is made anew at another time, after the set is emptied, so pointers to the old one
  // are no longer valid.
  if (keepDefault) DefaultMaterial = CreateMaterial(nullptr, 0, 0, 1, 0, nullptr);
}

// ---- fog and blending

void SetFogMode(int mode) {
  // Kept even while fog is switched off, so that SetFogEnabled can bring the same mode back.
  FogColourMode = mode;
  if (!FogSwitch || mode == 0) {
    RenderEngine::SetRenderState(RS_FOGENABLE, 0);
    return;
  }
  RenderEngine::SetRenderState(RS_FOGENABLE, 1);
  uint32_t colour;
  switch (mode) {
    case 1: colour = FogColour; break;
    // Halves each channel; the mask removes the bit shifted in from the channel above: 0xFF8040
    // gives 0x7F4020.
    case 2: colour = (FogColour >> 1) & 0x7F7F7F; break;
    case 3: colour = 0; break;
    case 4: colour = 0xFFFFFF; break;
    case 5: colour = 0x808080; break;
    // Other modes leave fog on with the colour it had.
    default: return;
  }
  RenderEngine::SetRenderState(RS_FOGCOLOR, colour);
}

void SetFogEnabled(int on) {
  FogSwitch = on;
  SetFogMode(FogColourMode);
}

void SetFog(uint32_t colour, float start, float end) {
  FogColour = colour & 0xFFFFFF;
  FogStart = start;
  FogEnd = end;
  // Equal distances would divide by zero, so the constant then keeps its old value. Otherwise x
  // times distance plus y is 1 at start and 0 at end: for 100 and 300, x is -0.005 and y 1.5,
  // giving 0.5 at 200. It goes to the device at once, not through the queue.
  if (EngineDevice && end != start) {
    float c90[4] = {-1.0f / (end - start), end / (end - start), 0.5f, 0.0f};
    EngineDevice->SetVertexShaderConstant(90, c90, 1);
  }
  RenderEngine::SetRenderState(RS_FOGVERTEXMODE, FOG_LINEAR);
  RenderEngine::SetRenderState(RS_FOGSTART, FloatBits(start));
  RenderEngine::SetRenderState(RS_FOGEND, FloatBits(end));
  SetFogMode(FogColourMode);
}

void RenderEngine::SetBlendMode(int mode, int depthWrite, int depthTest, int applyNow) {
  SetRenderState(RS_ZWRITEENABLE, depthWrite ? 1 : 0);
  // Without the test every pixel passes, yet depth can still be written, as the two switches are
  // separate.
  SetRenderState(RS_ZFUNC, depthTest ? CMP_LESSEQUAL : CMP_ALWAYS);
  SetRenderState(RS_ALPHABLENDENABLE, mode != 0 ? 1 : 0);
  if (mode == 0 || mode == 1) {
    SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    if (UseHaze == 1) SetFogMode(1);
  } else if (mode == 2) {
    SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    SetRenderState(RS_DESTBLEND, BLEND_ONE);
    // Black fog suits additive drawing: a fully fogged pixel adds nothing to the picture.
    if (UseHaze == 1) SetFogMode(3);
  }
  // Otherwise the states wait in the queue for the next flush.
  if (applyNow) ApplyStates();
}

