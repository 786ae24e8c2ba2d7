// The meeting room's chat and user list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "core/config.h"
#include "core/texts.h"
#include "core/usernames.h"
#include "core/colours.h"
#include "net/masterlink.h"
#include "screens/chatlist.h"
#include "ui/buttons.h"

namespace {

// Works on a bare list without a window or connection. The local user is 7, sounds are allowed,
// and the last played sample starts at -1, so any other value means that the test itself caused a
// sound.
class ChatListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConfigDefaults();
    ResetTranslations();
    Config.editorOptions = 0;
    LocalUserId = 7;
    LastPlayedSample = {-1, 0, 0};
    ClearChatAndUsers(&list);
  }
  // The name table outlives the list; a name added by one test would otherwise show up in the
  // next.
  void TearDown() override { FreeUserNames(); }
  // New lines enter at the end of the array and push older ones toward the front.
  const ChatLine& Last() const { return list.lines[CHAT_LINES - 1]; }
  ChatAndUserList list;
};

TEST_F(ChatListTest, ClearingScrollsToTheNewestLines) {
  // A made-up count, so that clearing has something to reset.
  list.userCount = 3;
  ClearChatAndUsers(&list);
  EXPECT_EQ(list.scroll, 45);
  EXPECT_EQ(list.userCount, 0);
}

TEST_F(ChatListTest, TheThirtyThirdUserPushesOutTheFirst) {
  for (uint32_t id = 1; id <= 32; ++id) AddChatUser(&list, id, ("user" + std::to_string(id)).c_str());
  EXPECT_EQ(list.userCount, 32);
  AddChatUser(&list, 33, "late");
  EXPECT_EQ(list.userCount, 32);
  // Everyone moves down one place: id 2 is now first and the newcomer takes place 31. The user
  // pushed out leaves a chat line as if he had left.
  EXPECT_EQ(list.users[0].id, 2u);
  EXPECT_STREQ(list.users[31].name, "late");
  EXPECT_EQ(Last().id, 1u);
  EXPECT_STREQ(Last().text, "left the room");
  EXPECT_STREQ(Last().sender, "user1");
  RemoveChatUser(&list, 5);
  EXPECT_EQ(list.userCount, 31);
  // Ids 2 to 33 filled places 0 to 31, so id 5 stood at place 3; removing it moves id 6 there.
  EXPECT_EQ(list.users[3].id, 6u);
}

TEST_F(ChatListTest, EmotesLinesAndSounds) {
  AddChatUser(&list, 9, "Waver");
  AddChatUser(&list, 7, "Me");
  // The result 1 tells that a sound was played. The "/me " is cut from the text and only sets the
  // kind.
  EXPECT_EQ(AddChatLine(&list, 9, CHAT_SAID, "/me waves"), 1);
  EXPECT_EQ(Last().kind, CHAT_EMOTE);
  EXPECT_STREQ(Last().text, "waves");
  EXPECT_STREQ(Last().sender, "Waver");
  EXPECT_EQ(LastPlayedSample.sample, 12);
  // Drawn in yellow, name and text.
  ClearButtons();
  DrawChatAndUsers(nullptr, &list, 1, -1, -1, 1, 1, nullptr);
  int yellow = 0;
  for (int i = 0; i < ButtonList.Count; ++i)
    if (ButtonList.Buttons[i].Colour == &ColourYellow) ++yellow;
  EXPECT_EQ(yellow, 2);
  // The own line and a silenced room play nothing.
  LastPlayedSample = {-1, 0, 0};
  // User 7 is the local user, so his own line is silent even with sounds on.
  EXPECT_EQ(AddChatLine(&list, 7, CHAT_SAID, "hello"), 0);
  Config.editorOptions = MEETING_SOUND_OFF;
  EXPECT_EQ(AddChatLine(&list, 9, CHAT_SAID, "hello"), 0);
  EXPECT_EQ(LastPlayedSample.sample, -1);
  // A long line is cut to 95 characters.
  std::string longLine(120, 'x');
  AddChatLine(&list, 9, CHAT_SAID, longLine.c_str());
  EXPECT_EQ(strlen(Last().text), 95u);
  // Three lines have followed the emote, two hellos and the long one, so it is now fourth from the
  // end.
  EXPECT_EQ(list.lines[CHAT_LINES - 4].kind, CHAT_EMOTE);
}

// Builds the host's user packet: laps at byte 1, minutes at byte 2, then from byte 4 entries of 8
// bytes with the id, the car and the laps done. The 196 bytes have room for 24 entries, and ids
// count up from 100.
std::vector<uint8_t> HostUsers(int laps, int minutes, int count, int car = 2, int lapsDone = 1) {
  std::vector<uint8_t> p(196, 0);
  p[1] = (uint8_t)laps;
  p[2] = (uint8_t)minutes;
  for (int i = 0; i < count; ++i) {
    uint32_t id = 100 + (uint32_t)i;
    memcpy(p.data() + 4 + 8 * i, &id, 4);
    p[4 + 8 * i + 4] = (uint8_t)car;
    p[4 + 8 * i + 5] = (uint8_t)lapsDone;
  }
  return p;
}

TEST_F(ChatListTest, HostPanelTitlesAndLines) {
  struct Case {
    int laps, minutes;
    const char* title;
  } cases[] = {{5, 1, "Host^8 : qual 1 min"},
               {5, 5, "Host^8 : qual 5 mins"},
               {0, 0, "Host^8 : practice"},
               {1, 0, "Host^8 : race 1 lap"},
               {3, 0, "Host^8 : race 3 laps"}};
  snprintf(list.hostName, sizeof list.hostName, "Host");
  for (const Case& c : cases) {
    // The first two cases carry both laps and minutes: any minutes make it qualifying, whatever
    // the laps.
    SetHostUsers(&list, HostUsers(c.laps, c.minutes, 1).data());
    EXPECT_STREQ(list.panelTitle, c.title);
  }
  // 9 users: two lines of 5 and 4, unknown names empty.
  AddUserName(100, "Ann");
  SetHostUsers(&list, HostUsers(3, 0, 9, 99).data());
  ASSERT_EQ(list.panelLineCount, 2);
  // Car 99 adds no car text, so the names stand alone, parted by commas. Only user 100 has a name;
  // the four after him leave just their separators.
  EXPECT_STREQ(list.panelLines[0], "Ann, , , , ");
  EXPECT_STREQ(list.panelLines[1], ", , , ");
  // With a car: a finished user (more laps than the race) in colour 6.
  SetHostUsers(&list, HostUsers(3, 0, 2, 2, 4).data());
  // 4 laps done in a race of 3 gives colour 6; the 2 laps below give colour 3.
  EXPECT_STREQ(list.panelLines[0], "Ann ^6(VRS-L4)^8  ^6(VRS-L4)");
  SetHostUsers(&list, HostUsers(3, 0, 1, 2, 2).data());
  EXPECT_STREQ(list.panelLines[0], "Ann ^3(VRS-L2)");
  // The reply to the name request fills it everywhere.
  SetHostUsers(&list, HostUsers(3, 0, 2, 99).data());
  // Added without a name, so user 101 is blank in the panel, the user list and his chat line until
  // the name arrives.
  AddChatUser(&list, 101, nullptr);
  AddChatLine(&list, 101, CHAT_SAID, "hi");
  SetChatUserName(&list, 101, "Bob");
  EXPECT_STREQ(list.panelLines[0], "Ann, Bob");
  EXPECT_STREQ(list.users[0].name, "Bob");
  EXPECT_STREQ(Last().sender, "Bob");
}

}  // namespace
