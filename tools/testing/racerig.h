// A race on the test oval for tests and benchmarks: the driving rig's flat
// world with the oval laid on it and a grid of start markers on its near
// straight, a race session of AI driver slots in one kit car type, and a
// host page that steps the race view. The frame clock is the test's: each
// Frame(ms) moves TotalTimeMs on and steps the host page once. The AI
// drivers drive the cars.
#pragma once
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/cartables.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/fixedmath.h"
#include "net/dispatch.h"
#include "net/mpframe.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "race/raceview.h"
#include "tools/testing/drivingrig.h"
#include "tools/testing/testoval.h"
#include "ui/pages.h"
#include "net/sessionhelpers.h"
#include "tools/datakit/worldwriter.h"
#include "world/layout.h"
#include "world/placedobject.h"

// Grid places: two columns 5 m apart from 140 m up the near straight,
// spacing metres apart along it (one column when spacing is 10 m or more).
inline void AddOvalGrid(World* world, int count, float spacing) {
  TrackObject** objects = new TrackObject*[world->objectCount + count];
  for (int i = 0; i < world->objectCount; ++i) objects[i] = world->objects[i];
  for (int k = 0; k < count && k < MARKER_SLOTS; ++k) {
    float x = OVAL_RADIUS + (spacing >= 10.0f ? 0.0f : (k & 1) ? 2.5f : -2.5f);
    float y = 140.0f - spacing * (float)k;
    PlacedObject* marker = new PlacedObject(MetresToFixed(x), MetresToFixed(y));
    marker->heading = 0.0f;
    objects[world->objectCount++] = marker;
    world->gridMarkers[k] = marker;
    world->gridMarkerCount = k + 1;
  }
  delete[] world->objects;
  world->objects = objects;
}

// The host page of the tests, as every page that hosts a race view does:
// it steps the view each frame while it exists, and hands it the events.
inline Page* RaceHostPageStep(Page* page) {
  if (CurrentRaceView && CurrentRaceView->HostPage == page) RaceView::Step(CurrentRaceView);
  else page->StepChild();
  return page;
}
inline int RaceHostPageInput(Page* page, int kind, void* data) {
  if (CurrentRaceView && CurrentRaceView->HostPage == page) return RaceView::Key(CurrentRaceView, kind, data);
  return Page::DefaultKey(page, kind, data);
}

// The data kit's track of that index written into the data folder and
// loaded by the loader (without graphics), its first configuration; null
// when it cannot be written or loaded.
inline World* LoadKitTrack(int track, const std::string& dataFolder) {
  // The program builds its tables at start-up, before any world loads: the
  // attachments' cross-sections, and so the strips' bounds and the map
  // squares, are placed with them.
  BuildTrigTables();
  std::filesystem::create_directories(dataFolder + "/wld");
  std::filesystem::create_directories(dataFolder + "/layout");
  std::string error;
  if (!WriteDefaultTracks(dataFolder, &error)) return nullptr;
  int savedMode = RunMode;
  RunMode = RUN_HOST_INVISIBLE;
  World* world = new World;
  int ok = world->Open(TrackNames[track], std::string(TrackNames[track], 2).c_str(), 0, 0, 1, 0, 0);
  for (int calls = 0; ok && calls < 100000; ++calls)
    if (world->LoadStep()) break;
  RunMode = savedMode;
  if (!ok || world->configCount < 1 || !world->currentPath) {
    delete world;
    return nullptr;
  }
  return world;
}

// A layout of data\layout added to the current world as a replay's header
// or a layout arriving in chunks adds it (markers not rebuilt); 1 on success.
inline int AddKitLayout(const char* name) {
  DataFile file;
  int headerByte = 0, version = 0;
  const std::string path = std::string("data\\layout\\") + name + ".lyt";
  if (!file.Open(nullptr, path.c_str(), LAYOUT_MAGIC, &headerByte, &version, LAYOUT_FILE_VERSION)) return 0;
  const int ok = ReadLayoutBody(&file, version, 0, 1);
  file.Close();
  return ok;
}

class RaceRig {
 public:
  // cars AI slots (kind 2) of kit car type carType in a race of lengthCode.
  // A given world (owned by the rig from then) takes the oval's place.
  RaceRig(int cars, int lengthCode, float spacing = 12.0f, int carType = KIT_CLASS_TYPES[1],
          World* track = nullptr)
      : rig_(false), track_(track) {
    if (track_) {
      CurrentWorld = track_;
    } else {
      AddTestOval(rig_.world());
      AddOvalGrid(rig_.world(), cars > 0 ? cars : 1, spacing);
    }
    ResetMultiplayerState(1, 0);
    TotalTimeMs = 0;
    InitTime = 0;
    FrameStepMs = FrameRealMs = 0;
    SkipDrawing = 1;
    // The AI's line optimiser and the wind draw from the shared generators.
    RollingRandom = 0;
    WorldRandom = 0;
    strcpy(SelectedCar, CarNames[carType]);
    Config.setupIndex = 0;
    Config.coloursIndex = 0;
    session_ = new RaceSession();
    session_->raceLengthCode = (uint8_t)lengthCode;
    session_->windSetting = 0;
    CurrentRaceSession = session_;
    SessionType = 1;
    for (int i = 0; i < cars && i < MAX_DRIVER_SLOTS; ++i) AddAi(i);
    host_.Init(nullptr, RaceHostPageStep, RaceHostPageInput, "race_test", 0);
  }
  ~RaceRig() {
    // A view still open is torn down as its host would.
    if (CurrentRaceView) {
      RaceView::Stop(CurrentRaceView);
      Frame(0);
    }
    if (CurrentRaceSession) {
      CurrentRaceSession->ReleaseCars();
      delete CurrentRaceSession;
    }
    CurrentRaceSession = nullptr;
    SessionType = 0;
    GameState = GAME_MENUS;
    SkipDrawing = 0;
    if (track_) {
      CurrentWorld = track_;
      delete track_;
      CurrentWorld = rig_.world();
    }
  }
  RaceRig(const RaceRig&) = delete;
  RaceRig& operator=(const RaceRig&) = delete;

  DriverSlot* AddAi(int i) {
    PlayerInfo info = {};
    snprintf(info.name, sizeof info.name, "Driver %c", 'A' + i);
    memcpy(info.plate, info.name, 8);
    info.kind = PLAYER_LOCAL_AI;
    info.flags = PLAYER_AI_FLAGS;   // as the program's AI players have
    info.playerId = (uint8_t)(i + 1);
    info.pitOptions[0] = 50;
    DriverSlot* slot = session_->AddSlot(info);
    if (slot) slot->setup.BuildForAi(i % 12);
    return slot;
  }

  // The local player's slot as a join adds it: the player's name and the
  // flags of the options, the car's own setup.
  DriverSlot* AddLocalPlayer() {
    PlayerInfo info;
    info.MakeLocal();
    info.playerId = (uint8_t)(session_->slotCount + 1);
    DriverSlot* slot = session_->AddSlot(info);
    if (slot) slot->setup.BuildOwn();
    return slot;
  }

  RaceView* Create(int mode = RACE_VIEW_RACE, int sessionStart = 0) {
    return CreateRaceView(&host_, mode, sessionStart);
  }

  // One frame of ms milliseconds.
  void Frame(int ms) {
    FrameStepMs = FrameRealMs = ms;
    TotalTimeMs += (uint32_t)ms;
    host_.Step(&host_);
  }

  // The given world, no longer the rig's: a new race on the same track
  // keeps the loaded world, as the program keeps it.
  World* ReleaseTrack() {
    World* track = track_;
    track_ = nullptr;
    return track;
  }

  RaceSession* session() { return session_; }
  World* world() { return track_ ? track_ : rig_.world(); }
  Page* host() { return &host_; }
  void Forget() { session_ = nullptr; }

 private:
  DrivingRig rig_;
  World* track_ = nullptr;
  RaceSession* session_ = nullptr;
  Page host_ = {};
};
