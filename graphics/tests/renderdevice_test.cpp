// The render engine's device, display modes, transforms and buffer pools on
// the recording graphics backend.
#include <gtest/gtest.h>

#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "graphics/bufferpool.h"
#include "graphics/renderengine.h"
#include "platform/recordinggraphics.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/testutil.h"

namespace {

// Each test gets a new fixture: SetUp puts in a fresh recording backend and default settings, so
// knobs a test turns, such as the adapter list or a forced failure, are set after it and before
// PreInit. Tests that check start-up call PreInit themselves; the others go through StartDevice.
class RenderDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshRecordingGraphics();
    SetConfigDefaults();
  }
  // Runs for every test of the fixture, also for those that stopped at PreInit or whose device
  // creation failed, so closing must cope with there being no device.
  void TearDown() override {
    CloseRecordingDevice();
  }
  // Returns 0 only when both steps succeed, so callers assert on it before they touch
  // EngineDevice. The wanted size goes into the globals after PreInit and before CreateDevice,
  // which is asked for mode 0.
  int StartDevice(int width = 800, int height = 600) {
    if (RenderEngine::PreInit(nullptr, 1, -1, -1, 0, 0) != 0) return -1;
    ScreenWidth = width;
    ScreenHeight = height;
    return RenderEngine::CreateDevice(nullptr, 1, 0);
  }
  // As a member it is made before SetUp and destroyed after TearDown, so it outlasts the device.
  TempFolder folder;
};

TEST_F(RenderDeviceTest, ModeListIsSortedWithDefaultRateEntriesAndSmallModesDropped) {
  RecordingAdapter& a = SysRecordingSetup().adapters[0];
  // Six modes go in. The repeated 800x600 at 60 and the 320x240 one fall out, which leaves four;
  // each of the three pairs of size and format gains an entry with rate 0, which makes seven. The
  // order is by size, then 16-bit before 32-bit, then rate.
  a.modes = {{800, 600, 75, FMT_X8R8G8B8}, {800, 600, 60, FMT_X8R8G8B8}, {800, 600, 60, FMT_R5G6B5},
             {640, 480, 60, FMT_X8R8G8B8}, {320, 240, 60, FMT_X8R8G8B8}, {800, 600, 60, FMT_X8R8G8B8}};
  ASSERT_EQ(RenderEngine::PreInit(nullptr, 1, -1, -1, 0, 0), 0);
  const AdapterRecord* adapter = RenderEngine::Adapter();
  ASSERT_NE(adapter, nullptr);
  struct Expected {
    int width, height;
    uint32_t format;
    int refresh, is16Bit;
  } expected[] = {{640, 480, FMT_X8R8G8B8, 0, 0},  {640, 480, FMT_X8R8G8B8, 60, 0}, {800, 600, FMT_R5G6B5, 0, 1},
                  {800, 600, FMT_R5G6B5, 60, 1},   {800, 600, FMT_X8R8G8B8, 0, 0},  {800, 600, FMT_X8R8G8B8, 60, 0},
                  {800, 600, FMT_X8R8G8B8, 75, 0}};
  ASSERT_EQ(adapter->modeCount, 7);
  for (int i = 0; i < 7; ++i) {
    const DisplayModeRecord& m = adapter->modes[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(m.width, expected[i].width);
    EXPECT_EQ(m.height, expected[i].height);
    EXPECT_EQ(m.format, expected[i].format);
    EXPECT_EQ(m.refresh, expected[i].refresh);
    EXPECT_EQ(m.is16Bit, expected[i].is16Bit);
    EXPECT_EQ(m.behaviour, (uint32_t)CREATE_MIXED_VERTEXPROCESSING);
    EXPECT_EQ(m.depthFormat, (uint32_t)FMT_D24X8);  // hardware shaders choose the 24-bit class
    EXPECT_EQ(m.aspect, 0);
  }
  EXPECT_EQ(DepthFormatChoice, DEPTH_CLASS_D24);
  std::string log = ReadTextFile("deb.log");
  EXPECT_NE(log.find("number of adapters : 1\r\n"), std::string::npos);
  EXPECT_NE(log.find("adapter 0 - valid modes : 7\r\n"), std::string::npos);

  // Start-up's choice: the last mode that matches, the fastest rate not above the wanted one.
  int wanted[4] = {0, 70, 800, 600};
  memcpy(Config.screenInfo, wanted, sizeof wanted);
  // Entries 2 to 5 are 800x600 at rate 0 or 60 and entry 6 runs at 75, above the wanted 70, so
  // entry 5 is the last that fits.
  ChooseDisplayMode();
  EXPECT_EQ(DisplayModeIndex, 5);
}

TEST_F(RenderDeviceTest, AdaptersWithoutUsableModesAreDroppedAndTheIndexFallsBack) {
  RecordingAdapter small = SysDefaultRecordingAdapter();
  // The second mode is wide enough but too low: 640x480 is kept in the mode list test, 640x400 is
  // not, so the height counts as well as the width.
  small.modes = {{512, 384, 60, FMT_X8R8G8B8}, {640, 400, 60, FMT_X8R8G8B8}};
  RecordingAdapter second = SysDefaultRecordingAdapter();
  strcpy(second.identifier.description, "Second RADEON");
  SysRecordingSetup().adapters = {small, SysDefaultRecordingAdapter(), second};
  ASSERT_EQ(RenderEngine::PreInit(nullptr, 1, -1, -1, 0, 3), 0);
  EXPECT_EQ(AdapterCount, 2);
  EXPECT_EQ(AdapterInUse, 0);  // adapter 3 of two kept
  // The ordinal still counts the dropped adapter, while AdapterInUse indexes the kept ones: kept
  // adapter 0 is the system's adapter 1.
  EXPECT_EQ(RenderEngine::Adapter()->ordinal, 1);
  EXPECT_EQ(UseHaze, 0);
  std::string log = ReadTextFile("deb.log");
  EXPECT_NE(log.find("adapter 0 : no valid modes\r\n"), std::string::npos);
  EXPECT_NE(log.find("using adapter : 0\r\n"), std::string::npos);
  // Not the primary adapter: no window, whatever the adapter could do.
  EXPECT_EQ(RefuseWindowedMode(), 1);
  ResetRenderEngineGlobals();

  SysRecordingSetup().adapters = {small};
  // The two failures have their own codes: -2 when no adapter keeps a mode, -1 when the graphics
  // system fails. The unusable adapter is still listed for the second call, so the system's
  // failure is the one reported.
  EXPECT_EQ(RenderEngine::PreInit(nullptr, 1, -1, -1, 0, 0), -2);
  SysRecordingSetup().failSystem = 1;
  EXPECT_EQ(RenderEngine::PreInit(nullptr, 1, -1, -1, 0, 0), -1);
}

TEST_F(RenderDeviceTest, DeviceCreationStartsFromTheDefaultsAndClampsTheMode) {
  ASSERT_EQ(RenderEngine::PreInit(nullptr, 1, -1, -1, 0, 0), 0);
  // Mode 99 lies past the end of the list, and creation succeeds with the last mode instead of
  // failing.
  ASSERT_EQ(RenderEngine::CreateDevice(nullptr, 1, 99), 0);
  const AdapterRecord* a = RenderEngine::Adapter();
  EXPECT_EQ(a->currentMode, a->modeCount - 1);
  EXPECT_EQ(EngineDevice->GetRenderState(RS_ALPHAREF), 128u);
  EXPECT_EQ(EngineDevice->GetRenderState(RS_ALPHAFUNC), (uint32_t)CMP_GREATEREQUAL);
  EXPECT_EQ(EngineDevice->GetRenderState(RS_LIGHTING), 0u);
  EXPECT_EQ(EngineDevice->GetTextureStageState(0, TSS_ALPHAOP), (uint32_t)TOP_MODULATE);
  EXPECT_EQ(EngineDevice->GetTextureStageState(2, TSS_MINFILTER), (uint32_t)TEXF_LINEAR);
  EXPECT_EQ(EngineDevice->GetTextureStageState(4, TSS_MINFILTER), (uint32_t)TEXF_POINT);  // untouched default
  EXPECT_EQ(EngineState, 2);

  ResetRenderEngineGlobals();
  // PreInit still succeeds with this set; the failure shows only in CreateDevice, which returns
  // -1, logs it and leaves EngineState at 0.
  SysRecordingSetup().failCreateDevice = 1;
  ASSERT_EQ(RenderEngine::PreInit(nullptr, 1, -1, -1, 0, 0), 0);
  EXPECT_EQ(RenderEngine::CreateDevice(nullptr, 1, -1), -1);
  EXPECT_NE(ReadTextFile("deb.log").find("Can't Create Device\r\n"), std::string::npos);
  EXPECT_EQ(EngineState, 0);
}

TEST_F(RenderDeviceTest, DisplayModeChangesResetOnlyWhenSomethingChanges) {
  ASSERT_EQ(StartDevice(), 0);
  // Resets are compared with this count, so any made during start-up do not matter.
  int resets = SysCountRecorded(REC_RESET);
  RenderEngine::SetDisplayMode(800, 600, -1, 1);
  RenderEngine::SetDisplayMode(800, 600, 0, 1);  // the current mode
  EXPECT_EQ(SysCountRecorded(REC_RESET), resets);

  // A size of 0 by 0 is raised to 8 by 8, which differs from 800x600 and so costs exactly one
  // reset.
  RenderEngine::SetDisplayMode(0, 0, -1, 1);
  ASSERT_EQ(SysCountRecorded(REC_RESET), resets + 1);
  EXPECT_EQ(PresentParams.backBufferWidth, 8);
  EXPECT_EQ(PresentParams.backBufferHeight, 8);
  GfxSurface* back = EngineDevice->BackBuffer();
  EXPECT_EQ(back->Desc().width, 8);
  back->Release();
}

TEST_F(RenderDeviceTest, LostDeviceSkipsFramesUntilTheResetFrameHasPassed) {
  ASSERT_EQ(StartDevice(), 0);
  EXPECT_EQ(CheckDeviceLost(), 0);
  RenderEngine::Present();
  EngineDevice->SimulateLoss(1);
  EXPECT_EQ(CheckDeviceLost(), 1);
  EXPECT_EQ(CheckDeviceLost(), 1);
  int resets = SysCountRecorded(REC_RESET);
  // This only makes the device ready to be reset. The next CheckDeviceLost does the reset itself
  // and still returns 1, so that frame is skipped too; the call after it returns 0.
  EngineDevice->SimulateLoss(0);
  EXPECT_EQ(CheckDeviceLost(), 1);  // the frame of the reset
  EXPECT_EQ(SysCountRecorded(REC_RESET), resets + 1);
  EXPECT_EQ(CheckDeviceLost(), 0);
  EXPECT_EQ(SceneOpen, 1);
}

TEST_F(RenderDeviceTest, ProjectionFollowsTheViewport) {
  ASSERT_EQ(StartDevice(800, 600), 0);
  // The x scale is 2 / angle, with no tangent: 2 / 0.7853975 = 2.5465. The y scale is that times
  // 800 / 600, 3.3953. Depth 10 maps to 10 x 1.0101 - 10.101 = 0 and depth 1000 to (1010.1 -
  // 10.101) / 1000 = 1.
  RenderEngine::SetProjection(0.7853975f, 10.0f, 1000.0f);
  EXPECT_NEAR(ProjectionMatrix.m[0][0], 2.5465f, 1e-4);
  EXPECT_NEAR(ProjectionMatrix.m[1][1], 3.3953f, 1e-4);
  EXPECT_NEAR(ProjectionMatrix.m[2][2], 1000.0f / 990.0f, 1e-6);
  EXPECT_EQ(ProjectionMatrix.m[2][3], 1.0f);
  EXPECT_NEAR(ProjectionMatrix.m[3][2], -10000.0f / 990.0f, 1e-4);
  EXPECT_EQ(ProjectionMatrix.m[3][3], 0.0f);
}

TEST_F(RenderDeviceTest, ObjectMatrixInverseIsKeptForAnUnchangedMatrix) {
  ASSERT_EQ(StartDevice(), 0);
  Matrix4 m;
  MatrixIdentity(&m);
  MatrixPostScale(&m, 2.0f, 4.0f, 8.0f);
  MatrixPostTranslate(&m, 1.0f, 2.0f, 3.0f);
  // The counter goes up once per inverse computed, so the three calls below may add only one.
  int before = ObjectInverseCount;
  RenderEngine::SetObjectMatrix(&m);
  RenderEngine::SetObjectMatrix(&m);
  m.m[0][3] = 5.0f;  // the fourth column carries nothing
  RenderEngine::SetObjectMatrix(&m);
  EXPECT_EQ(ObjectInverseCount, before + 1);
  // The inverse undoes the matrix: (1, 2, 3) is where the origin went.
  EXPECT_NEAR(InverseObjectMatrix.m[3][0], -0.5f, 1e-6);
  EXPECT_NEAR(InverseObjectMatrix.m[1][1], 0.25f, 1e-6);
  // The translation row does count as a change, unlike the fourth column, so a new inverse is due.
  m.m[3][0] = 7.0f;
  RenderEngine::SetObjectMatrix(&m);
  EXPECT_EQ(ObjectInverseCount, before + 2);

  // Null stands for the identity. In the flat arrays the diagonal lies at 0, 5, 10 and 15, the
  // multiples of 5.
  RenderEngine::SetObjectMatrix(nullptr);
  RenderEngine::SetViewMatrix(nullptr);
  float world[16], view[16];
  EngineDevice->GetTransform(TS_WORLD, world);
  EngineDevice->GetTransform(TS_VIEW, view);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(world[i], i % 5 == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(view[i], i % 5 == 0 ? 1.0f : 0.0f);
  }
}

// Plain TEST without the fixture: these functions work on the caller's memory and need no device.
TEST(MatrixOperations, ScalingCopyInvertAndSet) {
  Matrix4 scaling;
  MatrixScaling(&scaling, 2.0f, 4.0f, 0.5f);
  Matrix4 expected;
  MatrixIdentity(&expected);
  expected.m[0][0] = 2.0f;
  expected.m[1][1] = 4.0f;
  expected.m[2][2] = 0.5f;
  // A comparison of bytes, so even a -0 off the diagonal would fail.
  EXPECT_EQ(memcmp(&scaling, &expected, sizeof scaling), 0);

  Matrix4 m = scaling;
  MatrixPostTranslate(&m, 1.0f, -2.0f, 3.0f);
  Matrix4 copy;
  MatrixCopyEx(&copy, &m);
  EXPECT_EQ(memcmp(&copy, &m, sizeof m), 0);

  // In place: the inverse undoes the scale and the move.
  ASSERT_EQ(MatrixInvert(&copy), 1);
  Matrix4 product;
  // The result is the middle argument: product = m x copy.
  MatrixMultiply(&m, &product, &copy);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-6f) << i << "," << j;
  // Undoing the move divides it by the scale: -1 / 2 = -0.5 in x and -3 / 0.5 = -6 in z.
  EXPECT_NEAR(copy.m[3][0], -0.5f, 1e-6f);
  EXPECT_NEAR(copy.m[3][2], -6.0f, 1e-6f);

  // A singular matrix is left as it was.
  Matrix4 flat;
  // The zero scale in y makes the determinant 0.
  MatrixScaling(&flat, 1.0f, 0.0f, 1.0f);
  Matrix4 before = flat;
  EXPECT_EQ(MatrixInvert(&flat), 0);
  EXPECT_EQ(memcmp(&flat, &before, sizeof flat), 0);

  // Starts at 9 so that a component Vector3Set failed to write would show, z = 0 included.
  Vector3 v = {9, 9, 9};
  Vector3Set(&v, 1.5f, -2.0f, 0.0f);
  EXPECT_EQ(v.x, 1.5f);
  EXPECT_EQ(v.y, -2.0f);
  EXPECT_EQ(v.z, 0.0f);
}

TEST_F(RenderDeviceTest, ManagedBuffersKeepTheirContentsAcrossAResetAndDynamicOnesAreMadeAgain) {
  ASSERT_EQ(StartDevice(), 0);
  VertexBufferRef* managed = nullptr;
  VertexBufferRef* dynamic = nullptr;
  IndexBufferRef* indices = nullptr;
  ASSERT_EQ(VertexBufferRef::Create(4, USAGE_WRITEONLY, 10, &managed), 0);
  ASSERT_EQ(VertexBufferRef::Create(9, USAGE_DYNAMIC | USAGE_WRITEONLY, 20, &dynamic), 0);
  ASSERT_EQ(IndexBufferRef::Create(0, USAGE_DYNAMIC, 30, &indices), 0);
  void* p = nullptr;
  ASSERT_EQ(managed->Lock(0, &p, 0, 10), 0);
  void* again = nullptr;
  // Locks do not nest: the single Unlock below releases both and clears the held pointer.
  ASSERT_EQ(managed->Lock(0, &again, 0, 10), 0);  // a locked buffer gives the pointer it holds
  EXPECT_EQ(again, p);
  // 36 bytes are one vertex of type 4, so byte 35, read after the reset, is the last one written.
  memset(p, 0xAB, 36);
  managed->Unlock();
  EXPECT_EQ(managed->locked, nullptr);
  GfxVertexBuffer* managedBefore = managed->buffer;
  GfxVertexBuffer* dynamicBefore = dynamic->buffer;

  // Another size than the current 800x600, so the device is reset with all three buffers alive and
  // unlocked.
  RenderEngine::SetDisplayMode(1024, 768, -1, 1);
  EXPECT_EQ(managed->buffer, managedBefore);
  ASSERT_EQ(managed->Lock(0, &p, 0, 1), 0);
  EXPECT_EQ(((uint8_t*)p)[35], 0xAB);
  managed->Unlock();
  EXPECT_NE(dynamic->buffer, nullptr);
  // The new buffers keep their sizes: 20 vertices of 24 bytes, and 30 indices of 2 bytes each.
  EXPECT_EQ(dynamic->buffer->Length(), 20u * 24u);
  EXPECT_EQ(indices->buffer->Length(), 60u);
  EXPECT_EQ(dynamic->valid, 1);
  (void)dynamicBefore;

  EXPECT_EQ(VertexTypeStride(14), 0);
  EXPECT_EQ(VertexTypeFormat(14), 0u);
  EXPECT_EQ(VertexTypeStride(12), 28);
  VertexBufferRef* none = nullptr;
  // The refusal leaves the caller's pointer as it was, here null.
  EXPECT_EQ(VertexBufferRef::Create(6, 0, 5, &none), -1);  // a type not used with buffers
  EXPECT_EQ(none, nullptr);
}

TEST_F(RenderDeviceTest, RenderToTextureUsesOneCachedSquareDepthSurfacePerSide) {
  ASSERT_EQ(StartDevice(), 0);
  // The cache owns the surface. The test never releases it, yet the reset of the globals brings
  // the live resources to 0, so a and b must not be used after that.
  GfxSurface* a = RenderEngine::GetDepthSurface(256);
  GfxSurface* b = RenderEngine::GetDepthSurface(256);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->Desc().format, (uint32_t)FMT_D16);
  EXPECT_EQ(SysCountRecorded(REC_CREATE_DEPTH_SURFACE), 1);
  ResetRenderEngineGlobals();
  EXPECT_EQ(SysRecordingLiveResources(), 0);
}

}  // namespace
