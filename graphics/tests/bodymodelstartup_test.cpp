// Start-up reads the real body models at "load objects"; a damaged one ends
// it with a message that says so.
#include <gtest/gtest.h>

#include "tools/datakit/datakit.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"

namespace {

TEST(BodyModelStartupTest, DamagedBodyModelEndsStartUp) {
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteTestKit(folder.path(), &error), 1) << error;
  std::vector<unsigned char> bytes = ReadWholeFile(folder.path() + "/data/veh/F8.vob");
  bytes.resize(bytes.size() / 2);
  WriteWholeFile(folder.path() + "/data/veh/F8.vob", bytes);
  ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=invisible"});
  EXPECT_NE(zvr.Wait(), 0);
  std::string log = zvr.Log();
  size_t loading = log.find("load objects");
  ASSERT_NE(loading, std::string::npos) << log;
  EXPECT_NE(log.find("Damaged object model : data\\veh\\F8.vob", loading), std::string::npos) << log;
  EXPECT_EQ(log.find("end of initialisation"), std::string::npos);
}

}  // namespace
