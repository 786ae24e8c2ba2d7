// Sizes of formats and vertex formats, and the documented start values of
// every state, shared by the graphics backends.
#include <cstring>
#include <initializer_list>

#include "platform/graphicsdevice.h"

// Works out the bytes that texels, rows and whole levels take, supplies the start values of render
// and stage states, and keeps a device's states and matrices. GfxLevelSize builds on
// GfxLevelPitch, which builds on the texel size here. GfxKeptStates fills itself from the two
// default functions, after which its setters and getters check their indexes against the table
// sizes. The last function picks the backend.
int GfxFormatBytes(uint32_t format) {
  switch (format) {
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_D32:
    case FMT_D24S8:
    case FMT_D24X8:
    case FMT_D24X4S4:
    case FMT_INDEX32:
      return 4;
    case FMT_R8G8B8:
      return 3;
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_D16:
    case FMT_D16_LOCKABLE:
    case FMT_D15S1:
    case FMT_INDEX16:
      return 2;
    default:
      return 0;
  }
}

int GfxLevelPitch(uint32_t format, int width) {
  if (format == FMT_DXT1 || format == FMT_DXT3) {
    // Rounds up to whole 4 x 4 blocks: width 5 gives 2 blocks, so 16 bytes in DXT1 and 32 in DXT3.
    int blocks = (width + 3) / 4;
    if (blocks < 1) blocks = 1;
    return blocks * (format == FMT_DXT1 ? 8 : 16);
  }
  // Rows are packed without padding: 3 texels of R8G8B8 take 9 bytes. A format GfxFormatBytes
  // doesn't know gives 0.
  return width * GfxFormatBytes(format);
}

int GfxLevelSize(uint32_t format, int width, int height) {
  if (format == FMT_DXT1 || format == FMT_DXT3) {
    // The pitch of a block format covers four texel rows, so the height is counted in blocks too:
    // 8 x 5 in DXT1 is 2 rows of 16 bytes, 32 in all.
    int rows = (height + 3) / 4;
    if (rows < 1) rows = 1;
    return GfxLevelPitch(format, width) * rows;
  }
  return GfxLevelPitch(format, width) * height;
}

namespace {
// State values are 32-bit integers, so a float state travels as its bit pattern: 1.0f becomes
// 0x3F800000. A plain cast would give 1.
uint32_t FloatBits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}
}  // namespace

// The default case answers 0 both for states that start at zero and for numbers that name no
// state, which lets the constructor run through the gaps in the numbering.
uint32_t GfxDefaultRenderState(int state, int depthOn) {
  switch (state) {
    case RS_ZENABLE: return depthOn ? 1 : 0;
    case RS_FILLMODE: return FILL_SOLID;
    case RS_SHADEMODE: return 2;  // Gouraud
    case RS_ZWRITEENABLE: return 1;
    case RS_LASTPIXEL: return 1;
    case RS_SRCBLEND: return BLEND_ONE;
    case RS_DESTBLEND: return BLEND_ZERO;
    case RS_CULLMODE: return CULL_CCW;
    case RS_ZFUNC: return CMP_LESSEQUAL;
    case RS_ALPHAFUNC: return CMP_ALWAYS;
    case RS_FOGEND: return FloatBits(1.0f);
    case RS_FOGDENSITY: return FloatBits(1.0f);
    case RS_STENCILFAIL:
    case RS_STENCILZFAIL:
    case RS_STENCILPASS: return STENCILOP_KEEP;
    case RS_STENCILFUNC: return CMP_ALWAYS;
    case RS_STENCILMASK:
    case RS_STENCILWRITEMASK:
    case RS_TEXTUREFACTOR:
    case RS_MULTISAMPLEMASK: return 0xFFFFFFFFu;
    case RS_CLIPPING: return 1;
    case RS_LIGHTING: return 1;
    case RS_COLORVERTEX: return 1;
    case RS_LOCALVIEWER: return 1;
    case RS_DIFFUSEMATERIALSOURCE: return 1;
    case RS_SPECULARMATERIALSOURCE: return 2;
    case RS_POINTSIZE: return FloatBits(1.0f);
    case RS_POINTSIZE_MIN: return FloatBits(0.0f);
    case RS_POINTSCALE_A: return FloatBits(1.0f);
    case RS_MULTISAMPLEANTIALIAS: return 1;
    case RS_PATCHSEGMENTS: return FloatBits(1.0f);
    case RS_POINTSIZE_MAX: return FloatBits(64.0f);
    case RS_COLORWRITEENABLE: return 0xF;
    case RS_BLENDOP: return BLENDOP_ADD;
    default: return 0;
  }
}

uint32_t GfxDefaultStageState(int stage, int type) {
  switch (type) {
    // Only stage 0 starts enabled; with the argument defaults below it multiplies the texture by
    // the current colour.
    case TSS_COLOROP: return stage == 0 ? TOP_MODULATE : TOP_DISABLE;
    case TSS_ALPHAOP: return stage == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
    case TSS_COLORARG1:
    case TSS_ALPHAARG1: return TA_TEXTURE;
    case TSS_COLORARG2:
    case TSS_ALPHAARG2:
    case TSS_COLORARG0:
    case TSS_ALPHAARG0:
    case TSS_RESULTARG: return TA_CURRENT;
    // Each stage starts on the coordinate set of its own number.
    case TSS_TEXCOORDINDEX: return (uint32_t)stage;
    case TSS_ADDRESSU:
    case TSS_ADDRESSV:
    case TSS_ADDRESSW: return TADDRESS_WRAP;
    case TSS_MAGFILTER:
    case TSS_MINFILTER: return TEXF_POINT;
    case TSS_MAXANISOTROPY: return 1;
    default: return 0;
  }
}

// Every slot is filled, unnamed numbers included, so a read within range never meets an unset
// value.
GfxKeptStates::GfxKeptStates(int depthOn) {
  for (int s = 0; s < GFX_RENDER_STATE_COUNT; ++s) render_[s] = GfxDefaultRenderState(s, depthOn);
  for (int st = 0; st < GFX_STAGE_COUNT; ++st)
    for (int t = 0; t < GFX_STAGE_STATE_COUNT; ++t) stage_[st][t] = GfxDefaultStageState(st, t);
  // Starts each matrix as identity: indexes 0, 5, 10 and 15 are the diagonal of a 4 x 4 array.
  for (float* m : {world_, view_, projection_})
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Only the index is checked; the value is stored as given.
int GfxKeptStates::SetRenderState(int state, uint32_t value) {
  if (state < 0 || state >= GFX_RENDER_STATE_COUNT) return GFX_FAILED;
  render_[state] = value;
  return GFX_OK;
}

// The 0 for a number out of range looks the same as a state whose value is 0.
uint32_t GfxKeptStates::GetRenderState(int state) const {
  return state >= 0 && state < GFX_RENDER_STATE_COUNT ? render_[state] : 0;
}

int GfxKeptStates::SetStageState(int stage, int type, uint32_t value) {
  if (stage < 0 || stage >= GFX_STAGE_COUNT || type < 0 || type >= GFX_STAGE_STATE_COUNT) return GFX_FAILED;
  stage_[stage][type] = value;
  return GFX_OK;
}

uint32_t GfxKeptStates::GetStageState(int stage, int type) const {
  if (stage < 0 || stage >= GFX_STAGE_COUNT || type < 0 || type >= GFX_STAGE_STATE_COUNT) return 0;
  return stage_[stage][type];
}

// Must choose as Transform does: SetTransform writes through this one and GetTransform reads
// through the other.
float* GfxKeptStates::TransformSlot(int which) {
  return which == TS_VIEW ? view_ : which == TS_PROJECTION ? projection_ : world_;
}

const float* GfxKeptStates::Transform(int which) const {
  return which == TS_VIEW ? view_ : which == TS_PROJECTION ? projection_ : world_;
}

// m must hold 16 floats and must not be the kept matrix itself, since memcpy needs separate
// ranges.
void GfxKeptStates::SetTransform(int which, const float* m) { memcpy(TransformSlot(which), m, sizeof(float) * 16); }

void GfxKeptStates::GetTransform(int which, float* m) const { memcpy(m, Transform(which), sizeof(float) * 16); }

// The OpenGL backend's system (platform/unix).
GfxSystem* CreateGlGraphicsSystem();

// Read at each SysCreateGraphicsSystem call, so a change affects only systems made afterwards.
GfxSystem* (*SysGraphicsSystemOverride)() = nullptr;

// An override's null is returned as it is, with no fall back to OpenGL.
GfxSystem* SysCreateGraphicsSystem() {
  return SysGraphicsSystemOverride ? SysGraphicsSystemOverride() : CreateGlGraphicsSystem();
}
