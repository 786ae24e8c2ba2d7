/*
 * Checks the command line parser through the globals it writes: StartAction, CommandLineMessage,
 * Config and the race, host and InSim settings. A test hands a line to Parse, which resets those
 * globals and runs ParseCommandLine, and then compares what the parser left behind. Most cases sit
 * in tables, so a new rule is usually one more row. Lines that name option files need those files
 * written first, and ParseCarsOption is also called directly for its masks.
 */
#include "app/cmdline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/app.h"
#include "core/cartables.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/texts.h"
#include "net/insim.h"
#include "net/session.h"
#include "state/racesettings.h"
#include "tools/testing/testutil.h"

namespace {

class CommandLineTest : public ::testing::Test {
 protected:
  // Expected messages are compared as literal text, so translations are reset before each test.
  void SetUp() override {
    ResetTranslations();
    Reset();
  }
  // The parser works on globals, so without this one case would see the settings of the case
  // before it. A global whose untouched value a new case checks should be given its start value
  // here.
  static void Reset() {
    SetConfigDefaults();
    StartAction = START_NONE;
    CommandLineMessage[0] = 0;
    // Deliberately not 0: an empty line must leave this value alone, while a plain /host must
    // change it to 0, and the two could not be told apart from a start at 0.
    RunMode = RUN_HOST_INVISIBLE;
    RaceLaps = 5;
    InSimPort[0] = 0;
    InSimEnabled = 0;
  }
  // Writes the bytes exactly as given, with no line end conversion, so the lengths worked out in
  // the tests are the file sizes.
  static void WriteText(const char* path, const std::string& text) {
    WriteWholeFile(path, std::vector<unsigned char>(text.begin(), text.end()));
  }
  // Parses a line from fresh settings; the start action it leaves.
  static int Parse(const std::string& line) {
    // The reset has to come before the parse; the message and settings stay in place afterwards
    // for the caller to check, until the next Parse.
    Reset();
    ParseCommandLine(line.c_str());
    return StartAction;
  }
  TempFolder folder;
};

// Each row pins one rule. An option before its start parameter is refused, a second start
// parameter too, and /insim counts as one when it comes first. After /kill nothing more is read,
// so /bogus goes unnoticed. Above 100, laps are stored as 100 + (laps - 100) / 10: 105 gives 100,
// 200 gives 110 and 1000 gives 190. A // comment ends at the line break, and line breaks inside a
// value are dropped.
TEST_F(CommandLineTest, StartAndOrderRules) {
  struct Case {
    const char* line;
    int action;
    const char* message;
    // Looks at the globals the parse left, so it must run before the next Parse; nullptr where
    // action and message say enough.
    std::function<bool()> holds;
  } cases[] = {
      {"", START_NONE, "", [] { return RunMode == RUN_HOST_INVISIBLE; }},
      {"/host=Test /pass=secret", START_HOST, "",
       [] { return !strcmp(Config.gameName, "Test") && !strcmp(Config.gamePass, "secret") && RunMode == 0 &&
                   Config.mpRules == 262143; }},
      {"/pass=secret /host=Test", START_INVALID, "Info parameter before start parameter", nullptr},
      {"/join=Far Away /pass=", START_JOIN, "",
       [] { return !strcmp(Config.serverName, "Far Away") && Config.serverPass[0] == 0 && Config.addressName == 1; }},
      {"/join=Far Away /track=", START_INVALID, "Parameter 2 contains no info", nullptr},
      {"/host=A /join=B", START_INVALID, "Too many start parameters", nullptr},
      {"/insim=29999", START_NONE, "", [] { return !strcmp(InSimPort, "29999") && InSimEnabled == 1; }},
      {"/insim=29999 /host=A", START_INVALID, "Too many start parameters", nullptr},
      {"/host=A /insim=0", START_HOST, "", [] { return InSimEnabled == 0; }},
      {"/host=A /laps=105", START_HOST, "", [] { return RaceLaps == 100; }},
      {"/host=A /laps=200", START_HOST, "", [] { return RaceLaps == 110; }},
      {"/host=A /laps=1000", START_HOST, "", [] { return RaceLaps == 190; }},
      {"/host=A /cars=ALL-ROAD", START_HOST, "", [] { return Config.mpRules == 260224 && HostAllowedCars == 260224; }},
      {"/host=A /admin=boss", START_HOST, "", [] { return !strcmp(Config.gameAdmin, "boss"); }},
      {"/join=B /admin=boss", START_JOIN, "", [] { return !strcmp(Config.serverPass, "boss") && !Config.gameAdmin[0]; }},
      {"/kill=now /bogus=1", START_KILL, "", nullptr},
      {"/host=A /kill=now", START_INVALID, "Too many start parameters", nullptr},
      {"/HOST=A /Dedicated=NoGfx", START_HOST, "", [] { return RunMode == RUN_HOST_WINDOW; }},
      {"/host=A //a comment /pass=no\nskipped /pass=yes", START_HOST, "", [] { return !strcmp(Config.gamePass, "yes"); }},
      {"/host=Two\r\n Lines   /pass=x", START_HOST, "", [] { return !strcmp(Config.gameName, "Two Lines"); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.line), c.action) << c.line;
    EXPECT_STREQ(CommandLineMessage, c.message) << c.line;
    // An empty std::function throws when called.
    if (c.holds) {
      EXPECT_TRUE(c.holds()) << c.line;
    }
  }
}

// A host name that is too long is cut and the start goes on, whereas /join with 32 characters is
// refused.
TEST_F(CommandLineTest, LongHostNameIsCutWithAMessageLine) {
  std::string name(40, 'h');
  ClearMessageLines();
  EXPECT_EQ(Parse("/host=" + name), START_HOST);
  EXPECT_EQ(std::string(Config.gameName), std::string(31, 'h'));
  EXPECT_STREQ(CurrentLines[0].text, "Host name truncated to 31 characters");
}

// A refusal gives START_INVALID even when a valid /host came before it. Parameters are numbered
// from 1 in the messages, and many values lie just past their limit, such as 1001 laps where 1000
// is accepted.
TEST_F(CommandLineTest, EveryRefusalHasItsMessage) {
  WriteText("empty.txt", "");
  WriteText("bad.txt", "host=A\n");
  // 7 + 2042 = 2049 bytes, one more than a file may have.
  WriteText("long.txt", "/host=A" + std::string(2042, ' '));
  WriteText("self.txt", "/cfg=self.txt");
  // A loop through two files: b.txt names the first one in capitals, so names must be compared
  // without regard to case. The message shows the name as last written, A.TXT.
  WriteText("a.txt", "/cfg=b.txt");
  WriteText("b.txt", "/cfg=A.TXT");
  struct Case {
    std::string line;
    const char* message;
  } cases[] = {
      {"host=A", "Invalid command line"},
      {"/bogus=1", "Parameter 1 is invalid"},
      {"/host", "Parameter 1 is invalid"},
      {"/host=A /" + std::string(96, 'n') + "=1", "Parameter 2 is invalid"},
      {"/host=" + std::string(96, 'x'), "Parameter 1 is too long"},
      {"/host=", "Parameter 1 contains no info"},
      {"/join=" + std::string(32, 'j'), "Host name is too long"},
      {"/host=A /usemaster=maybe", "Unknown usemaster option"},
      {"/host=A /pass=" + std::string(16, 'p'), "Password is too long"},
      {"/host=A /admin=" + std::string(16, 'a'), "Admin password is too long"},
      {"/host=A /ip=" + std::string(16, '1'), "IP address is too long"},
      {"/host=A /port=123456", "Port is too long"},
      {"/host=A /track=" + std::string(16, 't'), "Track name is too long"},
      {"/host=A /config=16", "Track config out of bounds"},
      {"/host=A /reversed=maybe", "Unknown reversed option"},
      {"/host=A /weather=0", "Track weather out of bounds"},
      {"/host=A /cars=-ROAD", "Invalid cars option"},
      {"/host=A /maxguests=24", "Max guests out of bounds"},
      {"/host=A /carsmax=21", "Max cars out of bounds"},
      {"/host=A /carshost=4", "Host cars out of bounds"},
      {"/host=A /carsguest=-1", "Guest cars out of bounds"},
      {"/host=A /pps=7", "Packs per sec out of bounds"},
      {"/host=A /qual=61", "Qualifying time out of bounds"},
      {"/host=A /laps=1001", "Number of laps out of bounds"},
      {"/host=A /wind=3", "Wind value out of bounds"},
      {"/host=A /dedicated=sometimes", "Unknown dedicated option"},
      {"/host=A /vote=maybe", "Unknown vote option"},
      {"/host=A /select=maybe", "Unknown select option"},
      {"/host=A /midrace=maybe", "Unknown midrace option"},
      {"/host=A /mustpit=maybe", "Unknown mustpit option"},
      {"/host=A /rstmin=301", "Restart time limit (rstmin) is out of bounds"},
      {"/host=A /rstend=-1", "Restart time limit (rstend) is out of bounds"},
      {"/host=A /autokick=always", "Unknown autokick option"},
      {"/host=A /start=grid", "Unknown start option"},
      {"/host=A /insim=70000", "InSim port out of bounds"},
      {"/host=A /windowed=maybe", "Unknown windowed option"},
      {"/cfg=" + std::string(32, 'c'), "Config name is too long"},
      {"/cfg=missing.txt", "Config file not found : missing.txt"},
      {"/cfg=empty.txt", "Config file is empty"},
      {"/cfg=long.txt", "Config file is too long"},
      {"/cfg=bad.txt", "Config file is not valid"},
      {"/cfg=self.txt", "Config file names itself : self.txt"},
      {"/cfg=a.txt", "Config file names itself : A.TXT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.line), START_INVALID) << c.line;
    EXPECT_STREQ(CommandLineMessage, c.message) << c.line;
  }
}

// Groups and cars are joined with + and taken away with -, in either case, up to a space. ALL-ROAD
// is 262143 - 1919 = 260224, which is RACE (260096) plus the 128 bit that ROAD lacks. A list that
// starts with a sign, ends with one or leaves no car is invalid.
TEST_F(CommandLineTest, CarLists) {
  struct Case {
    const char* list;
    int valid;
    uint32_t mask;
  } cases[] = {
      {"ALL", 1, 262143},   {"ROAD", 1, 1919},        {"RACE", 1, 260096},  {"ALL-ROAD", 1, 260224},
      {"TCS+TCT+GTX", 1, 28 | 1600 | 229376},           {"htc+fxs", 1, 1 | 128}, {"ALL-ALL", 0, 0},
      {"-ROAD", 0, 0},      {"ROAD+XX", 0, 0},          {"ROADSTER", 0, 0},   {"ABC", 0, 0},
      {"ROAD more", 1, 1919}, {"", 0, 0},               {"ROAD+", 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t mask = 0;
    EXPECT_EQ(ParseCarsOption(c.list, &mask), c.valid) << c.list;
    // What a refused list leaves in the mask is not laid down.
    if (c.valid) {
      EXPECT_EQ(mask, c.mask) << c.list;
    }
  }
}

// One line carries all these options, so an option that disturbs another's setting shows up here
// too.
TEST_F(CommandLineTest, EveryOptionReachesItsSetting) {
  ASSERT_EQ(Parse("/host=Test /usemaster=hidden /pass=pw /admin=ad /ip=1.2.3.4 /port=63000 /track=Ashgrove"
                  " /config=2 /reversed=yes /weather=3 /cars=RACE /maxguests=10 /carsmax=12 /carshost=2"
                  " /carsguest=3 /pps=6 /qual=15 /laps=50 /wind=2 /dedicated=nogfx /vote=no /select=yes"
                  " /midrace=no /mustpit=yes /rstmin=30 /rstend=60 /autokick=ban /start=random /insim=29999"
                  " /windowed=yes"),
            START_HOST)
      << CommandLineMessage;
  EXPECT_STREQ(Config.gameName, "Test");
  EXPECT_EQ(Config.connToMaster, 2);
  EXPECT_STREQ(Config.gamePass, "pw");
  EXPECT_STREQ(Config.gameAdmin, "ad");
  EXPECT_STREQ(Config.gameIp, "1.2.3.4");
  EXPECT_STREQ(Config.gamePort, "63000");
  EXPECT_STREQ(RaceTrackName, "Ashgrove");
  // /track fills both the race's track name and the one in Config.
  EXPECT_STREQ(Config.mapName, "Ashgrove");
  EXPECT_EQ(RaceTrackConfig, 2);
  EXPECT_EQ(RaceReversed, 1);
  // Weather is counted from 1 on the command line and from 0 inside, which is why /weather=0 is
  // refused.
  EXPECT_EQ(RaceWeather, 2);
  EXPECT_EQ(Config.mpRules, 260096);
  // One more than /maxguests: 10 becomes 11.
  EXPECT_EQ(Config.maxConns, 11);
  EXPECT_EQ(Config.carsInRace, 12);
  EXPECT_EQ(Config.carsPerHost, 2);
  EXPECT_EQ(Config.carsPerGuest, 3);
  EXPECT_EQ(Config.packsPerSec, 6);
  EXPECT_EQ(RaceQualifyMinutes, 15);
  EXPECT_EQ(RaceLaps, 50);
  EXPECT_EQ(RaceWind, 2);
  EXPECT_EQ(RunMode, RUN_HOST_WINDOW);
  EXPECT_EQ(Config.mpFlags, 0x40 | 0x2);   // vote and midrace off, select and mustpit on
  EXPECT_EQ(HostRestartMinimum, 30);
  EXPECT_EQ(HostRestartEnd, 60);
  EXPECT_EQ(Config.autoKick, 2);
  EXPECT_EQ(Config.raceStart, 3);
  EXPECT_STREQ(InSimPort, "29999");
  EXPECT_EQ(InSimEnabled, 1);
  EXPECT_EQ(Config.startWindowed, 1);
}

TEST_F(CommandLineTest, OptionFiles) {
  WriteText("opts.txt", "/host=From File //the host's own name\r\n/pass=filepass\r\n/maxguests=3\r\n");
  // The file's 3 guests give 4 connections; had the 9 after /cfg been read, it would be 10.
  EXPECT_EQ(Parse("/cfg=opts.txt /maxguests=9"), START_HOST) << CommandLineMessage;
  EXPECT_STREQ(Config.gameName, "From File");
  EXPECT_STREQ(Config.gamePass, "filepass");
  EXPECT_EQ(Config.maxConns, 4);   // the rest of the command line is not read

  // A file needs its own start option; its options go on counting.
  WriteText("nostart.txt", "/pass=x");
  EXPECT_EQ(Parse("/cfg=nostart.txt"), START_INVALID);
  EXPECT_STREQ(CommandLineMessage, "Info parameter before start parameter");
  // /cfg is parameter 1, /host 2 and /bogus 3. The slash alone ends the host name, with no space
  // before it.
  WriteText("count.txt", "/host=x/bogus=1");
  EXPECT_EQ(Parse("/cfg=count.txt"), START_INVALID);
  EXPECT_STREQ(CommandLineMessage, "Parameter 3 is invalid");

  // One file may hand over to another; exactly 2048 bytes are allowed.
  WriteText("first.txt", "/cfg=second.txt");
  // "/join=There//" is 13 bytes, so the filler brings the file to exactly 2048. The filler is a
  // comment and must not end up in the server name.
  WriteText("second.txt", "/join=There//" + std::string(2048 - 13, 'c'));
  EXPECT_EQ(Parse("/cfg=first.txt"), START_JOIN) << CommandLineMessage;
  EXPECT_STREQ(Config.serverName, "There");
}

}  // namespace
