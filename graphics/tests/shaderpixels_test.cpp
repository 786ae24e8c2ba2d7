// The engine's vertex shaders on a real OpenGL device (SDL's offscreen
// driver, Mesa): a plain reference, written from what each fragment means
// and composed by the type table with the type's texture stages, predicts
// the pixel of a quad drawn through GetVertexShader after LightingSetup::Apply.
// The quad has one normal and colour and lies far off under a narrow field
// of view, so one pixel shows it; its textures hold their own texel position
// (red the column, green the row, point sampled), so the pixel shows the
// coordinate the shader gave. And a light map's strip, a shadow's white
// border, and a shadow texture drawn into a render target and sampled back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/config.h"
#include "graphics/bufferpool.h"
#include "graphics/carshadows.h"
#include "graphics/enginemesh.h"
#include "graphics/lightmapset.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/vertexlighting.h"
#include "graphics/vertexshaders.h"
#include "platform/drawwindow.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/testutil.h"

namespace {

constexpr int W = 16, H = 16;
constexpr float QUAD_DISTANCE = 100;

struct V4 {
  float x, y, z, w;
};
V4 Add(V4 a, V4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
V4 Sub(V4 a, V4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
V4 Mul(V4 a, V4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
V4 Scale(V4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
float Dot3(V4 a, V4 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V4 Normal3(V4 a) {
  float l = std::sqrt(Dot3(a, a));
  return {a.x / l, a.y / l, a.z / l, a.w};
}
float Sat(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
V4 Sat(V4 a) { return {Sat(a.x), Sat(a.y), Sat(a.z), Sat(a.w)}; }
V4 ColourOf(uint32_t c) {
  return {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, (c >> 24) / 255.0f};
}

// The scene every case shares.
const uint32_t DIFFUSE = 0xFFC89664u;   // 200, 150, 100
const uint32_t SPECULAR = 0xFF285078u;  // 40, 80, 120
const float U0 = 0.4375f, V0 = 0.6875f; // texel (3, 5) at its centre
const V4 NORMAL = Normal3({0.8f, 0.5f, -0.8f, 1});
// The camera looks at the quad's centre from aside, so reflected rays lean.
const V4 EYE = {-20, -5, 0, 1};
// The quad's corners, off centre: its clamped light-map coordinates meet the
// centre at 0.4 and 0.35.
const float QUAD_X[2] = {-1.6f, 2.4f}, QUAD_Y[2] = {-1.4f, 2.6f};
const float A = 0.6f, B = 0.8f, HEIGHT = 1.25f;

// Texel of the position texture: red the column, green the row.
V4 PositionTexel(float u, float v) {
  int col = (int)std::floor((u - std::floor(u)) * 8), row = (int)std::floor((v - std::floor(v)) * 8);
  return {(col * 32 + 16) / 255.0f, (row * 32 + 16) / 255.0f, 200 / 255.0f, 1};
}

void SetUpLighting(LightingSetup* s) {
  const float sun[4] = {0.9f, 0.8f, 0.7f, 0}, reflectance[4] = {0.5f, 0.4f, 0.3f, 1}, sky[4] = {0.3f, 0.4f, 0.5f, 1};
  memcpy(s->sunColour, sun, sizeof sun);
  memcpy(s->groundReflectance, reflectance, sizeof reflectance);
  memcpy(s->skyColour, sky, sizeof sky);
  s->sunDirection[0] = 0.2f;
  s->sunDirection[1] = -0.6f;
  s->sunDirection[2] = -0.77f;
  s->environmentBrightness = 0.7f;
}

// The shadow texture matrices: coordinates from the quad's distance only.
void SetUpShadows(Texture* texture) {
  for (int n = 0; n < 2; ++n) {
    Matrix4& m = ProjectedShadows[n].textureMatrix;
    memset(&m, 0, sizeof m);
    m.m[2][0] = n == 0 ? 0.001875f : 0.006875f;  // texel (1, 4) and (5, 0)
    m.m[2][1] = n == 0 ? 0.005625f : 0.000625f;
    m.m[3][3] = 1;
    ProjectedShadows[n].texture = texture;
  }
  ShadowCount = 2;
}

// ---------------------------------------------------------------- the reference

struct Reference {
  int type, variant, haze;
  V4 oD0 = {0, 0, 0, 1}, oD1 = {0, 0, 0, 1}, oT0 = {0, 0, 0, 1}, oT1 = {0, 0, 0, 1};
  float fog = 1;

  // The inputs of the shader's vertex type.
  V4 P = {0, 0, QUAD_DISTANCE, 1};
  V4 N, D, S, T;
  V4 c6, c8, c9, L;

  Reference(int type, int variant, int haze) : type(type), variant(variant), haze(haze) {
    const bool preLit = variant & 1;
    const int vertexType = type == 8 ? 1 : preLit ? 10 : 4;
    const V4 none = {0, 0, 0, 1};
    N = vertexType == 10 ? none : NORMAL;
    D = ColourOf(DIFFUSE);
    S = vertexType == 10 ? ColourOf(SPECULAR) : none;
    T = vertexType == 1 ? none : V4{U0, V0, 0, 1};
    LightingSetup s;
    SetUpLighting(&s);
    c6 = {s.sunColour[0], s.sunColour[1], s.sunColour[2], s.sunColour[3]};
    V4 sky = {s.skyColour[0], s.skyColour[1], s.skyColour[2], s.skyColour[3]};
    V4 ground = Mul({s.groundReflectance[0], s.groundReflectance[1], s.groundReflectance[2], 1}, sky);
    ground.w = s.groundReflectance[3];
    c8 = Scale(Add(sky, ground), 0.5f);
    c9 = Scale(Sub(sky, ground), 0.5f);
    L = Normal3({s.sunDirection[0], s.sunDirection[1], s.sunDirection[2], 0});
  }
  // The sky-to-ground light for the normal: half way plus up x half the difference.
  V4 Hemisphere() const { return Add(Scale(c9, N.z), c8); }
  float SunTerm() const { return std::max(Dot3(N, L), 0.0f); }
  void Lit() {
    if (variant & 1) {
      oD0 = D;
      return;
    }
    V4 light = Add(Scale(c6, SunTerm()), Hemisphere());
    oD0 = {light.x * D.x, light.y * D.y, light.z * D.z, D.w};
  }
  void Sun() {
    if (variant & 1) oD0 = {D.x - S.x, D.y - S.y, D.z - S.z, D.w};
    else oD0 = {c6.x * SunTerm() * D.x, c6.y * SunTerm() * D.y, c6.z * SunTerm() * D.z, D.w};
  }
  void Ambient(int n) {
    V4& out = n == 0 ? oD0 : oD1;
    V4 value;
    bool whole = false;  // all four components written
    switch (variant) {
      case 1: value = S; whole = true; break;
      case 3: value = Scale(S, 2); whole = true; break;
      case 0: value = Mul(D, Hemisphere()); break;
      default: value = Scale(Mul(D, Hemisphere()), 2); break;
    }
    out = {value.x, value.y, value.z, whole && !(haze && n == 1) ? value.w : out.w};
    if (!haze && !whole) out.w = 1;
    if (haze && n == 0) out.w = 1;
  }
  V4 Shadow(int n) const {
    const Matrix4& m = ProjectedShadows[n].textureMatrix;
    return {P.x * m.m[0][0] + P.y * m.m[1][0] + P.z * m.m[2][0] + m.m[3][0],
            P.x * m.m[0][1] + P.y * m.m[1][1] + P.z * m.m[2][1] + m.m[3][1], 0, 1};
  }
  // The reflected eye ray, eye at the origin; shine looks from the vertex to the eye.
  V4 Reflected(bool towardEye) const {
    V4 ray = Sub(P, EYE);
    V4 e = towardEye ? Normal3(Scale(ray, -1)) : Normal3({ray.x, ray.y, ray.z * HEIGHT, 1});
    float d = Dot3(e, N);
    return {e.x - 2 * d * N.x, e.y - 2 * d * N.y, e.z - 2 * d * N.z, 1};
  }
  void EnvColour() {
    oD0 = D;
    V4 r = Reflected(false);
    oT0 = {0.5f * A * r.x + 0.5f * B * r.y + 0.5f, -0.5f * B * r.x + 0.5f * A * r.y + 0.5f, 0, 1};
  }
  void EnvShine() {
    V4 r = Reflected(true);
    oT0 = {-0.5f * A * r.x - 0.5f * B * r.y + 0.5f, 0.5f * B * r.x - 0.5f * A * r.y + 0.5f, -2 * r.z + 0.2f, 1};
    const float brightness = 0.7f;
    const float shine = Sat(oT0.z) * brightness;
    oD0 = {shine, shine, shine, brightness};
  }
  // No light map: the identity, clamped to the whole map at each corner,
  // so 0 and 1 there and in between at the centre.
  void LightMap() {
    oT0 = {-QUAD_X[0] / (QUAD_X[1] - QUAD_X[0]), -QUAD_Y[0] / (QUAD_Y[1] - QUAD_Y[0]), 1, 1};
  }

  void Run() {
    switch (type) {
      case 0: Lit(); oT0 = T; break;
      case 1: Sun(); Ambient(1); oT0 = Shadow(0); break;
      case 2: Sun(); Ambient(1); oT0 = Shadow(0); oT1 = Shadow(1); break;
      case 3: Sun(); oT0 = Shadow(0); oT1 = Shadow(1); break;
      case 4: oT0 = Shadow(0); oT1 = Shadow(1); oD0 = {1, 1, 1, 1}; break;
      case 5: Ambient(0); break;
      case 6: Sun(); oT0 = T; oT1 = Shadow(1); break;
      case 7: Ambient(0); oT0 = T; break;
      case 8: EnvColour(); break;
      case 9: LightMap(); Sun(); break;
      case 10: LightMap(); Sun(); oT1 = Shadow(1); break;
      case 11: EnvShine(); Ambient(1); break;
      case 12: LightMap(); Sun(); oT1 = T; break;
      case 13: EnvShine(); break;
      case 15: oT0 = Shadow(0); oD0 = {1, 1, 1, 1}; break;
      case 16: Sun(); oT0 = T; break;
    }
  }

  // The texture stages of the type, as mesh drawing sets them up.
  V4 Pixel(float fogStart, float fogEnd, V4 fogColour, const Matrix4& combined) {
    Run();
    V4 diffuse = Sat(oD0), specular = Sat(oD1);
    V4 current = type == 5 ? diffuse : Sat(Mul(PositionTexel(oT0.x, oT0.y), diffuse));
    if (type == 2 || type == 3 || type == 4 || type == 6 || type == 10 || type == 12)
      current = Sat(Mul(current, PositionTexel(oT1.x, oT1.y)));
    if (type == 1 || type == 2 || type == 11) current = Sat(Add(current, specular));
    if (haze) {
      // Clip depth of the object's origin, where the quad's centre lies.
      float z = combined.m[3][2];
      float f = Sat((fogEnd - z) / (fogEnd - fogStart));
      current = Add(Scale(fogColour, 1 - f), Scale(current, f));
    }
    return current;
  }
};

// ---------------------------------------------------------------- the device

class ShaderPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshRealGraphics();
    SetConfigDefaults();
    ASSERT_TRUE(OpenHiddenDevice(&window, {.width = W, .height = H, .useHaze = 0}));
    ASSERT_EQ(LoadBlankTexture("position", 8, 8, FMT_A8R8G8B8, &position, 0, 1, 0), 0);
    void* bits = nullptr;
    int pitch = 0;
    ASSERT_EQ(position->texture->LockRect(0, 0, &bits, &pitch, 0), GFX_OK);
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col)
        ((uint32_t*)((uint8_t*)bits + row * pitch))[col] =
            0xFF000000u | (uint32_t)(col * 32 + 16) << 16 | (uint32_t)(row * 32 + 16) << 8 | 200u;
    position->texture->UnlockRect(0, 0);
    SunHeadingCos = A;
    SunHeadingSin = B;
    SkyHeightRatio = HEIGHT;
    SetUpShadows(position);
    // A narrow view: the quad at 100 m fills the screen.
    Matrix4 view;
    MatrixIdentity(&view);
    V4 z = Normal3(Sub({0, 0, QUAD_DISTANCE, 1}, EYE));
    V4 x = Normal3({z.z, 0, -z.x, 0});  // up (0, 1, 0) x z
    V4 y = {z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x, 0};
    const V4 axes[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
      view.m[0][i] = axes[i].x;
      view.m[1][i] = axes[i].y;
      view.m[2][i] = axes[i].z;
      view.m[3][i] = -Dot3(axes[i], EYE);
    }
    RenderEngine::SetViewMatrix(&view);
    RenderEngine::SetProjection(2.0f / QUAD_DISTANCE, 10.0f, 1000.0f);
    RenderEngine::BeginScene();
    // Shadow stages take the object matrix when they are bound.
    Matrix4 placed;
    MatrixIdentity(&placed);
    placed.m[3][2] = QUAD_DISTANCE;
    RenderEngine::SetObjectMatrix(&placed);
  }
  void TearDown() override {
    ShadowCount = 0;
    for (ProjectedShadow& s : ProjectedShadows) s.texture = nullptr;
    SunHeadingCos = 1;
    SunHeadingSin = 0;
    SkyHeightRatio = 1;
    CloseHiddenDevice(window);
  }

  // The stages of a type, as mesh drawing makes them, with every texture
  // the position texture, point sampled.
  void StagesFor(int type) {
    using R = RenderEngine;
    R::DefaultStageSetup();
    for (int stage = 0; stage < 2; ++stage) {
      R::SetTextureStageState(stage, TSS_MINFILTER, TEXF_POINT);
      R::SetTextureStageState(stage, TSS_MAGFILTER, TEXF_POINT);
      R::SetTextureStageState(stage, TSS_MIPFILTER, TEXF_NONE);
    }
    const bool shadow0 = type == 1 || type == 2 || type == 3 || type == 4 || type == 15;
    const bool shadow1 = type == 2 || type == 3 || type == 4 || type == 6 || type == 10;
    if (shadow0) BindShadowStage(0, 0);
    else R::SetTexture(0, type == 5 ? nullptr : position);
    if (type == 5) R::SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1), R::SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    if (shadow1 || type == 12) {
      if (shadow1) BindShadowStage(1, 1);
      else R::SetTexture(1, position);
      R::SetTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
      R::SetTextureStageState(1, TSS_COLORARG1, TA_CURRENT);
      R::SetTextureStageState(1, TSS_COLORARG2, TA_TEXTURE);
      R::SetTextureStageState(1, TSS_ALPHAOP, TOP_SELECTARG1);
      R::SetTextureStageState(1, TSS_ALPHAARG1, TA_CURRENT);
    }
    if (type == 1) {
      R::SetTextureStageState(1, TSS_COLOROP, TOP_ADD);
      R::SetTextureStageState(1, TSS_COLORARG1, TA_CURRENT);
      R::SetTextureStageState(1, TSS_COLORARG2, TA_SPECULAR);
      R::SetTextureStageState(1, TSS_ALPHAOP, TOP_SELECTARG1);
      R::SetTextureStageState(1, TSS_ALPHAARG1, TA_CURRENT);
    }
    R::SetRenderState(RS_SPECULARENABLE, type == 2 || type == 11 ? 1 : 0);
    R::SetRenderState(RS_CULLMODE, CULL_NONE);
    R::SetRenderState(RS_ZENABLE, 0);
  }

  // The quad in the vertex layout of the shader's type, around (0, 0) at the
  // object's origin, drawn after the set-up is applied.
  uint32_t DrawQuad(int type, int variant, LightingSetup* setup, const Matrix4* object) {
    const bool preLit = variant & 1;
    const int vertexType = VertexShaderVertexType(type, preLit);
    VertexBufferRef* buffer = nullptr;
    EXPECT_EQ(VertexBufferRef::Create(vertexType, USAGE_WRITEONLY, 4, &buffer), 0);
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, &data, 0, 4), 0);
    const uint32_t fvf = VertexTypeFormat(vertexType);
    uint8_t* at = (uint8_t*)data;
    for (int k = 0; k < 4; ++k) {
      const float p[3] = {QUAD_X[k & 1], QUAD_Y[k >> 1], 0};
      const float n[3] = {NORMAL.x, NORMAL.y, NORMAL.z}, uv[2] = {U0, V0};
      memcpy(at, p, 12), at += 12;
      if (fvf & FVF_NORMAL) memcpy(at, n, 12), at += 12;
      memcpy(at, &DIFFUSE, 4), at += 4;
      if (fvf & FVF_SPECULAR) memcpy(at, &SPECULAR, 4), at += 4;
      if (fvf & FVF_TEX1) memcpy(at, uv, 8), at += 8;
    }
    buffer->Unlock();
    Matrix4 placed;
    MatrixIdentity(&placed);
    placed.m[3][2] = QUAD_DISTANCE;
    RenderEngine::SetObjectMatrix(object ? object : &placed);
    setup->Apply();
    if (type == 8) SetMeshEnvironmentConstants();
    EXPECT_EQ(GetVertexShader(type, preLit, variant >> 1), 1) << type;
    RenderEngine::Clear(0xFF000000u, 1, 1);
    VertexBufferRef::SetAsStream(buffer);
    RenderEngine::ApplyStates();
    EngineDevice->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2);
    uint32_t pixel = 0;
    EngineDevice->ReadPixels(W / 2, H / 2, 1, 1, &pixel);

    VertexBufferRef::SetAsStream(nullptr);
    buffer->Destroy();
    return pixel;
  }

  void* window = nullptr;
  Texture* position = nullptr;
  TempFolder folder;
};

void ExpectNear(uint32_t pixel, V4 expected, const std::string& what) {
  const int got[3] = {(int)((pixel >> 16) & 255), (int)((pixel >> 8) & 255), (int)(pixel & 255)};
  const float want[3] = {expected.x * 255, expected.y * 255, expected.z * 255};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 2.0f) << what << " channel " << c;
}

TEST_F(ShaderPixels, EveryTypeAndVariantAsItsFragmentsMean) {
  const float fogStart = 50, fogEnd = 150;
  const uint32_t fogColour = 0x204060;
  for (int haze = 0; haze < 2; ++haze) {
    UseHaze = haze;
    RenderEngine::DeleteVertexShaders();
    SetFog(fogColour, fogStart, fogEnd);
    SetFogEnabled(haze);
    SetFogMode(haze);
    for (int type = 0; type < VERTEX_SHADER_TYPES; ++type) {
      if (type == 14) continue;  // drawn into a render target below
      for (int variant = 0; variant < 4; ++variant) {
        StagesFor(type);
        LightingSetup setup;
        SetUpLighting(&setup);
        const uint32_t pixel = DrawQuad(type, variant, &setup, nullptr);
        Reference reference(type, variant, haze);
        const V4 expected = reference.Pixel(fogStart, fogEnd, ColourOf(fogColour), CombinedMatrix);
        ExpectNear(pixel, expected,
                   "type " + std::to_string(type) + " variant " + std::to_string(variant) + " haze " +
                       std::to_string(haze));
      }
    }
  }
}

TEST_F(ShaderPixels, ALightMappedQuadShowsTheRowItsStripHolds) {
  // Rows that carry their number in 15 bits, 2001 of them: the middle, row
  // 1000.5, lies at a texel's centre.
  const int width = 64, rows = 2001;
  std::vector<uint8_t> image((size_t)width * rows * 4);
  for (int r = 0; r < rows; ++r)
    for (int x = 0; x < width; ++x) {
      uint8_t* t = &image[((size_t)r * width + (size_t)x) * 4];
      t[0] = (uint8_t)((r & 31) << 3);
      t[1] = (uint8_t)(((r >> 5) & 31) << 3);
      t[2] = (uint8_t)(((r >> 10) & 31) << 3);
    }
  LightMapSet map;
  map.Init();
  ASSERT_EQ(map.Build(0, width, rows, image.data(), 512, 32), 1);
  LightingSetup setup;
  setup.sunColour[0] = setup.sunColour[1] = setup.sunColour[2] = 0;  // the diffuse alone: no sun
  setup.lightMap = &map;
  setup.fractionAlong = 0.5f;
  setup.columnOffset = 0.5f;
  setup.metresAcross = setup.metresAlong = 1;
  setup.alongDirection[0] = 0;
  setup.alongDirection[1] = 1;
  setup.alongDirection[2] = 0;
  UseHaze = 0;
  StagesFor(9);
  RenderEngine::SetTexture(0, map.tiles[0]);
  RenderEngine::SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
  RenderEngine::SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
  const uint32_t pixel = DrawQuad(9, 0, &setup, nullptr);
  EXPECT_EQ(setup.strip, 2);  // 1000.5 - 16 over 480
  const int r = (int)((pixel >> 16) & 255) >> 3, g = (int)((pixel >> 8) & 255) >> 3, b = (int)(pixel & 255) >> 3;
  EXPECT_EQ(r | g << 5 | b << 10, 1000);
  map.Free();
}

TEST_F(ShaderPixels, OutsideItsTextureAShadowIsWhite) {
  UseHaze = 0;
  ProjectedShadows[0].textureMatrix.m[2][0] = 0.02f;  // u = 2: past the texture
  StagesFor(15);
  LightingSetup setup;
  ExpectNear(DrawQuad(15, 0, &setup, nullptr), {1, 1, 1, 1}, "border");
}

TEST_F(ShaderPixels, AShadowTextureSampledBackLandsOnTheTexelsItCovered) {
  UseHaze = 0;
  Texture* target = nullptr;
  ASSERT_EQ(LoadBlankTexture("shadowtarget", 32, 32, FMT_A8R8G8B8, &target, 1, 1, 0), 0);
  RenderEngine::BeginRenderToTexture(target, 0);
  RenderEngine::Clear(0xFFFFFFFFu, 0, 1);
  RenderEngine::BeginScene();
  // Shader 14 places its vertices by c80-c83 (here object x, y are clip x,
  // y) in the colour of c84: the upper left quarter.
  Matrix4 clip;
  MatrixIdentity(&clip);
  clip.m[3][2] = 0.5f;
  Matrix4 t = clip;
  MatrixTranspose(&t);
  EngineDevice->SetVertexShaderConstant(VSC_SHADOW0, &t.m[0][0], 4);
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1};
  EngineDevice->SetVertexShaderConstant(VSC_SHADOW1, colour, 1);
  RenderEngine::DefaultStageSetup();
  RenderEngine::SetTexture(0, nullptr);
  RenderEngine::SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
  RenderEngine::SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
  RenderEngine::SetRenderState(RS_CULLMODE, CULL_NONE);
  RenderEngine::SetRenderState(RS_ZENABLE, 0);
  VertexBufferRef* buffer = nullptr;
  ASSERT_EQ(VertexBufferRef::Create(4, USAGE_WRITEONLY, 4, &buffer), 0);
  void* data = nullptr;
  ASSERT_EQ(buffer->Lock(0, &data, 0, 4), 0);
  for (int k = 0; k < 4; ++k) {
    const float p[3] = {k & 1 ? 0.0f : -1.0f, k & 2 ? 1.0f : 0.0f, 0};
    memset((uint8_t*)data + k * 36, 0, 36);
    memcpy((uint8_t*)data + k * 36, p, 12);
  }
  buffer->Unlock();
  ASSERT_EQ(GetVertexShader(14, 0, 0), 1);
  VertexBufferRef::SetAsStream(buffer);
  RenderEngine::ApplyStates();
  EngineDevice->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2);
  RenderEngine::EndRenderToTexture();

  // Sampled back over the whole screen: the combined matrix is the identity,
  // so screen and object coordinates agree; Shadow0 maps them through the
  // same clip matrix times u = (x + 1) / 2, v = (1 - y) / 2.
  RenderEngine::BeginScene();
  RenderEngine::SetViewMatrix(nullptr);
  Matrix4 identity;
  MatrixIdentity(&identity);
  ProjectionMatrix = identity;
  Matrix4& m = ProjectedShadows[0].textureMatrix;
  Matrix4 uv;
  MatrixIdentity(&uv);
  uv.m[0][0] = 0.5f;
  uv.m[1][1] = -0.5f;
  uv.m[2][2] = 0;
  uv.m[3][0] = 0.5f;
  uv.m[3][1] = 0.5f;
  MatrixMultiply(&clip, &m, &uv);
  ProjectedShadows[0].texture = target;
  StagesFor(15);
  LightingSetup setup;
  ASSERT_EQ(buffer->Lock(0, &data, 0, 4), 0);
  for (int k = 0; k < 4; ++k) {
    const float p[3] = {k & 1 ? 1.0f : -1.0f, k & 2 ? 1.0f : -1.0f, 0};
    memcpy((uint8_t*)data + k * 36, p, 12);
    const uint32_t white = 0xFFFFFFFFu;
    memcpy((uint8_t*)data + k * 36 + 24, &white, 4);
  }
  buffer->Unlock();
  RenderEngine::SetObjectMatrix(nullptr);
  setup.Apply();
  ProjectionMatrix = identity;
  ApplyLightingConstants(&setup);
  BindShadowStage(0, 0);
  ASSERT_EQ(GetVertexShader(15, 0, 0), 1);
  RenderEngine::Clear(0xFF000000u, 1, 1);
  VertexBufferRef::SetAsStream(buffer);
  RenderEngine::ApplyStates();
  EngineDevice->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2);
  uint32_t pixels[W * H];
  EngineDevice->ReadPixels(0, 0, W, H, pixels);
  VertexBufferRef::SetAsStream(nullptr);
  buffer->Destroy();
  // Screen rows run from the top: the upper left quarter holds the colour.
  ExpectNear(pixels[3 * W + 3], {0.25f, 0.5f, 0.75f, 1}, "covered");
  ExpectNear(pixels[3 * W + 12], {1, 1, 1, 1}, "right");
  ExpectNear(pixels[12 * W + 3], {1, 1, 1, 1}, "below");
}

}  // namespace
