// The list of games against a fake master server and test hosts on
// loopback that answer the name and ping queries by their bytes, the screen
// stepped one frame at a time on a clock the test moves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "core/app.h"
#include "core/cartables.h"
#include "core/config.h"
#include "core/texts.h"
#include "core/usernames.h"
#include "core/colours.h"
#include "net/admission.h"
#include "net/connectionslots.h"
#include "net/sessionhelpers.h"
#include "state/racesettings.h"
#include "net/dispatch.h"
#include "net/hostlist.h"
#include "net/masterlink.h"
#include "net/masterreport.h"
#include "net/session.h"
#include "net/tests/nettest.h"
#include "screens/joinscreen.h"
#include "screens/lobby.h"
#include "ui/buttons.h"
#include "ui/popups.h"

namespace {

// Tests the list of games by running its real frame code against sockets held by the test. The
// small builders make reply packets byte by byte, TestHost plays a listed game host, and the
// LobbyTest fixture holds the fake master, the test clock and the open screen. Step is the heart
// of it: it moves the clock, lets the hosts answer, then runs one lobby frame, and the waiting
// helpers are built on it, so waiting also moves test time. The screen keeps its state in globals,
// which SetUp resets before each test and TearDown puts away after it. Tests then compare the
// bytes the master receives, the texts in ButtonList and the screen's own fields.
typedef std::vector<uint8_t> Bytes;

const uint8_t LOOPBACK[4] = {127, 0, 0, 1};

struct ListedHost {
  int port;
  uint8_t flags;
};

// Packs one list packet: total in bytes 0-1 low byte first, users in byte 2, then sixteen slots
// each for flags (from 4), addresses (from 20) and ports (from 84). That is 4 + 16 + 64 + 32 = 116
// bytes, so a seventeenth host is left out. The total is independent of the hosts given, which
// lets a test announce 40 and send 16.
Bytes Chunk(int total, int users, const std::vector<ListedHost>& hosts) {
  Bytes c(116, 0);
  c[0] = (uint8_t)total;
  c[1] = (uint8_t)(total >> 8);
  c[2] = (uint8_t)users;
  for (size_t k = 0; k < hosts.size() && k < 16; ++k) {
    c[4 + k] = hosts[k].flags;
    memcpy(c.data() + 20 + 4 * k, LOOPBACK, 4);
    c[84 + 2 * k] = (uint8_t)hosts[k].port;
    c[85 + 2 * k] = (uint8_t)(hosts[k].port >> 8);
  }
  return c;
}

// The copy stops at 31 characters, so byte 35 stays zero and the name is terminated however long
// it is. A test that wants an unterminated name has to overwrite the field afterwards.
Bytes NameReply(const char* name, int players, int maximum, int options) {
  Bytes r(36, 0);
  r[0] = (uint8_t)players;
  r[1] = (uint8_t)maximum;
  r[2] = (uint8_t)options;
  r[3] = (uint8_t)(options >> 8);
  strncpy((char*)r.data() + 4, name, 31);
  return r;
}

// Exactly three bytes of the code are copied, so it must have at least three characters. The car
// mask goes in at offset 8 in the machine's own byte order.
Bytes PingReply(const char* code, bool reversed, char letter, int number, uint32_t cars) {
  Bytes r(12, 0);
  memcpy(r.data(), code, 3);
  r[3] = reversed ? 'R' : 0;
  r[4] = (uint8_t)letter;
  r[5] = (uint8_t)number;
  memcpy(r.data() + 8, &cars, 4);
  return r;
}

// Room for 33 ids of four bytes; the slots not filled stay zero. The loop has no bound of its own,
// so a caller must not pass more than 33.
Bytes Ids(const std::vector<uint32_t>& ids) {
  Bytes p(132, 0);
  for (size_t i = 0; i < ids.size(); ++i) memcpy(p.data() + 4 * i, &ids[i], 4);
  return p;
}

// The tests use kind 3 for a user entering the room and kind 2 for one leaving it, with the user's
// id at offset 4.
Bytes Meeting(int kind, uint32_t id) {
  Bytes p(8, 0);
  p[0] = (uint8_t)kind;
  memcpy(p.data() + 4, &id, 4);
  return p;
}

// Kind 7 answers a name request. At most 23 characters go in from offset 8, which leaves byte 31
// as the terminator.
Bytes NameAnswer(uint32_t id, const char* name) {
  Bytes p(32, 0);
  p[0] = 7;
  memcpy(p.data() + 4, &id, 4);
  strncpy((char*)p.data() + 8, name, 23);
  return p;
}

// A port nothing listens on: connections are refused.
int ClosedPort() {
  // The port number is copied out before the local listener is destroyed at the end of the
  // function, so the caller gets a port whose listener has just gone.
  FakeMaster gone;
  return gone.port();
}

// A host on loopback answering the lobby's queries with the given bytes
// (none: silent), each reply `delay` frames after its query.
struct TestHost {
  FakeMaster socket;
  Bytes nameReply, pingReply;
  int delay = 0;
  bool accepted = false;
  // pendingKind is the query still to be answered, 0 for none; countdown is how many more Serve
  // calls the answer has to wait.
  int pendingKind = 0, countdown = 0;
  std::vector<int> queries;
  void Serve() {
    // A zero wait keeps Serve from blocking the frame. Once a link is accepted the flag stays set,
    // so this host serves a single connection.
    if (!accepted && !(accepted = socket.Accept(0))) return;
    // The count drops before it is tested: with a delay of 8 the reply leaves on the eighth Serve
    // after the one that read the query. An empty reply sends nothing but still clears the pending
    // query.
    if (pendingKind && --countdown <= 0) {
      const Bytes& reply = pendingKind == 1 ? nameReply : pingReply;
      if (!reply.empty()) socket.Send(reply);
      pendingKind = 0;
    }
    Bytes f = socket.Read(0);
    // The kind of the query is byte 5, so anything shorter, including the empty result when
    // nothing has arrived, is left alone.
    if (f.size() < 6) return;
    queries.push_back(f[5]);
    pendingKind = f[5];
    countdown = delay;
    // Without a delay the reply must leave in this same call, so Serve runs again: the count goes
    // from 0 to -1 and the reply is sent. The inner call also reads on, and the recursion ends
    // when no frame is waiting.
    if (countdown <= 0) Serve();
  }
};

// Fixture for the whole file. Member order matters: the socket layer is built before the fake
// master and, as members are destroyed in reverse, torn down after it.
class LobbyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConfigDefaults();
    ResetTranslations();
    ClearConnectionSlots();
    ResetMultiplayerState(1, 0);
    ClearHostList();
    MeetingRoomMode = 0;
    TotalTimeMs = 1000;
    NowMs = 1000;
    SkipDrawing = 0;
    DebugMessages = 1;
    JoinHostChosen = 0;
    // The tests use 7 as the local user's id, so a room list of just {7} means the user is alone
    // there.
    LocalUserId = 7;
    Config.searchFlags = Config.carsY = Config.carsN = 0;
    // A bit unrelated to the sound switch is set beforehand, so the sound test can show that
    // toggling 0x80 leaves it in place (0x88).
    Config.editorOptions = 0x8;
    // Sample -1 stands for nothing played; a test puts it back before checking that a sound stays
    // off.
    LastPlayedSample = {-1, 0, 0};
    std::filesystem::create_directories("data/misc");
    // The address has to be in the environment before a screen opens and looks for the master
    // server.
    setenv("ZVR_MASTER_ADDRESS", master.address().c_str(), 1);
  }
  // The screen closes first because CloseScreen steps frames, and each Step still walks the hosts;
  // deleting them earlier would leave it with dangling pointers.
  void TearDown() override {
    CloseScreen();
    ShutdownNetwork();
    EndMasterThread();
    ClearHostList();
    FreeUserNames();
    unsetenv("ZVR_MASTER_ADDRESS");
    for (TestHost* h : hosts) delete h;
    SkipDrawing = 1;
    DebugMessages = 0;
  }

  void Open() { screen = (LobbyScreen*)OpenLobbyScreen(nullptr); }
  // Closing takes frames, so this asks again each frame, dropping a message popup that sits on
  // top, for at most 50 frames. With no lobby open the loop does not run, so TearDown can call it
  // after a test that has already closed its screen.
  void CloseScreen() {
    if (CurrentJoinScreen) CurrentJoinScreen->closeRequest = 1;
    for (int i = 0; i < 50 && CurrentLobby; ++i) {
      if (screen->Child == &MessagePopup) screen->DropChild();
      screen->closeRequest = 1;
      Step();
    }
    screen = nullptr;
    master.Drop();
  }
  // One frame of the test world. The clock moves by the given amount whatever real time passes, so
  // a wait of many seconds can be crossed in a single call.
  void Step(uint32_t ms = 10) {
    TotalTimeMs += ms;
    NowMs += ms;
    // The buttons are gathered afresh each frame; without this the text counts would add up over
    // several frames.
    ClearButtons();
    // Hosts answer before the lobby's frame, so a reply that is due can already be waiting when
    // the screen looks at its sockets.
    for (TestHost* h : hosts) h->Serve();
    // A false result means the screen has ended, so the pointer is cleared here and conditions
    // passed to StepUntil test it for null before use.
    if (CurrentLobby && !LobbyFrame(screen)) screen = nullptr;
    // A short real sleep gives the sockets and the master thread time to work between frames,
    // which the test clock alone would not.
    SysSleep(1);
  }
  // The condition is tested before each step and once more after the last, so one that already
  // holds moves no time. It may have effects of its own, such as reading a frame. The default
  // limit of 3000 steps of 10 ms spans 30000 ms on the test clock, though far less real time.
  template <class F>
  bool StepUntil(F condition, int limit = 3000) {
    for (int i = 0; i < limit; ++i) {
      if (condition()) return true;
      Step();
    }
    return condition();
  }
  void Key(int code) { LobbyKey(screen, 1, &code); }
  // The fixture owns the host and deletes it in TearDown; the returned pointer stays valid when
  // more hosts are added, as the vector holds pointers.
  TestHost* Host(Bytes name, Bytes ping, int delay = 0) {
    TestHost* h = new TestHost();
    h->nameReply = std::move(name);
    h->pingReply = std::move(ping);
    h->delay = delay;
    hosts.push_back(h);
    return h;
  }

  // The master's side: its next frame while the screen runs.
  Bytes ReadMaster(int frames = 3000) {
    Bytes f;
    // Each try reads without waiting and the first frame that is not empty ends the loop. The
    // frame limit is also test time: 20 frames pass 200 ms, which matters where the screen's own
    // time limits are being tested.
    StepUntil([&] { return !(f = master.Read(0)).empty(); }, frames);
    return f;
  }
  Bytes AcceptMaster() {
    // The earlier link is dropped first so that the accept picks up the screen's next connection;
    // the frame returned is the request sent on it.
    master.Drop();
    EXPECT_TRUE(StepUntil([&] { return master.Accept(0); }));
    return ReadMaster();
  }
  // Opens the screen and brings it to the wait for the list.
  Bytes OpenToWait() {
    Open();
    Bytes request = AcceptMaster();
    EXPECT_TRUE(StepUntil([&] { return screen && screen->state == 2; }));
    return request;
  }
  bool ToState(int state, int limit = 3000) { return StepUntil([&] { return screen && screen->state == state; }, limit); }

  // An empty string means no message popup is on top of this screen, whether because there is none
  // or because the screen is gone.
  std::string Popup() {
    return screen && screen->Child == &MessagePopup ? std::string(MessagePopup.Text) : std::string();
  }
  // What a button's Text refers to depends on its type, so just the types listed here are read as
  // text. Others must not reach TextOf.
  static bool HasText(const Button& b) {
    switch (b.Type) {
      case BT_LABEL:
      case BT_TEXT:
      case BT_TITLE:
      case BT_LABEL_RIGHT:
      case BT_LABEL_CARET:
      case BT_TOGGLE:
      case BT_VERTICAL_CODE:
        return b.Text.pointer != nullptr;
      default:
        return false;
    }
  }
  // A toggle's text is a table of two text references: the one shown now.
  static std::string TextOf(const Button& b) {
    if (b.Type != BT_TOGGLE) return b.Text.Text();
    // Arg1 is the mask to test in the toggle's value: entry 1 is taken when any of its bits is
    // set, entry 0 when none is or there is no value. The last dereference reads the wording at
    // that moment, so a loaded language shows up.
    const char* const* const* table = b.Text.As<const char* const* const>();
    const int* value = b.Value.As<int>();
    return *table[value && (*value & b.Arg1.Int()) ? 1 : 0];
  }
  // This name hides the program's global table of wordings inside the fixture, which is why a test
  // that changes a wording writes ::Texts.
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (int i = 0; i < ButtonList.Count; ++i)
      if (HasText(ButtonList.Buttons[i])) out.push_back(TextOf(ButtonList.Buttons[i]));
    return out;
  }
  int Count(const std::string& text) {
    int n = 0;
    for (const std::string& t : Texts()) n += t == text;
    return n;
  }
  int CountEnding(const std::string& tail) {
    // The length is compared before the subtraction, since a text shorter than the tail would make
    // the unsigned offset wrap.
    int n = 0;
    for (const std::string& t : Texts())
      n += t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0;
    return n;
  }
  // The nth count goes down only on a button whose text matches, because the conditions are
  // evaluated left to right. The pointer refers into ButtonList and holds good until the next
  // frame rebuilds it.
  const Button* Find(const std::string& text, int nth = 0) {
    for (int i = 0; i < ButtonList.Count; ++i)
      if (HasText(ButtonList.Buttons[i]) && text == TextOf(ButtonList.Buttons[i]) && nth-- == 0)
        return &ButtonList.Buttons[i];
    return nullptr;
  }
  // The nth Button of that text that can be clicked.
  void Click(const std::string& text, int press = 1, int nth = 0) {
    // Only buttons with a callback count, so a heading with the same text is passed over. Press 1
    // is the left button and 2 the right. Buttons come from the last frame drawn, so a Step is
    // needed before clicking something new.
    const Button* b = nullptr;
    for (int i = 0; i < ButtonList.Count && !b; ++i) {
      const Button& c = ButtonList.Buttons[i];
      if (HasText(c) && c.Callback && text == TextOf(c) && nth-- == 0) b = &c;
    }
    ASSERT_TRUE(b && b->Callback) << text;
    ActingButton = *b;
    // The callback may change the button list, so it is run from a copy rather than from an entry
    // in it.
    Button copy = *b;
    copy.Callback(copy.Owner, press, copy.Value.Int());
  }
  int BusyQueries() {
    int n = 0;
    for (const LobbyQuerySlot& q : screen->slots) n += q.state != LQ_FREE;
    return n;
  }
  const ChatLine& LastLine() { return screen->chatList.lines[CHAT_LINES - 1]; }
  bool ChatHas(const std::string& text) {
    for (const ChatLine& l : screen->chatList.lines)
      if (text == l.text) return true;
    return false;
  }
  // A list already made: answered hosts at these ports.
  void MadeList(int count, int ports = 0, int room = 0) {
    // The extra room leaves space for a host that a test adds by itself later.
    MakeHostList(count + room);
    for (int i = 0; i < count; ++i) {
      HostListEntry e{};
      snprintf(e.name, sizeof e.name, "Host%d", i);
      memcpy(&e.address, LOOPBACK, 4);
      e.port = (uint16_t)(ports ? ports + i : 60000 + i);
      e.ping = (uint16_t)(10 + i);
      e.players = 1;
      e.maximum = 8;
      // Odd hosts allow all cars and even ones only car 8. Of four hosts, a filter that asks for
      // car 5 therefore leaves hosts 1 and 3.
      e.cars = (uint32_t)(i % 2 ? ALL_CARS_MASK : 1u << 8);
      // The hosts count as answered already, so a screen opened on this list goes straight to
      // state 7 without asking the master or the hosts.
      e.state = HQ_ANSWERED;
      InsertHostByPing(e);
    }
  }
  // Into the meeting room from the shown list, the room's user list given.
  void EnterRoom(const std::vector<uint32_t>& users) {
    Click(roomButton);
    Bytes request = AcceptMaster();
    ASSERT_EQ(request.size(), 76u);
    EXPECT_EQ(request[6], MR_HOST_LIST);
    // Bit 0 of byte 7 marks a request made for the meeting room; the plain list request does not
    // set it.
    EXPECT_EQ(request[7] & 1, 1);
    master.Send(Ids(users));
    // This frame ends the room's listing. Until it arrives the user list request stays open and
    // the screen does not yet count as able to chat.
    master.Send({10, 0, 0, 0});
    ASSERT_TRUE(StepUntil([&] { return screen->userListRequest == 0 && LobbyCanChat(); }));
  }
  void Chat(const std::string& text) {
    screen->chat.Reset(TEXT_ENTRY_BYTES, text.c_str(), 0, TEXT_ENTRY_PLAIN);
    Key(13);
  }

  // The socket layer runs before the fake master opens its socket.
  struct Sockets {
    Sockets() { started = SysSocketStartup() == 0; }
    ~Sockets() {
      if (started) SysSocketCleanup();
    }
    bool started;
  } sockets;
  FakeMaster master;
  TempFolder folder;
  LobbyScreen* screen = nullptr;
  std::vector<TestHost*> hosts;
  // The button is found by its text, so a test that loads another language changes this before
  // entering the room.
  std::string roomButton = "Meeting room";
};

TEST_F(LobbyTest, ChunksArriveInTurnAndEveryHostIsChecked) {
  Config.carsY = 0x10;
  Config.carsN = 0x20;
  Config.searchFlags = HIDE_FULL;
  Bytes request = OpenToWait();
  ASSERT_EQ(request.size(), 76u);
  EXPECT_EQ(request[6], MR_HOST_LIST);
  EXPECT_EQ(request[7], 0x02 | HIDE_FULL);
  EXPECT_EQ(request[12], 0x10);
  EXPECT_EQ(request[16], 0x20);
  Step();
  EXPECT_EQ(Count("Waiting for list of games"), 1);
  EXPECT_EQ(Count("List of Games"), 1);

  int dead = ClosedPort();
  // All hosts share a port that refuses connections, so the check ends with each of them counted
  // as not replying.
  std::vector<ListedHost> sixteen(16, {dead, 0});
  master.Send(Chunk(40, 5, sixteen));
  Bytes next = ReadMaster();
  ASSERT_EQ(next.size(), 76u);
  EXPECT_EQ(next[6], MR_HOST_LIST);
  EXPECT_EQ(screen->state, 3);
  EXPECT_EQ(screen->hostsReceived, 16);
  master.Send(Chunk(40, 5, sixteen));
  next = ReadMaster();
  ASSERT_EQ(next.size(), 76u);
  EXPECT_EQ(screen->hostsReceived, 32);
  // The last chunk claims a larger total and another chunk follows it:
  // neither writes past the 40 first announced.
  Bytes both;
  // Both frames go out in one send, so the second may already be waiting when the first completes
  // the list. Only 8 places are left (40 - 32), so half of the first chunk is used and the new
  // total of 99 is ignored.
  AppendFrame(&both, Chunk(99, 5, sixteen));
  AppendFrame(&both, Chunk(99, 5, sixteen));
  master.SendRaw(both);
  ASSERT_TRUE(ToState(5));
  EXPECT_EQ(Popup(), "");
  EXPECT_EQ(screen->hostTotal, 40);
  EXPECT_EQ(screen->hostsReceived, 40);
  EXPECT_TRUE(master.Read(200).empty());  // the link was closed for the check

  int most = 0;
  bool checkingShown = false;
  // The condition doubles as a probe: it looks at every frame of the check and stops when the
  // state leaves 5, recording the highest number of queries running together.
  ASSERT_TRUE(StepUntil([&] {
    if (!screen || screen->state != 5) return true;
    most = std::max(most, BusyQueries());
    checkingShown |= strncmp(screen->statusLine, "Checking host ", 14) == 0 &&
                     strcmp(screen->secondLine, "Press SPACE to stop host check") == 0;
    EXPECT_EQ(MenuFrameTime, 10);
    return false;
  }));
  // Four queries at a time is the limit the screen keeps, and with forty hosts it must also be
  // reached.
  EXPECT_EQ(most, 4);
  EXPECT_TRUE(checkingShown);
  EXPECT_EQ(screen->state, 7);
  EXPECT_EQ(HostsNoReply, 40);
  Step();
  // Frames are shorter while hosts are being checked, 10 against 25 once the list is shown.
  EXPECT_EQ(MenuFrameTime, 25);
  EXPECT_EQ(Count("Hosts : Can join 0 - [No reply 40] - [Wrong version 0] "), 1);
  EXPECT_EQ(Count("Meeting room (5)"), 1);
}

TEST_F(LobbyTest, AnsweredHostsAreListedByPingAndAClickJoins) {
  TestHost* fast = Host(NameReply("Fast", 3, 8, 0x5), PingReply("AS1", true, 'P', 5, 0x3FFFF));
  // Eight frames of delay at 10 ms each give this host a clearly longer ping than the first, which
  // fixes the order of the two rows.
  TestHost* slow = Host(NameReply("Slow", 0, 12, 0x62), PingReply("QQ2", false, 'P', 0, 0x7), 8);
  TestHost* old = Host({}, {});
  // A text of 32 bytes in place of the 36-byte name reply marks a host of another version; its
  // text becomes the name of the row that groups such hosts.
  old->nameReply.assign(32, 0);
  memcpy(old->nameReply.data(), "ZVR 0.4B", 8);
  Host({}, {});  // accepts and never answers
  OpenToWait();
  std::vector<ListedHost> listed;
  for (size_t i = 0; i < hosts.size(); ++i) listed.push_back({hosts[i]->socket.port(), 0});
  listed[0].flags = HOST_PRIVATE;
  listed[1].flags = HOST_MODIFIED;
  master.Send(Chunk(4, 0, listed));
  ASSERT_TRUE(ToState(5));
  uint32_t checkStart = TotalTimeMs;
  ASSERT_TRUE(ToState(7, 6000));
  EXPECT_GT(TotalTimeMs - checkStart, LOBBY_QUERY_STEP_MS);  // the silent host's wait
  EXPECT_EQ(HostsCanJoin, 2);
  EXPECT_EQ(HostsNoReply, 1);
  EXPECT_EQ(HostsWrongVersion, 1);
  // The name is asked for first and the ping only after it has been answered.
  EXPECT_EQ(fast->queries, (std::vector<int>{1, 2}));
  // The two hosts that can be joined and the wrong version row are shown; the silent host is only
  // counted.
  ASSERT_EQ(ShownHostCount, 3);
  EXPECT_STREQ(ShownHosts[0].name, "ZVR 0.4B");
  EXPECT_STREQ(ShownHosts[1].name, "Fast");
  EXPECT_STREQ(ShownHosts[2].name, "Slow");
  EXPECT_LT(ShownHosts[1].ping, ShownHosts[2].ping);
  EXPECT_EQ(slow->queries.size(), 2u);

  Step();
  // The second host covers the fallbacks: number 0 shows the bare letter "P", and the track code
  // "QQ2", which has no display name, is shown as it came.
  for (const char* text : {"Hosts : Can join 2 - [No reply 1] - [Wrong version 1]  - CLICK name to join", "Wrong version",
                           "[1]", "Fast", "private", "P5", "Ashgrove 1 REV", "VQ", "3/8", "Slow", "modified", "P",
                           "QQ2", "SMP", "0/12", "refresh", "Private", "Public", "Empty", "Full"})
    EXPECT_EQ(Count(text), 1) << text;
  EXPECT_EQ(Count(std::to_string(ShownHosts[1].ping) + " ms"), ShownHosts[1].ping == ShownHosts[2].ping ? 2 : 1);

  Click("Fast");
  ASSERT_NE(CurrentJoinScreen, nullptr);
  EXPECT_EQ(screen->Child, CurrentJoinScreen);
  EXPECT_STREQ(JoinTargetAddress, "127.0.0.1");
  EXPECT_STREQ(JoinTargetName, "Fast");
  EXPECT_EQ(std::string(JoinTargetPort), std::to_string(fast->socket.port()));
  EXPECT_EQ(JoinHostChosen, 1);
}

TEST_F(LobbyTest, AHostsOwnRepliesShowItsNameTrackAndPlayers) {
  strcpy(Config.gameName, "ListTest");
  strcpy(RaceTrackName, TrackNames[0]);
  RaceTrackConfig = 2;
  RaceReversed = 0;
  Config.maxConns = 6;
  Bytes name(36), ping(12);
  // The replies come from the program's own host code, so this checks that the sending and reading
  // sides agree on the layout, which hand-made bytes cannot show.
  BuildHostNameReply(name.data());
  BuildPingReply(ping.data());
  Host(name, ping);
  OpenToWait();
  master.Send(Chunk(1, 0, {{hosts[0]->socket.port(), 0}}));
  ASSERT_TRUE(ToState(7, 6000));
  Step();
  for (const char* text : {"ListTest", "Ashgrove 2", "1/6", "P5"}) EXPECT_EQ(Count(text), 1) << text;
}

TEST_F(LobbyTest, CorruptedAndOutOfTurnRepliesFailTheHost) {
  Bytes unterminated = NameReply("", 1, 8, 0);
  // Fills bytes 4 to 35, the whole name field, so no terminator is left in it.
  memset(unterminated.data() + 4, 'n', 32);
  Host(NameReply("Crowd", 25, 30, 0), {});
  Host(NameReply("NoRoom", 1, 0, 0), {});
  Host(unterminated, {});
  // The host sends a ping reply to the name query. Its bytes are well formed but come out of turn,
  // so it is counted under its own message and not as a corrupted name.
  Host(PingReply("AS1", false, 'P', 5, 1), {});
  OpenToWait();
  std::vector<ListedHost> listed;
  for (TestHost* h : hosts) listed.push_back({h->socket.port(), 0});
  master.Send(Chunk(4, 0, listed));
  ASSERT_TRUE(ToState(7, 6000));
  EXPECT_EQ(HostsNoReply, 4);
  EXPECT_EQ(HostsCanJoin, 0);
  EXPECT_EQ(CountMessages("Corrupted NameReply"), 3);
  EXPECT_EQ(CountMessages("Unexpected PingReply"), 1);
}

TEST_F(LobbyTest, SpaceStopsNewQueriesAndTheRunningOnesFinish) {
  FakeMaster silent;  // accepts at the socket level and never answers
  OpenToWait();
  master.Send(Chunk(10, 0, std::vector<ListedHost>(10, {silent.port(), 0})));
  ASSERT_TRUE(ToState(5));
  // The fourth host being asked means all four query slots are taken, so the key is pressed with
  // the most queries running.
  ASSERT_TRUE(StepUntil([&] { return screen->hosts[3].state == HQ_NAME_ASKED; }));
  uint32_t asked = TotalTimeMs;
  Key(' ');
  Step();
  EXPECT_STREQ(screen->secondLine, "Stopping host check");
  ASSERT_TRUE(ToState(7, 6000));
  EXPECT_GT(TotalTimeMs - asked, LOBBY_QUERY_STEP_MS);
  // The next host is still index 4: the remaining six of the ten were not asked, while the four
  // under way ran to their time limit.
  EXPECT_EQ(screen->nextHost, 4);
  EXPECT_EQ(HostsNoReply, 4);
  // The listening socket lets the connections complete at the system level, so what runs out is
  // the wait for an answer and not the connect.
  EXPECT_EQ(CountMessages("Connect timed out"), 0);
}

TEST_F(LobbyTest, RowsAndButtonsOfEachMode) {
  MadeList(24, 0, 1);
  HostListEntry group{};
  snprintf(group.name, sizeof group.name, "ZVR 0.1");
  AddVersionTextHost(group);
  Open();
  EXPECT_EQ(screen->state, 7);
  struct Case {
    // Rows that fit in each mode. One row is taken by the wrong version group, so the pings number
    // one less: 19 of 20 in mode 0.
    int mode, rows;
  } cases[] = {{0, 20}, {1, 10}, {3, 16}};
  for (const Case& c : cases) {
    MeetingRoomMode = c.mode;
    Step();
    EXPECT_EQ(Count("Wrong version"), 1) << c.mode;
    EXPECT_EQ(CountEnding(" ms"), c.rows - 1) << c.mode;
    // The row numbers are texts too: the last visible number is there and the one after it is not.
    EXPECT_EQ(Count(std::to_string(c.rows)), 1) << c.mode;
    EXPECT_EQ(Count(std::to_string(c.rows + 1)), 0) << c.mode;
    int scroll = 0;
    for (int i = 0; i < ButtonList.Count; ++i) scroll += ButtonList.Buttons[i].Type == BT_SCROLL_TRACK;
    EXPECT_GE(scroll, 1) << c.mode;
    for (const char* text : {"V", "Name", "Ping", "Track", "Info", "Conns", "Cars", "ALL", "TCS", "TCT", "GTX",
                             "SAL", "FRM", "RDC"})
      EXPECT_EQ(Count(text), 1) << text << " " << c.mode;
    EXPECT_EQ(Count("List of Games"), c.mode == 0 ? 1 : 0);
    EXPECT_EQ(Count("Leave") + Count("Find") + Count("Sound"), c.mode == 0 ? 0 : 3);
    std::vector<std::string> codes;
    for (int i = 0; i < ButtonList.Count; ++i)
      if (ButtonList.Buttons[i].Type == BT_VERTICAL_CODE) codes.push_back(ButtonList.Buttons[i].Text.Text());
    // The car columns are not in index order: the first column is car 8, then 0 to 6, and so on.
    const int order[18] = {8, 0, 1, 2, 3, 4, 5, 6, 9, 10, 7, 12, 13, 11, 14, 15, 16, 17};
    ASSERT_EQ(codes.size(), 18u);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(codes[(size_t)i], CarCodes[order[i]]);
  }
  MeetingRoomMode = 0;
}

// A loaded language's wordings replace the English ones on the list, its
// buttons and toggles, and the room's lines.
TEST_F(LobbyTest, TheListAndTheRoomShowTheLoadedWordings) {
  // Restores the English wordings even when an assertion returns early from the test.
  struct Restore {
    ~Restore() { ResetTranslations(); }
  } restore;
  ::Texts[TX_3A_TIT_LIST] = "Spielliste";
  ::Texts[TX_3A_GLC_PING] = "Latenz";
  ::Texts[TX_3B_MR_PUBLC] = "Offen";
  ::Texts[TX_3A_END_STAT] = "Server %d/%d/%d%s";
  ::Texts[TX_3A_CLIKJOIN] = " - klicken";
  ::Texts[TX_3B_MEETROOM] = "Treffpunkt";
  ::Texts[TX_3B_MR_LEAVE] = "Gehen";
  ::Texts[TX_3B_WLCMU1ST] = "Willkommen";
  MadeList(2);
  // The counts are set by hand because a ready-made list has had no host check to fill them.
  HostsCanJoin = 2;
  HostsWrongVersion = 1;
  Open();
  Step();
  EXPECT_EQ(Count("Spielliste"), 1);
  EXPECT_EQ(Count("Latenz"), 1);
  EXPECT_EQ(Count("Offen"), 1);
  EXPECT_STREQ(screen->statusLine, "Server 2/0/1 - klicken");
  roomButton = "Treffpunkt";
  EnterRoom({7});
  EXPECT_EQ(Count("Gehen"), 1);
  EXPECT_TRUE(ChatHas("Willkommen"));
  MeetingRoomMode = 0;
}

TEST_F(LobbyTest, FilterButtonsCycleBothWaysAndRefilter) {
  // The list is made with this filter on; clearing it later means the list may lack hosts, which
  // is what lights the refresh button at the end.
  Config.searchFlags = HIDE_FULL;
  MadeList(4);
  Open();
  Step();
  const std::string code = CarCodes[5];
  const uint32_t bit = 1u << 5;
  auto filter = [&] { return ((uint32_t)Config.carsY & bit) ? 'Y' : ((uint32_t)Config.carsN & bit) ? 'N' : '-'; };
  std::string left, right;
  for (int i = 0; i < 3; ++i) {
    Click(code, 1);
    left += filter();
  }
  for (int i = 0; i < 3; ++i) {
    Click(code, 2);
    right += filter();
  }
  // A left click goes from unset to required, excluded and back; a right click goes the other way
  // round.
  EXPECT_EQ(left, "YN-");
  EXPECT_EQ(right, "NY-");
  Click(code, 1);
  EXPECT_EQ(ShownHostCount, 2);  // the hosts without that car are hidden
  Click("TCT");
  EXPECT_EQ(Config.carsY, 0);
  // 1600 is 64 + 512 + 1024, cars 6, 9 and 10. Choosing the class excludes every other car and
  // requires none.
  EXPECT_EQ((uint32_t)Config.carsN, ALL_CARS_MASK & ~1600u);
  Click("ALL");
  EXPECT_EQ(Config.carsN, 0);
  EXPECT_EQ(ShownHostCount, 4);
  // Bits past the cars are dropped; every car excluded clears both masks.
  Config.carsY = (int)(1u << 20 | bit);
  FilterChanged();
  EXPECT_EQ((uint32_t)Config.carsY, bit);
  Config.carsN = (int)ALL_CARS_MASK;
  FilterChanged();
  EXPECT_EQ(Config.carsY | Config.carsN, 0);
  EXPECT_EQ(ShownHostCount, 4);
  // The filter of the making cleared: refresh is lit.
  Step();
  EXPECT_NE(Find("refresh")->Colour, &ColourYellow);
  Config.searchFlags = 0;
  Step();
  EXPECT_EQ(Find("refresh")->Colour, &ColourYellow);
}

TEST_F(LobbyTest, MeetingRoomChatUsersAndSounds) {
  int dead = ClosedPort();
  MadeList(2, dead);
  Open();
  AddUserName(7, "Me");
  Step();
  EnterRoom({7});
  EXPECT_TRUE(ChatHas("Welcome!  You are the first racer in the room"));
  master.Send(Ids({7, 20, 21, 22, 23}));
  ASSERT_TRUE(StepUntil([&] { return ChatHas("Welcome!  There are 5 racers in the room"); }));
  // Names not known are asked for one at a time, each once.
  Bytes ask = ReadMaster();
  // Id 7 was given a name before, so the first request is for 20.
  ASSERT_EQ(ask, (Bytes{1, 0, 0, 0, 20, 0, 0, 0}));
  master.Send(NameAnswer(20, "Twenty"));
  ask = ReadMaster();
  ASSERT_EQ(ask, (Bytes{1, 0, 0, 0, 21, 0, 0, 0}));
  ASSERT_TRUE(StepUntil([&] { return strcmp(screen->chatList.users[1].name, "Twenty") == 0; }));
  master.Send(NameAnswer(21, "TwentyOne"));
  master.Send(NameAnswer(22, "TwentyTwo"));
  master.Send(NameAnswer(23, "TwentyThree"));
  // The three answers were sent ahead of the requests, yet the requests still come in order, one
  // for each name.
  ASSERT_EQ(ReadMaster(), (Bytes{1, 0, 0, 0, 22, 0, 0, 0}));
  ASSERT_EQ(ReadMaster(), (Bytes{1, 0, 0, 0, 23, 0, 0, 0}));

  // Enter and leave lines with their samples.
  master.Send(Meeting(3, 9));
  ASSERT_TRUE(StepUntil([&] { return ChatHas("entered the room"); }));
  EXPECT_EQ(LastPlayedSample.sample, 13);
  EXPECT_EQ(ReadMaster(), (Bytes{1, 0, 0, 0, 9, 0, 0, 0}));
  master.Send(Meeting(2, 9));
  ASSERT_TRUE(StepUntil([&] { return ChatHas("left the room"); }));
  EXPECT_EQ(LastPlayedSample.sample, 11);
  EXPECT_EQ(LastLine().id, 9u);

  // Sound off: bit 0x80 only, and nothing plays.
  Step();
  Click("Sound");
  EXPECT_EQ(Config.editorOptions, 0x88);
  EXPECT_STREQ(LastLine().text, "Sound : no");
  LastPlayedSample = {-1, 0, 0};
  AddUserName(30, "Thirty");
  master.Send(Meeting(3, 30));
  master.Send(Meeting(2, 30));
  ASSERT_TRUE(StepUntil([&] { return LastLine().id == 30; }));
  EXPECT_EQ(LastPlayedSample.sample, -1);

  // Chat lines by their lengths; a second within 1000 ms is dropped.
  struct Case {
    // The sizes are 4 bytes of head plus the text with its terminator rounded up to a step: 23 + 1
    // fits 24 and gives 28, 24 + 1 needs 64 and gives 68, 64 + 1 needs 96 and gives 100.
    int length;
    size_t bytes;
  } cases[] = {{23, 28}, {24, 68}, {63, 68}, {64, 100}};
  for (const Case& c : cases) {
    Step(1000);
    Chat(std::string((size_t)c.length, 'a'));
    Bytes sent = ReadMaster();
    EXPECT_EQ(sent.size(), c.bytes) << c.length;
    EXPECT_EQ(sent[0], 0);
    Chat("again");
    // Twenty frames are only 200 ms, so the line is still inside the 1000 ms limit and an empty
    // read shows it was not sent.
    EXPECT_TRUE(ReadMaster(20).empty());
  }
  // The keep-alive after 60000 ms without a line; a line may follow at once.
  uint32_t lastSend = screen->lastChatSend;
  // Takes off the time already passed since the last line and stops 10 ms short of the limit; the
  // next step of 10 ms lands on it exactly.
  Step(LOBBY_KEEPALIVE_MS - (TotalTimeMs - lastSend) - 10);
  EXPECT_TRUE(master.Read(50).empty());
  Step(10);
  EXPECT_EQ(ReadMaster(), (Bytes{11, 0, 0, 0}));
  Chat("hello");
  EXPECT_EQ(ReadMaster().size(), 28u);

  // A user click prefills the line; "Find" prefills the search.
  Step();
  Click("Twenty");
  EXPECT_STREQ(screen->chat.Text, "^3Twenty^7 - ^8");
  Step();
  Click("Find");
  EXPECT_STREQ(screen->chat.Text, "/find ");

  // "?" asks the master who races on the host.
  Step(1000);
  Click("?", 1, 0);
  Bytes query = ReadMaster();
  ASSERT_EQ(query.size(), 8u);
  EXPECT_EQ(query[0], 8);
  EXPECT_EQ(query[2] | query[3] << 8, dead);
  EXPECT_EQ(Bytes(query.begin() + 4, query.end()), (Bytes{127, 0, 0, 1}));

  // A join through the room: the master hears of it, then 8 and 7.
  Step();
  Click("Host0");
  Bytes join = ReadMaster();
  ASSERT_EQ(join.size(), 8u);
  EXPECT_EQ(join[0], 5);
  EXPECT_EQ(join[2] | join[3] << 8, dead);
  // State 8 lasts one frame here: the master is told first, and the next frame opens the join
  // screen and leaves the room.
  EXPECT_EQ(screen->state, 8);
  Step();
  EXPECT_EQ(screen->state, 7);
  EXPECT_NE(CurrentJoinScreen, nullptr);
  EXPECT_EQ(MeetingRoomMode, 0);
}

TEST_F(LobbyTest, QuestionMarkOutsideTheRoomEntersItAndAsksWhenTheListingEnds) {
  MadeList(1, 4321);
  Open();
  AddUserName(7, "Me");
  Step();
  Click("?");
  EXPECT_EQ(MeetingRoomMode, 3);
  Bytes request = AcceptMaster();
  EXPECT_EQ(request[7] & 1, 1);
  master.Send(Ids({7}));
  master.Send({10, 0, 0, 0});
  // The click was made before the room was entered, so the question is held back until the end of
  // the listing has arrived.
  Bytes query = ReadMaster();
  ASSERT_EQ(query.size(), 8u);
  EXPECT_EQ(query[0], 8);
  EXPECT_EQ(query[2] | query[3] << 8, 4321);
  // The host users arrive for the panel.
  Bytes users(196, 0);
  users[1] = 3;
  uint32_t id = 7;
  memcpy(users.data() + 4, &id, 4);
  users[8] = 2;
  users[9] = 1;
  master.Send(users);
  ASSERT_TRUE(StepUntil([&] { return screen->chatList.panelShown; }));
  EXPECT_STREQ(screen->chatList.panelTitle, "Host0^8 : race 3 laps");
  EXPECT_STREQ(screen->chatList.panelLines[0], "Me ^3(VRS-L1)");
}

TEST_F(LobbyTest, MasterErrorsEndTheScreenWithTheirPopups) {
  struct Case {
    const char* name;
    Bytes packet;       // empty: see `drop` and `silence`
    bool drop, silence, inRoom;
    const char* popup;
    bool closes;
  } cases[] = {
      {"unknown 8-byte kind", {9, 0, 0, 0, 1, 0, 0, 0}, false, false, false, "Unexpected reply", true},
      {"leave outside the room", Meeting(2, 5), false, false, false, "Unexpected meeting packet", true},
      {"enter outside the room", Meeting(3, 5), false, false, false, "Unexpected meeting packet", true},
      {"odd length", Bytes(7, 1), false, false, false, "Unexpected size packet", false},
      {"a master text", Bytes{'N', 'o', ' ', 'l', 'i', 's', 't', 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0,   0,   0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0},
       false, false, false, "No list", true},
      {"failed receive", {}, true, false, false, "Error while waiting for reply", true},
      {"silence", {}, false, true, false, "No reply from master server", true},
      {"a chunk in state 7", Chunk(1, 0, {{1, 0}}), false, false, true, "Unexpected reply", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this a list left from the previous case would be shown and no request would reach
    // the master.
    ClearHostList();
    if (c.inRoom) {
      MadeList(1);
      Open();
      Step();
      EnterRoom({7});
    } else {
      OpenToWait();
    }
    if (c.drop) master.Drop();
    if (c.silence) {
      // Jumps to 20 ms before the time limit to show nothing happens early; the following step
      // reaches it.
      Step(LOBBY_MASTER_WAIT_MS - 20);
      EXPECT_EQ(Popup(), "");
      Step(20);
    }
    if (!c.packet.empty()) master.Send(c.packet);
    ASSERT_TRUE(StepUntil([&] { return !Popup().empty(); }));
    EXPECT_EQ(Popup(), c.popup);
    // The packet of odd length is the one case that shows a popup without asking the screen to
    // close.
    EXPECT_EQ(screen->closeRequest != 0, c.closes);
    CloseScreen();
  }
}

// No master thread can start while the report worker holds the link: the
// list's fetch and the room's listing both give up with the popup.
TEST_F(LobbyTest, NoMasterThreadEndsTheScreen) {
  MasterReportRunning = 1;
  Open();
  Step();
  EXPECT_EQ(Popup(), "Could not create master thread");
  EXPECT_NE(screen->closeRequest, 0);
  // Giving up must also mean that no connection to the master was attempted.
  EXPECT_FALSE(master.Pending());
  MasterReportRunning = 0;
  CloseScreen();

  MadeList(1);
  Open();
  Step();
  ASSERT_EQ(screen->state, 7);
  MasterReportRunning = 1;
  Click(roomButton);
  Step();
  // Cleared before the checks so that the flag does not stay set for later tests if one of them
  // fails.
  MasterReportRunning = 0;
  EXPECT_EQ(Popup(), "Could not create master thread");
  EXPECT_NE(screen->closeRequest, 0);
  EXPECT_FALSE(master.Pending());
}

TEST_F(LobbyTest, AJoinThatMadeTheSessionActiveClosesTheListWithoutTheNetwork) {
  MadeList(1);
  Open();
  Step();
  ASSERT_TRUE(Init(0, nullptr));
  MultiplayerActive = 1;
  Step();
  Step();
  EXPECT_EQ(CurrentLobby, nullptr);
  screen = nullptr;
  // Closing the lobby normally goes with shutting the network, but here the joined session still
  // needs it, so the transport must stay up.
  EXPECT_EQ(TransportInitialised, 1);
  MultiplayerActive = 0;
}

TEST_F(LobbyTest, ClosingSavesTheNamesLearnedAndReopeningShowsTheList) {
  OpenToWait();
  // A name may arrive while the list is awaited; it is stored and the wait goes on.
  master.Send(NameAnswer(42, "Named"));
  // A total of zero is a valid answer: the screen goes to the finished state with an empty list
  // and no popup.
  master.Send(Chunk(0, 0, {}));
  ASSERT_TRUE(ToState(7));
  EXPECT_EQ(Popup(), "");
  Key(27);
  ASSERT_TRUE(StepUntil([&] { return CurrentLobby == nullptr; }));
  screen = nullptr;
  EXPECT_EQ(PopupOpen, 0);
  // The names in memory are thrown away first, so finding the name afterwards proves it came from
  // the saved file.
  FreeUserNames();
  LoadUserNames();
  ASSERT_NE(FindUserName(42), nullptr);
  EXPECT_STREQ(FindUserName(42)->name, "Named");
  Open();
  EXPECT_EQ(screen->state, 7);
  Step();
  EXPECT_EQ(PopupOpen, 1);
}

}  // namespace
