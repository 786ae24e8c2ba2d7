// Small files of every kind the program reads that the default data folder
// does not hold (or holds only large): the starting inputs of the file
// readers' fuzzing and of tests that want a small file of a kind.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/config.h"
#include "core/fixedmath.h"
#include "graphics/ddsfile.h"
#include "net/bans.h"
#include "platform/graphicsdevice.h"
#include "race/ainames.h"
#include "race/gamestate.h"
#include "race/racesession.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/fixtures.h"
#include "tools/datakit/fontwriter.h"
#include "tools/datakit/worldwriter.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

// The program's own writers name their files from the working folder.
class InFolder {
 public:
  explicit InFolder(const fs::path& root) {
    std::error_code ec;
    previous_ = fs::current_path(ec);
    entered_ = !ec && chdir(root.c_str()) == 0;
  }
  ~InFolder() {
    if (entered_ && chdir(previous_.c_str()) != 0) perror("zvr-datakit: chdir");
  }
  bool entered() const { return entered_; }

 private:
  fs::path previous_;
  bool entered_ = false;
};

int Fail(std::string* error, const std::string& what) {
  if (error) *error = "could not write the fixture " + what;
  return 0;
}

// Bans of both kinds, a race of three drivers, the AI names and the quick
// messages, through the program's own writers.
int WriteMiscFixtures(std::string* error) {
  BanTableSet savedBans = BanTables;
  ClearBans();
  BanAddress(0x0A000001u, 1);
  BanAddress(0xC0A80102u, 2);
  BanName("Banned Driver", 3);
  BanName("Another", 1);
  const int bans = SaveBans();
  BanTables = savedBans;
  if (!bans) return Fail(error, "data/misc/bans.ban");

  RaceSession* saved = CurrentRaceSession;
  RaceSession* session = new RaceSession();
  snprintf(session->trackName, sizeof session->trackName, "%s", "Ashgrove");
  session->config = 1;
  session->raceLengthCode = 5;
  for (int i = 0; i < 3; ++i) {
    PlayerInfo info = {};
    snprintf(info.name, sizeof info.name, "Driver %c", 'A' + i);
    memcpy(info.plate, info.name, 8);
    info.kind = i == 0 ? PLAYER_LOCAL_HUMAN : PLAYER_LOCAL_AI;
    info.flags = i == 0 ? 0 : PLAYER_AI_FLAGS;
    info.playerId = (uint8_t)(i + 1);
    session->AddSlot(info);
  }
  const int race = session->SaveConfig("data\\misc\\cfg.rac", nullptr);
  delete session;
  CurrentRaceSession = saved;
  if (!race) return Fail(error, "data/misc/cfg.rac");

  ResetAiNames();
  if (!SaveAiNames("data\\misc\\drv.nam")) return Fail(error, "data/misc/drv.nam");
  for (int i = 0; i < QUICK_MESSAGE_COUNT; ++i)
    snprintf(QuickMessages[i], QUICK_MESSAGE_BYTES, "%s", BuiltInQuickMessages[i]);
  if (!SaveQuickMessages("data\\misc\\fkeys.msg")) return Fail(error, "data/misc/fkeys.msg");
  return 1;
}

// Pre-converted texture copies of each form: a plain DXT1 and DXT3 with
// their mip levels, and a small uncompressed cube.
int WriteDdsFixtures(const fs::path& folder, std::string* error) {
  std::vector<uint8_t> rgba(16 * 16 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = (uint8_t)(i * 37 + (i >> 6) * 11);
  const struct {
    const char* name;
    int side, cube;
    uint32_t format;
  } files[] = {{"fixture_dxt1.dds", 16, 0, FMT_DXT1},
               {"fixture_dxt3.dds", 8, 0, FMT_DXT3},
               {"fixture_cube.dds", 4, 1, FMT_A8R8G8B8}};
  for (const auto& f : files)
    if (!WriteDdsPicture((folder / f.name).string(), f.side, rgba.data(), f.cube, f.format, 0))
      return Fail(error, std::string("data/dds/") + f.name);
  return 1;
}

// A font of a handful of glyphs and one code-page table: the reader's every
// record in a file of a few kilobytes.
int WriteSmallFont(const fs::path& path, std::string* error) {
  const FontSource full = MakeDefaultFont();
  FontSource small;
  for (int g : {0, 33, 34, 65, 66, 97, 120})
    if (g < FONT_GLYPHS) small.glyphs[(size_t)g] = full.glyphs[(size_t)g];
  if (!full.tables.empty()) small.tables.push_back(full.tables.front());
  if (!WriteFontFile(path.string(), small)) return Fail(error, "data/abc/small.abc");
  return 1;
}

}  // namespace

int WriteFixtures(const std::string& root, std::string* error) {
  const fs::path data = fs::path(root) / "data";
  std::error_code ec;
  for (const char* sub : {"misc", "dds", "wld", "abc"}) fs::create_directories(data / sub, ec);
  {
    InFolder in(root);
    if (!in.entered()) return Fail(error, root);
    if (!WriteMiscFixtures(error)) return 0;
  }
  if (!WriteDdsFixtures(data / "dds", error)) return 0;
  if (!WriteSmallFont(data / "abc" / "small.abc", error)) return 0;
  // A small track: the fixture world of every object type, no lighting file.
  BuildTrigTables();
  World* saved = CurrentWorld;
  World* world = new World;
  BuildFixtureWorld(world, 0);
  const int written = WriteWorldFiles(data.string(), "Fixture", *world, 250, 0);
  delete world;
  CurrentWorld = saved;
  if (!written) return Fail(error, "data/wld/Fixture.wld");
  return 1;
}
