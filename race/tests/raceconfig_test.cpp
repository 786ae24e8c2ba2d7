// The race configuration file data\misc\cfg.rac.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cartables.h"
#include "race/tests/racetest.h"
#include "world/world.h"

namespace {

// Saves a three-driver race setup to disk, loads it back and checks the result byte by byte and
// field by field. Most tests start from the same filled session and save it, then change the
// stored bytes, the saved drivers or the current player before loading into a fresh session. A
// load is judged against global state as well as the file: the current world's limits and the
// configured map name. The refusal test also checks the message box text and how much of the
// session was filled before the load stopped.
typedef std::vector<unsigned char> Bytes;

class RaceConfigTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    std::filesystem::create_directories("data/misc");
    world_ = new World();
    // These counts are the limits the load checks against: configuration 2 is accepted while 0 and
    // 4 are refused, and lighting 1 is accepted while 2 is refused.
    world_->configCount = 3;
    world_->configs = new TrackConfig[3];
    world_->lightSchemeCount = 2;
    CurrentWorld = world_;
    // Differs in case from the "ashgrove" that FillSession stores, and the load still accepts it,
    // so the track comparison ignores case.
    snprintf(Config.mapName, sizeof Config.mapName, "Ashgrove");
  }
  void TearDown() override {
    // Cleared before the delete so that the global never points at a freed world.
    CurrentWorld = nullptr;
    delete world_;
    RaceTest::TearDown();
  }

  // A setup of three drivers, this machine's human in the middle.
  static void FillSession(RaceSession* session) {
    session->qualifyMinutes = 10;
    // Entry 1 is left alone and shows up as the 0 between 7 and 9 in the header bytes checked by
    // the round trip.
    session->storedOptions[0] = 7;
    session->storedOptions[2] = 9;
    session->raceLengthCode = 12;
    session->skillLevel = 3;
    session->windSetting = 2;
    snprintf(session->trackName, sizeof session->trackName, "ashgrove");
    session->config = 2;
    session->reversed = 1;
    session->lighting = 1;
    PlayerInfo ai1, human, ai2;
    char field[32] = {};
    strcpy(field, "AI 1");
    ai1.MakeAi(field, 0);
    human.MakeLocal();
    strcpy(field, "AI 2");
    ai2.MakeAi(field, 1);
    // Distinct and not 0, so each slot can be found by its id; the tests rely on these numbers.
    ai1.playerId = 4;
    human.playerId = 5;
    ai2.playerId = 6;
    for (const PlayerInfo* info : {&ai1, &human, &ai2}) {
      DriverSlot* slot = session->AddSlot(*info);
      // AddSlot has already raised slotCount here, so the slots use 1, 2 and 3: the human in slot
      // 1 gets CarNames[2], a RearWing of 6 and a BrakeTorque of 902.
      snprintf(slot->setup.carName, 32, "%s", CarNames[session->slotCount]);
      snprintf(slot->setup.colours.name, 16, "scheme%d", session->slotCount);
      for (Colour& c : slot->setup.colours.body) c = {20, 40, 60, 0};
      for (Colour& c : slot->setup.colours.wheels) c = {30, 50, 70, 1};
      slot->setup.setup.RearWing = (uint8_t)(session->slotCount * 3);
      slot->setup.setup.BrakeTorque = 900.0f + (float)session->slotCount;
    }
    // Must be the index of the human, who is added second.
    session->localSlot = 1;
  }

  std::string Shown() const { return PendingMessageBox.text; }

  int Load(RaceSession* session) {
    // Emptied first, so that Shown() can only return a message from this load.
    PendingMessageBox = {};
    return session->LoadConfig("data\\misc\\cfg.rac", nullptr);
  }

  // Kept apart from CurrentWorld, which Refusals sets to null; TearDown can still delete the
  // world.
  World* world_ = nullptr;
};

TEST_F(RaceConfigTest, ARoundTripIsByteForByte) {
  RaceSession saved;
  FillSession(&saved);
  ASSERT_TRUE(saved.SaveConfig("data\\misc\\cfg.rac", nullptr));
  Bytes first = ReadWholeFile("data/misc/cfg.rac");
  // A header of 56 bytes and 260 for each driver: 836 in all.
  ASSERT_EQ(first.size(), 56u + 3 * 260u);
  EXPECT_EQ(std::string(first.begin(), first.begin() + 6), "ZVRGSC");
  EXPECT_EQ(first[7], 250);
  const Bytes head = {10, 7, 0, 9, 12, 3, 2, 0};
  EXPECT_EQ(Bytes(first.begin() + 8, first.begin() + 16), head);
  // Offsets 48 to 55: configuration, reversed, lighting, slot count, local index, two zeros and
  // the format number.
  EXPECT_EQ(Bytes(first.begin() + 48, first.begin() + 56), (Bytes{2, 1, 1, 3, 1, 0, 0, 6}));
  EXPECT_FALSE(std::filesystem::exists("data/misc/cfg.rac.tmp~"));

  RaceSession loaded;
  ASSERT_TRUE(Load(&loaded)) << Shown();
  EXPECT_EQ(loaded.slotCount, 3);
  EXPECT_EQ(loaded.localSlot, 1);
  EXPECT_EQ(loaded.started, 1);
  EXPECT_EQ(world_->config, 2);
  // Saving what was loaded must give the same file, so a field lost or altered on the way in shows
  // up here even if no check names it.
  ASSERT_TRUE(loaded.SaveConfig("data\\misc\\cfg.rac", nullptr));
  EXPECT_EQ(ReadWholeFile("data/misc/cfg.rac"), first);
}

TEST_F(RaceConfigTest, TheStoredLocalHumanTakesTheCurrentPlayer) {
  RaceSession saved;
  FillSession(&saved);
  ASSERT_TRUE(saved.SaveConfig("data\\misc\\cfg.rac", nullptr));
  // The name and the fuel change after the save, so finding them in the loaded slot proves they
  // came from the current player and not from the file.
  strcpy(LocalPlayer.name, "Newcomer");
  Config.fuelStart = 77;
  RaceSession loaded;
  ASSERT_TRUE(Load(&loaded));
  EXPECT_STREQ(loaded.slots[1].info.name, "Newcomer");
  EXPECT_EQ(loaded.slots[1].info.pitOptions[0], 77);
  EXPECT_STREQ(loaded.slots[0].info.name, "AI 1");   // AI drivers as stored
  EXPECT_STREQ(loaded.slots[1].setup.carName, CarNames[2]);
  // Its id stays: the car it sends comes back to the slot under that id.
  EXPECT_EQ(loaded.slots[1].info.playerId, 5);
  EXPECT_EQ(loaded.FindSlotByPlayerId(5), &loaded.slots[1]);
}

// A file written while the player's id was lost (0), or with two drivers
// under one id: each driver is found by an id of its own.
TEST_F(RaceConfigTest, ADriverWithoutAnIdOfItsOwnTakesAFreeOne) {
  RaceSession saved;
  FillSession(&saved);
  saved.slots[1].info.playerId = 0;
  saved.slots[2].info.playerId = 4;
  ASSERT_TRUE(saved.SaveConfig("data\\misc\\cfg.rac", nullptr));
  RaceSession loaded;
  ASSERT_TRUE(Load(&loaded)) << Shown();
  ASSERT_EQ(loaded.slotCount, 3);
  // The first driver to hold id 4 keeps it; the later one has to change.
  EXPECT_EQ(loaded.slots[0].info.playerId, 4);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(loaded.slots[i].info.playerId, 0) << i;
    // Comparing addresses also proves the ids unique: with a shared id, one lookup would return
    // the other driver's slot.
    EXPECT_EQ(loaded.FindSlotByPlayerId(loaded.slots[i].info.playerId), &loaded.slots[i]) << i;
  }
}

TEST_F(RaceConfigTest, Refusals) {
  RaceSession saved;
  FillSession(&saved);
  ASSERT_TRUE(saved.SaveConfig("data\\misc\\cfg.rac", nullptr));
  const Bytes good = ReadWholeFile("data/misc/cfg.rac");
  // Each case overwrites the single byte at file offset "at" in a good file, so the message can be
  // traced to that byte.
  struct Case {
    const char* what;
    size_t at;
    unsigned char value;
    const char* shown;
  } cases[] = {
      {"an older version", 7, 249, "Race load : wrong version"},
      {"configuration 0", 48, 0, "Race load : config oob"},
      {"a configuration past the count", 48, 4, "Race load : config oob"},
      {"reversed 2", 49, 2, "Corrupted file"},
      {"a lighting index equal to the count", 50, 2, "Race load : lighting oob"},
      {"30 slots", 51, 30, "Corrupted file"},
      {"a local index past the slots", 52, 3, "Corrupted file"},
      {"another format", 55, 5, "Race load : wrong version"},
      {"a slot kind past 3", 56 + 260 + 33, 4, "Corrupted file"},
  };
  for (const Case& c : cases) {
    Bytes bytes = good;
    bytes[c.at] = c.value;
    WriteWholeFile("data/misc/cfg.rac", bytes);
    RaceSession loaded;
    EXPECT_FALSE(Load(&loaded)) << c.what;
    EXPECT_EQ(Shown(), c.shown) << c.what;
    EXPECT_EQ(loaded.started, 0) << c.what;
    // Allows one slot because the bad slot kind is met only after the first driver was read.
    EXPECT_LE(loaded.slotCount, 1) << c.what;
  }

  Bytes bytes = good;
  bytes[50] = 1;   // one less than the count: accepted
  WriteWholeFile("data/misc/cfg.rac", bytes);
  RaceSession accepted;
  EXPECT_TRUE(Load(&accepted)) << Shown();

  // Leaves 736 bytes. The third record starts at 576, so 160 of its 260 bytes remain and only two
  // drivers are complete.
  WriteWholeFile("data/misc/cfg.rac", Bytes(good.begin(), good.end() - 100));   // cut short
  RaceSession cut;
  EXPECT_FALSE(Load(&cut));
  EXPECT_EQ(Shown(), "Corrupted file");
  EXPECT_EQ(cut.slotCount, 2);

  // Cut inside the third slot with the local index on it: the index stays
  // on a slot that was read.
  Bytes lastLocal(good.begin(), good.end() - 100);
  lastLocal[52] = 2;
  WriteWholeFile("data/misc/cfg.rac", lastLocal);
  RaceSession cutLocal;
  EXPECT_FALSE(Load(&cutLocal));
  EXPECT_EQ(cutLocal.slotCount, 2);
  EXPECT_EQ(cutLocal.localSlot, 1);

  // Cut after the track name: the bytes past the end (-1) are not taken as
  // configuration, direction or lighting.
  WriteWholeFile("data/misc/cfg.rac", Bytes(good.begin(), good.begin() + 48));
  RaceSession head;
  EXPECT_FALSE(Load(&head));
  EXPECT_EQ(Shown(), "Corrupted file");
  EXPECT_EQ(head.config, 0);
  EXPECT_EQ(head.reversed, 0);
  EXPECT_EQ(head.lighting, 0);

  // No slots and a stray local index: none is named.
  Bytes empty(good.begin(), good.begin() + 56);
  // With no drivers the index 7 is reset to 0 and the load succeeds, whereas index 3 with three
  // drivers is refused above.
  empty[51] = 0;
  empty[52] = 7;
  WriteWholeFile("data/misc/cfg.rac", empty);
  RaceSession noSlots;
  EXPECT_TRUE(Load(&noSlots)) << Shown();
  EXPECT_EQ(noSlots.localSlot, 0);

  // The good file is put back so that the map name alone causes the refusal, which comes before
  // any driver is read.
  WriteWholeFile("data/misc/cfg.rac", good);
  snprintf(Config.mapName, sizeof Config.mapName, "Bramwell");
  RaceSession other;
  EXPECT_FALSE(Load(&other));
  EXPECT_EQ(Shown(), "Race load : wrong track");
  EXPECT_EQ(other.slotCount, 0);

  // The map name is still the wrong one, so this message shows that the missing world is checked
  // before the track name.
  CurrentWorld = nullptr;
  RaceSession none;
  EXPECT_FALSE(Load(&none));
  EXPECT_EQ(Shown(), "Race load : no track");
}

}  // namespace
