/*
 * Exercises the user name cache against a real usr.bin: growth at full capacity, sorting, search,
 * cut names, failed saves and record counts that do not fit the file. The cases share the global
 * UserNameCache, so each one loads it before looking at it and TearDown frees it. Reading back
 * after FreeUserNames shows that the names came from the file and not from memory.
 */
#include "core/usernames.h"

#include <gtest/gtest.h>

#include <string>

#include "core/datafile.h"
#include "tools/testing/testutil.h"

namespace {

class UserNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories("data/misc"); }
  void TearDown() override { FreeUserNames(); }
  static void AddNames(int n) {
    // Descending ids: every insertion goes to the front.
    for (int i = n; i >= 1; --i) AddUserName(i * 10, ("user" + std::to_string(i)).c_str());
  }
  TempFolder folder;
};

TEST_F(UserNamesTest, SixtyFourNamesAreWrittenAndLeaveRoomForMore) {
  LoadUserNames();
  EXPECT_EQ(UserNameCache.capacity, 64);
  AddNames(64);
  EXPECT_EQ(UserNameCache.count, 64);
  // The 64th name fills the table, which is then saved and loaded again: 64 records plus 64 free
  // ones make 128.
  EXPECT_EQ(UserNameCache.capacity, 128);
  auto bytes = ReadWholeFile("data/misc/usr.bin");
  ASSERT_EQ(bytes.size(), 8u + 8u + 64u * 32u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), std::string("ZVRUSR\0\0", 8));

  // It reads back sorted, and the ids are found.
  FreeUserNames();
  LoadUserNames();
  ASSERT_EQ(UserNameCache.count, 64);
  for (int i = 1; i < 64; ++i) EXPECT_LT(UserNameCache.records[i - 1].userId, UserNameCache.records[i].userId);
  ASSERT_NE(FindUserName(370), nullptr);
  EXPECT_STREQ(FindUserName(370)->name, "user37");
  EXPECT_EQ(FindUserName(375), nullptr);

  // Nothing added: closing the lobby writes nothing.
  std::filesystem::remove("data/misc/usr.bin");
  // Loading cleared the changed mark, so this returns 1 without a write; the file was removed so
  // that a write would show.
  EXPECT_EQ(SaveUserNames(), 1);
  EXPECT_FALSE(std::filesystem::exists("data/misc/usr.bin"));
}

TEST_F(UserNamesTest, EqualIdsAndLongNames) {
  LoadUserNames();
  AddUserName(5, "first");
  AddUserName(5, "second");
  AddUserName(1, "a name much longer than twenty-three");
  ASSERT_EQ(UserNameCache.count, 3);
  EXPECT_STREQ(UserNameCache.records[0].name, "a name much longer than");
  EXPECT_STREQ(UserNameCache.records[1].name, "first");
  EXPECT_STREQ(UserNameCache.records[2].name, "second");
}

TEST_F(UserNamesTest, FailedSaveLosesNoNames) {
  // The save that the 64th name triggers fails here, so room for 128 has to be made in memory
  // before the last six names are added.
  std::filesystem::remove_all("data");   // nowhere to write
  LoadUserNames();
  AddNames(70);
  EXPECT_EQ(UserNameCache.count, 70);
  for (int i = 1; i <= 70; ++i) EXPECT_NE(FindUserName(i * 10), nullptr) << i;
  EXPECT_EQ(SaveUserNames(), 0);
  std::filesystem::create_directories("data/misc");
  EXPECT_EQ(SaveUserNames(), 1);
  FreeUserNames();
  LoadUserNames();
  EXPECT_EQ(UserNameCache.count, 70);
}

TEST_F(UserNamesTest, CountsTheFileCannotHold) {
  // A count of 1000 is cut to the 2 records present, -5 becomes 0, and 1 leaves the other two
  // records unread.
  struct Case {
    int count;
    int records;
    int loaded;
  } cases[] = {{1000, 2, 2}, {-5, 2, 0}, {1, 3, 1}};
  for (const Case& c : cases) {
    {
      DataFile f;
      ASSERT_EQ(f.Create(nullptr, "data\\misc\\usr.bin", "ZVRUSR", 0, 0), 1);
      f.WriteInt(c.count);
      f.WriteInt(0);
      for (int i = 0; i < c.records; ++i) {
        f.WriteInt(i + 1);
        f.WriteInt(0);
        f.WriteText("name", 24);
      }
      ASSERT_EQ(f.Close(), 1);
    }
    LoadUserNames();
    EXPECT_EQ(UserNameCache.count, c.loaded) << c.count;
    EXPECT_EQ(UserNameCache.capacity, c.loaded + 64) << c.count;
  }
}

}  // namespace
