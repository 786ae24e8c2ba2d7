/*
 * Pins the small session helpers by calling them on hand-set globals: race length codes, id
 * choice, time splitting, track lookup, setting texts, the missing skin list and the offer of
 * qualifying. Inputs and expected results sit in tables where many cases share the same calls.
 * Sessions, worlds and paths belong to one test but are reached through global pointers, so those
 * pointers are reset before the objects go.
 */
#include "net/sessionhelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/texts.h"
#include "net/connection.h"
#include "net/session.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "world/path.h"
#include "world/world.h"

namespace {

TEST(SessionHelpers, RaceLengthCodes) {
  // Codes up to 100 are laps as they stand; 101 to 190 go on in tens, so 101 is 100 + 1 * 10 = 110
  // and 190 is 1000. From 191 to 238 the code less 190 is hours, and outside 0 to 238 both counts
  // are 0.
  struct Case {
    int code, laps, hours;
  } cases[] = {{0, 0, 0},    {1, 1, 0},     {100, 100, 0}, {101, 110, 0}, {190, 1000, 0},
               {191, 0, 1},  {238, 0, 48},  {239, 0, 0},   {-1, 0, 0}};
  RaceSession session = {};
  CurrentRaceSession = &session;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    session.raceLengthCode = (uint16_t)c.code;
    RaceLaps = c.code;
    EXPECT_EQ(RaceLapCount(), c.code < 0 ? 0 : c.laps);
    EXPECT_EQ(RaceHourCount(), c.code < 0 ? 0 : c.hours);
    EXPECT_EQ(SettingsLapCount(), c.laps);
    EXPECT_EQ(SettingsHourCount(), c.hours);
  }
  session.raceLengthCode = 5;
  SessionType = 1;
  EXPECT_TRUE(IsRaceSession());
  SessionType = 2;
  EXPECT_FALSE(IsRaceSession());
  CurrentRaceSession = nullptr;
  EXPECT_FALSE(IsRaceSession());
  EXPECT_EQ(RaceLapCount(), 0);
}

TEST(SessionHelpers, ARecentlyFreedIdIsNotReusedAtOnce) {
  ClearUsedIds();
  ConnectionCount = 0;
  EXPECT_EQ(NewUniqueId(), 1);
  ConnectionCount = 1;
  GameConnections[0].id = 1;
  EXPECT_EQ(NewUniqueId(), 2);
  // Connection 1 left; its id is among the 64 most recent.
  ConnectionCount = 0;
  ClearUsedIds();
  RememberUsedId(1);
  EXPECT_EQ(NewUniqueId(), 2);
  // Slots' player ids count too.
  RaceSession session = {};
  session.slotCount = 1;
  session.slots[0].info.playerId = 3;
  CurrentRaceSession = &session;
  // 1 is remembered, 2 was handed out by the call before and a slot holds 3, so 4 is the first
  // free id.
  EXPECT_EQ(NewUniqueId(), 4);
  CurrentRaceSession = nullptr;
  // After 64 newer ids the oldest may come back.
  ClearUsedIds();
  RememberUsedId(1);
  // With the 1 above these make 64 entries, the most that are remembered, so 1 is still barred
  // until newer ids push it out.
  for (int k = 0; k < 63; ++k) RememberUsedId(200);
  EXPECT_EQ(NewUniqueId(), 2);
  RememberUsedId(200);
  EXPECT_EQ(NewUniqueId(), 1);
}

TEST(SessionHelpers, SplitTimes) {
  uint8_t four[4], five[5];
  // Times count hundredths of a second, 6000 to the minute: 18742 gives 3, 7 and 42.
  SplitTime(four, 6000 * 3 + 100 * 7 + 42);
  EXPECT_EQ(std::string((char*)four, 4), std::string("\x03\x07\x2a\x00", 4));
  SplitTimeHours(five, 360000);
  EXPECT_EQ(std::string((char*)five, 5), std::string("\x01\x00\x00\x00\x00", 5));
  SplitTimeHours(five, 360000 * 2 + 6000 * 59 + 100 * 58 + 99);
  EXPECT_EQ(std::string((char*)five, 5), std::string("\x02\x3b\x3a\x63\x00", 5));
}

TEST(SessionHelpers, TrackTable) {
  int32_t value = 7;
  const char* code = nullptr;
  EXPECT_EQ(FindTrackIndex("ashgrove", &value, &code), 0);
  EXPECT_STREQ(code, "");
  EXPECT_EQ(FindTrackIndex("TARNFIELD", &value, &code), 3);
  EXPECT_EQ(FindTrackIndex("Harrowdale", &value, &code), 6);
  EXPECT_STREQ(code, "HA");
  EXPECT_NE(value, 0);
  EXPECT_EQ(FindTrackIndex("Nowhere", &value, &code), -1);
  // The lookup before left a nonzero value and a code, so this shows that a miss overwrites both
  // outputs.
  EXPECT_EQ(value, 0);
  EXPECT_STREQ(code, "");
}

TEST(SessionHelpers, SettingTexts) {
  ResetTranslations();
  char out[32];
  // Race lengths use the same codes as the lap and hour counts: 101 reads as 110 laps and 200 as
  // 200 - 190 = 10 hours.
  struct Case {
    int* setting;
    int value;
    void (*text)(char*);
    const char* expected;
  } cases[] = {
      {&RaceQualifyMinutes, 0, QualifyText, "no qualify"}, {&RaceQualifyMinutes, 1, QualifyText, "qual 1 min"},
      {&RaceQualifyMinutes, 20, QualifyText, "qual 20 mins"}, {&RaceLaps, 0, RaceLengthText, "practice"},
      {&RaceLaps, 1, RaceLengthText, "race 1 lap"},       {&RaceLaps, 101, RaceLengthText, "race 110 laps"},
      {&RaceLaps, 191, RaceLengthText, "race 1 hour"},    {&RaceLaps, 200, RaceLengthText, "race 10 hours"},
      {&RaceWind, 0, WindText, "no wind"},                {&RaceWind, 1, WindText, "low wind"},
      {&RaceWind, 5, WindText, "high wind"},
  };
  for (const Case& c : cases) {
    *c.setting = c.value;
    c.text(out);
    EXPECT_STREQ(out, c.expected);
  }
}

TEST(SessionHelpers, MissingSkinList) {
  ClearMissingSkins();
  EXPECT_TRUE(AddMissingSkin("ABC_red"));
  EXPECT_FALSE(AddMissingSkin("abc_RED"));           // listed, without case
  EXPECT_FALSE(AddMissingSkin("..\\..\\cfg"));        // names come from peers and become paths
  EXPECT_FALSE(AddMissingSkin("a/b"));
  EXPECT_FALSE(AddMissingSkin("ABC_1234567890123456"));  // 20 characters: no room for its end
  EXPECT_TRUE(AddMissingSkin("ABC_123456789012345"));    // 20 bytes with the terminator
  // Two names are listed already, so k from 2 to 47 adds 46 more and fills the list to 48.
  for (int k = 2; k < MISSING_SKIN_COUNT; ++k) EXPECT_TRUE(AddMissingSkin(("S" + std::to_string(k)).c_str()));
  EXPECT_EQ(MissingSkinCount, 48);
  EXPECT_FALSE(AddMissingSkin("S49"));
  EXPECT_EQ(MissingSkinCount, 48);
}

}  // namespace

namespace {

// Qualifying needs minutes, a race length and a loaded configuration whose
// path closes its loop; an open one (a single stage, an arena) never offers it.
TEST(SessionHelpers, QualifyingIsOfferedOnlyOnAClosedConfiguration) {
  World* world = new World();
  TrackPath path;
  // Once a world is loaded its path decides, and a set flag other than PATH_CLOSED is not enough;
  // with no world only minutes and laps count.
  struct Case {
    const char* what;
    World* loaded;
    TrackPath* path;
    int32_t flags;
    int minutes, laps;
    int expected;
  } cases[] = {
      {"closed", world, &path, PATH_CLOSED, 10, 5, 1},
      {"open", world, &path, 0, 10, 5, 0},
      {"open timed", world, &path, 0x4, 10, 5, 0},
      {"no path", world, nullptr, 0, 10, 5, 0},
      {"no minutes", world, &path, PATH_CLOSED, 0, 5, 0},
      {"practice", world, &path, PATH_CLOSED, 10, 0, 0},
      {"no world yet: the settings", nullptr, nullptr, 0, 10, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    path.flags = c.flags;
    world->currentPath = c.path;
    CurrentWorld = c.loaded;
    RaceQualifyMinutes = c.minutes;
    RaceLaps = c.laps;
    EXPECT_EQ(StartsWithQualifying(), c.expected);
  }
  // The path is a local and the world is about to be deleted, so neither may stay reachable
  // through a pointer.
  world->currentPath = nullptr;
  CurrentWorld = nullptr;
  delete world;
  RaceQualifyMinutes = 0;
}

}  // namespace
