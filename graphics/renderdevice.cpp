// The render engine's device: adapters and display modes, device creation
// with its default states, the frame's scene, clears and viewport, drawing
// into textures, surviving a lost device, display-mode changes and shutdown;
// and the graphics-start functions of the main loop and option screens.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/log.h"
#include "core/window.h"
#include "graphics/bufferpool.h"
#include "graphics/engineinternal.h"
#include "graphics/enginestate.h"
#include "graphics/material.h"
#include "graphics/madetextures.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/vertexshaders.h"
#include "platform/clock.h"
#include "platform/drawwindow.h"
#include "core/messages.h"

// 0: nothing started; 1: PreInit has listed the adapters; 2: the device exists and is set up. A
// failed device creation and Shutdown both lead back to 0.
int EngineState = 0;
GfxSystem* EngineSystem = nullptr;
GfxDevice* EngineDevice = nullptr;
void* EngineWindow = nullptr;
// Size of whatever is being drawn into. While a texture is the target these hold the texture's
// size, and EndRenderToTexture puts the screen's size back.
int ScreenWidth = 800, ScreenHeight = 600;
int ScreenWindowed = 1;
int WideView = 0;

// Must follow every change of WideView, because the flag selects which of the two configured
// angles is used.
void UpdateFovTangent() { FovTangent = FovTangentOf(WideView ? Config.wideFov : Config.driverFov); }
// For DepthFormatChoice and UseHaze, -1 means undecided; EnumerateAdapters then settles the value
// from what the hardware reports.
int UseHardwareShaders = 1, DepthFormatChoice = -1, UseHaze = -1, VerticalSync = 0;
AdapterRecord Adapters[MAX_ADAPTERS];
int AdapterCount = 0, AdapterInUse = 0;
GfxPresentParams PresentParams;
GfxCaps EngineCaps;
int VertexShaderMajor = 0, VertexShaderMinor = 0, PixelShaderMajor = 0, PixelShaderMinor = 0;
// Indexed by DepthClass. Collected over all adapters and formats examined, not just the adapter in
// use.
int DepthClassAvailable[4];
int SceneOpen = 0;
int FullScreenWidth = 0, FullScreenHeight = 0, FullScreenIs16Bit = 0, FullScreenRefresh = 0;

namespace enginestate {
// Visits every slot whatever AdapterCount says, and nulls the pointers, so a repeated call does no
// harm.
void FreeModeLists() {
  for (AdapterRecord& a : Adapters) {
    delete[] a.modes;
    a.modes = nullptr;
    a.modeCount = 0;
  }
}
}  // namespace enginestate
using namespace enginestate;

namespace {

int LockableBackBuffer = 0;
GfxSurface* BackBufferSurface = nullptr;
GfxSurface* MainDepthSurface = nullptr;
GfxSurface* CurrentTarget = nullptr;  // null: the back buffer
// Screen size put aside while a texture is the target.
int SavedWidth = 0, SavedHeight = 0;
// Square depth surfaces for texture targets, keyed by side length. The map holds the references.
std::map<int, GfxSurface*> DepthSurfaces;

// One row per depth choice, in order of preference. Choice 2 tries D24X8 first and falls back to
// D15S1 last. EnumerateAdapters stores a DepthClass result back as the choice, so rows and class
// numbers must keep the same order.
const uint32_t DepthCandidates[4][6] = {
    {FMT_D15S1, FMT_D16, FMT_D24X8, FMT_D24S8, FMT_D24X4S4, FMT_D32},
    {FMT_D16, FMT_D24X8, FMT_D24S8, FMT_D24X4S4, FMT_D32, FMT_D15S1},
    {FMT_D24X8, FMT_D24S8, FMT_D24X4S4, FMT_D32, FMT_D16, FMT_D15S1},
    {FMT_D32, FMT_D24X8, FMT_D24S8, FMT_D24X4S4, FMT_D16, FMT_D15S1},
};

// The default case stands for the three 24-bit candidates: D24X8, D24S8 and D24X4S4.
int DepthClass(uint32_t format) {
  switch (format) {
    case FMT_D15S1: return DEPTH_CLASS_D15S1;
    case FMT_D16: return DEPTH_CLASS_D16;
    case FMT_D32: return DEPTH_CLASS_D32;
    default: return DEPTH_CLASS_D24;
  }
}

// A range test, which relies on the 16-bit format codes lying together between these two.
int Is16BitFormat(uint32_t f) { return f >= FMT_R5G6B5 && f <= FMT_A1R5G5B5; }

// Sort order of the working list: width, height, then format code
// descending (the 16-bit formats' codes lie above the 32-bit ones'), then
// refresh ascending, so the last mode matching a wanted refresh rate is the
// fastest one not above it.
bool ModeBefore(const GfxDisplayMode& a, const GfxDisplayMode& b) {
  if (a.width != b.width) return a.width < b.width;
  if (a.height != b.height) return a.height < b.height;
  if (a.format != b.format) return a.format > b.format;
  return a.refresh < b.refresh;
}

bool SameMode(const GfxDisplayMode& a, const GfxDisplayMode& b) {
  return a.width == b.width && a.height == b.height && a.refresh == b.refresh && a.format == b.format;
}

// Fills Adapters; 1 when at least one adapter has a usable mode.
int EnumerateAdapters(int requested) {
  int count = EngineSystem->AdapterCount();
  LogPrintf("number of adapters : %d", count);
  AdapterCount = 0;
  for (int ordinal = 0; ordinal < count && AdapterCount < MAX_ADAPTERS; ++ordinal) {
    // AdapterCount advances only once an adapter has proved usable, so the next one overwrites a
    // rejected slot. Index and ordinal can therefore differ: if ordinal 0 has no valid modes,
    // ordinal 1 lands in slot 0.
    AdapterRecord& a = Adapters[AdapterCount];
    // This drops the old modes pointer without freeing it. Every way back to state 0 has to call
    // FreeModeLists first.
    a = AdapterRecord{};
    EngineSystem->AdapterIdentifier(ordinal, &a.identifier);
    EngineSystem->AdapterDisplayMode(ordinal, &a.desktop);

    std::vector<GfxDisplayMode> list;
    std::vector<uint32_t> formats = {a.desktop.format};
    int modes = EngineSystem->AdapterModeCount(ordinal);
    for (int i = 0; i < modes; ++i) {
      GfxDisplayMode m;
      if (EngineSystem->AdapterMode(ordinal, i, &m) != GFX_OK) continue;
      if (m.width < 640 || m.height < 480) continue;
      if (std::any_of(list.begin(), list.end(), [&](const GfxDisplayMode& e) { return SameMode(e, m); })) continue;
      list.push_back(m);
      // Each size and format also gets one entry with refresh 0, which leaves the rate to the
      // display. Modes at 60 and 75 Hz thus give three entries: 0, 60 and 75.
      GfxDisplayMode atDefault = m;
      atDefault.refresh = 0;
      if (m.refresh != 0 &&
          !std::any_of(list.begin(), list.end(), [&](const GfxDisplayMode& e) { return SameMode(e, atDefault); }))
        list.push_back(atDefault);
      // Once the format list is full, modes of a further format stay in the working list but find
      // no usable format below and are dropped.
      if (std::find(formats.begin(), formats.end(), m.format) == formats.end() &&
          (int)formats.size() < MAX_ADAPTER_FORMATS)
        formats.push_back(m.format);
    }
    std::stable_sort(list.begin(), list.end(), ModeBefore);
    EngineSystem->DeviceCaps(ordinal, &a.caps);

    struct FormatChoice {
      uint32_t format, behaviour, depth;
    };
    std::vector<FormatChoice> usable;
    for (uint32_t format : formats) {
      if (EngineSystem->CheckDeviceType(ordinal, format, format, 0) != GFX_OK) continue;
      a.canRenderWindowed = (a.caps.caps2 & CAPS2_CANRENDERWINDOWED) ? 1 : 0;
      uint32_t behaviour = 0;
      // hardwareShaders records what the adapter can do even when the setting is off; the vertex
      // processing chosen needs both.
      if (a.caps.vertexShaderVersion >= GfxShaderVersion(1, 1) && (a.caps.devCaps & DEVCAPS_HWTRANSFORMANDLIGHT)) {
        a.hardwareShaders = 1;
        if (UseHardwareShaders) behaviour = CREATE_MIXED_VERTEXPROCESSING;
      }
      // The choice is global, so the first format to get this far decides it for all later ones:
      // the 24-bit row with hardware shaders, otherwise the 16-bit row.
      if (DepthFormatChoice == -1) DepthFormatChoice = a.hardwareShaders ? 2 : 1;
      if (!behaviour) behaviour = CREATE_SOFTWARE_VERTEXPROCESSING;
      // Choices outside 0 to 3 are read as the nearest one.
      int choice = std::clamp(DepthFormatChoice, 0, 3);
      uint32_t chosen = FMT_UNKNOWN;
      // The loop goes on after the first match so that DepthClassAvailable learns of every class
      // that works; only the first match is chosen.
      for (uint32_t candidate : DepthCandidates[choice]) {
        if (EngineSystem->CheckDeviceFormat(ordinal, format, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, candidate) != GFX_OK ||
            EngineSystem->CheckDepthStencilMatch(ordinal, format, format, candidate) != GFX_OK)
          continue;
        DepthClassAvailable[DepthClass(candidate)] = 1;
        if (chosen == FMT_UNKNOWN) chosen = candidate;
      }
      if (chosen == FMT_UNKNOWN) continue;
      // Stores what was really obtained. If D32 was wanted but D24X8 was the first to pass, later
      // formats and adapters start from the 24-bit class.
      DepthFormatChoice = DepthClass(chosen);
      usable.push_back({format, behaviour, chosen});
    }

    std::vector<DisplayModeRecord> records;
    for (const GfxDisplayMode& m : list) {
      auto found = std::find_if(usable.begin(), usable.end(), [&](const FormatChoice& c) { return c.format == m.format; });
      if (found == usable.end()) continue;
      DisplayModeRecord r{};
      r.width = m.width;
      r.height = m.height;
      r.format = m.format;
      r.behaviour = found->behaviour;
      r.depthFormat = found->depth;
      // 0 is 4:3 or 16:9, 1 is 4:1, 2 is anything else, in integer arithmetic: 1280x960 gives 0,
      // 2400x600 gives 1 and 1280x1024 gives 2. Rounding down lets 1366x768 count as 16:9.
      r.aspect = (m.height == m.width * 3 / 4 || m.height == m.width * 9 / 16) ? 0 : m.height == m.width * 3 / 12 ? 1 : 2;
      r.is16Bit = (uint8_t)Is16BitFormat(m.format);
      r.refresh = (uint8_t)std::clamp(m.refresh, 0, 255);
      records.push_back(r);
    }
    if (records.empty()) {
      LogPrintf("adapter %d : no valid modes", ordinal);
      continue;
    }
    LogPrintf("adapter %d - valid modes : %d", ordinal, (int)records.size());
    a.ordinal = ordinal;
    a.modeCount = (int)records.size();
    // Owned by the adapter record until FreeModeLists.
    a.modes = new DisplayModeRecord[records.size()];
    std::copy(records.begin(), records.end(), a.modes);
    a.currentMode = 0;
    ++AdapterCount;
  }
  if (AdapterCount == 0) return 0;
  // The request is an index into Adapters, not a system ordinal; one out of range falls back to
  // the first usable adapter.
  AdapterInUse = requested >= 0 && requested < AdapterCount ? requested : 0;
  if (AdapterCount > 1) LogPrintf("using adapter : %d", AdapterInUse);
  const AdapterRecord& used = Adapters[AdapterInUse];
  if (UseHaze == -1)
    UseHaze = strstr(used.identifier.description, "RADEON") || strstr(used.identifier.description, "Parhelia") ? 1 : 0;
  // Settled after the loop because only the adapter in use matters here; another adapter's lack of
  // shaders must not switch them off.
  if (UseHardwareShaders && !used.hardwareShaders) UseHardwareShaders = 0;
  return 1;
}

// The mode the device is built with, from the adapter's own currentMode. Null when no adapter is
// in use or its list has been freed.
const DisplayModeRecord* CurrentModeRecord() {
  if (AdapterInUse < 0 || AdapterInUse >= AdapterCount) return nullptr;
  const AdapterRecord& a = Adapters[AdapterInUse];
  return a.modeCount > 0 ? &a.modes[a.currentMode] : nullptr;
}

// Rebuilds PresentParams from the screen globals and the current mode. It has to run after those
// change and before the device is created or reset.
void BuildPresentParams() {
  const DisplayModeRecord* mode = CurrentModeRecord();
  const AdapterRecord* a = RenderEngine::Adapter();
  GfxPresentParams& p = PresentParams;
  p = GfxPresentParams{};
  // A window shrunk to nothing still gets a back buffer of 8 by 8.
  p.backBufferWidth = std::max(8, ScreenWidth);
  p.backBufferHeight = std::max(8, ScreenHeight);
  // A window shares the desktop and so takes its format; full screen takes the format of the
  // chosen mode.
  p.backBufferFormat = ScreenWindowed ? (a ? a->desktop.format : FMT_X8R8G8B8) : (mode ? mode->format : FMT_X8R8G8B8);
  // The second back buffer comes only with vertical sync in full screen, where drawing can then
  // continue while a finished frame waits for the display.
  p.backBufferCount = !ScreenWindowed && VerticalSync ? 2 : 1;
  p.multiSampleType = a ? a->multiSampleType : 0;
  p.swapEffect = SWAP_DISCARD;
  p.deviceWindow = EngineWindow;
  p.windowed = ScreenWindowed;
  p.enableAutoDepthStencil = 1;
  p.autoDepthStencilFormat = mode ? mode->depthFormat : FMT_D16;
  p.flags = LockableBackBuffer ? PRESENTFLAG_LOCKABLE_BACKBUFFER : 0u;
  // 0 leaves the rate to the display, which is also what the added refresh 0 modes ask for.
  p.fullScreenRefresh = ScreenWindowed || !mode ? 0 : mode->refresh;
  p.presentationInterval =
      ScreenWindowed ? PRESENT_INTERVAL_DEFAULT : VerticalSync ? PRESENT_INTERVAL_ONE : PRESENT_INTERVAL_IMMEDIATE;
}

// Called after creation and again after each reset, since the device does not keep shader
// constants across a reset.
void SetShaderConstants() {
  const float c93[4] = {0.5f, 0.5f, 0.5f, 1.0f}, c95[4] = {0, 0, 0, 0}, c92[4] = {1, 1, 1, 1};
  EngineDevice->SetVertexShaderConstant(93, c93, 1);
  EngineDevice->SetVertexShaderConstant(95, c95, 1);
  EngineDevice->SetVertexShaderConstant(92, c92, 1);
}

// Run only while the device draws into its own back buffer, as after creation or a reset;
// otherwise the surfaces of a texture target would be remembered as the main ones.
void TakeSurfaceReferences() {
  BackBufferSurface = EngineDevice->BackBuffer();
  MainDepthSurface = EngineDevice->DepthStencilSurface();
  CurrentTarget = nullptr;
}

// CurrentTarget is not released here, so EndRenderToTexture has to come first. The depth surfaces
// for textures are made again when GetDepthSurface next needs them.
void DropSurfaceReferences() {
  if (BackBufferSurface) BackBufferSurface->Release();
  if (MainDepthSurface) MainDepthSurface->Release();
  BackBufferSurface = MainDepthSurface = nullptr;
  for (auto& entry : DepthSurfaces)
    if (entry.second) entry.second->Release();
  DepthSurfaces.clear();
}

void SetDefaultStates() {
  using R = RenderEngine;
  for (int stage = 0; stage < 2; ++stage) R::SetTextureStageState(stage, TSS_MIPMAPLODBIAS, 0);
  R::SetRenderState(RS_SPECULARENABLE, 0);
  R::SetRenderState(RS_CULLMODE, CULL_CCW);
  R::SetRenderState(RS_ZFUNC, CMP_LESSEQUAL);
  R::SetRenderState(RS_LIGHTING, 0);
  R::SetRenderState(RS_STENCILENABLE, 0);
  R::SetRenderState(RS_CLIPPING, 1);
  R::SetRenderState(RS_EDGEANTIALIAS, 0);
  R::SetRenderState(RS_CLIPPLANEENABLE, 0);
  R::SetRenderState(RS_VERTEXBLEND, 0);
  R::SetRenderState(RS_INDEXEDVERTEXBLENDENABLE, 0);
  R::SetRenderState(RS_FOGENABLE, 0);
  R::SetRenderState(RS_ALPHABLENDENABLE, 0);
  R::SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
  R::SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
  R::SetRenderState(RS_ALPHATESTENABLE, 0);
  // The alpha reference and comparison are set although the test is off, so turning it on needs no
  // other state.
  R::SetRenderState(RS_ALPHAREF, 128);
  R::SetRenderState(RS_ALPHAFUNC, CMP_GREATEREQUAL);
  R::SetRenderState(RS_FILLMODE, FILL_SOLID);
  R::SetRenderState(RS_ZENABLE, 1);
  R::SetRenderState(RS_DITHERENABLE, 1);
  R::SetRenderState(RS_TEXTUREFACTOR, 0xFFFFFFFFu);
  if (UseHaze == 1) SetFogMode(1);
  R::SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
  R::SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
  R::SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
  R::SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
  R::SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
  R::SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
  // Each stage reads the texture coordinate set of its own number. Stages 1 to 3 start disabled,
  // leaving stage 0 to modulate texture and vertex colour.
  for (int stage = 0; stage < 4; ++stage) {
    R::SetTextureStageState(stage, TSS_MINFILTER, TEXF_LINEAR);
    R::SetTextureStageState(stage, TSS_MAGFILTER, TEXF_LINEAR);
    R::SetTextureStageState(stage, TSS_MIPFILTER, TEXF_POINT);
    R::SetTextureStageState(stage, TSS_TEXCOORDINDEX, (uint32_t)stage);
    if (stage > 0) {
      R::SetTextureStageState(stage, TSS_COLOROP, TOP_DISABLE);
      R::SetTextureStageState(stage, TSS_ALPHAOP, TOP_DISABLE);
    }
  }
  R::ApplyStates();
}

}  // namespace

const AdapterRecord* RenderEngine::Adapter() {
  return AdapterInUse >= 0 && AdapterInUse < AdapterCount ? &Adapters[AdapterInUse] : nullptr;
}

// Returns 0 on success, -1 without a graphics system and -2 when no adapter has a usable mode.
// Once started it also returns 0, but ignores its arguments.
int RenderEngine::PreInit(void* window, int useHardwareShaders, int depthChoice, int useHaze, int verticalSync,
                          int adapterIndex) {
  if (EngineState != 0) return 0;
  EngineSystem = SysCreateGraphicsSystem();
  if (!EngineSystem) return -1;
  EngineWindow = window;
  UseHardwareShaders = useHardwareShaders;
  DepthFormatChoice = depthChoice;
  UseHaze = useHaze;
  VerticalSync = verticalSync;
  // These overwrite any size set earlier. A caller wanting another size must set it after PreInit
  // and before CreateDevice, which calls PreInit itself when the state is still 0.
  ScreenWidth = 800;
  ScreenHeight = 600;
  ScreenWindowed = 1;
  WideView = 0;
  for (int& c : DepthClassAvailable) c = 0;
  if (!EnumerateAdapters(adapterIndex)) {
    FreeModeLists();
    EngineSystem->Release();
    EngineSystem = nullptr;
    return -2;
  }
  EngineState = 1;
  return 0;
}

// Returns 0 when the device exists already, without applying the new arguments. On failure
// everything is released and the state is 0 again, so a later call starts from the beginning.
int RenderEngine::CreateDevice(void* window, int lockableBackBuffer, int modeIndex) {
  if (EngineState == 0) {
    if (PreInit(window, UseHardwareShaders, DepthFormatChoice, UseHaze, VerticalSync, AdapterInUse) != 0) return -1;
  }
  if (EngineState == 2) return 0;
  EngineWindow = window;
  AdapterRecord& a = Adapters[AdapterInUse];
  // -1 keeps the adapter's current mode. The clamp has a valid range because an adapter is counted
  // only with at least one mode.
  if (modeIndex != -1) a.currentMode = std::clamp(modeIndex, 0, a.modeCount - 1);
  LockableBackBuffer = lockableBackBuffer;
  BuildPresentParams();
  const DisplayModeRecord* mode = CurrentModeRecord();
  EngineDevice = EngineSystem->CreateDevice(a.ordinal, window, mode ? mode->behaviour : 0, &PresentParams);
  if (!EngineDevice) {
    LogLine("Can't Create Device");
    FreeModeLists();
    EngineSystem->Release();
    EngineSystem = nullptr;
    EngineState = 0;
    return -1;
  }
  TakeSurfaceReferences();
  EngineCaps = EngineDevice->Caps();
  // The version word holds the major number in bits 8-15 and the minor in bits 0-7: 0x0101 reads
  // as 1.1. The mask drops the bits above.
  VertexShaderMajor = (int)((EngineCaps.vertexShaderVersion >> 8) & 255);
  VertexShaderMinor = (int)(EngineCaps.vertexShaderVersion & 255);
  PixelShaderMajor = (int)((EngineCaps.pixelShaderVersion >> 8) & 255);
  PixelShaderMinor = (int)(EngineCaps.pixelShaderVersion & 255);
  // Shutdown marks the caches uninitialised, so a device created after it takes the first branch.
  if (!StateCachesReady()) InitStateCaches();
  else RestoreStates();
  SetDefaultStates();
  SetShaderConstants();

  SceneOpen = 0;
  for (int stage = 0; stage < GFX_STAGE_COUNT; ++stage) EngineDevice->SetTexture(stage, nullptr);
  FreeAllTextures(1);
  if (!DefaultMaterial) DefaultMaterial = CreateMaterial(nullptr, 0, 0, 1, 0, nullptr);
  if (!DefaultLightingSetup) DefaultLightingSetup = new LightingSetup;

  MatrixIdentity(&ViewMatrix);
  SetViewMatrix(nullptr);
  ResetTransforms();
  // All zeros selects the full screen size.
  SetViewport(0, 0, 0, 0);
  SetProjection(0.7853975f, 10.0f, 1000.0f);
  CreateBatchBuffers();
  EngineState = 2;
  return 0;
}

// Returns 1 only if the device was ready on entry. Even a successful reset returns 0, so that
// frame is skipped and the next call reports the device ready.
int RenderEngine::CheckDevice() {
  if (!EngineDevice) return 0;
  int level = EngineDevice->TestCooperativeLevel();
  if (level == GFX_OK) return 1;
  if (level == GFX_DEVICE_LOST) {
    // Keeps the frame loop from using the whole processor while the device cannot be recovered
    // yet.
    SysSleep(50);
    return 0;
  }
  if (level == GFX_DEVICE_NOT_RESET) {
    ReleaseDeviceResources();
    BuildPresentParams();
    // If the reset fails nothing is restored; the device still reports that it needs one, and the
    // next call tries again.
    if (EngineDevice->Reset(&PresentParams) == GFX_OK) {
      RestoreDeviceResources();
      RebuildAfterDeviceReset();
    }
  }
  return 0;
}

// The order matters. EndScene draws the waiting batches while their buffers exist, and
// EndRenderToTexture needs the main surfaces that are dropped next. It also puts the screen size
// back, so BuildPresentParams does not take a texture's size for the screen's.
void RenderEngine::ReleaseDeviceResources() {
  EndScene();
  EndRenderToTexture();
  DropSurfaceReferences();
  ReleaseDynamicBuffers();
  ReleaseTexturesForReset();
  DeleteVertexShaders();
}

void RenderEngine::RestoreDeviceResources() {
  RestoreStates();
  RestoreDynamicBuffers();
  RestoreTexturesAfterReset();
  ForgetVertexFormat();
  SetShaderConstants();
  // A reset device has lost its transforms; they are sent again from the engine's own copies.
  EngineDevice->SetTransform(TS_WORLD, &ObjectMatrix.m[0][0]);
  ResetTransforms();
  EngineDevice->SetTransform(TS_VIEW, &ViewMatrix.m[0][0]);
  EngineDevice->SetTransform(TS_PROJECTION, &ProjectionMatrix.m[0][0]);
  // Shows one black frame in place of whatever the new buffers contain.
  Clear(0, 1, 1);
  EngineDevice->Present();
  TakeSurfaceReferences();
}

// Does nothing when mode, size and windowing are unchanged. A different mode index forces a reset
// even at equal size, since format or refresh may differ; -1 leaves the mode alone and compares
// only the rest.
void RenderEngine::SetDisplayMode(int width, int height, int modeIndex, int windowed) {
  if (!EngineDevice) return;
  AdapterRecord& a = Adapters[AdapterInUse];
  if (modeIndex != -1 && modeIndex != a.currentMode) {
    a.currentMode = std::clamp(modeIndex, 0, a.modeCount - 1);
  } else if (width == ScreenWidth && height == ScreenHeight && windowed == ScreenWindowed) {
    return;
  }
  // Must precede storing the new size: if a texture is the target, EndRenderToTexture writes the
  // saved size into ScreenWidth and ScreenHeight and would undo it.
  ReleaseDeviceResources();
  ScreenWidth = width;
  ScreenHeight = height;
  ScreenWindowed = windowed;
  BuildPresentParams();
  // A reset that fails leaves the device to the lost-device path, which
  // tries again every frame.
  if (EngineDevice->Reset(&PresentParams) == GFX_OK) RestoreDeviceResources();
  SetViewport(0, 0, 0, 0);
}

// Resets at the same size, which brings in settings that BuildPresentParams rereads, such as
// VerticalSync or the adapter's multisample type.
void RenderEngine::ResetDevice() {
  if (!EngineDevice) return;
  ReleaseDeviceResources();
  BuildPresentParams();
  if (EngineDevice->Reset(&PresentParams) == GFX_OK) RestoreDeviceResources();
  SetViewport(0, 0, 0, 0);
}

// Has no effect while a scene is open, so callers need not keep track.
void RenderEngine::BeginScene() {
  if (!EngineDevice || SceneOpen) return;
  EngineDevice->BeginScene();
  SceneOpen = 1;
  SetTexture(0, nullptr);
  SetTexture(1, nullptr);
  // The textures were just cleared behind the material's back; selecting the default material
  // brings device states and CurrentMaterial into agreement.
  SelectMaterialStates(DefaultMaterial, 0);
  CurrentMaterial = DefaultMaterial;
  SetObjectMatrix(nullptr);
  DefaultStageSetup();
  if (DefaultLightingSetup) DefaultLightingSetup->Apply();
}

void RenderEngine::EndScene() {
  if (!EngineDevice || !SceneOpen) return;
  // Waiting batches have to be drawn while the scene is still open. Clearing CurrentMaterial then
  // makes the next draw select its material afresh.
  FlushWorldBatch();
  FlushScreenBatch();
  CurrentMaterial = nullptr;
  CurrentBatch = BATCH_NONE;
  ApplyStates();
  EngineDevice->EndScene();
  SceneOpen = 0;
}

void RenderEngine::Present() {
  if (!EngineDevice) return;
  EndScene();
  EngineDevice->Present();
}

void RenderEngine::Clear(uint32_t colour, int clearDepth, int clearTarget) {
  if (!EngineDevice || (!clearDepth && !clearTarget)) return;
  uint32_t flags = (clearTarget ? CLEAR_TARGET : 0u) | (clearDepth ? CLEAR_ZBUFFER | CLEAR_STENCIL : 0u);
  EngineDevice->Clear(flags, colour, 1.0f, 0);
}

// A zero width or height means that of the current target: with a 256 by 256 texture as target,
// four zeros cover 256 by 256.
void RenderEngine::SetViewport(int x, int y, int width, int height) {
  if (!EngineDevice) return;
  GfxViewport v = {x, y, width ? width : ScreenWidth, height ? height : ScreenHeight, 0.0f, 1.0f};
  if (v.width < 1) v.width = 1;
  if (v.height < 1) v.height = 1;
  EngineDevice->SetViewport(&v);
}

// Leaves the scene closed, so the caller opens a new one before drawing. A texture that is null or
// has no surface sends drawing back to the screen.
void RenderEngine::BeginRenderToTexture(Texture* texture, int withDepth) {
  EndScene();
  if (texture && texture->texture && EngineDevice) {
    GfxSurface* surface = texture->texture->SurfaceLevel(0, 0);
    if (surface) {
      SetRenderTargetSurface(surface, withDepth);
      // SetRenderTargetSurface took a reference of its own, so the one from SurfaceLevel is given
      // up here.
      surface->Release();
      return;
    }
  }
  EndRenderToTexture();
}

void RenderEngine::SetRenderTargetSurface(GfxSurface* surface, int withDepth) {
  if (!EngineDevice || !surface) return;
  // Saved only when coming from the screen. Going from one texture straight to another keeps the
  // screen's size instead of saving the first texture's.
  if (!CurrentTarget) {
    SavedWidth = ScreenWidth;
    SavedHeight = ScreenHeight;
  }
  // Taken before the old target is released, so that selecting the same surface again cannot
  // destroy it.
  surface->AddRef();
  if (CurrentTarget) CurrentTarget->Release();
  CurrentTarget = surface;
  GfxSurfaceDesc d = surface->Desc();
  ScreenWidth = d.width;
  ScreenHeight = d.height;
  GfxSurface* depth = withDepth ? GetDepthSurface(d.width) : nullptr;
  EngineDevice->SetRenderTarget(surface, depth);
  SetViewport(0, 0, 0, 0);
  // Depth testing is off when no depth surface was asked for or none could be made.
  SetRenderState(RS_ZENABLE, withDepth && depth ? 1 : 0);
  ApplyStates();
  CurrentMaterial = nullptr;
}

// Without a texture target it still restores the full viewport and depth testing, so it also
// serves as a plain return to screen defaults.
void RenderEngine::EndRenderToTexture() {
  if (!EngineDevice) return;
  if (CurrentTarget) {
    // Batches meant for the texture must be drawn before the target changes.
    EndScene();
    ScreenWidth = SavedWidth;
    ScreenHeight = SavedHeight;
    EngineDevice->SetRenderTarget(BackBufferSurface, MainDepthSurface);
    CurrentTarget->Release();
    CurrentTarget = nullptr;
  }
  SetViewport(0, 0, 0, 0);
  SetRenderState(RS_ZENABLE, 1);
  ApplyStates();
  CurrentMaterial = nullptr;
}

// Side 0 gives the screen's own depth surface. Others are made on first use and kept; a failure
// returns null and is not remembered, so the next call tries again. Callers must not release the
// result.
GfxSurface* RenderEngine::GetDepthSurface(int side) {
  if (side == 0) return MainDepthSurface;
  if (!EngineDevice || side < 0) return nullptr;
  auto found = DepthSurfaces.find(side);
  if (found != DepthSurfaces.end()) return found->second;
  GfxSurface* surface = EngineDevice->CreateDepthStencilSurface(side, side, FMT_D16);
  if (surface) DepthSurfaces[side] = surface;
  return surface;
}

void RenderEngine::ReleaseResources(int keepDrawing) {
  FreeAllMeshes();
  FreeBatchBuffers();
  FreeAllMaterials(keepDrawing);
  FreeAllTextures(keepDrawing);
  ForgetMadeTextures();
  FreeAllBuffers();
  // Has to follow FreeAllBuffers, or the new batch buffers would be freed with the rest.
  if (keepDrawing) CreateBatchBuffers();
}

// Works from state 1 too, where there is a graphics system but no device. The device's resources
// and surfaces go first, then the device, then the system that made it.
void RenderEngine::Shutdown() {
  if (EngineState == 0) return;
  FreeModeLists();
  if (EngineDevice) {
    EndRenderToTexture();
    SceneOpen = 0;
    ReleaseResources(0);
    DeleteVertexShaders();
    ApplyStates();
    MarkStateCachesUninitialised();
    DropSurfaceReferences();
    EngineDevice->Release();
    EngineDevice = nullptr;
  }
  if (EngineSystem) EngineSystem->Release();
  EngineSystem = nullptr;
  AdapterCount = 0;
  EngineState = 0;
}

// ---------------------------------------------------------------- graphics start

int IsTripleScreen() { return RenderWidth > 0 && RenderHeight == RenderWidth / 4; }

// Looks up DisplayModeIndex, the program's choice, which can differ from the adapter's currentMode
// until the device is set to it. Null when the index is outside the list.
const DisplayModeRecord* CurrentDisplayMode() {
  const AdapterRecord* a = RenderEngine::Adapter();
  if (!a || DisplayModeIndex < 0 || DisplayModeIndex >= a->modeCount) return nullptr;
  return &a->modes[DisplayModeIndex];
}

int StartGraphics() {
  // GraphicsBusy makes OnWindowResized ignore size changes caused by the restyling below.
  GraphicsBusy = 1;
  ScreenWidth = RenderWidth;
  ScreenHeight = RenderHeight;
  ScreenWindowed = Config.startWindowed;
  // The wide view needs a 4:1 full screen, such as 2400x600.
  WideView = IsTripleScreen() && !ScreenWindowed;
  UpdateFovTangent();
  ApplyWindowStyle();
  if (RenderEngine::CreateDevice(MainWindow, 1, DisplayModeIndex) != 0) {
    LogLine("Could not initialise ZVRE");
    GraphicsBusy = 0;
    return 0;
  }
  GraphicsBusy = 0;
  SysShowDrawWindow(MainWindow);
  return 1;
}

void ResetGraphics() {
  GraphicsBusy = 1;
  RenderEngine::Shutdown();
  GraphicsBusy = 0;
}

int PresentFrame() {
  RenderEngine::Present();
  return 1;
}

void EndGraphicsScene() { RenderEngine::EndScene(); }

void ApplyRenderOptions() {
  RenderEngine::SetRenderState(RS_DITHERENABLE, Config.enableDither ? 1 : 0);
  float bias = Config.biasMip;
  uint32_t bits;
  // The state takes the float's bit pattern, not its value as an integer: a bias of -0.5 is passed
  // as 0xBF000000.
  memcpy(&bits, &bias, 4);
  RenderEngine::SetTextureStageState(0, TSS_MIPMAPLODBIAS, bits);
  RenderEngine::SetTextureStageState(0, TSS_MIPFILTER, Config.enableMipFilter ? TEXF_LINEAR : TEXF_POINT);
  RenderEngine::ApplyStates();
}

// The reverse of CheckDevice: 1 means skip this frame. On 0 a scene is open and the options are
// applied, ready for drawing.
int CheckDeviceLost() {
  if (!EngineDevice || !RenderEngine::CheckDevice()) return 1;
  RenderEngine::BeginScene();
  ApplyRenderOptions();
  return 0;
}

int RefuseWindowedMode() {
  const AdapterRecord* a = RenderEngine::Adapter();
  if (!a) return 0;
  // Tests the system's ordinal rather than the index in Adapters, as the two can differ.
  if (a->ordinal != 0) {
    AddMessage("Can't go to window - not using the primary adapter", &ColourPaleBlue, -1);
    return 1;
  }
  if (!a->canRenderWindowed) {
    AddMessage("This adapter can't render in windowed mode", &ColourPaleBlue, -1);
    return 1;
  }
  return 0;
}

// Runs after the new mode is set, while GraphicsBusy is still 1 when called from the two mode
// switches.
void (*AfterDisplayModeChange)() = nullptr;

// The choice is stored even without a device, so the next StartGraphics uses it. An index outside
// the list changes the settings but leaves the device and sizes as they are.
int GoToFullScreen(int modeIndex) {
  DisplayModeIndex = modeIndex;
  const DisplayModeRecord* mode = CurrentDisplayMode();
  if (mode) {
    FullScreenIs16Bit = mode->is16Bit;
    FullScreenRefresh = mode->refresh;
    FullScreenWidth = mode->width;
    FullScreenHeight = mode->height;
  }
  Config.startWindowed = 0;
  if (!GraphicsBusy && EngineDevice && mode) {
    GraphicsBusy = 1;
    RenderWidth = mode->width;
    RenderHeight = mode->height;
    ApplyWindowStyle();
    RenderEngine::SetDisplayMode(RenderWidth, RenderHeight, DisplayModeIndex, 0);
    ClearSpecialTextures();
    if (AfterDisplayModeChange) AfterDisplayModeChange();
    GraphicsBusy = 0;
  }
  WideView = IsTripleScreen();
  UpdateFovTangent();
  UpdateCursorClip();
  return 1;
}

int GoToWindow() {
  if (RefuseWindowedMode()) return 0;
  MainWindowShown = 1;
  Config.startWindowed = 1;
  if (!GraphicsBusy && EngineDevice) {
    GraphicsBusy = 1;
    // Leaves a margin on the desktop: at 1920x1080 the window is at most 1792 by 984.
    if (RenderWidth > DesktopWidth - 128) RenderWidth = DesktopWidth - 128;
    if (RenderHeight > DesktopHeight - 96) RenderHeight = DesktopHeight - 96;
    ApplyWindowStyle();
    int w = 0, h = 0;
    // The drawing area the window really got replaces the size asked for, so the back buffer
    // matches it.
    if (SysDrawWindowSize(MainWindow, &w, &h)) {
      RenderWidth = w;
      RenderHeight = h;
    }
    RenderEngine::SetDisplayMode(RenderWidth, RenderHeight, -1, 1);
    ClearSpecialTextures();
    if (AfterDisplayModeChange) AfterDisplayModeChange();
    GraphicsBusy = 0;
  }
  WideView = 0;
  UpdateFovTangent();
  UpdateCursorClip();
  return 1;
}

int OnWindowResized() {
  if (GraphicsBusy || !EngineDevice) return 0;
  int w = 0, h = 0;
  SysDrawWindowSize(MainWindow, &w, &h);
  if (Config.startWindowed) {
    // 0 by 0, as from a minimised window, is skipped. If only one side is 0, BuildPresentParams
    // raises it to 8.
    if (w || h) {
      RenderWidth = w;
      RenderHeight = h;
      RenderEngine::SetDisplayMode(w, h, -1, ScreenWindowed);
      ClearSpecialTextures();
      if (AfterDisplayModeChange) AfterDisplayModeChange();
    }
  } else if (w && h) {
    ApplyWindowStyle();
    SysShowDrawWindow(MainWindow);
  }
  UpdateCursorClip();
  return 0;
}

