// The kit's fixtures are files the program's own readers take whole: each
// is read back by the reader it stands for (they seed those readers'
// fuzzing, so a fixture a reader refuses would seed nothing).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/app.h"
#include "core/colours.h"
#include "core/crc.h"
#include "core/fixedmath.h"
#include "core/texts.h"
#include "graphics/ddsfile.h"
#include "graphics/font.h"
#include "net/bans.h"
#include "net/framing.h"
#include "net/insimpackets.h"
#include "net/packetbundle.h"
#include "race/pospacket.h"
#include "race/ainames.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/fixtures.h"
#include "tools/testing/testutil.h"
#include "world/world.h"

namespace {

TEST(KitFixtures, EachFixtureIsReadWholeByItsReader) {
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteFixtures(folder.path(), &error), 1) << error;
  const std::string data = folder.path() + "/data/";

  ClearBans();
  LoadBans();
  EXPECT_EQ(BanTables.addressCount, 2);
  EXPECT_EQ(BanTables.nameCount, 2);
  ClearBans();

  memset(AiNameTable, 0, sizeof AiNameTable);
  LoadAiNames("data\\misc\\drv.nam");
  EXPECT_STREQ(AiNameTable[0].name, "AI 1");
  memset(QuickMessages, 0, sizeof QuickMessages);
  LoadQuickMessages("data\\misc\\fkeys.msg");
  for (int i = 0; i < QUICK_MESSAGE_COUNT; ++i) EXPECT_STREQ(QuickMessages[i], BuiltInQuickMessages[i]) << i;

  for (const char* name : {"fixture_dxt1.dds", "fixture_dxt3.dds", "fixture_cube.dds"}) {
    const std::vector<unsigned char> bytes = ReadWholeFile(data + "dds/" + name);
    DdsImage image;
    EXPECT_EQ(ReadDds(bytes.data(), bytes.size(), &image), 1) << name;
  }
  EXPECT_TRUE(std::filesystem::exists(data + "misc/cfg.rac"));

  const std::string font = data + "abc/small.abc";
  EXPECT_LT(std::filesystem::file_size(font), 64u * 1024u);
  EXPECT_EQ(LoadFont(font.c_str()), 1);
  FreeFont();

  // The small track loads through every state of the loader, as a track of
  // the program's (under a name the track table knows).
  EXPECT_LT(std::filesystem::file_size(data + "wld/Fixture.wld"), 256u * 1024u);
  std::filesystem::copy_file(data + "wld/Fixture.wld", data + "wld/Ashgrove.wld");
  BuildTrigTables();
  ResetIdentityFrame();
  BuildCrcTable();
  ResetTranslations();
  InitNamedColours();
  const int savedMode = RunMode;
  RunMode = RUN_HOST_INVISIBLE;
  World* world = new World;
  ASSERT_EQ(world->Open("Ashgrove", "As", 1, 0, 1, 0, 0), 1);
  for (int calls = 0; calls < 100000 && !world->LoadStep(); ++calls) {
  }
  EXPECT_FALSE(world->refused);
  EXPECT_GT(world->configCount, 0);
  EXPECT_GT(world->objectCount, 0);
  delete world;
  RunMode = savedMode;

  // The network messages: the bundle frame carries the game packets that
  // fit one, each whole; the InSim packets read back as what they are.
  const std::string packets = data + "packets/";
  const std::vector<unsigned char> bundle = ReadWholeFile(packets + "frames/bundle.bin");
  ASSERT_GT(bundle.size(), (size_t)BUNDLE_HEADER_BYTES);
  EXPECT_EQ(bundle[0], bundle.size() - 1);
  EXPECT_EQ(bundle[1], FT_BUNDLE);
  std::vector<std::vector<unsigned char>> carried;
  for (size_t at = BUNDLE_HEADER_BYTES; at < bundle.size() && at + 1 + bundle[at] <= bundle.size();
       at += 1 + bundle[at])
    carried.emplace_back(bundle.begin() + (long)at + 1, bundle.begin() + (long)at + 1 + bundle[at]);
  ASSERT_EQ(carried.size(), 3u);
  EXPECT_EQ(carried[0], ReadWholeFile(packets + "game/player.bin"));
  EXPECT_EQ(carried[2], ReadWholeFile(packets + "game/sync.bin"));
  const std::vector<unsigned char> isi = ReadWholeFile(packets + "insim/isi.bin");
  InSimPacket::Isi read;
  ASSERT_TRUE(InSimPacket::Read(isi.data(), (int)isi.size(), &read));
  EXPECT_TRUE(InSimPacket::TagIs(isi.data(), "ISI"));
  EXPECT_EQ(ReadWholeFile(packets + "positions/two.bin").size(), 2u * PosPacket::SIZE);
}

}  // namespace
