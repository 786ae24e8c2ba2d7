// libFuzzer target of the human system reader and the animation reader. The
// input is a whole file, header included: with the human system's magic it
// is read, its figures built and freed; otherwise it is read as one pose set.
// The kit's data/hmn/hmn.hmn and data/move/*.ban make a good corpus.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/datafile.h"
#include "core/fixedmath.h"
#include "tools/testing/modelexercise.h"
#include "world/figureanim.h"
#include "world/humans.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    BuildTrigTables();
    ResetIdentityFrame();
    ModelTextureLookup = ExerciseFindTexture;
    return true;
  }();
  (void)ready;
  DataFile stream;
  int version = 0;
  if (size < 8 || !stream.OpenMemory(data, nullptr, &version, size)) return 0;
  if (memcmp(data, "QZHSYS", 6) == 0) {
    HumanSystem h;
    if (HumanSystem::Read(&h, &stream, version)) HumanSystem::BuildFigures(&h);
    // Free takes whatever was read, a part of a damaged file included.
    h.loaded = 1;
    HumanSystem::Free(&h);
    return 0;
  }
  PoseSet set;
  set.Read(&stream, (int)(size % 70), version);
  return 0;
}
