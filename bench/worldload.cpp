// Loading a track of a real track's size (2,000 objects) through the
// loader's states, against reading the same file's bytes through the
// data-file stream alone: the ratio is the loader's own cost.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "core/app.h"
#include "core/datafile.h"
#include "core/fixedmath.h"
#include "core/texts.h"
#include "bench/ratioreport.h"
#include "core/colours.h"
#include "tools/datakit/worldwriter.h"
#include "world/world.h"

namespace {

const std::string& Folder() {
  static std::string folder = [] {
    BuildTrigTables();
    ResetTranslations();
    InitNamedColours();
    RunMode = RUN_HOST_INVISIBLE;
    char pattern[] = "/tmp/zvrbench.XXXXXX";
    std::string made = mkdtemp(pattern) ? pattern : "/tmp";
    std::filesystem::create_directories(made + "/data/wld");
    if (chdir(made.c_str()) != 0) abort();
    World world;
    BuildFixtureWorld(&world, 2000);
    WriteWorldFiles(made + "/data", "Ashgrove", world, WORLD_VERSION, 0);
    CurrentWorld = nullptr;
    return made;
  }();
  return folder;
}

double LoadOnce() {
  World* world = new World;
  world->Open("Ashgrove", "As", 0, 0, 1, 0, 0);
  while (!world->LoadStep()) {
  }
  double objects = world->objectCount;
  delete world;
  return objects;
}

double ReadOnce() {
  DataFile file;
  int headerByte = 0, version = 0;
  file.Open(nullptr, "data\\wld\\Ashgrove.wld", "QZWORL", &headerByte, &version, WORLD_VERSION);
  int64_t sum = 0;
  while (file.Remaining() >= 4) sum += file.ReadInt();
  return (double)sum;
}

int64_t FileBytes() { return (int64_t)std::filesystem::file_size(Folder() + "/data/wld/Ashgrove.wld"); }

void BM_WorldLoad(benchmark::State& state) {
  Folder();
  for (auto _ : state) benchmark::DoNotOptimize(LoadOnce());
  state.SetItemsProcessed(state.iterations() * FileBytes());
}
BENCHMARK(BM_WorldLoad)->Unit(benchmark::kMillisecond);

void BM_WorldBytesRead(benchmark::State& state) {
  Folder();
  for (auto _ : state) benchmark::DoNotOptimize(ReadOnce());
  state.SetItemsProcessed(state.iterations() * FileBytes());
}
BENCHMARK(BM_WorldBytesRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunWithRatios(argc, argv, "BM_WorldBytesRead", "file-bytes"); }
