#include "state/raceresults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "net/connection.h"
#include "net/mpframe.h"
#include "race/raceservices.h"
#include "race/raceview.h"
#include "race/tests/racetest.h"
#include "world/world.h"

namespace {

class ResultsTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    ResetSoundGlobals();
    session_ = new RaceSession();
    CurrentRaceSession = session_;
  }
  void TearDown() override {
    for (int i = 0; i < MAX_DRIVER_SLOTS; ++i) session_->slots[i].car = nullptr;
    delete session_;
    CurrentWorld = nullptr;
    RaceTest::TearDown();
  }
  // Drivers "A", "B", ... each with a car (this machine's AI unless told).
  void AddDrivers(int n, int humanSlot = -1) {
    for (int i = 0; i < n; ++i) {
      char name[2] = {(char)('A' + i), 0};
      session_->AddSlot(Info(name, 0, i == humanSlot ? PLAYER_LOCAL_HUMAN : PLAYER_LOCAL_AI, i + 1));
      session_->slots[i].car = &cars_[i];
    }
  }
  std::string Order() const {
    std::string s;
    for (int i = 0; i < session_->resultCount; ++i) s += session_->results[i].name[0];
    return s;
  }

  RaceSession* session_ = nullptr;
  Car cars_[MAX_DRIVER_SLOTS];
};

TEST_F(ResultsTest, FinishingOrder) {
  struct Finish {
    int slot, time, laps, penalty;
  };
  struct Case {
    const char* what;
    std::vector<Finish> finishes;
    const char* order;
  } cases[] = {
      {"equal laps and times keep the earlier finisher", {{0, 10000, 5, 0}, {1, 10000, 5, 0}}, "AB"},
      {"a 45 s penalty puts the later car first", {{0, 10000, 5, 6}, {1, 13000, 5, 0}}, "BA"},
      {"a 30 s penalty only when it changes the order", {{0, 10000, 5, 5}, {1, 13001, 5, 0}}, "AB"},
      {"a disqualified finisher goes last", {{0, 10000, 5, 1}, {1, 12000, 5, 0}, {2, 13000, 4, 0}}, "BCA"},
      {"fewer laps go behind", {{0, 10000, 5, 0}, {1, 9000, 4, 0}, {2, 11000, 5, 0}}, "ACB"},
      {"a full table takes no more finishers", {{0, 100, 5, 0}, {1, 200, 5, 0}, {2, 300, 5, 0}, {3, 50, 5, 0}},
       "ABC"},
  };
  for (const Case& c : cases) {
    RaceSession session;
    CurrentRaceSession = &session;
    Car cars[4];
    SlotLimit = 3;
    for (int i = 0; i < 4; ++i) {
      char name[2] = {(char)('A' + i), 0};
      session.AddSlot(Info(name, 0, PLAYER_LOCAL_AI, i + 1));
      session.slots[i].car = &cars[i];
    }
    for (const Finish& f : c.finishes) {
      cars[f.slot].penaltyState = (uint8_t)f.penalty;
      session.FinishDriver(f.slot, f.time, f.laps);
    }
    std::string order;
    for (int i = 0; i < session.resultCount; ++i) order += session.results[i].name[0];
    EXPECT_EQ(order, c.order) << c.what;
    for (DriverSlot& slot : session.slots) slot.car = nullptr;
  }
  CurrentRaceSession = session_;
}

TEST_F(ResultsTest, PenaltiesFlagsAndTheEntry) {
  AddDrivers(3);
  cars_[0].penaltyState = 6;
  cars_[0].bestLap = 3000;
  cars_[0].pitStops = 1;
  MultiplayerFrame = 500;
  session_->FinishDriver(0, 10000, 5);
  const RaceResult& r = session_->results[0];
  EXPECT_EQ(r.totalTime, 14500);
  EXPECT_EQ(r.flags, RESULT_45S);
  EXPECT_EQ(r.bestLap, 3000);
  EXPECT_EQ(r.pitStops, 1);
  EXPECT_EQ(r.laps, 5);
  EXPECT_EQ(session_->lastResultFrame, 600);
  EXPECT_TRUE(cars_[0].finished);
  EXPECT_STREQ(cars_[0].statusText, "FINISHED");

  cars_[1].penaltyState = 3;
  session_->FinishDriver(1, 11000, 5);
  EXPECT_EQ(session_->results[1].flags, RESULT_DSQ_PENALTY2);
  EXPECT_STREQ(cars_[1].statusText, "DISQUALIFIED");

  MultiplayerActive = 1;   // the host requires a pit stop
  ActiveHostFlags = 64;
  AutoKickArmed = 1;
  session_->FinishDriver(2, 12000, 5);
  EXPECT_EQ(session_->results[2].flags, RESULT_DSQ_NO_PIT);
  EXPECT_EQ(AutoKickArmed, 0);
  ActiveHostFlags = 0;
}

// What decides is the lap every machine has heard of (the lap packet's
// values), not one the car's own machine has counted since.
TEST_F(ResultsTest, TheFirstFinisherFinishesTheCarsThatCrossedAfterIt) {
  AddDrivers(3);
  cars_[1].resultTime = 10050;   // crossed the line after the winner's time
  cars_[1].lapsConfirmed = 5;
  cars_[1].finished = 1;         // on its owner, marked at the line already
  cars_[2].resultTime = 9000;
  cars_[2].lapsConfirmed = 4;
  cars_[2].raceTime = 10100;     // its owner has counted the next lap already
  cars_[2].lapsDone = 5;
  session_->FinishDriver(0, 10000, 5);
  EXPECT_EQ(Order(), "AB");
  EXPECT_TRUE(cars_[1].finished);
  EXPECT_TRUE(cars_[1].raceFinished);
  EXPECT_FALSE(cars_[2].finished);
  EXPECT_EQ(session_->results[1].totalTime, 10050);
  EXPECT_TRUE(cars_[1].resultMade);
  EXPECT_FALSE(cars_[2].resultMade);
}

TEST_F(ResultsTest, APenalisedFinishersLineWaitsWhileACarOneLapBehindRuns) {
  AddDrivers(2);
  cars_[0].penaltyState = 5;
  session_->FinishDriver(0, 10000, 5);
  cars_[1].lapsConfirmed = 4;   // one lap short, still running
  session_->AnnounceFinishes();
  EXPECT_EQ(session_->results[0].flags & (RESULT_PROVISIONAL | RESULT_ANNOUNCED), RESULT_PROVISIONAL);
  EXPECT_EQ(session_->resultsPending, 1);
  EXPECT_EQ(CountLines("A^8 finished"), 1);
  session_->AnnounceFinishes();   // the provisional line only once
  EXPECT_EQ(CountLines("A^8 finished"), 1);
  EXPECT_EQ(CountLines("A^8 won the race"), 0);

  // Its owner's mark at the line holds the line still: the others have not
  // heard of that lap. Its result, made on every machine, lets it go.
  cars_[1].finished = 1;
  session_->AnnounceFinishes();
  EXPECT_EQ(CountLines("A^8 won the race"), 0);
  cars_[1].resultMade = 1;
  session_->AnnounceFinishes();
  EXPECT_EQ(session_->results[0].flags & (RESULT_PROVISIONAL | RESULT_ANNOUNCED), RESULT_ANNOUNCED);
  EXPECT_EQ(session_->resultsPending, 0);
  EXPECT_EQ(CountLines("A^8 won the race"), 1);
  EXPECT_STREQ(cars_[0].statusText, "WINNER");
  EXPECT_EQ(LastPlayedSample.sample, SND_SYS_MESSAGE);

  // Without a penalty a car a lap behind holds nothing; an unknown finisher
  // is said so and stays announced.
  session_->ClearResults();
  cars_[0].penaltyState = 0;
  cars_[1].finished = cars_[1].resultMade = 0;
  cars_[0].finished = cars_[0].resultMade = 0;
  session_->FinishDriver(0, 10000, 5);
  session_->slots[0].car = nullptr;   // the car is the test's own
  session_->RemoveSlot(0);
  session_->AnnounceFinishes();
  EXPECT_EQ(CountLines("Unknown finisher"), 1);
  EXPECT_TRUE(session_->results[0].flags & RESULT_ANNOUNCED);
}

TEST_F(ResultsTest, QualifyingKeepsAFasterLapAndIgnoresASlowerOne) {
  SessionType = 2;
  AddDrivers(2);
  session_->AddResult(&session_->slots[0], 9000, 0);
  session_->AddResult(&session_->slots[1], 8500, 0);
  EXPECT_EQ(Order(), "BA");
  session_->AddResult(&session_->slots[0], 9500, 0);   // slower: kept as it was
  EXPECT_EQ(Order(), "BA");
  EXPECT_EQ(session_->results[1].bestLap, 9000);
  session_->AddResult(&session_->slots[0], 8000, 0);   // faster: moves up
  EXPECT_EQ(Order(), "AB");
  EXPECT_EQ(session_->results[0].bestLap, 8000);
  EXPECT_EQ(session_->resultCount, 2);
}

TEST_F(ResultsTest, TheSamplesOfInsertResult) {
  AddDrivers(4);
  struct Step {
    int slot, total, sample;
  } steps[] = {
      {0, 5000, SND_SYS_MESSAGE},   // appended to an empty table
      {1, 4000, SND_FINISH_RACE},   // the top of a shorter table
      {2, 3000, SND_WIN_RACE},      // the top of a table of two
      {3, 4500, SND_FINISH_RACE},   // in between
  };
  for (const Step& s : steps) {
    LastPlayedSample.sample = -1;
    session_->InsertResult(s.slot, 0, s.total);
    EXPECT_EQ(LastPlayedSample.sample, s.sample) << s.total;
  }
  EXPECT_EQ(Order(), "CBDA");
  LastPlayedSample.sample = -1;
  session_->InsertResult(0, 100, 0);   // best laps: no sample
  EXPECT_EQ(LastPlayedSample.sample, -1);
}

TEST_F(ResultsTest, Credits) {
  // A one-lap race against 5 AI drivers: 3 at skill 2, 12 at skill 4;
  // second place at skill 4 gives 8.
  EXPECT_EQ(FinishCredits(0, 6, 1, 2, 0, 0), 3);
  EXPECT_EQ(FinishCredits(0, 6, 1, 4, 0, 0), 12);
  EXPECT_EQ(FinishCredits(1, 6, 1, 4, 0, 0), 8);
  EXPECT_EQ(FinishCredits(0, 6, 5, 255, 0, 0), 1000000);   // a skill byte of 255 saturates
  EXPECT_EQ(FinishCredits(3, 6, 5, 4, 0, 0), 0);
  EXPECT_EQ(FinishCredits(0, 2, 5, 0, 0, 0), 1);           // 3 - 2 for a field of two
  EXPECT_EQ(FinishCredits(1, 6, 5, 4, 1, 0), 0);           // the open area: only a win
  EXPECT_EQ(FinishCredits(0, 6, 5, 4, 1, 1), 1);

  World world;
  CurrentWorld = &world;
  snprintf(Config.mapName, sizeof Config.mapName, "Ashgrove");
  GameState = GAME_RACING;
  session_->raceLengthCode = 1;
  session_->skillLevel = 4;
  AddDrivers(6, 0);
  PlayerProfile.credits = 999990;
  AnnounceOneFinish(&session_->slots[0], 0, 1);
  EXPECT_EQ(PlayerProfile.credits, 1000000);
  EXPECT_EQ(CountLines("12 credits awarded - total now 1000000"), 1);
  EXPECT_EQ(CountLines("A^8 won the race"), 1);
  EXPECT_EQ(LastPlayedSample.sample, SND_WIN_RACE);
  AnnounceOneFinish(&session_->slots[1], 1, 0);   // an AI: no credits
  EXPECT_EQ(CountLines("B^8's final position is 2nd"), 1);
  EXPECT_STREQ(cars_[1].statusText, "2nd");
}

TEST_F(ResultsTest, ALoneDriversStatusTextStays) {
  AddDrivers(1, 0);
  cars_[0].SetFinished();
  AnnounceOneFinish(&session_->slots[0], 1, 1);   // behind a driver who has left
  EXPECT_EQ(CountLines("A^8 finished"), 1);
  EXPECT_STREQ(cars_[0].statusText, "FINISHED");
}

TEST_F(ResultsTest, PlaceTexts) {
  char text[32];
  const std::pair<int, const char*> cases[] = {{1, "1st"}, {2, "2nd"}, {12, "12th"}, {13, "unclassified"},
                                               {0, "unclassified"}, {-3, "unclassified"}};
  for (const auto& c : cases) {
    PlaceText(text, c.first);
    EXPECT_STREQ(text, c.second) << c.first;
  }
  SlotLimit = 24;
  PlaceText(text, 24);
  EXPECT_STREQ(text, "24th");
}

TEST_F(ResultsTest, HotLaps) {
  session_->hotLapFlag = 1;
  AddDrivers(1, 0);
  session_->ResetForRace(0);
  EXPECT_EQ(session_->timesHotLaps, 1);
  EXPECT_EQ(session_->pendingHotLapValidity, HOT_LAP_VALID);
  session_->NextHotLap();
  EXPECT_EQ(session_->hotLapValidity, HOT_LAP_VALID);
  EXPECT_EQ(session_->pendingHotLapValidity, HOT_LAP_NONE);
  session_->InvalidateHotLap(HOT_LAP_WALL);
  session_->InvalidateHotLap(HOT_LAP_WALL);   // a second contact on the same lap
  EXPECT_EQ(CountLines("Hot lap invalid (wall)"), 1);
  EXPECT_EQ(session_->hotLapValidity, HOT_LAP_INVALID);
  session_->SetHotLapValidity(0);
  EXPECT_EQ(session_->pendingHotLapValidity, HOT_LAP_INVALID);
  session_->hotLapNumber = 3;
  session_->hotLapTimes[2] = 5;
  session_->ClearHotLap();
  EXPECT_EQ(session_->hotLapNumber + session_->hotLapTimes[2], 0);

  MultiplayerActive = 1;   // never in multiplayer
  session_->ResetForRace(0);
  EXPECT_EQ(session_->timesHotLaps, 0);
}

TEST_F(ResultsTest, TheHostAsksAboutAStalledCar) {
  AddDrivers(3);
  MultiplayerActive = 1;
  MultiplayerHostFlag = 1;
  session_->FinishDriver(0, 10000, 5);
  cars_[1].lapsConfirmed = 5;   // would hold the result back
  session_->AnnounceFinishes();
  ASSERT_EQ(session_->resultsPending, 1);
  for (int i = 1; i < 3; ++i) {
    session_->slots[i].info.flags |= PLAYER_IN_RACE;
    cars_[i].stepCounter = 5000;
  }
  cars_[1].lastTimingTime = 4300;   // 700 ticks ago: still moving
  cars_[2].lastTimingTime = 4100;   // 900 ticks ago
  cars_[2].lapsDone = 3;
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  session_->CheckUnfinishedDrivers();
  const uint8_t expected[5] = {4, 17, 9, 3, 1};
  ASSERT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES + 5);
  EXPECT_EQ(memcmp(PacketBundle + BUNDLE_HEADER_BYTES, expected, 5), 0);

  session_->MarkResultsDue();
  EXPECT_EQ(session_->lastResultFrame, MultiplayerFrame + 100);
}

// A dedicated host drives no car: every car is a guest's, timed by the lines
// the host sees it cross. One that crossed a line moments ago is spared; one
// that crossed none for more than 8 s is named.
TEST_F(ResultsTest, TheHostSparesAGuestsCarThatJustCrossedALine) {
  AddDrivers(3);
  MultiplayerActive = 1;
  MultiplayerHostFlag = 1;
  session_->FinishDriver(0, 10000, 5);
  cars_[1].lapsConfirmed = 5;
  session_->AnnounceFinishes();
  ASSERT_EQ(session_->resultsPending, 1);
  for (int i = 1; i < 3; ++i) {
    session_->slots[i].info.flags |= PLAYER_IN_RACE;
    session_->slots[i].info.kind = PLAYER_REMOTE_HUMAN;
    cars_[i].remote = 1;
    cars_[i].raceStartStep = 600;
    cars_[i].nextTimingPoint = 2;
  }
  cars_[1].stepCounter = 600 + 4200;
  CarPassesCheckpoint(2, &cars_[1], 0);   // the host sees B cross at 42 s
  cars_[2].stepCounter = 600 + 3000;
  CarPassesCheckpoint(2, &cars_[2], 0);   // and C at 30 s
  EXPECT_EQ(cars_[1].lastTimingTime, 4200);
  EXPECT_EQ(cars_[2].lastTimingTime, 3000);
  for (int i = 1; i < 3; ++i) cars_[i].stepCounter = 600 + 5000;
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  session_->CheckUnfinishedDrivers();
  // Car C (slot 2) last crossed a line 20 s ago; car B, 8 s ago, is spared.
  const uint8_t expected[5] = {4, 17, 9, 3, 1};
  ASSERT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES + 5);
  EXPECT_EQ(memcmp(PacketBundle + BUNDLE_HEADER_BYTES, expected, 5), 0);
  cars_[2].finished = 1;   // C is gone: nobody else is named
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  session_->CheckUnfinishedDrivers();
  EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES);
  cars_[1].stepCounter = 600 + 5001;   // B: 8.01 s without a line
  session_->CheckUnfinishedDrivers();
  const uint8_t second[5] = {4, 17, 9, 2, 1};
  ASSERT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES + 5);
  EXPECT_EQ(memcmp(PacketBundle + BUNDLE_HEADER_BYTES, second, 5), 0);
}

TEST_F(ResultsTest, TheStatisticsRecord) {
  uint8_t record[STATS_RECORD_BYTES];
  BuildStatsRecord(record, 0x01020304u, 2, 1, 1, 5, 1, 8, 3, 366123);
  const uint8_t expected[16] = {4, 3, 2, 1, 2, 0, 1, 5, 1, 8, 3, 1, 1, 1, 23, 0};
  EXPECT_EQ(memcmp(record, expected, 16), 0);
}

}  // namespace
