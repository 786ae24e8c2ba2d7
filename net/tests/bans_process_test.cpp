// The ban file through the program: written at shutdown, ended bans dropped.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>

#include "tools/datakit/datakit.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"

namespace {

// Runs a host as a separate process in a temporary test kit and compares the ban file it leaves,
// byte for byte. A test prepares the file, calls RunHost, then reads the file back. RunHost waits
// for the end of initialisation before it sends SIGTERM, and expects exit code 0. The Put helpers
// build the file's bytes, numbers low byte first.
class BansProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(WriteTestKit(folder.path(), &error), 1) << error;
  }
  void RunHost() {
    // A master address that answers nothing at once, so no name is looked up.
    ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=invisible", "/port=0"},
                   {"ZVR_MASTER_ADDRESS=127.0.0.1:1"});
    ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
    zvr.Signal(SIGTERM);
    EXPECT_EQ(zvr.Wait(), 0) << zvr.Log() << zvr.Stderr();
    EXPECT_NE(zvr.Log().find("load bans"), std::string::npos);
  }
  std::string Path() { return folder.path() + "/data/misc/bans.ban"; }
  TempFolder folder;
};

void PutU32(std::vector<unsigned char>* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back((unsigned char)(v >> (8 * i)));
}

void PutNameBan(std::vector<unsigned char>* b, const char* name, uint64_t time, uint32_t hours) {
  unsigned char field[24] = {};
  memcpy(field, name, strlen(name));
  b->insert(b->end(), field, field + 24);
  PutU32(b, (uint32_t)time);
  PutU32(b, (uint32_t)(time >> 32));
  PutU32(b, hours);
  PutU32(b, 0);
}

uint64_t NowFileTime() {
  // Unix time counts seconds from 1970, file time 100 ns units from 1601: add the seconds between
  // the two, then multiply by ten million.
  return ((uint64_t)time(nullptr) + 11644473600ull) * 10000000ull;
}

TEST_F(BansProcessTest, AHostWithoutBansLeavesAnEmptyFile) {
  std::filesystem::remove(Path());
  RunHost();
  std::vector<unsigned char> expected = {'Z', 'V', 'R', 'B', 'A', 'N', 0, 246, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ReadWholeFile(Path()), expected);
}

TEST_F(BansProcessTest, EndedBansAreNotSavedBack) {
  const uint64_t hour = 36000000000ull;
  std::vector<unsigned char> file = {'Z', 'V', 'R', 'B', 'A', 'N', 0, 246};
  PutU32(&file, 0);
  PutU32(&file, 2);
  // Started 30 hours ago for 24, so it ended 6 hours ago; the next one has 47 of its 48 hours
  // left.
  PutNameBan(&file, "gone", NowFileTime() - 30 * hour, 24);
  PutNameBan(&file, "stays", NowFileTime() - hour, 48);
  WriteWholeFile(Path(), file);
  RunHost();
  std::vector<unsigned char> expected = {'Z', 'V', 'R', 'B', 'A', 'N', 0, 246};
  PutU32(&expected, 0);
  PutU32(&expected, 1);
  // Skips 16 bytes of header and counts and the 40 bytes of the first ban, so the second must come
  // back unchanged.
  expected.insert(expected.end(), file.begin() + 16 + 40, file.end());
  EXPECT_EQ(ReadWholeFile(Path()), expected);
}

}  // namespace
