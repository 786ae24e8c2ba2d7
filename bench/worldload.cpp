// Loading a track of a real track's size (2,000 objects) through the
// loader's states, against reading the same file's bytes through the
// data-file stream alone: the ratio is the loader's own cost. And a layout
// loaded and sent as chunks: one of 512 objects, and one of 30,000 that is
// cut to the 512 a world takes, counted in the bytes of the 512 records and
// the body's head; the two rates are alike when nothing past the cut is
// read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/datafile.h"
#include "core/fixedmath.h"
#include "core/texts.h"
#include "bench/ratioreport.h"
#include "core/colours.h"
#include "tools/datakit/worldwriter.h"
#include "world/layout.h"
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
    std::filesystem::create_directories(made + "/data/layout");
    for (int count : {LAYOUT_MAX_OBJECTS, 30000}) {
      std::vector<LayoutObjectRecord> records((size_t)count);
      for (int k = 0; k < count; ++k) records[(size_t)k] = {(int16_t)(k * 3), (int16_t)(k % 200), 0, 0, 1, 128};
      DataFile file;
      const std::string name = "data\\layout\\As_" + std::to_string(count) + ".lyt";
      if (!file.Create(nullptr, name.c_str(), LAYOUT_MAGIC, 0, LAYOUT_FILE_VERSION)) abort();
      WriteLayoutRecords(&file, records.data(), count, 1);
      file.Close();
    }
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

// Loads the layout and sends every chunk it gives: the objects sent.
double LayoutOnce(const char* name) {
  static World world;
  CurrentWorld = &world;
  int sent = 0;
  if (LoadLayout(name, 0)) {
    while (LayoutState.objectsToSend > 0) {
      sent += LayoutState.objectsToSend < LAYOUT_CHUNK_RECORDS ? LayoutState.objectsToSend : LAYOUT_CHUNK_RECORDS;
      SendLayoutChunk();
    }
  }
  CurrentWorld = nullptr;
  return sent;
}

void BM_LayoutLoadIntact(benchmark::State& state) {
  Folder();
  for (auto _ : state) benchmark::DoNotOptimize(LayoutOnce("As_512"));
  state.SetItemsProcessed(state.iterations() * (4 + 8 * LAYOUT_MAX_OBJECTS));
}
BENCHMARK(BM_LayoutLoadIntact)->Unit(benchmark::kMicrosecond);

void BM_LayoutLoadCut(benchmark::State& state) {
  Folder();
  for (auto _ : state) benchmark::DoNotOptimize(LayoutOnce("As_30000"));
  state.SetItemsProcessed(state.iterations() * (4 + 8 * LAYOUT_MAX_OBJECTS));
}
BENCHMARK(BM_LayoutLoadCut)->Unit(benchmark::kMicrosecond);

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
