// The game-packet dispatcher on a session held in memory: the handlers'
// edge cases, the refusals while a guest connects, and a table of hostile
// packets, each skipped alike on every machine with nothing changed.
#include <gtest/gtest.h>

#include <string>

#include "core/cartables.h"
#include "core/config.h"
#include "core/profile.h"
#include "core/texts.h"
#include "net/admission.h"
#include "net/hostwindow.h"
#include "net/packetbundle.h"
#include "net/tests/dispatchtest.h"
#include "race/raceservices.h"
#include "vehicle/carclass.h"
#include "vehicle/carloader.h"
#include "tools/testing/testutil.h"
#include "world/humans.h"
#include "world/world.h"

using namespace DispatchTest;
using namespace GamePacket;

namespace {

// Counts whole-text matches, colour codes such as ^8 included, over the lines on screen and the
// history together. A message present in both would count twice, so an expected 1 also says that
// it was stored once.
int CountLines(const std::string& text) {
  int n = 0;
  for (const MessageLine& line : CurrentLines) n += text == line.text;
  for (const MessageLine& line : MessageHistory) n += text == line.text;
  return n;
}

// Each value is cut to one byte, so a caller with a larger number has to split it: 300 goes in as
// 300 & 0xFF = 44 and 300 >> 8 = 1, low byte first.
Bytes Small(int type, int a, int b, int c) { return {(uint8_t)type, (uint8_t)a, (uint8_t)b, (uint8_t)c}; }

// Much of what the dispatcher changes is global, so each test begins from reset texts, settings,
// profile and message lines, in a menu session seen from connection 0, the host. A test that needs
// another machine or a running race calls StartSession again itself.
class DispatchTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = new TempFolder();
    ResetTranslations();
    SetConfigDefaults();
    ResetPlayerProfile();
    ResetMessageLines();
    StartSession(0, GAME_MENUS, false);
  }
  // Not every test makes a world; deleting a null pointer does nothing, so both kinds can end
  // here. The pointer is cleared because it outlives the test, and later tests delete whatever it
  // holds before they make their own world.
  void TearDown() override {
    delete CurrentWorld;
    CurrentWorld = nullptr;
    EndSession();
    delete folder_;
  }
  RaceSession& S() { return *CurrentRaceSession; }
  // Looks the driver up by id, not by place, so it still finds the right one after swaps in the
  // list. The result is dereferenced unchecked: after a removal, ask FindSlotByPlayerId directly
  // and compare with nullptr.
  DriverSlot& Slot(int connection, int n) { return *S().FindSlotByPlayerId(PlayerId(connection, n)); }
  TempFolder* folder_ = nullptr;
};

class DispatchEdges : public DispatchTestBase {};

// The lap packet of connection 2's first driver.
Bytes LapOf(int lap, int lapTime, int raceTime) {
  // The two times are separate: lapTime is for this lap alone and raceTime is the total so far. A
  // second lap of 6000 therefore goes with a race time of 12000.
  Lap p;
  p.playerId = (uint8_t)PlayerId(2, 0);
  p.lap = (uint16_t)lap;
  p.lapTime = lapTime;
  p.raceTime = raceTime;
  return Built(p);
}

// The two step lags stand on either side of the skipped packets. StepLag goes to 30, types 7 and
// 200 are stepped over by their lengths, then 40 replaces 30; a walk that stopped at either
// skipped packet would leave 30 and set neither the laps nor the wind.
TEST_F(DispatchEdges, AnEntryOfSeveralPacketsAppliesThemInOrderAndSkipsUnlistedTypesByTheirLength) {
  ConnectionRecord unlisted;   // type 7 travels only in the start information
  unlisted.id = 99;
  Bytes weird = {200, 1, 2, 3, 4, 5};   // no such type
  RaceLength laps;
  laps.code = 20;
  CurrentWorld = new World();
  DispatchPackets(0, {Small(12, 30, 0, 0), Built(unlisted), weird, Small(12, 40, 0, 0), Built(laps), Small(29, 1, 0, 0)});
  EXPECT_EQ(StepLag, 40);   // the later of the two, applied in order
  EXPECT_EQ(RaceLaps, 20);
  EXPECT_EQ(RaceWind, 1);
  // The connection record with id 99 was not applied, so the count is still the one the session
  // began with.
  EXPECT_EQ(ConnectionCount, CONNECTIONS);
}

// Values above the limit are brought down to it and the packet still counts; only the rate of 0 is
// raised, to 1. The limit belongs to the packet type and not to the variable: type 28 stops
// RaceLaps at 238, type 52 at 190.
TEST_F(DispatchEdges, CapsAsWritten) {
  CurrentWorld = new World();
  struct Case {
    Bytes packet;
    // Points at the global that the packet sets, so the loop reads it after the dispatch and one
    // table can cover several settings.
    int* value;
    int expected;
  } cases[] = {
      {Small(28, 0, 300 & 0xFF, 300 >> 8), &RaceLaps, 238},
      {Small(52, 255, 0, 0), &RaceLaps, 190},
      {Small(12, 250, 0, 0), &StepLag, 100},
      {Small(29, 9, 0, 0), &RaceWind, 2},
      {Small(42, 9, 0, 0), &PacketsPerSecond, 6},
      {Small(42, 0, 0, 0), &PacketsPerSecond, 1},
  };
  for (const Case& c : cases) {
    DispatchPackets(0, {c.packet});
    EXPECT_EQ(*c.value, c.expected) << (int)c.packet[0];
  }
  // The message shows the value after the cap, 6, and not the 9 that was sent.
  EXPECT_EQ(CountLines("Packs Per Second 6"), 1);
  // The rows share one session, so this is what the second row, the last one to set a length, left
  // behind.
  EXPECT_EQ(S().raceLengthCode, 190);
}

// The qualifying time is set in the global and in the session, and two results are pretended, so
// that the zeros below can only come from the packet.
TEST_F(DispatchEdges, PacketFiftyTwoClearsQualifyingAndResults) {
  RaceQualifyMinutes = 10;
  S().qualifyMinutes = 10;
  S().resultCount = 2;
  DispatchPackets(0, {Small(52, 12, 0, 0)});
  EXPECT_EQ(RaceLaps, 12);
  EXPECT_EQ(RaceQualifyMinutes, 0);
  EXPECT_EQ(S().resultCount, 0);
}

TEST_F(DispatchEdges, NamesArriveCutToTwentyThreeCharacters) {
  NewPlayer p;
  memset(p.info.name, 'N', sizeof p.info.name);   // 24 characters, no terminator
  memset(p.info.plate, 'Q', sizeof p.info.plate);
  p.info.connectionIndex = 1;
  // Sent as local, because on connection 1 the driver is local. This machine is connection 0, so
  // the slot has to hold the remote kind instead.
  p.info.kind = PLAYER_LOCAL_AI;
  p.info.playerId = 77;
  DispatchPackets(0, {Built(p)});
  DriverSlot* slot = S().FindSlotByPlayerId(77);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(std::string(slot->info.name), std::string(23, 'N'));
  EXPECT_EQ(slot->info.kind, PLAYER_REMOTE_AI);

  NameAndPlate n;
  memset(n.name, 'M', sizeof n.name);
  memcpy(n.plate, "PLATE 12", 8);
  // This packet carries no player id; the sender, connection 1, decides whose name changes. The
  // message still gives the old name, P1, so it has to be made before that name is overwritten.
  DispatchPackets(1, {Built(n)});
  EXPECT_EQ(std::string(GameConnections[1].name), std::string(23, 'M'));
  EXPECT_EQ(CountLines("P1^8 renamed to " + std::string(23, 'M')), 1);
  EXPECT_EQ(std::string(Slot(1, 0).info.name), std::string(23, 'M'));   // the connection's slot follows
}

// Elmsworth is the track the test session has loaded. Naming it again keeps all six slots, while
// Saltmarsh empties the list.
TEST_F(DispatchEdges, TrackChangeKeepsTheSlotsForTheLoadedTrackAndReleasesThemForAnother) {
  TrackChange same;
  snprintf(same.track, sizeof same.track, "Elmsworth");
  same.config = 1;
  DispatchPackets(0, {Built(same)});
  EXPECT_EQ(S().slotCount, CONNECTIONS * SLOTS_EACH);
  // The host's closing packet ends that change before the next one starts.
  TrackChangeRunning = 0;
  // Copies the configuration too, so the track name is the only difference between the two
  // changes.
  TrackChange other = same;
  snprintf(other.track, sizeof other.track, "Saltmarsh");
  // Cleared first, so that the 1 expected below comes from this change and not from the one before
  // it.
  HostWindowRedraw = 0;
  DispatchPackets(0, {Built(other)});
  EXPECT_EQ(S().slotCount, 0);
  EXPECT_STREQ(RaceTrackName, "Saltmarsh");
  EXPECT_EQ(HostWindowRedraw, 1) << "the host's status row names the track";
}

// The layout goes with a track change on every machine at its frame; no
// machine sends anything for it (from a guest a layout packet is forged).
TEST_F(DispatchEdges, TrackChangeClearsTheLayoutWithoutSendingAPacket) {
  // Round 0 plays the host and round 1 a guest; neither may put anything into its outgoing bundle.
  for (int own = 0; own < 2; ++own) {
    StartSession(own, GAME_MENUS, false);
    delete CurrentWorld;
    CurrentWorld = new World();
    // Marks the bundle as holding its header and nothing more. An appended packet would raise this
    // first byte, so finding it unchanged shows that nothing was queued.
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    TrackChange other;
    snprintf(other.track, sizeof other.track, "Saltmarsh");
    other.config = 2;
    DispatchPackets(0, {Built(other)});
    EXPECT_STREQ(RaceTrackName, "Saltmarsh") << own;
    EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES) << own;
  }
}

// Sent from connection 1 with diagnostics off and from connection 2 with them on. The sender's
// number is part of the message, so the lines counted at the end can't be mistaken for the first
// attempt's.
TEST_F(DispatchEdges, LayoutPacketsFromAGuestAreIgnored) {
  LayoutEdit edit;
  edit.subCode = 0;
  LayoutChunk chunk;
  chunk.count = 1;
  // SessionFold condenses the shared session state into one number. Equal folds before and after
  // mean that the packets left that state alone, without a check of each field.
  const uint32_t before = SessionFold();
  DispatchPackets(1, {Built(edit), Built(chunk)});
  EXPECT_EQ(SessionFold(), before);
  EXPECT_EQ(CountLines("Packet 45 from 1 skipped : host only"), 0);   // diagnostics only with DebugMessages
  DebugMessages = 1;
  DispatchPackets(2, {Built(edit), Built(chunk)});
  DebugMessages = 0;
  EXPECT_EQ(CountLines("Packet 45 from 2 skipped : host only"), 1);
  EXPECT_EQ(CountLines("Packet 46 from 2 skipped : host only"), 1);
}

// The first byte after the type picks the action: 1 swaps two players, 0 removes one. Slots start
// in connection order, two to each, so connection 1's first driver is at place 2 and connection
// 2's second at place 5.
TEST_F(DispatchEdges, ListChangesRemoveOrSwapPlayers) {
  const int a = PlayerId(1, 0), b = PlayerId(2, 1);
  DispatchPackets(0, {Small(11, 1, a, b)});
  EXPECT_EQ(S().slots[2].info.playerId, b);
  EXPECT_EQ(S().slots[5].info.playerId, a);
  DispatchPackets(0, {Small(11, 0, a, 0)});
  EXPECT_EQ(S().slotCount, 5);
  EXPECT_EQ(S().FindSlotByPlayerId(a), nullptr);
}

// Connection 2's second driver swaps from place 5 with the one at place 0. Id 250 is unknown and
// uses up no place, so connection 1's first driver goes to place 1 and not 2. Swapping, rather
// than rebuilding the list, keeps the unlisted drivers, so the count stays at 6.
TEST_F(DispatchEdges, TheGridOrderSwapsEachListedPlayerIntoTheNextPlace) {
  GridOrder g;
  g.count = 3;
  g.ids[0] = (uint8_t)PlayerId(2, 1);
  g.ids[1] = 250;   // unknown: passed over
  g.ids[2] = (uint8_t)PlayerId(1, 0);
  DispatchPackets(0, {Built(g)});
  EXPECT_EQ(S().slots[0].info.playerId, PlayerId(2, 1));
  EXPECT_EQ(S().slots[1].info.playerId, PlayerId(1, 0));
  EXPECT_EQ(S().slotCount, 6);
}

TEST_F(DispatchEdges, AdmissionPacketsSetAndEndTheBusyState) {
  GuestConnecting connecting;
  DispatchPackets(0, {Built(connecting)});
  EXPECT_EQ(SessionBusy, 1);
  EXPECT_EQ(CountLines("A new guest is connecting"), 1);
  NewConnection joined;
  joined.id = 40;
  snprintf(joined.name, sizeof joined.name, "Newcomer");
  snprintf(joined.userName, sizeof joined.userName, "newuser");
  // The newcomer's frame count has to start one past the current frame, hence 501 below.
  MultiplayerFrame = 500;
  DispatchPackets(0, {Built(joined)});
  EXPECT_EQ(SessionBusy, 0);
  ASSERT_EQ(ConnectionCount, CONNECTIONS + 1);
  EXPECT_EQ(GameConnections[3].id, 40);
  EXPECT_EQ(GameConnections[3].frameCount, 501);
  EXPECT_EQ(CountLines("Newcomer^8 connected (newuser^8)"), 1);
  // Both packets travel in one entry: the first sets the busy state and the second has to clear it
  // again, or the changes refused during an admission would stay refused.
  DispatchPackets(0, {Built(connecting), Built(GuestFailed())});
  EXPECT_EQ(SessionBusy, 0);
  EXPECT_EQ(CountLines("New guest failed to connect"), 1);
}

// A new connection is refused only while a track change runs, which every
// machine knows at the same frames; a machine still loading its world, or
// the host's own mark of a change it has accepted but not yet run, refuses
// nobody (the others would add the guest and this machine would not).
TEST_F(DispatchEdges, ANewConnectionIsRefusedOnlyWhileATrackChangeRuns) {
  struct Case {
    const char* state;
    int running, announced, loading, added;
  };
  const Case cases[] = {
      {"nothing under way", 0, 0, 0, 1},
      {"this machine still loading its world", 0, 0, 1, 1},
      {"the host's mark of an accepted change", 0, 1, 0, 1},
      {"a track change running", 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    StartSession(0, GAME_MENUS, false);
    ResetMessageLines();
    delete CurrentWorld;
    CurrentWorld = new World;
    CurrentWorld->loaderState = c.loading;
    TrackChangeRunning = c.running;
    TrackChangeAnnounced = c.announced;
    DispatchPackets(0, {Built(GuestConnecting())});
    NewConnection joined;
    joined.id = 40;
    snprintf(joined.name, sizeof joined.name, "Newcomer");
    snprintf(joined.userName, sizeof joined.userName, "newuser");
    DispatchPackets(0, {Built(joined)});
    EXPECT_EQ(ConnectionCount, CONNECTIONS + c.added);
    EXPECT_EQ(CountLines("New guest could not connect (loading track)"), 1 - c.added);
    // The admission is over in either case; a refused guest must not leave the session busy.
    EXPECT_EQ(SessionBusy, 0);
    CurrentWorld->loaderState = 0;
    // These are globals, put back so that the next row and the tests that follow don't start
    // inside a track change.
    TrackChangeRunning = TrackChangeAnnounced = 0;
  }
}

// Types 50, 66 and 70 name their player, while 30 and 31 carry only a value and act on the
// sender's own car. The 10 of type 50 is stored as 1000, and the horn value 9 is capped at 5.
TEST_F(DispatchEdges, RacingPacketsReachTheirCars) {
  StartSession(0, GAME_RACING, true);
  MultiplayerFrame = 1000;
  DriverSlot& slot = Slot(1, 0);
  DispatchPackets(1, {Small(50, PlayerId(1, 0), 10, 0), Small(66, PlayerId(1, 0), 3, 0), Small(70, PlayerId(1, 0), 1, 2),
                      Small(30, 9, 0, 0), Small(31, 1, 0, 0)});
  EXPECT_EQ(slot.car->penaltyTime, 1000);
  EXPECT_EQ(slot.car->penaltyState, 3);
  EXPECT_EQ(CountLines("P1^8 : STOP-GO PENALTY"), 1);
  EXPECT_EQ(slot.car->signalBits, 2);
  EXPECT_EQ(slot.car->hornState, 5);
  EXPECT_EQ(slot.car->flashState, 1);
  // State 0 after state 3 means the penalty has been served, so it brings its own message instead
  // of passing silently.
  DispatchPackets(1, {Small(66, PlayerId(1, 0), 0, 0)});
  EXPECT_EQ(slot.car->penaltyState, 0);
  EXPECT_EQ(CountLines("P1^8 : completed stop-go penalty"), 1);

  CarText text;
  // Fills the field with no terminator; the receiver gives up the last of the 64 characters for
  // it, which leaves 63. The packet names no player, and the text goes to every car.
  memset(text.text, 'T', sizeof text.text);
  DispatchPackets(0, {Built(text)});
  for (int i = 0; i < S().slotCount; ++i) EXPECT_EQ(std::string(S().slots[i].car->carText), std::string(63, 'T'));

  // No packet for lap 1 was sent, so both counts go from 0 straight to 2: the packet's lap number
  // is taken over and not added up.
  DispatchPackets(2, {LapOf(2, 6000, 12000)});
  EXPECT_EQ(Slot(2, 0).car->bestLap, 6000);
  EXPECT_EQ(Slot(2, 0).car->lapsConfirmed, 2);
  EXPECT_EQ(Slot(2, 0).car->lapsDone, 2);   // driven elsewhere: its owner's count
  EXPECT_EQ(Slot(2, 0).car->resultTime, 12000);
}

// The owner of a car marks it finished at the line, before the lap packet's
// frame; the result is made at that frame on every machine, once: the laps
// the car drives after its finish change no result, on its owner or on the
// others.
TEST_F(DispatchEdges, AFinishedCarsLaterLapsMakeNoSecondResultOnItsOwnerOrElsewhere) {
  uint32_t folds[2];
  const int machines[2] = {2, 0};   // the car's owner, then another machine
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    StartSession(machines[k], GAME_RACING, true);
    MultiplayerFrame = 1000;
    // With a race length of 2, the first packet below is the finishing lap and laps 3 and 4 come
    // after the finish.
    S().raceLengthCode = 2;
    Car* car = Slot(2, 0).car;
    // Only the owner has its car marked before the packet arrives. The mark must not be taken to
    // mean that the result exists already, or the owner would end with none while the other
    // machine has one.
    if (machines[k] == 2) car->SetFinished();
    DispatchPackets(2, {LapOf(2, 6000, 12000)});
    EXPECT_EQ(S().resultCount, 1);
    DispatchPackets(2, {LapOf(3, 6000, 18000)});
    DispatchPackets(2, {LapOf(4, 6000, 24000)});
    EXPECT_EQ(S().resultCount, 1);
    // Still the time of lap 2; the totals 18000 and 24000 of the later laps must not replace it.
    EXPECT_EQ(S().results[0].totalTime, 12000);
    folds[k] = SessionFold();
  }
  // The two machines reached this point in different ways, so equal folds show that neither the
  // early mark nor the extra laps left a difference in the shared state.
  EXPECT_EQ(folds[0], folds[1]);
}

// A live setup leaves one setup on every machine, whatever fuel each
// believes the car carries: the copies know it only from the owner's last
// wheel-state record.
TEST_F(DispatchEdges, LiveSetupBuildsTheSameSetupWhateverFuelThisMachineBelieves) {
  InitCarClassTable();
  CarSetup built[2];
  for (int k = 0; k < 2; ++k) {
    StartSession(0, GAME_RACING, false);
    DriverSlot& slot = Slot(1, 0);
    snprintf(slot.setup.carName, sizeof slot.setup.carName, "%s", CarNames[0]);
    // The probe is loaded only to read the car's built-in setup, which gives both rounds the same
    // valid starting point. It is released before the real car is added to the race.
    Car probe;
    CarSetup scratch{};
    CarColours colours{};
    ASSERT_TRUE(LoadCar(&probe, CarNames[0], 0, -1, -1, &scratch, -1, &colours, 0, "", 1, "", 0));
    slot.setup.setup = probe.builtInSetups[0].Setup;
    probe.Release();
    ASSERT_TRUE(AddRaceCar(&slot));
    S().RelinkCars();
    // The one difference between the rounds: an empty tank, then 60. The mass is worked out again
    // so that the car really carries it, and a clamp that depended on the car's current mass would
    // then give two different setups.
    slot.car->fuel = k == 0 ? 0.0f : 60.0f;
    slot.car->ApplyMassProperties();
    LiveSetup p;
    p.playerId = (uint8_t)PlayerId(1, 0);
    p.setup = slot.setup.setup;
    p.setup.BrakeTorque = 1.0e7f;   // beyond any range: the build clamps it
    for (AxleSetup& axle : p.setup.Axle) axle.Stiffness = axle.AntiRoll = 1.0e7f;
    DispatchPackets(1, {Built(p)});
    built[k] = slot.setup.setup;
    // Shows that the clamp did act; without this, two setups left unclamped would also compare
    // equal.
    EXPECT_LT(built[k].BrakeTorque, 1.0e7f);
  }
  EXPECT_EQ(built[0].BrakeTorque, built[1].BrakeTorque);
  for (int a = 0; a < 2; ++a) {
    EXPECT_EQ(built[0].Axle[a].Stiffness, built[1].Axle[a].Stiffness) << a;
    EXPECT_EQ(built[0].Axle[a].AntiRoll, built[1].Axle[a].AntiRoll) << a;
  }
  // Compares every byte, which catches fields not named above. The separate checks come first
  // because a failure there says which value differs.
  EXPECT_EQ(memcmp(&built[0], &built[1], sizeof built[0]), 0);
}

// A driver figure is kept as sent whether or not this machine loaded the
// figures (a host without graphics does not): the figure is shared state and
// the key of the driver's setup is made from it.
TEST_F(DispatchEdges, FiguresAreKeptAlikeWhetherOrNotThisMachineLoadedThem) {
  // Humans is global, so it is copied here and put back before the last check. The fold comparison
  // needs only the two stored numbers.
  const HumanSystem saved = Humans;
  uint32_t folds[2];
  for (int loaded = 0; loaded < 2; ++loaded) {
    Humans.loaded = loaded;
    Humans.figureCount = loaded ? 2 : 0;
    StartSession(0, GAME_MENUS, false);
    NewPlayer p;
    // Starting from the driver's present record makes this an update of a known player in which
    // only the figure changes.
    p.info = Slot(2, 0).info;
    p.info.figure = 1;
    DispatchPackets(0, {Built(p)});
    // Neither 1 with no figures loaded nor 255 with two loaded is a valid index on this machine,
    // yet both must be stored as sent. Limiting them to the local count would make the folds
    // differ.
    DispatchPackets(1, {Small(8, PlayerId(1, 0), 1, 0), Small(8, PlayerId(1, 1), 255, 0)});
    EXPECT_EQ(Slot(2, 0).info.figure, 1) << loaded;
    EXPECT_EQ(Slot(1, 0).info.figure, 1) << loaded;
    EXPECT_EQ(Slot(1, 1).info.figure, 255) << loaded;
    folds[loaded] = SessionFold();
  }
  Humans = saved;
  EXPECT_EQ(folds[0], folds[1]);
}

// A racing driver's new controls tag the connection with its control method.
TEST_F(DispatchEdges, UpdatedControlsTagTheConnection) {
  StartSession(0, GAME_RACING, true);
  // Emptied first, so that the tag checked below can only have been set by this packet.
  GameConnections[2].controlTag = nullptr;
  NewPlayer p;
  p.info = Slot(2, 0).info;
  p.info.flags = (uint16_t)((p.info.flags & ~0x1820) | 0x400);   // mouse
  DispatchPackets(0, {Built(p)});   // player records come through the host
  ASSERT_NE(GameConnections[2].controlTag, nullptr);
  EXPECT_STREQ(GameConnections[2].controlTag, "M");
  EXPECT_EQ(Slot(2, 0).info.flags & 0x400, 0x400);
}

// The packet names no player; whose cars leave follows from the sender. The slot itself stays in
// the list and only its car goes, so Slot can still be used here.
TEST_F(DispatchEdges, PitPacketTakesTheSendersHumanCarsOut) {
  StartSession(0, GAME_RACING, true);
  DispatchPackets(2, {Small(18, 0, 0, 0)});
  EXPECT_EQ(Slot(2, 0).car, nullptr);
  EXPECT_NE(Slot(2, 1).car, nullptr);   // its AI driver stays
  EXPECT_NE(Slot(1, 0).car, nullptr);
}

// This machine is guest 1. Positions reach it through connection 0, even those of connection 2's
// car, so a record handed in under any other connection is refused.
TEST_F(DispatchEdges, PositionRecordsGoToRemoteCarsOnlyAndOnlyNewer) {
  StartSession(1, GAME_RACING, true);
  S().stepClock = 200;
  uint8_t record[68] = {};
  // Byte 2 names the player. Byte 10 is a marker: it is 0x5A in the accepted record and 0x11 in
  // the later ones, so the stored copy shows which record was kept.
  record[2] = (uint8_t)PlayerId(2, 0);
  record[10] = 0x5A;
  PositionPacketIn(record, 50, 0, "udp");
  EXPECT_EQ(Slot(2, 0).positionFrame, 50);
  EXPECT_EQ(Slot(2, 0).lastPosPacket[10], 0x5A);
  record[10] = 0x11;
  PositionPacketIn(record, 50, 0, "udp");   // not newer
  // Frame 60 is newer than 50, so only the connection number can be the reason for refusing this
  // one.
  PositionPacketIn(record, 60, 1, "udp");   // from the wrong connection
  EXPECT_EQ(Slot(2, 0).lastPosPacket[10], 0x5A);
  record[2] = (uint8_t)PlayerId(1, 0);   // this guest's own car
  PositionPacketIn(record, 70, 0, "udp");
  EXPECT_EQ(Slot(1, 0).positionFrame, 0);
}

// While a guest is being admitted these changes are refused with their
// action words; the line shows on the sender's own machine only.
TEST_F(DispatchEdges, BusyRefusalsNameTheirAction) {
  CurrentWorld = new World();
  TrackChange track;
  snprintf(track.track, sizeof track.track, "Saltmarsh");
  NewPlayer player;
  player.info.connectionIndex = 0;
  player.info.playerId = PlayerId(0, 0);
  struct Case {
    Bytes packet;
    const char* action;
  } cases[] = {
      {Built(player), "update player"},
      {Built(NameAndPlate()), "change name"},
      {Small(8, PlayerId(0, 0), 0, 0), "change player"},
      {Built(track), "change track"},
      {Small(11, 0, PlayerId(0, 1), 0), "remove player"},
      {Small(14, 1, 0, 0), "set ready"},
      {Small(18, 0, 0, 0), "pit"},
      {Small(27, 10, 0, 0), "change qualifying time"},
      {Small(28, 0, 9, 0), "change laps"},
      {Small(29, 2, 0, 0), "change wind"},
      {Small(52, 9, 0, 0), "change laps"},
      {Built(AllowedCarsSet()), "change info"},
      {Built(HostFlagsSet()), "change info"},
      {Built(Helmet()), "change info"},
      {Built(PitStrategy()), "change info"},
      {Small(71, 1, 11, 0), "change player"},
      {Small(9, 1, 0, 0), "swap side"},
  };
  for (const Case& c : cases) {
    // A new session for each row, with the busy state set after it starts. The lines are reset as
    // well, because several rows share the same action words and their counts would add up.
    StartSession(0, GAME_MENUS, false);
    SessionBusy = 1;
    ResetMessageLines();
    const uint32_t before = SessionFold();
    DispatchPackets(0, {c.packet});
    EXPECT_EQ(SessionFold(), before) << (int)c.packet[0];
    EXPECT_EQ(CountLines(std::string("Can't ") + c.action + " - a player is connecting"), 1) << (int)c.packet[0];
    // The same packet again, now from connection 1. The count must stay at 1, because a second
    // line would mean that this machine reported another's refusal as its own.
    DispatchPackets(1, {c.packet});   // another machine's: no line here
    EXPECT_EQ(CountLines(std::string("Can't ") + c.action + " - a player is connecting"), 1) << (int)c.packet[0];
  }
}

// ---- hostile peers ----

class Hostile : public DispatchTestBase {};

struct HostileCase {
  const char* what;
  int sender;
  int gameState;
  Bytes packet;
  // Guards against a row that passes for the wrong reason: a malformed packet would be skipped
  // whoever sent it. Sent from here, the same bytes must change the fold. With -1 the row makes no
  // such claim.
  int rightful = -1;   // a sender from whom the same packet does change the session
};

// Everything after the type and the id stays zero, which will do here because the packet is to be
// refused for its id. The size has to be at least 2.
Bytes PlayerPacketOf(int type, int id, int size) {
  Bytes b(size, 0);
  b[0] = (uint8_t)type;
  b[1] = (uint8_t)id;
  return b;
}

TEST_F(Hostile, EachForgedPacketIsSkippedAndChangesNothing) {
  const int other = PlayerId(2, 0);   // connection 2's driver; the sender is connection 1
  CarAndSetup car;
  car.playerId = (uint8_t)other;
  snprintf(car.block.carName, sizeof car.block.carName, "%s", "HTC");
  LiveSetup setup;
  setup.playerId = (uint8_t)other;
  NewPlayer player;
  snprintf(player.info.name, sizeof player.info.name, "Extra");
  player.info.connectionIndex = 1;
  player.info.kind = PLAYER_LOCAL_AI;
  player.info.playerId = 90;
  TrackChange track;
  snprintf(track.track, sizeof track.track, "Saltmarsh");
  GridOrder grid;
  grid.count = 255;
  Helmet helmet;
  helmet.playerId = (uint8_t)PlayerId(1, 0);
  NewPlayer badConnection;
  badConnection.info.connectionIndex = 200;
  badConnection.info.playerId = 91;
  // Kept in a variable because the short-player row takes two iterators from it. Calling Built
  // twice there would give iterators into two different vectors.
  const Bytes playerBytes = Built(player);
  LiveSettings brakes;
  brakes.playerId = (uint8_t)PlayerId(1, 0);
  // The sender owns this driver, so the row can be refused only for its value and not for its
  // origin.
  brakes.brakeBalance = 250;
  std::vector<HostileCase> cases = {
      // Host-only types from a guest.
      {"player from a guest", 1, GAME_MENUS, Built(player), 0},
      {"track from a guest", 1, GAME_MENUS, Built(track), 0},
      {"step lag from a guest", 1, GAME_MENUS, Small(12, 50, 0, 0), 0},
      {"grid from a guest", 1, GAME_MENUS, Built(GridOrder())},
      {"new connection from a guest", 1, GAME_MENUS, Built(NewConnection())},
      {"track loaded from a guest", 1, GAME_MENUS, Small(23, 0, 0, 0)},
      {"busy from a guest", 2, GAME_MENUS, Built(GuestConnecting()), 0},
      {"admission end from a guest", 2, GAME_MENUS, Built(GuestFailed())},
      {"sync request from a guest", 1, GAME_MENUS, Built(SyncRequest())},
      {"wind state from a guest", 1, GAME_RACING, Built(WindState())},
      {"packet rate from a guest", 1, GAME_MENUS, Small(42, 2, 0, 0), 0},
      {"laps from a guest", 1, GAME_MENUS, Small(52, 9, 0, 0), 0},
      {"cars from a guest", 1, GAME_MENUS, Built(AllowedCarsSet()), 0},
      {"rules from a guest", 1, GAME_MENUS, Built(HostFlagsSet())},
      {"removal from a guest", 1, GAME_MENUS, Small(63, 12, 0, 0)},
      {"skin flags from a guest", 1, GAME_MENUS, Small(72, 0, 1, 0), 0},
      {"car text from a guest", 1, GAME_RACING, Built(CarText())},
      // Owner types naming another connection's player.
      {"car of another", 1, GAME_MENUS, Built(car)},
      {"live setup of another", 1, GAME_RACING, Built(setup), 2},
      {"figure of another", 1, GAME_MENUS, Small(8, other, 0, 0)},
      {"flags of another", 1, GAME_MENUS, Small(26, other, 0xFF, 0xFF), 2},
      {"split of another", 1, GAME_RACING, PlayerPacketOf(38, other, 8), 2},
      {"lap of another", 1, GAME_RACING, PlayerPacketOf(39, other, 12)},
      {"penalty seconds of another", 1, GAME_RACING, Small(50, other, 30, 0), 2},
      {"helmet of another", 1, GAME_MENUS, PlayerPacketOf(55, other, 24)},
      {"pit strategy of another", 1, GAME_MENUS, PlayerPacketOf(56, other, 8)},
      {"pit stop of another", 1, GAME_RACING, Small(60, other, 1, 0), 2},
      {"penalty of another", 1, GAME_RACING, Small(66, other, 1, 0), 2},
      {"brakes of another", 1, GAME_RACING, PlayerPacketOf(69, other, 16)},
      {"signals of another", 1, GAME_RACING, Small(70, other, 1, 3), 2},
      // Player list changes of another connection's players.
      {"guest removes another's player", 1, GAME_MENUS, Small(11, 0, other, 0), 2},
      {"guest swaps with another's player", 1, GAME_MENUS, Small(11, 1, PlayerId(1, 0), other), 0},
      // Rules only the host relaxes.
      {"qualifying from a guest", 1, GAME_MENUS, Small(27, 10, 0, 0), 0},
      {"race length from a guest", 1, GAME_MENUS, Small(28, 0, 9, 0)},
      {"wind from a guest", 1, GAME_MENUS, Small(29, 2, 0, 0), 0},
      // Short packets and counts.
      {"short step lag", 0, GAME_MENUS, {12, 50}},
      {"short player", 0, GAME_MENUS, Bytes(playerBytes.begin(), playerBytes.begin() + 40)},
      {"grid count 255", 0, GAME_MENUS, Built(grid)},
      {"connection index 200", 0, GAME_MENUS, Built(badConnection)},
      {"penalty kind 255", 0, GAME_RACING, Small(66, PlayerId(1, 0), 255, 0)},
      {"setup sent to connection 255", 1, GAME_MENUS, Small(35, 255, 0, 0)},
      {"take-over of connection 255", 1, GAME_RACING, Small(71, 1, 255, 0)},
      {"brake balance 250", 1, GAME_RACING, Built(brakes)},
      {"removal of an unknown id", 0, GAME_MENUS, Small(63, 255, 0, 0)},
  };
  for (const HostileCase& c : cases) {
    // Each row gets a fresh session on the host, with cars only when the row is not in the menus,
    // so a packet that did get through could not hide or cause a failure in a later row.
    StartSession(0, c.gameState, c.gameState != GAME_MENUS);
    MultiplayerFrame = 1000;
    const uint32_t before = SessionFold();
    DispatchPackets(c.sender, {c.packet});
    EXPECT_EQ(SessionFold(), before) << c.what;
    EXPECT_TRUE(TextsTerminated()) << c.what;
    if (c.rightful < 0) continue;
    // The first dispatch left the fold as it was, so the value taken before it still serves as the
    // reference here.
    DispatchPackets(c.rightful, {c.packet});
    EXPECT_NE(SessionFold(), before) << c.what << ": not even from " << c.rightful;
  }
}

// The places carry over from step to step. The swap puts connection 2's driver at place 2 and
// connection 1's first at place 4. The removal closes the gap, leaving connection 1's second
// driver at 2 and its first at 3, and the guest's own swap turns these two round.
TEST_F(Hostile, TheHostChangesAnyPlayersList) {
  const int other = PlayerId(2, 0);
  DispatchPackets(0, {Small(11, 1, PlayerId(1, 0), other)});
  EXPECT_EQ(S().slots[2].info.playerId, other);
  DispatchPackets(0, {Small(11, 0, other, 0)});
  EXPECT_EQ(S().FindSlotByPlayerId(other), nullptr);
  DispatchPackets(1, {Small(11, 1, PlayerId(1, 0), PlayerId(1, 1))});   // a guest swaps its own
  EXPECT_EQ(S().slots[2].info.playerId, PlayerId(1, 0));
  EXPECT_EQ(S().slots[3].info.playerId, PlayerId(1, 1));
}

// The counterpart of the hostile table, where the same two packets from the same guest are
// skipped. Here flag 0x2 is set, and both act.
TEST_F(Hostile, AGuestsRulePacketsActWhileGuestsMayChoose) {
  ActiveHostFlags = 0x2;
  DispatchPackets(1, {Small(27, 10, 0, 0), Small(29, 2, 0, 0)});
  EXPECT_EQ(RaceQualifyMinutes, 10);
  EXPECT_EQ(RaceWind, 2);
}

// While a race runs its length is the host's, even where guests may choose.
TEST_F(Hostile, AGuestsQualifyingTimeWaitsForTheLobby) {
  ActiveHostFlags = 0x2;
  StartSession(0, GAME_RACING, true);
  const int before = RaceQualifyMinutes;
  // Five more than the present value, so that a packet taken by mistake is sure to show. The host
  // then sends the same bytes, which proves that the value itself is acceptable.
  DispatchPackets(1, {Small(27, (uint8_t)(before + 5), 0, 0)});
  EXPECT_EQ(RaceQualifyMinutes, before);
  DispatchPackets(0, {Small(27, (uint8_t)(before + 5), 0, 0)});
  EXPECT_EQ(RaceQualifyMinutes, before + 5);
}

// The two kinds of bad name end differently. A helmet falls back to DEFAULT with its exists mark
// cleared, while a track change is dropped as a whole, since an accepted one to another track
// would have emptied the slot list.
TEST_F(Hostile, TextsAreTerminatedAndUnsafeSkinNamesBecomeDefault) {
  Helmet helmet;
  helmet.playerId = (uint8_t)PlayerId(1, 0);
  helmet.exists = 1;
  memcpy(helmet.name, "..\\x", 4);
  DispatchPackets(1, {Built(helmet)});
  EXPECT_STREQ(Slot(1, 0).info.helmetName, "DEFAULT");
  EXPECT_EQ(Slot(1, 0).info.helmetExists, 0);

  // All 16 characters are filled, so the receiver keeps 15 and uses the last for the terminator.
  memset(helmet.name, 'H', sizeof helmet.name);   // no terminator
  DispatchPackets(1, {Built(helmet)});
  EXPECT_EQ(std::string(Slot(1, 0).info.helmetName), std::string(15, 'H'));

  TrackChange track;
  snprintf(track.track, sizeof track.track, "..\\..\\etc");
  DispatchPackets(0, {Built(track)});
  EXPECT_STREQ(RaceTrackName, "Elmsworth");   // an unsafe track change is skipped
  EXPECT_EQ(S().slotCount, 6);
  EXPECT_TRUE(TextsTerminated());
}

// The good packet before the bad length still counts, so StepLag becomes 20. The bytes after it
// look like a step lag of 90, below the cap of 100; reading on in spite of the length would show
// as 90.
TEST_F(Hostile, ALengthThatRunsPastTheEntryEndsTheWalk) {
  Bytes entry = Entry({Small(12, 20, 0, 0)});
  entry.push_back(40);   // claims 40 bytes, 4 follow
  entry.insert(entry.end(), {12, 90, 0, 0});
  Dispatch(0, entry);
  EXPECT_EQ(StepLag, 20);
}

// Three attempts by the same guest: a car type that is not allowed, an allowed one with a wrong
// proof, and the same one with the proof the host expects. The kick mark is cleared in between, so
// each attempt has to set it anew, and the last must leave it at 0 and store the car's name.
TEST_F(Hostile, TheHostKicksAGuestWhoseCarIsUnknownOrModified) {
  CarAndSetup p;
  p.playerId = (uint8_t)PlayerId(1, 0);
  snprintf(p.block.carName, sizeof p.block.carName, "%s", CarNames[5]);
  DispatchPackets(1, {Built(p)});   // car type 5 was never allowed here
  EXPECT_EQ(GameConnections[1].kick, 1);
  EXPECT_EQ(CountLines("Unknown car - player disconnected"), 1);

  GameConnections[1].kick = 0;
  snprintf(p.block.carName, sizeof p.block.carName, "%s", CarNames[1]);
  p.proof = 0x12345678u;   // not the proof of the built-in data
  DispatchPackets(1, {Built(p)});
  EXPECT_EQ(GameConnections[1].kick, 1);
  EXPECT_EQ(CountLines("Modified car - player disconnected"), 1);

  GameConnections[1].kick = 0;
  p.proof = CarDataProof(1, 0);   // the value this guest was sent (none: 0)
  DispatchPackets(1, {Built(p)});
  EXPECT_EQ(GameConnections[1].kick, 0);
  EXPECT_STREQ(Slot(1, 0).setup.carName, CarNames[1]);
}

}  // namespace
