/*
 * Checks the status file a running game leaves on disk, by setting the session's globals, calling
 * the writer and reading the text back. A host's file is named after its port and a guest's is
 * guest.txt. The same globals decide the name and the contents, so each test sets them before it
 * writes or deletes.
 */
#include "net/statusfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/colourtext.h"
#include "core/config.h"
#include "net/session.h"
#include "state/gamestate.h"
#include "state/racesettings.h"
#include "tools/testing/testutil.h"

namespace {

class StatusFileTest : public ::testing::Test {
 protected:
  // The tests overwrite the global Config, so each starts from the defaults; the 63392 in the
  // first test's file name comes from there.
  void SetUp() override { SetConfigDefaults(); }
  TempFolder folder;
};

TEST_F(StatusFileTest, OfflineHostFileIsPrivate) {
  WriteHostStatusFile();
  EXPECT_EQ(ReadTextFile("host63392.txt"), "zvr=0.5P5\nstatus=offline\n");
  struct stat st;
  ASSERT_EQ(stat("host63392.txt", &st), 0);
  // Owner access only: a host's file can carry the game password in its pass= line.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  DeleteHostStatusFile();
  EXPECT_FALSE(std::filesystem::exists("host63392.txt"));
}

TEST_F(StatusFileTest, RunningHostListsItsSession) {
  MultiplayerActive = 1;
  ConnectionCount = 3;
  GameState = GAME_RACING;
  Config.maxConns = 8;
  CopyText(Config.gameName, "Evening\nRace", sizeof Config.gameName);
  CopyText(Config.gamePass, "pw", sizeof Config.gamePass);
  CopyText(Config.gamePort, "63001", sizeof Config.gamePort);
  Config.connToMaster = 2;
  Config.mpRules = 1 | 4 | (1 << 17);
  CopyText(RaceTrackName, "ashgrove", sizeof RaceTrackName);
  RaceTrackConfig = 2;
  RaceReversed = 1;
  RaceQualifyMinutes = 20;
  RaceLaps = 150;
  WriteHostStatusFile();
  // The host is not counted as a guest: 3 connections give 2, and 8 allowed give 7. The line break
  // in the name becomes a space, so it cannot start a line of its own. Car bits 0, 2 and 17 print
  // lowest first.
  EXPECT_EQ(ReadTextFile("host63001.txt"),
            "zvr=0.5P5\nstatus=ingame\nguests=2\nmaxguests=7\nhost=Evening Race\npass=pw\nusemaster=hidden\n"
            "trackcfg=AS2R\ncars=101000000000000001\nqual=20\nlaps=600\nconn=\nconn=\nconn=\n");

  GameState = GAME_MENUS;
  ConnectionCount = 1;
  RaceReversed = 0;
  // RaceLaps is a code: 150 gave 600 laps above, 195 gives 5 hours and no laps line.
  RaceLaps = 195;
  WriteHostStatusFile();
  std::string text = ReadTextFile("host63001.txt");
  EXPECT_NE(text.find("status=online\n"), std::string::npos);
  EXPECT_NE(text.find("trackcfg=AS2\n"), std::string::npos);
  EXPECT_NE(text.find("hours=5\n"), std::string::npos);
  EXPECT_EQ(text.find("laps="), std::string::npos);
}

TEST_F(StatusFileTest, GuestFileAndWhatWritesNothing) {
  MultiplayerActive = 1;
  MultiplayerHostFlag = 0;
  CopyText(JoinedHostName, "Far Host", sizeof JoinedHostName);
  WriteHostStatusFile();
  EXPECT_EQ(ReadTextFile("guest.txt"), "zvr=0.5P5\nstatus=online\njoined=Far Host\n");
  // While a multiplayer replay plays, deleting leaves the file in place.
  MultiplayerReplayPlaying = 1;
  DeleteHostStatusFile();
  EXPECT_TRUE(std::filesystem::exists("guest.txt"));
  MultiplayerReplayPlaying = 0;
  DeleteHostStatusFile();
  EXPECT_FALSE(std::filesystem::exists("guest.txt"));

  // A port setting that is no port never becomes part of a file name.
  MultiplayerHostFlag = 1;
  for (const char* port : {"../x", "", "123456", "6a"}) {
    CopyText(Config.gamePort, port, sizeof Config.gamePort);
    WriteHostStatusFile();
  }
  // Zero holds only because guest.txt was deleted above.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(".")) files += e.is_regular_file();
  EXPECT_EQ(files, 0);
}

}  // namespace
