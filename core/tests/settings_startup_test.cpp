// Settings and language as the running program meets them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include "tools/datakit/datakit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"

namespace {

TEST(SettingsStartup, GermanLocaleLoadsDeutschAndKeepsTheChoice) {
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteDefaultData(folder.path(), &error), 1) << error;
  std::string deutsch = "3a_stop_btn Anhalten und warten\r\n3a_exit_btn Ende\r\n";
  WriteWholeFile(folder.path() + "/data/language/Deutsch.txt",
                 std::vector<unsigned char>(deutsch.begin(), deutsch.end()));

  ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=invisible"}, {"LC_ALL=de_DE.UTF-8"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0);

  std::string log = zvr.Log();
  size_t load = log.find("load language\r\n");
  ASSERT_NE(load, std::string::npos) << log;
  // The too-long wording shows the file was read, after English.txt.
  size_t tooLong = log.find("Too long : 3a_stop_btn (by 4)\r\n");
  ASSERT_NE(tooLong, std::string::npos) << log;
  EXPECT_GT(tooLong, load);
  EXPECT_LT(log.find("create english file\r\n"), load);
  EXPECT_TRUE(std::filesystem::exists(folder.path() + "/data/language/English.txt"));

  std::string cfg = ReadTextFile(folder.path() + "/cfg.txt");
  EXPECT_NE(cfg.find("\nTranslation Deutsch\n"), std::string::npos);
  EXPECT_NE(cfg.find("\nGame Name Test\n"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat((folder.path() + "/cfg.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
