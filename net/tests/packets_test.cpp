// The game packet records: one built packet of each type pinned byte for
// byte, reading gives back what was written, and a short packet is refused.
#include <gtest/gtest.h>

#include <string>

#include "core/crc.h"
#include "net/packets.h"

using namespace GamePacket;

namespace {

typedef std::vector<uint8_t> Bytes;

template <class P>
Bytes Built(const P& p) {
  Bytes b(P::SIZE);
  EXPECT_EQ(Write(p, b.data(), P::SIZE), P::SIZE);
  P back;
  EXPECT_TRUE(Read(b.data(), P::SIZE, &back));
  Bytes again(P::SIZE);
  Write(back, again.data(), P::SIZE);
  EXPECT_EQ(again, b) << "read and written again: type " << (int)P::TYPE;
  EXPECT_FALSE(Read(b.data(), P::SIZE - 1, &back)) << (int)P::TYPE;
  return b;
}

std::string Hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t v : b) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

// A long zero run is written as "z<count>." to keep the table readable.
std::string Packed(const Bytes& b) {
  std::string hex = Hex(b), out;
  for (size_t i = 0; i < hex.size();) {
    size_t j = i;
    while (j + 1 < hex.size() && hex[j] == '0' && hex[j + 1] == '0') j += 2;
    if (j - i >= 16) {
      out += "z" + std::to_string((j - i) / 2) + ".";
      i = j;
    } else {
      out += hex.substr(i, 2);
      i += 2;
    }
  }
  return out;
}

PlayerInfo KnownInfo() {
  PlayerInfo info = {};
  memcpy(info.name, "Alice", 5);
  memcpy(info.plate, "ALICE 01", 8);
  info.connectionIndex = 2;
  info.kind = 1;
  info.flags = 0x1234;
  info.figure = 3;
  info.playerId = 42;
  info.gridPosition = 5;
  memcpy(info.pitOptions, "\x10\x20\x30\x01", 4);
  info.helmetExists = 1;
  memcpy(info.helmetName, "RED", 3);
  return info;
}

CarSetupBlock KnownBlock() {
  CarSetupBlock block = {};
  block.skinExists = 1;
  memcpy(block.carName, "XF GTI", 6);
  memcpy(block.colours.name, "blue", 4);
  block.setup.BrakeTorque = 1500.0f;
  block.setup.RearWing = 4;
  block.setup.BrakeBalance = 70;
  block.setup.FinalDrive = 0x4000;
  block.setup.Axle[0].Stiffness = 60000.0f;
  block.setup.Axle[1].TyreType = 2;
  return block;
}

struct Row {
  int type;
  Bytes bytes;
  const char* pinned;
};

std::vector<Row> Table() {
  std::vector<Row> rows;
  auto add = [&rows](int type, const Bytes& b, const char* pinned) { rows.push_back({type, b, pinned}); };
  Chat chat;
  memcpy(chat.text, "hello", 5);
  add(1, Built(chat), "");
  WheelState wheels;
  wheels.playerId = 42;
  wheels.body[0] = 0xEE;
  wheels.body[49] = 0x77;
  add(2, Built(wheels), "");
  JoinRequest join;
  join.info = KnownInfo();
  add(3, Built(join), "");
  NewPlayer player;
  player.info = KnownInfo();
  add(4, Built(player), "");
  NameAndPlate name;
  memcpy(name.name, "Bob", 3);
  memcpy(name.plate, "BOB 2", 5);
  name.takeOver = 1;
  add(6, Built(name), "");
  ConnectionRecord record;
  record.id = 12;
  memcpy(record.name, "Carol", 5);
  memcpy(record.userName, "carol", 5);
  add(7, Built(record), "");
  FigureChange figure;
  figure.playerId = 42;
  figure.figure = 2;
  add(8, Built(figure), "");
  SwapSide swap;
  swap.flag = 1;
  add(9, Built(swap), "");
  TrackChange track;
  track.config = 2;
  track.reversed = 1;
  track.weather = 3;
  memcpy(track.track, "Blackwood", 9);
  add(10, Built(track), "");
  PlayerListChange list;
  list.kind = 1;
  list.id1 = 21;
  list.id2 = 22;
  add(11, Built(list), "");
  StepLagSet lag;
  lag.value = 100;
  add(12, Built(lag), "");
  AverageLag average;
  average.value = 37;
  add(13, Built(average), "");
  LobbyReady ready;
  ready.ready = 1;
  add(14, Built(ready), "");
  GridOrder grid;
  grid.count = 3;
  grid.ids[0] = 21;
  grid.ids[1] = 22;
  grid.ids[2] = 23;
  add(15, Built(grid), "");
  RaceControl control;
  control.subKind = 8;
  control.a = 1;
  control.b = 2;
  add(17, Built(control), "");
  add(18, Built(ToPits()), "");
  RaceState state;
  state.body[0] = 9;
  add(19, Built(state), "");
  NewConnection connection;
  connection.id = 13;
  memcpy(connection.name, "Dave", 4);
  memcpy(connection.userName, "dave", 4);
  add(20, Built(connection), "");
  KickBanVote vote;
  vote.kind = 2;
  vote.target = 3;
  add(21, Built(vote), "");
  add(22, Built(StartInfoReady()), "");
  add(23, Built(TrackLoaded()), "");
  NewUserRequest request;
  request.proposedId = 14;
  memcpy(request.name, "Eve", 3);
  add(24, Built(request), "");
  Leave leave;
  leave.id = 12;
  leave.reason = 1;
  add(25, Built(leave), "");
  PlayerFlagsSet flags;
  flags.playerId = 42;
  flags.flags = 0xBEEF;
  add(26, Built(flags), "");
  QualifyMinutes qualify;
  qualify.minutes = 20;
  add(27, Built(qualify), "");
  RaceLength length;
  length.code = 0x0102;
  add(28, Built(length), "");
  Wind wind;
  wind.value = 2;
  add(29, Built(wind), "");
  Horn horn;
  horn.value = 3;
  add(30, Built(horn), "");
  Flash flash;
  flash.value = 1;
  add(31, Built(flash), "");
  GuestConnecting connecting;
  connecting.value = 0x01020304;
  add(32, Built(connecting), "");
  add(33, Built(GuestFailed()), "");
  StartTime start;
  start.frame = 0x10000;
  start.raceStartFrame = 500;
  add(34, Built(start), "");
  SetupSent sent;
  sent.target = 2;
  add(35, Built(sent), "");
  SyncRequest sync;
  sync.value = 0xCAFEBABE;
  add(36, Built(sync), "");
  VoteState voteState;
  voteState.body[0] = 1;
  add(37, Built(voteState), "");
  Split split;
  split.playerId = 42;
  split.split = 2;
  split.time = 4567;
  add(38, Built(split), "");
  Lap lap;
  lap.playerId = 42;
  lap.lap = 3;
  lap.lapTime = 6543;
  lap.raceTime = 19876;
  add(39, Built(lap), "");
  WindState windState;
  windState.seed = 0x1234;
  windState.wind[0] = 0x3F800000;
  windState.wind[1] = 0x40000000;
  add(40, Built(windState), "");
  add(41, Built(WindRequest()), "");
  PacketRate rate;
  rate.perSecond = 4;
  add(42, Built(rate), "");
  SystemMessage system;
  system.endCode = 2;
  system.translate = 1;
  memcpy(system.text, "Bye", 3);
  add(43, Built(system), "");
  add(44, Built(TcpPositions()), "");
  LayoutEdit edit;
  edit.subCode = 1;
  edit.record = {-16, 32, 3, 0x80, 7, 64};
  add(45, Built(edit), "");
  LayoutChunk chunk;
  chunk.count = 2;
  chunk.last = 1;
  chunk.records[0] = {1, 2, 3, 4, 5, 6};
  chunk.records[1] = {-1, -2, -3, 0, 9, 255};
  add(46, Built(chunk), "");
  SyncReply reply;
  for (int i = 0; i < 5; ++i) reply.words[i] = 0x11111111u * (uint32_t)(i + 1);
  add(47, Built(reply), "");
  Travel travel;
  travel.playerId = 42;
  add(48, Built(travel), "");
  Result result;
  result.last = 1;
  memcpy(result.result.name, "Alice", 5);
  memcpy(result.result.carCode, "XFG", 3);
  result.result.laps = 5;
  result.result.totalTime = 123456;
  result.result.bestLap = 6543;
  add(49, Built(result), "");
  PenaltySeconds seconds;
  seconds.playerId = 42;
  seconds.seconds = 10;
  add(50, Built(seconds), "");
  LapsAndResults laps;
  laps.laps = 12;
  add(52, Built(laps), "");
  AllowedCarsSet cars;
  cars.mask = 0x3FFFF;
  add(53, Built(cars), "");
  HostFlagsSet hostFlags;
  hostFlags.flags = 0x63;
  add(54, Built(hostFlags), "");
  Helmet helmet;
  helmet.playerId = 42;
  helmet.exists = 1;
  memcpy(helmet.name, "RED", 3);
  add(55, Built(helmet), "");
  PitStrategy strategy;
  strategy.playerId = 42;
  memcpy(strategy.options, "\x32\x19\x50\x02", 4);
  add(56, Built(strategy), "");
  Impact impact;
  impact.playerId = 42;
  memcpy(impact.record, "\x05\x60\x01\x02", 4);
  add(57, Built(impact), "");
  StoredImpacts impacts;
  impacts.playerId = 42;
  impacts.records[0] = 5;
  impacts.records[63] = 9;
  add(58, Built(impacts), "");
  PlayerStates states;
  states.firstSlot = 8;
  states.records[0] = 1;
  states.records[127] = 2;
  add(59, Built(states), "");
  PitStopDone done;
  done.playerId = 42;
  done.repair = 1;
  add(60, Built(done), "");
  ConnectionRemoval removal;
  removal.id = 13;
  add(63, Built(removal), "");
  MessageBlocking blocking;
  blocking.blocked = 1;
  add(64, Built(blocking), "");
  SkinNotFound skin;
  memcpy(skin.carCode, "XFG", 3);
  memcpy(skin.skin, "STRIPES", 7);
  add(65, Built(skin), "");
  Penalty penalty;
  penalty.playerId = 42;
  penalty.kind = 3;
  add(66, Built(penalty), "");
  LiveSetup live;
  live.playerId = 42;
  live.setup = KnownBlock().setup;
  add(67, Built(live), "");
  WrongWay wrong;
  wrong.playerId = 42;
  wrong.level = 2;
  add(68, Built(wrong), "");
  LiveSettings settings;
  settings.playerId = 42;
  settings.brakeBalance = 65;
  settings.antiRoll[0] = 10000.0f;
  settings.antiRoll[1] = 20000.0f;
  add(69, Built(settings), "");
  SignalBits signal;
  signal.playerId = 42;
  signal.set = 1;
  signal.mask = 2;
  add(70, Built(signal), "");
  TakeOver takeOver;
  takeOver.subKind = 1;
  takeOver.target = 12;
  add(71, Built(takeOver), "");
  SkinServerFlagsSet skinFlags;
  skinFlags.value = 0x0101;
  add(72, Built(skinFlags), "");
  CarText text;
  text.playerId = 42;
  memcpy(text.text, "P1", 2);
  add(73, Built(text), "");
  // Packet 5 as a driver's machine sends it: the setup enciphered under the
  // slot's key.
  uint8_t five[CAR_SETUP_PACKET_BYTES];
  BuildCarSetupPacket(KnownInfo(), KnownBlock(), 0x0BADF00D, five);
  add(5, Bytes(five, five + CAR_SETUP_PACKET_BYTES), "");
  return rows;
}

TEST(PacketTable, EveryTypeHasItsCatalogueSizeAndPinnedBytes) {
  BuildCrcTable();
  std::vector<Row> rows = Table();
  EXPECT_EQ(rows.size(), 63u);
  for (const Row& row : rows) {
    EXPECT_EQ(row.bytes[0], row.type);
    EXPECT_EQ((int)row.bytes.size(), SizeOf(row.type)) << row.type;
    EXPECT_EQ(Packed(row.bytes), row.pinned) << "type " << row.type;
  }
}

TEST(PacketTable, RoutesAndUnusedTypes) {
  EXPECT_EQ(SizeOf(16), 0);
  EXPECT_EQ(SizeOf(51), 0);
  EXPECT_EQ(SizeOf(74), 0);
  const int bundled[] = {2, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 20, 23, 26, 27, 28, 29, 30, 31, 32, 33,
                         35, 36, 38, 39, 40, 42, 45, 46, 47, 50, 52, 53, 54, 55, 56, 57, 60, 63, 64, 66, 67, 69, 70,
                         71, 72, 73};
  int n = 0;
  for (int type = 0; type < 256; ++type) n += TravelsInBundles(type);
  EXPECT_EQ(n, (int)(sizeof bundled / sizeof bundled[0]));
  for (int type : bundled) EXPECT_TRUE(TravelsInBundles(type)) << type;
}

TEST(PacketTable, AWriteThatDoesNotFitWritesNothingUsable) {
  uint8_t small[10];
  EXPECT_EQ(Write(NameAndPlate(), small, sizeof small), 0);
}

}  // namespace
