// The render engine: the program's one graphics engine over the platform's
// graphics device. One global state block, not an object callers create:
// the device and its display modes, the frame's scene, drawing into
// textures, surviving a lost device, and the caches, batches, materials and
// textures of the layers above (their own headers say more).
#pragma once
#include <cstdint>

#include "graphics/matrix.h"
#include "platform/graphicsdevice.h"

struct Material;
struct Texture;
class VertexBufferRef;
class IndexBufferRef;

// One display mode of an adapter (24 bytes, fields in this order).
struct DisplayModeRecord {
  int width, height;
  uint32_t format;       // back-buffer format
  uint32_t behaviour;    // CREATE_MIXED_VERTEXPROCESSING or CREATE_SOFTWARE_VERTEXPROCESSING
  uint32_t depthFormat;  // depth-stencil format chosen for the format
  uint8_t skip;          // always 0
  uint8_t aspect;        // 0 4:3 or 16:9, 1 three 4:3 screens, 2 other
  uint8_t is16Bit;
  uint8_t refresh;       // Hz, 0 = the adapter's default rate
};
static_assert(sizeof(DisplayModeRecord) == 24);

enum { MAX_ADAPTERS = 8, MAX_ADAPTER_FORMATS = 64 };

struct AdapterRecord {
  GfxAdapterIdentifier identifier;
  GfxDisplayMode desktop;
  GfxCaps caps;
  int canRenderWindowed;
  int hardwareShaders;  // hardware transform and lighting and vertex shaders 1.1
  int ordinal;
  int modeCount;
  DisplayModeRecord* modes;
  int currentMode;
  int multiSampleType;
};

// Depth classes a candidate format belongs to.
enum { DEPTH_CLASS_D15S1 = 0, DEPTH_CLASS_D16 = 1, DEPTH_CLASS_D24 = 2, DEPTH_CLASS_D32 = 3 };

class RenderEngine {
 public:
  // ---- device and display modes
  // Once per process: the graphics system and the adapters' modes. 0, -1
  // when no graphics system can be made, -2 when no adapter has a usable mode.
  static int PreInit(void* window, int useHardwareShaders, int depthChoice, int useHaze, int verticalSync,
                     int adapterIndex);
  static int CreateDevice(void* window, int lockableBackBuffer, int modeIndex);
  static int CheckDevice();
  static void SetDisplayMode(int width, int height, int modeIndex, int windowed);
  static void ResetDevice();
  static void BeginScene();
  static void EndScene();
  static void Present();
  static void Clear(uint32_t colour, int clearDepth, int clearTarget);
  static void SetViewport(int x, int y, int width, int height);
  static void BeginRenderToTexture(Texture* texture, int withDepth);
  static void SetRenderTargetSurface(GfxSurface* surface, int withDepth);
  static void EndRenderToTexture();
  static GfxSurface* GetDepthSurface(int side);
  static void ReleaseDeviceResources();
  static void RestoreDeviceResources();
  static void ReleaseResources(int keepDrawing);
  static void Shutdown();
  // Destroys every registered engine mesh.
  static void FreeAllMeshes();
  // Deletes every cached vertex shader; each is made again on its next use.
  static void DeleteVertexShaders();
  // Stages 0 and 1 wrap; stage 1 off; stage 0 texture x diffuse; no alpha
  // test, no specular.
  static void DefaultStageSetup();
  static const AdapterRecord* Adapter();

  // ---- transforms
  static void SetProjection(float viewPlaneWidth, float nearDistance, float farDistance);
  static void SetViewMatrix(const Matrix4* matrix);
  static void SetObjectMatrix(const Matrix4* matrix);
  static void ResetTransforms();

  // ---- buffer pools
  static int ReleaseDynamicBuffers();
  static int RestoreDynamicBuffers();
  static void FreeAllBuffers();

  // ---- states
  static void SetRenderState(int state, uint32_t value);
  static void SetTextureStageState(int stage, int type, uint32_t value);
  static void ApplyStates();
  static void InitStateCaches();
  static void RestoreStates();
  static void SetVertexFormat(uint32_t format);
  static void FreeAllMaterials(int keepDefault);
  static void SetBlendMode(int mode, int depthWrite, int depthTest, int applyNow);

  // ---- batches
  static void SetScreenMaterial(Material* material);
  static void SetWorldMaterial(Material* material);
  static void SelectScreenBatch();
  static void SelectWorldBatch();
  static int AddScreenVertex(float x, float y, float u, float v, uint32_t colour);
  static int AddScreenVertexPixels(float x, float y, float u, float v, uint32_t colour);
  static int AddWorldVertex(float x, float y, float z, float u, float v, uint32_t colour);
  static int AddTriangle(int i0, int i1, int i2);
  static void FlushScreenBatch();
  static void FlushWorldBatch();
  static int CreateBatchBuffers();
  static void FreeBatchBuffers();

  // ---- textures
  static void SetTexture(int stage, Texture* texture);
  static void UnbindTexture(Texture* texture);
  static void FreeAllTextures(int keepDefault);
  static int ReleaseTexturesForReset();
  static int RestoreTexturesAfterReset();
};

// Engine state: 0 nothing, 1 the graphics system exists, 2 the device exists.
extern int EngineState;
extern GfxSystem* EngineSystem;
extern GfxDevice* EngineDevice;
extern void* EngineWindow;
extern int ScreenWidth, ScreenHeight;  // of the current target, pixels
extern int ScreenWindowed;
extern int WideView;                   // three screens side by side
// FovTangent from "Wide FOV " while WideView is on, else "Driver FOV ".
void UpdateFovTangent();
extern int UseHardwareShaders, DepthFormatChoice, UseHaze, VerticalSync;
extern AdapterRecord Adapters[MAX_ADAPTERS];
extern int AdapterCount, AdapterInUse;
extern GfxPresentParams PresentParams;
extern GfxCaps EngineCaps;
extern int VertexShaderMajor, VertexShaderMinor, PixelShaderMajor, PixelShaderMinor;
extern int DepthClassAvailable[4];
extern int SceneOpen;
// The projection's view-plane width and distances, and the engine's matrices.
extern float ProjectionWidth, ProjectionNear, ProjectionFar;
extern Matrix4 ProjectionMatrix, ViewMatrix, ObjectMatrix, LastObjectMatrix, LastObjectInverse,
    InverseObjectMatrix, CombinedMatrix;
extern int ObjectInverseCount;  // how often an inverse was computed (a cache that works keeps it low)

// The graphics start and display-mode functions of the main loop, start-up
// and option screens.
int StartGraphics();
void ResetGraphics();
int PresentFrame();
void EndGraphicsScene();
int CheckDeviceLost();
void ApplyRenderOptions();
int IsTripleScreen();
const DisplayModeRecord* CurrentDisplayMode();
int RefuseWindowedMode();
int GoToFullScreen(int modeIndex);
int GoToWindow();
int OnWindowResized();
// Called after a display-mode change has remade the device, for the game to
// load again what it keeps on the card (set by the world; may be null).
extern void (*AfterDisplayModeChange)();
// The size kept by GoToFullScreen: mode width and height, 16-bit and refresh bytes.
extern int FullScreenWidth, FullScreenHeight, FullScreenIs16Bit, FullScreenRefresh;

// Puts every engine global back to its start (tests).
void ResetRenderEngineGlobals();

// Services of later drawing layers, called by the device's life cycle.
int CreateSpecialTextures();
void ClearSpecialTextures();
void ClearFrame();
void ClearFrameWithBackground();
// The menu background picture data\\pic\\bkg_<name>.jpg; null clears it.
void SetBackgroundPicture(const char* name);
void SetFog(uint32_t colour, float start, float end);
void SetFogEnabled(int enabled);
void SetFogMode(int mode);
int ReleaseDisplayHold(int ignored);
// Row range of the software triangle filler.
void SetTriangleFillerRows(int first, int last);
