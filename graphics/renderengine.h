// The render engine: the one graphics engine over the platform's device.
#pragma once
#include <cstdint>

struct Material;

// One display mode of an adapter.
struct AdapterMode {
  int width, height;
  int format;
  int skip;       // not offered
  int is16Bit;    // a 16-bit colour format
  int refresh;    // Hz
};

struct AdapterInfo {
  int modeCount;
  AdapterMode* modes;
  int windowedOk;   // can render in a window
  int isPrimary;
};

class RenderEngine {
 public:
  // Creates the device object and lists the adapter's modes: 0 on success,
  // -1 when no device can be made, -2 when no adapter has a usable mode.
  static int PreInit(void* window, int useHvs, int zbdSelect, int useHaze, int verticalSync, int adapter);
  static const AdapterInfo* Adapter();
  static void BeginScene();
  static void SetWorldMaterial(Material* material);
  static int AddWorldVertex(float x, float y, float z, float u, float v, uint32_t colour);
  static void FlushWorldBatch();
  static void SetScreenMaterial(Material* material);
  static int AddScreenVertex(float x, float y, float u, float v, uint32_t colour);
  static void FlushScreenBatch();
  static int AddTriangle(int a, int b, int c);
  static void ReleaseResources(int flag);
};

// Three screens side by side: 2D x is divided by 3 and the wide field of
// view applies.
extern int WideView;

int StartGraphics();
void ResetGraphics();
int CreateSpecialTextures();
void ClearFrame();
void ClearFrameWithBackground();
void EndGraphicsScene();
int PresentFrame();
int RefuseWindowedMode();
void SetFog(uint32_t colour, float start, float end);
void SetFogEnabled(int enabled);
int ReleaseDisplayHold(int ignored);
// Row range of the software triangle filler.
void SetTriangleFillerRows(int first, int last);
