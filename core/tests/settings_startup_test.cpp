// Settings and language as the running program meets them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include "tools/datakit/datakit.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"

namespace {

// cfg.txt names no translation, so the choice of Deutsch has to come from LC_ALL=de_DE.UTF-8 in
// the program's environment. The test follows that choice from the log to the rewritten cfg.txt.
TEST(SettingsStartup, GermanLocaleLoadsDeutschAndKeepsTheChoice) {
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteTestKit(folder.path(), &error), 1) << error;
  // An entry is an 11-character key, a space and the wording. The first wording has 19 characters
  // against a limit of 16 that counts the terminating zero, so the excess reported below is 19 -
  // 16 + 1 = 4.
  std::string deutsch = "3a_stop_btn Anhalten und warten\r\n3a_exit_btn Ende\r\n";
  WriteWholeFile(folder.path() + "/data/language/Deutsch.txt",
                 std::vector<unsigned char>(deutsch.begin(), deutsch.end()));
  // The refusal is a message line: it reaches deb.log with "Log Messages " on.
  std::string settings = "Log Messages 1\n";
  WriteWholeFile(folder.path() + "/cfg.txt", std::vector<unsigned char>(settings.begin(), settings.end()));

  ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=invisible"}, {"LC_ALL=de_DE.UTF-8"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0);

  std::string log = zvr.Log();
  size_t load = log.find("load language\r\n");
  ASSERT_NE(load, std::string::npos) << log;
  // The too-long wording shows the file was read, after English.txt.
  size_t tooLong = log.find("Too long : 3a_stop_btn (by 4)\r\n");
  // npos is the largest size_t and would pass the greater-than check below, so the line has to be
  // proved present first. The less-than check after it needs no such guard, as npos fails it.
  ASSERT_NE(tooLong, std::string::npos) << log;
  EXPECT_GT(tooLong, load);
  EXPECT_LT(log.find("create english file\r\n"), load);
  EXPECT_TRUE(std::filesystem::exists(folder.path() + "/data/language/English.txt"));

  std::string cfg = ReadTextFile(folder.path() + "/cfg.txt");
  // The newlines on both sides make this match a whole line, so a longer value does not count.
  EXPECT_NE(cfg.find("\nTranslation Deutsch\n"), std::string::npos);
  EXPECT_NE(cfg.find("\nGame Name Test\n"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat((folder.path() + "/cfg.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

class RunningProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(WriteTestKit(folder.path(), &error), 1) << error;
  }
  void WriteText(const std::string& name, const std::string& text) {
    WriteWholeFile(folder.path() + "/" + name, std::vector<unsigned char>(text.begin(), text.end()));
  }
  // Runs zvr until its initialisation ends, then asks it to quit; its cfg.txt.
  std::string RunAndQuit(const std::vector<std::string>& arguments) {
    ZvrProcess zvr(folder.path(), arguments);
    // ASSERT_TRUE cannot stand here: it returns without a value, and this method returns a string.
    EXPECT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
    zvr.Signal(SIGTERM);
    EXPECT_EQ(zvr.Wait(), 0);
    // cfg.txt is read after Wait, when the process has ended and can write no more.
    return ReadTextFile(folder.path() + "/cfg.txt");
  }
  TempFolder folder;
};

TEST_F(RunningProgram, CommandLineOptionsReachTheSettings) {
  // /maxguests=7 is expected as Max Conns 8, one more than the guests, and /usemaster=no as 0.
  std::string cfg = RunAndQuit({"/host=Test", "/dedicated=invisible", "/port=63010", "/maxguests=7", "/cars=ROAD",
                                "/usemaster=no", "/pps=5"});
  for (const char* line : {"\nGame Name Test\n", "\nGame Port 63010\n", "\nMax Conns 8\n", "\nMP Rules 1919\n",
                           "\nConn To Master 0\n", "\nPacks Per Sec 5\n"})
    EXPECT_NE(cfg.find(line), std::string::npos) << line << cfg;
}

TEST_F(RunningProgram, OptionFileInTheWorkingFolder) {
  // The name holds a blank and is followed by a comment, yet only From File may be stored. The
  // second line joins two options without a blank, so the slash has to end the value before it.
  WriteText("dedi.txt", "/host=From File //a dedicated host\n/dedicated=invisible/port=63011\n");
  std::string cfg = RunAndQuit({"/cfg=dedi.txt"});
  EXPECT_NE(cfg.find("\nGame Name From File\n"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("\nGame Port 63011\n"), std::string::npos) << cfg;
}

TEST_F(RunningProgram, DamagedProfileSurvivesAnExit) {
  WriteText("cfg.txt", "Ply Name Racer\n");
  // Twelve bytes that begin like a profile but fall far short of the 676 of a saved one.
  std::vector<unsigned char> damaged = {'Z', 'V', 'R', 'P', 'L', 'Y', 0, 9, 1, 2, 3, 4};
  WriteWholeFile(folder.path() + "/data/misc/Racer.ply", damaged);
  RunAndQuit({"/host=Test", "/dedicated=invisible"});
  EXPECT_EQ(ReadWholeFile(folder.path() + "/data/misc/Racer.ply.bad"), damaged);
  EXPECT_EQ(ReadWholeFile(folder.path() + "/data/misc/Racer.ply").size(), 676u);   // the defaults, saved at exit
}

}  // namespace
