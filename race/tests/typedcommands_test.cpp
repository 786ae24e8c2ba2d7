// Typed lines: the commands handled here as the messages, settings and game
// packets they give in each state, the names that become paths, the lines
// passed on to the host's commands, and chat to the other machines.
#include "race/typedcommands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/cartables.h"
#include "app/cmdline.h"
#include "core/datafile.h"
#include "net/connection.h"
#include "net/hostcommands.h"
#include "net/hostrequests.h"
#include "net/session.h"
#include "net/tests/nettest.h"
#include "net/insim.h"
#include "net/tests/insimclient.h"
#include "net/outsim.h"
#include "net/packetbundle.h"
#include "race/ainames.h"
#include "race/raceview.h"
#include "race/spr.h"
#include "race/tests/racetest.h"
#include "race/tests/sprrecords.h"
#include "screens/entry.h"
#include "screens/setupscreen.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The newest visible message line, "" when there is none.
std::string LastShown() {
  // Newer lines sit at higher indexes, so the search runs down from the top. Hidden lines are
  // stepped over, which is why a typed command that shows nothing gives "" here rather than its
  // own text.
  for (int k = MESSAGE_LINES - 1; k >= 0; --k)
    if (CurrentLines[k].text[0] && !CurrentLines[k].hidden) return CurrentLines[k].text;
  return "";
}

// Same search as LastShown, but it gives the record itself so that a test can check the colour. It
// is null when no line is visible, so a caller must first know that one is shown.
const MessageLine* LastLine() {
  for (int k = MESSAGE_LINES - 1; k >= 0; --k)
    if (CurrentLines[k].text[0] && !CurrentLines[k].hidden) return &CurrentLines[k];
  return nullptr;
}

// Commands and plain chat both enter here, so the tests cover the choice between them as well as
// the commands.
void Type(const char* line) { RunTextCommand(nullptr, line, 0); }

// An empty file is enough, since the rows that use it need the name to be found, not its contents.
// A failed ASSERT ends just this helper; the calling test goes on.
void Touch(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fclose(f);
}

// The states a row runs in.
enum States {
  // The values are single bits, so a row can join them: SETUP | DEDICATED is 4 + 32 = 36, and
  // Enter tests each bit on its own.
  SESSION = 1,       // a race session without drivers
  LOCAL_DRIVER = 2,  // ...with a local human driver
  SETUP = 4,         // the race setup screen is active
  ENTRY = 8,         // the entry screen is idle
  RACING = 16,       // offline race
  DEDICATED = 32,    // run mode 2
};

// The fixture owns the session and both screens, and the program's globals point at them only
// between Enter and Leave. A pointer left behind would outlive the fixture.
class TypedCommands : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    ResetAiNames();
    ResetHostCommands();
    RunMode = RUN_NORMAL;
    GameState = GAME_MENUS;
    MultiplayerHostFlag = 1;   // single player is its own host
    StartAction = START_NONE;
    strcpy(SelectedCar, "FZN Formula Zenith");
    // Setting the length back to the bare header empties the bundle, so BundlePackets finds just
    // what the test itself sends.
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
  }
  // Leave comes first because the globals may still point into this object; the base class is torn
  // down last, the reverse of SetUp.
  void TearDown() override {
    Leave();
    RunMode = RUN_NORMAL;
    StartAction = START_NONE;
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    RaceTest::TearDown();
  }
  // Each call starts from Leave, so states replace one another and do not add up. Messages and
  // packets are cleared too, but Config and SelectedCar are not: what one row sets there is seen
  // by the next.
  void Enter(int states) {
    Leave();
    ResetMessageLines();
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    // A driver or the setup screen needs a session around it, so any of the three bits installs
    // one. SETUP alone therefore gives a session with no drivers in it.
    if (states & (SESSION | LOCAL_DRIVER | SETUP)) CurrentRaceSession = &session_;
    if (states & LOCAL_DRIVER) session_.AddSlot(Info("Driver", 0, PLAYER_LOCAL_HUMAN, 1));
    if (states & SETUP) SetupScreen = &setup_;
    if (states & ENTRY) CurrentEntryScreen = &entry_;
    if (states & RACING) GameState = GAME_RACING;
    if (states & DEDICATED) RunMode = RUN_HOST_WINDOW;
  }
  void Leave() {
    while (session_.slotCount) session_.RemoveSlot(0);
    // The "/car GTR" row ends with localSlot at MAX_DRIVER_SLOTS, and the same session object
    // serves every row, so the value is put back by hand.
    session_.localSlot = -1;
    CurrentRaceSession = nullptr;
    SetupScreen = nullptr;
    CurrentEntryScreen = nullptr;
    GameState = GAME_MENUS;
    RunMode = RUN_NORMAL;
  }

  RaceSession session_;
  SetupScreenPage setup_;
  EntryScreen entry_{};
};

// Each row: the state, the line, the line it shows ("" none), the game
// packets it sends, and what else must hold afterwards.
TEST_F(TypedCommands, TheCommandTable) {
  // The file name is the full name of the selected car, an underscore and the typed name. "/setup
  // wet" finds this file only while SelectedCar is "FZN Formula Zenith".
  Touch("data/settings/FZN Formula Zenith_wet.set");
  Touch("data/settings/FZN Formula Zenith_blue.col");
  struct Row {
    int states;
    const char* line;
    const char* shown;
    std::vector<Bytes> packets;
    // Either may be null. "before" runs once Enter has set the state, so it can add drivers to the
    // session; "after" runs when the message and the packets have been compared.
    std::function<void()> before, after;
  } rows[] = {
      // The car, its setup and colours.
      {0, "/car FZN", "", {},
       [] { Config.setupIndex = -1; strcpy(Config.setupName, "wet"); },
       [] {
         // Choosing the car that is already selected must leave a setup chosen by name as it was.
         EXPECT_STREQ(SelectedCar, "FZN Formula Zenith");
         EXPECT_EQ(Config.setupIndex, -1);
         EXPECT_STREQ(Config.setupName, "wet");
       }},
      {0, "/car XYZ", "Unknown car parameter", {}, nullptr,
       [] { EXPECT_STREQ(SelectedCar, "FZN Formula Zenith"); }},
      {0, "/car", "This command needs a parameter", {}, nullptr, nullptr},
      {SETUP, "/car GTR", "", {},
       [] { Config.setupIndex = -1; Config.coloursIndex = 3; },
       [this] {
         EXPECT_STREQ(SelectedCar, "GTR Granite Racing");
         // Another car drops the choices made for the last one: the setup goes from -1 and the
         // colours from 3, both to the first entry. The later "/setup" rows that fail still expect
         // this 0.
         EXPECT_EQ(Config.setupIndex, 0);
         EXPECT_EQ(Config.coloursIndex, 0);
         EXPECT_EQ(session_.localSlot, MAX_DRIVER_SLOTS);   // the preview is rebuilt
         // Enter does not restore the car, and the setup and colour rows further down need the FZN
         // files.
         strcpy(SelectedCar, "FZN Formula Zenith");
       }},
      {LOCAL_DRIVER, "/car GTR", "Driver already in race", {}, nullptr,
       [] { EXPECT_STREQ(SelectedCar, "FZN Formula Zenith"); }},
      {LOCAL_DRIVER, "/setup wet", "Driver already in race", {}, nullptr, nullptr},
      {LOCAL_DRIVER, "/colour blue", "Driver already in race", {}, nullptr, nullptr},
      {0, "/setup 0123456789abcdef", "Name is too long", {}, nullptr, [] { EXPECT_EQ(Config.setupIndex, 0); }},
      {0, "/setup dry", "Setup was not found", {}, nullptr, [] { EXPECT_EQ(Config.setupIndex, 0); }},
      {0, "/setup wet", "", {}, nullptr,
       [] {
         // An index of -1 means that the choice is held by name, here in setupName, and not by a
         // place in the list.
         EXPECT_EQ(Config.setupIndex, -1);
         EXPECT_STREQ(Config.setupName, "wet");
       }},
      {0, "/colour red", "Colour was not found", {}, nullptr, nullptr},
      {0, "/colour blue", "", {}, nullptr,
       [] {
         EXPECT_EQ(Config.coloursIndex, -1);
         EXPECT_STREQ(Config.coloursName, "blue");
         // The record built from the settings must carry the choice by name as well: index -1
         // along with the name.
         const CarColourChoice* choice = SelectedCarColourRecord();
         ASSERT_NE(choice, nullptr);
         EXPECT_EQ(choice->colourIndex, -1);
         EXPECT_STREQ(choice->colourSetName, "blue");
       }},
      {0, "/player Nobody", "Player not found", {}, nullptr, [] { EXPECT_STREQ(LocalPlayer.name, "Driver"); }},
      // Joining and leaving.
      {SESSION, "/join x", "Unknown command", {}, nullptr, nullptr},
      {SESSION | DEDICATED, "/join", "Command is not for dedicated host", {}, nullptr, nullptr},
      {LOCAL_DRIVER, "/join", "Driver already in race", {}, nullptr, nullptr},
      {SESSION, "/spectate", "Driver is not in race", {}, nullptr, nullptr},
      {SESSION, "/leave", "Command is for multiplayer guests", {}, nullptr, nullptr},
      // InSim and OutSim.
      {0, "/insim 0", "", {},
       [] {
         // InSim and OutSim are both on before the line is typed, so the zeros checked afterwards
         // can only come from "/insim 0", which ends the two together.
         InSimEnabled = 1;
         Config.outSimMode = 1;
         strcpy(Config.outSimIp, "127.0.0.1");
         strcpy(Config.outSimPort, "30123");
         ASSERT_EQ(OutSim::UDPConnect(), 1);
       },
       [] {
         EXPECT_EQ(InSimEnabled, 0);
         EXPECT_EQ(OutSimOpen(), 0);
         EXPECT_EQ(Config.outSimMode, 0);
       }},
      {0, "/insim 29999", "", {}, nullptr,
       [] {
         EXPECT_EQ(InSimEnabled, 1);
         EXPECT_STREQ(InSimPort, "29999");
         // Turned off by hand, because the next row expects "/mso" to find InSim closed.
         InSimEnabled = 0;
         InSimShutdown();
       }},
      {0, "/mso hello", "InSim is not open", {}, nullptr, nullptr},
      {0, "/mso", "This command needs a parameter", {}, nullptr, nullptr},
      // The entry screen's commands.
      {0, "/sp", "Command is for entry screen only", {}, nullptr, nullptr},
      {0, "/mp 192.168.1.2 29999", "Command is for entry screen only", {}, nullptr, nullptr},
      {ENTRY, "/mp", "This command needs a parameter", {}, nullptr, nullptr},
      {ENTRY, "/mp 8.8.8.8 29999", "Parameter is not valid", {}, nullptr, nullptr},
      {ENTRY, "/mp 192.168.1.2 299999", "Parameter is not valid", {}, nullptr, nullptr},
      {ENTRY, "/mp 192.168.1.2", "Not enough parameters", {}, nullptr,
       [] { EXPECT_EQ(StartAction, START_NONE); }},
      {ENTRY, "/mp 192.168.1.2 29999", "", {},
       [] {
         // The game's own address and port get values unlike the typed ones, which shows that
         // "/mp" fills in the server's address and leaves these alone. The two flags start at 1 so
         // that their reset can be seen.
         strcpy(Config.gameIp, "10.0.0.7");
         strcpy(Config.gamePort, "63392");
         Config.addressName = 1;
         Config.windowedLink = 1;
       },
       [] {
         EXPECT_STREQ(Config.serverIp, "192.168.1.2");
         EXPECT_STREQ(Config.serverPort, "29999");
         EXPECT_EQ(Config.addressName, 0);
         EXPECT_EQ(Config.windowedLink, 0);
         EXPECT_EQ(StartAction, START_JOIN);
         EXPECT_STREQ(Config.gameIp, "10.0.0.7");
         EXPECT_STREQ(Config.gamePort, "63392");
       }},
      {0, "/spr race", "Command is for entry screen only", {}, nullptr, nullptr},
      // The lobby's commands.
      {SESSION, "/ai", "Command is for setup screen", {}, nullptr, nullptr},
      {SETUP | DEDICATED, "/ready", "Command is not for dedicated host", {}, nullptr, nullptr},
      {SETUP, "/ai Nobody", "Unknown AI driver", {}, nullptr, nullptr},
      {SETUP, "/ai AI 3", "Driver already in race", {},
       [this] {
         Type("/ai AI 3");   // asks for the driver...
         EXPECT_EQ(LastShown(), "");
         // The index counts from 0, so "AI 3" is number 2.
         EXPECT_EQ(CurrentAiIndex, 2);
         session_.AddSlot(Info("AI 3", 0, PLAYER_LOCAL_AI, 7));   // ...whose join came back
         // The first request may not count against the row, which expects the second one to send
         // nothing.
         PacketBundle[0] = BUNDLE_HEADER_BYTES;
       },
       nullptr},
      {SETUP, "/ready", "", {{14, 1, 0, 0}}, nullptr, nullptr},
      {SETUP, "/cancel", "", {{14, 0, 0, 0}}, nullptr, nullptr},
      {SETUP, "/clear", "", {{11, 0, 4, 0}, {11, 0, 9, 0}},
       [this] {
         // The last argument comes back as the third byte of a packet: 4 and 9 here give {11, 0,
         // 4, 0} and {11, 0, 9, 0}. The remote human is cleared as well as the AI driver.
         session_.AddSlot(Info("A", 0, PLAYER_LOCAL_AI, 4));
         session_.AddSlot(Info("B", 1, PLAYER_REMOTE_HUMAN, 9));
       },
       nullptr},
      {0, "/ready", "Command is for setup screen", {}, nullptr, nullptr},
      // Steering.
      {0, "/speedreduce 2", "speedreduce=1.00", {}, nullptr,
       [] { EXPECT_FLOAT_EQ(Config.speedSteerReductionWm, 1.0f); }},
      {0, "/reducehalf=5", "reducehalf=10.00", {}, nullptr, [] { EXPECT_FLOAT_EQ(Config.halfReduceSpeedWm, 10.0f); }},
      // Lines no row takes.
      {RACING | SESSION, "/nothing", "Unknown command", {}, nullptr, nullptr},
      {0, "/nothing", "Unknown command", {}, nullptr, nullptr},
  };
  // The rows must stay in this order, since settings carry over from one to the next.
  for (Row& row : rows) {
    SCOPED_TRACE(row.line);
    Enter(row.states);
    if (row.before) row.before();
    Type(row.line);
    EXPECT_EQ(LastShown(), row.shown);
    if (row.shown[0]) {
      // The steering replies begin with a small letter, "speedreduce" or "reducehalf", while the
      // refusals begin with a capital, so "Setup was not found" is not taken for one. These
      // replies show the value after its limits: 2 becomes 1.00 and 5 becomes 10.00.
      const bool steering = row.shown[0] == 's' || row.shown[0] == 'r';
      EXPECT_EQ(LastLine()->colour, steering ? &ColourLightGrey : &ColourPaleRed);
    }
    // Compared for every row, so a refused command must also have sent nothing.
    EXPECT_EQ(BundlePackets(), row.packets);
    if (row.after) row.after();
  }
}

// "/player" saves the current profile, loads the named one and tells the
// session of the new name.
TEST_F(TypedCommands, PlayerSwitchesProfiles) {
  std::filesystem::create_directories("data/misc");
  // The other profile is saved first with 500 credits, then the live one is set to 20. Finding 500
  // after the command proves that the file was read.
  strcpy(LocalPlayer.name, "Other");
  PlayerProfile.credits = 500;
  ASSERT_EQ(SavePlayerFile(), 1);
  strcpy(LocalPlayer.name, "Driver");
  PlayerProfile.credits = 20;
  Enter(0);
  Type("/player Other");
  EXPECT_STREQ(LocalPlayer.name, "Other");
  EXPECT_EQ(PlayerProfile.credits, 500);
  // Only Other was saved above, so this file must have been written by the command itself.
  EXPECT_TRUE(FileExists("data\\misc\\Driver.ply"));
  const std::vector<Bytes> sent = BundlePackets();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][0], 6);   // the new name, to every machine
  EXPECT_STREQ((const char*)sent[0].data() + 4, "Other");
}

// "end" leaves an offline race.
TEST_F(TypedCommands, EndLeavesTheOfflineRace) {
  RaceView view = {};
  view.Running = 1;
  CurrentRaceView = &view;
  Enter(RACING | SESSION);
  Type("/end");
  EXPECT_EQ(view.Running, 0);
  EXPECT_EQ(LastShown(), "");
  // The view is a local of this test and Leave does not touch this pointer, so it is cleared
  // before the view goes.
  CurrentRaceView = nullptr;
}

// Every command that makes a path of its parameter refuses names that could
// leave its folder, and nothing is read or written.
TEST_F(TypedCommands, PathsStayInTheirFolders) {
  // "/spr" is refused outside the entry screen with another message, which would hide the check on
  // the name.
  Enter(ENTRY);
  // Lists every file and folder below the working folder. Logs are left out because they can
  // change while the commands run.
  const auto before = [] {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator("."))
      if (e.path().extension() != ".log") files.push_back(e.path().string());
    return files;
  };
  // The folders are made before the first listing, so that they do not count as a change and a
  // file written into them would.
  std::filesystem::create_directories("data/misc");
  std::filesystem::create_directories("data/settings");
  const std::vector<std::string> files = before();
  for (const char* command : {"loadkb", "savekb", "setup", "colour", "player", "spr", "mpr"}) {
    for (const char* name : {"..\\x", "a\\b", "c:d", "../x", "a/b"}) {
      std::string line = std::string("/") + command + " " + name;
      SCOPED_TRACE(line);
      ResetMessageLines();
      Type(line.c_str());
      EXPECT_EQ(LastShown(), "Parameter is not valid");
    }
  }
  EXPECT_EQ(before(), files);
  EXPECT_EQ(CurrentEntryScreen->ReplayState, ENTRY_REPLAY_IDLE);
  // A plain name does its work.
  ResetMessageLines();
  // The same commands accept a plain name, so the refusals above come from the characters in the
  // name. The missing "none" gets a different message.
  Type("/savekb mine");
  EXPECT_TRUE(FileExists("data\\misc\\mine.kbs"));
  Type("/loadkb mine");
  EXPECT_EQ(LastShown(), "");
  Type("/loadkb none");
  EXPECT_EQ(LastShown(), "Could not load file");
}

// Chat while a single-player replay records: the message records hold the
// whole line where playback reads their text, as one line and its
// continuations.
TEST_F(TypedCommands, ChatIsRecordedWhereTheReplayShowsIt) {
  Enter(SESSION);
  SprStartRecording();
  ASSERT_TRUE(SpReplayRecording);
  std::string line;
  // 95 letters do not fit in one record. The running alphabet makes a lost or doubled letter at
  // the join show up in the comparison.
  for (int i = 0; i < 95; ++i) line += (char)('a' + i % 26);
  Type(line.c_str());
  Type("gg");
  SprStop();
  std::ifstream in("data/spr/temp_spr.spr", std::ios::binary);
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(file.empty());
  std::vector<std::string> shown;
  for (const sprtest::Record& r : sprtest::ParseRecords(file)) {
    if (r.kind != SPR_MESSAGE) continue;
    const char* text = (const char*)file.data() + r.at + 4 + SPR_MESSAGE_TEXT_AT;
    const size_t room = 64 - SPR_MESSAGE_TEXT_AT;
    // A record whose first text byte is zero continues the line before it, with its text one byte
    // further on and one byte less room. The text may fill its field without a closing zero, hence
    // strnlen.
    if (text[0]) shown.emplace_back(text, strnlen(text, room));
    else if (!shown.empty()) shown.back() += std::string(text + 1, strnlen(text + 1, room - 1));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{line, "gg"}));
}

// "/mso" with an InSim client connected: 132 bytes, the tag and the text.
TEST_F(TypedCommands, MsoGoesToTheInSimClient) {
  SysSocketStartup();
  ResetInSim();
  // Port 0 lets the system pick a free one, so the real number is read back from the socket below.
  snprintf(InSimPort, sizeof InSimPort, "0");
  ASSERT_EQ(InSim::Initialise(), 1);
  SysSocketAddress bound{};
  ASSERT_EQ(SysLocalAddress(InSimLink.socket, &bound), 0);
  {
    InSimTestClient client;
    client.Send(bound.port, Isi(0, 0, 0));
    if (SysWaitSocket(InSimLink.socket, 0, 1000) == 1) InSimUpdate();
    ASSERT_EQ(InSimLink.state, INSIM_CONNECTED);
    // Empties the client of what connecting sent, until 50 ms pass in silence, so that only the
    // reply to "/mso" is counted.
    while (!client.Receive(50).empty()) {
    }
    ResetMessageLines();
    Type("/mso hello there");
    EXPECT_EQ(LastShown(), "");
    // The tag and a zero take 4 bytes and the text field the other 128; all that follows the text
    // must be zero.
    Bytes expected(132, 0);
    memcpy(expected.data(), "MSO", 3);
    memcpy(expected.data() + 4, "hello there", 11);
    int found = 0;
    for (Bytes b = client.Receive(500); !b.empty(); b = client.Receive(50)) found += b == expected;
    EXPECT_EQ(found, 1);
  }
  ResetInSim();
  SysSocketCleanup();
}

// A typed command stays for the up arrow, unseen; an emote is shown, as chat
// of this machine, and never kept.
TEST_F(TypedCommands, CommandsAreRecalledAndEmotesShown) {
  InstallSessionMessageHooks();
  snprintf(GameConnections[0].name, sizeof GameConnections[0].name, "Driver");
  Type("/car XYZ");
  Type("/me waves");
  char recalled[96] = {};
  // -1 starts at the newest line, and each id returned is passed back in to reach the one before
  // it: the emote, the refusal, then the hidden command.
  int id = RecallEarlierLine(recalled, -1, sizeof recalled);
  EXPECT_STREQ(recalled, "Driver ^8waves");
  id = RecallEarlierLine(recalled, id, sizeof recalled);
  EXPECT_STREQ(recalled, "Unknown car parameter");
  RecallEarlierLine(recalled, id, sizeof recalled);
  EXPECT_STREQ(recalled, "/car XYZ");
  int hidden = 0;
  for (const MessageLine& line : CurrentLines) hidden += line.hidden && strstr(line.text, "waves");
  EXPECT_EQ(hidden, 0);
  EXPECT_EQ(LastLine()->colour, &ColourYellow);
  MessageSenderName = nullptr;
}

// Chat over two loopback peers: this machine hosts, connections 1 and 2 are
// guests whose peers were admitted in the other order.
class Chat : public TypedCommands {
 protected:
  void SetUp() override {
    TypedCommands::SetUp();
    InstallSessionMessageHooks();
    port_ = StartTestHost();
    ASSERT_NE(port_, 0);
    // Each socket is kept under its connection number, not its order of arrival, so PacketsOf(1)
    // reads the guest admitted second.
    for (int c : {2, 1}) {
      SysSocket s = ConnectTestClient(port_);
      ASSERT_NE(s, SYS_NO_SOCKET);
      sockets_[c] = s;
      ASSERT_TRUE(PollUntil([] { return JoinerCount > 0; }, IgnoreFrame));
      // The last joiner is the one just connected, since each client is admitted before the next
      // one connects.
      ASSERT_TRUE(TestAdmitJoiner(JoinerCount - 1, c));
    }
    MultiplayerActive = 1;
    ConnectionCount = 3;
    snprintf(GameConnections[0].name, sizeof GameConnections[0].name, "Driver");
    snprintf(GameConnections[1].name, sizeof GameConnections[1].name, "Guest B");
    snprintf(GameConnections[2].name, sizeof GameConnections[2].name, "Guest C");
  }
  void TearDown() override {
    ShutdownNetwork();
    for (SysSocket s : sockets_)
      if (s != SYS_NO_SOCKET) SysCloseSocket(s);
    MessageSenderName = nullptr;
    TypedCommands::TearDown();
  }
  // The packets (frame type 1) a guest's socket received.
  std::vector<Bytes> PacketsOf(int connection) {
    // Reading also empties the socket, so a later call sees only what was sent after this one. The
    // type byte is cut off, leaving the packet as HandleReceivedPacket takes it.
    std::vector<Bytes> packets;
    for (const auto& frame : SplitFrames(ReadAvailable(sockets_[connection], 300)))
      if (!frame.empty() && frame[0] == FT_PACKET) packets.emplace_back(frame.begin() + 1, frame.end());
    return packets;
  }
  // Byte 0 is 1 and the 64-byte text field starts at 4. A continuation leaves byte 4 zero and
  // starts at 5, the mark that tells it from a new line. The text length is not checked, so
  // callers must keep it within the field.
  static Bytes ChatPacket(const std::string& text, bool continuation) {
    Bytes packet(68, 0);
    packet[0] = 1;
    memcpy(packet.data() + 4 + (continuation ? 1 : 0), text.data(), text.size());
    return packet;
  }

  int port_ = 0;
  // Entry 0 stands for this machine and stays empty; TearDown skips it, and any other entry that
  // SetUp did not reach.
  SysSocket sockets_[3] = {SYS_NO_SOCKET, SYS_NO_SOCKET, SYS_NO_SOCKET};
};

TEST_F(Chat, ALongLineGoesAsTwoPacketsAndShowsAsOneLine) {
  std::string line;
  for (int i = 0; i < 95; ++i) line += (char)('a' + i % 26);
  // Set beforehand so that the check below shows typing clears it.
  MessageFilter = 1;
  Type(line.c_str());
  // The first packet takes 63 characters, leaving a closing zero in its 64 bytes, and the
  // continuation takes the other 32.
  const std::vector<Bytes> expected = {ChatPacket(line.substr(0, 63), false), ChatPacket(line.substr(63), true)};
  EXPECT_EQ(PacketsOf(1), expected);
  EXPECT_EQ(PacketsOf(2), expected);
  EXPECT_EQ(MessageFilter, 0);   // the replies to what was typed are seen
  EXPECT_EQ(CountLines("^7Driver : ^8" + line), 1);
  EXPECT_EQ(LastLine()->colour, &ColourGreen);
  // A guest that receives the two shows one line too.
  MultiplayerHostFlag = 0;
  // The last argument names the connection the packet came from, so the joined line is shown under
  // Guest B.
  for (const Bytes& packet : expected) HandleReceivedPacket(packet.data(), (int)packet.size(), 1);
  EXPECT_EQ(CountLines("^7Guest B : ^8" + line), 1);
  MultiplayerHostFlag = 1;
  // An emote goes the same way and is shown as one.
  Type("/me waves");
  // The line travels as it was typed; the sender's name and colour are added where it is shown.
  EXPECT_EQ(PacketsOf(1), std::vector<Bytes>{ChatPacket("/me waves", false)});
  EXPECT_EQ(LastShown(), "Driver ^8waves");
}

// A guest's commands that no row takes are the host's: "end" too.
TEST_F(Chat, AGuestSendsTheHostItsCommands) {
  RaceView view = {};
  view.Running = 1;
  CurrentRaceView = &view;
  MultiplayerHostFlag = 0;
  GameState = GAME_RACING;
  Type("/end");
  // The same line ends an offline race at once, but a guest's own view must keep running, as the
  // command is only sent on.
  EXPECT_EQ(view.Running, 1);
  EXPECT_EQ(PacketsOf(1), std::vector<Bytes>{ChatPacket("/end", false)});
  CurrentRaceView = nullptr;
}

}  // namespace
