// The kit's recorded replays: AI drivers race on the default track in a
// headless race view, and the program's own recorder writes the race as it
// runs; kept under the name the race's automatic save gives the race. Three
// drivers offline make the single-player replay; two driving for a host with
// no guests make the multiplayer replay.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/settingslinks.h"
#include "core/app.h"
#include "core/cartables.h"
#include "core/config.h"
#include "core/crc.h"
#include "core/fixedmath.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/response.h"
#include "core/texts.h"
#include "core/colours.h"
#include "net/dispatch.h"
#include "net/mpframe.h"
#include "net/positions.h"
#include "net/transport.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "race/ainames.h"
#include "race/raceinterface.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "race/raceservices.h"
#include "race/raceview.h"
#include "race/mpreplay.h"
#include "race/spr.h"
#include "tools/datakit/cardefinitionwriter.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/kitcars.h"
#include "tools/datakit/worldwriter.h"
#include "ui/pages.h"
#include "vehicle/carclass.h"
#include "vehicle/griptables.h"
#include "vehicle/vehicleglobals.h"
#include "world/world.h"

namespace {

namespace fs = std::filesystem;

constexpr int KIT_REPLAY_DRIVERS = 3;
constexpr int KIT_REPLAY_LAPS = 2;
constexpr int KIT_REPLAY_CAR = 0;   // the kit's first saloon

Page* HostStep(Page* page) {
  if (CurrentRaceView && CurrentRaceView->HostPage == page) RaceView::Step(CurrentRaceView);
  return page;
}

int HostInput(Page*, int, void*) { return 0; }

// A folder beside the data folder, removed with everything in it.
struct StagingRoot {
  fs::path path;
  explicit StagingRoot(const std::string& root) {
    std::string pattern = root + "/.zvr-kitreplay.XXXXXX";
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~StagingRoot() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// The host a session starts as once the host screen closes online: the
// connection list of this machine alone, its own connection, the cars and
// flags of the host's rules and the session's frame delay. The kit's host
// is this machine as its transport makes a host, whatever the process was
// before (a guest's session leaves the flag clear), and it is a local host,
// never listed: the master link's upkeep would otherwise step the shared
// generator the drivers read at the start on a schedule carried over from
// earlier sessions, and the race would run differently with each.
void StartHostedSession() {
  // The ids a program run has handed out lately, as at its start.
  ClearUsedIds();
  MultiplayerHostFlag = 1;
  Config.connToMaster = 0;
  SetMultiplayerActive(1);
  SetAllowedCars((uint32_t)Config.mpRules, (uint32_t)Config.mpFlags);
  NewRaceObject(0, 1);
  PacketsPerSecond = Config.packsPerSec;
  FrameDelay = 50;
}

void EndHostedSession() {
  ResetMultiplayerState(1, 0);
  SetMultiplayerActive(0);
}

// Everything the recording changes outside its data folder comes back: the
// working folder, the car blocks, the world, the session, the race globals.
class RecordingScope {
 public:
  explicit RecordingScope(const fs::path& root) {
    std::error_code ec;
    previous_ = fs::current_path(ec);
    entered_ = !ec && chdir(root.c_str()) == 0;
    savedSkip_ = SkipDrawing;
    savedRunMode_ = RunMode;
    savedLaps_ = RaceLaps;
    savedQualify_ = RaceQualifyMinutes;
    savedWind_ = RaceWind;
    savedHostFlag_ = MultiplayerHostFlag;
  }
  ~RecordingScope() {
    // A view still open is torn down as its host would.
    if (CurrentRaceView && CurrentRaceView->HostPage == &host) {
      RaceView::Stop(CurrentRaceView);
      host.Step(&host);
    }
    ResetSprState();
    if (hosted) {
      MprStop();
      EndHostedSession();
    }
    if (CurrentRaceSession) {
      CurrentRaceSession->ReleaseCars();
      delete CurrentRaceSession;
      CurrentRaceSession = nullptr;
    }
    SessionType = 0;
    GameState = GAME_MENUS;
    if (world) {
      CurrentWorld = world;
      delete world;
    }
    CurrentWorld = nullptr;
    FreeKitBodyObjects();
    KitCarDefinitionBlocks = nullptr;
    SkipDrawing = savedSkip_;
    RunMode = savedRunMode_;
    RaceLaps = savedLaps_;
    RaceQualifyMinutes = savedQualify_;
    RaceWind = savedWind_;
    MultiplayerHostFlag = savedHostFlag_;
    if (entered_ && chdir(previous_.c_str()) != 0) perror("zvr-datakit: chdir");
  }
  bool entered() const { return entered_; }

  World* world = nullptr;
  Page host = {};   // the race view's host page
  bool hosted = false;   // the race ran in a session this machine hosted

 private:
  fs::path previous_;
  bool entered_ = false;
  int savedSkip_ = 0, savedRunMode_ = 0;
  int savedLaps_ = 0, savedQualify_ = 0, savedWind_ = 0;
  int savedHostFlag_ = 0;
};

// The program's start-up tables that a race needs, as the program builds them.
void StartUpTables() {
  BuildTrigTables();
  ResetIdentityFrame();
  ResetTranslations();
  BuildCrcTable();
  LinkSettings();
  SetConfigDefaults();
  ResetPlayerProfile();
  ResetMessageLines();
  ResetVehicleGlobals();
  ResetRaceGlobals();
  InitCarClassTable();
  BuildResponseTables();
  InitGripTable();
  InitNamedColours();
  ResetAiNames();
  LoadKitBodyObjects();
}

// The kit cars' definition blocks in the compiled-in form: a 32-bit count,
// then the bytes; the same the build writes into the program.
struct KitBlocks {
  std::vector<uint8_t> bytes[NUM_CAR_TYPES];
  const uint8_t* pointers[NUM_CAR_TYPES] = {};

  KitBlocks() {
    for (int type = 0; type < NUM_CAR_TYPES; ++type) {
      const std::vector<uint8_t> block = CarDefinitionBytes(MakeKitCarDefinition(type));
      const uint32_t n = (uint32_t)block.size();
      bytes[type] = {(uint8_t)n, (uint8_t)(n >> 8), (uint8_t)(n >> 16), (uint8_t)(n >> 24)};
      bytes[type].insert(bytes[type].end(), block.begin(), block.end());
      pointers[type] = bytes[type].data();
    }
  }
};

World* LoadDefaultTrack() {
  // The loader without graphics, as a dedicated host loads.
  RunMode = RUN_HOST_INVISIBLE;
  World* world = new World;
  int ok = world->Open(TrackNames[0], std::string(TrackNames[0], 2).c_str(), 0, 0, 1, 0, 0);
  for (int calls = 0; ok && calls < 100000; ++calls)
    if (world->LoadStep()) break;
  RunMode = RUN_NORMAL;
  if (!ok || world->configCount < 1 || !world->currentPath) {
    delete world;
    return nullptr;
  }
  return world;
}

// What a kit recording differs in: a race offline recorded as a single-player
// replay, or a race this machine hosts recorded as a multiplayer replay.
struct KitRace {
  bool hosted;
  const char* folder;   // under data: spr or mpr
  const char* name;
  const char* extension;
  int drivers;
  int ticks;
};

// The kit's drivers race on the default track in a headless race view, and
// the program's own recorder writes the race as it runs; the file it saves
// is kept as <root>/data/<folder>/<name><extension>.
int RecordKitRace(const std::string& root, std::string* error, DataKitMode mode, const KitRace& race) {
  const fs::path data = fs::path(root) / "data";
  const fs::path target = data / race.folder / (std::string(race.name) + race.extension);
  std::error_code ec;
  if (mode == KIT_WRITE_MISSING && fs::exists(fs::symlink_status(target, ec))) return 1;
  fs::create_directories(data / race.folder, ec);
  if (ec) {
    *error = "cannot create " + (data / race.folder).string() + ": " + ec.message();
    return 0;
  }
  // The race runs in a folder of its own beside the data folder: the user's
  // learned paths neither change it nor are changed by it.
  StagingRoot stage(root);
  if (stage.path.empty()) {
    *error = "cannot create a folder in " + root;
    return 0;
  }
  const fs::path stageData = stage.path / "data";
  for (const char* folder : {"spr", "mpr", "wld", "layout"}) fs::create_directories(stageData / folder, ec);
  // The tracks' attachments are placed with the program's tables.
  BuildTrigTables();
  if (ec || !WriteDefaultTracks(stageData.string(), error)) {
    if (error->empty()) *error = "cannot write the default tracks into " + stageData.string();
    return 0;
  }

  const std::string what = race.hosted ? "the kit's multiplayer replay" : "the kit replay";
  int ok = 0;
  {
    RecordingScope scope(stage.path);
    if (!scope.entered()) {
      *error = "cannot enter " + stage.path.string();
      return 0;
    }
    StartUpTables();
    static KitBlocks blocks;
    KitCarDefinitionBlocks = blocks.pointers;
    scope.world = LoadDefaultTrack();
    if (!scope.world) {
      *error = std::string("cannot load the default track ") + TrackNames[0];
      return 0;
    }
    CurrentWorld = scope.world;
    snprintf(Config.mapName, sizeof Config.mapName, "%s", TrackNames[0]);
    snprintf(RaceTrackName, sizeof RaceTrackName, "%s", TrackNames[0]);
    RaceTrackConfig = 1;
    RaceReversed = 0;

    // The race, from a clock of 0 and the generators' first values.
    ResetMultiplayerState(1, 0);
    TotalTimeMs = 0;
    InitTime = 0;
    FrameStepMs = FrameRealMs = 0;
    SkipDrawing = 1;
    RollingRandom = 0;
    WorldRandom = 0;
    snprintf(SelectedCar, sizeof SelectedCar, "%s", CarNames[KIT_REPLAY_CAR]);
    Config.setupIndex = 0;
    Config.coloursIndex = 0;
    RaceSession* session = nullptr;
    if (race.hosted) {
      // The host's race settings, which its session takes and its guests
      // are told.
      RaceLaps = KIT_REPLAY_LAPS;
      RaceQualifyMinutes = 0;
      RaceWind = 0;
      Config.mprAutoSave = 1;
      StartHostedSession();
      scope.hosted = true;
      session = CurrentRaceSession;
    } else {
      Config.sprAutoSave = 1;
      session = new RaceSession();
      CurrentRaceSession = session;
    }
    session->raceLengthCode = KIT_REPLAY_LAPS;
    session->windSetting = 0;
    snprintf(session->trackName, sizeof session->trackName, "%s", TrackNames[0]);
    session->config = 1;
    SessionType = 1;
    for (int i = 0; i < race.drivers; ++i) {
      PlayerInfo info = {};
      memcpy(info.name, AiNameTable[i].name, sizeof info.name);
      memcpy(info.plate, AiNameTable[i].name, sizeof info.plate);
      info.kind = PLAYER_LOCAL_AI;
      info.flags = PLAYER_AI_FLAGS;
      // A host's drivers take the session's free ids, as its joins do.
      info.playerId = (uint8_t)(race.hosted ? NewUniqueId() : i + 1);
      info.pitOptions[0] = 50;
      DriverSlot* slot = session->AddSlot(info);
      if (slot) slot->setup.BuildForAi(i);
    }

    Page& host = scope.host;
    host.Init(nullptr, HostStep, HostInput, "kit_replay", 0);
    RaceView* view = CreateRaceView(&host, RACE_VIEW_RACE, 0);
    const int recording = race.hosted ? MprRecording : SpReplayRecording;
    if (!view || !recording || !session->slots[race.drivers - 1].car) {
      *error = "cannot record " + what;
      return 0;
    }
    for (int frame = 0; frame < 4 * race.ticks && CurrentRaceView == view &&
                        session->stepClock < (uint32_t)race.ticks;
         ++frame) {
      FrameStepMs = FrameRealMs = 10;
      TotalTimeMs += 10;
      host.Step(&host);
    }
    if (CurrentRaceView == view) {
      RaceView::Stop(view);
      host.Step(&host);   // the teardown closes the recording
    }
    if (session->stepClock < (uint32_t)race.ticks || SpReplayRecording || MprRecording) {
      *error = what + "'s race stopped early";
      return 0;
    }
    if (race.hosted) {
      // Saved under the name the automatic save gives the race.
      char autoName[64];
      MprAutoSaveName(autoName, sizeof autoName);
      ok = strcmp(autoName, race.name) == 0 && MprSaveAs(race.name);
    } else {
      ok = SprSaveAs(race.name) && strcmp(SprReplay.name, race.name) == 0;
    }
  }
  if (ok) {
    fs::rename(stageData / race.folder / target.filename(), target, ec);
    ok = !ec;
  }
  if (!ok) *error = "cannot keep " + what + " as " + target.string();
  return ok;
}

}  // namespace

int WriteKitReplay(const std::string& root, std::string* error, DataKitMode mode) {
  return RecordKitRace(root, error, mode,
                       {false, "spr", KIT_REPLAY_NAME, ".spr", KIT_REPLAY_DRIVERS, KIT_REPLAY_TICKS});
}

int WriteKitMpReplay(const std::string& root, std::string* error, DataKitMode mode) {
  return RecordKitRace(root, error, mode,
                       {true, "mpr", KIT_MP_REPLAY_NAME, ".mpr", KIT_MP_REPLAY_DRIVERS, KIT_MP_REPLAY_TICKS});
}

int WriteIntroReplaySource(const std::string& path, std::string* error) {
  // The replay is recorded into a folder of its own and read back whole.
  std::string pattern = (fs::temp_directory_path() / "zvr-introreplay.XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    *error = "cannot create a folder for the intro replay";
    return 0;
  }
  const fs::path root = pattern;
  std::vector<uint8_t> bytes;
  int ok = WriteKitReplay(root.string(), error, KIT_REWRITE_ALL);
  if (ok) {
    std::ifstream in(root / "data" / "spr" / (std::string(KIT_REPLAY_NAME) + ".spr"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ok = in.good() || in.eof();
    if (!ok || bytes.empty()) {
      *error = "cannot read the kit replay back";
      ok = 0;
    }
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  if (!ok) return 0;

  std::string out;
  out += "// Written by zvr-datakit: the built-in attract replay, the kit's recorded\n"
         "// race on the default track. Not to be edited.\n"
         "#include <cstdint>\n\n"
         "extern const uint8_t IntroReplayBytes[];\n"
         "extern const unsigned long IntroReplaySize;\n\n"
         "const uint8_t IntroReplayBytes[] = {\n";
  char item[16];
  for (size_t i = 0; i < bytes.size(); ++i) {
    snprintf(item, sizeof item, "%u,%s", bytes[i], (i % 24 == 23) ? "\n" : "");
    out += item;
  }
  out += "};\n\nconst unsigned long IntroReplaySize = sizeof IntroReplayBytes;\n";

  return WriteSourceIfChanged(path, out, error);
}
