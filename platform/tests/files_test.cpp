/*
 * Exercises the file services that take backslash paths in any letter case, and checks them
 * against real files on disk. Each test that touches files creates a TempFolder first and then
 * works with relative paths, so the files made by one test are not seen by another. The wildcard
 * and clock checks are pure calculations.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tools/testing/testutil.h"

namespace {

TEST(Files, PathsResolveWithoutCase) {
  TempFolder folder;
  std::filesystem::create_directories("Data/Skins");
  WriteWholeFile("Data/Skins/ABC_Default.JPG", {1});
  EXPECT_EQ(SysResolvePath("data\\skins\\abc_default.jpg"), "Data/Skins/ABC_Default.JPG");
  // A missing last component keeps its spelling, so it can be created.
  EXPECT_EQ(SysResolvePath("data\\skins\\New.jpg"), "Data/Skins/New.jpg");
  FILE* f = SysOpenFile("DATA\\SKINS\\abc_default.jpg", "rb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  // A folder does not open as a file.
  EXPECT_EQ(SysOpenFile("data\\skins", "rb"), nullptr);
}

TEST(Files, WildcardListingIsSortedWithoutCase) {
  TempFolder folder;
  // A folder whose name also fits *.lyt: the plain listing must leave it out (four names), and the
  // one that asks for folders counts it (five).
  std::filesystem::create_directories("lyt/sub.lyt");
  for (const char* name : {"b.lyt", "A.lyt", "c.LYT", "d.txt", "ab.lyt"}) WriteWholeFile(std::string("lyt/") + name, {1});
  std::vector<std::string> expected = {"A.lyt", "ab.lyt", "b.lyt", "c.LYT"};
  EXPECT_EQ(SysListFiles("LYT\\*.lyt"), expected);
  // A question mark takes exactly one character, so A.lyt, b.lyt and c.LYT fit and ab.lyt does
  // not.
  EXPECT_EQ(SysListFiles("lyt\\?.lyt").size(), 3u);
  EXPECT_EQ(SysListFiles("lyt\\*.lyt", true).size(), 5u);  // with the folder
  EXPECT_TRUE(SysListFiles("none\\*.*").empty());
  // The pattern must cover the whole name, so *.spr refuses x.spr.bak, and *.* needs a real dot.
  // Letter case is ignored.
  struct { const char* pattern; const char* name; bool match; } cases[] = {
      {"*", "", true},       {"*.*", "abc", false},   {"a*c", "abbbc", true},
      {"a?c", "ac", false},  {"*X*", "abxcd", true},  {"*.spr", "x.spr.bak", false}};
  for (auto c : cases) EXPECT_EQ(SysWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Files, MinutesSince1601) {
  EXPECT_EQ(SysUnixToMinutes1601(0), 194074560u);  // 11644473600 s / 60
  // Seconds short of a full minute are dropped: 59 still reads as minute 0 and 60 adds one.
  EXPECT_EQ(SysUnixToMinutes1601(59), 194074560u);
  EXPECT_EQ(SysUnixToMinutes1601(60), 194074561u);
}

TEST(Files, RenameDeleteAndAtomicWrite) {
  TempFolder folder;
  ASSERT_EQ(SysCreateFolder("data"), 1);
  // A folder that already exists counts as success.
  EXPECT_EQ(SysCreateFolder("data"), 1);
  ASSERT_EQ(SysWriteFileAtomic("data\\a.txt", "one", 3), 1);
  ASSERT_EQ(SysWriteFileAtomic("DATA\\A.TXT", "two", 3), 1);  // replaces through the found name
  EXPECT_EQ(ReadTextFile("data/a.txt"), "two");
  // One entry also shows that the second write made no separate A.TXT beside a.txt.
  EXPECT_EQ(SysListFiles("data\\*").size(), 1u);  // no temporary left behind
  WriteWholeFile("data/b.txt", {'b'});
  // Cleared so that the EEXIST below can only come from the rename.
  errno = 0;
  EXPECT_EQ(SysRenameFile("data\\a.txt", "data\\b.txt"), 0);  // never replaces
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadTextFile("data/b.txt"), "b");
  EXPECT_EQ(SysDeleteFile("data\\B.txt"), 1);
  EXPECT_EQ(SysDeleteFile("data\\B.txt"), 0);
  EXPECT_EQ(SysRenameFile("data\\a.txt", "data\\c.txt"), 1);
  EXPECT_EQ(ReadTextFile("data/c.txt"), "two");
}

}  // namespace
