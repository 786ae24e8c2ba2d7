/*
 * Checks the ban tables inside the test process: how long bans last, what a full table drops, name
 * matching, the file's bytes and the kicks that can add a ban. The tables, message lines,
 * connections and peer records are globals, so SetUp clears the bans and lines and fixes the clock
 * at T0, while the kick tests fill the connections and peers themselves. Bans enter through the
 * ban and kick calls, or through a file built with the Put helpers and read by LoadBans. Results
 * are read from BanTables, the lookups or the file on disk.
 */
#include "net/bans.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/texts.h"
#include "net/connection.h"
#include "net/session.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "tools/testing/testutil.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace bans_tests {

namespace {

const uint64_t T0 = 133000000000000000ull;  // a time in 2022

class BansTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTranslations();
    ClearBans();
    SysSetFakeFileTime(T0);
    memset(CurrentLines, 0, sizeof CurrentLines);
  }
  void TearDown() override { SysSetFakeFileTime(0); }
  void At(uint64_t t) { SysSetFakeFileTime(t); }
  std::vector<unsigned char> File() { return ReadWholeFile(folder.path() + "/data/misc/bans.ban"); }
  // The whole line must match, so a message with extra words around the text does not count.
  bool Shown(const char* text) {
    for (const MessageLine& line : CurrentLines)
      if (strcmp(line.text, text) == 0) return true;
    return false;
  }
  TempFolder folder;
};

// The eighth byte is the version; the damaged-file test raises it to 247 and expects a refusal.
std::vector<unsigned char> Header() { return {'Z', 'V', 'R', 'B', 'A', 'N', 0, 246}; }
void PutU32(std::vector<unsigned char>* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back((unsigned char)(v >> (8 * i)));
}
void PutU64(std::vector<unsigned char>* b, uint64_t v) {
  PutU32(b, (uint32_t)v);
  PutU32(b, (uint32_t)(v >> 32));
}
// Without termination the name is ignored and all 24 bytes become 'n', a field with no zero in it.
void PutNameBan(std::vector<unsigned char>* b, const char* name, uint64_t time, uint32_t hours, bool terminated = true) {
  unsigned char field[24];
  memset(field, 'n', sizeof field);
  if (terminated) {
    memset(field, 0, sizeof field);
    memcpy(field, name, strlen(name));
  }
  b->insert(b->end(), field, field + 24);
  PutU64(b, time);
  PutU32(b, hours);
  PutU32(b, 0);
}

TEST_F(BansTest, BansLastTwelveHoursForNoDaysAndADayForOne) {
  struct Case {
    bool byName;
    int days;
    uint64_t lasts;
  } cases[] = {{false, 0, 12 * FILETIME_HOUR}, {false, 1, FILETIME_DAY}, {true, 0, 12 * FILETIME_HOUR},
               {true, 1, FILETIME_DAY},        {true, 3, 3 * FILETIME_DAY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "name " << c.byName << " days " << c.days);
    ClearBans();
    // The case before left the clock past its own ban's end, so it must go back to T0 before the
    // new ban is made.
    At(T0);
    if (c.byName)
      BanName("Speedy", c.days);
    else
      BanAddress(0x0A000001, c.days);
    // The ban is made on "Speedy" and looked up as "SPEEDY", so each name case also checks that
    // letter case is ignored.
    auto banned = [&] { return c.byName ? IsNameBanned("SPEEDY") : IsAddressBanned(0x0A000001); };
    At(T0 + c.lasts - 1);
    EXPECT_TRUE(banned());
    // An address ban holds one unit longer than its twelve hours.
    At(T0 + c.lasts + 1);
    EXPECT_FALSE(banned());
  }
}

TEST_F(BansTest, AFullTableDropsItsOldestBan) {
  // One ban more than fits. The fake clock stands still, so all carry the same time and the oldest
  // is the one added first, 0x0A000000.
  for (int i = 0; i < MAX_ADDRESS_BANS + 1; ++i) BanAddress(0x0A000000u + (uint32_t)i, 1);
  EXPECT_EQ(BanTables.addressCount, MAX_ADDRESS_BANS);
  EXPECT_FALSE(IsAddressBanned(0x0A000000u));
  EXPECT_TRUE(IsAddressBanned(0x0A000001u));
  EXPECT_TRUE(IsAddressBanned(0x0A000000u + MAX_ADDRESS_BANS));
  // The table holds 88 names and the loop adds user0 to user88, 89 in all, so user0 alone has to
  // go.
  for (int i = 0; i < MAX_NAME_BANS + 1; ++i) BanName(("user" + std::to_string(i)).c_str(), 1);
  EXPECT_EQ(BanTables.nameCount, MAX_NAME_BANS);
  EXPECT_FALSE(IsNameBanned("user0"));
  EXPECT_TRUE(IsNameBanned("user1"));
  EXPECT_TRUE(IsNameBanned("user88"));
}

TEST_F(BansTest, NamesAreCutToTwentyThreeAndUnbannedWithoutCase) {
  // 24 letters, one too many: the 24-byte field keeps 23, up to 'w', and the closing zero.
  BanName("abcdefghijklmnopqrstuvwx", 0);
  EXPECT_STREQ(BanTables.nameBans[0].name, "abcdefghijklmnopqrstuvw");
  BanName("Dup", 1);
  BanName("other", 1);
  BanName("DUP", 2);
  // One call must clear both spellings, "Dup" and "DUP". The long name and "other" remain and move
  // up, which puts "other" at index 1.
  UnbanName("dup");
  ASSERT_EQ(BanTables.nameCount, 2);
  EXPECT_STREQ(BanTables.nameBans[1].name, "other");
  RemoveNameBan(0);
  // One ban is left by now, so index 5 is out of range and must change nothing.
  RemoveNameBan(5);
  ASSERT_EQ(BanTables.nameCount, 1);
  EXPECT_STREQ(BanTables.nameBans[0].name, "other");
  BanAddress(1, 0);
  BanAddress(2, 0);
  RemoveIpBan(0);
  ASSERT_EQ(BanTables.addressCount, 1);
  EXPECT_EQ(BanTables.addressBans[0].address, 2u);
}

TEST_F(BansTest, PrivateAddresses) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"127.0.0.1", 1},  {"127.0.0.2", 0},      {"10.1.2.3", 1},        {"172.16.0.0", 1},
               {"172.31.255.255", 1}, {"172.32.0.1", 0}, {"172.15.255.255", 0}, {"192.168.4.4", 1},
               {"192.169.0.1", 0}, {"8.8.8.8", 0},        {"", 0},                {"10.0.0", 0}};
  for (const Case& c : cases) EXPECT_EQ(IsPrivateAddress(c.text), c.expected) << c.text;
}

TEST_F(BansTest, TheFileKeepsEveryBanByteForByte) {
  BanAddress(0xC0A80105, 0);
  BanName("Racer", 2);
  std::vector<unsigned char> expected = Header();
  PutU32(&expected, 1);
  // An address is stored high byte first, unlike the counts, so PutU32 would write these four
  // bytes in reverse.
  for (unsigned char b : {0xC0, 0xA8, 0x01, 0x05}) expected.push_back(b);
  PutU32(&expected, 0);
  PutU64(&expected, T0);
  PutU32(&expected, 1);
  // Name bans store their length in hours: 2 days become 48.
  PutNameBan(&expected, "Racer", T0, 48);
  // No SaveBans call comes before this: making a ban already writes the file.
  ASSERT_EQ(File(), expected);
  ClearBans();
  LoadBans();
  EXPECT_TRUE(IsAddressBanned(0xC0A80105));
  EXPECT_TRUE(IsNameBanned("racer"));
  ASSERT_EQ(SaveBans(), 1);
  EXPECT_EQ(File(), expected);
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/data/misc/bans.ban.tmp~"));
}

TEST_F(BansTest, LoadingDropsEndedBans) {
  std::vector<unsigned char> file = Header();
  PutU32(&file, 0);
  PutU32(&file, 2);
  // Started 13 hours ago for 12, so it ended an hour ago; "live" has 23 of its 24 hours left.
  PutNameBan(&file, "old", T0 - 13 * FILETIME_HOUR, 12);
  PutNameBan(&file, "live", T0 - FILETIME_HOUR, 24);
  std::filesystem::create_directories(folder.path() + "/data/misc");
  WriteWholeFile(folder.path() + "/data/misc/bans.ban", file);
  LoadBans();
  ASSERT_EQ(BanTables.nameCount, 1);
  EXPECT_STREQ(BanTables.nameBans[0].name, "live");
}

TEST_F(BansTest, ADamagedFileChangesNothing) {
  BanName("kept", 1);
  // A ban is already in place, so a load that empties the tables before it refuses the file would
  // show up as a difference.
  BanTableSet before = BanTables;
  // The stated counts and the entries really written are separate, so a count can lie:
  // withCounts(3, 1, 0, 0, 0) claims three address bans of 16 bytes, 48 in all, but only 20 bytes
  // follow the count. The last argument cuts bytes off the end. The files with 45 and 89 bans are
  // complete, so only the table limits can refuse them.
  auto withCounts = [](uint32_t ips, int ipEntries, uint32_t names, int nameEntries, int cut) {
    std::vector<unsigned char> f = Header();
    PutU32(&f, ips);
    for (int i = 0; i < ipEntries; ++i) {
      PutU32(&f, 0x01020304);
      PutU32(&f, 0);
      PutU64(&f, T0);
    }
    PutU32(&f, names);
    for (int i = 0; i < nameEntries; ++i) PutNameBan(&f, "x", T0, 24);
    f.resize(f.size() - (size_t)cut);
    return f;
  };
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"45 address bans", withCounts(45, 45, 0, 0, 0)},
      {"89 name bans", withCounts(0, 0, 89, 89, 0)},
      {"a count beyond the file", withCounts(3, 1, 0, 0, 0)},
      {"a name count beyond the file", withCounts(0, 0, 2, 1, 0)},
      {"an entry cut short", withCounts(0, 0, 1, 1, 5)},
      {"no name count", withCounts(1, 1, 0, 0, 4)},
      {"a negative count", withCounts(0xFFFFFFFFu, 0, 0, 0, 0)},
      {"a later version", [] { auto f = Header(); f[7] = 247; PutU32(&f, 0); PutU32(&f, 0); return f; }()},
      {"another magic", [] { auto f = Header(); f[0] = 'Q'; PutU32(&f, 0); PutU32(&f, 0); return f; }()},
      {"a header cut short", {'Z', 'V', 'R'}},
  };
  std::filesystem::create_directories(folder.path() + "/data/misc");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(folder.path() + "/data/misc/bans.ban", c.bytes);
    LoadBans();
    EXPECT_EQ(memcmp(&BanTables, &before, sizeof before), 0);
  }
}

TEST_F(BansTest, AStoredNameIsTerminatedInItsField) {
  std::vector<unsigned char> file = Header();
  PutU32(&file, 0);
  PutU32(&file, 1);
  // The ban starts at T0 and is still running, so loading keeps it; the last of its 24 letters
  // must give way to a zero, which leaves 23.
  PutNameBan(&file, "", T0, 24, false);
  std::filesystem::create_directories(folder.path() + "/data/misc");
  WriteWholeFile(folder.path() + "/data/misc/bans.ban", file);
  LoadBans();
  ASSERT_EQ(BanTables.nameCount, 1);
  EXPECT_EQ(strlen(BanTables.nameBans[0].name), 23u);
}

TEST_F(BansTest, KicksFlagTheGuestOfThatAddressOrName) {
  // Connections 0 to 2 are valid. Peers 0, 1 and 2 point at connections 1, 2 and 3, so the last
  // points just past the list.
  ConnectionCount = 3;
  memset(GameConnections, 0, sizeof(GameConnection) * 3);
  IPClientCount = 3;
  for (int i = 0; i < 3; ++i) {
    ClearPeerRecord(&IPClientTable[i]);
    IPClientTable[i].connIndex = i + 1;  // the last is no valid guest
    IPClientTable[i].tcpAddress.address = 0x0A000001u + (uint32_t)i;
    snprintf(IPClientTable[i].userName, sizeof IPClientTable[i].userName, "Guest%d", i);
  }
  KickByAddress(0x0A000001u, 1, 0);
  EXPECT_EQ(GameConnections[1].kick, 1);
  EXPECT_EQ(GameConnections[2].kick, 0);
  EXPECT_TRUE(IsAddressBanned(0x0A000001u));
  EXPECT_TRUE(Shown("12 hour ban imposed on IP address"));
  KickByAddress(0x0A000003u, 0, 0);  // connection 3 is beyond the list
  // The second argument was 0, a kick without a ban, so the count stays at one.
  EXPECT_EQ(BanTables.addressCount, 1);
  KickByName("GUEST1", 1, 0);
  EXPECT_EQ(GameConnections[2].kick, 1);
  EXPECT_TRUE(Shown("12 hour ban imposed on user name"));
  // No guest has this name, yet the ban is still made and reported.
  KickByName("nobody", 1, 1);
  EXPECT_TRUE(Shown("User is banned for 1 day"));
  KickByName("nobody2", 1, 5);
  EXPECT_TRUE(Shown("User is banned for 5 days"));
  EXPECT_TRUE(IsNameBanned("Guest1"));
  // SetUp does not reset the peer count, so the test empties the list itself for those that
  // follow.
  IPClientCount = 0;
}

// Guests on a local network have no user names: an empty name is nobody's,
// and a kick by connection takes that connection alone.
TEST_F(BansTest, AnEmptyNameKicksNobodyAndAKickByConnectionOnlyItsGuest) {
  ConnectionCount = 3;
  memset(GameConnections, 0, sizeof(GameConnection) * 3);
  IPClientCount = 2;
  for (int i = 0; i < 2; ++i) {
    ClearPeerRecord(&IPClientTable[i]);
    IPClientTable[i].connIndex = i + 1;
    // The ids 10 to 12 differ from the indices 0 to 2, so a lookup that took an id for an index
    // would fail.
    GameConnections[i + 1].id = (uint8_t)(11 + i);
  }
  GameConnections[0].id = 10;
  KickByName("", 1, 0);
  EXPECT_EQ(GameConnections[1].kick + GameConnections[2].kick, 0);
  EXPECT_EQ(BanTables.nameCount, 0);
  struct Case {
    int id;
    const char* userName;
    int ban;
    int kicked;        // the connection kicked, 0 for none
    int nameBans;      // name bans stored after it
  } cases[] = {
      {12, "", 0, 2, 0},
      {12, "", 1, 2, 0},         // nothing to ban by: only the kick
      {11, "Guest0", 1, 1, 1},
      {10, "", 0, 0, 1},         // the host's own connection is no guest's
      {99, "", 0, 0, 1},         // gone since the question was asked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Only the kick flags are reset for each case. The name bans add up, so the one made for
    // Guest0 still counts in the last two cases.
    GameConnections[0].kick = GameConnections[1].kick = GameConnections[2].kick = 0;
    KickConnectionById(c.id, c.userName, c.ban, 0);
    // A kicked value of 0 means nobody, so connection 0 is expected to stay unflagged in every
    // case.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(GameConnections[k].kick, k == c.kicked && c.kicked ? 1 : 0) << k;
    EXPECT_EQ(BanTables.nameCount, c.nameBans);
  }
  // No peer record was given this name, so the ban comes from the name passed to
  // KickConnectionById.
  EXPECT_TRUE(IsNameBanned("guest0"));
  IPClientCount = 0;
}

}  // namespace

}  // namespace bans_tests
