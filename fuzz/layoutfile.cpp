// libFuzzer target of layout bodies and layout chunk packets: the first byte
// picks the form (a body of the current or the old record form, or a chunk
// packet of the input's own length); everything lands in a flat world that
// is emptied again after each input. Layout files written by the data kit
// make a good corpus.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/app.h"
#include "core/datafile.h"
#include "fuzz/fuzzworld.h"
#include "world/layout.h"
#include "world/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = MakeFlatFuzzWorld();
  CurrentWorld = world;
  if (size < 1) return 0;
  const int form = data[0] % 3;
  if (form == 2) {
    std::vector<uint8_t> packet(data + 1, data + size);   // exactly what arrived
    ReceiveLayoutChunk(packet.data(), (int)packet.size(), 1);
  } else {
    std::vector<uint8_t> file = {'Z', 'V', 'R', 'L', 'Y', 'T', 0, (uint8_t)(form ? 245 : 250)};
    file.insert(file.end(), data + 1, data + size);
    DataFile stream;
    int headerByte = 0, version = 0;
    if (stream.OpenMemory(file.data(), &headerByte, &version, file.size())) ReadLayoutBody(&stream, version, 0, 1);
  }
  if (world->layoutObjectCount > LAYOUT_MAX_OBJECTS || world->objectCount != 1 + world->layoutObjectCount) abort();
  RebuildLayoutMarkers(0);
  if (LayoutState.timingLineCount < 0 || LayoutState.timingLineCount > 4) abort();
  world->RemoveLayoutObjects();
  return 0;
}
