#include "race/trackchoice.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/app.h"
#include "core/config.h"
#include "core/filelist.h"
#include "net/statusfile.h"
#include "core/window.h"
#include "graphics/renderengine.h"
#include "net/masterlink.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "world/layout.h"
#include "world/lightmap.h"
#include "world/world.h"
#include "world/worldrefusal.h"
#include "race/gamehooks.h"

int TrackChoiceValid = 0;
uint8_t TrackChangeStage = 0;
int TrackChoiceRefused = 0;

namespace {

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The last track that loaded whole, while another one loads in its place.
struct KeptTrack {
  char name[32];
  int config, reversed, weather;
} PreviousTrack = {};

// A multiplayer host's refusal reaches every machine: its guests have
// begun loading the track it refused. The change ends, and the kept track
// comes back as a change of its own, handled at one frame everywhere as
// any change is (the host's status file follows it).
void SendTrackBack(const KeptTrack& track) {
  TrackChangeStage = 0;
  ClearTrackLoadedFlags();
  const uint8_t ended[4] = {23, 0, 0, 0};
  SendGamePacket(ended, 4);
  uint8_t change[36] = {10, (uint8_t)track.config, (uint8_t)track.reversed, (uint8_t)track.weather};
  snprintf((char*)change + 4, 32, "%s", track.name);
  SendGamePacket(change, (int)sizeof change);
}

// A track refused by the loader leaves the one before it: that is loaded
// again (and kept as the one to go back to, unless it is what was refused).
void RestorePreviousTrack() {
  TrackChoiceRefused = 1;
  if (!PreviousTrack.name[0] || CurrentWorld) return;
  if (strcasecmp(PreviousTrack.name, Config.mapName) == 0) {
    PreviousTrack.name[0] = 0;   // the track to go back to is the one refused
    return;
  }
  const KeptTrack previous = PreviousTrack;
  if (MultiplayerActive && MultiplayerHostFlag && !MultiplayerReplayPlaying && ConnectionCount > 1) {
    SendTrackBack(previous);
    return;
  }
  snprintf(RaceTrackName, sizeof RaceTrackName, "%s", previous.name);
  RaceTrackConfig = previous.config;
  RaceReversed = previous.reversed;
  RaceWeather = previous.weather;
  StartRace();
  TrackChoiceRefused = 1;
  // The status file names the track this machine runs.
  if (MultiplayerActive) WriteHostStatusFile();
}

}  // namespace

void InstallTrackChoiceHooks() {
  AfterWorldRefused = RestorePreviousTrack;
}

int LayoutTransferOpen() { return LayoutState.objectsToSend > 0; }

void ApplyTrackChoice() {
  // Without a world the chosen track is opened even when it carries the
  // loaded track's name: no track was loaded at all (or its opening failed
  // before), and reconfiguring nothing would leave the screen without one.
  if (strcasecmp(Config.mapName, RaceTrackName) != 0 || (!CurrentWorld && RaceTrackName[0])) {
    StartRace();
    if (!CurrentWorld) {
      TrackChoiceValid = 0;
      return;
    }
  } else {
    World* world = CurrentWorld;
    if (!world || world->IsLoading()) return;
    RaceTrackConfig = Clamp(RaceTrackConfig, 1, world->configCount > 0 ? world->configCount : 1);
    RaceReversed = Clamp(RaceReversed, 0, 1);
    RaceWeather = Clamp(RaceWeather, 0, world->lightSchemeCount > 0 ? world->lightSchemeCount - 1 : 0);
    if (RaceTrackConfig == world->config && RaceReversed == world->reversed && RaceWeather == world->lightScheme)
      return;
    world->SelectConfig(RaceTrackConfig, RaceReversed);
    world->SelectLightScheme(RaceWeather);
    RaceTrackConfig = world->config;
    RaceReversed = world->reversed;
    RaceWeather = world->lightScheme;
  }
  if (MultiplayerHostFlag && IsHostLinked()) SendMasterHostInfo();
  if (MultiplayerActive) WriteHostStatusFile();
}

// The light map and the render engine's resources are rebuilt for the new
// world, which then loads over the next frames.
void StartRace() {
  if (RaceViewExists) return;
  TrackChoiceRefused = 0;
  // A track whose world file does not open (damaged, of a later version)
  // leaves the loaded one as it is, and the choice goes back to it. In a
  // multiplayer session the track follows the host's change on every
  // machine, as before: a machine that kept its own would race another.
  if (CurrentWorld && !MultiplayerActive && !World::TrackFileOpens(RaceTrackName)) {
    snprintf(RaceTrackName, sizeof RaceTrackName, "%s", Config.mapName);
    if (CurrentRaceSession)
      snprintf(CurrentRaceSession->trackName, sizeof CurrentRaceSession->trackName, "%s", RaceTrackName);
    RaceTrackConfig = CurrentWorld->config;
    RaceReversed = CurrentWorld->reversed;
    RaceWeather = CurrentWorld->lightScheme;
    TrackChoiceRefused = 1;
    return;
  }
  char previousName[sizeof Config.mapName];
  snprintf(previousName, sizeof previousName, "%s", Config.mapName);
  snprintf(Config.mapName, sizeof Config.mapName, "%s", RaceTrackName);
  if (CurrentRaceSession) snprintf(CurrentRaceSession->trackName, sizeof CurrentRaceSession->trackName, "%s", RaceTrackName);
  // A world that has loaded whole (it may still be building its meshes) is
  // the one to go back to; one still loading leaves the one before it.
  if (CurrentWorld && !CurrentWorld->IsLoading() && CurrentWorld->configCount > 0) {
    snprintf(PreviousTrack.name, sizeof PreviousTrack.name, "%s", previousName);
    PreviousTrack.config = CurrentWorld->config;
    PreviousTrack.reversed = CurrentWorld->reversed;
    PreviousTrack.weather = CurrentWorld->lightScheme;
  }
  if (CurrentWorld) {
    delete CurrentWorld;
    CurrentWorld = nullptr;
    if (RunMode == RUN_NORMAL || RunMode == RUN_HOST_GRAPHICS) {
      DestroyWorldLightMap();
      // The menus go on drawing while the next track loads: the batches and
      // the default material come back at once.
      RenderEngine::ReleaseResources(1);
      RebuildAfterDeviceReset();
    }
  }
  World* world = new World;
  char shortName[4] = {RaceTrackName[0], RaceTrackName[0] ? RaceTrackName[1] : (char)0, 0, 0};
  if (!world->Open(RaceTrackName, shortName, 1, 0, RaceTrackConfig, RaceReversed, RaceWeather)) {
    if (CurrentWorld == world) CurrentWorld = nullptr;
    delete world;
    RestorePreviousTrack();
    return;
  }
  CurrentWorld = world;
}

void AnnounceTrackChoice() {
  ClearTrackLoadedFlags();
  if (!HotLapMode) {
    char pattern[96];
    MakeLayoutListPattern(pattern, sizeof pattern);
    FileList list = {};
    list.Scan(pattern, FILE_ORDER_NEWEST, 32, nullptr, 0);
    const int found = list.count > 0;
    if (found) LoadLayout(list.entries[0].name, 1);
    list.Clear();
    if (found && LayoutTransferOpen()) {
      SendLayoutChunk();
      TrackChangeStage = 2;
      return;
    }
    if (!found) {
      LayoutState.mode = 0;
      LayoutState.name[0] = 0;
    }
  } else {
    LayoutState.mode = 0;
    LayoutState.name[0] = 0;
  }
  TrackChangeStage = 0;
  const uint8_t packet[4] = {23, 0, 0, 0};
  SendGamePacket(packet, 4);
  CompleteSend();
}
