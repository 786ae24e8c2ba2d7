// Track loads on the real program as a dedicated host (no window): a world
// file cut short is refused with its message and no track is reported
// loaded; a layout of far more objects than a world takes is cut to the
// limit with a message, and the load ends as soon as an intact one does.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/datakit/datakit.h"
#include "tools/testing/testkit.h"
#include "tools/testing/freeport.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"

namespace {

class TrackLoadProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(WriteTestKit(folder_.path(), &error), 1) << error;
    const std::string settings = "Log Messages 1\n";
    WriteWholeFile(folder_.path() + "/cfg.txt", std::vector<unsigned char>(settings.begin(), settings.end()));
  }

  // A dedicated host of the track in the test's folder.
  std::unique_ptr<ZvrProcess> Host(const std::string& track) {
    return std::make_unique<ZvrProcess>(
        folder_.path(),
        std::vector<std::string>{"/host=Test", "/dedicated=invisible", "/usemaster=no", "/ip=127.0.0.1",
                                 "/port=" + std::to_string(FreePort()), "/track=" + track},
        std::vector<std::string>{"ZVR_MASTER_ADDRESS=127.0.0.1:1"});
  }

  // The host's time from its start to the end of its track load.
  double LoadSeconds(const std::string& track, int timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    auto host = Host(track);
    if (!host->WaitForLog("Track loaded", timeoutMs)) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  TempFolder folder_;
};

TEST_F(TrackLoadProcess, AWorldFileCutShortIsRefusedAndNoTrackIsLoaded) {
  const std::string path = folder_.path() + "/data/wld/Bramwell.wld";
  std::vector<unsigned char> file = ReadWholeFile(path);
  ASSERT_GT(file.size(), 100000u);
  file.resize(file.size() * 2 / 5);
  WriteWholeFile(path, file);
  auto host = Host("Bramwell");
  ASSERT_TRUE(host->WaitForLog("Corrupted file data\\wld\\Bramwell.wld", 120000)) << host->Log() << host->Stderr();
  EXPECT_TRUE(host->Running());
  EXPECT_EQ(host->Log().find("Track loaded"), std::string::npos) << host->Log();
}

TEST_F(TrackLoadProcess, ALayoutOfThirtyThousandObjectsIsCutAndLoadsAsFastAsAnIntactOne) {
  const double intact = LoadSeconds("Ashgrove", 120000);
  ASSERT_GT(intact, 0.0) << "the intact track never loaded";

  // The kit's cones repeated to 30,000 records, as the newest layout of the
  // configuration (the one the host sends with its track).
  const std::string layouts = folder_.path() + "/data/layout/";
  std::vector<unsigned char> cones = ReadWholeFile(layouts + "AS1_cones.lyt");
  ASSERT_GT(cones.size(), 20u);
  const size_t records = (cones.size() - 12) / 8;
  ASSERT_GT(records, 0u);
  constexpr int COUNT = 30000;
  std::vector<unsigned char> many(cones.begin(), cones.begin() + 12);
  many[8] = COUNT & 0xFF;
  many[9] = COUNT >> 8;
  for (int i = 0; i < COUNT; ++i) {
    const size_t at = 12 + 8 * (i % records);
    many.insert(many.end(), cones.begin() + (long)at, cones.begin() + (long)at + 8);
  }
  WriteWholeFile(layouts + "AS1_many.lyt", many);
  std::filesystem::last_write_time(layouts + "AS1_many.lyt",
                                   std::filesystem::last_write_time(layouts + "AS1_cones.lyt") + std::chrono::hours(1));
  std::filesystem::remove(folder_.path() + "/deb.log");

  // A load that waited out every chunk of 30,000 objects took minutes.
  const double timeout = 2.0 * intact + 10.0;
  const double cut = LoadSeconds("Ashgrove", (int)(timeout * 1000.0));
  const std::string log = ReadTextFile(folder_.path() + "/deb.log");
  EXPECT_GT(cut, 0.0) << "no \"Track loaded\" within " << timeout << " s (intact: " << intact << " s)\n" << log;
  EXPECT_NE(log.find("data\\layout\\AS1_many.lyt 30000 objects - only the first 512 are placed"), std::string::npos)
      << log;
}

}  // namespace
