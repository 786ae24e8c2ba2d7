// The AI driver's files: the learned-path file name and the driver file.
#include <gtest/gtest.h>

#include <string>

#include "core/datafile.h"
#include "net/sessionhelpers.h"
#include "platform/files.h"
#include "race/aidriver.h"
#include "race/tests/aipathfixture.h"
#include "state/gamestate.h"
#include "tools/testing/testutil.h"

namespace {

// Checks the names and contents of the files an AI driver saves and loads, and when saving is
// refused. The fixture creates the data folders inside a temporary folder, where the relative
// paths used by the tests end up. Tests set the driver's fields directly, call the save or load,
// then look at the disk and at the message lines. LessonState and CurrentLines are globals, so the
// tests set or clear them where a result depends on them.
class AiDriverFiles : public ::testing::Test, public AiPathTest {
 protected:
  TempFolder folder;
  AiDriverFiles() {
    SysCreateFolder("data");
    SysCreateFolder("data\\knw");
    SysCreateFolder("data\\drv");
  }
};

TEST_F(AiDriverFiles, KnowledgeFileNamesKeepOnlyLettersAndDigits) {
  char code[16] = {};
  // The expected names take the track's code from the program, so the cases cover just the driver,
  // car and level parts. A driver name without any letter or digit leaves its part empty, hence
  // the leading underscore of "_FZN_NEWBIE".
  TrackConfigCode(code);
  struct Case {
    const char* driver;
    const char* car;
    int level;
    const char* fields;
  } cases[] = {
      {"Ann-Marie 2", "GL Track.Spec", 4, "AnnMarie2_GLTrackSpec_PRO"},
      {"-/.. :!", "FZN", 0, "_FZN_NEWBIE"},
      {"Bob", "\\x\\", 2, "Bob_x_OK"},
  };
  for (const Case& c : cases) {
    AIDriver ai(c.level);
    snprintf(ai.driverName, sizeof ai.driverName, "%s", c.driver);
    snprintf(ai.carName, sizeof ai.carName, "%s", c.car);
    char name[128];
    ai.KnowledgeFileName(name);
    EXPECT_EQ(std::string(name), std::string("data\\knw\\") + code + "_" + c.fields + ".knw");
  }
}

TEST_F(AiDriverFiles, KnowledgeIsSavedOutsideLessonsOnly) {
  TrackPath path;
  MakePath(&path, 40, true, 8.0f, Oval);
  AIDriver ai(3);
  snprintf(ai.driverName, sizeof ai.driverName, "Cleo");
  snprintf(ai.carName, sizeof ai.carName, "SDN");
  BuildFreshLine(&path, &ai.pathInfo, 1.0f);
  char name[128];
  ai.KnowledgeFileName(name);
  // The refused save has to come first: after a successful one the file would exist and its
  // absence could prove nothing.
  LessonState = 1;
  ai.SaveKnowledge();
  EXPECT_FALSE(FileExists(name));
  LessonState = 0;
  ai.SaveKnowledge();
  EXPECT_TRUE(FileExists(name));
  EXPECT_FALSE(AiPathTest::Shown("Could not save KNW"));
}

TEST_F(AiDriverFiles, DriverFilesRoundTripAndUnsafeNamesWriteNothing) {
  AIDriver ai(1);
  snprintf(ai.driverName, sizeof ai.driverName, "Dora");
  ASSERT_EQ(SaveAIDriverFile(&ai), 1);
  std::vector<unsigned char> bytes = ReadWholeFile(folder.path() + "/data/drv/Dora.drv");
  // An 8-byte head, with the version in its last byte, and 20 bytes of data, all zero for this
  // driver.
  ASSERT_EQ(bytes.size(), 8u + 20u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "QZDRVR");
  EXPECT_EQ(bytes[7], 246);
  for (size_t i = 8; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0);
  EXPECT_EQ(ai.LoadDriverFile("data\\drv\\Dora.drv", nullptr), 1);

  for (const char* bad : {"../escape", "a\\b", "c:d", "..", ""}) {
    // Cleared for each name, so a message left from the previous one cannot satisfy the check.
    memset(CurrentLines, 0, sizeof CurrentLines);
    snprintf(ai.driverName, sizeof ai.driverName, "%s", bad);
    EXPECT_EQ(SaveAIDriverFile(&ai), 0) << bad;
    EXPECT_TRUE(AiPathTest::Shown("Could not save DRV")) << bad;
  }
  EXPECT_FALSE(FileExists("escape.drv"));
  // From data\drv, "../escape" would lead here.
  EXPECT_FALSE(FileExists("data\\escape.drv"));

  DataFile old;
  // Same magic and data length as a current file, so only the version, 196 instead of 246, can
  // cause the refusal.
  ASSERT_EQ(old.Create(nullptr, "data\\drv\\Old.drv", AI_DRIVER_MAGIC, 0, 196), 1);
  for (int i = 0; i < 5; ++i) old.WriteInt(0);
  ASSERT_EQ(old.Close(), 1);
  EXPECT_EQ(ai.LoadDriverFile("data\\drv\\Old.drv", nullptr), 0);
  EXPECT_TRUE(AiPathTest::Shown("Obsolete AI driver"));
}

}  // namespace
