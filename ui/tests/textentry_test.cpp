// The line editor: key sequences and the text and caret they leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sound.h"
#include "core/messages.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/text.h"
#include "platform/clock.h"
#include "race/ainames.h"
#include "ui/textentry.h"

namespace {

// Every value above 255 lies outside the 8-bit characters, so a typed byte cannot be mistaken for
// an editing key. The two backspaces are below that and reach TextEntry::Key as plain codes 8 and
// 127.
enum : int { BS = 8, CTRL_BS = 127, UP = 256, DOWN = 257, RIGHT = 258, LEFT = 259, DEL = 260, HOME = 262,
             END = 263 };

// Codes from a text, then further codes.
std::vector<int> Typed(const std::string& text, std::vector<int> more = {}) {
  // Each char widens to int with its sign, so where char is signed an 8-bit character would become
  // a negative code, which the editor ignores. Keep these texts ASCII; the code-page test passes
  // such characters as ints instead.
  std::vector<int> codes(text.begin(), text.end());
  codes.insert(codes.end(), more.begin(), more.end());
  return codes;
}

// One run of the editor: limit to mode are the arguments of Reset, keys are fed one by one, and
// text and cursor are what must remain. The limit counts the terminator, so a limit of 4 holds
// three characters.
struct Case {
  const char* what;
  int limit;
  const char* initial;
  int prefix;
  int mode;
  int ctrl;
  std::vector<int> keys;
  std::string text;
  int cursor;
};

class TextEntryTest : public ::testing::Test {
 protected:
  // The editor reads the Ctrl state, the input code page and the pending quick message from
  // globals, so a value left by another test would change what the keys do here.
  void SetUp() override {
    SysUseFakeClock(true, 100000);
    ResetMessageLines();
    InitNamedColours();
    CtrlHeld = 0;
    InputCodepage = 0;
    PopupQuickMessage = 0;
    // Sample -1 stands for "nothing played", which lets a test tell silence from the invalid-key
    // sound.
    LastPlayedSample = PlayedSample{-1, 0, 0};
  }
  void TearDown() override {
    CtrlHeld = 0;
    SysUseFakeClock(false);
  }
};

TEST_F(TextEntryTest, KeySequences) {
  const std::string a62(62, 'a'), a70(70, 'a'), a91(91, 'a'), a100(100, 'a');
  // The first two rows show the two limits of slash lines. A command holds 63 characters, "/" and
  // 62 typed ones. Once "/me " is complete the field's own 95 apply, which leaves 91 after those
  // four. In the ctrl left row the caret goes from 13 to 12, then back until a blank stands before
  // it, at 8.
  const Case cases[] = {
      {"a slash line stops at 63", 96, "/", 1, 0, 0, Typed(a70), "/" + a62, 63},
      {"an emote line takes 95", 96, "/", 1, 0, 0, Typed("me " + a100), "/me " + a91, 95},
      {"backspace stops at the prefix", 96, "/", 1, 0, 0, Typed("ab", {BS, BS, BS, BS}), "/", 1},
      {"home puts the caret after the prefix", 96, "/", 1, 0, 0, Typed("ab", {HOME, 'x'}), "/xab", 2},
      {"no leading blank", 96, nullptr, 0, 0, 0, Typed(" a b"), "a b", 3},
      {"a colon in a name", 16, nullptr, 0, 1, 0, Typed("a:b"), "a^cb", 4},
      {"a colon with one place left is ignored", 4, nullptr, 0, 1, 0, Typed("ab:"), "ab", 2},
      {"no leading dot in a name", 16, nullptr, 0, 1, 0, Typed(".a.b"), "a.b", 3},
      {"a full field refuses", 4, nullptr, 0, 0, 0, Typed("abcd"), "abc", 3},
      {"up with no lines changes nothing", 96, nullptr, 0, 0, 0, Typed("ab", {UP, DOWN}), "ab", 2},
      {"left, right, end, delete", 96, nullptr, 0, 0, 0, Typed("abc", {LEFT, LEFT, DEL, RIGHT, RIGHT, END}), "ac",
       2},
      {"ctrl left goes word by word", 96, nullptr, 0, 0, 1, Typed("one two three", {LEFT}), "one two three", 8},
      {"ctrl left twice", 96, nullptr, 0, 0, 1, Typed("one two three", {LEFT, LEFT}), "one two three", 4},
      {"ctrl right to the next word", 96, nullptr, 0, 0, 1, Typed("one two three", {HOME, RIGHT}),
       "one two three", 4},
      {"ctrl backspace takes the word", 96, nullptr, 0, 0, 1, Typed("one two", {CTRL_BS}), "one ", 4},
      {"ctrl delete takes the word and its blank", 96, nullptr, 0, 0, 1, Typed("one two three", {HOME, RIGHT, DEL}),
       "one three", 4},
      {"ctrl backspace keeps the prefix", 96, "/", 1, 0, 1, Typed("ab", {CTRL_BS, CTRL_BS}), "/", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextEntry e;
    e.Reset(c.limit, c.initial, c.prefix, c.mode);
    LastPlayedSample = PlayedSample{-1, 0, 0};
    for (int k : c.keys) {
      // Ctrl counts as held only for the editing keys, as the letters before them are meant as
      // plain typing. CtrlHeld changes the arrows and delete; code 127 removes a word whatever its
      // value.
      CtrlHeld = (c.ctrl && k >= 256) || k == CTRL_BS ? c.ctrl : 0;
      e.Key(k);
    }
    CtrlHeld = 0;
    EXPECT_EQ(std::string(e.Text), c.text);
    EXPECT_EQ(e.Cursor, c.cursor);
  }
}

// With limit 4 there is room for three characters. After "ab" a colon would need two places, "^"
// and a letter, so it is dropped, yet the result is 1 because the field is not full. Only the "d"
// after "abc" meets a full field, which gives 0 and the sound.
TEST_F(TextEntryTest, FullFieldsSoundButIgnoredEscapesDoNot) {
  TextEntry e;
  e.Reset(4, nullptr, 0, TEXT_ENTRY_NAME);
  e.Key('a');
  e.Key('b');
  EXPECT_EQ(e.InsertChar(':'), 1);  // one place left: silently ignored
  EXPECT_EQ(LastPlayedSample.sample, -1);
  e.Key('c');
  EXPECT_EQ(e.InsertChar('d'), 0);
  EXPECT_EQ(LastPlayedSample.sample, SND_INVALID_KEY);
  EXPECT_EQ(SND_INVALID_KEY, 14);
  EXPECT_FLOAT_EQ(LastPlayedSample.left, 0.5f);
  EXPECT_FLOAT_EQ(LastPlayedSample.right, 0.5f);
}

TEST_F(TextEntryTest, TrimAndCodePages) {
  TextEntry e;
  e.Reset(96, "   ", 0, 0);
  e.Trim();
  EXPECT_STREQ(e.Text, "");
  e.Reset(96, "/", 1, 0);
  // InsertChar is called directly because Key would refuse a blank right after the prefix, and
  // Trim would then have no leading blanks to remove.
  for (char c : std::string("  go  ")) e.InsertChar(c);
  e.Trim();
  EXPECT_STREQ(e.Text, "/go");
  EXPECT_EQ(e.Cursor, 1);
  e.Reset(16, nullptr, 0, TEXT_ENTRY_NAME);
  // Both dots are refused on entry, since the text is still empty when each arrives. Trim only has
  // the trailing blank left to take.
  for (char c : std::string("..a ")) e.InsertChar(c);
  e.Trim();
  EXPECT_STREQ(e.Text, "a");

  // Typed in code page 1: a text holding 8-bit characters leaves room for
  // the two characters of its code-page mark, which it gets on accept.
  InputCodepage = 1;
  // Limit 8 gives room for seven characters until 0xE9 is in the text, then for five. The last two
  // codes are therefore refused, and the mark brings the text to seven characters plus the
  // terminator.
  e.Reset(8, nullptr, 0, 0);
  for (int c : {0xE9, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66}) e.InsertChar(c);
  EXPECT_EQ(e.Length(), 5);
  e.Trim();
  EXPECT_STREQ(e.Text, "^E\xE9" "abcd");
  // An initial text in code page 0 with such a character is marked "^L";
  // one marked with the input code page loses its mark.
  e.Reset(96, "x\xE9", 0, 0);
  EXPECT_STREQ(e.Text, "^Lx\xE9");
  e.Reset(96, "^Ex\xE9", 0, 0);
  EXPECT_STREQ(e.Text, "x\xE9");
  InputCodepage = 0;
}

// The lines are added oldest first and UP walks back from the newest. Each step depends on the
// place the one before it left in RecallId, so the order of these keys matters.
TEST_F(TextEntryTest, RecallOverHistoryAndHiddenLines) {
  AddMessage("first", &ColourWhite, -1);
  AddMessage("/secret", &ColourGrey, -2);  // a typed command: hidden, recalled
  AddMessage("third", &ColourWhite, -1);
  TextEntry e;
  e.Reset(96, nullptr, 0, 0);
  e.Key(DOWN);  // before any up: nothing
  EXPECT_STREQ(e.Text, "");
  e.Key(UP);
  EXPECT_STREQ(e.Text, "third");
  EXPECT_EQ(e.Cursor, 5);
  e.Key(UP);
  EXPECT_STREQ(e.Text, "/secret");
  e.Key(UP);
  EXPECT_STREQ(e.Text, "first");
  e.Key(UP);  // nothing earlier: stays
  EXPECT_STREQ(e.Text, "first");
  // The UP that found nothing earlier must not lose the place in the history: DOWN still goes from
  // "first" to the line after it.
  e.Key(DOWN);
  EXPECT_STREQ(e.Text, "/secret");
  e.Key(DOWN);
  e.Key(DOWN);  // past the newest: empty
  EXPECT_STREQ(e.Text, "");
  EXPECT_EQ(e.Cursor, 0);

  // No recall in name mode or behind a prefix.
  e.Reset(96, nullptr, 0, TEXT_ENTRY_NAME);
  e.Key(UP);
  EXPECT_STREQ(e.Text, "");
  e.Reset(96, "/", 1, 0);
  e.Key(UP);
  EXPECT_STREQ(e.Text, "/");
}

// PopupQuickMessage counts from 1, with 0 for none, so 3 picks QuickMessages[2] and 4 picks the
// empty QuickMessages[3]. A request is used up even when its message is empty.
TEST_F(TextEntryTest, QuickMessages) {
  snprintf(QuickMessages[2], 64, "%s", "hello");
  QuickMessages[3][0] = 0;
  TextEntry e;
  e.Reset(96, nullptr, 0, 0);
  EXPECT_EQ(e.InsertQuickMessage(), 0);  // none pending
  PopupQuickMessage = 4;                 // an empty message
  EXPECT_EQ(e.InsertQuickMessage(), 0);
  EXPECT_EQ(PopupQuickMessage, 0);
  PopupQuickMessage = 3;
  EXPECT_EQ(e.InsertQuickMessage(), 1);
  EXPECT_STREQ(e.Text, "hello");
  // Three characters fit, the second "l" is refused and the result is 0. What was already inserted
  // stays in the field.
  e.Reset(4, nullptr, 0, 0);
  PopupQuickMessage = 3;
  EXPECT_EQ(e.InsertQuickMessage(), 0);  // did not fit
  EXPECT_STREQ(e.Text, "hel");
}

}  // namespace
