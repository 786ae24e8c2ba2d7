/*
 * Clears the back buffer once a frame and paints what lies behind everything else. FrameCleared
 * ties the steps together: SyncWithGpu sets it, StartClear calls that before a clear, and the
 * clear functions return at once while it is set. ClearFrameWithBackground picks black with the
 * menu picture or the sky colour from the top of the mode stack; in other modes it leaves the
 * frame to DrawSkyBackground. The two BlockSurf targets take turns at making the processor wait
 * for the graphics card, and without them the sync only sets the flag.
 */
#include "graphics/frameclear.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/app.h"
#include "core/config.h"
#include "core/log.h"
#include "core/colours.h"
#include "graphics/engineinternal.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/view.h"

BackgroundModeStackRecord BackgroundModeStack;
int MenuPictureHidden = 0;
int BlockSurfIndex = 0;

namespace {

// Two tiny lockable render targets: a lock of the one cleared a frame ago
// cannot return before the card has drawn that frame.
Texture BlockSurf[2];

constexpr float DEGREES = 3.14159265f / 180.0f;
constexpr int DOME_RINGS = 8, DOME_AROUND = 32;

// Sync and device check that start every clear; 0 when nothing may be drawn.
int StartClear() {
  // Runs before the checks, so the frame counts as cleared even when nothing may be drawn, and
  // later clears in it return early.
  SyncWithGpu();
  if (SkipDrawing) return 0;
  if (CheckDeviceLost()) {
    SkipDrawing = 1;
    return 0;
  }
  return 1;
}

// The band of the square menu picture (0 at its top, 1 at its bottom) that
// spans the screen's height: the screen's shape cuts it at top and bottom.
void MenuPictureBand(float* top, float* bottom) {
  // At 1920 by 1080 f is 0.5625, so the band runs from 0.21875 to 0.78125; a square screen shows
  // the whole picture.
  float f = (float)RenderHeight / (float)RenderWidth;
  // Three screens side by side: the picture fills the middle one.
  if (WideView) f *= 3.0f;
  *top = std::max(0.0f, 0.5f - f / 2.0f);
  *bottom = std::min(1.0f, (f + 1.0f) / 2.0f);
}

void DrawMenuPicture() {
  // A width of 0 must stop here, because MenuPictureBand divides by it.
  if (!MenuPicture || MenuPictureHidden || RenderWidth <= 0) return;
  float top, bottom;
  MenuPictureBand(&top, &bottom);
  RenderEngine::SetRenderState(RS_ZWRITEENABLE, 0);
  RenderEngine::SetScreenMaterial(MenuPicture);
  const uint32_t white = 0xFFFFFFFFu;
  int a = RenderEngine::AddScreenVertex(-1.0f, -1.0f, 0.0f, top, white);
  int b = RenderEngine::AddScreenVertex(1.0f, -1.0f, 1.0f, top, white);
  int c = RenderEngine::AddScreenVertex(-1.0f, 1.0f, 0.0f, bottom, white);
  int d = RenderEngine::AddScreenVertex(1.0f, 1.0f, 1.0f, bottom, white);
  RenderEngine::AddTriangle(a, b, c);
  RenderEngine::AddTriangle(b, d, c);
  RenderEngine::FlushScreenBatch();
  RenderEngine::SetRenderState(RS_ZWRITEENABLE, 1);
}

// One dome of 257 vertices and 480 triangles around the camera: up = 1 the
// sky above, -1 its mirror below (wound the other way).
void AddDome(float radius, float height, float heading, float up, uint32_t colour) {
  const View* view = CurrentView;
  float cx = 0, cy = 0, cz = 0;
  if (view) {
    cx = (float)view->position.x / 65536.0f;
    cy = (float)view->position.y / 65536.0f;
    cz = (float)view->position.z / 65536.0f;
  }
  // The heading turns as an Angle16 does; one beyond any whole turn count
  // (or not a number), as a damaged world file may hold, reads as 0.
  const float steps = heading * 10430.0f;
  // 65536 steps make a full turn, so a heading of 1.5708 gives about 16383, a quarter turn. The
  // range test comes first because converting a float that does not fit int32_t is undefined;
  // not-a-number fails the comparison.
  Angle16 turn = std::fabs(steps) < 2147483648.0f ? (Angle16)(int32_t)steps : (Angle16)0;
  float ch = std::cos((float)turn * 6.2831853f / 65536.0f), sh = std::sin((float)turn * 6.2831853f / 65536.0f);
  int top = RenderEngine::AddWorldVertex(cx, cy, cz + up * height, 0.5f, 0.5f, colour);
  int ring[DOME_RINGS][DOME_AROUND];
  for (int k = 0; k < DOME_RINGS; ++k) {
    float polar = (5.625f + 11.25f * (float)k) * DEGREES;
    // The last ring lies at 84.375 degrees, where the cosine would leave it at about a tenth of
    // the height. Forcing it to 0 puts the rim level with the camera, where the upper and lower
    // domes meet.
    float z = k == DOME_RINGS - 1 ? 0.0f : height * std::cos(polar);
    float r = radius * std::sin(polar);
    // The picture radius grows from 1/16 at the first ring to 1/2 at the rim, so the dome uses the
    // circle that just fits the square picture. The heading turns the positions and not these
    // coordinates, so the picture turns with the dome.
    float t = (float)(k + 1) / 16.0f;
    for (int j = 0; j < DOME_AROUND; ++j) {
      float around = 11.25f * (float)j * DEGREES;
      float x = r * std::cos(around), y = r * std::sin(around);
      float a = -(5.625f + 11.25f * (float)j) * DEGREES;
      ring[k][j] = RenderEngine::AddWorldVertex(cx + ch * x - sh * y, cy + sh * x + ch * y, cz + up * z,
                                                0.5f - t * std::cos(a), 0.5f - t * std::sin(a), colour);
    }
  }
  auto triangle = [&](int a, int b, int c) {
    if (up > 0) RenderEngine::AddTriangle(a, c, b);
    else RenderEngine::AddTriangle(a, b, c);
  };
  for (int j = 0; j < DOME_AROUND; ++j) triangle(top, ring[0][(j + 1) % DOME_AROUND], ring[0][j]);
  for (int k = 1; k < DOME_RINGS; ++k)
    for (int j = 0; j < DOME_AROUND; ++j) {
      int n = (j + 1) % DOME_AROUND;
      triangle(ring[k - 1][j], ring[k - 1][n], ring[k][n]);
      triangle(ring[k - 1][j], ring[k][n], ring[k][j]);
    }
  // Flushed here so that the dome draws with the material and states the caller set, which may
  // change after the return.
  RenderEngine::FlushWorldBatch();
}

}  // namespace

uint32_t ViewSkyColour() {
  if (!CurrentView) return 0xFF000000u;
  const Colour& c = CurrentView->skyHigh;
  return PackColourXRGB(c.r, c.g, c.b);
}

// ---- background modes

void PushBackgroundMode(int mode) {
  if (BackgroundModeStack.depth >= BACKGROUND_MODE_LIMIT) return;
  BackgroundModeStack.modes[BackgroundModeStack.depth++] = mode;
}

void PopBackgroundMode() {
  if (BackgroundModeStack.depth > 0) --BackgroundModeStack.depth;
}

int TopBackgroundMode() {
  return BackgroundModeStack.depth > 0 ? BackgroundModeStack.modes[BackgroundModeStack.depth - 1] : 0;
}

void PushBackgroundModeBelowTop(int mode) {
  if (BackgroundModeStack.depth > 0 && TopBackgroundMode() == BACKGROUND_MENU_PICTURE) {
    // A full stack takes nothing: the 1 stays on top.
    if (BackgroundModeStack.depth >= BACKGROUND_MODE_LIMIT) return;
    // Room for one more entry was checked first: popping a full stack would leave space for the
    // new mode but not for the menu picture. Pushing 0 on 4, 1 gives 4, 0, 1.
    PopBackgroundMode();
    PushBackgroundMode(mode);
    PushBackgroundMode(BACKGROUND_MENU_PICTURE);
    return;
  }
  PushBackgroundMode(mode);
}

// Takes out the entry under the menu picture: 4, 0, 1 becomes 4, 1. A lone 1 stays, since the
// second pop finds an empty stack and the push puts it back.
void PopBackgroundModeBelowTop() {
  if (BackgroundModeStack.depth > 0 && TopBackgroundMode() == BACKGROUND_MENU_PICTURE) {
    PopBackgroundMode();
    PopBackgroundMode();
    PushBackgroundMode(BACKGROUND_MENU_PICTURE);
    return;
  }
  PopBackgroundMode();
}

// ---- the GPU sync

void CreateBlockSurfs() {
  if (!EngineDevice) return;
  for (int i = 0; i < 2; ++i) {
    // A surface that already exists is kept, so a repeated call fills only the empty slots. One
    // that fails stays null, and SyncWithGpu skips it.
    if (BlockSurf[i].texture) continue;
    GfxTexture* t = EngineDevice->CreateTexture(2, 2, 1, USAGE_RENDERTARGET, FMT_R5G6B5, POOL_DEFAULT);
    if (!t) {
      LogPrintf("Could not create BlockSurf[%d]", i);
      continue;
    }
    BlockSurf[i] = Texture{};
    BlockSurf[i].texture = t;
    BlockSurf[i].format = FMT_R5G6B5;
    BlockSurf[i].width = BlockSurf[i].height = 2;
    BlockSurf[i].renderTarget = 1;
    BlockSurf[i].levels = 1;
  }
}

void ReleaseBlockSurfs() {
  for (Texture& t : BlockSurf) {
    if (!t.texture) continue;
    // Unbound first, so the engine does not go on using a released texture. The null pointer
    // afterwards lets CreateBlockSurfs make the surface again.
    RenderEngine::UnbindTexture(&t);
    t.texture->Release();
    t.texture = nullptr;
  }
}

void SyncWithGpu() {
  FrameCleared = 1;
  if (Config.lagPrevent == 0 || !EngineDevice) return;
  Texture& drawn = BlockSurf[BlockSurfIndex];
  if (drawn.texture) {
    RenderEngine::BeginRenderToTexture(&drawn, 0);
    RenderEngine::Clear(0xFFFF0000u, 0, 1);
    RenderEngine::EndRenderToTexture();
  }
  // With index 0, surface 0 is cleared now, the index becomes 1 and surface 1, cleared by the
  // previous sync, is locked. Locking the one just cleared would wait for the current work instead
  // of the previous frame's.
  BlockSurfIndex = 1 - BlockSurfIndex;
  Texture& waited = BlockSurf[BlockSurfIndex];
  if (!waited.texture) return;
  uint32_t flags = Config.lagPrevent == 2 ? LOCK_READONLY : LOCK_READONLY | LOCK_NOSYSLOCK;
  void* bits = nullptr;
  int pitch = 0;
  // The pixels are not read; the lock itself is the wait.
  if (waited.texture->LockRect(0, 0, &bits, &pitch, flags) == GFX_OK) waited.texture->UnlockRect(0, 0);
}

// ---- clears

void ClearFrame() {
  if (FrameCleared) return;
  if (!StartClear()) return;
  RenderEngine::Clear(0xFF000000u, 1, 1);
}

void ClearFrameWithBackground() {
  if (FrameCleared) return;
  int mode = TopBackgroundMode();
  // A page that paints its own sky clears the frame when it draws it: the
  // frame stays uncleared until then.
  if (mode != BACKGROUND_MENU && mode != BACKGROUND_MENU_PICTURE && mode != BACKGROUND_SKY_COLOUR) return;
  // Must follow the mode test: StartClear sets FrameCleared, which would make a later
  // DrawSkyBackground return without painting.
  if (!StartClear()) return;
  if (mode == BACKGROUND_MENU || mode == BACKGROUND_MENU_PICTURE) {
    RenderEngine::Clear(0xFF000000u, 1, 1);
    DrawMenuPicture();
  } else if (mode == BACKGROUND_SKY_COLOUR) {
    RenderEngine::Clear(ViewSkyColour(), 1, 1);
  }
}

int MenuBackdropShades(float x1, float y1, float x2, float y2, float* darkest, float* lightest) {
  const int mode = TopBackgroundMode();
  if (mode != BACKGROUND_MENU && mode != BACKGROUND_MENU_PICTURE) return 0;
  *darkest = *lightest = 0.0f;   // the cleared frame's black
  if (!MenuPicture || MenuPictureHidden || RenderWidth <= 0) return 1;
  // Asked only once the picture is known to be drawn; without it the answer is plain black and
  // needs no shades.
  if (!MenuPictureShades.known) return 0;
  float top, bottom;
  MenuPictureBand(&top, &bottom);
  auto cell = [](float at) {
    return std::clamp((int)std::floor(at * (float)MENU_SHADE_CELLS), 0, MENU_SHADE_CELLS - 1);
  };
  const int c1 = cell((std::min(x1, x2) + 1.0f) * 0.5f), c2 = cell((std::max(x1, x2) + 1.0f) * 0.5f);
  // Screen y goes from -1 to 1 across the visible band only: with a band of 0.21875 to 0.78125, y
  // -1 reads at 0.21875 and y 0 at 0.5. The corners may come in either order, and cells that are
  // partly covered count in full.
  const int r1 = cell(top + (std::min(y1, y2) + 1.0f) * 0.5f * (bottom - top));
  const int r2 = cell(top + (std::max(y1, y2) + 1.0f) * 0.5f * (bottom - top));
  *darkest = 1.0f;
  for (int r = r1; r <= r2; ++r)
    for (int c = c1; c <= c2; ++c) {
      *darkest = std::min(*darkest, MenuPictureShades.darkest[r][c]);
      *lightest = std::max(*lightest, MenuPictureShades.lightest[r][c]);
    }
  return 1;
}

void DrawSkyBackground(const SkyDescription& sky) {
  if (FrameCleared) return;
  Material* material = sky.material ? sky.material : DefaultMaterial;
  uint32_t colour = sky.material ? 0xFFFFFFFFu : ViewSkyColour();
  int screenClear = Config.screenClear;
  if (!StartClear()) return;
  // From 2 up a flat sky colour replaces the dome. At 1 the buffer is cleared and the upper dome
  // drawn over it; below that there is no clear, and the two domes cover the old picture between
  // them.
  if (screenClear >= 2) {
    RenderEngine::Clear(ViewSkyColour(), 1, 1);
    return;
  }
  if (UseHaze) SetFogEnabled(0);
  if (screenClear == 1) RenderEngine::Clear(sky.clearColour, 1, 1);
  RenderEngine::SetWorldMaterial(material);
  // After a clear the dome writes no depth, so things farther off than its radius still draw over
  // it.
  if (screenClear == 1) RenderEngine::SetRenderState(RS_ZWRITEENABLE, 0);
  // The dome must pass whatever depth is stored, above all when no clear has removed the previous
  // frame's. The usual test is put back below.
  RenderEngine::SetRenderState(RS_ZFUNC, CMP_ALWAYS);
  AddDome(sky.radius, sky.height, sky.heading, 1.0f, colour);
  if (screenClear == 1) {
    RenderEngine::SetRenderState(RS_ZWRITEENABLE, 1);
  } else {
    // The lower half gets the clear colour and its depth without a clear.
    RenderEngine::SetWorldMaterial(DefaultMaterial);
    AddDome(sky.radius, sky.height, sky.heading, -1.0f, sky.clearColour);
  }
  RenderEngine::SetRenderState(RS_ZFUNC, CMP_LESSEQUAL);
  if (UseHaze) SetFogEnabled(1);
}

int ReleaseDisplayHold(int) { return 1; }
