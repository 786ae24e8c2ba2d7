/*
 * Checks how the AI name table and the quick messages are saved and loaded: defaults, exact round
 * trips, damaged or older files, and files that cannot be created. Each test starts with both
 * global tables full of 0x55, so an entry a loader fails to write is noticed. Data goes from a
 * table to a file through the save function, is often altered there as plain bytes, and returns
 * through the load function to the same table. The backslash paths go to the code under test, the
 * slash ones to the test's own file access.
 */
#include "race/ainames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "race/tests/racetest.h"

namespace {

typedef std::vector<unsigned char> Bytes;

const char* const NAMES = "data\\misc\\drv.nam";
const char* const NAMES_FILE = "data/misc/drv.nam";
const char* const MESSAGES = "data\\misc\\fkeys.msg";
const char* const MESSAGES_FILE = "data/misc/fkeys.msg";

class AiNamesTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    std::filesystem::create_directories("data/misc");
    memset(AiNameTable, 0x55, sizeof AiNameTable);
    memset(QuickMessages, 0x55, sizeof QuickMessages);
  }
  // A table unlike the defaults.
  static void FillTable() {
    // The reset gives known values to the bytes that the loop leaves alone, such as options[1].
    ResetAiNames();
    for (int n = 0; n < AI_NAME_COUNT; ++n) {
      snprintf(AiNameTable[n].name, 24, "Racer %c", 'A' + n);
      MakePlateFromName(AiNameTable[n].name);
      AiNameTable[n].figure = (uint8_t)(n & 1);
      AiNameTable[n].options[0] = (uint8_t)n;
      AiNameTable[n].options[2] = 200;
    }
  }
};

TEST_F(AiNamesTest, NoFileGivesAi1ToAi12WithEqualPlates) {
  LoadAiNames(NAMES);
  for (int n = 0; n < AI_NAME_COUNT; ++n) {
    std::string name = "AI " + std::to_string(n + 1);
    EXPECT_EQ(std::string(AiNameTable[n].name), name);
    // A plate may fill all 8 bytes without a terminator, so its length is bounded here.
    EXPECT_EQ(std::string(AiNameTable[n].plate, strnlen(AiNameTable[n].plate, 8)), name);
    EXPECT_EQ(AiNameTable[n].figure, 0);
  }
  for (const MessageLine& line : CurrentLines) EXPECT_EQ(line.text[0], 0);   // no message for a missing file
}

TEST_F(AiNamesTest, SaveThenLoadIsByteExact) {
  FillTable();
  AiNameEntry saved[AI_NAME_COUNT];
  memcpy(saved, AiNameTable, sizeof saved);
  ASSERT_TRUE(SaveAiNames(NAMES));
  Bytes first = ReadWholeFile(NAMES_FILE);
  // 8 header bytes and a 4-byte count come before the entries. Each entry takes 36 bytes: the name
  // 24, the plate 8, and 4 for figure and options. The first plate therefore starts at 12 + 24 =
  // 36.
  ASSERT_EQ(first.size(), 12u + 12 * 36);
  EXPECT_EQ(first[7], 246);
  EXPECT_EQ(Bytes(first.begin() + 8, first.begin() + 12), (Bytes{12, 0, 0, 0}));
  EXPECT_EQ(std::string(first.begin() + 12, first.begin() + 19), "Racer A");
  EXPECT_EQ(std::string(first.begin() + 36, first.begin() + 44), std::string("RACER A\0", 8));
  ResetAiNames();
  LoadAiNames(NAMES);
  EXPECT_EQ(memcmp(saved, AiNameTable, sizeof saved), 0);
  ASSERT_TRUE(SaveAiNames(NAMES));
  EXPECT_EQ(ReadWholeFile(NAMES_FILE), first);
}

TEST_F(AiNamesTest, DamagedAndUnusualFiles) {
  FillTable();
  memset(AiNameTable[0].name, 'N', 24);   // 24 characters, no terminator
  AiNameTable[1].figure = 7;
  ASSERT_TRUE(SaveAiNames(NAMES));
  const Bytes good = ReadWholeFile(NAMES_FILE);

  LoadAiNames(NAMES);
  EXPECT_EQ(std::string(AiNameTable[0].name), std::string(23, 'N'));   // loses its last character
  EXPECT_EQ(AiNameTable[1].figure, 1);                                 // any non-zero figure reads 1

  Bytes twenty = good;   // a count of 20: 12 entries read, the rest skipped
  twenty[8] = 20;
  // Eight more entries make the length agree with the count, so this case tests a large count and
  // not a short file.
  twenty.insert(twenty.end(), 8 * 36, 'x');
  WriteWholeFile(NAMES_FILE, twenty);
  LoadAiNames(NAMES);
  EXPECT_EQ(std::string(AiNameTable[11].name), "Racer L");

  Bytes five = good;   // a count of 5: the later entries keep their defaults
  five[8] = 5;
  WriteWholeFile(NAMES_FILE, five);
  // The table still holds all twelve racers from the load before, so "AI 6" shows that defaults
  // are put back before the file is read.
  LoadAiNames(NAMES);
  EXPECT_EQ(std::string(AiNameTable[4].name), "Racer E");
  EXPECT_EQ(std::string(AiNameTable[5].name), "AI 6");

  Bytes cut = good;   // a count of 200 in a file cut short
  cut[8] = 200;
  // Three whole entries and 10 bytes of the fourth remain. Those bytes include all of "Racer D",
  // so a half-read entry kept by the loader would show in place of "AI 4".
  cut.resize(12 + 3 * 36 + 10);
  WriteWholeFile(NAMES_FILE, cut);
  LoadAiNames(NAMES);
  EXPECT_EQ(std::string(AiNameTable[2].name), "Racer C");
  EXPECT_EQ(std::string(AiNameTable[3].name), "AI 4");

  Bytes older = good;
  // Byte 7 holds the version. Under 245 the whole file is passed over, and the first name is a
  // default, not a row of N.
  older[7] = 245;
  WriteWholeFile(NAMES_FILE, older);
  LoadAiNames(NAMES);
  EXPECT_EQ(std::string(AiNameTable[0].name), "AI 1");
}

TEST_F(AiNamesTest, QuickMessages) {
  LoadQuickMessages(MESSAGES);   // no file: the built-in texts
  for (int n = 0; n < QUICK_MESSAGE_COUNT; ++n) EXPECT_STREQ(QuickMessages[n], BuiltInQuickMessages[n]);
  EXPECT_STREQ(QuickMessages[2], "good pass");
  EXPECT_STREQ(QuickMessages[15], "/w wr");
  EXPECT_STREQ(QuickMessages[5], "");

  memset(QuickMessages, 0, sizeof QuickMessages);
  for (int n = 0; n < QUICK_MESSAGE_COUNT; ++n) snprintf(QuickMessages[n], 64, "message %d", n + 1);
  // Fills the text to its longest, 63 characters, and leaves the 64th byte as the terminator.
  memset(QuickMessages[3], 'q', 63);
  char saved[QUICK_MESSAGE_COUNT][QUICK_MESSAGE_BYTES];
  memcpy(saved, QuickMessages, sizeof saved);
  ASSERT_TRUE(SaveQuickMessages(MESSAGES));
  Bytes file = ReadWholeFile(MESSAGES_FILE);
  // Unlike the name file this one has no count: 16 texts of 64 bytes follow the header directly.
  ASSERT_EQ(file.size(), 8u + 16 * 64);
  EXPECT_EQ(file[7], 248);
  memset(QuickMessages, 0, sizeof QuickMessages);
  LoadQuickMessages(MESSAGES);
  EXPECT_EQ(memcmp(saved, QuickMessages, sizeof saved), 0);
  ASSERT_TRUE(SaveQuickMessages(MESSAGES));
  EXPECT_EQ(ReadWholeFile(MESSAGES_FILE), file);

  file[7] = 247;   // holds only the first 8
  WriteWholeFile(MESSAGES_FILE, file);
  // Only the version byte changed, so texts 9 to 16 are still in the file and in the table. The
  // built-in ones must replace them.
  LoadQuickMessages(MESSAGES);
  EXPECT_STREQ(QuickMessages[7], "message 8");
  EXPECT_STREQ(QuickMessages[8], ":(");
  EXPECT_STREQ(QuickMessages[15], "/w wr");
}

TEST_F(AiNamesTest, AFileThatCannotBeCreatedWritesNothingSilently) {
  FillTable();
  EXPECT_FALSE(SaveAiNames("data\\nofolder\\drv.nam"));
  EXPECT_FALSE(SaveQuickMessages("data\\nofolder\\fkeys.msg"));
  EXPECT_FALSE(std::filesystem::exists("data/nofolder"));
  int lines = 0;
  // A failed save reports through its return value alone, with neither a message line nor a
  // message box.
  for (const MessageLine& line : CurrentLines) lines += line.text[0] != 0;
  EXPECT_EQ(lines, 0);
  EXPECT_EQ(PendingMessageBox.text[0], 0);
}

}  // namespace
