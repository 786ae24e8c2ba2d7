// The AI names and quick messages through the program: damaged files are
// read at start-up without harm.
#include <gtest/gtest.h>

#include <signal.h>

#include "race/ainames.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"

namespace {

TEST(AiNamesProcess, AHostStartsOnACutShortNameFileAndOldQuickMessages) {
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteTestKit(folder.path(), &error), 1) << error;
  ResetAiNames();
  ASSERT_TRUE(SaveAiNames("data\\misc\\drv.nam"));
  std::vector<unsigned char> names = ReadWholeFile("data/misc/drv.nam");
  names[8] = 200;   // a count of 200 in a file that holds fewer entries
  names.resize(12 + 5 * 36 + 7);
  WriteWholeFile("data/misc/drv.nam", names);
  LoadQuickMessages("data\\misc\\none.msg");
  ASSERT_TRUE(SaveQuickMessages("data\\misc\\fkeys.msg"));
  std::vector<unsigned char> messages = ReadWholeFile("data/misc/fkeys.msg");
  messages[7] = 247;
  WriteWholeFile("data/misc/fkeys.msg", messages);

  ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=invisible", "/port=0"},
                 {"ZVR_MASTER_ADDRESS=127.0.0.1:1"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Log() << zvr.Stderr();
}

}  // namespace
