// Linked into every fuzz target (around its LLVMFuzzerTestOneInput) so that
// scripts/fuzzcheck.sh can see a finding kept: with ZVR_FUZZ_ABORT_ON set,
// an input equal to its text aborts after the target has run it, in the
// working folder the target runs its inputs in (its fuzz folder, when it has
// one), as a finding of the target itself would. Unset, it changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzzfolder.h"

extern "C" int __real_LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int __wrap_LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const probe = getenv("ZVR_FUZZ_ABORT_ON");
  const int result = __real_LLVMFuzzerTestOneInput(data, size);
  if (probe && size == strlen(probe) && memcmp(data, probe, size) == 0) {
    if (!FuzzFolderPath().empty()) {
      FuzzFolderScope inFolder;
      abort();
    }
    abort();
  }
  return result;
}
