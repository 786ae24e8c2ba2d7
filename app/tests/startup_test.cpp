// The program as a user starts it: a dedicated host without a window on the
// default data folder.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstring>

#include "tools/datakit/datakit.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"

namespace {

std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(WriteTestKit(folder.path(), &error), 1) << error;
  }
  TempFolder folder;
};

TEST_F(StartupTest, InvisibleHostStartsIdlesAndEndsOnSigterm) {
  ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=invisible"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
  // It idles in its main loop until asked to quit.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(zvr.Running());
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0);

  std::string log = zvr.Log();
  const char* stages[] = {"ZVR : 0.5P5", "timer resolution 1 ms", "read config", "get command line",
                          "load bans", "load font", "create english file", "initialisations", "tables",
                          "init controllers", "default light map", "load objects", "start intro",
                          "end of initialisation", "shutting down", "save config", "EXIT"};
  size_t at = 0;
  for (const char* stage : stages) {
    size_t found = log.find(std::string(stage) + "\r\n", at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << stage << "\n" << log;
    at = found;
  }
  EXPECT_EQ(log.rfind("ZVR : 0.5P5", 0), 0u);  // deb.log starts anew
  // Settings are written back.
  std::string cfg = ReadTextFile(folder.path() + "/cfg.txt");
  EXPECT_NE(cfg.find("Version 0.5P5\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(folder.path() + "/data/language/English.txt"));
}

// As a user starts it on a machine without a display: no video system, no
// code pages (there is no font), and the user's own settings stay theirs.
TEST_F(StartupTest, InvisibleHostNeedsNoDisplayAndKeepsTheUsersSettings) {
  WriteWholeFile(folder.path() + "/cfg.txt", Bytes("Start Windowed 0\nEd Char Size 2\nGame Pass secret\n"));
  ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=invisible", "/cars=VRS"},
                 {"SDL_VIDEODRIVER=", "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0);
  EXPECT_EQ(zvr.Log().find("codepage"), std::string::npos) << zvr.Log();
  EXPECT_EQ(zvr.Stderr(), "");

  std::string cfg = ReadTextFile(folder.path() + "/cfg.txt");
  for (const char* line : {"\nStart Windowed 0\n", "\nEd Char Size 2\n",
                           // what the command line sets on purpose stays
                           "\nGame Pass \n", "\nGame Name Test\n", "\nMP Rules 4\n"})
    EXPECT_NE(cfg.find(line), std::string::npos) << line << cfg;
}

// The user's calibration outlives runs that never read it: a dedicated host,
// and a normal start with no controller attached.
TEST_F(StartupTest, CalibrationSurvivesRunsThatNeverReadIt) {
  std::vector<unsigned char> custom(12 + 256, 0);
  memcpy(custom.data(), "QZCALI", 6);
  custom[7] = 246;
  custom[8] = 1;
  for (size_t i = 12; i < custom.size(); ++i) custom[i] = (unsigned char)(i * 13);
  const std::string path = folder.path() + "/data/misc/cfg.clb";
  WriteWholeFile(path, custom);
  const std::vector<std::string> runs[] = {{"/host=Test", "/dedicated=invisible"}, {}};
  for (const std::vector<std::string>& arguments : runs) {
    std::filesystem::remove(folder.path() + "/deb.log");   // the last run's
    ZvrProcess zvr(folder.path(), arguments);
    ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
    zvr.Signal(SIGTERM);
    EXPECT_EQ(zvr.Wait(), 0) << zvr.Log() << zvr.Stderr();
    ASSERT_TRUE(zvr.WaitForLog("save calibrations", 100)) << zvr.Log();
    EXPECT_EQ(zvr.Log().find("preinit d3d") != std::string::npos, arguments.empty()) << zvr.Log();
    EXPECT_EQ(ReadWholeFile(path), custom) << arguments.size();
  }
}

TEST_F(StartupTest, SigintQuitsToo) {
  ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=invisible"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log();
  zvr.Signal(SIGINT);
  EXPECT_EQ(zvr.Wait(), 0);
  EXPECT_TRUE(zvr.WaitForLog("EXIT", 100));
}

TEST_F(StartupTest, MissingDefaultSkinEndsStartUp) {
  std::filesystem::remove(folder.path() + "/data/skins/GTL_DEFAULT.jpg");
  ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=invisible"});
  EXPECT_NE(zvr.Wait(), 0);
  const std::string message = "Could not open file : data\\skins\\GTL_DEFAULT.jpg";
  std::string log = zvr.Log();
  ASSERT_GE(log.size(), message.size() + 2);
  EXPECT_EQ(log.substr(log.size() - message.size() - 2), message + "\r\n");
  EXPECT_NE(zvr.Stderr().find(message), std::string::npos);
  EXPECT_EQ(log.find("end of initialisation"), std::string::npos);
}

TEST_F(StartupTest, RefusedCommandLineEndsStartUpWithTheParsersMessage) {
  ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=sometimes"});
  EXPECT_NE(zvr.Wait(), 0);
  EXPECT_NE(zvr.Log().find("Unknown dedicated option"), std::string::npos);
  // On stderr the message says whose it is.
  EXPECT_EQ(zvr.Stderr().rfind("zvr: Unknown dedicated option", 0), 0u) << zvr.Stderr();
}

// A body model that is missing or damaged (its counts all 65535) stops the
// program with the file's name and how to write the default data anew.
TEST_F(StartupTest, MissingOrDamagedBodyModelEndsStartUpNamingTheFileAndTheReset) {
  struct Case {
    bool damaged;
    const char* message;
  };
  for (const Case& c : {Case{true, "Damaged object model : data\\veh\\G3.vob"},
                        Case{false, "Could not open file : data\\veh\\G3.vob"}}) {
    SCOPED_TRACE(c.message);
    const std::string model = folder.path() + "/data/veh/G3.vob";
    if (c.damaged) {
      std::vector<unsigned char> bytes = ReadWholeFile(model);
      ASSERT_GT(bytes.size(), 72u);
      std::fill(bytes.begin() + 8, bytes.begin() + 72, 0xFF);
      WriteWholeFile(model, bytes);
    } else {
      std::filesystem::remove(model);
    }
    ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=invisible"});
    EXPECT_NE(zvr.Wait(), 0);
    const std::string log = zvr.Log();
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_NE(log.find("scripts/run.sh --reset-data"), std::string::npos) << log;
    EXPECT_NE(zvr.Stderr().find("--reset-data"), std::string::npos);
    EXPECT_EQ(log.find("end of initialisation"), std::string::npos);
  }
}

}  // namespace
