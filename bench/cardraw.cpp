// Car drawing, as ratios in one run on OpenGL (SDL's offscreen driver where
// there is no display): 24 kit cars with drivers and helmets (the kit's
// figures, written into a temporary folder) at mixed distances drawn on the hardware
// path (engine-mesh instances and vertex shaders) against the software path
// (mesh objects lit on the processor), and on the hardware path with eight
// car shadows rendered first against none.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratioreport.h"
#include "core/app.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "core/texts.h"
#include "scene/cardraw.h"
#include "graphics/carshadows.h"
#include "graphics/enginemesh.h"
#include "scene/helmet.h"
#include "graphics/madetextures.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "platform/drawwindow.h"
#include "tools/datakit/cardefinitionwriter.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/humanwriter.h"
#include "tools/datakit/kitcars.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "vehicle/carloader.h"
#include "vehicle/vehicleglobals.h"
#include "world/humans.h"

namespace {

constexpr int CARS = 24, W = 320, H = 240;

struct Scene {
  void* window = nullptr;
  View view;
  std::vector<Car*> cars;
  bool ready = false;
};

Car* LoadKitCar(int type) {
  std::vector<uint8_t> bytes = CarDefinitionBytes(MakeKitCarDefinition(type));
  DataFile stream;
  int headerByte = 0, version = 0;
  if (!stream.OpenMemory(bytes.data(), &headerByte, &version, bytes.size())) return nullptr;
  Car* car = new Car;
  if (!ReadCarDefinition(car, &stream, version, "", 0, -1, 0, nullptr, 0, nullptr, 0, "ZVR 01", 0)) {
    delete car;
    return nullptr;
  }
  return car;
}

Scene& TheScene() {
  static Scene scene;
  if (scene.ready) return scene;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  BuildTrigTables();
  ResetIdentityFrame();
  InitNamedColours();
  SetConfigDefaults();
  Config.lagPrevent = 0;
  scene.window = SysCreateHiddenDrawWindow(W, H);
  if (!scene.window || RenderEngine::PreInit(scene.window, 1, -1, 0, 0, 0) != 0) return scene;
  ScreenWidth = RenderWidth = W;
  ScreenHeight = RenderHeight = H;
  if (RenderEngine::CreateDevice(scene.window, 1, 0) != 0) return scene;
  CreateSpecialTextures();
  InitDiscSinCos();
  ResetVehicleGlobals();
  InitCarClassTable();
  LoadKitBodyObjects();
  // The drivers: the kit's figures and helmet in a folder of their own.
  static char folder[] = "/tmp/zvrbench.XXXXXX";
  std::string error;
  int figure = -1;
  if (mkdtemp(folder) && chdir(folder) == 0) {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
    std::filesystem::create_directories("data/hmn");
    std::filesystem::create_directories("data/move");
    if (WriteDefaultFigures("data", FigureAnimationCodes(), &error) && HumanSystem::Load(&Humans, nullptr) &&
        WriteHelmetModel("data/hmn/helmet.qze", &error)) {
      LoadHelmetModel();
      figure = HumanSystem::FindFirstFigure(&Humans, 0);
    }
  }
  RunMode = 0;
  FovTangent = 2.0f;
  ScreenScale = 1.0f;
  const float sun[3] = {0.3f, -0.2f, 0.9f};
  CreateView(&scene.view, {0, 0, MetresToFixed(1.5f)}, {0, -65536, 0}, 1.0f, 1.0f, sun);
  UpdateViewAxes();
  // Mixed distances: 6 m to about 90 m ahead, left and right of the line.
  for (int i = 0; i < CARS; ++i) {
    Car* car = LoadKitCar(i % 18);
    if (!car) continue;
    car->position = {MetresToFixed((i % 2 ? 1.0f : -1.0f) * (float)(i % 5)), MetresToFixed(6.0f + 3.5f * (float)i), 0};
    // Both paths draw the driver (the software path only with this flag).
    car->SetDriverFigure(figure);
    car->definitionFlags |= 0x2;
    scene.cars.push_back(car);
  }
  scene.ready = !scene.cars.empty();
  return scene;
}

void DrawCars(benchmark::State& state, int hardware, int shadows) {
  Scene& scene = TheScene();
  if (!scene.ready) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  CarDrawCulling = hardware;
  Config.shadowMode = shadows ? 2 : 0;
  uint32_t pixel = 0;
  for (auto _ : state) {
    RenderEngine::Clear(0xFF406080u, 1, 1);
    if (shadows) {
      // The eight nearest cars cast, lit from behind and above.
      for (int n = 0; n < 8; ++n) {
        Car* car = scene.cars[(size_t)n];
        ProjectedShadow& s = ProjectedShadows[n];
        s.active = 1;
        s.projector = 0;
        s.lightX = car->position.x / 65536.0f;
        s.lightY = car->position.y / 65536.0f - 40.0f;
        s.lightZ = 60.0f;
        s.groundHeight = 0.0f;
        s.casterCount = car->solidMesh ? 1 : 0;
        s.casters[0] = {car->solidMesh, 0};
        s.colour[0] = s.colour[1] = s.colour[2] = 90;
        if (car->solidMesh) {
          MatrixIdentity(&car->solidMesh->worldMatrix);
          car->solidMesh->worldMatrix.m[3][0] = s.lightX;
          car->solidMesh->worldMatrix.m[3][1] = car->position.y / 65536.0f;
        }
      }
      DrawCarShadows(8, 1, 64);
    }
    RenderEngine::BeginScene();
    CurrentView = &scene.view;
    for (Car* car : scene.cars) car->Draw(2, nullptr);
    for (Car* car : scene.cars) car->FlushDraw(1);
    RenderEngine::FlushWorldBatch();
    RenderEngine::EndScene();
    // Reading a pixel waits for the drawing to finish.
    EngineDevice->ReadPixels(0, 0, 1, 1, &pixel);
    benchmark::DoNotOptimize(pixel);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)scene.cars.size());
}

void BM_SoftwarePath(benchmark::State& state) { DrawCars(state, 0, 0); }
BENCHMARK(BM_SoftwarePath)->Unit(benchmark::kMillisecond);
void BM_HardwarePath(benchmark::State& state) { DrawCars(state, 1, 0); }
BENCHMARK(BM_HardwarePath)->Unit(benchmark::kMillisecond);
void BM_HardwarePathEightShadows(benchmark::State& state) { DrawCars(state, 1, 1); }
BENCHMARK(BM_HardwarePathEightShadows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Every ratio against the software path; the shadows' cost reads as
  // BM_HardwarePathEightShadows over BM_HardwarePath.
  return RunWithRatios(argc, argv, "BM_SoftwarePath", "cars");
}
