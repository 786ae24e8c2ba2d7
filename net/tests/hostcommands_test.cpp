// The host's commands on a host with two guests connected over loopback:
// guest 1 an administrator, guest 2 without rights. What each command sends
// is read from the frame's outgoing packets, the guests' sockets and the
// master server's side of the link.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/cartables.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/texts.h"
#include "net/bans.h"
#include "net/hostcommands.h"
#include "net/hostwindow.h"
#include "net/hostrequests.h"
#include "net/masterlink.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/tests/dispatchtest.h"
#include "net/tests/nettest.h"
#include "net/tests/sessiontest.h"
#include "state/gamestate.h"
#include "tools/datakit/trackbuilder.h"
#include "world/world.h"
#include "tools/testing/observers.h"

namespace {

using DispatchTest::EndSession;
using DispatchTest::PlayerId;

// The observer is a plain function without a context, so it shares this list with the tests. The
// list outlives each test and is emptied in SetUp.
std::vector<Bytes>& TypeTenRequests() {
  static std::vector<Bytes> packets;
  return packets;
}

void RecordTypeTen(const uint8_t* packet, int length, int) {
  if (packet[0] == 10) TypeTenRequests().emplace_back(packet, packet + length);
}

// The packets waiting in the frame's bundle.
std::vector<Bytes> Outgoing() {
  std::vector<Bytes> packets;
  // Byte 0 of the bundle is its used length, header included, and each packet follows its own
  // length byte. With a header of H bytes and one packet of 4, byte 0 is H + 5 and the walk ends
  // there. A packet that would reach past the used length ends the walk too.
  for (int at = BUNDLE_HEADER_BYTES; at < PacketBundle[0] && at + 1 + PacketBundle[at] <= PacketBundle[0];
       at += 1 + PacketBundle[at])
    packets.emplace_back(PacketBundle + at + 1, PacketBundle + at + 1 + PacketBundle[at]);
  return packets;
}

// A text field as packets carry it: 64 bytes, filled up with zeros. The text must not be longer
// than 64 bytes, as the copy has no limit of its own.
Bytes Text64(const std::string& text) {
  Bytes b(64, 0);
  memcpy(b.data(), text.data(), text.size());
  return b;
}

// Guest g of the fixture is connection g of the session, so a test can issue a command as
// connection g and then read the answer from guest[g]. Connection 0 is the host itself.
class HostCommandsTest : public NetTest {
 protected:
  void SetUp() override {
    SetConfigDefaults();
    port = StartTestHost();
    ASSERT_GT(port, 0);
    guest[1] = AdmittedClient(port, 1);
    guest[2] = AdmittedClient(port, 2);
    ASSERT_NE(guest[1], SYS_NO_SOCKET);
    ASSERT_NE(guest[2], SYS_NO_SOCKET);
    // The session is laid over the two admitted sockets and gives the connections their names and
    // driver slots. The rights of guest 1 are set afterwards, because the start resets the
    // multiplayer state.
    DispatchTest::StartSession(0, GAME_MENUS, false);
    GameConnections[1].voteProtected = 1;
    ResetMessageLines();
    ResetHostCommands();
    ClearBans();
    // A used length equal to the header means an empty bundle, so Outgoing finds just what the
    // test's own commands add.
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    TypeTenRequests().clear();
    ReceivedPacketObserver = RecordTypeTen;
  }
  void TearDown() override {
    // The observer goes first, so nothing that ends the session is recorded. The flags and bans
    // are globals and would otherwise reach the next test.
    ReceivedPacketObserver = nullptr;
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    EndSession();
    ActiveHostFlags = 0;
    ClearBans();
    NetTest::TearDown();
  }
  // Reading drains the socket: a second call returns just what came in between, and tests rely on
  // this to check one command at a time.
  std::vector<Bytes> Frames(int g) { return SplitFrames(ReadAvailable(guest[g], 40)); }
  // A system message is 69 bytes: 5 bytes of head, with 1 and 43 in the first two, then a 64-byte
  // text that is read up to its zero.
  std::vector<std::string> SystemTexts(int g) {
    std::vector<std::string> texts;
    for (const Bytes& f : Frames(g))
      if (f.size() == 69 && f[0] == 1 && f[1] == 43) texts.push_back(std::string((const char*)f.data() + 5));
    return texts;
  }
  // A guest's chat line as the host receives it.
  void GuestLine(const char* text, int g) {
    Bytes p = ChatPacket(text);
    HandleReceivedPacket(p.data(), (int)p.size(), g);
  }
  int port = 0;
  // Indexed by connection number, so entry 0 has no socket.
  SysSocket guest[3] = {};
};

// Result 0 leaves the line to be chat, 1 is done and 2 comes with a reply. Lap counts and hours
// share one byte of packet 28: 250 laps go as 115, 48 hours as 238. Values out of range are
// refused there, while qualifying and wind are clamped, 99 to 60 and 5 to 2. Case does not matter,
// and "=" may stand for the space.
TEST_F(HostCommandsTest, CommandTable) {
  // One character too many for a 64-byte text field, which needs its last byte for the zero.
  const std::string long64(64, 'x');
  struct Row {
    std::string line;
    // The caller: 0 is the host, 1 the administrator, 2 the guest without rights.
    int connection;
    int result;
    const char* reply;       // HOST_COMMAND_REPLY: the reply
    Bytes packet;            // the one game packet it adds, if any
  } rows[] = {
      {"/laps 250", 0, 1, "", {28, 0, 115, 0}},
      {"/laps 100", 0, 1, "", {28, 0, 100, 0}},
      {"/laps 1001", 0, 2, "Parameter is not valid", {}},
      {"/laps -1", 0, 2, "Parameter is not valid", {}},
      {"/hours 48", 0, 1, "", {28, 0, 238, 0}},
      {"/hours 49", 0, 2, "Parameter is not valid", {}},
      {"/hours 0", 0, 2, "Parameter is not valid", {}},
      {"/hours", 0, 2, "This command needs a parameter", {}},
      {"/qual 99", 0, 1, "", {27, 60, 0, 0}},
      {"/wind=5", 0, 1, "", {29, 2, 0, 0}},
      {"/WIND -3", 0, 1, "", {29, 0, 0, 0}},
      {"/me waves", 0, 0, "", {}},
      {"/frobnicate", 0, 2, "Unknown command", {}},
      {"/exit", 1, 2, "Unknown command", {}},
      {"/restart", 2, 2, "You do not have admin rights", {}},
      {"/pass x", 2, 2, "You do not have admin rights", {}},
      {"/ban abc 7", 2, 2, "You do not have admin rights", {}},
      {"/laps 5", 2, 2, "You do not have admin rights", {}},
      {"/ban abc 123456", 0, 2, "This command needs 2 parameters", {}},
      {"/ban abc", 0, 2, "This command needs 2 parameters", {}},
      {"/ban ab 7", 0, 2, "User name is not valid", {}},
      {"/kick ab", 1, 2, "User name is not valid", {}},
      {"/cars ZZZ", 0, 2, "Parameter is not valid", {}},
      {"/pass 0123456789abcdef", 0, 2, "Parameter is not valid", {}},
      {"/msg " + long64, 0, 2, "Parameter is not valid", {}},
      {"/msg", 0, 2, "This command needs a parameter", {}},
      {"/vote maybe", 0, 2, "Parameter is not valid", {}},
      {"/start sideways", 0, 2, "Parameter is not valid", {}},
      {"/autokick often", 0, 2, "Parameter is not valid", {}},
      {"/rcm " + long64, 0, 2, "Parameter is not valid", {}},
      {"/track QQ1", 0, 2, "Unknown track parameter", {}},
      {"/track BR3", 0, 2, "Unknown track parameter", {}},
      {"/autox ..\\x", 0, 2, "Could not open layout", {}},
      {"/autox nothere", 0, 2, "Could not open layout", {}},
      {"/axlist ../", 0, 2, "Unknown track parameter", {}},
      {"/axlist EL1*", 0, 2, "Unknown track parameter", {}},
      {"/axlist", 0, 2, "No layouts found for this track", {}},
      {"/p_dt nobody", 0, 2, "Parameter is not valid", {}},
      // The master words without a link answer nothing.
      {"/m hello", 0, 1, "", {}},
      {"/ws XX9 ZZZ hi", 0, 1, "", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // The bundle is emptied for each row, so a packet found below was added by this command alone.
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    EXPECT_EQ(ExecuteHostCommand(row.line.c_str(), row.connection), row.result);
    if (row.result == HOST_COMMAND_REPLY) {
      EXPECT_STREQ(HostCommandReply, row.reply);
    }
    std::vector<Bytes> sent = Outgoing();
    if (row.packet.empty()) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0], row.packet);
    }
  }
  // No refused command changed a setting.
  EXPECT_EQ(Config.gamePass[0], 0);
  // Three refused bans name "abc": one from a guest without rights, one with a number of six
  // digits and one without a number. None may leave an entry behind.
  EXPECT_EQ(IsNameBanned("abc"), 0);
}

// These commands pull a number into range instead of refusing it. The connection limit counts the
// host as well: 3 guests give 4, and -5 is taken as no guests, which gives 1.
TEST_F(HostCommandsTest, SettingsAreClampedToTheirRanges) {
  // Each row names the global its command writes. Word parameters are stored as numbers,
  // "Spectate" as 3 and "reverse" as 2.
  struct Row {
    const char* line;
    int* setting;
    int expected;
  } rows[] = {
      {"/maxguests 3", &Config.maxConns, 4},       {"/maxguests 99", &Config.maxConns, MaxPlayerCount},
      {"/maxguests -5", &Config.maxConns, 1},      {"/carsmax 0", &Config.carsInRace, 1},
      {"/carsmax 99", &Config.carsInRace, MaxPlayerCount}, {"/carsmax 7", &Config.carsInRace, 7},
      {"/carshost 9", &Config.carsPerHost, 3},     {"/carsguest -1", &Config.carsPerGuest, 0},
      {"/pps 1", &Config.packsPerSec, 3},          {"/pps 9", &Config.packsPerSec, 6},
      {"/rstmin 999", &HostRestartMinimum, 300},   {"/rstend -4", &HostRestartEnd, 0},
      {"/autokick Spectate", &Config.autoKick, 3}, {"/start reverse", &Config.raceStart, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(ExecuteHostCommand(row.line, 0), HOST_COMMAND_DONE);
    EXPECT_EQ(*row.setting, row.expected);
  }
  // The host's own limit caps the connections and the cars.
  SlotLimit = 12;
  // 20 guests and the host would be 21 connections, which the slot limit brings down to 12.
  ExecuteHostCommand("/maxguests 20", 0);
  ExecuteHostCommand("/carsmax 20", 0);
  EXPECT_EQ(Config.maxConns, 12);
  EXPECT_EQ(Config.carsInRace, 12);

  // Flags: set and cleared, then sent as the host flags packet.
  Config.mpFlags = 0;
  // The two flags are separate bits, 0x20 for midrace and 0x2 for select. Clearing the first must
  // leave the second as it was.
  EXPECT_EQ(ExecuteHostCommand("/midrace yes", 0), HOST_COMMAND_DONE);
  EXPECT_EQ(ExecuteHostCommand("/select YES", 0), HOST_COMMAND_DONE);
  EXPECT_EQ(Config.mpFlags, 0x22);
  EXPECT_EQ(ExecuteHostCommand("/midrace no", 0), HOST_COMMAND_DONE);
  EXPECT_EQ(Config.mpFlags, 0x2);

  // A car list: limited to the cars there are.
  std::string line = std::string("/cars ") + CarCodes[0] + "+" + CarCodes[2];
  // The bit of a car is its index in CarCodes, so cars 0 and 2 give 1 + 4 = 5.
  EXPECT_EQ(ExecuteHostCommand(line.c_str(), 0), HOST_COMMAND_DONE);
  EXPECT_EQ(Config.mpRules, 0x5);

  // The first password has 17 characters and is refused, the second has 13 and fits. The table
  // above refuses one of 16.
  EXPECT_EQ(ExecuteHostCommand("/pass sixteen-chars-xyz", 0), HOST_COMMAND_REPLY);
  EXPECT_EQ(ExecuteHostCommand("/pass fifteen_chars", 0), HOST_COMMAND_DONE);
  EXPECT_STREQ(Config.gamePass, "fifteen_chars");
  // Without a parameter the password is removed, where many other commands would ask for one.
  EXPECT_EQ(ExecuteHostCommand("/pass", 0), HOST_COMMAND_DONE);
  EXPECT_STREQ(Config.gamePass, "");
}

TEST_F(HostCommandsTest, BanKicksAndBansTheUserName) {
  // The user name is put in the peer's record. Its place in that table need not be the connection
  // number, so it is looked up.
  snprintf(IPClientTable[FindConnectionIndex(2)].userName, 24, "abc");
  // Several spaces between the parameters count as one separator.
  EXPECT_EQ(ExecuteHostCommand("/ban abc   7", 1), HOST_COMMAND_DONE);
  EXPECT_EQ(IsNameBanned("abc"), 1);
  ASSERT_EQ(BanTables.nameCount, 1);
  EXPECT_STREQ(BanTables.nameBans[0].name, "abc");
  // The command takes days and the ban table keeps hours, so 7 becomes 168.
  EXPECT_EQ(BanTables.nameBans[0].hours, 7u * 24u);
  // The command only marks the connection. The mark must be on the banned guest and not on the
  // administrator who gave the command.
  EXPECT_EQ(GameConnections[2].kick, 1);
  EXPECT_EQ(GameConnections[1].kick, 0);
  EXPECT_EQ(ExecuteHostCommand("/unban abc", 0), HOST_COMMAND_DONE);
  EXPECT_EQ(IsNameBanned("abc"), 0);
}

// "kick" takes the guest by its user name, else by the player name shown
// for it (colour codes aside); the kicked guest is told, with the end code
// that keeps its closing from reading as a lost host.
TEST_F(HostCommandsTest, KickFindsTheGuestByTheNameShownForIt) {
  // Guest 1 has a colour code in its player name and no user name, while guest 2 has a user name
  // that differs from its player name. The rows can thus tell the two ways of finding a guest
  // apart.
  snprintf(GameConnections[1].name, sizeof GameConnections[1].name, "^1Alpha");
  snprintf(GameConnections[2].name, sizeof GameConnections[2].name, "Bravo");
  snprintf(GameConnections[2].userName, sizeof GameConnections[2].userName, "bravo_user");
  struct Row {
    const char* line;
    int kicked;         // the connection kicked, 0 for none
    const char* reply;
  } rows[] = {
      {"/kick ALPHA", 1, ""},
      {"/kick bravo_user", 2, ""},
      {"/kick bravo", 2, ""},
      {"/kick Nobody", 0, "Player not found"},
      {"/kick ab", 0, "User name is not valid"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // A kick leaves its mark set, so the marks of the row before are cleared first.
    GameConnections[1].kick = GameConnections[2].kick = 0;
    const int result = ExecuteHostCommand(row.line, 0);
    EXPECT_EQ(result, row.reply[0] ? HOST_COMMAND_REPLY : HOST_COMMAND_DONE);
    // A command that succeeds must also leave the reply empty, not keep the text of the one
    // before.
    EXPECT_STREQ(HostCommandReply, row.reply);
    for (int c = 1; c <= 2; ++c) EXPECT_EQ(GameConnections[c].kick, c == row.kicked ? 1 : 0) << c;
  }
  std::vector<Bytes> told;
  // One row kicked guest 1, so its socket holds one such message. The text shows the player name
  // with its colour code, although the command was typed without it.
  for (const Bytes& f : Frames(1))
    if (f.size() == 69 && f[1] == 43) told.push_back(f);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0][2], 1);   // the end code
  EXPECT_STREQ((const char*)told[0].data() + 5, "kick : ^1Alpha");

  // "ban" by the shown name of a guest without a user name: it goes, no
  // user name is banned for it, and the caller is told so.
  GameConnections[1].kick = 0;
  const int bans = BanTables.nameCount;
  // A reply does not mean that nothing was done: the guest is marked for the kick although no ban
  // could be stored.
  EXPECT_EQ(ExecuteHostCommand("/ban alpha 3", 0), HOST_COMMAND_REPLY);
  EXPECT_STREQ(HostCommandReply, "^1Alpha^8 has no user name - not banned");
  EXPECT_EQ(GameConnections[1].kick, 1);
  EXPECT_EQ(BanTables.nameCount, bans);

  // Two guests of one player name: neither is meant.
  snprintf(GameConnections[2].name, sizeof GameConnections[2].name, "Alpha");
  GameConnections[1].kick = GameConnections[2].kick = 0;
  // "^1Alpha" and "Alpha" are the same name once the colour code is dropped. Taking the first
  // match would remove a guest nobody chose.
  EXPECT_EQ(ExecuteHostCommand("/kick alpha", 0), HOST_COMMAND_REPLY);
  EXPECT_EQ(GameConnections[1].kick + GameConnections[2].kick, 0);
}

TEST_F(HostCommandsTest, GuestsMayChooseTracksWhenTheSessionLetsThem) {
  // Without the flag a track command from guest 2 is refused like any other, and no request may be
  // made.
  GuestLine("/track BR2", 2);
  EXPECT_EQ(SystemTexts(2), std::vector<std::string>{"You do not have admin rights"});
  EXPECT_TRUE(TypeTenRequests().empty());

  // This is the same bit that "/select yes" sets in Config.mpFlags.
  ActiveHostFlags = 0x2;
  GuestLine("/track br2r", 2);
  // "br2r" reads as configuration 2 of the track, with the last letter for reversed. The request
  // is 36 bytes: type 10, configuration, reversed, weather, then the track name in a field of 32
  // filled with zeros.
  ASSERT_EQ(TypeTenRequests().size(), 1u);
  Bytes expected(36, 0);
  expected[0] = 10;
  expected[1] = 2;
  expected[2] = 1;
  memcpy(expected.data() + 4, "Bramwell", 8);
  EXPECT_EQ(TypeTenRequests()[0], expected);
  // Still no rights for the rest.
  GuestLine("/restart", 2);
  // The earlier refusal has been read already, so a single text here also shows that the track
  // request was not answered with one.
  EXPECT_EQ(SystemTexts(2), std::vector<std::string>{"You do not have admin rights"});
}

TEST_F(HostCommandsTest, RepliesReachTheirCaller) {
  // A guest gets its reply and the help lines as system messages.
  GuestLine("/help", 1);
  std::vector<std::string> help = {": restart end names exit track weather wind qual laps hours pps",
                                   ": maxguests carsmax carshost carsguest spectate kick ban unban",
                                   ": vote select midrace mustpit cars start autox axlist axclear",
                                   ": rstmin rstend autokick pass msg w ws"};
  // The whole list is compared, so the lines must also arrive in this order. The guest that did
  // not ask gets none of them.
  EXPECT_EQ(SystemTexts(1), help);
  EXPECT_TRUE(SystemTexts(2).empty());
  // Here they are message lines.
  EXPECT_EQ(ExecuteHostCommand("/?", 0), HOST_COMMAND_DONE);
  for (const std::string& text : help) EXPECT_EQ(CountMessages(text), 1) << text;

  // A message goes to every guest, and "/me" stays chat for the others.
  EXPECT_EQ(ExecuteHostCommand("/msg hello all", 0), HOST_COMMAND_DONE);
  EXPECT_EQ(SystemTexts(1), std::vector<std::string>{"hello all"});
  // This read also empties the socket of guest 2, which the single frame expected below depends
  // on.
  EXPECT_EQ(SystemTexts(2), std::vector<std::string>{"hello all"});
  GuestLine("/me waves", 1);
  std::vector<Bytes> toTwo = Frames(2);
  ASSERT_EQ(toTwo.size(), 1u);
  // The text of a chat frame starts at byte 7, not at byte 5 as in a system message.
  EXPECT_EQ(std::string((const char*)toTwo[0].data() + 7), "/me waves");
}

TEST_F(HostCommandsTest, RaceControlTextAndPenalties) {
  snprintf(GameConnections[2].name, 24, "P2");
  snprintf(GameConnections[2].userName, 24, "second");
  // The first, human slot of connection 2: 20 + 2 * 2 + 0 = 24.
  const int id = PlayerId(2, 0);
  // This only stores the text; "/rcm_ply" then sends it to one player. The six commands up to
  // "/rcm_all" therefore add four packets, as setting and emptying the text add none.
  EXPECT_EQ(ExecuteHostCommand("/rcm Slow down", 0), HOST_COMMAND_DONE);
  EXPECT_EQ(ExecuteHostCommand("/rcm_ply second", 0), HOST_COMMAND_DONE);
  EXPECT_EQ(ExecuteHostCommand("/p_sg second", 1), HOST_COMMAND_DONE);
  EXPECT_EQ(ExecuteHostCommand("/spectate second", 0), HOST_COMMAND_DONE);
  // An empty text: rcm_all sends the clear packet instead.
  EXPECT_EQ(ExecuteHostCommand("/rcm", 0), HOST_COMMAND_DONE);
  EXPECT_EQ(ExecuteHostCommand("/rcm_all", 0), HOST_COMMAND_DONE);
  std::vector<Bytes> sent = Outgoing();
  ASSERT_EQ(sent.size(), 4u);
  // The text packet is 4 bytes of head with the player id in the second, then the 64-byte text.
  Bytes text = {73, (uint8_t)id, 0, 0};
  Bytes body = Text64("Slow down");
  text.insert(text.end(), body.begin(), body.end());
  EXPECT_EQ(sent[0], text);
  EXPECT_EQ(sent[1], Bytes({66, (uint8_t)id, 3, 0}));
  EXPECT_EQ(sent[2], Bytes({17, 9, (uint8_t)id, 1}));
  // Player id 0 addresses everyone, so clearing for all differs from clearing for one in that byte
  // alone.
  EXPECT_EQ(sent[3], Bytes({17, 10, 0, 0}));

  // The other player words, each with what it sends.
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  const uint8_t pid = (uint8_t)id;
  // The penalty words share packet 66 and differ in its third byte.
  struct Row {
    const char* line;
    Bytes packet;
  } rows[] = {{"/p_dt second", {66, pid, 1, 0}},
              {"/P_30 second", {66, pid, 5, 0}},
              {"/p_45 second", {66, pid, 6, 0}},
              {"/rcc_ply second", {17, 10, pid, 0}},
              {"/rcc_all", {17, 10, 0, 0}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    EXPECT_EQ(ExecuteHostCommand(row.line, 0), HOST_COMMAND_DONE);
    sent = Outgoing();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], row.packet);
  }
  // To the pit lane: the driver joins again as an ordinary player.
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  const DriverSlot* slot = CurrentRaceSession->FindSlotByPlayerId(id);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(ExecuteHostCommand("/pitlane second", 0), HOST_COMMAND_DONE);
  sent = Outgoing();
  // The order matters: the driver is taken out first and joins afterwards. The last byte of the
  // first packet is 0 here, where "/spectate" sends 1.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], Bytes({17, 9, pid, 0}));
  // The expected join packet is built from a copy, so that clearing the kind leaves the driver's
  // own slot unchanged.
  PlayerInfo info = slot->info;
  info.kind = 0;
  Bytes joined(PLAYER_INFO_PACKET_BYTES);
  BuildPlayerInfoPacket(info, joined.data());
  EXPECT_EQ(sent[1], joined);
  EXPECT_EQ(joined[0], 4);
}

TEST_F(HostCommandsTest, WeatherRequestsTheCurrentTrackWithTheWeatherClamped) {
  snprintf(RaceTrackName, sizeof RaceTrackName, "%s", TrackNames[1]);
  RaceTrackConfig = 2;
  RaceReversed = 1;
  // Without a world there is no weather to choose.
  EXPECT_EQ(ExecuteHostCommand("/weather 2", 0), HOST_COMMAND_DONE);
  // A missing parameter is answered even without a world, while a given one is accepted and has no
  // effect.
  EXPECT_EQ(ExecuteHostCommand("/weather", 0), HOST_COMMAND_REPLY);
  EXPECT_TRUE(TypeTenRequests().empty());

  CurrentWorld = new World();
  // With three light schemes the weather in a request runs from 0 to 2. The command counts from 1:
  // "2" is sent as 1, "9" is limited to 2 and "-4" to 0.
  CurrentWorld->lightSchemeCount = 3;
  CurrentWorld->lightScheme = 1;
  auto request = [](const char* track, int config, int reversed, int weather) {
    Bytes b(36, 0);
    b[0] = 10;
    b[1] = (uint8_t)config;
    b[2] = (uint8_t)reversed;
    b[3] = (uint8_t)weather;
    memcpy(b.data() + 4, track, strlen(track));
    return b;
  };
  EXPECT_EQ(ExecuteHostCommand("/weather 9", 0), HOST_COMMAND_DONE);
  EXPECT_EQ(ExecuteHostCommand("/weather -4", 0), HOST_COMMAND_DONE);
  EXPECT_EQ(ExecuteHostCommand("/weather 2", 0), HOST_COMMAND_DONE);
  // A track request keeps the weather only on the current track.
  EXPECT_EQ(ExecuteHostCommand("/track BR1", 0), HOST_COMMAND_DONE);
  EXPECT_EQ(ExecuteHostCommand("/track AS3", 0), HOST_COMMAND_DONE);
  // The fourth request stays on the current track and keeps weather 1, the world's scheme. The
  // fifth goes to another track and starts with weather 0.
  std::vector<Bytes> expected = {request(TrackNames[1], 2, 1, 2), request(TrackNames[1], 2, 1, 0),
                                 request(TrackNames[1], 2, 1, 1), request(TrackNames[1], 1, 0, 1),
                                 request(TrackNames[0], 3, 0, 0)};
  EXPECT_EQ(TypeTenRequests(), expected);
  // Not while racing, nor while a track loads.
  TypeTenRequests().clear();
  // The command still counts as done in both states; what must be missing is the request.
  GameState = GAME_RACING;
  EXPECT_EQ(ExecuteHostCommand("/weather 2", 0), HOST_COMMAND_DONE);
  GameState = GAME_MENUS;
  TrackChangeRunning = 1;
  EXPECT_EQ(ExecuteHostCommand("/weather 2", 0), HOST_COMMAND_DONE);
  TrackChangeRunning = 0;
  EXPECT_TRUE(TypeTenRequests().empty());
  // The test made this world itself, so it deletes it and clears the pointer for the tests that
  // expect none.
  delete CurrentWorld;
  CurrentWorld = nullptr;
}

TEST_F(HostCommandsTest, LayoutCommands) {
  std::filesystem::create_directories("data/layout");
  for (const char* name : {"EL1_alpha.lyt", "EL1_beta.lyt", "EL2_other.lyt"}) std::ofstream("data/layout/" + std::string(name)) << "x";
  // Guest 2 has no rights, yet may list layouts. Without a parameter the list is for the session's
  // track, Elmsworth in configuration 1, so the EL2 file is left out. Names are shown without
  // track code and extension.
  EXPECT_EQ(ExecuteHostCommand("/axlist", 2), HOST_COMMAND_DONE);
  EXPECT_EQ(SystemTexts(2), std::vector<std::string>{": alpha, beta"});
  EXPECT_EQ(ExecuteHostCommand("/axlist el2", 0), HOST_COMMAND_DONE);
  EXPECT_EQ(CountMessages(": other"), 1);

  // Refused outside the setup screen, while a guest connects, while the
  // track loads.
  struct Case {
    // A case switches its one condition on and off again, so each refusal is seen with the other
    // two conditions absent.
    const char* reply;
    std::function<void(bool)> set;
  } cases[] = {{"Command for setup screen only", [](bool on) { GameState = on ? GAME_RACING : GAME_MENUS; }},
               {"A player is already connecting", [](bool on) { SessionBusy = on; }},
               {"Host is loading track", [](bool on) { TrackChangeAnnounced = on; }}};
  for (const Case& c : cases) {
    c.set(true);
    EXPECT_EQ(ExecuteHostCommand("/autox alpha", 0), HOST_COMMAND_REPLY);
    EXPECT_STREQ(HostCommandReply, c.reply);
    EXPECT_EQ(ExecuteHostCommand("/axclear", 0), HOST_COMMAND_REPLY);
    c.set(false);
  }

  // Without a world the file does not open: every driver goes to the pits
  // and the change ends at once.
  EXPECT_EQ(ExecuteHostCommand("/autox alpha", 0), HOST_COMMAND_DONE);
  std::vector<Bytes> packets;
  // These packets have already gone out, so they are read from a guest's socket and not from the
  // waiting bundle. Frames starting with 0 are bundles, whose packets begin at byte 5, each after
  // its length byte.
  for (const Bytes& f : Frames(1)) {
    if (f.empty() || f[0] != 0) continue;
    for (size_t at = 5; at < f.size() && at + 1 + f[at] <= f.size(); at += 1 + f[at])
      packets.emplace_back(f.begin() + (long)at + 1, f.begin() + (long)at + 1 + f[at]);
  }
  // Three connections with two drivers each give six packets, ids 20 to 25 in slot order. The
  // packet that ends the change must come after them.
  ASSERT_EQ(packets.size(), 7u);
  for (int c = 0, k = 0; c < DispatchTest::CONNECTIONS; ++c)
    for (int n = 0; n < DispatchTest::SLOTS_EACH; ++n, ++k) EXPECT_EQ(packets[k], Bytes({11, 0, (uint8_t)PlayerId(c, n), 0}));
  EXPECT_EQ(packets[6], Bytes({23, 0, 0, 0}));
}

TEST_F(HostCommandsTest, AGuestIsFoundByItsPlayerName) {
  uint32_t address = 0;
  // Colour codes and case are ignored, so "^3p2" finds "P2".
  EXPECT_EQ(FindConnectionAddressByName("^3p2", &address), 1);
  EXPECT_EQ(address, 0x7F000001u);
  EXPECT_EQ(FindConnectionAddressByName("P0", &address), 0) << "the host is no guest";
  // Without the codes "^1" and "^2" this name reads "P2" as well.
  snprintf(GameConnections[1].name, 24, "^1P^22");
  EXPECT_EQ(FindConnectionAddressByName("P2", &address), 0) << "two guests answer to it";
}

TEST_F(HostCommandsTest, ExitIsForTheLocalMachineOnly) {
  // The names toggle switches the window's rows and asks for their redraw.
  HostWindowShowsUserNames = 0;
  HostWindowRedrawConnections = 0;
  EXPECT_EQ(ExecuteHostCommand("/NAMES", 1), HOST_COMMAND_DONE);
  EXPECT_EQ(HostWindowShowsUserNames, 1);
  EXPECT_EQ(HostWindowRedrawConnections, 1);
  EXPECT_EQ(ExecuteHostCommand("/names", 0), HOST_COMMAND_DONE);
  EXPECT_EQ(HostWindowShowsUserNames, 0);

  // An administrator gets the answer for an unknown word, not the one about rights, and the
  // session must go on unchanged.
  EXPECT_EQ(ExecuteHostCommand("/exit", 1), HOST_COMMAND_REPLY);
  EXPECT_STREQ(HostCommandReply, "Unknown command");
  EXPECT_EQ(SessionEndCode, 0);
  EXPECT_EQ(ConnectionCount, DispatchTest::CONNECTIONS);
  EXPECT_EQ(ExecuteHostCommand("/exit", 0), HOST_COMMAND_DONE);
  // End code 1 is for leaving, where "/reinit" sets 2. Only the host's own connection remains.
  EXPECT_EQ(SessionEndCode, 1);
  EXPECT_EQ(ConnectionCount, 1);
  // The code is a global and would still be set when the next test starts.
  SessionEndCode = 0;
}

// An administrator restarts the host: every guest goes and the entry screen
// opens the host again.
TEST_F(HostCommandsTest, ReinitRemovesTheGuestsForARestart) {
  EXPECT_EQ(ExecuteHostCommand("/reinit", 1), HOST_COMMAND_DONE);
  EXPECT_EQ(SessionEndCode, 2);
  EXPECT_EQ(ConnectionCount, 1);
  // The code is cleared so that the check at the end can show the second call left it alone. With
  // no multiplayer session even the host gets the answer for an unknown word.
  SessionEndCode = 0;
  MultiplayerActive = 0;
  EXPECT_EQ(ExecuteHostCommand("/reinit", 0), HOST_COMMAND_REPLY);
  EXPECT_STREQ(HostCommandReply, "Unknown command");
  EXPECT_EQ(SessionEndCode, 0);
}

// The track codes the commands take name the configurations the tracks have.
TEST(HostCommands, TrackCodesKnowEveryConfiguration) {
  // The expected counts come from the track builder's specifications, so a configuration added on
  // one side only fails here with the track's name.
  for (int t = 0; t < AvailableTrackCount; ++t)
    EXPECT_EQ(TrackConfigCounts[t], (int)DefaultTrackSpec(t).configs.size()) << TrackNames[t];
}

TEST(HostCommands, UserNames) {
  // 1 means refused. Names of 3 to 23 characters pass, and 24 would leave no room for the zero in
  // a 24-byte field.
  EXPECT_EQ(CheckUserName("ab"), 1);
  EXPECT_STREQ(HostCommandReply, "User name is not valid");
  EXPECT_EQ(CheckUserName("abc"), 0);
  EXPECT_EQ(CheckUserName(std::string(23, 'a').c_str()), 0);
  EXPECT_EQ(CheckUserName(std::string(24, 'a').c_str()), 1);
}

TEST_F(HostCommandsTest, MasterWordsReachTheMasterServer) {
  FakeMaster master;
  // The link takes its address from the environment, so this must be set before connecting.
  setenv("ZVR_MASTER_ADDRESS", master.address().c_str(), 1);
  ResetMasterConnection();
  ASSERT_EQ(ConnectToMaster(MR_HOST_LIST, 0), 1);
  ASSERT_TRUE(master.Accept());
  master.Read();   // the request
  // Four different bytes make the byte order visible: the id goes out lowest byte first, as 4, 3,
  // 2, 1.
  GameConnections[1].userId = 0x01020304;
  snprintf(RaceTrackName, sizeof RaceTrackName, "%s", TrackNames[2]);
  RaceTrackConfig = 1;

  // A caller without a user id is not asked about.
  EXPECT_EQ(ExecuteHostCommand("/m hello", 2), HOST_COMMAND_DONE);
  EXPECT_EQ(ExecuteHostCommand("/m", 1), HOST_COMMAND_REPLY);
  EXPECT_EQ(ExecuteHostCommand("/m hello", 1), HOST_COMMAND_DONE);
  Bytes ump = {'U', 'M', 'P', 0, 4, 3, 2, 1};
  Bytes text = Text64("hello");
  ump.insert(ump.end(), text.begin(), text.end());
  // This must be the next thing the server reads, so it also shows that the two calls before it
  // sent nothing.
  EXPECT_EQ(master.Read(), ump);
  // "find": the whole line after the "/".
  EXPECT_EQ(ExecuteHostCommand("/find Some One", 1), HOST_COMMAND_DONE);
  ump = {'U', 'M', 'P', 0, 4, 3, 2, 1};
  text = Text64("find Some One");
  ump.insert(ump.end(), text.begin(), text.end());
  EXPECT_EQ(master.Read(), ump);

  const int car = 1;
  std::string ws = std::string("/ws BR2r ") + CarCodes[car] + " best laps";
  EXPECT_EQ(ExecuteHostCommand(ws.c_str(), 1), HOST_COMMAND_DONE);
  // After the user id come the track index, the configuration counted from 0, reversed and the
  // car. "BR2r" is thus 1, 1, 1. The "/w" below sends 2, 0, 0 for configuration 1 of track 2, with
  // 255 in place of a car.
  Bytes stats = {'Z', 'T', 'Q', 0, 20, 4, 3, 2, 1, 1, 1, 1, (uint8_t)car};
  text = Text64("best laps");
  stats.insert(stats.end(), text.begin(), text.end());
  EXPECT_EQ(master.Read(), stats);

  // "w": the current track, no car.
  EXPECT_EQ(ExecuteHostCommand("/w mine", 1), HOST_COMMAND_DONE);
  stats = {'Z', 'T', 'Q', 0, 20, 4, 3, 2, 1, 2, 0, 0, 255};
  text = Text64("mine");
  stats.insert(stats.end(), text.begin(), text.end());
  EXPECT_EQ(master.Read(), stats);

  // Kept in a variable of its own because the table below stores just a pointer to its characters.
  const std::string noText = std::string("/ws BR2 ") + CarCodes[car];
  // The track is checked first, then the car, then the text: a bad car without a text is still
  // reported as a bad car, and a bad track hides the bad car after it.
  struct Refusal {
    const char* line;
    const char* reply;
  } refusals[] = {{"/ws BR2", "Not enough parameters"},
                  {noText.c_str(), "Not enough parameters"},
                  {"/ws BR2 ZZZ x", "Unknown car parameter"},
                  {"/ws BR2 ZZZ", "Unknown car parameter"},
                  {"/ws BR2 QRTX x", "Unknown car parameter"},
                  {"/ws XX9 ZZZ x", "Unknown track parameter"}};
  for (const Refusal& r : refusals) {
    EXPECT_EQ(ExecuteHostCommand(r.line, 1), HOST_COMMAND_REPLY) << r.line;
    EXPECT_STREQ(HostCommandReply, r.reply) << r.line;
  }

  // The password: the flags the master server lists the host with.
  Config.connToMaster = 1;
  EXPECT_EQ(ExecuteHostCommand("/pass secret", 0), HOST_COMMAND_DONE);
  // Changing the password sends the flags again without a further command. They are 0x9 with a
  // password and connToMaster at 1, and 0x88 with none and connToMaster at 2.
  EXPECT_EQ(master.Read(), Bytes({'H', 'U', 'F', 0, 0x9, 0, 0, 0}));
  Config.connToMaster = 2;
  EXPECT_EQ(ExecuteHostCommand("/pass", 0), HOST_COMMAND_DONE);
  EXPECT_EQ(master.Read(), Bytes({'H', 'U', 'F', 0, 0x88, 0, 0, 0}));
  EXPECT_TRUE(master.Read(100).empty());

  // The link is dropped while the fake server still exists, and the address is removed so that
  // later tests do not connect to it.
  ResetMasterConnection();
  unsetenv("ZVR_MASTER_ADDRESS");
}

}  // namespace
