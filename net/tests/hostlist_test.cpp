// The host list: order by ping, version groups and the filters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/config.h"
#include "net/hostlist.h"

namespace {

// Fills an answered host directly, with no network query. The port stays 0, which is why Names
// prints these hosts with "/0". The default car mask sets bits 0 to 17, so a filter that requires
// any of those cars keeps the host.
HostListEntry Answered(const char* name, int ping, int players = 1, int maximum = 8, uint8_t flags = 0,
                       uint32_t cars = 0x3FFFF) {
  HostListEntry e{};
  snprintf(e.name, sizeof e.name, "%s", name);
  e.ping = (uint16_t)ping;
  e.players = (uint8_t)players;
  e.maximum = (uint8_t)maximum;
  e.masterFlags = flags;
  e.cars = cars;
  e.state = HQ_ANSWERED;
  return e;
}

// The ping of 55 is there to be discarded: the order test expects 0 in the stored group, so a
// copied ping would show.
HostListEntry VersionText(const char* text) {
  HostListEntry e{};
  snprintf(e.name, sizeof e.name, "%s", text);
  e.state = HQ_VERSION_TEXT;
  e.ping = 55;
  return e;
}

// Joins name and port in list order, so one string comparison checks order, length and group
// sizes. For a version group the port holds the number of hosts merged into it.
std::string Names(const HostListEntry* list, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += std::string(list[i].name) + "/" + std::to_string(list[i].port) + " ";
  return out;
}

class HostListTest : public ::testing::Test {
 protected:
  // The filters are zeroed after the defaults are set, so each test starts with nothing hidden,
  // whatever the defaults hold.
  void SetUp() override {
    SetConfigDefaults();
    Config.searchFlags = Config.carsY = Config.carsN = 0;
  }
  // The lists are globals and would otherwise carry over into the next test.
  void TearDown() override { ClearHostList(); }
};

// Three answered hosts and two groups fill the five places; the repeated "Z 0.4" raises its
// group's count to 2 instead of taking a place.
TEST_F(HostListTest, EqualPingsKeepArrivalOrderAndGroupsStayInFront) {
  MakeHostList(5);
  InsertHostByPing(Answered("first80", 80));
  InsertHostByPing(Answered("forty", 40));
  InsertHostByPing(Answered("second80", 80));
  AddVersionTextHost(VersionText("Z 0.4"));
  AddVersionTextHost(VersionText("Z 0.4"));
  AddVersionTextHost(VersionText("Z 0.3"));
  // A sixth entry has no room: nothing is written past the arrays.
  InsertHostByPing(Answered("extra", 10));
  EXPECT_EQ(Names(AllHosts, AllHostCount), "Z 0.3/1 Z 0.4/2 forty/0 first80/0 second80/0 ");
  EXPECT_EQ(Names(ShownHosts, ShownHostCount), Names(AllHosts, AllHostCount));
  EXPECT_EQ(AllHosts[1].ping, 0);
  EXPECT_EQ(AllHosts[1].state, HQ_NONE);
}

TEST_F(HostListTest, FiltersUseTheCurrentSettingsAndKeepVersionGroups) {
  // A required car must be in the host's mask, while an excluded one hides any host that has it:
  // excluding car5 leaves only "private", whose mask is car3 alone.
  const uint32_t car3 = 1u << 3, car5 = 1u << 5;
  struct Case {
    int flags;
    uint32_t required, excluded;
    const char* shown;
  } cases[] = {
      {0, 0, 0, "old/1 private/0 public/0 empty/0 full/0 "},
      {HIDE_PRIVATE, 0, 0, "old/1 public/0 empty/0 full/0 "},
      {HIDE_PUBLIC, 0, 0, "old/1 private/0 "},
      {HIDE_EMPTY, 0, 0, "old/1 private/0 public/0 full/0 "},
      {HIDE_FULL, 0, 0, "old/1 private/0 public/0 empty/0 "},
      {0, car3, 0, "old/1 private/0 full/0 "},
      {0, 0, car5, "old/1 private/0 "},
  };
  MakeHostList(6);
  AddVersionTextHost(VersionText("old"));
  InsertHostByPing(Answered("private", 10, 2, 8, HOST_PRIVATE, car3));
  InsertHostByPing(Answered("public", 20, 2, 8, 0, car5));
  InsertHostByPing(Answered("empty", 30, 0, 8, 0, car5));
  InsertHostByPing(Answered("full", 40, 8, 8, 0, car3 | car5));
  for (const Case& c : cases) {
    Config.searchFlags = c.flags;
    Config.carsY = (int)c.required;
    Config.carsN = (int)c.excluded;
    // Each pass must start again from AllHosts: "private", hidden by the second case, is back in
    // the third.
    FilterHostList();
    EXPECT_EQ(Names(ShownHosts, ShownHostCount), c.shown) << c.flags << " " << c.required << " " << c.excluded;
    // The "old" group is shown but is not an answered host, hence the difference of one.
    EXPECT_EQ(ShownAnsweredCount, ShownHostCount - 1);
  }
  // The record keeps the filters of the making.
  EXPECT_EQ(HostFilter.flags, 0);
}

TEST_F(HostListTest, RefreshIsLitWhenAFilterOfTheMakingWasCleared) {
  Config.searchFlags = HIDE_FULL;
  Config.carsN = 1 << 4;
  MakeHostList(2);
  EXPECT_FALSE(HostFilterLoosened());
  Config.searchFlags = HIDE_FULL | HIDE_EMPTY;  // stricter: nothing to gain
  EXPECT_FALSE(HostFilterLoosened());
  // Adding HIDE_EMPTY does not make up for dropping HIDE_FULL: full hosts left out at the making
  // could now appear.
  Config.searchFlags = HIDE_EMPTY;
  EXPECT_TRUE(HostFilterLoosened());
  // With the flags back as they were, only the cleared car exclusion can light it.
  Config.searchFlags = HIDE_FULL;
  Config.carsN = 0;
  EXPECT_TRUE(HostFilterLoosened());
}

// A nonzero second argument appends " REV"; a code without a known track and configuration is
// shown as it stands.
TEST_F(HostListTest, TrackTextsAndAddresses) {
  char out[24];
  HostTrackText("AS2", 0, out);
  EXPECT_STREQ(out, "Ashgrove 2");
  HostTrackText("CO1", 1, out);
  EXPECT_STREQ(out, "Coldbeck REV");
  HostTrackText("QQ1", 1, out);
  EXPECT_STREQ(out, "QQ1 REV");
  HostTrackText("AS9", 0, out);
  EXPECT_STREQ(out, "AS9");
  HostListEntry e{};
  // Copied byte by byte in network order, so the expected text doesn't depend on the machine's
  // endianness.
  const uint8_t bytes[4] = {10, 0, 2, 15};
  memcpy(&e.address, bytes, 4);
  char address[16];
  HostAddressText(e, address);
  EXPECT_STREQ(address, "10.0.2.15");
}

TEST_F(HostListTest, ClearingFreesAndAListOfNoHostsStillExists) {
  MakeHostList(0);
  EXPECT_TRUE(HostListExists());
  // A null array is therefore no sign of a missing list; callers need HostListExists.
  EXPECT_EQ(AllHosts, nullptr);
  InsertHostByPing(Answered("none", 10));
  EXPECT_EQ(AllHostCount, 0);
  ClearHostList();
  EXPECT_FALSE(HostListExists());
}

}  // namespace
