/*
 * Gives the rest of the program a set of free functions that act on the current race view, session
 * and world: queries, view and look control, cars joining and leaving, replays, lessons, lap data,
 * result reports and object penalties. They work through shared globals such as CurrentRaceView
 * and CurrentRaceSession, and check these for null because a session can exist without a race
 * view. A joining car is loaded, placed on the grid, put on the physics list and then perhaps
 * viewed, while a leaving car is unhooked from all of these before it is deleted. Replay restarts
 * and lesson ends both go through RestartReplay, which rebuilds the cars from the file.
 */
#include "race/raceservices.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "core/app.h"
#include "core/colourtext.h"
#include "core/config.h"
#include "core/log.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "input/headtracker.h"
#include "net/connection.h"
#include "net/insim.h"
#include "net/masterlink.h"
#include "net/packetbundle.h"
#include "net/raceactions.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "race/aidriver.h"
#include "race/layouteditor.h"
#include "race/lessons.h"
#include "race/mpreplay.h"
#include "race/racecontrol.h"
#include "race/racescene.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "race/raceview.h"
#include "race/spr.h"
#include "vehicle/car.h"
#include "vehicle/carloader.h"
#include "vehicle/physicslist.h"
#include "vehicle/vehicleglobals.h"
#include "ui/pages.h"
#include "world/layout.h"
#include "world/world.h"

int SpReplayRecording = 0;

void StopSpReplayRecording() {
  if (SpReplayRecording) SprStop();
}

int ReplayOutOfSync = 0;

// The global flag is set even without a race view; the view's own copy is set only when there is
// one.
void MarkReplayOutOfSync() {
  ReplayOutOfSync = 1;
  if (CurrentRaceView) CurrentRaceView->ReplayOutOfSync = 1;
}

// Optional hook that sees each crossing by a non-null car before any filtering, so remote and
// finished cars reach it too.
void (*CheckpointWatcher)(int point, Car* car, int lineFlag) = nullptr;

void CarPassesCheckpoint(int point, Car* car, int lineFlag) {
  if (!car) return;
  if (CheckpointWatcher) CheckpointWatcher(point, car, lineFlag);
  // A car driven elsewhere is timed by its owner's timing packets: here its
  // checkpoints are followed in order, and a finish line it crosses with
  // every checkpoint passed counts its lap at once, so that the race order
  // follows it on every machine before its lap packet confirms the count.
  // Each line it passes in order stamps it with its race time here, as a
  // car driven here is stamped: the gaps of the race order and the host's
  // search for cars that stopped short of the finish read the stamp.
  // A finished car's laps end at its finish on every machine, as its owner's.
  if (car->remote && !car->finished) {
    // Point 1 is the line and the others count up from 2. With a CheckpointCount of 3, passing 2
    // and then 3 moves nextTimingPoint to 4, which is 3 + 1, so the next line crossing counts a
    // lap and sets it back to 2. A point passed out of order changes nothing.
    int checkpoints = CurrentWorld ? CurrentWorld->CheckpointCount() : 0;
    if (point != 1 && point == car->nextTimingPoint) {
      car->nextTimingPoint = point + 1;
      car->lastTimingTime = car->stepCounter - car->raceStartStep;
    } else if (lineFlag && point == 1 && car->nextTimingPoint == checkpoints + 1) {
      ++car->lapsDone;
      car->nextTimingPoint = 2;
      car->lastTimingTime = car->stepCounter - car->raceStartStep;
    }
    // Leaves before PassTimingPoint, which handles only cars driven on this machine.
    return;
  }
  // Reached by local and remote cars alike: after the finish only crossings of the line are
  // counted, and lapsDone stays as it was.
  if (car->finished) {
    if (point == 1) ++car->finishCrossings;
    return;
  }
  // PassTimingPoint must stay on the left of the test: it does the timing, and would be skipped
  // with the checkpoint text turned off if the option were tested first.
  if (!car->PassTimingPoint(point) || !Config.checkpointText) return;
  // In a lesson whose layout has a start, only the watched car shows its times; the other cars
  // have still been timed by the call above.
  if (LessonState && LayoutHasStart() && car != LessonWatchedCar) return;
  car->StartTimingDisplay();
}


// ---- Queries.

namespace {

constexpr float PI = 3.14159265358979f;

// Slot count limited to 0 to MAX_DRIVER_SLOTS, and 0 without a session, so loops that use it stay
// inside the slots array.
int SlotCount(const RaceSession* session) {
  if (!session) return 0;
  return session->slotCount < 0 ? 0 : session->slotCount > MAX_DRIVER_SLOTS ? MAX_DRIVER_SLOTS : session->slotCount;
}

float Clamp(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

int InCarView() { return ViewType == 3 || ViewType == 4; }

// The race-control packet of this machine (17, sub-code, 0, 0).
void SendRaceControl(int subCode) {
  uint8_t packet[4] = {17, (uint8_t)subCode, 0, 0};
  SendGamePacket(packet, 4);
}

}  // namespace

int IsReplayPlaying() { return CurrentRaceView ? CurrentRaceView->ReplayPlaying : 0; }

Car* GetViewedCar() { return CurrentRaceView ? CurrentRaceView->ViewedCar : nullptr; }

// True for views 1 and 2, and also while the layout editor is open, whatever ViewType says then.
int IsOutsideView() {
  if (!CurrentRaceView) return 0;
  return ViewType == 1 || ViewType == 2 || CurrentRaceView->LayoutEditorOpen;
}

int IsLayoutEditorOpen() { return CurrentRaceView ? CurrentRaceView->LayoutEditorOpen : 0; }

// A race length code of 0 means practice and is tested first, so SessionType matters only when a
// length is set.
const char* SessionWord() {
  RaceSession* session = CurrentRaceSession;
  if (!session || session->raceLengthCode == 0) return Texts[TX_3A_PRACTICE];
  return SessionType == 2 ? Texts[TX_3A_SMLQULNG] : Texts[TX_3A_SML_RACE];
}

// Blends a straight line with a cube: k = 0 is linear and k = 1 is the pure cube. The ends -1, 0
// and 1 stay fixed for each k, and a positive k softens the middle: x = 0.5 with k = 0.5 gives
// 0.0625 + 0.25 = 0.3125.
float NonLinearResponse(float x, float k) {
  if (k == 0.0f) return x;
  return k * x * x * x + x * (1.0f - k);
}

// ---- View control.

int SetViewType(int type) {
  // The type asked for is returned in every case, so the return value does not tell whether the
  // view changed.
  if (type > 4 || type < 0) return type;
  if (RaceView* view = CurrentRaceView) {
    // An override set for the old view must not carry on turning the head in the new one.
    ClearLookOverride();
    RaceView::SetViewType(view, type);
  }
  return type;
}

void SelectInCarView() {
  if (CurrentRaceView) SetViewType(Config.driverPosView ? 4 : 3);
}

void ViewCar(Car* car) {
  if (CurrentRaceView) RaceView::SetViewedCar(CurrentRaceView, car);
}

void ViewCarInSlot(int slotIndex) {
  RaceSession* session = CurrentRaceSession;
  // A slot without a car passes null on to SetViewedCar, which leaves no car viewed.
  if (!CurrentRaceView || !session || DedicatedRunMode()) return;
  if (slotIndex < 0 || slotIndex >= SlotCount(session)) return;
  RaceView::SetViewedCar(CurrentRaceView, session->slots[slotIndex].car);
}

void RequestLapDataPrompt() {
  if (CurrentRaceView) CurrentRaceView->LapDataPrompt = 1;
}

void MarkChatOpen() {
  if (CurrentRaceView) CurrentRaceView->ChatOpen = 1;
}

// ---- The look override.

void SetLookOverride(float heading, float pitch, float roll, float time) {
  RaceView* view = CurrentRaceView;
  if (!view) return;
  view->LookOverride = 1;
  // Angles are in radians, in the order heading, pitch, roll that GetLookAngles reads back.
  // Heading may reach half a turn either way, pitch and roll a quarter turn.
  const float targets[3] = {Clamp(heading, -PI, PI), Clamp(pitch, -PI / 2, PI / 2), Clamp(roll, -PI / 2, PI / 2)};
  for (int i = 0; i < 3; ++i) CameraEase::Start(&view->LookEase[i], targets[i], 0.0f, time > 0.0f ? time : 0.0f);
}

void HoldLookOverride() {
  RaceView* view = CurrentRaceView;
  if (!view) return;
  for (CameraEase& axis : view->LookEase) {
    // The value is saved first because the reset wipes the whole ease. Giving value, target and
    // start the same number then leaves the axis nothing to move towards, so the look stops where
    // it is and the override stays on.
    float value = axis.value;
    axis = {};
    axis.value = axis.target = axis.startValue = value;
  }
}

void ClearLookOverride() {
  RaceView* view = CurrentRaceView;
  if (!view) return;
  view->LookOverride = 0;
  for (CameraEase& axis : view->LookEase) axis = {};
}

int LookOverrideActive() { return CurrentRaceView ? CurrentRaceView->LookOverride : 0; }

void GetLookAngles(float* heading, float* pitch, float* roll) {
  RaceView* view = CurrentRaceView;
  // Outside views 3 and 4 the angles read as zero, though the eases themselves are left alone.
  int shown = view && InCarView();
  *heading = shown ? view->LookEase[0].value : 0.0f;
  *pitch = shown ? view->LookEase[1].value : 0.0f;
  *roll = shown ? view->LookEase[2].value : 0.0f;
}

// ---- Cars joining and leaving.

namespace {

// The car of a slot without a race view (a session between races): loaded
// from the slot's block and kept by the slot.
int LoadCarWithoutView(DriverSlot* slot) {
  // The slot's text fields may fill their 8 and 16 bytes with no end mark; the extra zeroed byte
  // in each buffer ends the string.
  char plate[9] = {};
  memcpy(plate, slot->info.plate, 8);
  char helmet[17] = {};
  memcpy(helmet, slot->info.helmetName, 16);
  Car* car = new Car();
  if (!LoadCar(car, slot->setup.carName, 0, slot->info.figure, -1, &slot->setup.setup, -1, &slot->setup.colours, 0,
               plate, 0, helmet, slot->info.helmetExists)) {
    car->Release();
    delete car;
    return 0;
  }
  // Remote means driven through another connection than this machine's own; CarPassesCheckpoint
  // chooses its way of timing by this flag.
  car->remote = slot->info.connectionIndex != OwnConnectionIndex;
  slot->car = car;
  if (CurrentPhysicsList) PhysicsList::Add(CurrentPhysicsList, car);
  return 1;
}

// Finds the lowest place no other slot holds: with 0, 1 and 3 taken it gives 2. The slot's own old
// place is ignored, so it may get it back. 255, the largest value the byte field holds, means no
// place is free.
int LowestFreeGridPlace(RaceSession* session, DriverSlot* slot) {
  for (int place = 0; place < MAX_DRIVER_SLOTS; ++place) {
    int used = 0;
    for (int i = 0; i < SlotCount(session) && !used; ++i)
      used = &session->slots[i] != slot && session->slots[i].info.gridPosition == place;
    if (!used) return place;
  }
  return 255;
}

}  // namespace

int AddRaceCar(DriverSlot* slot) {
  if (!slot) return 0;
  // A slot that already has its car counts as success, so a repeated call does not load or place
  // it twice.
  if (slot->car) return 1;
  RaceView* view = CurrentRaceView;
  RaceSession* session = CurrentRaceSession;
  if (!view || !session) return LoadCarWithoutView(slot);
  int index = -1;
  for (int i = 0; i < SlotCount(session); ++i)
    if (&session->slots[i] == slot) index = i;
  // The slot must be one of the session's own, because the grid placing below works by index.
  if (index < 0) return 0;

  // 1-2. A skin load stalls the frame: while the local drivers are on the
  // move, a remote joiner's skins wait.
  LoadRaceCar(slot, SkinReloadAllowed());
  slot->info.flags &= (uint16_t)~PLAYER_IN_RACE;
  // Set before PlaceCarOnGrid runs, so the slot no longer holds a grid place left from earlier.
  slot->info.gridPosition = (uint8_t)LowestFreeGridPlace(session, slot);
  Car* car = slot->car;
  // LoadRaceCar's success is read from the slot: no car there means the load failed, and the slot
  // keeps its new grid place.
  if (!car) return 0;

  // 3. After the green light a joiner starts in the pits, unless the
  // layout gives the start.
  World* world = CurrentWorld;
  int layoutStart = LayoutHasStart();
  int green = world && world->StartLightsGreen();
  int inPits = green && !layoutStart;
  // A joiner takes the layout's start whatever its slot.
  PlacingNewCar = 1;
  // PlacingNewCar is raised for this one call only and must be dropped straight after, or later
  // placings would also count as a joiner's.
  PlaceCarOnGrid(view, index, inPits);
  PlacingNewCar = 0;
  PhysicsList::Add(&view->Physics, car);

  // 4.
  int local = slot->info.kind == PLAYER_LOCAL_HUMAN && !MultiplayerReplayPlaying;
  if (local) {
    view->OwnCar = car;
    RaceView::SetViewedCar(view, car);
    SelectInCarView();
  } else if (!view->ViewedCar && session->FindLocalHumanSlotIndex() < 0) {
    // Someone else's car is viewed only when nothing is viewed yet and no local driver has a slot,
    // so a joiner does not take the camera from a player here.
    RaceView::SetViewedCar(view, car);
  }

  // 5.
  if (!layoutStart && green) {
    car->SyncToRaceStart();
  } else if (layoutStart) {
    // Puts the car's clock on the session's and its start 600 steps ahead. At step clock 5000 the
    // start is step 5600, so its race time, stepCounter less raceStartStep, begins at -600.
    car->stepCounter = (int32_t)session->stepClock;
    car->raceStartStep = (int32_t)session->stepClock + 600;
  }

  // 6.
  if (session->hotLapFlag) VoteRestart();

  // 7.
  if (inPits && !car->remote && world && world->speedLimitZoneCount > 0 && (car->carClass == 4 || car->carClass == 5)) {
    // The limiter is a single byte, so the limit is capped: 300 would otherwise wrap to 44.
    int limit = world->MinSpeedLimit();
    car->pitLimiter = (uint8_t)(limit > 255 ? 255 : limit);
  }
  return 1;
}

void RemoveRaceCar(DriverSlot* slot) {
  if (!slot || !slot->car) return;
  RaceView* view = CurrentRaceView;
  Car* car = slot->car;
  if (!view) {
    if (CurrentPhysicsList) PhysicsList::Remove(CurrentPhysicsList, car);
    car->Release();
    delete car;
    slot->car = nullptr;
    return;
  }
  if (slot->info.kind == PLAYER_LOCAL_HUMAN) InfoPanel = 0;
  // The slot and OwnCar let go of the car before a new one is chosen to view, so that choice
  // cannot land on the car about to be deleted.
  slot->car = nullptr;
  if (view->OwnCar == car) view->OwnCar = nullptr;
  // Falls back to the player's own car; if that was the one leaving, OwnCar is already null, and
  // the view goes to type 2 and cycles to another car.
  if (view->ViewedCar == car) RaceView::SetViewedCar(view, view->OwnCar);
  if (!view->ViewedCar) {
    SetViewType(2);
    CycleViewedCar(view, 0);
  }
  // The car must leave the physics list while it still exists, or the list would keep a pointer to
  // freed memory.
  PhysicsList::Remove(&view->Physics, car);
  if (SessionType == 1 && CurrentRaceSession) CurrentRaceSession->MarkResultsDue();
  // The slot's AI driver steers this car: it goes with it.
  delete slot->ai;
  slot->ai = nullptr;
  car->Release();
  delete car;
}

void OwnCarToPits(DriverSlot* slot) {
  RaceView* view = CurrentRaceView;
  // Takes the slot's car when there is one, else the view's own car, so a null slot is accepted.
  Car* car = slot && slot->car ? slot->car : view ? view->OwnCar : nullptr;
  if (!car) return;
  car->Freeze();
  if (!view) return;
  if (view->OwnCar == car) view->OwnCar = nullptr;
  SetViewType(2);
  InfoPanel = 0;
}

void OwnCarOnTrack(DriverSlot* slot) {
  if (!slot || !slot->car) return;
  slot->car->Unfreeze();
  RaceView* view = CurrentRaceView;
  if (!view) return;
  view->OwnCar = slot->car;
  RaceView::SetViewedCar(view, slot->car);
  SelectInCarView();
}

void RebuildRaceGraphics() {
  RaceSession* session = CurrentRaceSession;
  if (!CurrentRaceView || !session) return;
  for (int i = 0; i < SlotCount(session); ++i)
    if (session->slots[i].car) session->slots[i].car->ReloadAppearance(1);
  if (CurrentWorld) {
    CurrentWorld->ApplyLightScheme(0);
    CurrentWorld->RebuildLightMap();
  }
}

// ---- Replays and lessons.

void RequestReplayRestart() {
  RaceView* view = CurrentRaceView;
  if (!view) return;
  // Otherwise this only raises a flag on the view; nothing is reloaded here.
  if (InSimLink.state == INSIM_CONNECTED && view->MenuReplayMode) LeaveRaceView();
  else view->RestartReplayRequest = 1;
}

void RestartReplay() {
  RaceView* view = CurrentRaceView;
  if (!view) return;
  RaceView::Reset(view, 1, 0, 0);
  char name[SPR_NAME_BYTES];
  // SprOpen gets a local copy, so the name does not depend on what opening does to SprReplay.
  memcpy(name, SprReplay.name, sizeof name);
  name[sizeof name - 1] = 0;
  Page* host = view->HostPage;
  // Remembered so that a popup opened by SprOpen can be noticed as a change of the host page's
  // child, even when the call itself reports no failure.
  Page* childBefore = host ? host->Child : nullptr;
  int failed = SprOpen(host, name, 0);
  // A failure shows its own popup: nothing more then.
  if (failed || (host && host->Child != childBefore)) return;
  if (!SprReadRest(host)) return;
  GameState = GAME_REPLAY;
  // The replay starts from the cars the file describes, loaded afresh as the
  // race it recorded loaded them: the race's own cars keep what it did to
  // them (bent wheels, a damaged engine, a dented body), which the grid
  // placing does not undo, and would play the recording out of step.
  RaceSession* session = CurrentRaceSession;
  if (!session) return;
  // Both pointers are cleared before the loop deletes the cars they may point to.
  RaceView::SetViewedCar(view, nullptr);
  view->OwnCar = nullptr;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    DriverSlot* slot = &session->slots[i];
    if (!slot->car) continue;
    PhysicsList::Remove(&view->Physics, slot->car);
    delete slot->ai;
    slot->ai = nullptr;
    slot->car->Release();
    delete slot->car;
    slot->car = nullptr;
    LoadRaceCar(slot);
  }
  // The first reset came before the file was read and acted on the old cars; this one sets up the
  // freshly loaded ones.
  RaceView::Reset(view, 1, 0, 0);
}

void InstantReplay() {
  RaceView* view = CurrentRaceView;
  if (!view || MultiplayerActive || MultiplayerReplayPlaying) return;
  if (view->ReplayPlaying) {
    SprStop();
    // The intro loops its replay unasked: no line tells of it (it would
    // stay on the page that follows the intro).
    if (!LessonState && !view->IntroMode) AddMessage(Texts[TX_3A_REPLREST], &ColourPaleYellow);
    // KeepViewType is raised just for the restart and then put back, so replaying again does not
    // move the viewer to another view.
    int saved = view->KeepViewType;
    view->KeepViewType = 1;
    RestartReplay();
    view->KeepViewType = saved;
  } else if (!SpReplayRecording) {
    AddMessage(Texts[TX_3A_REPLNOTR], &ColourPaleYellow);
  } else if (view->StepCount > 400) {
    // A running recording of 400 steps or fewer is left alone and goes on; a longer one is
    // stopped, saved and played from its file.
    SprStop();
    if (SprAutoSave()) RestartReplay();
  }
}

void LeaveRaceView() {
  RaceView* view = CurrentRaceView;
  if (!view) return;
  // Only state is changed here: the view is not deleted, its Running flag is cleared.
  SessionType = 0;
  GameState = GAME_MENUS;
  view->Running = 0;
}

void EndLesson() {
  if (CurrentRaceView) EndLessonRace();
}

void EndLessonRace() {
  RaceView* view = CurrentRaceView;
  if (!view) return;
  if (GamePaused) SendRaceControl(4);
  // While the exercise's replay plays, the lesson screen ends it.
  if (view->ReplayPlaying) {
    LessonEndReplay();
    return;
  }
  // An attempt of up to 800 steps is dropped without a replay and sets LessonState 2. A longer one
  // is saved and replayed and sets 3, also when the save fails; if nothing is being recorded the
  // state stays as it is.
  if (view->StepCount <= 800) {
    LeaveRaceView();
    LessonState = 2;
    return;
  }
  if (!SpReplayRecording) return;
  SprStop();
  if (SprAutoSave()) {
    snprintf(view->TempReplayName, sizeof view->TempReplayName, "%s", SprReplay.name);
    RestartReplay();
  }
  LessonState = 3;
}

void SetRaceStatusText(const char* text) {
  RaceView* view = CurrentRaceView;
  if (!view || !text) return;
  snprintf(view->StatusText, sizeof view->StatusText, "%s", text);
}

void SaveSprUnderName(const char* name) {
  RaceView* view = CurrentRaceView;
  if (!view) return;
  // Checked before SprStop, so a missing name costs the player a message and not the running
  // recording.
  if (!name || !name[0]) {
    ShowMessageBox(view->HostPage, Texts[TX_3A_NOSVNONM]);
    return;
  }
  SprStop();
  if (SprSaveAs(name)) RestartReplay();
}

void SaveMprUnderName(const char* name) {
  RaceView* view = CurrentRaceView;
  if (!view) return;
  if (!MprRecording) {
    AddMessage(Texts[TX_3A_REPLNOTR], &ColourPaleYellow);
    return;
  }
  if (!name || !name[0]) {
    ShowMessageBox(view->HostPage, Texts[TX_3A_NOSVNONM]);
    return;
  }
  // Unlike SaveSprUnderName, saving here does not start playing the file.
  MprStop();
  MprSaveAs(name);
}

void RequestLapDataOutput(const char* name) {
  RaceView* view = CurrentRaceView;
  if (!view) return;
  Car* car = view->ViewedCar;
  if (!car) {
    AddErrorMessage("no cars in race");
    return;
  }
  // A request already under way keeps its name: it must return to state 0 before another is taken.
  if (car->telemetryState != 0) {
    AddErrorMessage(Texts[TX_3A_ALRDYOUT]);
    return;
  }
  // A null name is treated as an empty one, and both end in the branch that asks for no output.
  snprintf(car->telemetryName, sizeof car->telemetryName, "%s", name ? name : "");
  if (car->telemetryName[0]) {
    car->telemetryState = 1;
    char line[96];
    snprintf(line, sizeof line, Texts[TX_3A_NXTLPOUT], car->telemetryName);
    AddMessage(line, &ColourPaleYellow);
  } else {
    car->telemetryState = 0;
    AddMessage(Texts[TX_3A_NODTAOUT], &ColourPaleYellow);
  }
}

unsigned ResultUserId(const char* name) {
  RaceSession* session = CurrentRaceSession;
  if (!session || !name) return 0;
  // A result's name field need not end within its 24 bytes.
  char key[25] = {};
  // The buffer is one byte longer than the field and zeroed, so a name of the full 24 bytes still
  // ends.
  memcpy(key, name, strnlen(name, 24));
  DriverSlot* slot = session->FindSlotByName(key);
  if (!slot || slot->info.kind != PLAYER_REMOTE_HUMAN) return 0;
  int connection = slot->info.connectionIndex;
  // Connection 0 is refused along with indexes outside the table; 0 is returned wherever no user
  // can be named.
  if (connection <= 0 || connection >= MAX_CONNECTIONS) return 0;
  return GameConnections[connection].userId;
}

namespace {

// The qualifying results already reported to the master server, by place.
uint8_t QualifyingReported[MAX_DRIVER_SLOTS];

}  // namespace

void PrepareVotedStart(int voteKind) {
  RaceSession* session = CurrentRaceSession;
  // Only the host of a live multiplayer session prepares a start; everyone else leaves here.
  if (!CurrentRaceView || !session || !MultiplayerActive || !MultiplayerHostFlag) return;
  if (!StartsWithQualifying()) {
    if (voteKind == 2) SendGridOrder();
    return;
  }
  if ((voteKind == 3 && SessionType == 1) || voteKind == 2) SendGridOrder();
  if (voteKind != 2 || SessionType != 2 || !MasterConnected || MasterLinkOff) return;
  // The larger count is used, since drivers may have left after setting a time: 10 slots and 12
  // results give 12.
  int drivers = SlotCount(session) > session->resultCount ? SlotCount(session) : session->resultCount;
  for (int place = 0; place < session->resultCount && place < MAX_DRIVER_SLOTS; ++place) {
    // A place is reported once until ForgetReportedResults clears the marks, so repeated votes do
    // not send it again.
    if (QualifyingReported[place]) continue;
    uint32_t id = ResultUserId(session->results[place].name);
    // The id goes lowest byte first, so 0x01020304 is sent as 4, 3, 2, 1; then come the place
    // counted from 1 and the number of drivers.
    uint8_t record[6] = {(uint8_t)id, (uint8_t)(id >> 8), (uint8_t)(id >> 16), (uint8_t)(id >> 24),
                         (uint8_t)(place + 1), (uint8_t)drivers};
    SendMasterStats(record, 8, 6, 0);
    QualifyingReported[place] = 1;
  }
}

// Marks are kept by place and not by driver, so they have to be cleared before a new set of
// results can be reported.
void ForgetReportedResults() { memset(QualifyingReported, 0, sizeof QualifyingReported); }

// ---- Layout-object hits.

void PenaliseNearestCar(const FixedVector& position, float radius) {
  RaceSession* session = CurrentRaceSession;
  if (!CurrentRaceView || !session) return;
  int nearest = -1;
  float nearestSquared = 0.0f;
  for (int i = 0; i < SlotCount(session); ++i) {
    Car* car = session->slots[i].car;
    if (!car) continue;
    Vec3 d = FixedDifference(car->position, position);
    float squared = d.x * d.x + d.y * d.y + d.z * d.z;
    // Distances are compared squared, which avoids a root: radius 1 and a bounding radius of 2
    // reach 3, so a car counts when its squared distance is below 9.
    float reach = radius + car->boundingRadius;
    if (!(squared < reach * reach)) continue;
    if (nearest < 0 || squared < nearestSquared) {
      nearest = i;
      nearestSquared = squared;
    }
  }
  if (nearest < 0) return;
  DriverSlot* slot = &session->slots[nearest];
  // Only the nearest car is judged. If it is not a local driver's, nobody is penalised, even when
  // a local car is also within reach.
  if (slot->info.kind != PLAYER_LOCAL_HUMAN) return;
  PlayObjectHitSound(slot->car);
  if (MultiplayerActive || MultiplayerReplayPlaying) {
    // In a multiplayer replay the hit is heard but no penalty is sent.
    if (MultiplayerReplayPlaying) return;
    // In multiplayer the penalty is sent as a packet naming the player and is not added to the car
    // here; otherwise the car gets its 2 seconds directly.
    uint8_t packet[4] = {50, slot->info.playerId, 2, 0};
    SendGamePacket(packet, 4);
  } else {
    slot->car->AddPenaltySeconds(2);
  }
}

void PlayObjectHitSound(Car* car) {
  if (CurrentRaceView && car && car == CurrentRaceView->ViewedCar) PlaySample(14, 0.5f, 0.5f);
}

// ---- Start-up helpers.

void OpenLayoutEditor() {
  RaceView* view = CurrentRaceView;
  if (!view || DedicatedRunMode() || view->IntroMode) return;
  Car* car = view->ViewedCar;
  FixedVector position = {0, 0, 0};
  float heading = 0.0f;
  if (car) {
    position = car->position;
    // atan2f gives -PI to PI, so adding PI brings the heading to 0 to 2 PI. The scaling below
    // turns it into a whole number: PI becomes 32766.
    heading = atan2f(-car->orientation.m[1], car->orientation.m[4]) + PI;
  } else {
    LayoutStartPosition(&position, &heading);
  }
  PlaceLayoutEditorCamera(position, (int)(heading * 10430.0f));
  view->LayoutEditorOpen = 1;
  if (view->HostPage) view->HostPage->SetChild(CreateLayoutEditorPage(view->HostPage));
}

void StartHeadTracker() {
  if (!CurrentRaceView || HeadTrackerState != TRACKER_RUNNING) return;
  // A failed start unloads the tracker library, so the game goes on without it.
  if (HeadTrackerStartData() != 0) {   // the library's 0 is success
    LogLine("TrackIR : could not start");
    UnloadHeadTracker();
  }
}
