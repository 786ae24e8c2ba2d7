// The ban editor as the host works it: bans made through the ban table at a
// fixed system time, then clicks and keys through the real window layer.
#include <gtest/gtest.h>

#include <string>

#include "net/bans.h"
#include "platform/clock.h"
#include "screens/baneditor.h"
#include "screens/tests/pagerig.h"

namespace {

// Noon of some day, as a file time.
constexpr uint64_t NOW = 133000000000000000ull;
constexpr uint64_t MINUTE = 600000000ull;

class BanEditorTest : public PageRig {
 protected:
  void SetUp() override {
    PageRig::SetUp();
    ClearBans();
    SysSetFakeFileTime(NOW);
  }
  void TearDown() override {
    PageRig::TearDown();
    SysSetFakeFileTime(0);
    ClearBans();
  }
  // A name ban made at that time.
  static void BanAt(uint64_t time, const char* name, int days) {
    SysSetFakeFileTime(time);
    BanName(name, days);
    SysSetFakeFileTime(NOW);
  }
  void Open() {
    editor = (BanEditorPage*)OpenBanEditor(&root);
    Show(editor);
  }
  // The remaining time shown on the row of that name.
  std::string TimeOf(const char* name) {
    const Button* label = Find(name);
    if (!label) return "(no row)";
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      if (b.Y1 == label->Y1 && b.X1 == label->X1 + 0.4f) return b.Text.Text();
    }
    return "(no time)";
  }
  const Button* RowButton(const char* name, float offset) {
    const Button* label = Find(name);
    if (!label) return nullptr;
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      if (b.Y1 == label->Y1 && b.X1 == label->X1 + offset && b.Owner) return &b;
    }
    return nullptr;
  }
  void Shorter(const char* name) { ClickButton(RowButton(name, 0.35f)); }
  void Longer(const char* name) { ClickButton(RowButton(name, 0.6f)); }

  BanEditorPage* editor = nullptr;
};

TEST(BanTimeLeft, Texts) {
  ResetTranslations();
  struct Case {
    uint64_t time;
    uint32_t hours;
    const char* text;
  } cases[] = {
      {NOW, 30, "1 day 6:00"},
      {NOW - 61 * MINUTE, 2, "0:59"},
      {NOW - 13 * 60 * MINUTE, 12, "0:00"},
      {NOW, 1001 * 24, "999 days 0:00"},
      {NOW, 2 * 24 + 5, "2 days 5:00"},
      {NOW - 300000000ull, 1, "0:59"},   // 59 minutes 30 seconds
  };
  for (const Case& c : cases) {
    char text[24];
    BanTimeLeftText(c.time, c.hours, NOW, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.hours;
  }
  // A duration from a damaged file whose end lies beyond 64 bits.
  char text[24];
  BanTimeLeftText(NOW, 0xFFFFFFFFu, NOW, text, sizeof text);
  EXPECT_EQ(std::string(text).rfind("999 days ", 0), 0u) << text;
}

TEST_F(BanEditorTest, ShowsTheRemainingTimeOfEachNameBan) {
  BanAt(NOW - 18 * 60 * MINUTE, "thirty", 2);   // 48 hours, 18 gone
  BanAt(NOW - 661 * MINUTE, "minutes", 0);      // 12 hours, 11:01 gone
  BanAt(NOW, "long", 1001);
  BanAddress(0x7F000001, 0);
  BanAt(NOW - 13 * 60 * MINUTE, "ended", 0);   // made last: a later ban would expire it
  ASSERT_EQ(BanTables.nameCount, 4);
  Open();
  EXPECT_NE(Find("Ban Editor"), nullptr);
  EXPECT_EQ(TimeOf("thirty"), "1 day 6:00");
  EXPECT_EQ(TimeOf("minutes"), "0:59");
  EXPECT_EQ(TimeOf("long"), "999 days 0:00");
  EXPECT_EQ(TimeOf("ended"), "0:00");
  // Four rows: the address ban is not listed.
  EXPECT_EQ(Count("del"), 4);
  EXPECT_EQ(Find("127.0.0.1"), nullptr);
  // The rows run down the left column from -0.72, 0.06 apart.
  EXPECT_FLOAT_EQ(Find("thirty")->X1, -0.8f);
  EXPECT_FLOAT_EQ(Find("thirty")->Y1, -0.72f);
  EXPECT_FLOAT_EQ(Find("minutes")->Y1, -0.66f);
  Key("Escape");
  EXPECT_EQ(root.Child, nullptr);
}

TEST_F(BanEditorTest, ShorterAndLongerStepADayOrWithShiftAnHour) {
  BanAt(NOW, "racer", 0);
  Open();
  Longer("racer");
  EXPECT_EQ(BanTables.nameBans[0].hours, 36u);
  Hold("Left Shift", true);
  for (uint32_t expected : {35u, 34u, 33u, 32u, 31u, 30u}) {
    Shorter("racer");
    EXPECT_EQ(BanTables.nameBans[0].hours, expected);
  }
  Longer("racer");
  EXPECT_EQ(BanTables.nameBans[0].hours, 31u);
  Shorter("racer");
  Hold("Left Shift", false);
  EXPECT_EQ(TimeOf("racer"), "1 day 6:00");
  Shorter("racer");
  EXPECT_EQ(BanTables.nameBans[0].hours, 6u);
  Shorter("racer");
  EXPECT_EQ(BanTables.nameBans[0].hours, 0u);
  EXPECT_EQ(TimeOf("racer"), "0:00");
  Shorter("racer");
  EXPECT_EQ(BanTables.nameBans[0].hours, 0u);
}

TEST_F(BanEditorTest, DeleteClosesTheGapAndAddBanBansForTwelveHours) {
  for (const char* name : {"first", "second", "third"}) BanAt(NOW, name, 1);
  Open();
  const float secondRow = Find("second")->Y1;
  ClickOn("del", 1);
  ASSERT_EQ(BanTables.nameCount, 2);
  EXPECT_STREQ(BanTables.nameBans[1].name, "third");
  EXPECT_EQ(Find("second"), nullptr);
  EXPECT_FLOAT_EQ(Find("third")->Y1, secondRow);

  ClickOn("add ban");
  ASSERT_EQ(editor->Child, &TextEntryPopup);
  EXPECT_NE(Find("Enter user name to ban"), nullptr);
  Type("griefer");
  Key("Return");
  EXPECT_EQ(editor->Child, nullptr);
  ASSERT_EQ(BanTables.nameCount, 3);
  EXPECT_EQ(TimeOf("griefer"), "12:00");
  EXPECT_EQ(BanTables.nameBans[2].hours, 12u);

  // An empty answer bans nobody.
  ClickOn("add ban");
  Key("Return");
  EXPECT_EQ(BanTables.nameCount, 3);
}

TEST_F(BanEditorTest, FortyFiveBansTakeTwoPages) {
  char names[45][8];
  for (int i = 0; i < 45; ++i) {
    snprintf(names[i], sizeof names[i], "user%d", i);
    BanAt(NOW, names[i], 1);
  }
  Open();
  EXPECT_EQ(Count("del"), 44);
  EXPECT_NE(Find("user43"), nullptr);
  EXPECT_FLOAT_EQ(Find("user22")->X1, 0.05f);
  EXPECT_FLOAT_EQ(Find("user22")->Y1, -0.72f);
  EXPECT_EQ(Find("user44"), nullptr);
  const char next[2] = {(char)0x9B, 0};
  const char previous[2] = {(char)0x8B, 0};
  ClickButton(Find(next, 44));   // after the 44 rows' longer buttons
  EXPECT_EQ(editor->first, 44);
  EXPECT_EQ(Count("del"), 1);
  EXPECT_NE(Find("user44"), nullptr);
  EXPECT_FLOAT_EQ(Find("user44")->Y1, -0.72f);
  // Deleting the only ban of the last page goes back a page.
  ClickOn("del");
  EXPECT_EQ(editor->first, 0);
  EXPECT_EQ(Count("del"), 44);
  EXPECT_EQ(Find(previous, 44), nullptr);   // 44 bans need no page arrows
}

}  // namespace
