/*
 * Fills a FileList from small files with chosen names and write times, then checks the order, the
 * shortened names, the date and time texts, and searching and removal. Each case scans a folder
 * with a pattern, and a new scan replaces the entries of the last. The selection is shared state:
 * a scan clears it, Find sets or clears it, and removing the last entry clears it too.
 */
#include "core/filelist.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "tools/testing/testutil.h"

namespace {

class FileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("data/spr");
    list.Init();
  }
  void TearDown() override { list.Free(); }
  // A file with its last-write time in UTC.
  static void MakeFile(const std::string& path, int year, int month, int day, int hour, int minute, int second) {
    WriteWholeFile(path, {'x'});
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0, so 2007 becomes 107 and March becomes 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    struct timespec times[2];
    // timegm takes the fields as UTC where mktime would apply the local zone, so the expected
    // texts do not depend on the machine's time zone.
    times[0].tv_sec = times[1].tv_sec = timegm(&t);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  // Returns the names in list order, unsorted, so that comparing them also checks the order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < list.count; ++i) names.push_back(list.entries[i].name);
    return names;
  }
  FileList list = {};
  TempFolder folder;
};

TEST_F(FileListTest, OrdersByNameOrNewestFirst) {
  MakeFile("data/spr/beta.spr", 2010, 1, 1, 0, 0, 0);
  MakeFile("data/spr/Alpha.spr", 2012, 1, 1, 0, 0, 0);
  MakeFile("data/spr/gamma.spr", 2011, 1, 1, 0, 0, 0);
  MakeFile("data/spr/delta.spr", 2011, 1, 1, 0, 0, 0);   // the same time as gamma
  MakeFile("data/spr/other.txt", 2013, 1, 1, 0, 0, 0);
  struct Case {
    int order;
    std::vector<std::string> names;
  } cases[] = {
      {FILE_ORDER_NAME, {"Alpha", "beta", "delta", "gamma"}},
      // Equal times: the file found later (the listing runs by name) first.
      {FILE_ORDER_NEWEST, {"Alpha", "gamma", "delta", "beta"}},
      // Any other order puts each new file first.
      {7, {"gamma", "delta", "beta", "Alpha"}},
  };
  for (const Case& c : cases) {
    list.Scan("data\\spr\\*.spr", c.order, 32, nullptr, 0);
    EXPECT_EQ(Names(), c.names) << c.order;
    EXPECT_EQ(list.order, c.order);
    EXPECT_EQ(list.selected, -1);
  }
  list.Scan("data\\spr\\*.none", FILE_ORDER_NAME, 32, nullptr, 0);
  EXPECT_EQ(list.count, 0);
  // With no match there is no array at all, so count must be looked at before entries.
  EXPECT_EQ(list.entries, nullptr);
}

TEST_F(FileListTest, NamesAndTimeTexts) {
  MakeFile("data/spr/a.b.spr", 2007, 3, 7, 9, 5, 3);
  MakeFile("data/spr/" + std::string(70, 'n') + ".spr", 2012, 12, 31, 23, 59, 59);
  MakeFile("data/spr/short.x.longextension", 2000, 1, 2, 3, 4, 5);
  list.Scan("data\\spr\\*.spr", FILE_ORDER_NAME, 200, nullptr, 0);
  // The width of 200 asked for is held to 64. That includes the terminator, so 63 characters of a
  // name remain.
  EXPECT_EQ(list.nameWidth, 64);
  ASSERT_EQ(list.count, 2);
  EXPECT_STREQ(list.entries[0].name, "a.b");
  // Hours, minutes, seconds, days and months carry no leading zero; only the year is filled to two
  // digits.
  EXPECT_STREQ(list.entries[0].timeText, "9:5.3");
  EXPECT_STREQ(list.entries[0].dateText, "7/3/07");
  EXPECT_EQ(std::string(list.entries[1].name), std::string(63, 'n'));   // the dot lay beyond the width
  EXPECT_STREQ(list.entries[1].dateText, "31/12/12");
  EXPECT_STREQ(list.entries[1].timeText, "23:59.59");

  list.Scan("data\\spr\\*", FILE_ORDER_NAME, 12, nullptr, 0);
  ASSERT_EQ(list.count, 3);
  EXPECT_STREQ(list.entries[0].name, "a.b.spr");   // extensions kept
  // A width of 12 keeps 11 characters, which ends this name inside its extension.
  EXPECT_STREQ(list.entries[2].name, "short.x.lon");
  EXPECT_STREQ(list.entries[2].dateText, "2/1/00");

  // The name is shortened first and cut at its last dot afterwards: seven characters leave
  // "short.x", and the cut leaves "short".
  list.Scan("data\\spr\\*.longextension", FILE_ORDER_NAME, 8, nullptr, 0);
  EXPECT_STREQ(list.entries[0].name, "short");   // only a dot within the kept characters cuts
  list.Scan("data\\spr\\*.longextension", FILE_ORDER_NAME, 1, nullptr, 0);
  EXPECT_STREQ(list.entries[0].name, "");
}

TEST_F(FileListTest, LanguageListLeavesOutHelpAndNonAsciiNames) {
  std::filesystem::create_directories("data/language");
  // The literal is split after \xE7 because a hex escape takes in every hex digit that follows,
  // and the a of "ais" is one.
  for (const char* name : {"Deutsch.txt", "help_Deutsch.txt", "HELP.txt", "Cestina.txt", "Fran\xE7" "ais.txt"})
    WriteWholeFile(std::string("data/language/") + name, {'x'});
  // The prefix is matched without regard to case, so "help" leaves out HELP.txt as well as
  // help_Deutsch.txt.
  list.Scan("data\\language\\*.txt", FILE_ORDER_NAME, 32, "help", 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"Deutsch"});
  list.Scan("data\\language\\*.txt", FILE_ORDER_NAME, 32, nullptr, 0);
  EXPECT_EQ(list.count, 5);
  // Past the name width a high character no longer counts.
  list.nameWidth = 5;
  // Width 5 means that four characters count. Here 0xE7 is the fifth and is ignored; in the next
  // name it is the fourth and the file is refused.
  EXPECT_EQ(list.Accepts("Fran\xE7" "ais.txt", nullptr, 1), 1);
  EXPECT_EQ(list.Accepts("Fra\xE7" "ais.txt", nullptr, 1), 0);
}

TEST_F(FileListTest, FindAndRemove) {
  EXPECT_EQ(list.Find("any"), 0);
  EXPECT_EQ(list.selected, -1);
  MakeFile("data/spr/Race.spr", 2010, 1, 1, 0, 0, 0);
  MakeFile("data/spr/other.spr", 2010, 1, 1, 0, 0, 0);
  list.Scan("data\\spr\\*.spr", FILE_ORDER_NAME, 32, nullptr, 0);
  // Letter case and the extension are ignored. The result is not an index: it is 2 here, while the
  // entry found is number 1.
  EXPECT_EQ(list.Find("RACE.spr"), 2);
  EXPECT_EQ(list.selected, 1);
  list.selected = -1;
  list.Find("race");
  EXPECT_EQ(list.selected, 1);
  // A failed search drops the earlier selection instead of leaving it on the old entry.
  list.Find("missing");
  EXPECT_EQ(list.selected, -1);

  // With two entries of one name the later is selected.
  std::snprintf(list.entries[0].name, 64, "%s", "race");
  list.Find("Race");
  EXPECT_EQ(list.selected, 1);

  // Removing keeps the order of the rest; the last removal clears the list.
  list.Scan("data\\spr\\*.spr", FILE_ORDER_NAME, 32, nullptr, 0);
  EXPECT_EQ(list.Remove("OTHER"), 1);
  EXPECT_STREQ(list.entries[0].name, "Race");
  // The selection is set to a valid entry first, so the -1 at the end proves that removal resets
  // it.
  list.selected = 0;
  EXPECT_EQ(list.Remove("race"), 0);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.entries, nullptr);
  EXPECT_EQ(list.selected, -1);
}

TEST(StartsWithNoCaseN, ComparesThePrefixLength) {
  EXPECT_EQ(StartsWithNoCaseN("help_x.txt", "HELP"), 1);
  // A text shorter than the prefix does not match, even when all its characters agree.
  EXPECT_EQ(StartsWithNoCaseN("he", "help"), 0);
  EXPECT_EQ(StartsWithNoCaseN("anything", ""), 1);
}

}  // namespace
