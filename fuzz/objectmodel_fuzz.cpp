// libFuzzer target of the object-model reader and the builders behind it.
// The input is a whole model file, header included; real models written by
// the data kit (data/veh/*.vob, data/hmn/helmet.qze) make a good corpus.
#include <cstddef>
#include <cstdint>

#include "core/fixedmath.h"
#include "tools/testing/modelexercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    BuildTrigTables();
    ResetIdentityFrame();
    return true;
  }();
  (void)ready;
  // The level and colour row asked for come from the size, so that a real
  // file seeds the corpus as it stands.
  int lod = (int)(size % 5) - 1;
  int row = (int)((size / 5) % 3) - 1;
  ExerciseModelBytes(data, size, lod, row);
  return 0;
}
