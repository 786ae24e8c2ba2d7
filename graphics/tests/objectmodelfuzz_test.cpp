// Damaged copies of real body models, truncated and with bits flipped, go
// through the reader and every accepted one through binding, building and
// the hull: nothing may crash, overrun or hang (the sanitizers watch).
#include <gtest/gtest.h>

#include "core/cartables.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/modelexercise.h"
#include "graphics/tests/modelfixtures.h"

namespace {

using ObjectModelFuzzTest = ModelTest;

TEST_F(ObjectModelFuzzTest, DamagedBodyModelsAreRefusedOrBuildSafely) {
  uint32_t seed = 12345;
  auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
  int accepted = 0, refused = 0;
  for (int body : {0, 5, 10}) {
    NodePtr made(MakeBodyModel(body));
    ASSERT_EQ(WriteObjectModel("data/veh/fuzz.vob", *made), 1);
    const std::vector<unsigned char> good = ReadWholeFile("data/veh/fuzz.vob");
    ASSERT_EQ(ExerciseModelBytes(good.data(), good.size(), 0, 0), 1);
    for (int round = 0; round < 150; ++round) {
      std::vector<unsigned char> bad = good;
      switch (next() % 3) {
        case 0:
          bad.resize(8 + next() % (bad.size() - 8));
          break;
        case 1:
          for (int flips = 1 + next() % 4; flips > 0; --flips) bad[8 + next() % (bad.size() - 8)] ^= (uint8_t)(1u << (next() % 8));
          break;
        default: {
          // A count or index turned large.
          size_t at = 8 + next() % (bad.size() - 9);
          bad[at] = (uint8_t)next();
          bad[at + 1] = (uint8_t)(0x80 | next());
          break;
        }
      }
      int lod = (int)(next() % 5) - 1, row = (int)(next() % 3) - 1;
      if (ExerciseModelBytes(bad.data(), bad.size(), lod, row))
        ++accepted;
      else
        ++refused;
    }
  }
  // Both outcomes are met: the test reaches the builders with damage in them.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
