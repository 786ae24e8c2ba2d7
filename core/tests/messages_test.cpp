// Message lines: retiring, player lines and emotes, continuations, filters,
// recall, expiry across the timer's wrap, and the password kept out of the
// log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "platform/clock.h"
#include "tools/testing/testutil.h"

namespace {

// Senders 0 and 1 have names. Other numbers, such as the -1 and -2 used below, give null.
const char* Names(int sender) {
  static const char* names[2] = {"Ann", "Bob"};
  return sender >= 0 && sender < 2 ? names[sender] : nullptr;
}

std::vector<std::string> Copies;
// Keeps just the text handed to the copy hook, so tests can see what leaves the message code.
void Copy(const char* line, const char*, int) { Copies.push_back(line); }

int Samples = 0;
void CountSample(int) { ++Samples; }

// The message lines, hooks, filter and clock are globals shared by all tests in the program, so
// the fixture sets up the ones it relies on before each test and unhooks itself afterwards.
class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SysUseFakeClock(true, 1000);
    SetConfigDefaults();
    InitNamedColours();
    // Ids start again from 0 here, which the retiring test relies on when it expects id 16 for the
    // seventeenth line.
    ResetMessageLines();
    MessageSenderName = Names;
    MessageCopy = Copy;
    MessageSample = CountSample;
    Copies.clear();
    Samples = 0;
  }
  void TearDown() override {
    // The hooks point at functions of this test, so they are taken out before other tests add
    // messages.
    MessageSenderName = nullptr;
    MessageCopy = nullptr;
    MessageSample = nullptr;
    SysUseFakeClock(false);
  }
  // Counts lines by their text alone, so a hidden line counts as filled too.
  static int Filled(const MessageLine* lines) {
    int n = 0;
    for (int k = 0; k < MESSAGE_LINES; ++k) n += lines[k].text[0] != 0;
    return n;
  }
  TempFolder folder;
};

TEST_F(MessageTest, TheSeventeenthLineRetiresTheOldest) {
  for (int i = 0; i < 17; ++i) AddMessage(("line " + std::to_string(i)).c_str(), &ColourWhite);
  // History is filled from its end: the line retired last sits in the last slot, and older ones
  // lie before it.
  EXPECT_STREQ(MessageHistory[MESSAGE_LINES - 1].text, "line 0");
  EXPECT_STREQ(CurrentLines[0].text, "line 1");
  EXPECT_STREQ(CurrentLines[15].text, "line 16");
  EXPECT_EQ(Filled(MessageHistory), 1);
  EXPECT_EQ(CurrentLines[15].id, 16);
}

TEST_F(MessageTest, PlayerLinesEmotesAndContinuations) {
  AddMessage("hello", &ColourWhite, 0);
  EXPECT_STREQ(CurrentLines[0].text, "^7Ann : ^8hello");
  // The prefix is ^7 (2), Ann (3), the colon with its spaces (3) and ^8 (2), which makes 10. The
  // typed text starts at that offset.
  EXPECT_EQ(CurrentLines[0].prefixLength, 10);
  EXPECT_EQ(CurrentLines[0].codepage, 0);

  // The emote command matches in either case. It has no prefix to skip, so its prefix length is 0.
  AddMessage("/ME waves", &ColourWhite, 1);
  EXPECT_STREQ(CurrentLines[1].text, "Bob ^8waves");
  EXPECT_EQ(CurrentLines[1].colour, &ColourYellow);
  EXPECT_EQ(CurrentLines[1].prefixLength, 0);
  // Starting with /me is not enough: without a space after it the text counts as another slash
  // command.
  AddMessage("/mex", &ColourWhite, 1);
  AddMessage("/kick Ann", &ColourWhite, 1);
  EXPECT_EQ(Filled(CurrentLines), 2);   // other slash texts of players are dropped

  // An empty first byte continues the sender's last line with the rest.
  std::string more = std::string(1, '\0') + " and smiles";
  AddMessage(more.c_str(), &ColourWhite, 1);
  EXPECT_STREQ(CurrentLines[1].text, "Bob ^8waves and smiles");
  // Ann's last line is slot 0, although Bob's is newer. A continuation looks for its own sender's
  // line, not for the newest one.
  AddMessage(more.c_str(), &ColourWhite, 0);
  EXPECT_STREQ(CurrentLines[0].text, "^7Ann : ^8hello and smiles");
  // Not when the line would reach 128 characters, nor without a sender.
  std::string longer = std::string(1, '\0') + std::string(106, 'z');
  // The line holds 22 characters by now, and 106 more make 128. A continuation that does not fit
  // is refused whole, whereas a new text is cut.
  AddMessage(longer.c_str(), &ColourWhite, 1);
  EXPECT_STREQ(CurrentLines[1].text, "Bob ^8waves and smiles");
  AddMessage(more.c_str(), &ColourWhite, -1);
  EXPECT_EQ(Filled(CurrentLines), 2);

  // A text longer than a line is cut at 127 characters.
  AddMessage(std::string(200, 'a').c_str(), &ColourWhite);
  EXPECT_EQ(std::string(CurrentLines[2].text), std::string(127, 'a'));
}

TEST_F(MessageTest, FiltersAndTheirSound) {
  // Filter 1 drops the player's chat but lets system lines through with their sound.
  MessageFilter = 1;
  AddMessage("chat", &ColourWhite, 0);
  AddInfoMessage("system");
  EXPECT_EQ(Filled(CurrentLines), 1);
  EXPECT_STREQ(CurrentLines[0].text, "system");
  EXPECT_EQ(Samples, 1);

  // Filter 2 drops both kinds, so the line and the sample counted here are still those from
  // before.
  MessageFilter = 2;
  AddInfoMessage("quiet");
  AddMessage("chat", &ColourWhite, 0);
  EXPECT_EQ(Filled(CurrentLines), 1);
  EXPECT_EQ(Samples, 1);   // SysMessage silenced
}

TEST_F(MessageTest, RecallWalksHistoryAndCurrentLinesHiddenOnesIncluded) {
  char buffer[16];
  // An id of -1 means that recall has not started. Going up from it begins at the newest line, and
  // the returned id is passed to the next call.
  EXPECT_EQ(RecallEarlierLine(buffer, -1, sizeof buffer), -1);   // nothing at all
  for (int i = 0; i < 17; ++i) AddMessage(("m" + std::to_string(i)).c_str(), &ColourWhite);
  // Nineteen lines are added in all, and the hidden one takes a slot like the others. So m3 to m16
  // and the last two stay current, while m0, m1 and m2 move to the history.
  AddMessage("/pass abc", &ColourGrey, -2);   // hidden, kept for recall
  AddMessage("hi there", &ColourWhite, 0);

  EXPECT_EQ(RecallLaterLine(buffer, -1, sizeof buffer), -1);   // down before up does nothing
  int id = RecallEarlierLine(buffer, -1, sizeof buffer);
  EXPECT_STREQ(buffer, "hi there");   // without the sender prefix
  id = RecallEarlierLine(buffer, id, sizeof buffer);
  EXPECT_STREQ(buffer, "/pass abc");   // as typed
  id = RecallEarlierLine(buffer, id, sizeof buffer);
  EXPECT_STREQ(buffer, "m16");
  // Back down, and past the newest line the buffer empties.
  id = RecallLaterLine(buffer, id, sizeof buffer);
  EXPECT_STREQ(buffer, "/pass abc");
  id = RecallLaterLine(buffer, id, sizeof buffer);
  id = RecallLaterLine(buffer, id, sizeof buffer);
  EXPECT_EQ(id, -1);
  EXPECT_STREQ(buffer, "");

  // Up from the first current line reaches the history; the oldest line keeps its id.
  id = CurrentLines[0].id;
  int earlier = RecallEarlierLine(buffer, id, sizeof buffer);
  EXPECT_EQ(earlier, MessageHistory[MESSAGE_LINES - 1].id);
  EXPECT_STREQ(buffer, "m2");
  // This slot holds m0, the oldest line. With nothing before it, recall returns the id it was
  // given.
  EXPECT_EQ(RecallEarlierLine(buffer, MessageHistory[MESSAGE_LINES - 3].id, 4), MessageHistory[MESSAGE_LINES - 3].id);
  // A small buffer keeps size - 1 characters.
  RecallEarlierLine(buffer, -1, 4);
  EXPECT_STREQ(buffer, "hi ");
}

TEST_F(MessageTest, ExpiryAcrossTheTimersWrap) {
  // The clock starts 4096 ms before its wrap. When the first line is 6000 ms old the clock reads
  // 1904, so its age comes out right only as an unsigned difference.
  SysUseFakeClock(true, 0xFFFFF000u);
  AddMessage("old", &ColourWhite);
  SysAdvanceFakeClock(3000);   // wraps past 0
  AddMessage("new", &ColourWhite);
  SysAdvanceFakeClock(3000);
  ExpireMessageLines();
  EXPECT_STREQ(CurrentLines[0].text, "old");   // 6000 ms is not older than 6000
  SysAdvanceFakeClock(1);
  ExpireMessageLines();
  EXPECT_STREQ(CurrentLines[0].text, "new");
  EXPECT_STREQ(MessageHistory[MESSAGE_LINES - 1].text, "old");
  // The second line was added 3000 ms after the first, so this brings its age to 6001 and it
  // expires as well.
  SysAdvanceFakeClock(3000);
  ExpireMessageLines();
  EXPECT_EQ(Filled(CurrentLines), 0);
}

TEST_F(MessageTest, ThePasswordOfAHiddenCommandLineIsMaskedInTheLogAndTheCopy) {
  Config.logMessages = 1;
  // The mask puts one star for each character of the password, and the command keeps its spelling.
  // It applies to /pass followed by a space or an equals sign; /password is another word and stays
  // readable.
  AddMessage("/pass abc", &ColourGrey, -2);
  AddMessage("/PASS=secret", &ColourGrey, -2);
  AddMessage("/password abc", &ColourGrey, -2);
  AddMessage("shown", &ColourWhite);
  std::string log = ReadTextFile("deb.log");
  EXPECT_NE(log.find("/pass ***\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("/PASS=******\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("/password abc\r\n"), std::string::npos) << log;
  // A search for abc alone would find the /password line, so the pattern includes the start of the
  // line that follows the masked one.
  EXPECT_EQ(log.find("abc\r\n/PASS"), std::string::npos);
  EXPECT_EQ(log.find("secret"), std::string::npos);
  // Hidden lines reach the copy hook too, in masked form.
  ASSERT_EQ(Copies.size(), 4u);
  EXPECT_EQ(Copies[0], "/pass ***");
  EXPECT_EQ(CurrentLines[0].hidden, 1);
  EXPECT_STREQ(CurrentLines[0].text, "/pass abc");   // kept as typed for recall

  // Without "Log Messages " nothing reaches the log.
  Config.logMessages = 0;
  AddMessage("unlogged", &ColourWhite);
  EXPECT_EQ(ReadTextFile("deb.log").find("unlogged"), std::string::npos);
}

TEST_F(MessageTest, Variants) {
  AddMessageText("Could not open", "a.txt", &ColourWhite);
  // The codepage variant puts ^L between its two parts, and the ^E of the second part comes
  // through unchanged.
  AddMessageCodepage("Loaded", "^Ename", &ColourWhite);
  AddMessageInt("%d laps", 5, &ColourWhite);
  AddMessageFloat("x %.1f", 2.5f, &ColourWhite);
  AddMessagef("%s-%d", "a", 1);
  AddErrorMessage("bad");
  AddAlertMessage("alert");
  const char* texts[] = {"Could not open a.txt", "Loaded ^L^Ename", "5 laps", "x 2.5", "a-1", "bad", "alert"};
  for (int k = 0; k < 7; ++k) EXPECT_STREQ(CurrentLines[k].text, texts[k]);
  EXPECT_EQ(CurrentLines[4].colour, &ColourLightGrey);
  EXPECT_EQ(CurrentLines[5].colour, &ColourPaleRed);
  EXPECT_EQ(CurrentLines[6].colour, &BlinkColourRed);
  EXPECT_EQ(Samples, 2);
  // Clearing retires the lines instead of discarding them, so the newest ends in the last history
  // slot.
  ClearMessageLines();
  EXPECT_EQ(Filled(CurrentLines), 0);
  EXPECT_STREQ(MessageHistory[MESSAGE_LINES - 1].text, "alert");
}

}  // namespace
