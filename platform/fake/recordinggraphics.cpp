// The recording graphics backend: a device in plain memory that keeps every
// call, for tests that need no display.
#include "platform/recordinggraphics.h"

#include <algorithm>
#include <cstring>

#include "platform/adapterlist.h"

namespace {

RecordingSetup Setup;
bool SetupMade = false;
std::vector<RecordedCall> Calls;
std::vector<RecordedDraw> Draws;
std::vector<RecordedShader> Shaders;
float Constants[96][4];  // the store of the device in use
int LiveResources = 0;
uint32_t TextureSerial = 0;

void Record(RecordedOp op, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
  Calls.push_back({op, a, b, c, d});
}

uint32_t FloatBits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

RecordingSetup& TheSetup() {
  if (!SetupMade) {
    SetupMade = true;
    Setup = RecordingSetup();
    Setup.adapters.push_back(SysDefaultRecordingAdapter());
  }
  return Setup;
}

class RecSurface : public GfxSurface {
 public:
  explicit RecSurface(GfxSurfaceDesc desc, bool owned = true) : desc_(desc), owned_(owned) { ++LiveResources; }
  ~RecSurface() override { --LiveResources; }
  void AddRef() override { ++refs_; }
  int Release() override {
    int left = --refs_;
    if (left <= 0 && owned_) delete this;
    return left < 0 ? 0 : left;
  }
  GfxSurfaceDesc Desc() const override { return desc_; }
  int refs_ = 1;
  GfxSurfaceDesc desc_;
  bool owned_;  // a texture's level belongs to its texture
};

class RecTexture : public GfxTexture {
 public:
  struct Level {
    RecSurface* surface;
    std::vector<uint8_t> bits;
  };
  RecTexture(int width, int height, int levels, uint32_t usage, uint32_t format, int pool, bool cube)
      : cube_(cube), usage_(usage), serial_(++TextureSerial) {
    int full = 1;
    for (int s = std::max(width, height); s > 1; s >>= 1) ++full;
    if (levels <= 0 || levels > full) levels = full;
    for (int face = 0; face < (cube ? 6 : 1); ++face) {
      int w = width, h = height;
      for (int level = 0; level < levels; ++level) {
        GfxSurfaceDesc d = {format, usage, pool, w, h};
        Level l;
        l.surface = new RecSurface(d, false);
        l.bits.assign((size_t)GfxLevelSize(format, w, h), 0);
        levels_.push_back(std::move(l));
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
      }
    }
    levelCount_ = levels;
    ++LiveResources;
  }
  ~RecTexture() override {
    for (Level& l : levels_) delete l.surface;
    --LiveResources;
  }
  int Release() override {
    delete this;
    return 0;
  }
  int IsCube() const override { return cube_; }
  int LevelCount() const override { return levelCount_; }
  GfxSurfaceDesc LevelDesc(int level) const override { return levels_[(size_t)level].surface->desc_; }
  int LockRect(int face, int level, void** bits, int* pitch, uint32_t flags) override {
    Level* l = Find(face, level);
    Record(REC_LOCK_TEXTURE, flags, (uint32_t)level, serial_, usage_);
    if (!l) return GFX_FAILED;
    *bits = l->bits.data();
    *pitch = GfxLevelPitch(l->surface->desc_.format, l->surface->desc_.width);
    return GFX_OK;
  }
  int UnlockRect(int face, int level) override { return Find(face, level) ? GFX_OK : GFX_FAILED; }
  GfxSurface* SurfaceLevel(int face, int level) override {
    Level* l = Find(face, level);
    if (!l) return nullptr;
    l->surface->AddRef();
    return l->surface;
  }
  Level* Find(int face, int level) {
    if (face < 0 || face >= (cube_ ? 6 : 1) || level < 0 || level >= levelCount_) return nullptr;
    return &levels_[(size_t)(face * levelCount_ + level)];
  }
  std::vector<Level> levels_;
  int levelCount_ = 0;
  bool cube_;
  uint32_t usage_;
  uint32_t serial_;  // the order of creation, from 1
};

bool TakeFailure(int* counter) {
  if (*counter <= 0) return false;
  --*counter;
  return true;
}

template <class Base>
class RecBuffer : public Base {
 public:
  RecBuffer(uint32_t length, uint32_t usage, uint32_t format) : bytes(length), usage(usage), format(format) {
    ++LiveResources;
  }
  ~RecBuffer() override { --LiveResources; }
  int Release() override {
    delete this;
    return 0;
  }
  int Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
    if (TakeFailure(&TheSetup().failLocks) || locked || offset > bytes.size()) return GFX_FAILED;
    if (size == 0) size = (uint32_t)bytes.size() - offset;
    if (offset + size > bytes.size()) return GFX_FAILED;
    locked = true;
    *data = bytes.data() + offset;
    return GFX_OK;
  }
  int Unlock() override {
    if (!locked) return GFX_FAILED;
    locked = false;
    return GFX_OK;
  }
  uint32_t Length() const override { return (uint32_t)bytes.size(); }
  std::vector<uint8_t> bytes;
  uint32_t usage, format;
  bool locked = false;
};
using RecVertexBuffer = RecBuffer<GfxVertexBuffer>;
using RecIndexBuffer = RecBuffer<GfxIndexBuffer>;

class RecDevice : public GfxDevice {
 public:
  RecDevice(const RecordingAdapter& adapter, const GfxPresentParams& params)
      : adapter_(adapter), states_(params.enableAutoDepthStencil) {
    MakeBuffers(params);
  }
  ~RecDevice() override { DropBuffers(); }
  void Release() override { delete this; }

  void MakeBuffers(const GfxPresentParams& p) {
    back_ = new RecSurface({p.backBufferFormat, USAGE_RENDERTARGET, POOL_DEFAULT, p.backBufferWidth,
                            p.backBufferHeight});
    depth_ = p.enableAutoDepthStencil
                 ? new RecSurface({p.autoDepthStencilFormat, USAGE_DEPTHSTENCIL, POOL_DEFAULT,
                                   p.backBufferWidth, p.backBufferHeight})
                 : nullptr;
    target_ = back_;
    back_->AddRef();
    currentDepth_ = depth_;
    if (depth_) depth_->AddRef();
    viewport_ = {0, 0, p.backBufferWidth, p.backBufferHeight, 0.0f, 1.0f};
  }
  void DropBuffers() {
    if (target_) target_->Release();
    if (currentDepth_) currentDepth_->Release();
    if (back_) back_->Release();
    if (depth_) depth_->Release();
    target_ = back_ = depth_ = currentDepth_ = nullptr;
  }

  int TestCooperativeLevel() override {
    if (lost_) return GFX_DEVICE_LOST;
    if (needsReset_) return GFX_DEVICE_NOT_RESET;
    return GFX_OK;
  }
  int Reset(const GfxPresentParams* params) override {
    Record(REC_RESET, (uint32_t)params->backBufferWidth, (uint32_t)params->backBufferHeight,
           (uint32_t)params->windowed);
    if (lost_) return GFX_DEVICE_LOST;
    DropBuffers();
    MakeBuffers(*params);
    needsReset_ = false;
    return GFX_OK;
  }
  void SimulateLoss(int lost) override {
    if (lost) {
      lost_ = true;
      needsReset_ = true;
    } else {
      lost_ = false;
    }
  }
  GfxCaps Caps() override { return adapter_.caps; }
  GfxSurface* BackBuffer() override {
    back_->AddRef();
    return back_;
  }
  GfxSurface* DepthStencilSurface() override {
    if (currentDepth_) currentDepth_->AddRef();
    return currentDepth_;
  }
  GfxSurface* RenderTarget() override {
    target_->AddRef();
    return target_;
  }
  GfxSurface* CreateDepthStencilSurface(int width, int height, uint32_t format) override {
    Record(REC_CREATE_DEPTH_SURFACE, (uint32_t)width, (uint32_t)height, format);
    if (std::find(adapter_.depthFormats.begin(), adapter_.depthFormats.end(), format) ==
        adapter_.depthFormats.end())
      return nullptr;
    return new RecSurface({format, USAGE_DEPTHSTENCIL, POOL_DEFAULT, width, height});
  }
  int SetRenderTarget(GfxSurface* target, GfxSurface* depth) override {
    Record(REC_SET_RENDER_TARGET, target ? (uint32_t)target->Desc().width : 0,
           target ? (uint32_t)target->Desc().height : 0, depth ? 1u : 0u);
    if (target) {
      target->AddRef();
      target_->Release();
      target_ = static_cast<RecSurface*>(target);
    }
    if (depth) depth->AddRef();
    if (currentDepth_) currentDepth_->Release();
    currentDepth_ = static_cast<RecSurface*>(depth);
    GfxSurfaceDesc d = target_->Desc();
    viewport_ = {0, 0, d.width, d.height, 0.0f, 1.0f};
    return GFX_OK;
  }
  int SetViewport(const GfxViewport* v) override {
    Record(REC_SET_VIEWPORT, (uint32_t)v->x, (uint32_t)v->y, (uint32_t)v->width, (uint32_t)v->height);
    viewport_ = *v;
    return GFX_OK;
  }
  GfxViewport Viewport() override { return viewport_; }
  int Clear(uint32_t flags, uint32_t colour, float z, uint32_t) override {
    Record(REC_CLEAR, flags, colour, FloatBits(z));
    return lost_ ? GFX_DEVICE_LOST : GFX_OK;
  }
  int BeginScene() override {
    Record(REC_BEGIN_SCENE);
    return GFX_OK;
  }
  int EndScene() override {
    Record(REC_END_SCENE);
    return GFX_OK;
  }
  int Present() override {
    Record(REC_PRESENT);
    return lost_ || needsReset_ ? GFX_DEVICE_LOST : GFX_OK;
  }
  GfxVertexBuffer* CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, int pool) override {
    Record(REC_CREATE_VERTEX_BUFFER, length, usage, fvf, (uint32_t)pool);
    if (TakeFailure(&TheSetup().failBufferCreates) || length == 0) return nullptr;
    return new RecVertexBuffer(length, usage, fvf);
  }
  GfxIndexBuffer* CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, int pool) override {
    Record(REC_CREATE_INDEX_BUFFER, length, usage, format, (uint32_t)pool);
    if (TakeFailure(&TheSetup().failBufferCreates) || length == 0) return nullptr;
    return new RecIndexBuffer(length, usage, format);
  }
  bool TextureFormatOk(uint32_t format) {
    return std::find(adapter_.textureFormats.begin(), adapter_.textureFormats.end(), format) !=
           adapter_.textureFormats.end();
  }
  GfxTexture* CreateTexture(int width, int height, int levels, uint32_t usage, uint32_t format,
                            int pool) override {
    Record(REC_CREATE_TEXTURE, (uint32_t)width, (uint32_t)height, format, usage);
    int limit = adapter_.caps.maxTextureWidth;
    if (width <= 0 || height <= 0 || width > limit || height > limit || !TextureFormatOk(format)) return nullptr;
    if (TheSetup().failTextureWidth && width == TheSetup().failTextureWidth) return nullptr;
    return new RecTexture(width, height, levels, usage, format, pool, false);
  }
  GfxTexture* CreateCubeTexture(int edge, int levels, uint32_t usage, uint32_t format, int pool) override {
    Record(REC_CREATE_TEXTURE, (uint32_t)edge, (uint32_t)edge, format, usage | 0x80000000u);
    if (edge <= 0 || edge > adapter_.caps.maxTextureWidth || !TextureFormatOk(format)) return nullptr;
    return new RecTexture(edge, edge, levels, usage, format, pool, true);
  }
  int SetStreamSource(int, GfxVertexBuffer* buffer, int stride) override {
    Record(REC_SET_STREAM, buffer ? 1u : 0u, (uint32_t)stride);
    stream_ = static_cast<RecVertexBuffer*>(buffer);
    stride_ = stride;
    return GFX_OK;
  }
  int SetIndices(GfxIndexBuffer* buffer, int baseVertex) override {
    Record(REC_SET_INDICES, buffer ? 1u : 0u, (uint32_t)baseVertex);
    indices_ = static_cast<RecIndexBuffer*>(buffer);
    baseVertex_ = baseVertex;
    return GFX_OK;
  }
  int CreateVertexShader(const GfxVertexDeclaration* declaration, const GfxShaderCode* code,
                         uint32_t* handle) override {
    Record(REC_CREATE_VERTEX_SHADER, (uint32_t)code->instructions.size());
    *handle = 0;
    int fail = TheSetup().failShaderCreate;
    if (fail) {
      TheSetup().failShaderCreate = 0;
      return fail;
    }
    if (!declaration || code->instructions.empty()) return GFX_INVALID_CALL;
    *handle = 2 * (uint32_t)Shaders.size() + 1;
    Shaders.push_back({*handle, *code, *declaration, 0});
    return GFX_OK;
  }
  int DeleteVertexShader(uint32_t handle) override {
    Record(REC_DELETE_VERTEX_SHADER, handle);
    for (RecordedShader& s : Shaders)
      if (s.handle == handle && !s.deleted) {
        s.deleted = 1;
        return GFX_OK;
      }
    return GFX_INVALID_CALL;
  }
  int SetVertexShader(uint32_t fvf) override {
    Record(REC_SET_VERTEX_SHADER, fvf);
    fvf_ = fvf;
    return GFX_OK;
  }
  int SetVertexShaderConstant(int reg, const float* values, int count) override {
    Record(REC_SET_SHADER_CONSTANT, (uint32_t)reg, (uint32_t)count, FloatBits(values[0]));
    if (reg < 0 || count < 0 || reg + count > 96) return GFX_FAILED;
    memcpy(Constants[reg], values, sizeof(float) * 4 * (size_t)count);
    return GFX_OK;
  }
  int DrawPrimitive(int type, int startVertex, int count) override {
    Record(REC_DRAW, (uint32_t)type, (uint32_t)startVertex, (uint32_t)count);
    return GFX_OK;
  }
  int DrawIndexedPrimitive(int type, int minIndex, int vertexCount, int startIndex, int count) override {
    Record(REC_DRAW_INDEXED, (uint32_t)type, (uint32_t)vertexCount, (uint32_t)startIndex, (uint32_t)count);
    if (!stream_ || !indices_ || type != PT_TRIANGLELIST || stream_->locked || indices_->locked) return GFX_FAILED;
    RecordedDraw draw;
    draw.fvf = fvf_;
    memcpy(draw.constants, Constants, sizeof Constants);
    draw.stride = stride_;
    draw.triangleCount = count;
    int indexBytes = indices_->format == FMT_INDEX32 ? 4 : 2;
    for (int i = 0; i < count * 3; ++i) {
      size_t at = (size_t)(startIndex + i) * (size_t)indexBytes;
      if (at + (size_t)indexBytes > indices_->bytes.size()) return GFX_FAILED;
      uint32_t index = 0;
      memcpy(&index, &indices_->bytes[at], (size_t)indexBytes);
      size_t v = ((size_t)index + (size_t)baseVertex_) * (size_t)stride_;
      if ((int)index < minIndex || (int)index >= minIndex + vertexCount || v + (size_t)stride_ > stream_->bytes.size())
        return GFX_FAILED;
      draw.vertices.insert(draw.vertices.end(), stream_->bytes.begin() + (long)v,
                           stream_->bytes.begin() + (long)(v + (size_t)stride_));
    }
    Draws.push_back(std::move(draw));
    return GFX_OK;
  }
  int SetTransform(int which, const float* m) override {
    Record(REC_SET_TRANSFORM, (uint32_t)which, FloatBits(m[0]), FloatBits(m[5]), FloatBits(m[14]));
    states_.SetTransform(which, m);
    return GFX_OK;
  }
  int GetTransform(int which, float* m) override {
    states_.GetTransform(which, m);
    return GFX_OK;
  }
  int SetRenderState(int state, uint32_t value) override {
    Record(REC_SET_RENDER_STATE, (uint32_t)state, value);
    return states_.SetRenderState(state, value);
  }
  uint32_t GetRenderState(int state) override { return states_.GetRenderState(state); }
  int SetTextureStageState(int stage, int type, uint32_t value) override {
    Record(REC_SET_STAGE_STATE, (uint32_t)stage, (uint32_t)type, value);
    return states_.SetStageState(stage, type, value);
  }
  uint32_t GetTextureStageState(int stage, int type) override { return states_.GetStageState(stage, type); }
  int SetTexture(int stage, GfxTexture* texture) override {
    Record(REC_SET_TEXTURE, (uint32_t)stage, texture ? 1u : 0u);
    return GFX_OK;
  }
  int ReadPixels(int, int, int width, int height, uint32_t* out) override {
    std::fill(out, out + (size_t)width * (size_t)height, 0u);
    return GFX_OK;
  }

  RecordingAdapter adapter_;
  RecSurface* back_ = nullptr;
  RecSurface* depth_ = nullptr;
  RecSurface* target_ = nullptr;
  RecSurface* currentDepth_ = nullptr;
  GfxViewport viewport_{};
  bool lost_ = false, needsReset_ = false;
  GfxKeptStates states_;
  RecVertexBuffer* stream_ = nullptr;
  RecIndexBuffer* indices_ = nullptr;
  int stride_ = 0, baseVertex_ = 0;
  uint32_t fvf_ = 0;
};

bool Contains(const std::vector<uint32_t>& list, uint32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

class RecSystem : public GfxAdapterListSystem<RecSystem> {
 public:
  void Release() override { delete this; }
  const RecordingAdapter* Find(int i) {
    auto& adapters = TheSetup().adapters;
    return i >= 0 && i < (int)adapters.size() ? &adapters[(size_t)i] : nullptr;
  }
  int AdapterCount() override { return (int)TheSetup().adapters.size(); }
  int DeviceCaps(int i, GfxCaps* out) override {
    if (!Find(i)) return GFX_FAILED;
    *out = Find(i)->caps;
    return GFX_OK;
  }
  int CheckDeviceType(int i, uint32_t display, uint32_t back, int) override {
    const RecordingAdapter* a = Find(i);
    return a && Contains(a->displayFormats, display) && Contains(a->displayFormats, back) ? GFX_OK : GFX_FAILED;
  }
  int CheckDeviceFormat(int i, uint32_t display, uint32_t usage, int, uint32_t format) override {
    const RecordingAdapter* a = Find(i);
    if (!a || !Contains(a->displayFormats, display)) return GFX_FAILED;
    if (usage & USAGE_DEPTHSTENCIL) return Contains(a->depthFormats, format) ? GFX_OK : GFX_FAILED;
    return Contains(a->textureFormats, format) ? GFX_OK : GFX_FAILED;
  }
  int CheckDepthStencilMatch(int i, uint32_t, uint32_t, uint32_t depth) override {
    const RecordingAdapter* a = Find(i);
    return a && Contains(a->depthFormats, depth) ? GFX_OK : GFX_FAILED;
  }
  GfxDevice* CreateDevice(int i, void*, uint32_t behaviour, GfxPresentParams* params) override {
    Record(REC_CREATE_DEVICE, (uint32_t)i, behaviour, (uint32_t)params->backBufferWidth,
           (uint32_t)params->backBufferHeight);
    const RecordingAdapter* a = Find(i);
    if (!a || TheSetup().failCreateDevice) return nullptr;
    return new RecDevice(*a, *params);
  }
};

}  // namespace

GfxSystem* CreateRecordingGraphicsSystem() {
  if (TheSetup().failSystem) return nullptr;
  return new RecSystem;
}

void SysUseRecordingGraphics(bool on) { SysGraphicsSystemOverride = on ? CreateRecordingGraphicsSystem : nullptr; }

RecordingAdapter SysDefaultRecordingAdapter() {
  RecordingAdapter a{};
  strcpy(a.identifier.driver, "recording");
  strcpy(a.identifier.description, "Recording adapter");
  a.desktop = {1024, 768, 60, FMT_X8R8G8B8};
  for (uint32_t format : {FMT_X8R8G8B8, FMT_R5G6B5})
    for (auto size : {std::pair<int, int>{640, 480}, {800, 600}, {1024, 768}})
      a.modes.push_back({size.first, size.second, 60, format});
  a.caps.caps2 = CAPS2_CANRENDERWINDOWED | CAPS2_DYNAMICTEXTURES;
  a.caps.devCaps = DEVCAPS_HWTRANSFORMANDLIGHT;
  a.caps.textureAddressCaps = PTADDRESSCAPS_WRAP | PTADDRESSCAPS_MIRROR | PTADDRESSCAPS_CLAMP | PTADDRESSCAPS_BORDER;
  a.caps.srcBlendCaps = a.caps.destBlendCaps = 0x3FF;
  a.caps.textureOpCaps = 0x7F;
  a.caps.maxTextureWidth = a.caps.maxTextureHeight = 4096;
  a.caps.maxSimultaneousTextures = 8;
  a.caps.maxTextureBlendStages = 8;
  a.caps.vertexShaderVersion = GfxShaderVersion(1, 1);
  a.caps.maxVertexShaderConst = 96;
  a.caps.pixelShaderVersion = GfxShaderVersion(0, 0);
  a.displayFormats = {FMT_X8R8G8B8, FMT_R5G6B5};
  a.depthFormats = {FMT_D16, FMT_D24X8, FMT_D24S8, FMT_D32};
  a.textureFormats = {FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5, FMT_A1R5G5B5, FMT_A4R4G4B4, FMT_DXT1, FMT_DXT3};
  return a;
}

void SysResetRecordingGraphics() {
  SetupMade = false;
  TheSetup();
  Calls.clear();
  Draws.clear();
  Shaders.clear();
  memset(Constants, 0, sizeof Constants);
}

RecordingSetup& SysRecordingSetup() { return TheSetup(); }
std::vector<RecordedCall>& SysRecordedCalls() { return Calls; }
std::vector<RecordedDraw>& SysRecordedDraws() { return Draws; }
std::vector<RecordedShader>& SysRecordedShaders() { return Shaders; }
const float* SysRecordedConstant(int reg) { return reg >= 0 && reg < 96 ? Constants[reg] : nullptr; }
const RecordedShader* SysRecordedShader(uint32_t handle) {
  for (const RecordedShader& s : Shaders)
    if (s.handle == handle) return &s;
  return nullptr;
}
int SysCountRecorded(RecordedOp op) {
  return (int)std::count_if(Calls.begin(), Calls.end(), [op](const RecordedCall& c) { return c.op == op; });
}
int SysRecordingLiveResources() { return LiveResources; }
