// Car definitions under any bytes: the reader refuses them or builds a car
// that releases cleanly, whether it reads the header only or the whole.
#include <cstddef>
#include <cstdint>

#include "core/datafile.h"
#include "core/fixedmath.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "vehicle/carloader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    BuildTrigTables();
    ResetIdentityFrame();
    InitCarClassTable();
    started = true;
  }
  if (size < 8) return 0;
  for (int headerOnly = 1; headerOnly >= 0; --headerOnly) {
    DataFile stream;
    int headerByte = 0, version = 0;
    if (!stream.OpenMemory(data, &headerByte, &version, size)) return 0;
    Car* car = new Car;
    ReadCarDefinition(car, &stream, version, "", 1, -1, 0, nullptr, 0, nullptr, 0, "FUZZ", headerOnly);
    car->Release();
    delete car;
  }
  return 0;
}
