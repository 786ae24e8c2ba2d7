// The data kit over a data folder that a user has been using: what is there
// stays, what is missing comes back, and a reset writes everything anew.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "tools/datakit/datakit.h"
#include "tools/testing/testutil.h"

namespace {

namespace fs = std::filesystem;

class KitOverUserData : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(WriteDefaultData(folder.path(), &error), 1) << error;
    radio = folder.path() + "/data/ogg/radio.rad";
    skin = folder.path() + "/data/skins/HEL_DEFAULT.jpg";
    waveInfo = folder.path() + "/data/misc/wave.inf";
    originalRadio = ReadWholeFile(radio);
    originalSkin = ReadWholeFile(skin);
    originalWaveInfo = ReadWholeFile(waveInfo);
    ASSERT_FALSE(originalRadio.empty());
    ASSERT_FALSE(originalWaveInfo.empty());
    // The user saves a channel list, paints the helmet, loses wave.inf and a
    // whole folder.
    WriteWholeFile(radio, edited);
    WriteWholeFile(skin, edited);
    fs::remove(waveInfo);
    fs::remove_all(folder.path() + "/data/veh");
  }
  int RunKit(const std::string& arguments) {
    std::string command = "'" + std::string(ZVR_BINARY_DIR) + "/zvr-datakit' " + arguments + " >/dev/null 2>&1";
    int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void ExpectOnlyTheMissingWritten() {
    EXPECT_EQ(ReadWholeFile(radio), edited);
    EXPECT_EQ(ReadWholeFile(skin), edited);
    EXPECT_EQ(ReadWholeFile(waveInfo), originalWaveInfo);
    EXPECT_TRUE(fs::exists(folder.path() + "/data/veh/G3.vob"));
    // Nothing of the kit's own work is left beside the data folder.
    for (const auto& entry : fs::directory_iterator(folder.path()))
      EXPECT_EQ(entry.path().filename(), "data") << entry.path();
  }
  TempFolder folder;
  std::string radio, skin, waveInfo;
  std::vector<unsigned char> originalRadio, originalSkin, originalWaveInfo;
  const std::vector<unsigned char> edited = {'m', 'i', 'n', 'e'};
};

TEST_F(KitOverUserData, WritesOnlyWhatIsMissing) {
  std::string error;
  ASSERT_EQ(WriteDefaultData(folder.path(), &error), 1) << error;
  ExpectOnlyTheMissingWritten();
  ASSERT_EQ(WriteDefaultData(folder.path(), &error, KIT_REWRITE_ALL), 1) << error;
  EXPECT_EQ(ReadWholeFile(radio), originalRadio);
  EXPECT_EQ(ReadWholeFile(skin), originalSkin);
}

TEST_F(KitOverUserData, ProgramRunTwiceKeepsTheUsersFilesAndResetsOnRequest) {
  ASSERT_EQ(RunKit("'" + folder.path() + "'"), 0);
  ASSERT_EQ(RunKit("'" + folder.path() + "'"), 0);
  ExpectOnlyTheMissingWritten();
  ASSERT_EQ(RunKit("--reset '" + folder.path() + "'"), 0);
  EXPECT_EQ(ReadWholeFile(radio), originalRadio);
  EXPECT_EQ(ReadWholeFile(skin), originalSkin);
  EXPECT_EQ(RunKit(""), 2);
  EXPECT_EQ(RunKit("--everything '" + folder.path() + "'"), 2);
}

}  // namespace
