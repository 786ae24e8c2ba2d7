// The game packet records: one built packet of each type pinned byte for
// byte, reading gives back what was written, and a short packet is refused.
#include <gtest/gtest.h>

#include <string>

#include "core/crc.h"
#include "net/packets.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace packets_tests {

using namespace GamePacket;

namespace {

typedef std::vector<uint8_t> Bytes;

// Writes p, reads it into a fresh record and writes that again. Comparing the two byte strings
// spares an equality test per type, and a field that Read loses shows up as a difference as long
// as its value isn't the default. A buffer one byte short must be refused. The checks are EXPECTs,
// so the bytes come back even after a failure and the table goes on.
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
  // Works on hex digits but moves two at a time, so a run starts and ends on a byte boundary: in
  // 10 00 the zero digit of 10 isn't counted.
  std::string hex = Hex(b), out;
  for (size_t i = 0; i < hex.size();) {
    size_t j = i;
    while (j + 1 < hex.size() && hex[j] == '0' && hex[j + 1] == '0') j += 2;
    // Sixteen digits are eight zero bytes, the shortest run that is folded. The text "hello" in a
    // 64-byte field ends in z59., while three zero bytes stay as 000000.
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

// Shared by packets 3, 4 and 5. The texts are copied without a closing zero; the empty braces have
// already cleared the rest of each field.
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

// Packet 5 carries the whole block, packet 67 just its setup. The values are spread over the setup
// and both axles, so a field that moves changes the pinned text.
CarSetupBlock KnownBlock() {
  CarSetupBlock block = {};
  block.skinExists = 1;
  memcpy(block.carName, "HTC 16", 6);
  memcpy(block.colours.name, "blue", 4);
  block.setup.BrakeTorque = 1500.0f;
  block.setup.RearWing = 4;
  block.setup.BrakeBalance = 70;
  block.setup.FinalDrive = 0x4000;
  block.setup.Axle[0].Stiffness = 60000.0f;
  block.setup.Axle[1].TyreType = 2;
  return block;
}

// The type is kept beside the bytes so that the test can compare it with the packet's first byte.
struct Row {
  int type;
  Bytes bytes;
  const char* pinned;
};

// Fills the fields that a row needs and leaves the others at their defaults, so the zeros in the
// pinned text also depend on the records starting out cleared. Rows are checked one by one, so
// their order doesn't matter.
std::vector<Row> Table() {
  std::vector<Row> rows;
  auto add = [&rows](int type, const Bytes& b, const char* pinned) { rows.push_back({type, b, pinned}); };
  Chat chat;
  memcpy(chat.text, "hello", 5);
  add(1, Built(chat), "0100000068656c6c6fz59.");
  WheelState wheels;
  wheels.playerId = 42;
  wheels.body[0] = 0xEE;
  wheels.body[49] = 0x77;
  // Marks the first and last of the 50 body bytes; the 48 between them fold into z48., which fixes
  // the length of the body as well as its start.
  add(2, Built(wheels), "022aeez48.77");
  JoinRequest join;
  join.info = KnownInfo();
  // The name takes 24 bytes (5 + 19 zeros) and the plate 8, with no zero between the plate and
  // connectionIndex. Flags 0x1234 follow as 3412, low byte first.
  add(3, Built(join), "03000000416c696365z19.414c49434520303102013412032a05001020300101000000524544z13.");
  NewPlayer player;
  player.info = KnownInfo();
  add(4, Built(player), "04000000416c696365z19.414c49434520303102013412032a05001020300101000000524544z13.");
  NameAndPlate name;
  memcpy(name.name, "Bob", 3);
  memcpy(name.plate, "BOB 2", 5);
  name.takeOver = 1;
  add(6, Built(name), "06010000426f62z21.424f422032000000");
  ConnectionRecord record;
  record.id = 12;
  memcpy(record.name, "Carol", 5);
  memcpy(record.userName, "carol", 5);
  // Two texts of different width: name has 32 bytes (5 + 27 zeros), userName 24 (5 + 19).
  add(7, Built(record), "070c00004361726f6cz27.6361726f6cz19.");
  FigureChange figure;
  figure.playerId = 42;
  figure.figure = 2;
  add(8, Built(figure), "082a0200");
  SwapSide swap;
  swap.flag = 1;
  add(9, Built(swap), "09010000");
  TrackChange track;
  track.config = 2;
  track.reversed = 1;
  track.weather = 3;
  memcpy(track.track, "Elmsworth", 9);
  add(10, Built(track), "0a020103456c6d73776f727468z23.");
  PlayerListChange list;
  list.kind = 1;
  list.id1 = 21;
  list.id2 = 22;
  add(11, Built(list), "0b011516");
  StepLagSet lag;
  lag.value = 100;
  add(12, Built(lag), "0c640000");
  AverageLag average;
  average.value = 37;
  add(13, Built(average), "0d250000");
  LobbyReady ready;
  ready.ready = 1;
  add(14, Built(ready), "0e010000");
  GridOrder grid;
  grid.count = 3;
  grid.ids[0] = 21;
  grid.ids[1] = 22;
  grid.ids[2] = 23;
  // The count is 3, yet the id list keeps its full 24 bytes: three ids and 21 zeros.
  add(15, Built(grid), "0f030000151617z21.");
  RaceControl control;
  control.subKind = 8;
  control.a = 1;
  control.b = 2;
  add(17, Built(control), "11080102");
  // A packet without fields is still four bytes long: the type and three zeros.
  add(18, Built(ToPits()), "12000000");
  RaceState state;
  state.body[0] = 9;
  add(19, Built(state), "1309z14.");
  NewConnection connection;
  connection.id = 13;
  memcpy(connection.name, "Dave", 4);
  memcpy(connection.userName, "dave", 4);
  add(20, Built(connection), "140d000044617665z28.64617665z20.");
  KickBanVote vote;
  vote.kind = 2;
  vote.target = 3;
  add(21, Built(vote), "1502030000000000");
  add(22, Built(StartInfoReady()), "16000000");
  add(23, Built(TrackLoaded()), "17000000");
  NewUserRequest request;
  request.proposedId = 14;
  memcpy(request.name, "Eve", 3);
  add(24, Built(request), "180e0000457665z29.");
  Leave leave;
  leave.id = 12;
  leave.reason = 1;
  add(25, Built(leave), "190c0100");
  PlayerFlagsSet flags;
  flags.playerId = 42;
  flags.flags = 0xBEEF;
  add(26, Built(flags), "1a2aefbe");
  QualifyMinutes qualify;
  qualify.minutes = 20;
  add(27, Built(qualify), "1b140000");
  RaceLength length;
  length.code = 0x0102;
  // The two-byte code sits at offset 2, after a zero byte, and goes low byte first: 0x0102 becomes
  // 0201.
  add(28, Built(length), "1c000201");
  Wind wind;
  wind.value = 2;
  add(29, Built(wind), "1d020000");
  Horn horn;
  horn.value = 3;
  add(30, Built(horn), "1e030000");
  Flash flash;
  flash.value = 1;
  add(31, Built(flash), "1f010000");
  GuestConnecting connecting;
  connecting.value = 0x01020304;
  add(32, Built(connecting), "2000000004030201");
  add(33, Built(GuestFailed()), "2100000000000000");
  StartTime start;
  start.frame = 0x10000;
  start.raceStartFrame = 500;
  // Two four-byte numbers, low byte first: 0x10000 gives 00000100, and 500, which is 0x1F4, gives
  // f4010000.
  add(34, Built(start), "2200000000000100f4010000");
  SetupSent sent;
  sent.target = 2;
  add(35, Built(sent), "23020000");
  SyncRequest sync;
  sync.value = 0xCAFEBABE;
  add(36, Built(sync), "24000000bebafeca");
  VoteState voteState;
  voteState.body[0] = 1;
  add(37, Built(voteState), "2501000000000000");
  Split split;
  split.playerId = 42;
  split.split = 2;
  split.time = 4567;
  add(38, Built(split), "262a0200d7110000");
  Lap lap;
  lap.playerId = 42;
  lap.lap = 3;
  lap.lapTime = 6543;
  lap.raceTime = 19876;
  // 6543 is 0x198F and 19876 is 0x4DA4, hence 8f190000 and a44d0000.
  add(39, Built(lap), "272a03008f190000a44d0000");
  WindState windState;
  windState.seed = 0x1234;
  windState.wind[0] = 0x3F800000;
  windState.wind[1] = 0x40000000;
  add(40, Built(windState), "280034120000803f00000040");
  add(41, Built(WindRequest()), "29000000");
  PacketRate rate;
  rate.perSecond = 4;
  add(42, Built(rate), "2a040000");
  SystemMessage system;
  system.endCode = 2;
  system.translate = 1;
  memcpy(system.text, "Bye", 3);
  add(43, Built(system), "2b020100427965z61.");
  add(44, Built(TcpPositions()), "2c000000");
  LayoutEdit edit;
  edit.subCode = 1;
  edit.record = {-16, 32, 3, 0x80, 7, 64};
  // A record is eight bytes: two signed 16-bit numbers, then four single bytes. -16 goes out as
  // f0ff and 32 as 2000.
  add(45, Built(edit), "2d010000f0ff200003800740");
  LayoutChunk chunk;
  chunk.count = 2;
  chunk.last = 1;
  chunk.records[0] = {1, 2, 3, 4, 5, 6};
  chunk.records[1] = {-1, -2, -3, 0, 9, 255};
  // The packet has room for 16 records and keeps that size whatever count says: the 14 unused ones
  // are 14 * 8 = 112 zero bytes. The negative values in the second record pin the sign handling of
  // the first three fields.
  add(46, Built(chunk), "2e0201000100020003040506fffffefffd0009ffz112.");
  SyncReply reply;
  for (int i = 0; i < 5; ++i) reply.words[i] = 0x11111111u * (uint32_t)(i + 1);
  add(47, Built(reply), "2f0000001111111122222222333333334444444455555555");
  Travel travel;
  travel.playerId = 42;
  add(48, Built(travel), "302a0000");
  Result result;
  result.last = 1;
  memcpy(result.result.name, "Alice", 5);
  memcpy(result.result.carCode, "HTC", 3);
  result.result.laps = 5;
  result.result.totalTime = 123456;
  result.result.bestLap = 6543;
  // The name takes 32 bytes and the car code 4, followed by four-byte numbers; 123456 is 0x1E240
  // and appears as 40e20100.
  add(49, Built(result), "31010000416c696365z27.48544300050000000000000040e201008f190000");
  PenaltySeconds seconds;
  seconds.playerId = 42;
  seconds.seconds = 10;
  add(50, Built(seconds), "322a0a00");
  LapsAndResults laps;
  laps.laps = 12;
  add(52, Built(laps), "340c0000");
  AllowedCarsSet cars;
  cars.mask = 0x3FFFF;
  add(53, Built(cars), "35000000ffff0300");
  HostFlagsSet hostFlags;
  hostFlags.flags = 0x63;
  add(54, Built(hostFlags), "3600000063000000");
  Helmet helmet;
  helmet.playerId = 42;
  helmet.exists = 1;
  memcpy(helmet.name, "RED", 3);
  add(55, Built(helmet), "372a000001000000524544z13.");
  PitStrategy strategy;
  strategy.playerId = 42;
  memcpy(strategy.options, "\x32\x19\x50\x02", 4);
  add(56, Built(strategy), "382a000032195002");
  Impact impact;
  impact.playerId = 42;
  memcpy(impact.record, "\x05\x60\x01\x02", 4);
  add(57, Built(impact), "392a000005600102");
  StoredImpacts impacts;
  impacts.playerId = 42;
  impacts.records[0] = 5;
  impacts.records[63] = 9;
  add(58, Built(impacts), "3a2a000005z62.09");
  PlayerStates states;
  states.firstSlot = 8;
  states.records[0] = 1;
  states.records[127] = 2;
  // Marks the first and last of the 128 record bytes, with 126 zeros between them.
  add(59, Built(states), "3b08000001z126.02");
  PitStopDone done;
  done.playerId = 42;
  done.repair = 1;
  add(60, Built(done), "3c2a0100");
  ConnectionRemoval removal;
  removal.id = 13;
  add(63, Built(removal), "3f0d0000");
  MessageBlocking blocking;
  blocking.blocked = 1;
  add(64, Built(blocking), "40010000");
  SkinNotFound skin;
  memcpy(skin.carCode, "HTC", 3);
  memcpy(skin.skin, "STRIPES", 7);
  add(65, Built(skin), "410000004854430053545249504553z9.");
  Penalty penalty;
  penalty.playerId = 42;
  penalty.kind = 3;
  add(66, Built(penalty), "422a0300");
  LiveSetup live;
  live.playerId = 42;
  live.setup = KnownBlock().setup;
  // The floats go out as their four bytes, low byte first: 1500.0f gives 0080bb44. The zero runs
  // swallow the low zero bytes of the values after them, so FinalDrive 0x4000 shows as 40 and
  // 60000.0f as 606a47.
  add(67, Built(live), "432a0000000000000080bb4404000000000046z8.40z21.606a47z58.02z13.");
  WrongWay wrong;
  wrong.playerId = 42;
  wrong.level = 2;
  add(68, Built(wrong), "442a0200");
  LiveSettings settings;
  settings.playerId = 42;
  settings.brakeBalance = 65;
  settings.antiRoll[0] = 10000.0f;
  settings.antiRoll[1] = 20000.0f;
  // The brake balance 65 is 41 followed by three zeros, which puts the two floats at offsets 8 and
  // 12.
  add(69, Built(settings), "452a00004100000000401c4600409c46");
  SignalBits signal;
  signal.playerId = 42;
  signal.set = 1;
  signal.mask = 2;
  add(70, Built(signal), "462a0102");
  TakeOver takeOver;
  takeOver.subKind = 1;
  takeOver.target = 12;
  add(71, Built(takeOver), "47010c00");
  SkinServerFlagsSet skinFlags;
  skinFlags.value = 0x0101;
  add(72, Built(skinFlags), "48000101");
  CarText text;
  text.playerId = 42;
  memcpy(text.text, "P1", 2);
  add(73, Built(text), "492a00005031z62.");
  // Packet 5 as a driver's machine sends it: the setup enciphered under the
  // slot's key.
  uint8_t five[CAR_SETUP_PACKET_BYTES];
  // Built by its own function, so this row skips the read-back and short-buffer checks of Built
  // and rests on the pinned bytes alone. The car name and colour name stay readable (485443203136
  // is "HTC 16"), and the setup after them is enciphered, so a change to the key, the cipher or
  // the setup's layout alters the tail.
  BuildCarSetupPacket(KnownInfo(), KnownBlock(), 0x0BADF00D, five);
  add(5, Bytes(five, five + CAR_SETUP_PACKET_BYTES), "052a00000df0ad0b01000000485443203136z26.626c7565z44.594c7c72bcc18141baefff95f0651c123420048a388ce1a2d3dcea12b2c727b4d3dcea12b2c727b426f4a49df48246e9d3dcea12b2c727b4d3dcea12b2c727b4d3dcea12b2c727b4d3dcea12b2c727b4d3dcea12b2c727b4d3dcea12b2c727b4d3dcea12b2c727b435dbd6dc6deda69dd3dcea12b2c727b4");
  return rows;
}

TEST(PacketTable, EveryTypeHasItsCatalogueSizeAndPinnedBytes) {
  BuildCrcTable();
  std::vector<Row> rows = Table();
  // A new packet type needs a row in Table() and a higher number here.
  EXPECT_EQ(rows.size(), 69u);   // types 1-73 but 16, 51, 61 and 62
  for (const Row& row : rows) {
    EXPECT_EQ(row.bytes[0], row.type);
    // Checks the size table against the length actually built; the two are kept apart and could
    // drift.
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
  // Counts over the whole range of a byte. An equal count together with the loop below means that
  // the listed types travel in bundles and no others do, provided that the list holds no type
  // twice.
  for (int type = 0; type < 256; ++type) n += TravelsInBundles(type);
  EXPECT_EQ(n, (int)(sizeof bundled / sizeof bundled[0]));
  for (int type : bundled) EXPECT_TRUE(TravelsInBundles(type)) << type;
}

// The packet needs 36 bytes and gets 10. Write reports this by returning 0 in place of the size;
// what the buffer holds afterwards isn't checked.
TEST(PacketTable, AWriteThatDoesNotFitWritesNothingUsable) {
  uint8_t small[10];
  EXPECT_EQ(Write(NameAndPlate(), small, sizeof small), 0);
}

}  // namespace

}  // namespace packets_tests
