// Vertex shaders, lighting constants and engine-mesh drawing on the
// recording device: the shader texts and their cache, failures that fall
// back to the vertex format, runs of marked instances, the main-pass set-up
// by material and shadows, the shadow and additive passes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "graphics/bufferpool.h"
#include "graphics/carshadows.h"
#include "graphics/engineinternal.h"
#include "graphics/enginemesh.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/vertexlighting.h"
#include "graphics/vertexshaders.h"
#include "platform/recordinggraphics.h"
#include "platform/vertexshader.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/testutil.h"

namespace {

// The device's states at one indexed draw, replayed from the recorded calls.
struct DrawState {
  // Holds whatever was last set as the vertex shader: a shader handle or a plain vertex format.
  // ShaderType tells the two apart.
  uint32_t shader;
  uint32_t rs[GFX_RENDER_STATE_COUNT];
  uint32_t ts[GFX_STAGE_COUNT][GFX_STAGE_STATE_COUNT];
  // Only whether a texture is bound to the stage, not which one.
  bool texture[GFX_STAGE_COUNT];
  uint32_t startIndex, primitives, vertexCount;
};

// Draws after call number from; the states are replayed from the device's start.
std::vector<DrawState> DrawStates(size_t from = 0) {
  std::vector<DrawState> out;
  DrawState s{};
  // The replay starts from the device's defaults, so a state that was never set still reads
  // correctly. It needs the whole call list: clearing SysRecordedCalls in a test would lose the
  // states set before.
  for (int i = 0; i < GFX_RENDER_STATE_COUNT; ++i) s.rs[i] = GfxDefaultRenderState(i, 1);
  for (int st = 0; st < GFX_STAGE_COUNT; ++st)
    for (int t = 0; t < GFX_STAGE_STATE_COUNT; ++t) s.ts[st][t] = GfxDefaultStageState(st, t);
  const auto& calls = SysRecordedCalls();
  for (size_t i = 0; i < calls.size(); ++i) {
    const RecordedCall& c = calls[i];
    switch (c.op) {
      case REC_SET_RENDER_STATE: s.rs[c.a] = c.b; break;
      case REC_SET_STAGE_STATE: s.ts[c.a][c.b] = c.c; break;
      case REC_SET_TEXTURE: s.texture[c.a] = c.b != 0; break;
      case REC_SET_VERTEX_SHADER: s.shader = c.a; break;
      case REC_DRAW_INDEXED:
        s.vertexCount = c.b;
        s.startIndex = c.c;
        s.primitives = c.d;
        // Calls before from still change s; they only add no draw. A test takes the list's size as
        // its mark and then sees just its own draws, with the states they inherited.
        if (i >= from) out.push_back(s);
        break;
      default: break;
    }
  }
  return out;
}

// The shader type of a handle, by its text; -1 for a vertex format.
int ShaderType(uint32_t handle, int variant) {
  // The text is compared with those generated for the current UseHaze, so the variant and the haze
  // setting must be the ones the shader was made with. Otherwise the answer is -2, a shader whose
  // text matches no type.
  const RecordedShader* shader = SysRecordedShader(handle);
  if (!shader) return -1;
  for (int type = 0; type < VERTEX_SHADER_TYPES; ++type)
    if (shader->code.text == VertexShaderText(type, variant, UseHaze == 1)) return type;
  return -2;
}

// Gives each test a fresh recording device with default configuration and known lighting globals,
// plus helpers that build small engine meshes and blank textures. Tests draw through EngineMesh
// and then judge the recorded calls, replayed by DrawStates. Globals changed by a test, such as
// the projected shadows, have to be reset here or they would reach the next test.
class MeshPassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshRecordingGraphics();
    SetConfigDefaults();
    ASSERT_TRUE(StartWindowlessDevice());
    // Set after the defaults and the device start, so that neither can overwrite these values. A
    // cosine of 1 and a sine of 0 mean no turn by the sun's heading.
    UseMultiTexture = 1;
    SunHeadingCos = 1;
    SunHeadingSin = 0;
    SkyHeightRatio = 1;
    ShadowCount = 0;
  }
  void TearDown() override {
    ShadowCount = 0;
    // The shadow table is global and outlives the fixture, so it must let go of this device's
    // textures before the device closes.
    for (ProjectedShadow& s : ProjectedShadows) s.texture = nullptr;
    CloseRecordingDevice();
  }

  // A mesh of one group per material; instance i has a quad in group g
  // unless empty[g] names it.
  EngineMesh* Mesh(const char* name, std::vector<Material*> materials, int instances,
                   std::vector<std::vector<int>> empty = {}) {
    // Find gives the same mesh for the same name, whatever its case, so meshes that should not mix
    // need names of their own.
    EngineMesh* mesh = EngineMesh::Find(name);
    mesh->BeginGroups((int)materials.size());
    for (size_t g = 0; g < materials.size(); ++g) mesh->SetGroupMaterial((int)g, materials[g], 14);
    for (int i = 0; i < instances; ++i) {
      mesh->BeginInstance();
      for (size_t g = 0; g < materials.size(); ++g) {
        // The list may be shorter than the materials; groups beyond its end have a quad in every
        // instance.
        bool skip = g < empty.size() && std::find(empty[g].begin(), empty[g].end(), i) != empty[g].end();
        if (skip) continue;
        const float n[3] = {0, 0, 1};
        int v[4];
        for (int k = 0; k < 4; ++k) {
          // Bit 0 of k picks x and bit 1 picks y, so instance i has corners (i,0), (i+1,0), (i,1),
          // (i+1,1).
          const float p[3] = {(float)i + (float)(k & 1), (float)(k >> 1), 0};
          v[k] = mesh->AddVertex((int)g, p, n, 0xFF808080u, 0, 0, 0);
        }
        // Both triangles wind the same way and share the edge 1-2. Each quad thus adds 4 vertices
        // and 6 indices to its group, and the start indices expected in the tests count in those
        // sixes.
        MeshGroup::AddTriangle(&mesh->groups[g], v[0], v[1], v[2]);
        MeshGroup::AddTriangle(&mesh->groups[g], v[1], v[3], v[2]);
      }
      mesh->EndInstance();
    }
    // Comes after the last instance and before any draw.
    mesh->Finish();
    return mesh;
  }

  Texture* MakeTexture(const char* name) {
    Texture* t = nullptr;
    EXPECT_EQ(LoadBlankTexture(name, 8, 8, FMT_A8R8G8B8, &t, 0, 1, 0), 0);
    return t;
  }
  TempFolder folder;
};

// ---------------------------------------------------------------- texts

TEST_F(MeshPassesTest, ShaderTextsAsTheFragmentsMakeThem) {
  EXPECT_EQ(VertexShaderText(5, 3, 0), "vs.1.1\nm4x4 oPos,v0,c0\nadd oD0,v6,v6\n");
  for (int haze = 0; haze < 2; ++haze)
    for (int variant = 0; variant < 4; ++variant) {
      // The shadow-texture shader places its own vertices: never the preamble.
      const std::string shadow = VertexShaderText(14, variant, haze);
      // rfind with position 0 matches only at the start of the text, so this is a prefix test.
      EXPECT_EQ(shadow.rfind("vs.1.1\nm4x4 oPos,v0,c80\n", 0), 0u);
      // The c80 of the prefix does not match, since an 8 follows its c; a transform by c0 would.
      EXPECT_EQ(shadow.find("c0\n"), std::string::npos);
      for (int type = 0; type < VERTEX_SHADER_TYPES; ++type) {
        const std::string text = VertexShaderText(type, variant, haze);
        GfxShaderCode code;
        EXPECT_EQ(GfxAssembleVertexShader(text.c_str(), &code), GFX_OK) << type << " " << variant << " " << haze;
        if (haze) EXPECT_EQ(text.find("oD1.w"), std::string::npos) << type;
      }
    }
  // Under haze the ambient into register 0 sets its alpha after one empty line.
  for (int variant = 0; variant < 4; ++variant)
    for (int type : {5, 7}) {
      const std::string text = VertexShaderText(type, variant, 1);
      EXPECT_NE(text.find("\n\nmov oD0.w,c92.w\n"), std::string::npos) << type << " " << variant;
      // Output registers cannot be read back in vs.1.1, so the position goes through r0 first. Fog
      // is then linear in its z: r0.z x c90.x + c90.y.
      EXPECT_EQ(text.rfind("vs.1.1\nm4x4 r0,v0,c0\nmov oPos,r0\nmad oFog,r0.z,c90.x,c90.y\n", 0), 0u);
    }
  // The .xyz mask leaves the alpha of oD1 unwritten, in keeping with the check above that no text
  // names oD1.w under haze.
  EXPECT_EQ(VertexShaderText(1, 1, 1).find("mov oD1.xyz,v6\n") != std::string::npos, true);
}

// ---------------------------------------------------------------- cache and failures

TEST_F(MeshPassesTest, FailuresShowTheirCaptionAndCodeAndFallBackToTheFormat) {
  const uint32_t format = VertexTypeFormat(4);
  // vs.1.1 constants end at c95, so the text fails to assemble and the format passed in comes back
  // in place of a handle.
  EXPECT_EQ(MakeVertexShader("vs.1.1\nmov r0,c96\n", format), format);
  // From here the assembly succeeds but the device refuses the shader, which is the second way to
  // fail.
  SysRecordingSetup().failShaderCreate = GFX_OUT_OF_VIDEO_MEMORY;
  // The 0 reports the failure, yet the cache entry is usable: it holds the vertex format to draw
  // with.
  EXPECT_EQ(GetVertexShader(0, 0, 0), 0);
  EXPECT_EQ(VertexShaderEntry(0, 0), format);
  // Asked again, the cached format stands: nothing is made.
  int creations = SysCountRecorded(REC_CREATE_VERTEX_SHADER);
  GetVertexShader(0, 0, 0);
  EXPECT_EQ(SysCountRecorded(REC_CREATE_VERTEX_SHADER), creations);
  // One line comes from each failure above: the compile caption from the bad text, the create
  // caption from the refused shader.
  const std::string log = ReadTextFile("deb.log");
  EXPECT_NE(log.find("Could not compile vertex shader : D3DXERR_INVALIDDATA"), std::string::npos) << log;
  EXPECT_NE(log.find("Could not create vertex shader : D3DERR_OUTOFVIDEOMEMORY"), std::string::npos) << log;
  // The second argument of VertexShaderResultName picks the table: 0 for compiling, 1 for
  // creating. The same code can be known in one and not the other: GFX_INVALID_DATA has a name
  // only when compiling, GFX_OUT_OF_VIDEO_MEMORY only when creating.
  const int results[] = {GFX_OUT_OF_MEMORY, GFX_INVALID_CALL, GFX_INVALID_DATA, GFX_OUT_OF_VIDEO_MEMORY, GFX_FAILED};
  const char* compile[] = {"E_OUTOFMEMORY", "D3DERR_INVALIDCALL", "D3DXERR_INVALIDDATA", "UNKNOWN ERROR", "UNKNOWN ERROR"};
  const char* create[] = {"E_OUTOFMEMORY", "D3DERR_INVALIDCALL", "UNKNOWN ERROR", "D3DERR_OUTOFVIDEOMEMORY", "UNKNOWN ERROR"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_STREQ(VertexShaderResultName(results[i], 0), compile[i]);
    EXPECT_STREQ(VertexShaderResultName(results[i], 1), create[i]);
  }
}

TEST_F(MeshPassesTest, AResetMakesEveryShaderAgainFromTheSameText) {
  std::vector<std::string> before;
  for (int type : {0, 8, 12, 14}) {
    ASSERT_EQ(GetVertexShader(type, 1, 0), type == 8 ? 1 : 1);
    // The text is copied, so it can still be compared after the reset has deleted the shaders.
    before.push_back(SysRecordedShader(VertexShaderEntry(type, 1))->code.text);
  }
  // The declaration follows the shader's vertex type.
  EXPECT_EQ(SysRecordedShader(VertexShaderEntry(8, 1))->declaration.entries[1].kind, DECL_NORMAL);
  EXPECT_EQ(SysRecordedShader(VertexShaderEntry(0, 1))->declaration.entries[1].kind, DECL_DIFFUSE);
  RenderEngine::ResetDevice();
  for (const RecordedShader& s : SysRecordedShaders()) EXPECT_TRUE(s.deleted);
  // An entry of 0 means not made yet. Had the old handle stayed, the next GetVertexShader would go
  // on using a deleted shader.
  for (int type : {0, 8, 12, 14}) EXPECT_EQ(VertexShaderEntry(type, 1), 0u);
  size_t i = 0;
  // The types run in the same order as in the first loop, because i walks through before in step
  // with them.
  for (int type : {0, 8, 12, 14}) {
    GetVertexShader(type, 1, 0);
    const RecordedShader* again = SysRecordedShader(VertexShaderEntry(type, 1));
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->deleted);
    EXPECT_EQ(again->code.text, before[i++]);
  }
}

// ---------------------------------------------------------------- constants

TEST_F(MeshPassesTest, ApplyWritesTheDefaultsConstants) {
  LightingSetup setup;
  setup.Apply();
  auto expect = [](int reg, float x, float y, float z, float w) {
    const float* c = SysRecordedConstant(reg);
    EXPECT_NEAR(c[0], x, 1e-5f) << "c" << reg;
    EXPECT_NEAR(c[1], y, 1e-5f) << "c" << reg;
    EXPECT_NEAR(c[2], z, 1e-5f) << "c" << reg;
    EXPECT_NEAR(c[3], w, 1e-5f) << "c" << reg;
  };
  expect(6, 1, 1, 1, 0);
  expect(7, 0, 0, 1, 1);
  expect(8, 0.2f, 0, 0.1f, 1);  // ground = reflectance x sky = sky
  expect(9, 0, 0, 0, 0);
  expect(10, -0.70710677f, 0, 0.70710677f, 0);
  // The sun direction is written at unit length: 0.7071 squared twice adds up to 1.
  expect(12, 1, 0, 0, 0);  // no light map: identity
  expect(16, 0, 0, 1, 1);
  expect(17, 1, 1, 1, 1);
  expect(35, 0.5f, 0.5f, 1, 1);
  expect(36, 0, 0, 0, 0);
  expect(92, 1, 1, 1, 1);
  EXPECT_EQ(CurrentLightingSetup, &setup);
  // A direction of no length is left as it is.
  setup.sunDirection[0] = setup.sunDirection[1] = setup.sunDirection[2] = 0;
  // Scaling a zero vector to unit length would divide by zero, so it has to arrive as plain zeros.
  setup.Apply();
  expect(10, 0, 0, 0, 0);
}

// ---------------------------------------------------------------- runs

TEST_F(MeshPassesTest, MarkedInstancesDrawInRuns) {
  Material* plain = CreateMaterial(nullptr, 0, 0, 0, 0, nullptr);
  Material* other = CreateMaterial(nullptr, 1, 0, 0, 0, nullptr);
  // Group 0 has no quad in instance 5, group 1 none in instance 4. These gaps decide below where
  // runs join and where indices shift.
  EngineMesh* mesh = Mesh("Runs", {plain, other}, 8, {{5}, {4}});
  EXPECT_EQ(EngineMesh::Find("RUNS"), mesh);
  // An empty range is kept as first = instance count and last = 0, so that first lies past last
  // and the first mark sets both.
  EXPECT_EQ(mesh->visibleFirst, 8);
  // Nothing marked: nothing drawn, both ranges stay empty.
  EngineMesh::Draw(mesh, nullptr, nullptr, 0);
  EngineMesh::DrawShadowed(mesh, 0, nullptr, nullptr);
  EXPECT_EQ(SysCountRecorded(REC_DRAW_INDEXED), 0);
  EXPECT_EQ(mesh->visibleFirst, 8);
  EXPECT_EQ(mesh->visibleLast, 0);
  EXPECT_EQ(mesh->shadowedFirst, 8);

  for (int i : {3, 4, 6}) mesh->MarkVisible(i);
  EngineMesh::Draw(mesh, nullptr, nullptr, 0);
  auto draws = DrawStates();
  // Group 0: 3, 4 and 6 with 5 empty are one run; group 1 (4 empty): 3, then 6.
  ASSERT_EQ(draws.size(), 3u);
  // Instances 0 to 2 come first with 6 indices each, so the run starts at 18. It bridges the empty
  // instance 5 and draws three quads of two triangles.
  EXPECT_EQ(draws[0].startIndex, 3u * 6);
  EXPECT_EQ(draws[0].primitives, 3u * 2);
  EXPECT_EQ(draws[1].startIndex, 3u * 6);
  // Instance 4 is marked but has nothing in this group, and the unmarked instance 5 does have a
  // quad, so the run ends with instance 3 alone.
  EXPECT_EQ(draws[1].primitives, 2u);
  // Instances 0, 1, 2, 3 and 5 come before instance 6 here, which makes five quads and not six.
  EXPECT_EQ(draws[2].startIndex, 5u * 6);  // group 1 lacks instance 4
  // Drawing uses up the marks: range and bits are reset, so instances must be marked again for
  // each draw, as is done below.
  EXPECT_EQ(mesh->visibleFirst, 8);
  for (uint32_t w : mesh->visibleSet) EXPECT_EQ(w, 0u);

  // One by one: the same instances, a draw each.
  const size_t mark = SysRecordedCalls().size();
  for (int i : {3, 4, 6}) mesh->MarkVisible(i);
  EngineMesh::Draw(mesh, nullptr, nullptr, 1);
  // Group 0 draws 3, 4 and 6, group 1 draws 3 and 6; marked but empty instances give no draw.
  EXPECT_EQ(DrawStates(mark).size(), 5u);
}

TEST_F(MeshPassesTest, TheRunScanMatchesABitByBitScan) {
  const int n = 300;
  // (300 + 63) / 32 gives 11 words, one zero word more than the 10 that 300 bits need.
  std::vector<uint32_t> visible((n + 63) / 32), empty((n + 63) / 32);
  uint32_t seed = 12345;
  for (int i = 0; i < n; ++i) {
    // A fixed seed and unsigned wrap-around give the same pattern in every run. About a third of
    // the instances are visible and a fifth empty, so gaps, bridges and runs across word borders
    // all have a chance to occur.
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 16) % 3 == 0) visible[(size_t)i / 32] |= 1u << (i % 32);
    if ((seed >> 8) % 5 == 0) empty[(size_t)i / 32] |= 1u << (i % 32);
  }
  auto bit = [](const std::vector<uint32_t>& s, int i) { return (s[(size_t)i / 32] >> (i % 32)) & 1; };
  std::vector<std::pair<int, int>> expected, found;
  for (int i = 10; i <= 280;) {
    // The plain definition of a run: it starts at a visible instance that has geometry and goes on
    // over visible or empty ones. It ends before the first that is neither, so trailing empty
    // instances belong to it. The bound 280 is included, while the stored end is one past the run.
    if (bit(visible, i) && !bit(empty, i)) {
      int j = i + 1;
      while (j <= 280 && (bit(visible, j) || bit(empty, j))) ++j;
      expected.push_back({i, j});
      i = j;
    } else {
      ++i;
    }
  }
  int end = 0;
  // A negative start means no run is left. Each search goes on from the end of the last run, which
  // is read as an argument before the call overwrites it.
  for (int start = NextVisibleRun(visible.data(), empty.data(), 10, 280, &end); start >= 0;
       start = NextVisibleRun(visible.data(), empty.data(), end, 280, &end))
    found.push_back({start, end});
  EXPECT_EQ(found, expected);
}

// ---------------------------------------------------------------- set-ups

TEST_F(MeshPassesTest, MainPassSetUpByMaterialAndShadows) {
  Texture* texture = MakeTexture("wall");
  Texture* second = MakeTexture("shine");
  for (int n = 0; n < 3; ++n) {
    ProjectedShadows[n].texture = MakeTexture(n == 0 ? "shadowa" : n == 1 ? "shadowb" : "shadowc");
    MatrixIdentity(&ProjectedShadows[n].textureMatrix);
  }
  // Three shadows exist in every case; how many fall on the instance is set by its mask below.
  ShadowCount = 3;
  // The first five fields are the material and the situation, the rest what the main pass must
  // then show: shader type, stagesUsed, the colour operations of stages 0 and 1, and the specular
  // switch.
  struct Case {
    int textured, lightMapped, envMapped, multitexture, shadows;
    int type, consumed;
    uint32_t stage0, stage1;
    int specular;
  };
  // A textured material without a light map spends stage 0 on its texture and has room for one
  // shadow in stage 1, so two shadows give a stagesUsed of 1. Without a texture both stages can
  // take shadows: two or three shadows give 2. Without multitexturing the main pass takes none.
  const Case cases[] = {
      {0, 1, 0, 1, 0, 9, 0, TOP_MODULATE, TOP_DISABLE, 0},
      {0, 1, 0, 1, 1, 10, 1, TOP_MODULATE, TOP_MODULATE, 0},
      {1, 1, 0, 1, 2, 12, 0, TOP_MODULATE, TOP_MODULATE, 0},
      {1, 0, 1, 1, 1, 8, 0, TOP_MODULATE, TOP_DISABLE, 0},
      {1, 0, 0, 0, 2, 16, 0, TOP_MODULATE, TOP_DISABLE, 0},
      {1, 0, 0, 1, 0, 0, 0, TOP_MODULATE, TOP_DISABLE, 0},
      {1, 0, 0, 1, 2, 6, 1, TOP_MODULATE, TOP_MODULATE, 0},
      {0, 0, 0, 1, 0, 0, 0, TOP_SELECTARG1, TOP_DISABLE, 0},
      {0, 0, 0, 1, 1, 1, 1, TOP_MODULATE, TOP_ADD, 0},
      {0, 0, 0, 1, 2, 2, 2, TOP_MODULATE, TOP_MODULATE, 1},
      {0, 0, 0, 1, 3, 3, 2, TOP_MODULATE, TOP_MODULATE, 0},
  };
  int at = 0;
  for (const Case& c : cases) {
    UseMultiTexture = c.multitexture;
    Material* m = CreateMaterial(c.textured ? texture : nullptr, 0, c.lightMapped, 0, c.envMapped,
                                 c.envMapped ? second : nullptr);
    char name[16];
    snprintf(name, sizeof name, "case%d", at++);
    EngineMesh* mesh = Mesh(name, {m}, 1);
    const size_t mark = SysRecordedCalls().size();
    // One bit per shadow: 2 shadows give (1 << 2) - 1 = 3, and none gives 0.
    const uint32_t mask = (1u << c.shadows) - 1u;
    mesh->MarkShadowed(0, mask);
    if (c.shadows) EngineMesh::DrawShadowed(mesh, 3, nullptr, nullptr);
    else {
      // With no shadows the instance goes the ordinary way, marked visible and drawn by Draw.
      mesh->MarkVisible(0);
      EngineMesh::Draw(mesh, nullptr, nullptr, 0);
    }
    auto draws = DrawStates(mark);
    ASSERT_FALSE(draws.empty()) << name;
    // The main pass is drawn first; any further draws are the extra shadow or additive passes and
    // are not judged here.
    const DrawState& main = draws[0];
    EXPECT_EQ(ShaderType(main.shader, 0), c.type) << name;
    EXPECT_EQ(mesh->groups[0].stagesUsed, c.consumed) << name;
    EXPECT_EQ(main.ts[0][TSS_COLOROP], c.stage0) << name;
    EXPECT_EQ(main.ts[1][TSS_COLOROP], c.stage1) << name;
    EXPECT_EQ(main.rs[RS_SPECULARENABLE], (uint32_t)c.specular) << name;
    if (c.type == 1 || c.type == 2 || c.type == 3) {
      EXPECT_EQ(main.ts[0][TSS_ADDRESSU], (uint32_t)TADDRESS_BORDER) << name;
      // Stage 0 holds a shadow texture in these types. Outside its edges the white border
      // multiplies by one and leaves the surface unshadowed; wrapping would repeat the shadow
      // across the mesh.
      EXPECT_EQ(main.ts[0][TSS_BORDERCOLOR], 0xFFFFFFFFu) << name;
    }
    // After the mesh, the default stage set-up.
    EXPECT_EQ(WantedStageState(1, TSS_COLOROP), (uint32_t)TOP_DISABLE);
    EXPECT_EQ(WantedStageState(0, TSS_ADDRESSU), (uint32_t)TADDRESS_WRAP);
  }
}

TEST_F(MeshPassesTest, ModulateTwoXWithThreeShadowsDoublesInItsLastShadowPass) {
  // Haze is switched on before anything is drawn, since it changes the shader texts that
  // ShaderType compares with.
  UseHaze = 1;
  SetFogEnabled(1);
  Texture* texture = MakeTexture("wall");
  for (int n = 0; n < 3; ++n) {
    ProjectedShadows[n].texture = MakeTexture(n == 0 ? "shadowa" : n == 1 ? "shadowb" : "shadowc");
    MatrixIdentity(&ProjectedShadows[n].textureMatrix);
  }
  ShadowCount = 3;
  Material* m = CreateMaterial(texture, 1, 0, 0, 0, nullptr);
  EngineMesh* mesh = Mesh("Doubled", {m}, 1);
  const size_t mark = SysRecordedCalls().size();
  // Mask 7 puts all three shadows on the one instance. The main pass has room for one beside the
  // texture, which leaves two for a pass of their own.
  mesh->MarkShadowed(0, 7);
  EngineMesh::DrawShadowed(mesh, 3, nullptr, nullptr);
  auto draws = DrawStates(mark);
  // Main pass, one shadow pass with the other two, the additive ambient.
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(ShaderType(draws[0].shader, 2), 6);
  EXPECT_EQ(draws[0].ts[0][TSS_COLOROP], (uint32_t)TOP_MODULATE);  // 1x: shadows remain
  EXPECT_EQ(ShaderType(draws[1].shader, 2), 4);
  // Source x destination + destination x source is twice the product, so this blend supplies the
  // doubling that the main pass left out.
  EXPECT_EQ(draws[1].rs[RS_SRCBLEND], (uint32_t)BLEND_DESTCOLOR);
  EXPECT_EQ(draws[1].rs[RS_DESTBLEND], (uint32_t)BLEND_SRCCOLOR);
  // Later passes touch only pixels whose depth equals what the main pass wrote, so hidden surfaces
  // are not blended in.
  EXPECT_EQ(draws[1].rs[RS_ZFUNC], (uint32_t)CMP_EQUAL);
  // Half grey is neutral under the doubling blend: 2 x 0.5 x destination gives the destination
  // back, so fully fogged pixels stay as they are.
  EXPECT_EQ(draws[1].rs[RS_FOGCOLOR], 0x808080u);  // grey
  EXPECT_EQ(ShaderType(draws[2].shader, 2), 7);
  EXPECT_EQ(draws[2].rs[RS_SRCBLEND], (uint32_t)BLEND_ONE);
  EXPECT_EQ(draws[2].rs[RS_DESTBLEND], (uint32_t)BLEND_ONE);
  // Back to the normal blend.
  EXPECT_EQ(WantedRenderState(RS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(WantedRenderState(RS_ZFUNC), (uint32_t)CMP_LESSEQUAL);
}

TEST_F(MeshPassesTest, EnvironmentGroupDrawsWithItsOwnReflectionConstants) {
  // 0.6 and 0.8 form a valid cosine and sine pair, and being different they show up swapped or
  // wrongly signed terms.
  SunHeadingCos = 0.6f;
  SunHeadingSin = 0.8f;
  SkyHeightRatio = 1.5f;
  Texture* environment = MakeTexture("env");
  Material* m = CreateMaterial(nullptr, 0, 0, 0, 1, environment);
  EngineMesh* mesh = Mesh("Shiny", {m}, 1);
  Matrix4 world;
  MatrixIdentity(&world);
  world.m[3][0] = 5;  // rotation only reaches the projection
  mesh->MarkVisible(0);
  SysRecordedDraws().clear();
  EngineMesh::Draw(mesh, &world, nullptr, 0);
  ASSERT_EQ(SysRecordedDraws().size(), 1u);
  const RecordedDraw& d = SysRecordedDraws()[0];
  // Registers hold the transpose: c31 is the first column of E.
  const float c31[4] = {0.3f, 0.4f, 0, 0.5f}, c32[4] = {-0.4f, 0.3f, 0, 0.5f}, c33[4] = {0, 0, 0, 0},
              c35[4] = {1, 1, 1.5f, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(d.constants[31][i], c31[i], 1e-6f) << i;
    EXPECT_NEAR(d.constants[32][i], c32[i], 1e-6f) << i;
    EXPECT_NEAR(d.constants[33][i], c33[i], 1e-6f) << i;
    EXPECT_NEAR(d.constants[35][i], c35[i], 1e-6f) << i;
  }
  // The mesh is moved by +5 in x, so an eye at the world origin lies at -5 as seen from the mesh.
  EXPECT_NEAR(d.constants[30][0], -5, 1e-5f);  // the eye in object space
  // With a shader set, the recorded fvf is its handle, which is why ShaderType can take it.
  EXPECT_EQ(ShaderType(d.fvf, 0), 8);
}

TEST_F(MeshPassesTest, LightMappedGroupsAddTheirAmbientAndShine) {
  Texture* texture = MakeTexture("road");
  Texture* shine = MakeTexture("shine");
  Material* textured = CreateMaterial(texture, 0, 1, 0, 0, shine);
  Material* plain = CreateMaterial(nullptr, 0, 1, 0, 0, shine);
  EngineMesh* mesh = Mesh("Lit", {textured, plain}, 2);
  const size_t mark = SysRecordedCalls().size();
  mesh->MarkVisible(1);
  EngineMesh::Draw(mesh, nullptr, nullptr, 0);
  auto draws = DrawStates(mark);
  // Main passes 12 and 9; then textured: ambient 7 and shine 13; plain: shine 11 with the ambient as specular.
  ASSERT_EQ(draws.size(), 5u);
  // The main passes of both groups come before any additive one. The extra passes test for equal
  // depth and so need the depth already written.
  const int types[5] = {12, 9, 7, 13, 11};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ShaderType(draws[(size_t)i].shader, 0), types[i]) << i;
  for (int i = 2; i < 5; ++i) {
    EXPECT_EQ(draws[(size_t)i].rs[RS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(draws[(size_t)i].rs[RS_SRCBLEND], (uint32_t)BLEND_ONE);
    EXPECT_EQ(draws[(size_t)i].rs[RS_DESTBLEND], (uint32_t)BLEND_ONE);
    EXPECT_EQ(draws[(size_t)i].rs[RS_ZFUNC], (uint32_t)CMP_EQUAL);
  }
  // Only the untextured group carries its ambient in the specular colour, which saves it a pass;
  // the textured one adds it in pass 7 and keeps specular off in pass 13.
  EXPECT_EQ(draws[4].rs[RS_SPECULARENABLE], 1u);
  EXPECT_EQ(draws[3].rs[RS_SPECULARENABLE], 0u);
  EXPECT_EQ(WantedRenderState(RS_ALPHABLENDENABLE), 0u);
  // The source blend has to go back as well as the switch, or the next blended draw would add
  // instead of using alpha.
  EXPECT_EQ(WantedRenderState(RS_SRCBLEND), (uint32_t)BLEND_SRCALPHA);
}

TEST_F(MeshPassesTest, AnInstanceDrawnIntoAShadowTexture) {
  Material* plain = CreateMaterial(nullptr, 0, 0, 0, 0, nullptr);
  EngineMesh* mesh = Mesh("Caster", {plain}, 3);
  Matrix4 world, light;
  MatrixIdentity(&world);
  world.m[3][0] = 2;
  MatrixIdentity(&light);
  // A scale in the light matrix and a shift in the world matrix make the order of the product
  // visible: x becomes (x + 2) x 3 = 3x + 6. The other order would give a shift of 2.
  light.m[0][0] = 3;
  mesh->MarkVisible(0);
  EngineMesh::Draw(mesh, &world, nullptr, 0);  // the mesh keeps the matrix of its last draw
  GetVertexShader(14, 0, 0);
  const size_t mark = SysRecordedCalls().size();
  SysRecordedDraws().clear();
  // Instance 2 carries no mark: this draw takes its instance by number and does not look at the
  // visible set.
  EngineMesh::DrawInstanceForShadow(mesh, &light, 2);
  auto draws = DrawStates(mark);
  ASSERT_EQ(draws.size(), 1u);
  // Two quads of 6 indices come before instance 2.
  EXPECT_EQ(draws[0].startIndex, 12u);
  // Faces on both sides are drawn into the shadow; the usual culling has to be back afterwards, as
  // the last check shows.
  EXPECT_EQ(draws[0].rs[RS_CULLMODE], (uint32_t)CULL_NONE);
  EXPECT_EQ(ShaderType(draws[0].shader, 0), 14);
  // c80-c83: transpose(world x light); its first row holds x scale and the shift.
  const float* c80 = SysRecordedDraws()[0].constants[80];
  EXPECT_EQ(c80[0], 3.0f);
  EXPECT_EQ(c80[3], 6.0f);
  EXPECT_EQ(WantedRenderState(RS_CULLMODE), (uint32_t)CULL_CCW);
}

}  // namespace
