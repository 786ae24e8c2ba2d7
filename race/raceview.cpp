/*
 * Runs a race view from its creation to its teardown. CreateRaceView loads the cars and calls
 * Reset, which puts them on the grid; after that Step runs once a frame, samples the controls,
 * takes as many 0.01 second race steps as the clock allows through NetworkSteps or OfflineSteps,
 * and then handles forces, camera, sound and drawing. Stop only clears Running: the next Step
 * calls TearDown, which deletes the view. The view, session and world in use are globals that a
 * step may change, so the loops read them again and compare CurrentRaceView before they touch the
 * view further.
 */
#include "race/raceview.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "audio/music.h"
#include "audio/sound.h"
#include "core/app.h"
#include "core/config.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/window.h"
#include "race/aidriver.h"
#include "scene/cardraw.h"
#include "graphics/frameclear.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "scene/particles.h"
#include "scene/worldsky.h"
#include "scene/tyremarks.h"
#include "graphics/view.h"
#include "input/controllers.h"
#include "input/headtracker.h"
#include "net/clocksync.h"
#include "net/connection.h"
#include "net/insim.h"
#include "net/masterlink.h"
#include "net/mpframe.h"
#include "net/outsim.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/transport.h"
#include "net/positions.h"
#include "net/raceactions.h"
#include "net/votes.h"
#include "platform/files.h"
#include "platform/window.h"
#include "race/aiknowledge.h"
#include "race/controlsampling.h"
#include "race/racecamera.h"
#include "state/gamestate.h"
#include "race/connectionlist.h"
#include "race/mpreplay.h"
#include "race/nameentries.h"
#include "race/pospacket.h"
#include "race/racescene.h"
#include "race/raceservices.h"
#include "state/racesession.h"
#include "race/racecontrol.h"
#include "race/raceinterface.h"
#include "race/racestatus.h"
#include "race/spr.h"
#include "ui/pages.h"
#include "ui/popups.h"
#include "vehicle/car.h"
#include "world/layout.h"
#include "world/lightmap.h"
#include "world/trees.h"
#include "world/world.h"
#include "race/gamehooks.h"

// Set while a view is being created, before its cars load, and cleared early in TearDown.
RaceView* CurrentRaceView = nullptr;

namespace {

// What the music player asks of the race view.
int MusicStateOfTheRaceView() {
  if (!CurrentRaceView) return MUSIC_NO_RACE_VIEW;
  if (GameState == GAME_RACING) return MUSIC_RACE_DRIVEN;
  if (GameState == GAME_REPLAY) return MUSIC_REPLAY_PLAYS;
  return MUSIC_RACE_VIEW_OPEN;
}

}  // namespace

void InstallRaceViewHooks() {
  RaceViewMusicStateFunction = MusicStateOfTheRaceView;
}
int AutoJoinRequest = 0;
int CursorWanted = 1;
SceneCallbackFunction PendingSceneCallback = nullptr;
int ShowInterface = 1;
// The last frame durations in milliseconds, oldest first; Step shifts them down by one and adds
// the newest at the end.
int RaceFrameTimes[RACE_FRAME_TIME_COUNT];
float RaceFrameRate = 0.0f;
// Sorted by distance; only the first NearestCarCount entries hold cars of the latest search.
NearCar NearestCars[NEAREST_CAR_COUNT];
int NearestCarCount = 0;
float EchoPositionFactors[ECHO_LINE_COUNT];
int ViewedCarIsOwn = 0;
// Smoothed from frame to frame, with 1 as full detail; Step lowers them as more car detail and
// shadows are drawn.
float DetailFactor = 1.0f, ShadowDetailFactor = 1.0f;
int DetailDrawCount = 0, ShadowDrawCount = 0;
int TestDriveRequest = 0;
SteerForceState SteerForce;
ShifterFeel ShifterSettings;

namespace {

constexpr float PI = 3.14159265358979f;

// A multiplayer replay counts as a network session too and takes the network road, though it sends
// and polls nothing there.
int NetworkSession() { return MultiplayerActive || MultiplayerReplayPlaying; }

// Held inside the slot array, with 0 for a null session, so the loops below need no checks of
// their own.
int SlotCount(const RaceSession* session) {
  if (!session) return 0;
  return session->slotCount < 0 ? 0 : session->slotCount > MAX_DRIVER_SLOTS ? MAX_DRIVER_SLOTS : session->slotCount;
}

// The previous shifter stick position, for the axis speeds.
float ShifterPreviousX = 0.0f, ShifterPreviousY = 0.0f;

float Clamp(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

// A joiner's records came from the host: each is used only when it has the
// form its reader expects.
int WheelStateRecordUsable(const uint8_t* record, int playerId) { return record[0] == 2 && record[1] == playerId; }
int DamageRecordUsable(const uint8_t* record, int playerId) { return record[0] == 58 && record[1] == playerId; }
// A record of sixteen zero bytes means that no state was stored; the first two bytes must also lie
// in their ranges of 0 to 1 and 0 to 6.
int StateRecordUsable(const uint8_t* record) {
  int any = 0;
  for (int i = 0; i < 16; ++i) any |= record[i];
  return any && record[0] <= 1 && record[1] <= 6;
}

// The join of a session in progress: every car takes the state the host
// stored for it before the first frame.
void ApplyJoinRecords(RaceSession* session) {
  World* world = CurrentWorld;
  if (world) world->StartLightsGo();
  for (int i = 0; i < SlotCount(session); ++i) {
    DriverSlot* slot = &session->slots[i];
    Car* car = slot->car;
    if (!car) continue;
    // The counters are cleared before the records are applied, so what the records put in
    // afterwards is not lost.
    car->lapsDone = 0;
    car->bestLap = -1;
    car->lastTime = 0;
    car->lapStartStep = 0;
    car->raceTime = 0;
    car->lastTimingTime = 0;
    memset(car->splits, 0, sizeof car->splits);
    car->stepCounter = (int32_t)session->stepClock;
    // One past the last checkpoint: a track with three checkpoints gives 4.
    car->nextTimingPoint = (world ? world->CheckpointCount() : 0) + 1;
    if (WheelStateRecordUsable(slot->wearRecord, slot->info.playerId)) car->UnpackWheelState(slot->wearRecord);
    if (DamageRecordUsable(slot->damageRecord, slot->info.playerId)) {
      for (int k = 0; k < MAX_IMPACTS; ++k) {
        // Four bytes of header come before the impacts of four bytes each, so impact 2 starts at
        // byte 12.
        const uint8_t* r = slot->damageRecord + 4 + 4 * k;
        if (r[1] == 0) continue;
        CarImpact impact = {r[0], r[1], {r[2], r[3]}};
        // Only impacts that the car accepts are counted as damage events.
        if (car->AddImpact(impact)) ++car->damageEvents;
      }
    }
    if (StateRecordUsable(slot->playerState)) car->ApplyControlRecord(slot->playerState);
    // The results the host sent say which cars the others have finished.
    car->resultMade = car->raceFinished || session->HasResultFor(slot);
    if (car->resultMade) car->SetFinished();
    // These two replace the zeros from above and must follow the control record and SetFinished.
    car->lapsDone = car->lapsConfirmed;
    car->raceTime = car->resultTime;
  }
  session->orderCount = 0;
}

void DeleteSpareReplay(const char* name) {
  // An empty name means that there is no temporary recording to delete.
  if (!name[0]) return;
  char path[96];
  // At most 63 characters of the name are used, which keeps the whole path within the 96 bytes.
  snprintf(path, sizeof path, "data\\spr\\%.63s.spr", name);
  SysDeleteFile(path);
}

// The frame's teardown when Running is 0.
void TearDown(RaceView* view) {
  ViewedCarIsOwn = 0;
  DetailFactor = ShadowDetailFactor = 1.0f;
  DetailDrawCount = ShadowDrawCount = CarDetailLoad = 0;
  ShowInterface = 1;
  TestDriveRequest = 0;
  TimeFactor = 1.0f;

  // Recordings are closed first, while the session and its cars still exist.
  if (NetworkSession()) {
    if (MprRecording) {
      StopRaceReplays(view);
      MprStop();
    }
    // A multiplayer replay that played ends with its view.
    if (MultiplayerReplayPlaying) MprStop();
  } else {
    if (SpReplayRecording) StopRaceReplays(view);
    SprStop();
    DeleteSpareReplay(view->TempReplayName);
  }

  // The message filter and the car-drawing toggle are the race's keys'.
  MessageFilter = 0;
  CarOverlayMode = 0;
  SetMusicInRace(0);
  DestroyWorldLightMap();
  CreateFlatLightMap();
  GamePaused = 0;

  // The intro and the menu replay take their session with them and fall back to the menus. After
  // an ordinary race the session stays, and only its cars are released further down.
  if (view->IntroMode || view->MenuReplayMode) {
    if (RaceSession* session = CurrentRaceSession) {
      session->DropAllCars();
      delete session;
      CurrentRaceSession = nullptr;
    }
    GameState = GAME_MENUS;
    if (CurrentWorld) CurrentWorld->RemoveLayoutObjects();
  }

  SaveAiKnowledge();
  if (!view->IntroMode) {
    StopMusic();
    if (view->CursorHidden) {
      SysShowCursor(true);
      view->CursorHidden = 0;
    }
  }

  CurrentRaceView = nullptr;
  RaceViewExists = 0;
  if (World* spare = RaceViewSecondWorld()) {
    World* current = CurrentWorld;
    CurrentWorld = spare;
    delete spare;
    CurrentWorld = current;
  }

  if (RaceSession* session = CurrentRaceSession) {
    // The AI drivers go with their cars (their knowledge was saved above).
    session->ReleaseCars();
  }

  InSimSendRaceEnd();

  PopInCarBackground();
  PopBackgroundModeBelowTop();
  // Takes away the background mode that the start hold pushed; without the test a mode belonging
  // to someone else would be removed when the hold had already ended.
  if (view->StartHold) PopBackgroundMode();

  if (TopBackgroundMode() == BACKGROUND_MENU_PICTURE) {
    char line[96];
    snprintf(line, sizeof line, "The %s has ended", SessionWord());
    AddInfoMessage(line);
  }

  // A wheel or shifter would otherwise keep pulling with the last force it was sent.
  if (Config.controlType == 1) {
    SetSteerForce(0.0f);
    SetShiftForce(0.0f, 0.0f);
  }

  if (World* world = CurrentWorld) {
    world->ReleaseDecorations();
    world->ClearMovableObjects();
    world->ReleaseDuplicatorModels();
  }
  PhysicsList::Clear(&view->Physics);

  ClearMirrorAndClocks(1);

  ClearLayoutMarkers();
  OutSimClose();
  if (HeadTrackerState == TRACKER_RUNNING && HeadTrackerStopData() != 0) {
    LogLine("TrackIR : could not stop");
    UnloadHeadTracker();
  }

  if (view->LogoReload) LoadLogoTexture();
  // The page's own name must be back before the loop below, which looks for the nearest named page
  // from the focus upwards to set its picture.
  if (view->HostPage) view->HostPage->Name = view->SavedPageName;
  for (Page* page = InputFocus; page; page = page->Owner) {
    if (!page->Name) continue;
    int saved = GameState;
    GameState = GAME_MENUS;
    SetBackgroundPicture(page->Name);
    GameState = saved;
    break;
  }

  // The current physics list lies inside the view, so it is let go before the memory is freed.
  // After this the caller's pointer is dead, and Step returns at once.
  PhysicsList::ClearCurrent();
  delete[] view->EchoLines;
  delete view;
}

// The three cars nearest the viewed car, nearest first.
void FindNearestCars(RaceView* view, RaceSession* session) {
  NearestCarCount = 0;
  Car* viewed = view->ViewedCar;
  if (!viewed || DedicatedRunMode()) return;
  for (int i = 0; i < SlotCount(session); ++i) {
    Car* car = session->slots[i].car;
    if (!car || car == viewed) continue;
    Vec3 d = FixedDifference(car->position, viewed->position);
    // The squared distance sorts the cars just as the distance would, without a root.
    float squared = d.x * d.x + d.y * d.y + d.z * d.z;
    // Insertion from the back: with squares 4, 9 and 25 in a table of three, a car at 16 passes
    // the 25, takes place 2, and the 25 drops out. A car that would come after a full table is
    // left out.
    int place = NearestCarCount;
    while (place > 0 && NearestCars[place - 1].distanceSquared > squared) --place;
    if (place >= NEAREST_CAR_COUNT) continue;
    int last = NearestCarCount < NEAREST_CAR_COUNT ? NearestCarCount : NEAREST_CAR_COUNT - 1;
    for (int k = last; k > place; --k) NearestCars[k] = NearestCars[k - 1];
    NearestCars[place] = {car, squared};
    if (NearestCarCount < NEAREST_CAR_COUNT) ++NearestCarCount;
  }
}

// The own car can be driven only when the game is not paused, no replay plays, the car is not
// parked and no page is open; an open chat is the one exception among pages.
int OwnCarDrivable(RaceView* view) {
  Car* car = view->OwnCar;
  if (!car || GamePaused || view->ReplayPlaying) return 0;
  Page* child = view->HostPage ? view->HostPage->Child : nullptr;
  if (child && !view->ChatOpen) return 0;
  return !car->parked;
}

// The steps a race start holds every driver's controls.
int StartHoldSteps() { return MultiplayerActive && ConnectionCount > 1 ? 200 : 50; }

// The start hold ends after its steps, wherever in a frame they end. The
// controls this frame sampled were held; a long frame (a slow machine, the
// first frame after the cars loaded) runs on past the hold's end, maybe past
// the green light, and those steps take the controls the driver holds, as
// the short frames of a fast machine would give them.
void EndStartHoldAtItsStep(RaceView* view) {
  if (!view->StartHold || RunMode != RUN_NORMAL || view->StepCount <= StartHoldSteps()) return;
  PopBackgroundMode();
  view->StartHold = 0;
  // The controls are sampled again only after StartHold is cleared, so the new sample is no longer
  // taken under the hold.
  SampleControls(view);
  if (GameState == GAME_RACING && view->OwnCar)
    memcpy(view->OwnCar->controls, view->Controls.words, sizeof view->Controls.words);
}

// The offline road: the own frames and the race steps they allow.
void OfflineSteps(RaceView* view) {
  // Keeps the same frame count as a network game: the own frame is completed first, and then each
  // frame that lies more than StepLag behind the clock is stepped.
  RaceSession* session = CurrentRaceSession;
  if (OwnFramesSent < MultiplayerTime) {
    if (GameState == GAME_RACING && view->OwnCar)
      memcpy(view->OwnCar->controls, view->Controls.words, sizeof view->Controls.words);
    CompleteSend();
  }
  MultiplayerPoll();
  while (MultiplayerFrame < MultiplayerTime - StepLag && AllConnectionsPastFrame()) {
    MultiplayerFrameStep();
    CountRaceVotes(view);
    // The frame step or a vote may have changed the session, so it is read again.
    session = CurrentRaceSession;
    if (GamePaused || !session) {
      // While paused the frames still pass and the votes still count, but the race stands; only
      // the look angle moves.
      UpdateLookAngle(view);
    } else {
      // This is the loop's time test reversed: it is 1 when no further frame is due, and tells the
      // physics that this is the last step before drawing.
      int last = !(MultiplayerFrame < MultiplayerTime - StepLag);
      EndStartHoldAtItsStep(view);
      RaceView::PhysicsStep(view, last);
    }
    // A step can end the view; neither it nor the loop may go on with the old pointer.
    if (CurrentRaceView != view) return;
  }
}

// The network road: skins, packet frames, race steps and position packets.
void NetworkSteps(RaceView* view) {
  if (!MultiplayerReplayPlaying && TotalTimeMs >= view->AppearanceCheckMs) {
    RaceSession* session = CurrentRaceSession;
    // The next check is set a second ahead even when no reload is allowed now.
    view->AppearanceCheckMs = TotalTimeMs + 1000;
    if (session && SkinReloadAllowed()) {
      for (int i = 0; i < SlotCount(session); ++i) {
        Car* car = session->slots[i].car;
        if (!car || !car->remote) continue;
        if (car->modelTextureMissing) {
          car->ReleaseSkin(1);
          car->ReloadAppearance(1);
          // At most one car is reloaded per check, which spreads the work over several frames; the
          // next check then comes sooner, after 500 ms for a skin and 250 ms for a helmet.
          view->AppearanceCheckMs = TotalTimeMs + 500;
          break;
        }
        if (car->helmetTextureMissing) {
          car->ApplyHelmet();
          view->AppearanceCheckMs = TotalTimeMs + 250;
          break;
        }
      }
    }
  }
  // Step has already tested these marks for its own send earlier in the frame; they start afresh
  // here.
  view->HornChanged = view->FlashChanged = 0;

  if (!MultiplayerReplayPlaying) {
    if (GameState == GAME_RACING && view->OwnCar)
      memcpy(view->OwnCar->controls, view->Controls.words, sizeof view->Controls.words);
    // This loop only brings the packet frames up to date; the race steps run in the loop below and
    // follow the session's clock.
    while (MultiplayerFrame < MultiplayerTime - StepLag && AllConnectionsPastFrame()) {
      MultiplayerFrameStep();
      CountRaceVotes(view);
      if (MultiplayerActive) SendAverageLag();
    }
  }

  for (;;) {
    RaceSession* session = CurrentRaceSession;
    if (GameState != GAME_RACING || !session) break;
    // The steps the race should have made by now. With the time at 5200, the start frame at 5000
    // and the clock at 195, five steps are still due.
    int target = MultiplayerTime - RaceStartFrame;
    if (!((int32_t)session->stepClock < target)) break;
    if (MultiplayerReplayPlaying) {
      MultiplayerFrame = (int32_t)session->stepClock;
      // When the replay has no more frames, Running is cleared; the step below then moves just the
      // clock, and the next Step tears the view down.
      if (!MprPlayFrame((int)session->stepClock)) {
        view->Running = 0;
        SessionType = 0;
      }
    }
    // The dedicated modes run no physics: the world and the counters step here, and the cars are
    // carried forward from their last packets below.
    if (DedicatedRunMode()) {
      if (CurrentWorld) CurrentWorld->Step();
      AdvanceStepCounters(view);
    }
    FindNearestCars(view, session);
    for (int i = 0; i < SlotCount(session); ++i) {
      DriverSlot* slot = &session->slots[i];
      // A packet may be early: it waits in the slot until the clock reaches the frame it belongs
      // to.
      if (!slot->newPosition || (int32_t)session->stepClock < slot->positionFrame) continue;
      if (slot->car && slot->car->remote)
        slot->car->ApplyPosPacket(slot->lastPosPacket, slot->positionFrame, slot->car == view->ViewedCar);
      // The mark is cleared even when the slot has no remote car, so a packet is looked at once
      // only.
      slot->newPosition = 0;
    }
    if (DedicatedRunMode()) {
      for (int i = 0; i < SlotCount(session); ++i) {
        Car* car = session->slots[i].car;
        if (!car) continue;
        car->ExtrapolateRemote();
        car->UpdateTrackProgress(0.01f);
        ++car->stepCounter;
      }
    } else {
      int last = !((int32_t)session->stepClock + 1 < target);
      if (!MultiplayerReplayPlaying) EndStartHoldAtItsStep(view);
      RaceView::PhysicsStep(view, last);
    }
    // The step may have replaced the session, so the old pointer is used only if it is still
    // current. The host looks for unfinished drivers every 256 steps while results are pending.
    if (CurrentRaceSession == session && MultiplayerHostFlag && !MultiplayerReplayPlaying &&
        session->resultsPending && (session->stepClock & 255) == 0)
      session->CheckUnfinishedDrivers();
    if (CurrentRaceView != view) return;
  }

  // The own positions go out from step 100 on, one second into the race, and not while a vote's
  // action is pending.
  RaceSession* session = CurrentRaceSession;
  if (!MultiplayerReplayPlaying && GameState == GAME_RACING && session && NoVoteActionPending() &&
      session->stepClock >= 100)
    SendPositionPackets(session);
}

}  // namespace

// ---- Creation.

RaceView* CreateRaceView(Page* hostPage, int mode, int sessionStart) {
  RaceView* view = new (std::nothrow) RaceView;
  if (!view) return nullptr;
  // Zeroing the whole object also wipes what the constructors set up, so the physics list is built
  // again in place and the controls are cleared just after.
  memset(static_cast<void*>(view), 0, sizeof *view);
  new (&view->Physics) PhysicsList();
  view->Controls.Clear();
  view->PendingControls.Clear();
  PhysicsList::MakeCurrent(&view->Physics);
  view->FirstFrame = 1;
  view->StepCount = 0;
  view->TrackCamera = -1;
  view->HostPage = hostPage;

  // 2: the garage picture meanwhile, and the menu logo freed.
  view->SavedPageName = hostPage ? hostPage->Name : nullptr;
  if (hostPage) {
    hostPage->Name = "garage";
    // GameState reads as the menus only for this call and is put back at once.
    int saved = GameState;
    GameState = GAME_MENUS;
    SetBackgroundPicture(hostPage->Name);
    GameState = saved;
  }
  if (ReleaseLogo()) view->LogoReload = 1;

  // 3.
  view->Running = 1;
  // The view is made current before the cars load: LoadRaceCar throws a finished car away when
  // there is no current view.
  CurrentRaceView = view;
  RaceViewExists = 1;
  memset(RaceFrameTimes, 0, sizeof RaceFrameTimes);
  TestDriveRequest = 0;

  // 4.
  DestroyWorldLightMap();
  if (CurrentWorld) CurrentWorld->ApplyLightScheme(0);
  PushBackgroundModeBelowTop(2);
  ViewType = 2;
  if (RunMode != RUN_NORMAL) Config.showNames = 1;

  // 5.
  if (mode == RACE_VIEW_INTRO) {
    view->IntroMode = 1;
  } else {
    StopMusic();
    if (mode == RACE_VIEW_MENU_REPLAY) view->MenuReplayMode = 1;
  }

  // 6.
  RaceSession* session = CurrentRaceSession;
  int loaded = 0;
  if (session) {
    // Set before the loading, because LoadRaceCar clears it when a car fails; set afterwards it
    // would hide the failure.
    session->started = 1;
    for (int i = 0; i < SlotCount(session); ++i) {
      DriverSlot* slot = &session->slots[i];
      if (slot->info.flags & PLAYER_IN_RACE) continue;
      LoadRaceCar(slot);
      if (slot->car) ++loaded;
    }
    for (int i = 0; i < SlotCount(session); ++i)
      if (session->slots[i].info.kind == PLAYER_LOCAL_HUMAN && Config.controlType == 0) CentreMouse();
  }

  // 7. The race time origin: loading is not race time.
  int startClock = 0;
  if (!sessionStart) {
    // A quarter of a second for each car that did load: four cars move the origin by 1000 ms.
    MoveInitTime(250 * (int64_t)loaded);
  } else if (MultiplayerReplayPlaying) {
    startClock = session ? (int)session->stepClock : 0;
    InitTime = (int32_t)TotalTimeMs;
    // A replay joined midway also counts the steps already gone, at 10 ms each: four cars and a
    // clock of 3000 give 1000 - 30000 = -29000 ms.
    MoveInitTime(250 * (int64_t)loaded - 10 * (int64_t)startClock);
  } else {
    // Joining a live session starts the clock at the frames passed since its race began.
    startClock = MultiplayerTime - RaceStartFrame;
  }

  // 8. The echo lines.
  view->EchoLines = new EchoLine[ECHO_LINE_COUNT];
  for (int k = 1; k <= ECHO_LINE_COUNT; ++k) {
    // The factors grow by equal ratios: k = 4 gives about 10.95 and k = 8 gives 120.
    float factor = powf(120.0f, (float)k / 8.0f);
    EchoPositionFactors[k - 1] = factor;
    view->EchoLines[k - 1].Create(EchoLineLengths[k - 1], 0.2f, 0.2f);
  }
  ClearEngineMixBuffers();
  ResetSoundLoad();

  // 9. The layout's markers (loaded from a file, received in chunks or
  // edited) set the course this race drives.
  RebuildLayoutMarkers(1);
  // The markers must be rebuilt by now, because Reset places the cars and asks whether the layout
  // has a start.
  RaceView::Reset(view, GameState == GAME_REPLAY, sessionStart, startClock);

  // 10. A join: the stored states before the first frame.
  session = CurrentRaceSession;
  if (sessionStart && session) {
    // Only after Reset, which puts the cars on the grid and clears their race state; the records
    // would be wiped if they came first.
    ApplyJoinRecords(session);
    if (MultiplayerActive && !MultiplayerReplayPlaying) {
      if (!MultiplayerHostFlag) {
        const uint8_t request[4] = {41, 0, 0, 0};
        SendToHost(request, 4);
      }
      // Reset starts no multiplayer recording on a join, so it starts here, once the cars have the
      // states from the host.
      if (Config.mprAutoSave && RunMode == RUN_NORMAL) MprStartRecording(sessionStart);
    }
  }

  // 11. The dials.
  InitRaceViewDials(view);

  // 12.
  SetMusicInRace(1);
  if (CurrentWorld) CurrentWorld->RebuildLightMap();
  PopupOpen = 0;
  if (Config.outSimMode != 0 && !view->IntroMode && !MultiplayerReplayPlaying) OutSim::UDPConnect();
  StartHeadTracker();

  // 13.
  if (!MultiplayerActive && Config.showNames == 1) Config.showNames = 2;

  // 14.
  DetailFactor = ShadowDetailFactor = 1.0f;
  DetailDrawCount = ShadowDrawCount = CarDetailLoad = 0;
  YellowFlagColour = {255, 255, 120, 0};
  BlueFlagColour = {80, 80, 255, 0};
  return view;
}

// ---- The race reset.

void RaceView::Reset(RaceView* view, int playback, int join, int startClock) {
  RaceSession* session = CurrentRaceSession;
  World* world = CurrentWorld;

  // 1.
  const TrackPath* path = world ? world->currentPath : nullptr;
  // Automatic kicking is armed only on a live host with the option on, and only where the track
  // has a path, the length code is not 0 for practice and the layout sets no start of its own.
  // Step disarms it after the end of qualifying.
  AutoKickArmed = MultiplayerActive && MultiplayerHostFlag && Config.autoKick && !MultiplayerReplayPlaying && path &&
                  path->nodeCount > 0 && session && session->raceLengthCode != 0 && !LayoutHasStart();
  AutoJoinRequest = 0;

  // 2.
  ClearParticles();
  ClearTyreMarks();
  if (TopBackgroundMode() == BACKGROUND_MENU_PICTURE) {
    char line[96];
    snprintf(line, sizeof line, "The %s is starting", SessionWord());
    AddInfoMessage(line);
  }

  // 3.
  view->ReplayOutOfSync = 0;
  ::ReplayOutOfSync = 0;
  view->LastHorn = view->LastFlash = 0;
  if (session) session->ResetForRace(join);
  ForgetReportedResults();
  ClearVotes();
  // A qualifying session orders the next race's grid by its result.
  if (SessionType == 2 && !playback) QualifyingGridPending = 1;
  OutSimLastSend = 0;
  // NetworkSteps counts the due steps from this frame. A joiner must keep the start frame it
  // already has, since its start clock was worked out from it.
  if (NetworkSession() && !join) RaceStartFrame = MultiplayerFrame;
  // The master server hears of every race or qualifying this host starts.
  if (MultiplayerActive && MultiplayerHostFlag && !MultiplayerReplayPlaying && !playback && !join && session)
    ReportRaceStartToMaster(SessionType == 2 ? 0 : session->raceLengthCode,
                            SessionType == 2 ? session->qualifyMinutes : 0);

  // 4.
  view->KeyboardSteer = 0.0f;
  view->Controls.Clear();
  view->PendingControls.Clear();
  if (session) session->stepClock = (uint32_t)startClock;

  // 5.
  if (!playback) {
    if (session) {
      // The random state is kept with the session so that a playback can start from the same one:
      // the other branch puts its low 16 bits back.
      session->startRandom = (int32_t)WorldRandom;
      if (world) session->lighting = world->lightScheme;
    }
    GameState = GAME_RACING;
  } else {
    if (session) WorldRandom = (uint32_t)session->startRandom & 0xFFFF;
    GameState = GAME_REPLAY;
  }

  // 6.
  if (world) world->PrepareRaceStart();
  // The host sends the wind after the world has prepared the start, so the others get the values
  // this race uses: strength at byte 4, direction at byte 8, and a random number in bytes 2 and 3,
  // low byte first.
  if (MultiplayerActive && MultiplayerHostFlag && !MultiplayerReplayPlaying && session && session->windSetting &&
      world) {
    uint16_t r = (uint16_t)StepRollingRandom();
    uint8_t packet[12] = {40, 0, (uint8_t)r, (uint8_t)(r >> 8)};
    memcpy(packet + 4, &world->meanWindStrength, 4);
    memcpy(packet + 8, &world->meanWindDirection, 4);
    SendGamePacket(packet, 12);
  }

  // 7.
  view->ReplayPlaying = (uint8_t)(playback || MultiplayerReplayPlaying);
  if (!view->ReplayPlaying) TimeFactor = 1.0f;
  else InfoPanel = 0;

  // 8. The crowds stand again for every start.
  if (world) {
    world->ReleaseDecorations();
    world->ClearMovableObjects();
    world->PlaceDecorations();
  }
  // Both are chosen anew below; with no cars they stay null, and Step then looks for a car to
  // view.
  view->OwnCar = view->ViewedCar = nullptr;

  // 9. The grid, and the viewed car by slot kind.
  int viewType = 2;
  int bestRank = -1;
  Car* chosen = nullptr;
  for (int i = 0; i < SlotCount(session); ++i) {
    DriverSlot* slot = &session->slots[i];
    // A fresh start numbers the grid by slot; on a join the places already in the slots are kept.
    if (!join) slot->info.gridPosition = (uint8_t)i;
    if (slot->ai) slot->ai->Reset(0);
    if (!slot->car) continue;
    // The mark is up only for this one placement: GetCarStartPosition reads it to use the path
    // grid.
    if (SessionType == 2) view->QualifyPlacement = 1;
    PlaceCarOnGrid(view, i, 0);
    view->QualifyPlacement = 0;
    if (TestDriveRequest && slot->info.kind == PLAYER_LOCAL_HUMAN) {
      TestDriveRequest = 0;
      memset(slot->info.name, 0, sizeof slot->info.name);
      memcpy(slot->info.name, "Test Drive", 10);
      // The eight characters fill the plate with no end mark, which is why a reader such as
      // LoadRaceCar copies it and ends the copy itself.
      memcpy(slot->info.plate, "TEST DRV", 8);
      slot->car->ReloadAppearance(1);
      memcpy(GameConnections[0].name, LocalPlayer.name, 24);
    }
    // Local human, then remote human, then AI, then any other kind.
    int kind = slot->info.kind;
    int rank = kind == PLAYER_LOCAL_HUMAN ? 3 : kind == PLAYER_REMOTE_HUMAN ? 2 : kind <= PLAYER_REMOTE_AI ? 1 : 0;
    // Strictly greater, so among slots of the same kind the first one is viewed.
    if (rank > bestRank) {
      bestRank = rank;
      chosen = slot->car;
      if (slot->info.kind == PLAYER_LOCAL_HUMAN) {
        view->OwnCar = slot->car;
        // Only a local driver in a live race begins in a driving view; a replay keeps view type 2.
        if (!view->ReplayPlaying) viewType = Config.driverPosView ? 4 : 3;
      }
    }
  }
  if (chosen) SetViewedCar(view, chosen);

  // 10. Replays.
  if (!NetworkSession() && Config.sprAutoSave && GameState != GAME_REPLAY) SprStartRecording();
  else if (NetworkSession() && Config.mprAutoSave && !MultiplayerReplayPlaying && RunMode == RUN_NORMAL && !join)
    MprStartRecording(0);

  // 11.
  if (!view->KeepViewType) SetViewType(view, viewType);

  // 12. The layout's objects get their bodies anew where the layout put
  // them (step 8 released them): a race starts with every cone in place.
  if (world) world->RebuildMovableObjects();
  // The physics list is emptied and filled again after the cars are placed and the movable objects
  // rebuilt, so it starts from the new race's state.
  PhysicsList::Clear(&view->Physics);
  PhysicsList::FillFromRace(&view->Physics);
  if (!view->ReplayPlaying && session) session->ResetAiDrivers();

  // 13.
  view->ResetLatch = view->LimiterLatch = 1;

  // 14.
  if (session) SetSessionRaceLength(SessionType == 2 ? session->qualifyMinutes : session->LapCount(),
                                    SessionType == 2);

  // 15. The start hold.
  if (TopBackgroundMode() != BACKGROUND_MENU_PICTURE) {
    PushBackgroundMode(BACKGROUND_MENU_PICTURE);
    // StartHoldSteps is measured from this zero: 200 steps with other connections, else 50.
    view->StartHold = 1;
    view->StepCount = 0;
  }

  // 16.
  InSimSendRaceStart();

  // 17.
  view->AppearanceCheckMs = TotalTimeMs + (join ? 4000u : 12000u);
}

// Only marks the view, so it can be called in the middle of a step; the next Step does the
// teardown.
void RaceView::Stop(RaceView* view) {
  if (view) view->Running = 0;
}

// ---- The frame.

void RaceView::Step(RaceView* view) {
  if (!view) return;
  RaceSession* session = CurrentRaceSession;

  // 1.
  if (view->FirstFrame) {
    ClearSpecialTextures();
    view->FirstFrame = 0;
  }

  // 2. The start hold.
  if (view->StartHold && RunMode == RUN_NORMAL) {
    // The hold usually ends inside the race steps, in EndStartHoldAtItsStep; this test catches one
    // that is still standing when the frame begins.
    if (view->StepCount > StartHoldSteps()) {
      PopBackgroundMode();
      view->StartHold = 0;
    }
  }

  // 3.
  Page* host = view->HostPage;
  // An ended session waits until the open page is closed before the race view is left.
  if (MultiplayerActive && SessionEndCode && !(host && host->Child)) LeaveRaceView();
  if (!view->ViewedCar) CycleViewedCar(view, 0);
  RaceViewWithoutCar = view->ViewedCar == nullptr;

  // 4.
  if (!view->Running) {
    // The view is deleted by this call, so nothing of it may be read afterwards.
    TearDown(view);
    RaceViewWithoutCar = 0;
    return;
  }

  // 5.
  if (view->RestartReplayRequest) {
    view->RestartReplayRequest = 0;
    InstantReplay();
  }

  // 6.
  if (AutoJoinRequest && (!session || session->FindLocalHumanSlotIndex() < 0)) JoinRace();

  // 7.
  view->DriveSeconds += (float)FrameStepMs * 0.001f;
  if (view->LayoutEditorOpen && !(host && host->Child)) {
    view->DriveSeconds = 0.0f;
    view->LayoutEditorOpen = 0;
  }

  // 8. Drivable.
  int drivable = OwnCarDrivable(view);
  if (!drivable) {
    // The steering force fades in over DriveSeconds, so clearing it makes the force build up
    // gently when the car can be driven again.
    view->DriveSeconds = 0.0f;
    if (Config.controlType == 1) {
      SetSteerForce(0.0f);
      SetShiftForce(0.0f, 0.0f);
    }
  }
  if (!(host && host->Child)) view->ChatOpen = 0;

  // 9. Cursor.
  if (!view->IntroMode) {
    int wanted = host && host->Child ? CursorWanted : (Config.showNames == 1 || LessonState >= 2);
    // wanted and CursorHidden are opposites when the cursor is right, so equal values mean that it
    // must change. The system is called only on a change.
    if (wanted == (int)view->CursorHidden) {
      SysShowCursor(wanted != 0);
      view->CursorHidden = (uint8_t)!wanted;
    }
  }

  // 10. Frame rate.
  memmove(RaceFrameTimes, RaceFrameTimes + 1, sizeof RaceFrameTimes - sizeof RaceFrameTimes[0]);
  RaceFrameTimes[RACE_FRAME_TIME_COUNT - 1] = FrameRealMs;
  int sum = 0;
  for (int t : RaceFrameTimes) sum += t;
  // The number of frames over their total time: with 20 ms each the rate is 50. The table starts
  // out as zeros, so the rate reads too high until it has filled.
  RaceFrameRate = sum > 0 ? (float)RACE_FRAME_TIME_COUNT / ((float)sum * 0.001f) : 0.0f;

  // 11.
  if (MultiplayerReplayPlaying && GamePaused) MoveInitTime(FrameStepMs);
  // In a paused multiplayer replay the origin has just been moved along by the frame's time, so
  // the clock worked out here stands still.
  UpdateMultiplayerTime();

  // 12.
  if (MultiplayerActive && !MultiplayerReplayPlaying) {
    MultiplayerPoll();
    if (OwnFramesSent < MultiplayerTime || view->HornChanged || view->FlashChanged) CompleteSend();
    if (MultiplayerHostFlag && Config.connToMaster && !MasterLinkOff) MasterLinkStatus();
    PollUdpPositions();
  }

  // 13.
  view->ControlsActive = (uint8_t)(!(host && host->Child) && !ShiftHeld);
  SampleControls(view);

  // 14. The force-feedback shifter.
  if (view->OwnCar && !GamePaused && Config.controlType == 1 && drivable && ShifterHasForce()) {
    if (host) AddShifterRows(host);
    float fx, fy;
    float x, y;
    ShifterStickPosition(&x, &y);
    ShifterForce(ShifterSettings, x, y, ShifterPreviousX, ShifterPreviousY, view->OwnCar->gear, FrameStepMs, &fx,
                 &fy);
    ShifterPreviousX = x;
    ShifterPreviousY = y;
    SetShiftForce(fx, fy);
  }

  // 15. Look mode.
  view->PreviousLookMode = view->LookMode;
  if (RunMode == RUN_NORMAL && (ViewType == 3 || ViewType == 4)) {
    view->LookMode = LookModeFromControls();
  } else if (RunMode != RUN_NORMAL) {
    view->LookMode = 0;
  }

  // 16-18. The race steps.
  if (NetworkSession()) NetworkSteps(view);
  else OfflineSteps(view);
  // The race steps may have ended this view or changed the session, so both are checked before the
  // rest of the frame.
  if (CurrentRaceView != view) return;
  session = CurrentRaceSession;

  // 19. OutSim.
  if (OutSimOpen() && session && view->ViewedCar &&
      (int)session->stepClock >= OutSimLastSend + Config.outSimDelay &&
      (Config.outSimMode == 3 || ViewType == 3 || ViewType == 4)) {
    // In multiplayer only the own car is sent. Offline a live race is sent always, a replay only
    // in modes 2 and 3.
    int send = MultiplayerActive ? view->ViewedCar == view->OwnCar
                                 : GameState == GAME_RACING ||
                                       (GameState == GAME_REPLAY && (Config.outSimMode == 2 || Config.outSimMode == 3));
    if (send) {
      OutSimPack record;
      FillOutSimPack(view->ViewedCar, session->stepClock, &record);
      WriteOutSimPack(record, OutSimBuffer);
      OutSimSend();
      OutSimLastSend = (int)session->stepClock;
    }
  }

  // 20. The steering force.
  if (view->OwnCar && !GamePaused && Config.controlType == 1 && drivable) {
    // The force grows over the first two seconds of driving: after one second it has half its
    // strength.
    float fade = view->DriveSeconds > 2.0f ? 1.0f : view->DriveSeconds * 0.5f;
    float target = Clamp(fade * Config.ffStrength * view->OwnCar->steeringTorqueSum * 0.0002f, -1.0f, 1.0f);
    int steps = 0;
    if (UpdateSteerForce(&SteerForce, target, view->OwnCar->speed, Config.ffSteps, &steps) && Config.ffSteps > 0)
      SetSteerForce((float)steps / (float)Config.ffSteps);
  }

  // 21.
  if (MultiplayerActive && !MultiplayerReplayPlaying) {
    // Frames still due after the steps mean that the game is waiting for a connection.
    if (MultiplayerFrame < MultiplayerTime - StepLag) ++StallCount;
    EmergencyRestartCheck();
  }

  // 22.
  if (!view->Running) return;

  // 23. Scenery animation.
  if (RunMode == RUN_NORMAL && !GamePaused) {
    if (Config.noTrees != 2) AnimateTreeCrowns();
  }

  // 24. A page that fills the screen (the garage) hides the scene.
  int top = TopBackgroundMode();
  int sceneDrawn = top != 0 && top != 1 && top != 4 && !SkipDrawing && !(host && host->CoveredFullScreen());

  // 25. The car detail factor, from the cars drawn last frame weighted by
  // their level (4 at the first level, 2 at the second, 1 beyond).
  DetailDrawCount = CarDetailLoad;
  // Last frame's sum has been taken, so the count starts again for the cars drawn in this one.
  CarDetailLoad = 0;
  if (IsOutsideView() || Config.dynamicLod == 0.0f) {
    DetailFactor = 1.0f;
  } else {
    // The factor is 1/92: a load of 50 gives 46/92 = 0.5, and with dynamicLod at 1 that leaves b =
    // 0.5, squared to 0.25. A load under 4 makes d negative, and the next line holds b at 1.
    float d = fminf(1.0f, (float)(DetailDrawCount - 4) * 0.010869565f);
    float b = fminf(1.0f, 1.0f - d * Config.dynamicLod);
    b = b * b;
    if (b < 0.1f) b = 0.1f;
    // A third of the new value and two thirds of the old, so the detail does not jump from frame
    // to frame.
    DetailFactor = 0.333f * b + 0.666f * DetailFactor;
  }
  ViewedCarIsOwn = view->ViewedCar != nullptr && view->ViewedCar == view->OwnCar;

  // 26.
  int inCar = 0, engineRunning = 0;
  if (sceneDrawn && !view->LayoutEditorOpen && view->ViewedCar) {
    if (ViewType == 3 || ViewType == 4) {
      inCar = 1;
      engineRunning = view->ViewedCar->engine.running;
    }
  }

  // 27.
  if (view->LayoutEditorOpen) {
    if (host) host->StepChild();
  } else {
    if (view->LapDataPrompt && host && !host->Child) {
      ShowTextEntryBox(host, LapDataNameEntered, "Name of next lap data file", 32, 0, nullptr, 0, 0);
      view->LapDataPrompt = 0;
    }
    if (host) host->StepChild();
    if (sceneDrawn && CurrentView) {
      UpdateRaceCamera(view);
      if (ViewType <= 2) {
        // The track camera's zoom or the value 1 applies only while the view axes are worked out;
        // the player's own setting comes back right after.
        float saved = FovTangent;
        if (ViewType == 1) {
          FovTangent = 1.0f;
        } else if (ViewType == 2 && view->TrackCamera >= 0) {
          FovTangent = TrackCameraFovTangent(view->TrackCameraZoom, (float)CurrentView->cameraDistance / 65536.0f,
                                             view->TrackCameraZoomMode, FovTangent);
        }
        UpdateViewAxes();
        FovTangent = saved;
      } else {
        SetFullScreenViewRect();
      }
    }
  }

  // 28. The shadow detail factor.
  float d = Clamp(1.0f - (float)(ShadowDrawCount - 8) * 0.017857144f, 0.1f, 1.0f);
  // Here the factor is 1/56: 36 shadows give 1 - 28/56 = 0.5. The result is smoothed like the car
  // detail.
  ShadowDetailFactor = 0.333f * d + 0.666f * ShadowDetailFactor;
  ShadowDrawCount = 0;
  UpdateSoundLoad();

  // 29.
  if (!GamePaused && !view->ReplayOutOfSync && !SoundPaused) MixEngineSounds(view, inCar, engineRunning);

  // 30.
  if (sceneDrawn) {
    if (top == 2 || top == 3) SetupSkyBackground();
    if (FrameHook) FrameHook(FrameHookArgument);
  }
  if (SkipDrawing) return;

  // 31.
  int savedInterface = ShowInterface;
  // Lessons hide the interface for this frame only; both ways out below must put the saved value
  // back.
  if (LessonState >= 2) ShowInterface = 0;
  if (ShowInterface && !view->SuspensionView && !OptionsTabOpen && !(host && host->Child) &&
      (Config.showNames == 1 ||
       (MultiplayerActive && session && (session->stepClock < 400 || view->StepCount < 400)))) {
    // Clickable while the list is switched on (the cursor shows then).
    const int interactive = Config.showNames == 1;
    const int columns = interactive && MultiplayerActive && !MultiplayerReplayPlaying;
    AddConnectionList(host, interactive ? CONNECTION_LIST_INTERACTIVE : CONNECTION_LIST_VIEW, columns, columns);
  }
  // A qualifying minute is 6000 steps, and 600 more are allowed: after 10 minutes the kicking is
  // disarmed past step 60600.
  if (SessionType == 2 && session && (int)session->qualifyMinutes * 6000 - (int)session->stepClock + 600 < 0)
    AutoKickArmed = 0;

  // 32. The dedicated modes draw only the frame rate and the status line.
  if (RunMode != RUN_NORMAL) {
    if (Config.showFps) {
      char text[32];
      snprintf(text, sizeof text, "%.1f", RaceFrameRate);
      DrawDedicatedRaceTexts(view, text);
    }
    ShowInterface = savedInterface;
    return;
  }

  // 33. The cockpit's instruments and the mirror go into their textures
  // before the scene that shows them.
  MirrorPassRan = 0;
  if (sceneDrawn) {
    if (!view->LayoutEditorOpen) {
      DrawCockpitDials(view);
      RenderMirrorPass(view);
    }
    DrawRaceScene(view);
    // The callback runs once the scene is complete and before the interface is drawn over it.
    RunPendingSceneCallback();
  }
  // Nothing of the interface over a page that fills the screen: its own
  // buttons lie where the panels and lists would be. (The page as stepped
  // this frame: it may have closed.)
  if (host && host->CoveredFullScreen()) SmallMapBottom = -1.0f;
  else DrawRaceInterface(view);

  // 34.
  ShowInterface = savedInterface;
}

void RunPendingSceneCallback() {
  SceneCallbackFunction callback = PendingSceneCallback;
  // Cleared before the call, so the callback may ask for another one without its request being
  // lost.
  PendingSceneCallback = nullptr;
  if (callback) callback();
}

// ---- The force-feedback helpers.

int UpdateSteerForce(SteerForceState* state, float target, float speed, int ffSteps, int* sendSteps) {
  // The faster the car, the quicker the force follows its target: up to speed 1 it takes 0.2 of
  // the way per call, at 3 it takes 0.6 and from 5 on it is there at once.
  float blend = speed > 5.0f ? 1.0f : speed < 1.0f ? 0.2f : 0.2f * speed;
  state->force = (1.0f - blend) * state->force + blend * target;
  int steps = (int)lrintf((float)ffSteps * state->force);
  int d = steps - state->lastSteps;
  if (d < 0) d = -d;
  // When the force returns to the step last sent, the waiting starts over.
  if (d == 0) {
    state->repeat = 0;
    return 0;
  }
  // Small changes have to last before they are sent: a difference of 1 or 2 steps waits for 16
  // calls in a row, one of 24 or more goes out at once. This spares the device from constant tiny
  // corrections.
  int needed = d < 3 ? 16 : d < 6 ? 8 : d < 12 ? 4 : d < 24 ? 2 : 1;
  if (++state->repeat < needed) return 0;
  state->repeat = 0;
  // The step is noted as sent, so a caller that gets 1 has to pass sendSteps on to the device.
  state->lastSteps = steps;
  *sendSteps = steps;
  return 1;
}

void ShifterForce(const ShifterFeel& feel, float x, float y, float previousX, float previousY, int gear,
                  int frameStepMs, float* forceX, float* forceY) {
  // No time passed, no speed (a paused frame).
  float vx = 0.0f, vy = 0.0f;
  if (frameStepMs > 0) {
    // Stick travel per second, held within the limit: 0.02 in 10 ms is a speed of 2.
    vx = Clamp((x - previousX) * 1000.0f / (float)frameStepMs, -feel.speedLimit, feel.speedLimit);
    vy = Clamp((y - previousY) * 1000.0f / (float)frameStepMs, -feel.speedLimit, feel.speedLimit);
  }
  // In gear 1 the stick moves freely sideways, and only the fore and aft axis is pulled to its
  // middle.
  if (gear == 1) {
    *forceX = 0.0f;
    *forceY = -(Clamp(-y, -1.0f, 1.0f) * feel.spring - vy * feel.damp);
    return;
  }
  // The row is the gear minus 2, so gear 4 pulls towards (0, -1). Gears outside 2 to 6 keep the
  // corner (1, 1), the one place not in the table.
  static const float GATES[5][2] = {{-1, -1}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}};
  float tx = 1.0f, ty = 1.0f;
  if (gear >= 2 && gear <= 6) {
    tx = GATES[gear - 2][0];
    ty = GATES[gear - 2][1];
  }
  *forceX = -(Clamp(tx - x, -1.0f, 1.0f) * feel.spring - feel.damp * vx);
  *forceY = -(Clamp(ty - y, -1.0f, 1.0f) * feel.spring - feel.damp * vy);
}

// ---- Accessors.

World* RaceViewSecondWorld() { return nullptr; }
