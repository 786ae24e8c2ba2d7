// Graphics device service: the shape the render engine was written against.
// A graphics system lists adapters and display modes and creates a device;
// the device holds numbered render and texture-stage states, vertex formats,
// buffers with lock flags, textures with lockable levels, render targets,
// transforms, viewport, clear, scene and present, and can be lost and reset.
// The numbers of states, formats and flags are the engine's own identifiers;
// each backend translates them.
//
// Conventions every backend keeps: clip depth 0..1; 4 x 4 matrices in row
// order applied to row vectors; pre-transformed vertices in pixels with y
// down and pixel centres on integer coordinates; texture rows from the top
// (render targets too); counter-clockwise culling by default; every state
// starting at its documented default.
#pragma once
#include <cstdint>

struct GfxVertexDeclaration;
struct GfxShaderCode;

// Formats.
enum GfxFormat : uint32_t {
  FMT_UNKNOWN = 0,
  FMT_R8G8B8 = 20,
  FMT_A8R8G8B8 = 21,
  FMT_X8R8G8B8 = 22,
  FMT_R5G6B5 = 23,
  FMT_X1R5G5B5 = 24,
  FMT_A1R5G5B5 = 25,
  FMT_A4R4G4B4 = 26,
  FMT_D16_LOCKABLE = 70,
  FMT_D32 = 71,
  FMT_D15S1 = 73,
  FMT_D24S8 = 75,
  FMT_D24X8 = 77,
  FMT_D24X4S4 = 79,
  FMT_D16 = 80,
  FMT_INDEX16 = 101,
  FMT_INDEX32 = 102,
  FMT_DXT1 = 0x31545844,  // "DXT1"
  FMT_DXT3 = 0x33545844,  // "DXT3"
};

// Render states (the ones the engine sets or a backend draws with).
enum GfxRenderState {
  RS_ZENABLE = 7, RS_FILLMODE = 8, RS_SHADEMODE = 9, RS_LINEPATTERN = 10, RS_ZWRITEENABLE = 14,
  RS_ALPHATESTENABLE = 15, RS_LASTPIXEL = 16, RS_SRCBLEND = 19, RS_DESTBLEND = 20, RS_CULLMODE = 22,
  RS_ZFUNC = 23, RS_ALPHAREF = 24, RS_ALPHAFUNC = 25, RS_DITHERENABLE = 26, RS_ALPHABLENDENABLE = 27,
  RS_FOGENABLE = 28, RS_SPECULARENABLE = 29, RS_ZVISIBLE = 30, RS_FOGCOLOR = 34, RS_FOGTABLEMODE = 35,
  RS_FOGSTART = 36, RS_FOGEND = 37, RS_FOGDENSITY = 38, RS_EDGEANTIALIAS = 40, RS_ZBIAS = 47,
  RS_RANGEFOGENABLE = 48, RS_STENCILENABLE = 52, RS_STENCILFAIL = 53, RS_STENCILZFAIL = 54,
  RS_STENCILPASS = 55, RS_STENCILFUNC = 56, RS_STENCILREF = 57, RS_STENCILMASK = 58,
  RS_STENCILWRITEMASK = 59, RS_TEXTUREFACTOR = 60, RS_WRAP0 = 128, RS_CLIPPING = 136, RS_LIGHTING = 137,
  RS_AMBIENT = 139, RS_FOGVERTEXMODE = 140, RS_COLORVERTEX = 141, RS_LOCALVIEWER = 142,
  RS_NORMALIZENORMALS = 143, RS_DIFFUSEMATERIALSOURCE = 145, RS_SPECULARMATERIALSOURCE = 146,
  RS_AMBIENTMATERIALSOURCE = 147, RS_EMISSIVEMATERIALSOURCE = 148, RS_VERTEXBLEND = 151,
  RS_CLIPPLANEENABLE = 152, RS_SOFTWAREVERTEXPROCESSING = 153, RS_POINTSIZE = 154, RS_POINTSIZE_MIN = 155,
  RS_POINTSPRITEENABLE = 156, RS_POINTSCALEENABLE = 157, RS_POINTSCALE_A = 158, RS_POINTSCALE_B = 159,
  RS_POINTSCALE_C = 160, RS_MULTISAMPLEANTIALIAS = 161, RS_MULTISAMPLEMASK = 162, RS_PATCHEDGESTYLE = 163,
  RS_PATCHSEGMENTS = 164, RS_DEBUGMONITORTOKEN = 165, RS_POINTSIZE_MAX = 166,
  RS_INDEXEDVERTEXBLENDENABLE = 167, RS_COLORWRITEENABLE = 168, RS_TWEENFACTOR = 170, RS_BLENDOP = 171,
};
enum { GFX_RENDER_STATE_COUNT = 172 };

// Texture-stage state types.
enum GfxStageState {
  TSS_COLOROP = 1, TSS_COLORARG1 = 2, TSS_COLORARG2 = 3, TSS_ALPHAOP = 4, TSS_ALPHAARG1 = 5,
  TSS_ALPHAARG2 = 6, TSS_BUMPENVMAT00 = 7, TSS_BUMPENVMAT01 = 8, TSS_BUMPENVMAT10 = 9,
  TSS_BUMPENVMAT11 = 10, TSS_TEXCOORDINDEX = 11, TSS_ADDRESSU = 13, TSS_ADDRESSV = 14,
  TSS_BORDERCOLOR = 15, TSS_MAGFILTER = 16, TSS_MINFILTER = 17, TSS_MIPFILTER = 18,
  TSS_MIPMAPLODBIAS = 19, TSS_MAXMIPLEVEL = 20, TSS_MAXANISOTROPY = 21, TSS_BUMPENVLSCALE = 22,
  TSS_BUMPENVLOFFSET = 23, TSS_TEXTURETRANSFORMFLAGS = 24, TSS_ADDRESSW = 25, TSS_COLORARG0 = 26,
  TSS_ALPHAARG0 = 27, TSS_RESULTARG = 28,
};
enum { GFX_STAGE_STATE_COUNT = 29, GFX_STAGE_COUNT = 8 };

// State values.
enum {
  TOP_DISABLE = 1, TOP_SELECTARG1 = 2, TOP_SELECTARG2 = 3, TOP_MODULATE = 4, TOP_MODULATE2X = 5,
  TOP_MODULATE4X = 6, TOP_ADD = 7, TOP_ADDSIGNED = 8, TOP_ADDSIGNED2X = 9, TOP_SUBTRACT = 10,
  TOP_ADDSMOOTH = 11, TOP_BLENDDIFFUSEALPHA = 12, TOP_BLENDTEXTUREALPHA = 13, TOP_BLENDFACTORALPHA = 14,
  TOP_BLENDCURRENTALPHA = 16,
};
enum {
  TA_DIFFUSE = 0, TA_CURRENT = 1, TA_TEXTURE = 2, TA_TFACTOR = 3, TA_SPECULAR = 4, TA_TEMP = 5,
  TA_SELECTMASK = 0x0F, TA_COMPLEMENT = 0x10, TA_ALPHAREPLICATE = 0x20,
};
enum {
  BLEND_ZERO = 1, BLEND_ONE = 2, BLEND_SRCCOLOR = 3, BLEND_INVSRCCOLOR = 4, BLEND_SRCALPHA = 5,
  BLEND_INVSRCALPHA = 6, BLEND_DESTALPHA = 7, BLEND_INVDESTALPHA = 8, BLEND_DESTCOLOR = 9,
  BLEND_INVDESTCOLOR = 10, BLEND_SRCALPHASAT = 11,
};
enum { BLENDOP_ADD = 1, BLENDOP_SUBTRACT = 2, BLENDOP_REVSUBTRACT = 3, BLENDOP_MIN = 4, BLENDOP_MAX = 5 };
enum { CMP_NEVER = 1, CMP_LESS = 2, CMP_EQUAL = 3, CMP_LESSEQUAL = 4, CMP_GREATER = 5, CMP_NOTEQUAL = 6,
       CMP_GREATEREQUAL = 7, CMP_ALWAYS = 8 };
enum { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum { FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3 };
enum { FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3 };
enum { TADDRESS_WRAP = 1, TADDRESS_MIRROR = 2, TADDRESS_CLAMP = 3, TADDRESS_BORDER = 4 };
enum { TEXF_NONE = 0, TEXF_POINT = 1, TEXF_LINEAR = 2, TEXF_ANISOTROPIC = 3 };
enum { STENCILOP_KEEP = 1, STENCILOP_ZERO = 2, STENCILOP_REPLACE = 3, STENCILOP_INCRSAT = 4,
       STENCILOP_DECRSAT = 5, STENCILOP_INVERT = 6, STENCILOP_INCR = 7, STENCILOP_DECR = 8 };

// Flexible vertex format bits.
enum : uint32_t {
  FVF_XYZ = 0x002, FVF_XYZRHW = 0x004, FVF_POSITION_MASK = 0x00E, FVF_NORMAL = 0x010, FVF_DIFFUSE = 0x040,
  FVF_SPECULAR = 0x080, FVF_TEX1 = 0x100, FVF_TEX2 = 0x200, FVF_TEXCOUNT_MASK = 0xF00, FVF_TEXCOUNT_SHIFT = 8,
};

// Resource usage, pools, locks, clears, transforms, primitives.
enum : uint32_t {
  USAGE_RENDERTARGET = 0x1, USAGE_DEPTHSTENCIL = 0x2, USAGE_WRITEONLY = 0x8,
  USAGE_SOFTWAREPROCESSING = 0x10, USAGE_DYNAMIC = 0x200,
};
enum { POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2 };
enum : uint32_t { LOCK_READONLY = 0x10, LOCK_NOSYSLOCK = 0x800, LOCK_NOOVERWRITE = 0x1000, LOCK_DISCARD = 0x2000 };
enum : uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };
enum { TS_VIEW = 2, TS_PROJECTION = 3, TS_WORLD = 256 };
enum { PT_POINTLIST = 1, PT_LINELIST = 2, PT_LINESTRIP = 3, PT_TRIANGLELIST = 4, PT_TRIANGLESTRIP = 5,
       PT_TRIANGLEFAN = 6 };
enum { RTYPE_SURFACE = 1, RTYPE_TEXTURE = 3, RTYPE_CUBETEXTURE = 5 };
enum { SWAP_DISCARD = 1 };
enum : uint32_t { PRESENTFLAG_LOCKABLE_BACKBUFFER = 1 };
enum : uint32_t { CREATE_SOFTWARE_VERTEXPROCESSING = 0x20, CREATE_HARDWARE_VERTEXPROCESSING = 0x40,
                  CREATE_MIXED_VERTEXPROCESSING = 0x80 };
enum { PRESENT_INTERVAL_DEFAULT = 0, PRESENT_INTERVAL_ONE = 1, PRESENT_INTERVAL_IMMEDIATE = 0x80000000 };

// Results of the cooperative-level test (and of calls that can meet a lost device).
enum { GFX_OK = 0, GFX_FAILED = -1, GFX_DEVICE_LOST = -2, GFX_DEVICE_NOT_RESET = -3 };
// Results of shader assembly and creation.
enum { GFX_OUT_OF_MEMORY = -4, GFX_OUT_OF_VIDEO_MEMORY = -5, GFX_INVALID_CALL = -6, GFX_INVALID_DATA = -7 };

// Capability bits.
enum : uint32_t {
  CAPS2_CANRENDERWINDOWED = 0x00080000, CAPS2_DYNAMICTEXTURES = 0x20000000,
  DEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000,
  PTADDRESSCAPS_WRAP = 1, PTADDRESSCAPS_MIRROR = 2, PTADDRESSCAPS_CLAMP = 4, PTADDRESSCAPS_BORDER = 8,
  PBLENDCAPS_ZERO = 0x1, PBLENDCAPS_ONE = 0x2, PBLENDCAPS_SRCCOLOR = 0x4, PBLENDCAPS_INVSRCCOLOR = 0x8,
  PBLENDCAPS_SRCALPHA = 0x10, PBLENDCAPS_INVSRCALPHA = 0x20, PBLENDCAPS_DESTALPHA = 0x40,
  PBLENDCAPS_INVDESTALPHA = 0x80, PBLENDCAPS_DESTCOLOR = 0x100, PBLENDCAPS_INVDESTCOLOR = 0x200,
  TEXOPCAPS_DISABLE = 0x1, TEXOPCAPS_SELECTARG1 = 0x2, TEXOPCAPS_SELECTARG2 = 0x4, TEXOPCAPS_MODULATE = 0x8,
  TEXOPCAPS_MODULATE2X = 0x10, TEXOPCAPS_MODULATE4X = 0x20, TEXOPCAPS_ADD = 0x40,
};
inline uint32_t GfxShaderVersion(int major, int minor) { return 0xFFFE0000u | (uint32_t)(major << 8) | (uint32_t)minor; }

struct GfxCaps {
  uint32_t caps2;
  uint32_t devCaps;
  uint32_t textureAddressCaps;
  uint32_t srcBlendCaps, destBlendCaps;
  uint32_t textureOpCaps;
  int maxTextureWidth, maxTextureHeight;
  int maxSimultaneousTextures;
  int maxTextureBlendStages;
  uint32_t vertexShaderVersion;  // GfxShaderVersion(1, 1) = vs.1.1
  int maxVertexShaderConst;
  uint32_t pixelShaderVersion;
};

struct GfxDisplayMode {
  int width, height;
  int refresh;  // Hz, 0 = the adapter's default
  uint32_t format;
};

struct GfxAdapterIdentifier {
  char driver[512];
  char description[512];
  uint32_t vendorId, deviceId;
};

struct GfxPresentParams {
  int backBufferWidth, backBufferHeight;
  uint32_t backBufferFormat;
  int backBufferCount;
  int multiSampleType;
  int swapEffect;
  void* deviceWindow;
  int windowed;
  int enableAutoDepthStencil;
  uint32_t autoDepthStencilFormat;
  uint32_t flags;
  int fullScreenRefresh;
  uint32_t presentationInterval;
};

struct GfxViewport {
  int x, y, width, height;
  float minZ, maxZ;
};

struct GfxSurfaceDesc {
  uint32_t format;
  uint32_t usage;
  int pool;
  int width, height;
};

// A surface: the back buffer, a depth surface or a level of a texture.
// Reference-counted: every Get... adds a reference that Release drops.
class GfxSurface {
 public:
  virtual ~GfxSurface() = default;
  virtual void AddRef() = 0;
  virtual int Release() = 0;  // the references left
  virtual GfxSurfaceDesc Desc() const = 0;
};

// A texture, plain or cube (six faces of one side).
class GfxTexture {
 public:
  virtual ~GfxTexture() = default;
  virtual int Release() = 0;  // frees it when no reference is left
  virtual int IsCube() const = 0;
  virtual int LevelCount() const = 0;
  virtual GfxSurfaceDesc LevelDesc(int level) const = 0;
  // Locks a whole level (face 0-5 of a cube); bits point at row 0 (the top),
  // pitch is the bytes from one row to the next (of 4 x 4 blocks for DXT).
  virtual int LockRect(int face, int level, void** bits, int* pitch, uint32_t flags) = 0;
  virtual int UnlockRect(int face, int level) = 0;
  // Level 0 (face 0) as a surface to render into; a reference is added.
  virtual GfxSurface* SurfaceLevel(int face, int level) = 0;
};

class GfxVertexBuffer {
 public:
  virtual ~GfxVertexBuffer() = default;
  virtual int Release() = 0;
  virtual int Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;  // size 0: to the end
  virtual int Unlock() = 0;
  virtual uint32_t Length() const = 0;
};

class GfxIndexBuffer {
 public:
  virtual ~GfxIndexBuffer() = default;
  virtual int Release() = 0;
  virtual int Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual int Unlock() = 0;
  virtual uint32_t Length() const = 0;
};

class GfxDevice {
 public:
  virtual ~GfxDevice() = default;
  // Frees the device; every resource made by it must be released first.
  virtual void Release() = 0;

  virtual int TestCooperativeLevel() = 0;  // GFX_OK, GFX_DEVICE_LOST or GFX_DEVICE_NOT_RESET
  virtual int Reset(const GfxPresentParams* params) = 0;
  // The switch that simulates losing the device (a backend never loses it by
  // itself): on, the device is lost; off again, it waits for a Reset.
  virtual void SimulateLoss(int lost) = 0;

  virtual GfxCaps Caps() = 0;
  virtual GfxSurface* BackBuffer() = 0;           // reference added
  virtual GfxSurface* DepthStencilSurface() = 0;  // the current one, reference added; null when none
  virtual GfxSurface* RenderTarget() = 0;         // the current one, reference added
  virtual GfxSurface* CreateDepthStencilSurface(int width, int height, uint32_t format) = 0;
  virtual int SetRenderTarget(GfxSurface* target, GfxSurface* depth) = 0;  // target null: unchanged

  virtual int SetViewport(const GfxViewport* viewport) = 0;
  virtual GfxViewport Viewport() = 0;
  virtual int Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) = 0;
  virtual int BeginScene() = 0;
  virtual int EndScene() = 0;
  virtual int Present() = 0;

  virtual GfxVertexBuffer* CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, int pool) = 0;
  virtual GfxIndexBuffer* CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, int pool) = 0;
  virtual GfxTexture* CreateTexture(int width, int height, int levels, uint32_t usage, uint32_t format,
                                    int pool) = 0;
  virtual GfxTexture* CreateCubeTexture(int edge, int levels, uint32_t usage, uint32_t format, int pool) = 0;

  virtual int SetStreamSource(int stream, GfxVertexBuffer* buffer, int stride) = 0;
  virtual int SetIndices(GfxIndexBuffer* buffer, int baseVertex) = 0;
  // A vertex shader from its declaration and assembled code: GFX_OK and an
  // odd handle, or a result. Flexible vertex formats are even, so
  // SetVertexShader tells a handle from a format.
  virtual int CreateVertexShader(const GfxVertexDeclaration* declaration, const GfxShaderCode* code,
                                 uint32_t* handle) = 0;
  virtual int DeleteVertexShader(uint32_t handle) = 0;
  virtual int SetVertexShader(uint32_t fvfOrHandle) = 0;
  virtual int SetVertexShaderConstant(int reg, const float* values, int count) = 0;
  virtual int DrawPrimitive(int type, int startVertex, int primitiveCount) = 0;
  virtual int DrawIndexedPrimitive(int type, int minIndex, int vertexCount, int startIndex,
                                   int primitiveCount) = 0;

  virtual int SetTransform(int which, const float* matrix16) = 0;
  virtual int GetTransform(int which, float* matrix16) = 0;
  virtual int SetRenderState(int state, uint32_t value) = 0;
  virtual uint32_t GetRenderState(int state) = 0;
  virtual int SetTextureStageState(int stage, int type, uint32_t value) = 0;
  virtual uint32_t GetTextureStageState(int stage, int type) = 0;
  virtual int SetTexture(int stage, GfxTexture* texture) = 0;

  // Reads the pixels of the current render target's rectangle as 0xAARRGGBB,
  // row by row from the top (tests and screenshots).
  virtual int ReadPixels(int x, int y, int width, int height, uint32_t* out) = 0;
};

// The graphics system: adapters, their display modes and formats, and
// device creation.
class GfxSystem {
 public:
  virtual ~GfxSystem() = default;
  virtual void Release() = 0;
  virtual int AdapterCount() = 0;
  virtual int AdapterIdentifier(int adapter, GfxAdapterIdentifier* out) = 0;
  virtual int AdapterModeCount(int adapter) = 0;
  virtual int AdapterMode(int adapter, int index, GfxDisplayMode* out) = 0;
  virtual int AdapterDisplayMode(int adapter, GfxDisplayMode* out) = 0;  // the desktop mode
  virtual int DeviceCaps(int adapter, GfxCaps* out) = 0;
  // 0 when the pair of formats can be displayed (full screen, or windowed).
  virtual int CheckDeviceType(int adapter, uint32_t displayFormat, uint32_t backBufferFormat, int windowed) = 0;
  // 0 when a resource of the type, usage and format can be made in that display format.
  virtual int CheckDeviceFormat(int adapter, uint32_t displayFormat, uint32_t usage, int resourceType,
                                uint32_t format) = 0;
  virtual int CheckDepthStencilMatch(int adapter, uint32_t displayFormat, uint32_t targetFormat,
                                     uint32_t depthFormat) = 0;
  virtual GfxDevice* CreateDevice(int adapter, void* window, uint32_t behaviour, GfxPresentParams* params) = 0;
};

// Creates the graphics system of the backend in use: OpenGL through SDL, or
// the one the override makes when set. Null when none can be made.
GfxSystem* SysCreateGraphicsSystem();
extern GfxSystem* (*SysGraphicsSystemOverride)();
// The recording backend in place of OpenGL (platform/fake; tests only).
void SysUseRecordingGraphics(bool on);

// Bytes per texel of an uncompressed format (0 for block formats); bytes of a
// row of one level (blocks of 4 x 4 for DXT); the whole level.
int GfxFormatBytes(uint32_t format);
int GfxLevelPitch(uint32_t format, int width);
int GfxLevelSize(uint32_t format, int width, int height);
// The documented start value of a render state (depthOn: the device was made
// with an automatic depth buffer) and of a texture-stage state.
uint32_t GfxDefaultRenderState(int state, int depthOn);
uint32_t GfxDefaultStageState(int stage, int type);

// The render and texture-stage states and the three transforms a device
// keeps for its Get calls and its drawing, each from its start value. A
// state out of range is refused; an unknown transform names the world one.
class GfxKeptStates {
 public:
  explicit GfxKeptStates(int depthOn);
  int SetRenderState(int state, uint32_t value);
  uint32_t GetRenderState(int state) const;
  int SetStageState(int stage, int type, uint32_t value);
  uint32_t GetStageState(int stage, int type) const;
  void SetTransform(int which, const float* m);
  void GetTransform(int which, float* m) const;
  const float* Transform(int which) const;
  // Unchecked, for a device's own drawing.
  uint32_t Render(int state) const { return render_[state]; }
  uint32_t Stage(int stage, int type) const { return stage_[stage][type]; }

 private:
  float* TransformSlot(int which);
  uint32_t render_[GFX_RENDER_STATE_COUNT];
  uint32_t stage_[GFX_STAGE_COUNT][GFX_STAGE_STATE_COUNT];
  float world_[16], view_[16], projection_[16];
};
