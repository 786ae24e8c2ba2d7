// The join screen against a scripted host on loopback: a listener that
// speaks the host's side of the handshake frame by frame, the screen
// stepped one main-loop frame at a time on a clock the test moves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/crc.h"
#include "core/messages.h"
#include "core/packetio.h"
#include "core/profile.h"
#include "core/texts.h"
#include "net/admission.h"
#include "net/connection.h"
#include "net/connectionslots.h"
#include "net/dispatch.h"
#include "net/masterlink.h"
#include "net/mpframe.h"
#include "net/passwordhash.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/startinfo.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "screens/joinscreen.h"
#include "screens/tests/scriptedpeer.h"
#include "tools/testing/racerig.h"
#include "tools/testing/testutil.h"
#include "ui/popups.h"
#include "world/world.h"

namespace {

Bytes TrackFrame(const char* track, int config) {
  Bytes f(44, 0);
  f[1] = (uint8_t)config;
  strncpy((char*)f.data() + 12, track, 31);
  return f;
}

Bytes GuestListFrame(const char* track, int guests) {
  Bytes f(68, 0);
  strcpy((char*)f.data(), "Scripted");
  f[32] = (uint8_t)guests;
  f[33] = 1;
  strncpy((char*)f.data() + 36, track, 31);
  return f;
}

Bytes ConnectionRecord(int id, const char* name) {
  Bytes r(SI_CONNECTION_BYTES, 0);
  r[0] = 7;
  r[1] = (uint8_t)id;
  strcpy((char*)r.data() + 4, name);
  return r;
}

class JoinScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConfigDefaults();
    ResetTranslations();
    BuildCrcTable();
    ClearConnectionSlots();
    ResetMultiplayerState(1, 0);
    JoinHostChosen = 0;
    SkipDrawing = 1;
    TotalTimeMs = 1000;
    NowMs = 1000;
    RunMode = RUN_HOST_INVISIBLE;
    strcpy(LocalPlayer.name, "Guest");
    strcpy(Config.gameIp, "10.9.9.9");
    strcpy(Config.gamePort, "63392");
    Config.addressName = 0;
  }
  void TearDown() override {
    if (screen) {
      screen->closeRequest = 1;
      for (int i = 0; i < 5 && CurrentJoinScreen; ++i) {
        if (screen->Child) screen->DropChild();
        Step();
      }
    }
    ShutdownNetwork();
    delete CurrentRaceSession;
    CurrentRaceSession = nullptr;
    delete CurrentWorld;
    CurrentWorld = nullptr;
    Config.mapName[0] = 0;
    SetMultiplayerActive(0);
    RunMode = RUN_NORMAL;
    SkipDrawing = 0;
  }

  void Open() {
    screen = (JoinScreen*)OpenJoinScreen(nullptr, nullptr, nullptr, nullptr, JOIN_SPECIFIC);
  }
  void Step(uint32_t ms = 1) {
    TotalTimeMs += ms;
    NowMs += ms;
    if (CurrentJoinScreen && !JoinScreenStep(screen)) screen = nullptr;
  }
  // Frames (1 ms each, real time passing) until the condition holds.
  template <class F>
  bool StepUntil(F condition, int limit = 3000) {
    for (int i = 0; i < limit; ++i) {
      if (condition()) return true;
      Step();
      SysSleep(1);
    }
    return condition();
  }
  std::string Popup() {
    return screen && screen->Child == &MessagePopup ? std::string(MessagePopup.Text) : std::string();
  }
  // The join by address up to the host's first frame: the log-in handshake.
  void ConnectTo(ScriptedHost& host) {
    ASSERT_TRUE(host.Open());
    strcpy(Config.serverIp, "127.0.0.1");
    snprintf(Config.serverPort, sizeof Config.serverPort, "%d", host.port);
    Open();
    JoinButton(screen, 0, 1);
    ASSERT_TRUE(StepUntil([&] { return host.Accept(1); }));
    ASSERT_TRUE(StepUntil([&] { return screen->state == 11; })) << screen->state;
    Bytes handshake = host.Next();
    ASSERT_EQ(handshake.size(), 52u);
    EXPECT_EQ(handshake[5], HK_LOG_IN);
  }
  void ReachFirstMessages(ScriptedHost& host, int guests);
  // On with a loaded world of the kit's first track up to state 16.
  void ReachGuestInfo(ScriptedHost& host) {
    CurrentWorld = LoadKitTrack(0, folder.path() + "/data");
    ASSERT_TRUE(CurrentWorld);
    snprintf(Config.mapName, sizeof Config.mapName, "%s", TrackNames[0]);
    ConnectTo(host);
    host.Send(TrackFrame(TrackNames[0], 1));
    ASSERT_TRUE(StepUntil([&] { return screen->state == 13; }));
    Bytes ready = host.Next();
    ASSERT_EQ(ready.size(), 20u);
    EXPECT_EQ(ready[5], HK_JOIN);
    host.Send({1, 0});
    ASSERT_TRUE(StepUntil([&] { return screen->state == 16; }));
    ASSERT_TRUE(host.ReceiveHello());
  }

  TempFolder folder;
  JoinScreen* screen = nullptr;
};

TEST_F(JoinScreenTest, OnlyLocalNetworkAddressesAreJoinedAndTheServerKeysAreTheTarget) {
  struct Case {
    const char* address;
    bool accepted;
  } cases[] = {{"8.8.8.8", false}, {"127.0.0.2", false}, {"127.0.0.1", true}, {"10.1.2.3", true},
               {"172.31.255.255", true}, {"192.168.7.1", true}};
  for (const Case& c : cases) {
    strcpy(Config.serverIp, c.address);
    strcpy(Config.serverPort, "29999");
    strcpy(Config.serverPass, "pw");
    Open();
    JoinButton(screen, 0, 1);
    if (c.accepted) {
      EXPECT_EQ(screen->state, 7) << c.address;
      EXPECT_STREQ(JoinTargetAddress, c.address);
      EXPECT_STREQ(JoinTargetPort, "29999");
    } else {
      EXPECT_EQ(screen->state, 0) << c.address;
      EXPECT_EQ(Popup(), "You must enter a valid local network IP address") << c.address;
      screen->DropChild();
    }
    EXPECT_STREQ(Config.gameIp, "10.9.9.9");
    EXPECT_STREQ(Config.gamePort, "63392");
    JoinButton(screen, 0, 0);
    Step();
    Step();
    EXPECT_EQ(CurrentJoinScreen, nullptr);
    EXPECT_EQ(TransportInitialised, 0);
    EXPECT_EQ(ConnectionCount, 1);
    screen = nullptr;
  }
}

TEST_F(JoinScreenTest, ASilentHostGivesNoTrackInfoAfterEightSeconds) {
  ScriptedHost host;
  ConnectTo(host);
  Step();   // the wait begins with the frame after the one that began it
  Step(7900);
  EXPECT_EQ(Popup(), "");
  Step(100);
  EXPECT_EQ(Popup(), "Did not receive track info");
  EXPECT_EQ(screen->state, 0);
  EXPECT_EQ(TransportInitialised, 0);
}

TEST_F(JoinScreenTest, AConnectThatNeverFinishesIsAbandonedAfterEightSeconds) {
  // A listener whose queue is full: the next connect gets no answer.
  ASSERT_EQ(SysSocketStartup(), 0);
  SysSocket listener = SysOpenTcpSocket();
  SysSocketAddress any = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0);
  ASSERT_EQ(SysBindSocket(listener, &any), 0);
  ASSERT_EQ(SysListenSocket(listener, 0), 0);
  SysSocketAddress bound;
  SysLocalAddress(listener, &bound);
  SysSocket queued = SysOpenTcpSocket();
  ASSERT_EQ(SysConnectSocket(queued, &bound), 0);
  strcpy(Config.serverIp, "127.0.0.1");
  snprintf(Config.serverPort, sizeof Config.serverPort, "%d", bound.port);
  DebugMessages = 1;
  Open();
  JoinButton(screen, 0, 1);
  ASSERT_TRUE(StepUntil([&] { return screen->state == 15; }));
  int slot = screen->slot;
  SysSleep(200);
  Step();
  EXPECT_EQ(screen->state, 15) << "the connect finished";
  Step(7990);
  EXPECT_EQ(screen->state, 15);
  Step(10);
  EXPECT_EQ(Popup(), "Connect timed out");
  EXPECT_EQ(screen->state, 0);
  EXPECT_EQ(TransportInitialised, 0);
  EXPECT_EQ(ConnectionSlots[slot].state, SLOT_ABANDONED);
  DebugMessages = 0;
  // The abandoned connect is refused once the listener goes; its thread ends.
  SysCloseSocket(queued);
  SysCloseSocket(listener);
  for (int i = 0; i < 300 && ConnectionSlots[slot].state != SLOT_FREE; ++i) SysSleep(100);
  SysSocketCleanup();
}

TEST_F(JoinScreenTest, APasswordRequestIsAnsweredWithTheHashOrRefused) {
  {
    ScriptedHost host;
    ConnectTo(host);
    host.Send({0x11, 0x00, 0x22, 0x33});
    ASSERT_TRUE(StepUntil([&] { return !Popup().empty(); }));
    EXPECT_EQ(Popup(), "Private host requires password");
    EXPECT_EQ(screen->state, 0);
    screen->DropChild();
  }
  {
    ScriptedHost host;
    strcpy(Config.serverPass, "secret");
    // The form is back: the same screen joins again.
    ASSERT_TRUE(host.Open());
    snprintf(Config.serverPort, sizeof Config.serverPort, "%d", host.port);
    JoinButton(screen, 0, 1);
    ASSERT_TRUE(StepUntil([&] { return host.Accept(1); }));
    ASSERT_TRUE(StepUntil([&] { return screen->state == 11; }));
    host.Next();
    host.Send({0x11, 0x00, 0x22, 0x33});
    Bytes answer;
    ASSERT_TRUE(StepUntil([&] { return !(answer = host.Next(1)).empty(); }));
    ASSERT_EQ(answer.size(), 20u);
    EXPECT_EQ(answer[5], HK_JOIN_ANSWER);
    EXPECT_EQ(ReadU32At(answer.data(), 20, 8), PasswordHash(0x33220011u, 4, "secret"));
  }
}

TEST_F(JoinScreenTest, FramesOutOfTurnArePoppedUpAndSomeClose) {
  struct Case {
    int length;
    const char* text;
    bool closes;
  } cases[] = {{2, "Unexpected OK packet", false},   {20, "Unexpected server packet", false},
               {16, "Unexpected guest packet", false}, {68, "Unexpected guest packet", true},
               {7, "Unexpected size packet", true}};
  for (const Case& c : cases) {
    ScriptedHost host;
    ConnectTo(host);
    host.Send(Bytes((size_t)c.length, 0));
    ASSERT_TRUE(StepUntil([&] { return !Popup().empty(); })) << c.length;
    EXPECT_EQ(Popup(), c.text) << c.length;
    EXPECT_EQ(screen->closeRequest, c.closes ? 1 : 0) << c.length;
    if (!c.closes) {
      EXPECT_EQ(screen->state, 11);
    }
    screen->closeRequest = 1;
    screen->DropChild();
    Step();
    Step();
    screen = nullptr;
  }
}

TEST_F(JoinScreenTest, AnUnknownOrUnsafeTrackNameIsNotLoaded) {
  // No name: the host has no track (its own was refused).
  for (const char* track : {"Nowhere", "../Ashgrove", ""}) {
    ScriptedHost host;
    ConnectTo(host);
    host.Send(TrackFrame(track, 1));
    ASSERT_TRUE(StepUntil([&] { return !Popup().empty(); }));
    EXPECT_EQ(Popup(), track[0] ? "Could not load track" : "Host has no track") << track;
    EXPECT_EQ(screen->closeRequest, 1);
    screen->DropChild();
    Step();
    Step();
    screen = nullptr;
  }
}

// The host's side from the scrutineering frame to the last start record,
// with the guests it announces (the connection records: the host, then
// "G1", "G2"...).
void JoinScreenTest::ReachFirstMessages(ScriptedHost& host, int guests) {
  ReachGuestInfo(host);
  if (HasFatalFailure()) return;
  // The scrutineering frame: allowed cars, flags, the proof value.
  Bytes scrutineering(16, 0);
  WriteU32At(scrutineering.data(), 16, 0, 0x7);
  WriteU32At(scrutineering.data(), 16, 4, 0x20);
  WriteU32At(scrutineering.data(), 16, 12, 0x12345678);
  host.Send(scrutineering);
  Bytes check;
  ASSERT_TRUE(StepUntil([&] { return !(check = host.Next(1)).empty(); }));
  ASSERT_EQ(check.size(), 16u);
  CurrentProofValue = 0x12345678;
  uint32_t words[4];
  DataCheckWords(words);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(ReadU32At(check.data(), 16, 4 * w), words[w]);
  EXPECT_EQ(AllowedCars, 0x7u);
  EXPECT_EQ(SlotLimit, MaxPlayerCount);

  host.Send(GuestListFrame(TrackNames[0], guests));
  Bytes progress;
  ASSERT_TRUE(StepUntil([&] { return !(progress = host.Next(1)).empty(); }));
  EXPECT_EQ(progress, (Bytes{1, 22, 0, 0, 0}));
  ASSERT_TRUE(StepUntil([&] { return screen->state == 20; }));
  EXPECT_STREQ(JoinedHostName, "Scripted");

  host.Send(ConnectionRecord(1, "Host"));
  for (int g = 1; g <= guests; ++g) host.Send(ConnectionRecord(10 + g, ("G" + std::to_string(g)).c_str()));
  Bytes state(SI_RACE_STATE_BYTES, 0);
  state[0] = 19;
  state[1] = 9;
  state[4] = 3;
  state[7] = 5;
  host.Send(state);
  Bytes name;
  ASSERT_TRUE(StepUntil([&] { return !(name = host.Next(1)).empty(); }));
  ASSERT_EQ(name.size(), 37u);
  EXPECT_EQ(name[0], 1);   // a game packet
  EXPECT_EQ(name[1], 24);
  EXPECT_EQ(name[2], 9);
  EXPECT_STREQ((const char*)name.data() + 5, "Guest");
  EXPECT_EQ(screen->state, 21);
  EXPECT_EQ(ConnectionCount, guests + 2);
  EXPECT_EQ(OwnConnectionIndex, guests + 1);
  EXPECT_EQ(GameConnections[guests + 1].id, 9);
  EXPECT_EQ(MultiplayerActive, 1);
  EXPECT_EQ(RaceLaps, 3);
  EXPECT_EQ(FrameDelay, 50);
}

// An empty bundle of the host at this moment of the session clock.
Bytes HostBundle() {
  uint16_t stamp = (uint16_t)((TotalTimeMs - (uint32_t)InitTime) / 10);
  return {0, (uint8_t)stamp, (uint8_t)(stamp >> 8), 0, 0};
}

TEST_F(JoinScreenTest, TheHostsFirstBundleEndsTheJoinWithTheSessionRunning) {
  ScriptedHost host;
  ReachFirstMessages(host, 0);
  if (HasFatalFailure()) return;
  // The host's start time for this guest (packet 34), then its bundle.
  host.Send({1, 34, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(StepUntil([&] { return MultiplayerFrame == 5; }));
  Step(100);
  EXPECT_NE(screen, nullptr);
  host.Send(HostBundle());
  ASSERT_TRUE(StepUntil([&] { return screen == nullptr; }));
  EXPECT_EQ(MultiplayerActive, 1);
  EXPECT_EQ(TransportInitialised, 1);
  EXPECT_EQ(ConnectionCount, 2);
  EXPECT_NE(CurrentRaceSession, nullptr);
}

TEST_F(JoinScreenTest, AGuestWhoseMessagesNeverComeEndsTheJoinAfterTwentySeconds) {
  ScriptedHost host;
  ReachFirstMessages(host, 1);
  if (HasFatalFailure()) return;
  Step();   // the wait begins with the frame after the one that began it
  // The host keeps its own messages coming; the other guest sends none.
  for (int s = 0; s < 19; ++s) {
    host.Send(HostBundle());
    Step(1000);
    ASSERT_EQ(Popup(), "") << s;
  }
  Step(1000);
  EXPECT_EQ(Popup(), "Did not receive messages from all players");
  Step();
  EXPECT_EQ(MultiplayerActive, 0);
  EXPECT_EQ(TransportInitialised, 0);
  EXPECT_EQ(ConnectionCount, 1);
}

TEST_F(JoinScreenTest, AHostOnAnotherTrackIsFollowedBeforeTheOk) {
  CurrentWorld = LoadKitTrack(0, folder.path() + "/data");
  ASSERT_TRUE(CurrentWorld);
  snprintf(Config.mapName, sizeof Config.mapName, "%s", TrackNames[0]);
  ScriptedHost host;
  ConnectTo(host);
  host.Send(TrackFrame(TrackNames[1], 1));
  ASSERT_TRUE(StepUntil([&] { return screen->state == 12; }));
  // The track loads over the frames; the host hears that it is loaded.
  // Every 6 s of loading an alive handshake keeps the host waiting.
  Bytes loaded;
  int alive = 0;
  for (int i = 0; i < 20000 && loaded.empty() && screen->state == 12; ++i) {
    Step(20);
    for (Bytes frame = host.Next(0); !frame.empty(); frame = host.Next(0)) {
      if (frame.size() == 12 && frame[5] == HK_STILL_ALIVE)
        ++alive;
      else
        loaded = frame;
    }
  }
  if (loaded.empty()) loaded = host.Next();
  RecordProperty("alive_handshakes", alive);
  ASSERT_EQ(loaded.size(), 20u) << screen->state << " " << Popup();
  EXPECT_EQ(loaded[5], HK_JOIN_ANSWER);
  EXPECT_EQ(screen->state, 11);
  ASSERT_TRUE(CurrentWorld);
  EXPECT_STREQ(Config.mapName, TrackNames[1]);
  // The track again, now the loaded one: ready for the OK.
  host.Send(TrackFrame(TrackNames[1], 1));
  ASSERT_TRUE(StepUntil([&] { return screen->state == 13; }));
  Bytes ready = host.Next();
  ASSERT_EQ(ready.size(), 20u);
  EXPECT_EQ(ready[5], HK_JOIN);
  host.Send({0, 0});
  ASSERT_TRUE(StepUntil([&] { return screen->state == 16; }));
}

// A busy machine: the frame that finished loading the host's track ran for
// nine seconds. The host can answer only after it, so the eight seconds of
// the wait for its answer begin when that frame ends.
TEST_F(JoinScreenTest, AWaitForTheHostBeginsAfterTheFrameThatLoadedItsTrack) {
  CurrentWorld = LoadKitTrack(0, folder.path() + "/data");
  ASSERT_TRUE(CurrentWorld);
  snprintf(Config.mapName, sizeof Config.mapName, "%s", TrackNames[0]);
  ScriptedHost host;
  ConnectTo(host);
  host.Send(TrackFrame(TrackNames[1], 1));
  ASSERT_TRUE(StepUntil([&] { return screen->state == 12; }));
  for (int i = 0; i < 20000 && screen->state == 12; ++i) Step(20);
  ASSERT_EQ(screen->state, 11) << Popup();
  Step(9000);
  EXPECT_EQ(Popup(), "");
  Step(7900);
  EXPECT_EQ(Popup(), "");
  Step(100);
  EXPECT_EQ(Popup(), "Did not receive track info");
}

// The same for the start information: a record applied in a frame that ran
// for nine seconds (the host's car loaded on a busy machine).
TEST_F(JoinScreenTest, AWaitForTheHostBeginsAfterTheFrameThatAppliedItsRecord) {
  ScriptedHost host;
  ReachGuestInfo(host);
  if (HasFatalFailure()) return;
  host.Send(Bytes(16, 0));   // the scrutineering frame, and the data check back
  ASSERT_TRUE(StepUntil([&] { return !host.Next(1).empty(); }));
  host.Send(GuestListFrame(TrackNames[0], 0));
  ASSERT_TRUE(StepUntil([&] { return screen->state == 20; }));
  host.Send(ConnectionRecord(1, "Host"));
  ASSERT_TRUE(StepUntil([&] { return ConnectionCount == 1; }));
  Step(9000);
  EXPECT_EQ(Popup(), "");
  Step(7900);
  EXPECT_EQ(Popup(), "");
  Step(100);
  EXPECT_EQ(Popup(), "Did not receive player info");
}

TEST_F(JoinScreenTest, TwentyFiveGuestsAreOutOfBounds) {
  ScriptedHost host;
  ReachGuestInfo(host);
  host.Send(GuestListFrame(TrackNames[0], 25));
  ASSERT_TRUE(StepUntil([&] { return !Popup().empty(); }));
  EXPECT_EQ(Popup(), "Number of guests out of bounds");
}

TEST_F(JoinScreenTest, ASilentHostInGuestInfoAndTheUdpHelloRepeats) {
  ScriptedHost host;
  ReachGuestInfo(host);
  Step();   // the wait begins with the frame after the one that began it
  Step(250);
  EXPECT_TRUE(host.ReceiveHello());
  Step(7800);
  EXPECT_EQ(Popup(), "Did not receive guest info");
}

// The master server's answers: a user search and a lookup by name.
class JoinThroughMasterTest : public JoinScreenTest {
 protected:
  void SetUp() override {
    JoinScreenTest::SetUp();
    ASSERT_TRUE(master.Open());
    std::string address = "127.0.0.1:" + std::to_string(master.port);
    setenv("ZVR_MASTER_ADDRESS", address.c_str(), 1);
    strcpy(OnlineUserName, "Me");
  }
  void TearDown() override {
    JoinScreenTest::TearDown();
    EndMasterThread();
    unsetenv("ZVR_MASTER_ADDRESS");
    OnlineUserName[0] = 0;
    LocalUserId = 0;
  }
  // The request the screen's master thread sent.
  Bytes Request() {
    if (!StepUntil([&] { return master.Accept(1); })) return {};
    return master.Next();
  }
  ScriptedHost master;
};

TEST_F(JoinThroughMasterTest, AUserSearchAsksToJoinOrSaysWhereTheUserIs) {
  struct Case {
    const char* user;
    bool other;
  } cases[] = {{"Friend", true}, {"Me", false}};
  for (const Case& c : cases) {
    master.~ScriptedHost();
    new (&master) ScriptedHost();
    ASSERT_TRUE(master.Open());
    std::string address = "127.0.0.1:" + std::to_string(master.port);
    setenv("ZVR_MASTER_ADDRESS", address.c_str(), 1);
    strcpy(Config.findUser, c.user);
    screen = (JoinScreen*)OpenJoinScreen(nullptr, nullptr, nullptr, nullptr, JOIN_USER_SEARCH);
    Bytes request = Request();
    ASSERT_EQ(request.size(), 76u) << c.user;
    EXPECT_EQ(request[6], MR_FIND_USER);
    EXPECT_STREQ((const char*)request.data() + 8, c.user);
    ASSERT_TRUE(StepUntil([&] { return screen->state == 5; }));
    Bytes found(40, 0);
    strcpy((char*)found.data(), "Far Host");
    master.Send(found);
    ASSERT_TRUE(StepUntil([&] { return screen->Child != nullptr; }));
    if (c.other) {
      ASSERT_EQ(screen->Child, &YesNoPopup);
      EXPECT_STREQ(YesNoPopup.Question, "Join Friend^8 at this host?");
      // Yes: the found host is looked up by name.
      YesNoPopup.Callback(screen, YesNoPopup.FirstWord, YesNoPopup.SecondWord);
      EXPECT_EQ(JoinHostChosen, 1);
      EXPECT_STREQ(Config.serverName, "Far Host");
      EXPECT_EQ(screen->state, 3);
    } else {
      EXPECT_EQ(Popup(), "User is at Far Host");
      screen->DropChild();
      // A user search back at the form has ended.
      Step();
      Step();
      EXPECT_EQ(screen, nullptr);
    }
    if (screen) {
      screen->DropChild();
      screen->closeRequest = 1;
      Step();
      Step();
    }
    screen = nullptr;
    EndMasterThread();
  }
}

TEST_F(JoinThroughMasterTest, ALookupByNameReachesTheHost) {
  ScriptedHost host;
  ASSERT_TRUE(host.Open());
  Config.addressName = 1;
  strcpy(Config.serverName, "Far Host");
  Open();
  JoinButton(screen, 0, 1);
  Bytes request = Request();
  ASSERT_EQ(request.size(), 76u);
  EXPECT_EQ(request[6], MR_FIND_HOST);
  EXPECT_STREQ((const char*)request.data() + 8, "Far Host");
  ASSERT_TRUE(StepUntil([&] { return screen->state == 6; }));
  Bytes address(20, 0);
  WriteU16At(address.data(), 20, 2, (uint16_t)host.port);
  address[4] = 127;
  address[7] = 1;
  WriteU32At(address.data(), 20, 8, 77);
  WriteU16At(address.data(), 20, 12, 1);
  WriteU16At(address.data(), 20, 14, 2);
  master.Send(address);
  ASSERT_TRUE(StepUntil([&] { return host.Accept(1); }));
  Bytes handshake = host.Next();
  ASSERT_EQ(handshake.size(), 20u);
  EXPECT_EQ(handshake[5], HK_JOIN_ANSWER);
  EXPECT_EQ(ReadU32At(handshake.data(), 20, 12), 77u);
  EXPECT_EQ(ReadU16At(handshake.data(), 20, 16), 1);
  EXPECT_EQ(ReadU16At(handshake.data(), 20, 18), 2);
  EXPECT_STREQ(JoinTargetAddress, "127.0.0.1");
}

TEST_F(JoinThroughMasterTest, ASilentMasterGivesNoReplyAfterTwentySeconds) {
  Config.addressName = 1;
  strcpy(Config.serverName, "Far Host");
  Open();
  JoinButton(screen, 0, 1);
  ASSERT_EQ(Request().size(), 76u);
  ASSERT_TRUE(StepUntil([&] { return screen->state == 6; }));
  Step();   // the wait begins with the frame after the one that began it
  Step(19990);
  EXPECT_EQ(Popup(), "");
  Step(10);
  EXPECT_EQ(Popup(), "No reply from master server");
  EXPECT_EQ(screen->state, 0);
}

// The start information applied record by record; anything short, unknown
// or out of count ends the join.
TEST_F(JoinScreenTest, StartInformationRecordsAreCheckedBeforeTheyApply) {
  struct Case {
    const char* what;
    std::vector<Bytes> records;
    const char* failure;   // null: applied
  };
  Bytes state(SI_RACE_STATE_BYTES, 0);
  state[0] = 19;
  state[1] = 4;
  Bytes shortRecord = ConnectionRecord(1, "Host");
  shortRecord.resize(20);
  // The host's driver: its player record comes before the connections.
  Bytes player(SI_PLAYER_BYTES, 0);
  player[0] = 4;
  strcpy((char*)player.data() + 4, "Driver");
  player[4 + 33] = PLAYER_LOCAL_HUMAN;
  player[4 + 37] = 21;
  std::vector<Bytes> many;
  for (int c = 0; c < MAX_CONNECTIONS + 1; ++c) many.push_back(ConnectionRecord(c + 1, "C"));
  Case cases[] = {
      {"complete", {ConnectionRecord(1, "Host"), state}, nullptr},
      {"short", {shortRecord}, "UNEXPECTED PACKET (7)"},
      {"unknown", {Bytes(8, 99)}, "UNEXPECTED PACKET (99)"},
      {"25th connection", many, "UNEXPECTED PACKET (7)"},
      {"count", {ConnectionRecord(1, "Host"), ConnectionRecord(2, "B"), state}, "UNEXPECTED PACKET (19)"},
  };
  for (const Case& c : cases) {
    Open();
    ResetMultiplayerState(0, 1);
    delete CurrentRaceSession;
    CurrentRaceSession = new RaceSession();
    screen->state = 20;
    screen->announcedPlayers = 1;
    // (The screen's handler of record 4 asks the host for more, which this
    // test has not: the applier alone.)
    if (!c.failure) {
      EXPECT_EQ(ApplyStartPlayerInfo(player.data(), (int)player.size()), 1);
    }
    for (const Bytes& r : c.records) JoinStartPacket(0, (int)r.size(), r.data());
    if (c.failure) {
      EXPECT_EQ(screen->pendingFailure, 2) << c.what;
      EXPECT_STREQ(screen->failureText, c.failure) << c.what;
    } else {
      EXPECT_EQ(screen->pendingFailure, 0) << c.what;
      EXPECT_EQ(screen->state, 21) << c.what;
      EXPECT_EQ(ConnectionCount, 2) << c.what;
      EXPECT_EQ(OwnConnectionIndex, 1) << c.what;
      ASSERT_EQ(CurrentRaceSession->slotCount, 1) << c.what;
      EXPECT_EQ(CurrentRaceSession->slots[0].info.kind, PLAYER_REMOTE_HUMAN);
      EXPECT_EQ(CurrentRaceSession->slots[0].info.playerId, 21);
    }
    screen->closeRequest = 1;
    screen->pendingFailure = 0;
    Step();
    Step();
    screen = nullptr;
  }
}

}  // namespace
