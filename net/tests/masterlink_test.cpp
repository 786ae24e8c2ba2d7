// The master-server link and the report worker against a fake master server
// on 127.0.0.1: it frames and reads its bytes with its own code, from the
// layouts the server side speaks.
#include "net/masterlink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/crc.h"
#include "core/messages.h"
#include "core/texts.h"
#include "net/admission.h"
#include "net/bans.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/masterreport.h"
#include "net/masterstats.h"
#include "net/packetbundle.h"
#include "net/passwordhash.h"
#include "net/session.h"
#include "net/skindownload.h"
#include "net/sessionhelpers.h"
#include "net/tests/nettest.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "state/racesettings.h"
#include "ui/helptext.h"
#include "core/messagebox.h"
#include "tools/testing/testutil.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Values on the wire are little-endian, so the bytes 34 12 00 00 read as 0x1234. There is no
// bounds check: b must hold at least at + 4 bytes, which is why the tests check a frame's size
// before they pick fields out of it.
uint32_t U32(const Bytes& b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
uint16_t U16(const Bytes& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }
// Appends the low byte first, the mirror of U32, so building and reading a frame do not depend on
// the byte order of the machine running the test.
void Put32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back((uint8_t)(v >> (8 * i)));
}
// Builds a fixed-size text field padded with zeros. The terminator is not copied but comes from
// the padding, so a tag as long as the field has none, and a longer tag would write past the
// vector.
Bytes Text(const char* tag, size_t size) {
  Bytes b(size, 0);
  memcpy(b.data(), tag, strlen(tag));
  return b;
}

// Gives each test a hosting game with no open link and a fake master server already listening. The
// game's state is global, so SetUp puts back what the tests change, and TearDown stops the worker
// before the link goes.
class MasterLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTranslations();
    BuildCrcTable();  // the built-in data check
    SetConfigDefaults();
    strcpy(Config.gameName, "Test");
    strcpy(Config.gamePort, "29999");
    RaceTrackName[0] = 0;
    RaceTrackConfig = 1;
    RaceReversed = 0;
    RunMode = RUN_NORMAL;
    DebugMessages = 1;
    TotalTimeMs = 1000;
    // The seeds in requests and the random reconnection waits are drawn from this value, so a
    // fixed start makes them repeatable.
    RollingRandom = 1234;
    LocalUserId = 0;
    MasterReportOnly = 0;
    MultiplayerActive = 1;
    MultiplayerHostFlag = 1;
    ResetMultiplayerState(1, 0);
    ResetMasterConnection();
    ClearBans();
    ClearMasterAuthorisations();
    ClearLines();
    // The fake master is a member, so it is already constructed here and its address is known. A
    // test that needs another address overwrites this variable or removes it.
    setenv("ZVR_MASTER_ADDRESS", master.address().c_str(), 1);
  }
  void TearDown() override {
    // The worker comes first: it uses the link and the address, so neither may be taken away while
    // it still runs.
    EndMasterReportThread();
    ResetMasterConnection();
    unsetenv("ZVR_MASTER_ADDRESS");
    // One test switches to the fake clock. Left on, it would stand still for the tests that
    // follow.
    SysUseFakeClock(false);
  }
  void ClearLines() {
    memset(CurrentLines, 0, sizeof CurrentLines);
    memset(MessageHistory, 0, sizeof MessageHistory);
  }
  // Matches part of a line, so a test can look for the fixed words of a message that carries more
  // text.
  bool Shown(const char* text) {
    for (const MessageLine& line : CurrentLines)
      if (strstr(line.text, text)) return true;
    return false;
  }
  int LineCount() {
    int n = 0;
    for (const MessageLine& line : CurrentLines) n += line.text[0] != 0;
    return n;
  }
  // The link opened by the main thread, as the lobby opens it; the fake has
  // the request read.
  Bytes OpenLink(int kind = MR_HOST_LIST) {
    // Connecting also sends the request. Reading it here takes it out of the fake's stream, so the
    // next Read in a test returns what the game sent afterwards.
    EXPECT_EQ(ConnectToMaster(kind, 0), 1);
    EXPECT_TRUE(master.Accept());
    return master.Read();
  }
  // Hands the link's frames to the handler until the condition holds.
  bool ReceiveUntil(const std::function<bool()>& condition) {
    // The frames arrive over a real socket, so their arrival takes real time: up to 5000 tries
    // with a pause of 1 ms between them.
    for (int i = 0; i < 5000; ++i) {
      // When the link is gone nothing more can arrive, but the last frames may already have met
      // the condition, so it is tested once more instead of just failing.
      if (!ReceiveFromMaster(MasterPacketReceived)) return condition();
      if (condition()) return true;
      SysSleep(1);
    }
    return false;
  }
  // Connection 0 is the host itself, hence count + 1. Guest c gets the user id 100 + c, so
  // Guests(2) gives the ids 101 and 102 that the expected frames contain.
  void Guests(int count) {
    ResetMultiplayerState(count + 1, 0);
    for (int c = 1; c <= count; ++c) GameConnections[c].userId = 100 + (uint32_t)c;
  }
  // The socket library runs before the fake master opens its socket.
  struct SocketUser {
    // Members are constructed in the order of declaration and destroyed in reverse, so this one
    // must stay above master: the library then outlives the fake's sockets.
    SocketUser() { SysSocketStartup(); }
    ~SocketUser() { SysSocketCleanup(); }
  } sockets;
  FakeMaster master;
};

// The worker: its request with every field, the replies and what follows.
Bytes RunWorkerUntilRequest(FakeMaster* master) {
  // On return the worker is still running and waits for its reply. The caller has to answer, drop
  // the link or move the clock on before it can expect a result.
  EXPECT_EQ(StartMasterReportThread(), 1);
  EXPECT_TRUE(master->Accept());
  return master->Read();
}

TEST_F(MasterLinkTest, TheHostReportRequestHasEveryField) {
  // Each row changes one group of bits. In flags, 0x01 comes with a game password and 0x80 with
  // connToMaster 2, while 0x08 is in all four rows. An invisible host adds 0x02 to versionFlags,
  // 25 becoming 27.
  struct Case {
    const char* password;
    int useMaster;
    int runMode;
    uint8_t flags;
    uint8_t versionFlags;
    const char* user;         // the player's user name and password on the server
    const char* userPassword;
  } cases[] = {{"", 1, RUN_NORMAL, 0x08, 25, "", ""},
               {"secret", 1, RUN_NORMAL, 0x09, 25, "racer", "letmein"},
               {"", 2, RUN_NORMAL, 0x88, 25, "a_name_of_23_characters", ""},
               {"pw", 2, RUN_HOST_INVISIBLE, 0x89, 27, "", "pw"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    strcpy(Config.gamePass, c.password);
    strcpy(Config.onlineName, c.user);
    strcpy(Config.onlinePass, c.userPassword);
    // Must follow the two copies above, since it takes the user from the configuration, and come
    // before the worker starts, since the request carries that user.
    TakeOnlineUser();
    Config.connToMaster = c.useMaster;
    RunMode = c.runMode;
    RollingRandom = 77;
    Bytes request = RunWorkerUntilRequest(&master);
    ASSERT_EQ(request.size(), 76u);
    // The tag and its zero byte, then three fixed bytes, of which the last is the kind of request,
    // then the flags of this row.
    Bytes head = {'Z', 'V', 'R', 0, 4, 29, 2, c.flags};
    EXPECT_EQ(Bytes(request.begin(), request.begin() + 8), head);
    EXPECT_EQ(Bytes(request.begin() + 8, request.begin() + 40), Text("Test", 32));
    // The longest name in the table has 23 characters, which leaves exactly one zero byte in the
    // field of 24.
    EXPECT_EQ(Bytes(request.begin() + 40, request.begin() + 64), Text(c.user, 24));
    EXPECT_EQ(request[64], c.versionFlags);
    EXPECT_EQ(request[65], 0);
    // One step of the generator: 77 * 5 + 1 = 386, which is 0x0182 and travels as 82 01.
    const uint16_t seed = (77 * 5 + 1) & 0xFFFF;
    EXPECT_EQ(U16(request, 66), seed);
    // The password only as its hash from the request's own seed; none: 0.
    EXPECT_EQ(U32(request, 68), c.userPassword[0] ? PasswordHash(seed, 2, c.userPassword) : 0u);
    // Without this the comparison above would also pass if the hash function returned 0, the value
    // that stands for no password.
    if (c.userPassword[0]) EXPECT_NE(U32(request, 68), 0u);
    EXPECT_EQ(U16(request, 72), 29999);
    EXPECT_EQ(U16(request, 74), 20014);
    master.Send({1, 0, 0, 0});  // "Game name is already in use"
    // Waits for the worker to finish, so the result read next is the final one.
    EndMasterReportThread();
    EXPECT_EQ(MasterReportResult, MRR_NAME_USED);
    // Both ends are closed before the next row, so that its Accept picks up a new connection and
    // not the old one.
    ResetMasterConnection();
    master.Drop();
  }
}

TEST_F(MasterLinkTest, AnAcceptedHostSendsVersionInfoAndPlayers) {
  strcpy(RaceTrackName, TrackNames[2]);
  RaceTrackConfig = 3;
  RaceReversed = 1;
  Config.maxConns = 8;
  Config.mpRules = 0x1234;
  Config.mpFlags = 0x21;
  strcpy(Config.gamePass, "pw");
  Guests(2);
  // The player list takes the host's id from connection 0. It stays 5 there although the
  // acceptance below hands out another id for LocalUserId.
  GameConnections[0].userId = 5;
  RunWorkerUntilRequest(&master);
  // An acceptance is four zero bytes, here followed by the user id the server assigns. The shorter
  // form without an id is accepted too, as the next test shows.
  Bytes acceptance = {0, 0, 0, 0};
  Put32(&acceptance, 0xABCDEF01);
  master.Send(acceptance);
  // The worker sends three frames in a fixed order after an acceptance: version, host information,
  // players. The reads below depend on that order.
  EXPECT_EQ(master.Read(), Bytes({'H', 'V', 'P', 0, 2, 5, 80, 5}));
  // After the tag come track 2, configuration 3 sent as 2 because it counts from zero on the wire,
  // the reversed flag and the connection limit of 8.
  Bytes info = {'H', 'I', 'P', 0, 2, 2, 1, 8};
  Put32(&info, 0x1234);
  // The flags go out with 0x08 added, so 0x21 is expected as 0x29.
  Put32(&info, 0x21 | 0x08);
  EXPECT_EQ(master.Read(), info);
  // A fixed frame of 100 bytes: the tag's four bytes and room for 24 ids of four bytes. Places
  // without a player stay 0.
  Bytes players = Text("HP2", 100);
  Bytes ids;
  for (uint32_t id : {5u, 101u, 102u}) Put32(&ids, id);
  std::copy(ids.begin(), ids.end(), players.begin() + 4);
  EXPECT_EQ(master.Read(), players);
  EndMasterReportThread();
  // An acceptance leaves the result at its waiting value. Success shows in MasterReportAccepted,
  // so a caller must look at that flag and not at the result alone.
  EXPECT_EQ(MasterReportResult, MRR_WAITING);
  EXPECT_EQ(MasterReportAccepted, 1);
  EXPECT_EQ(LocalUserId, 0xABCDEF01u);
  // The worker ends but the link stays open, for the main thread to go on using.
  EXPECT_EQ(MasterConnected, 1);
}

TEST_F(MasterLinkTest, ReportOnlyStopsAfterTheHostInfoAndADedicatedHostCountsItsGuests) {
  MasterReportOnly = 1;
  Guests(1);
  RunWorkerUntilRequest(&master);
  master.Send({0, 0, 0, 0});
  EXPECT_EQ(master.Read()[0], 'H');
  EXPECT_EQ(master.Read().size(), 16u);
  EndMasterReportThread();
  // The worker has finished by now, so a player list would already have been sent. The short wait
  // only allows for its way through the socket.
  EXPECT_TRUE(master.Read(200).empty());
  ResetMasterConnection();
  master.Drop();

  // In the second half the same guest is reported by a host without a player of its own: the list
  // starts with guest 101 and has no entry for connection 0.
  MasterReportOnly = 0;
  RunMode = RUN_HOST_INVISIBLE;
  RunWorkerUntilRequest(&master);
  master.Send({0, 0, 0, 0});
  master.Read();
  master.Read();
  Bytes players = master.Read();
  ASSERT_EQ(players.size(), 100u);
  EXPECT_EQ(U32(players, 4), 101u);
  EXPECT_EQ(U32(players, 8), 0u);
  EndMasterReportThread();
}

TEST_F(MasterLinkTest, RepliesGiveTheirResults) {
  // The length of a reply decides how it is read: 4 or 8 bytes give a result code, 32 bytes a
  // reason as text, and 16 bytes fit neither. An acceptance with a user id is unexpected for an
  // invisible host, while code 1 means a used name in both lengths.
  struct Case {
    Bytes reply;
    int runMode;
    int result;
    const char* text;
  } cases[] = {
      {{1, 0, 0, 0}, RUN_NORMAL, MRR_NAME_USED, "Game name is already in use"},
      {{2, 0, 0, 0}, RUN_NORMAL, MRR_UNEXPECTED, "Unexpected reply"},
      {{0, 0, 0, 0, 9, 0, 0, 0}, RUN_HOST_INVISIBLE, MRR_UNEXPECTED, "Unexpected reply"},
      {{1, 0, 0, 0, 9, 0, 0, 0}, RUN_NORMAL, MRR_NAME_USED, "Game name is already in use"},
      {Text("Host is full", 32), RUN_NORMAL, MRR_REASON, "Host is full"},
      {Text("Go away", 32), RUN_NORMAL, MRR_REASON, "Go away"},
      {Bytes(32, 'x'), RUN_NORMAL, MRR_REASON, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
      {Bytes(16, 0), RUN_NORMAL, MRR_BAD_SIZE, "Unexpected size packet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RunMode = c.runMode;
    RunWorkerUntilRequest(&master);
    master.Send(c.reply);
    EndMasterReportThread();
    EXPECT_EQ(MasterReportResult, c.result);
    EXPECT_EQ(MasterReportAccepted, 0);
    EXPECT_EQ(LocalUserId, 0u);
    // The connection may have left lines of its own. Clearing them makes the state's message the
    // first line, which is then compared in full. The row of 32 x comes out with 31, the last byte
    // going to the terminator.
    ClearLines();
    ShowMasterReportState(nullptr);
    EXPECT_STREQ(CurrentLines[0].text, c.text);
    ResetMasterConnection();
    master.Drop();
  }
}

TEST_F(MasterLinkTest, ASecondStartWhileTheWorkerRunsDoesNothing) {
  RunWorkerUntilRequest(&master);
  EXPECT_EQ(StartMasterReportThread(), 0);
  // The return value alone would not show that no second connection was opened, so the fake also
  // checks that none is waiting.
  EXPECT_FALSE(master.Pending());
  master.Send({0, 0, 0, 0});
  EndMasterReportThread();
  EXPECT_EQ(MasterReportAccepted, 1);
}

TEST_F(MasterLinkTest, ALinkLostOrSilentWhileWaitingFails) {
  RunWorkerUntilRequest(&master);
  // Closing from the server's side ends the wait at once, as a failed link and not as a missing
  // reply.
  master.Drop();
  EndMasterReportThread();
  EXPECT_EQ(MasterReportResult, MRR_LINK_FAILED);
  EXPECT_EQ(MasterConnected, 0);
  EXPECT_STREQ(MasterReportText(MRR_LINK_FAILED), "Error while waiting for reply");

  // From here the worker's waiting time runs on the fake clock, so the test need not sit through
  // it in real time.
  SysUseFakeClock(true, 5000);
  RunWorkerUntilRequest(&master);
  SysAdvanceFakeClock(11990);
  // Holds whichever came first, the advance or the worker's reading of its start time: 11990 ms
  // are still within the limit.
  EXPECT_EQ(MasterReportResult, MRR_WAITING);
  // The worker reads its start time once connected, which may be after the
  // first advance: the clock moves on in small steps until it gives up.
  for (int i = 0; i < 3000 && MasterReportResult == MRR_WAITING; ++i) {
    SysAdvanceFakeClock(10);
    // A real pause, because the worker is a real thread and needs time to notice the new fake
    // time. The loop can add 30000 ms of fake time in all.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EndMasterReportThread();
  EXPECT_EQ(MasterReportResult, MRR_NO_REPLY);
  EXPECT_EQ(MasterConnected, 0);
  ShowMasterReportState(nullptr);
  EXPECT_TRUE(Shown("No reply from master server"));
}

TEST_F(MasterLinkTest, AnAddressThatCannotBeReachedIsErrorThree) {
  for (const char* address : {"no-such-host.invalid", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:x", ":80",
                              "127.0.0.1:80:1"}) {
    // The list covers a name that cannot be resolved, ports outside 1 to 65535, a port that is no
    // number, a missing host and a second colon. They share one error, so the trace tells which
    // address failed.
    SCOPED_TRACE(address);
    setenv("ZVR_MASTER_ADDRESS", address, 1);
    EXPECT_EQ(ConnectToMaster(MR_REGISTER_HOST, 0), 0);
    EXPECT_EQ(MasterLinkError, ME_CONNECT);
    EXPECT_EQ(MasterConnected, 0);
    ClearLines();
    ReportMasterError(nullptr);
    EXPECT_STREQ(CurrentLines[0].text, "Could not connect to master server");
  }
  // Several of the addresses name the fake's own host, so this shows that none of them was bent
  // into a connection to it.
  EXPECT_FALSE(master.Pending());
  // On a screen the error opens the help on reaching the master server,
  // under the error's text; the other errors are a plain message box.
  TempFolder folder;
  std::filesystem::create_directories("data/language");
  // A line that begins with a backslash names a section. The first section is there to show that
  // the page picks its own and does not just take the start of the file.
  const std::string help = "\\other\nNot this\n\\master_help\nOpen port 29339\n\\end\n";
  WriteWholeFile("data/language/help.txt", std::vector<unsigned char>(help.begin(), help.end()));
  Page screen = {};
  // Closing the help page hands the focus back to this page, which reads it.
  screen.Init(nullptr, nullptr, nullptr, nullptr, 0);
  ReportMasterError(&screen);
  ASSERT_NE(screen.Child, nullptr);
  const HelpPage* page = static_cast<const HelpPage*>(screen.Child);
  EXPECT_STREQ(page->Title, "Could not connect to master server");
  EXPECT_STREQ(page->Text.Lines[0], "Open port 29339");
  screen.Child->Close();
  // Close alone leaves the child in place. The parent's step is what notices the closed page and
  // clears the pointer, so the check must come after it.
  screen.StepChild();   // the closed page frees itself
  EXPECT_EQ(screen.Child, nullptr);
  MasterLinkError = ME_SEND;
  ReportMasterError(&screen);
  EXPECT_EQ(screen.Child, nullptr);   // no interface here: the box waits
  EXPECT_STREQ(PendingMessageBox.text, "ConnectToMaster : failed to send data");
  // The waiting box is global, and its text would otherwise be found by whatever looks at it next.
  PendingMessageBox.text[0] = 0;
}

// The address is cfg.txt's "Master Address ", with no built-in value: set,
// the link reaches that server; empty, nothing is tried and the user is told.
TEST_F(MasterLinkTest, TheAddressIsASettingWithoutABuiltInValue) {
  // SetUp's variable also names the fake, so with it in place the test would not show that the
  // address came from the file.
  unsetenv("ZVR_MASTER_ADDRESS");
  TempFolder folder;
  const std::string cfg = "Master Address " + master.address() + "\n";
  WriteWholeFile("cfg.txt", std::vector<unsigned char>(cfg.begin(), cfg.end()));
  LoadConfig();
  Bytes request = OpenLink(MR_HOST_LIST);
  ASSERT_EQ(request.size(), (size_t)MASTER_REQUEST_BYTES);
  EXPECT_EQ(request[6], MR_HOST_LIST);
  ResetMasterConnection();

  char text[256];
  int port = 0;
  // Loading an empty file must also clear the address read a moment ago, otherwise the old server
  // would still be contacted.
  WriteWholeFile("cfg.txt", std::vector<unsigned char>());
  LoadConfig();
  MasterAddressText(text, sizeof text, &port);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(port, 29339);
  // The port is chosen even when there is no address: 29339 normally, 80 with this setting.
  Config.port80 = 1;
  MasterAddressText(text, sizeof text, &port);
  EXPECT_EQ(port, 80);
  EXPECT_EQ(ConnectToMaster(MR_HOST_LIST, 0), 0);
  EXPECT_EQ(MasterLinkError, ME_NO_ADDRESS);
  ReportMasterError(nullptr);
  EXPECT_TRUE(Shown("No master server address set (Master Address in cfg.txt)"));
}

// Frames from the master server on an open link.
TEST_F(MasterLinkTest, AKickFlagsOnlyThatUsersGuests) {
  // Users 101, 102 and 103. Connection 3 then gets id 101 as well, because a kick names a user and
  // must reach each connection of that user.
  Guests(3);
  GameConnections[3].userId = 101;
  Bytes kick;
  Put32(&kick, 101);
  MasterPacketReceived(0, 4, kick.data());
  EXPECT_EQ(GameConnections[1].kick, 1);
  EXPECT_EQ(GameConnections[2].kick, 0);
  EXPECT_EQ(GameConnections[3].kick, 1);
  EXPECT_TRUE(Shown("Guest must be kicked"));
  GameConnections[1].kick = GameConnections[3].kick = 0;
  // Id 0 means no user. Connection 2 now has it, so a plain comparison of ids would kick this
  // guest.
  GameConnections[2].userId = 0;
  Bytes nobody(4, 0);
  MasterPacketReceived(0, 4, nobody.data());
  for (int c = 0; c < 4; ++c) EXPECT_EQ(GameConnections[c].kick, 0);
}

// The eight-byte frame is stored whole as a 32-bit value, but guests get just its low two bytes:
// 0x00050203 ends in 03 02, and these close the five-byte message. The 5 in the third byte is not
// passed on.
TEST_F(MasterLinkTest, TheSkinServerValueGoesOnToGuests) {
  Guests(1);
  Bytes frame = {'M', 'G', 'S', 0};
  Put32(&frame, 0x00050203);
  MasterPacketReceived(0, 8, frame.data());
  EXPECT_EQ(SkinServerFlags, 0x00050203u);
  EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES + 5);
  EXPECT_EQ(Bytes(PacketBundle + 6, PacketBundle + 11), Bytes({4, 72, 0, 3, 2}));
}

TEST_F(MasterLinkTest, AnnouncedGuestsAreAnsweredWithTheirResult) {
  // The answers go back over the link, so it must be open, and its request must be read before the
  // first answer.
  OpenLink();
  Config.maxConns = 4;
  // The table announces this name in lower case, which shows that the ban ignores case.
  BanName("Banned", 1);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int result;
  } cases[] = {
      {"Welcome", [] {}, 0},
      {"banned", [] {}, 1},
      {"Full", [] { IPClientCount = 3; }, 2},
      {"Loading", [] { TrackChangeRunning = 1; }, 3},
      {"Busy", [] { SessionBusy = 1; }, 4},
      {"Leaving", [] { ConnectionCount = 2, GameConnections[1].leaving = 1; }, 5},
  };
  uint32_t id = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets up the one obstacle this row is about. With maxConns at 4, three clients already count
    // as full.
    c.arrange();
    Bytes announcement = Text(c.name, 24);
    Put32(&announcement, ++id);
    // Two 16-bit account numbers, low byte first, so they arrive as 7 and 9. They complete the 32
    // bytes: 24 of name, 4 of id, 4 of account.
    announcement.insert(announcement.end(), {7, 0, 9, 0});
    MasterPacketReceived(0, 32, announcement.data());
    Bytes answer = {'J', 'O', 'K', 0};
    Put32(&answer, id);
    answer.insert(answer.end(), {(uint8_t)c.result, 0, 0, 0});
    EXPECT_EQ(master.Read(), answer);
    // The obstacles are global. Each is removed again, or a later row would be answered with the
    // result of an earlier one.
    IPClientCount = 0;
    TrackChangeRunning = 0;
    SessionBusy = 0;
    GameConnections[1].leaving = 0;
    ConnectionCount = 1;
  }
  // Six users were announced but just the first was welcome, so a refused user must not leave an
  // authorisation behind.
  ASSERT_EQ(MasterAuthorisationCount, 1);
  EXPECT_STREQ(MasterAuthorisations[0].userName, "Welcome");
  EXPECT_EQ(MasterAuthorisations[0].userId, 501u);
  EXPECT_EQ(MasterAuthorisations[0].account[0], 7);
  EXPECT_EQ(MasterAuthorisations[0].account[1], 9);
}

TEST_F(MasterLinkTest, MessagesReachTheirUsersOnly) {
  LocalUserId = 42;
  Guests(2);
  // The frame is a user id and a text field of 64 bytes, 68 in all, and that length is what marks
  // it as a message.
  auto message = [](uint32_t userId, const char* text) {
    Bytes m;
    Put32(&m, userId);
    Bytes t = Text(text, 64);
    m.insert(m.end(), t.begin(), t.end());
    MasterPacketReceived(0, 68, m.data());
  };
  message(42, ":as it is");
  EXPECT_TRUE(Shown(":as it is"));
  message(42, "Host is full");
  EXPECT_TRUE(Shown("Host is full"));
  // Without this the line count below would include the two messages already shown.
  ClearLines();
  message(999, "for nobody");
  EXPECT_EQ(LineCount(), 0);
  message(0, "for everyone");
  EXPECT_TRUE(Shown("for everyone"));
}

TEST_F(MasterLinkTest, AHostileMasterChangesNothingBeyondEachRow) {
  Guests(2);
  OpenLink();
  SkinServerFlags = 7;
  // Lengths outside the table.
  for (int length : {2, 3, 5, 6, 7, 9, 16, 31, 33, 67, 69, 100, 255}) {
    // Filled with 0xFF, so a handler that read the frame as some known kind would leave visible
    // traces in the values checked after the loop.
    Bytes frame((size_t)length, 0xFF);
    ClearLines();
    MasterPacketReceived(0, length, frame.data());
    EXPECT_TRUE(Shown("Unexpected master packet")) << length;
  }
  EXPECT_EQ(SkinServerFlags, 7u);
  EXPECT_EQ(MasterConnected, 1);
  EXPECT_EQ(GameConnections[1].kick + GameConnections[2].kick, 0);
  EXPECT_EQ(MasterAuthorisationCount, 0);
  // Texts without their terminator are cut inside their fields.
  Bytes message;
  Put32(&message, 0);
  // Fills the whole text field, leaving no room for a terminator. The shown text must then be 63
  // characters, one fewer than the field.
  message.resize(68, 'm');
  ClearLines();
  MasterPacketReceived(0, 68, message.data());
  EXPECT_TRUE(Shown(std::string(63, 'm').c_str()));
  EXPECT_FALSE(Shown(std::string(64, 'm').c_str()));
  // The same for a name: all 24 bytes are used and 23 are kept. The id 77 must still be read from
  // its place behind the name.
  Bytes announcement(24, 'a');
  Put32(&announcement, 77);
  Put32(&announcement, 0);
  MasterPacketReceived(0, 32, announcement.data());
  ASSERT_EQ(MasterAuthorisationCount, 1);
  EXPECT_EQ(strlen(MasterAuthorisations[0].userName), 23u);
  Bytes jok = master.Read();
  ASSERT_EQ(jok.size(), 12u);
  EXPECT_EQ(U32(jok, 4), 77u);
  // An "MGT" frame is an authorisation reply for nobody.
  Bytes mgt = {'M', 'G', 'T', 0, 1, 0, 0, 0};
  ClearLines();
  MasterPacketReceived(0, 8, mgt.data());
  EXPECT_EQ(SkinServerFlags, 7u);
  EXPECT_TRUE(Shown("Master authorisation : joiner not found"));
  // A close in mid-frame resets the link and schedules the next attempt.
  ASSERT_EQ(MasterConnected, 1);
  // The length byte promises ten bytes and three follow, so the frame can never be completed
  // before the close.
  master.SendRaw({10, 1, 2, 3});
  master.Drop();
  TotalTimeMs = 50000;
  // A value other than 0, to show that losing an open link starts the count of failures afresh.
  MasterFailureCount = 7;
  // Puts the periodic reports off, so that none is due while the loop below waits for the close to
  // be noticed.
  for (int c = 0; c < 3; ++c) GameConnections[c].nextStatsTime = TotalTimeMs + 240000;
  for (int i = 0; i < 2000 && MasterConnected; ++i) {
    MasterLinkStatus();
    SysSleep(1);
  }
  EXPECT_EQ(MasterConnected, 0);
  EXPECT_EQ(MasterFailureCount, 0);
  // The first wait is 60000 ms times a random factor from one half to just under one and a half,
  // hence 30000 up to but not including 90000.
  EXPECT_GE(MasterNextAttemptMs, 50000u + 30000u);
  EXPECT_LT(MasterNextAttemptMs, 50000u + 90000u);
  EXPECT_TRUE(Shown("Listen :"));
}

// The handler is called directly, since cutting the text needs neither a worker nor a link.
TEST_F(MasterLinkTest, AReasonWithoutTerminatorIsCut) {
  Bytes reason(32, 'r');
  MasterReportReply(0, 32, reason.data());
  EXPECT_EQ(MasterReportResult, MRR_REASON);
  EXPECT_EQ(strlen(MasterReportReason), 31u);
}

// The reconnection schedule on the frame clock.
TEST_F(MasterLinkTest, ReconnectionWaitsGrowWithTheFailures) {
  setenv("ZVR_MASTER_ADDRESS", "127.0.0.1:0", 1);  // every attempt fails at once
  MasterNextAttemptMs = 0;
  for (int failure = 1; failure <= 401; ++failure) {
    // One millisecond past the scheduled time, so each call to MasterLinkStatus makes exactly one
    // attempt fall due.
    TotalTimeMs = MasterNextAttemptMs + 1;
    // Taken before the call, because the attempt moves the generator on and the expected wait is
    // worked out from the value it started with.
    uint32_t seed = RollingRandom;
    ClearLines();
    MasterLinkStatus();
    // The attempt may involve the worker, so it has to be over before the counters are compared.
    EndMasterReportThread();
    // The count stops at 400. From then on the wait is a full hour without the random factor.
    if (failure == 401) {
      EXPECT_EQ(MasterFailureCount, 400);
      EXPECT_EQ(MasterNextAttemptMs, TotalTimeMs + 3600000);
      EXPECT_TRUE(Shown("Lost connection to master server"));
      EXPECT_EQ(MasterReportResult, MRR_WAITING);
      break;
    }
    ASSERT_EQ(MasterFailureCount, failure);
    EXPECT_EQ(MasterLinkError, ME_CONNECT);
    // The request's seed takes one value, the wait the next.
    uint32_t r = ((seed * 5 + 1) & 0xFFFF) * 5 + 1 & 0xFFFF;
    // One minute for the first nine failures, then five minutes, twenty from the twentieth and an
    // hour from the sixtieth.
    uint32_t d = failure < 10 ? 60000 : failure < 20 ? 300000 : failure < 60 ? 1200000 : 3600000;
    // With 30856 and 60000 ms the wait is 60000 * 63624 / 65536 = 58249 ms. The product needs 64
    // bits, as it passes 32 bits even for the shortest step.
    ASSERT_EQ(MasterNextAttemptMs - TotalTimeMs, (uint32_t)((uint64_t)d * (r + 32768) / 65536)) << failure;
    if (failure == 1 || failure == 10) EXPECT_TRUE(Shown("Auto reconnection to master"));
  }
}

TEST_F(MasterLinkTest, ASilentLinkGetsAKeepAliveThenIsReset) {
  OpenLink();
  // Both times are set together, so the silence measured below starts at exactly zero.
  MasterLastReceiveMs = TotalTimeMs = 10000;
  TotalTimeMs += 60000;
  MasterLinkStatus();
  EXPECT_TRUE(master.Read(200).empty());
  // The limit itself is still quiet time: nothing at 60000 ms, the keep-alive at 60001.
  TotalTimeMs += 1;
  MasterLinkStatus();
  EXPECT_EQ(master.Read(), Bytes({0}));
  MasterLinkStatus();
  EXPECT_TRUE(master.Read(200).empty());  // one only
  // The master's answer is the same single zero byte. It clears the sent flag and restarts the
  // measuring of silence.
  master.Send({0});
  ASSERT_TRUE(ReceiveUntil([] { return MasterKeepAliveSent == 0; }));
  EXPECT_TRUE(Shown("Got master packet"));
  EXPECT_EQ(MasterLastReceiveMs, TotalTimeMs);
  // Silence beyond two minutes resets the link at once, without another keep-alive first.
  TotalTimeMs += 120001;
  MasterLinkStatus();
  EXPECT_EQ(MasterConnected, 0);
  EXPECT_TRUE(Shown("Time out :"));
  EXPECT_TRUE(master.Read(500).empty());
}

// Statistics and reports.
TEST_F(MasterLinkTest, StatisticsReachTheMasterOnlyWhileLinked) {
  Guests(1);
  Bytes data = {1, 2, 3};
  // Returns 0 with the link closed, so a caller can tell that nothing was sent.
  EXPECT_EQ(SendMasterStats(data.data(), 1, 3, 1), 0);
  OpenLink();
  TotalTimeMs = 7000;
  ASSERT_EQ(SendMasterStats(data.data(), 13, 3, 1), 1);
  EXPECT_EQ(master.Read(), Bytes({'Z', 'T', 'Q', 0, 13, 1, 2, 3}));
  // A report of any type sent through this call puts off the connection's periodic one by 240 s.
  EXPECT_EQ(GameConnections[1].nextStatsTime, 7000u + 240000u);
  SendMasterUserId(1, 17);
  EXPECT_EQ(master.Read(), Bytes({'Z', 'T', 'Q', 0, 17, 101, 0, 0, 0}));
  // No connection has this name, so nothing is sent. The next read would otherwise return this
  // frame instead of the one for Someone.
  ReportUserStatsByName("nobody");
  strcpy(GameConnections[1].userName, "Someone");
  ReportUserStatsByName("Someone");
  EXPECT_EQ(master.Read(), Bytes({'Z', 'T', 'Q', 0, 3, 101, 0, 0, 0}));
  ReportRaceStartToMaster(5, 0);
  EXPECT_EQ(master.Read(), Bytes({'H', 'R', 'S', 0, 5, 0, 0, 0}));
  // The four bytes differ enough to show that the value goes out whole, low byte first.
  ReportOutOfSyncToMaster(0x40000065);
  EXPECT_EQ(master.Read(), Bytes({'O', 'O', 'S', 0, 0x65, 0, 0, 0x40}));
  SendSkinQueryToMaster("GTB_blue");
  Bytes query = Text("QKV", 24);
  memcpy(query.data() + 4, "GTB_blue", 8);
  EXPECT_EQ(master.Read(), query);
  // The type-8 report of each connection with a user id, every 240 s.
  MasterLastReceiveMs = TotalTimeMs = 7000 + 240000 + 1;
  GameConnections[0].nextStatsTime = TotalTimeMs + 5;
  MasterLinkStatus();
  EXPECT_EQ(master.Read(), Bytes({'Z', 'T', 'Q', 0, 8, 101, 0, 0, 0}));
  EXPECT_TRUE(master.Read(200).empty());
  // None while the link is closed: the time moves on.
  ResetMasterLink();
  // Keeps MasterLinkStatus from reconnecting at the next call, which would give the fake traffic
  // this test wants to rule out.
  MasterNextAttemptMs = TotalTimeMs + 100000000;
  TotalTimeMs += 240001;
  MasterLinkStatus();
  // Moving the time on also without a link keeps overdue reports from piling up until the next
  // connection.
  EXPECT_EQ(GameConnections[1].nextStatsTime, TotalTimeMs + 240000);
  SendMasterUserId(1, 17);
  EXPECT_TRUE(master.Read(200).empty());
}

TEST_F(MasterLinkTest, RequestsOfTheOtherKinds) {
  strcpy(Config.serverName, "Some host");
  strcpy(Config.findUser, "Friend");
  LobbyFilterWords[0] = 0x11223344;
  LobbyFilterWords[1] = 5;
  LobbyFilterByte = 0x10;
  LobbyStatusByte = 3;
  Bytes first = OpenLink(MR_HOST_LIST);
  ASSERT_EQ(first.size(), 76u);
  EXPECT_EQ(first[6], 0);
  // The filter byte 0x10 goes out with 0x02 added.
  EXPECT_EQ(first[7], 0x12);
  // Bytes 8 to 39 change meaning with the kind: version and filter words for the host list, the
  // text to look for in the two find requests below.
  EXPECT_EQ(Bytes(first.begin() + 8, first.begin() + 12), Bytes({2, 5, 80, 5}));
  EXPECT_EQ(U32(first, 12), 0x11223344u);
  EXPECT_EQ(U32(first, 16), 5u);
  EXPECT_EQ(U16(first, 72), 0);
  // Goes out on the link that is already open, so one connection can carry several requests.
  ASSERT_EQ(SendMasterRequest(MR_FIND_HOST), 1);
  Bytes find = master.Read();
  EXPECT_EQ(Bytes(find.begin() + 8, find.begin() + 40), Text("Some host", 32));
  ASSERT_EQ(SendMasterRequest(MR_FIND_USER), 1);
  Bytes user = master.Read();
  EXPECT_EQ(Bytes(user.begin() + 8, user.begin() + 40), Text("Friend", 32));
  ASSERT_EQ(SendMasterRequest(MR_STATUS), 1);
  EXPECT_EQ(master.Read()[65], 3);
}

// Admission's side: what the master server decides reaches the joiner.
TEST_F(MasterLinkTest, AuthorisationRepliesReachTheirJoiner) {
  int port = StartTestHost();
  ASSERT_NE(port, 0);
  struct Case {
    int result;
    const char* refusal;
  } cases[] = {{1, "User name is already online"},
               {2, "GAME password does not match"},
               {3, "Your user name was not found"},
               {9, "Unknown error"},
               {0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    SysSocket client = ConnectTestClient(port);
    ASSERT_TRUE(PollUntil([] { return JoinerCount == 1; }));
    // Set by hand in place of a real login request: a reply finds its joiner by this number.
    JoinerTable[0].masterRequestId = 33;
    // The request number comes first, then the result, and the user id in the last four bytes.
    Bytes reply = {33, (uint8_t)c.result, 0, 0};
    Put32(&reply, 4321);
    MasterPacketReceived(0, 8, reply.data());
    if (c.refusal) {
      Bytes refusal = ReadAvailable(client, 300);
      // A length byte of 32 and a text field of 32. The size is checked first because the text is
      // then read from offset 1.
      ASSERT_EQ(refusal.size(), 33u);
      EXPECT_STREQ((const char*)refusal.data() + 1, c.refusal);
      // The reply carries 4321 in a refusal too, and it must not be taken over then.
      EXPECT_EQ(JoinerTable[0].userId, 0u);
    } else {
      EXPECT_EQ(JoinerTable[0].userId, 4321u);
    }
    EXPECT_EQ(JoinerTable[0].masterRequestId, 0);
    SysCloseSocket(client);
    // The row's connection is removed by hand, so the next client lands in entry 0 again and the
    // count returns to 1.
    ClosePeer(&JoinerTable[0], 1);
    ClearPeerRecord(&JoinerTable[0]);
    JoinerCount = 0;
  }
  ShutdownNetwork();
}

// Admission checks user names only: an address in the ban table meets the
// usual checks (here the master server's account check) and no more.
TEST_F(MasterLinkTest, AnAddressInTheBanTableMeetsOnlyTheUsualChecks) {
  int port = StartTestHost();
  ASSERT_NE(port, 0);
  BanAddress(SYS_ADDRESS_LOOPBACK, 0);
  SysSocket client = ConnectTestClient(port);
  ASSERT_TRUE(PollUntil([] { return JoinerCount == 1; }));
  // The length byte 20, then the start of a handshake of kind 0. The resize fills the rest with
  // zeros, so the user id and the account numbers are 0.
  Bytes handshake = {20, 2, 5, 80, 5, 29, 0, 0x2E, 0x4E, 0, 0, 0, 0};
  handshake.resize(21, 0);
  ASSERT_TRUE(SendAll(client, handshake));
  ASSERT_TRUE(PollUntil([] { return JoinerCount == 1 && JoinerTable[0].admissionStage == AS_REFUSED; },
                        CollectFrame, JoinerFrameReceived));
  Bytes refusal = ReadAvailable(client, 300);
  ASSERT_EQ(refusal.size(), 33u);
  // A banned name is told that the host refused the connection. This other text shows that the ban
  // table was not what turned the client away.
  EXPECT_STREQ((const char*)refusal.data() + 1, "Unauthorised connection");
  SysCloseSocket(client);
  ShutdownNetwork();
}

TEST(PasswordHashTest, SharedHashOfSeedAndPassword) {
  // An empty password and a null one both hash to 0, which is how a request says that there is no
  // password.
  EXPECT_EQ(PasswordHash(1234, 2, ""), 0u);
  EXPECT_EQ(PasswordHash(1234, 2, nullptr), 0u);
  // SHA-256 of the bytes d2 04 and "abc": the first four bytes little-endian.
  uint32_t h = PasswordHash(0x04D2, 2, "abc");
  EXPECT_EQ(h, 0xF195E551u);
  // Just the low 16 bits of the seed count, the part that travels in the request.
  EXPECT_EQ(h, PasswordHash(0xFFFF04D2, 2, "abc"));
  // The second argument is part of the hash too, so both sides have to use the same value.
  EXPECT_NE(h, PasswordHash(0x04D2, 4, "abc"));
  EXPECT_NE(h, PasswordHash(0x04D3, 2, "abc"));
}

}  // namespace

namespace {

// A guest's handshake written by byte offsets: 20 bytes for kinds 0 and 3,
// 52 for kind 5, with the stream's length byte first.
Bytes Handshake(int kind, uint32_t userId, uint16_t a0, uint16_t a1, const char* name = nullptr,
                uint16_t seed = 0, uint32_t hash = 0) {
  Bytes h = {2, 5, 80, 5, 29, (uint8_t)kind, 0x2E, 0x4E, 0, 0, 0, 0};
  // The name decides the layout, not the kind, so a caller using kind 5 has to pass one.
  if (!name) {
    Put32(&h, userId);
    h.insert(h.end(), {(uint8_t)a0, (uint8_t)(a0 >> 8), (uint8_t)a1, (uint8_t)(a1 >> 8)});
  } else {
    Bytes n = Text(name, 24);
    h.insert(h.end(), n.begin(), n.end());
    // 12 bytes of head and 24 of name make 36. Zeros up to 46 put the seed at 46 and the hash at
    // 48, which gives 52.
    h.resize(46, 0);
    h.insert(h.end(), {(uint8_t)seed, (uint8_t)(seed >> 8)});
    Put32(&h, hash);
  }
  // Inserted last, when the size is known: 20 or 52, not counting this byte itself.
  h.insert(h.begin(), (uint8_t)h.size());
  return h;
}

std::string RefusalOf(SysSocket client) {
  for (int i = 0; i < 5000; ++i) {
    // The host under test runs in this same thread, so it makes no progress unless it is polled
    // here while the client waits.
    TransportPoll(CollectFrame, JoinerFrameReceived);
    if (SysWaitSocket(client, 0, 1) == 1) break;
  }
  Bytes refusal = ReadAvailable(client, 200);
  // Anything but one whole refusal gives an empty text, so a silent or different answer fails the
  // comparison instead of being read as text.
  if (refusal.size() != 33 || refusal[0] != 32) return "";
  return std::string((const char*)refusal.data() + 1);
}

TEST_F(MasterLinkTest, AnnouncedUsersPassAndOthersAreUnauthorised) {
  Config.connToMaster = 1;
  int port = StartTestHost();
  ASSERT_NE(port, 0);
  OpenLink();
  Bytes announcement = Text("Known", 24);
  Put32(&announcement, 901);
  announcement.insert(announcement.end(), {1, 0, 2, 0});
  MasterPacketReceived(0, 32, announcement.data());
  // Takes the answer to the announcement off the stream before the guests arrive.
  ASSERT_EQ(master.Read().size(), 12u);  // "JOK"

  SysSocket stranger = ConnectTestClient(port);
  ASSERT_TRUE(PollUntil([] { return JoinerCount == 1; }, CollectFrame, JoinerFrameReceived));
  // The stranger gives the same account numbers as the known user but an unannounced id, so
  // matching numbers do not help.
  ASSERT_TRUE(SendAll(stranger, Handshake(0, 902, 1, 2)));
  EXPECT_EQ(RefusalOf(stranger), "Unauthorised connection");
  SysCloseSocket(stranger);

  SysSocket known = ConnectTestClient(port);
  ASSERT_TRUE(SendAll(known, Handshake(3, 901, 1, 2)));
  static int admitted;
  // The variable is static so that the lambda can use it without a capture. A static is
  // initialised just once, hence the separate assignment.
  admitted = -1;
  ASSERT_TRUE(PollUntil([] {
    // The whole table is searched because the refused stranger may still hold an entry.
    for (int j = 0; j < JoinerCount; ++j)
      if (JoinerTable[j].userId == 901) admitted = j;
    return admitted >= 0;
  }, CollectFrame, JoinerFrameReceived));
  // This kind of handshake carries no name. It can only come from the announcement, found through
  // the user id.
  EXPECT_STREQ(JoinerTable[admitted].userName, "Known");
  EXPECT_NE(JoinerTable[admitted].admissionStage, AS_REFUSED);
  SysCloseSocket(known);
  ShutdownNetwork();
}

TEST_F(MasterLinkTest, ALogInIsCheckedByTheMasterServer) {
  Config.connToMaster = 1;
  int port = StartTestHost();
  ASSERT_NE(port, 0);
  BanName("Outlaw", 1);
  SysSocket banned = ConnectTestClient(port);
  // The link is still closed here, yet the answer is about the ban: names are checked before the
  // link is needed.
  ASSERT_TRUE(SendAll(banned, Handshake(5, 0, 0, 0, "OUTLAW", 1, 2)));
  EXPECT_EQ(RefusalOf(banned), "Host refused connection");
  SysCloseSocket(banned);

  SysSocket unlinked = ConnectTestClient(port);
  ASSERT_TRUE(SendAll(unlinked, Handshake(5, 0, 0, 0, "Player", 1, 2)));
  EXPECT_EQ(RefusalOf(unlinked), "Host has lost master connection");
  SysCloseSocket(unlinked);

  OpenLink();
  // The guest sends this hash and never the password. The host passes seed and hash on unchanged
  // for the master server to compare.
  uint32_t hash = PasswordHash(0x3344, 2, "letmein");
  SysSocket guest = ConnectTestClient(port);
  ASSERT_TRUE(SendAll(guest, Handshake(5, 0, 0, 0, "Player", 0x3344, hash)));
  Bytes request;
  // Host and fake share this thread, so polling the one and reading from the other take turns
  // until the request comes through.
  for (int i = 0; i < 5000 && request.empty(); ++i) {
    TransportPoll(CollectFrame, JoinerFrameReceived);
    request = master.Read(1);
  }
  ASSERT_EQ(request.size(), 36u);
  EXPECT_EQ(Bytes(request.begin(), request.begin() + 4), Bytes({'J', 'R', 'A', 0}));
  EXPECT_EQ(Bytes(request.begin() + 4, request.begin() + 28), Text("Player", 24));
  // The request number, which may not be 0, since 0 marks a joiner with no open request.
  EXPECT_NE(request[28], 0);
  EXPECT_EQ(request[29], 0);
  EXPECT_EQ(U16(request, 30), 0x3344);
  EXPECT_EQ(U32(request, 32), hash);
  // Echoes the number the host chose, so the reply reaches this guest, with result 2 for a wrong
  // password.
  Bytes reply = {request[28], 2, 0, 0};
  Put32(&reply, 555);
  master.Send(reply);
  ASSERT_TRUE(ReceiveUntil([&] { return SysWaitSocket(guest, 0, 0) == 1; }));
  EXPECT_EQ(RefusalOf(guest), "GAME password does not match");
  SysCloseSocket(guest);
  ShutdownNetwork();
}

}  // namespace

namespace {

TEST_F(MasterLinkTest, RaceStatisticsReachTheMasterAsPinnedFrames) {
  Guests(2);
  // Dropped and not queued: if it were sent later, the second read below would return it in place
  // of the next lap.
  ReportLapToMaster(1, 101, 2, 3, 1, 4, 9876);
  ReportPitEntryToMaster(1);  // the link is closed: nothing
  OpenLink();
  ReportLapToMaster(1, 101, 2, 3, 1, 4, 9876);
  // Lap times are in hundredths of a second: 9876 is 98.76 s, sent as 1 minute, 38 and 76. The
  // argument 3 goes out as 2, counted from zero.
  EXPECT_EQ(master.Read(), Bytes({'Z', 'T', 'Q', 0, 1, 101, 0, 0, 0, 2, 2, 1, 4, 1, 38, 76, 0}));
  ReportLapToMaster(2, 0, 0, 1, 0, 0, 6000);  // an AI driver
  EXPECT_EQ(master.Read(), Bytes({'Z', 'T', 'Q', 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
  ReportSplitToMaster(2, 2, 4550);
  EXPECT_EQ(master.Read(), Bytes({'Z', 'T', 'Q', 0, 13, 102, 0, 0, 0, 0, 45, 50, 0}));
  // The split number picks the type of the report: 2 gave type 13 above, 9 gives type 15.
  ReportSplitToMaster(2, 9, 100);
  EXPECT_EQ(master.Read()[4], 15);
  ReportPitEntryToMaster(1);
  EXPECT_EQ(master.Read(), Bytes({'Z', 'T', 'Q', 0, 17, 101, 0, 0, 0}));
  ReportPitExitToMaster(1, 6);
  EXPECT_EQ(master.Read(), Bytes({'Z', 'T', 'Q', 0, 19, 101, 0, 0, 0, 6, 0, 0, 0}));
  // Both connections are turned into user ids, the first argument's id ahead of the second's.
  ReportTakeOverToMaster(2, 1);
  EXPECT_EQ(master.Read(), Bytes({'Z', 'T', 'Q', 0, 31, 102, 0, 0, 0, 101, 0, 0, 0}));
  for (int distance : {0x800, 0x801, 0xFFFE, 0xFFFF, 0x1234}) {
    ReportTravelToMaster(1, distance, 9);
    Bytes frame = master.Read();
    // 0x800, 0xFFFE and 0xFFFF pass unchanged. The other distances tried, 0x801 and 0x1234, are
    // sent as 0xFFFD, so as the bytes FD FF.
    uint16_t expected = distance == 0x800 || distance >= 0xFFFE ? (uint16_t)distance : 0xFFFD;
    EXPECT_EQ(frame, Bytes({'Z', 'T', 'Q', 0, 7, 101, 0, 0, 0, (uint8_t)expected, (uint8_t)(expected >> 8), 9}));
  }
  // Guests(2) leaves three connections, 0 to 2. A number beyond them is ignored even with the link
  // open.
  ReportLapToMaster(5, 1, 0, 1, 0, 0, 0);  // no such connection
  EXPECT_TRUE(master.Read(200).empty());
}

}  // namespace
