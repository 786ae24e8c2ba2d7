// One 0.01 s race step and the race's upkeep around it: loading a slot's
// car, placing the cars on the grid or in the pits, and the step counters.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/cartables.h"
#include "core/colourtext.h"
#include "core/config.h"
#include "core/detmath.h"
#include "core/messages.h"
#include "net/session.h"
#include "net/sessionuse.h"
#include "net/sessionhelpers.h"
#include "race/aidriver.h"
#include "race/layouteditor.h"
#include "state/gamestate.h"
#include "race/lessons.h"
#include "race/racescene.h"
#include "race/raceservices.h"
#include "state/racesession.h"
#include "race/raceview.h"
#include "race/spr.h"
#include "race/telemetry.h"
#include "vehicle/car.h"
#include "vehicle/carloader.h"
#include "vehicle/physicslist.h"
#include "vehicle/vehicleglobals.h"
#include "world/layout.h"
#include "world/path.h"
#include "world/pathfollower.h"
#include "world/world.h"
#include "scene/particles.h"
#include "graphics/view.h"
#include "race/racestatus.h"

namespace {

// Limits the count to the slot array, so loops over it cannot index outside. A null session counts
// as 0, which lets callers loop without a test of their own.
int SlotCount(const RaceSession* session) {
  if (!session) return 0;
  return session->slotCount < 0 ? 0 : session->slotCount > MAX_DRIVER_SLOTS ? MAX_DRIVER_SLOTS : session->slotCount;
}

// Gives -1 for a slot that does not lie in the session's own array; LoadRaceCar then creates no AI
// driver for it.
int SlotIndexOf(const RaceSession* session, const DriverSlot* slot) {
  if (!session || slot < session->slots || slot >= session->slots + MAX_DRIVER_SLOTS) return -1;
  return (int)(slot - session->slots);
}

// The path the grid is laid along: the current configuration's, with nodes.
const TrackPath* GridPath() {
  World* world = CurrentWorld;
  if (!world) return nullptr;
  const TrackPath* path = world->currentPath;
  // The configuration is counted from 1, so configuration 1 is configs[0]; 0 and numbers past the
  // count leave the path null.
  if (!path && world->configs && world->config >= 1 && world->config <= world->configCount)
    path = &world->configs[world->config - 1].path;
  // A path without nodes counts as no path, so callers may take a remainder by nodeCount once they
  // have a result.
  return path && path->nodeCount > 0 && path->nodes ? path : nullptr;
}

// The start node: the path's finish line.
int HasStartNode(const TrackPath* path) { return path && path->timingNodes[0] >= 0; }

}  // namespace

// The order matters: the AI drivers step first, then the controls are recorded or played back, and
// only then does the physics run, so a recording is written before the cars move. An out-of-sync
// replay stops before the world steps, and its clock stands still.
void RaceView::PhysicsStep(RaceView* view, int lastStep) {
  // 1.
  if (GameState == GAME_MENUS) return;
  RaceSession* session = CurrentRaceSession;
  if (!session) return;

  // 2.
  if (GameState != GAME_REPLAY && !MultiplayerReplayPlaying) session->StepAiDrivers();

  // 3.
  if (view->ReplayOutOfSync) return;

  // 4.
  if (CurrentWorld) CurrentWorld->Step();

  // 5.
  if (SpReplayRecording) {
    for (int i = 0; i < SlotCount(session); ++i) {
      DriverSlot* slot = &session->slots[i];
      if (!slot->car) continue;
      SprWriteControls(slot->car->controls, i);
    }
    // A check value follows the controls once every 256 steps, that is every 2.56 seconds,
    // beginning with step 0.
    if ((session->stepClock & 255) == 0) SprWriteCheck(session->ReplayCheckValue());
  } else if (GameState == GAME_REPLAY) {
    SprPlayStep(session->stepClock);
  }

  // 6.
  if (!view->Running) {
    // A view that is stopping still moves the session's clock, but not its own step count or the
    // flag counters. NetworkSteps loops until that clock reaches its target, so without this it
    // would not end.
    ++session->stepClock;
    return;
  }

  // 7.
  UpdateParticles();
  if (CurrentPhysicsList) {
    // The object lives to the end of this block and so spans the whole physics step.
    SessionInUseScope inUse;
    PhysicsList::Step(CurrentPhysicsList, lastStep);
  }

  // 8.
  if (SpReplayRecording)
    for (int i = 0; i < SlotCount(session); ++i)
      if (session->slots[i].car)
        memcpy(session->slots[i].recordedControls, session->slots[i].car->controls,
               sizeof session->slots[i].recordedControls);

  // 9.
  if (view->LayoutEditorOpen && !GamePaused) {
    LayoutEditor::UpdateCamera();
    UpdateEditorCamera(0.01f);
  }

  // 10.
  UpdateLookAngle(view);
  // The clock moves before step 11 tests it, so the race order is renewed when the new value is a
  // multiple of 128, about every 1.28 seconds.
  AdvanceStepCounters(view);

  // 11.
  if ((session->stepClock & 127) == 0) session->UpdateRaceOrder();
}

// Also called straight from NetworkSteps in the dedicated modes, which run no PhysicsStep. The
// session's clock advances even without a view.
void AdvanceStepCounters(RaceView* view) {
  if (RaceSession* session = CurrentRaceSession) ++session->stepClock;
  if (!view) return;
  ++view->StepCount;
  if (view->YellowFlagSteps > 0) --view->YellowFlagSteps;
  if (view->BlueFlagSteps > 0) --view->BlueFlagSteps;
}

// Builds the car for a slot and gives it away only at step 6; until then this function owns it and
// must release and delete it on each way out. An empty car name is no error and leaves the slot as
// it was.
void LoadRaceCar(DriverSlot* slot, int loadSkinsNow) {
  if (!slot || !slot->setup.carName[0]) return;
  char carName[33];
  // The stored names may fill their fields without an end mark, so each is copied into a buffer
  // one byte longer and ended there.
  memcpy(carName, slot->setup.carName, 32);
  carName[32] = 0;
  char playerName[25];
  memcpy(playerName, slot->info.name, 24);
  playerName[24] = 0;

  // 1. The name comes from the setup screen, a peer or a replay: only a car
  // type's own name or code becomes a path.
  int type = FindCarByName(carName);
  // The code is tried only when the name matched nothing. If both fail, ok stays 0 and the error
  // below is reported with no car to delete.
  if (type < 0) type = FindCarByCode(carName);
  Car* car = nullptr;
  int ok = 0;
  if (type >= 0) {
    char path[64];
    snprintf(path, sizeof path, "data\\veh\\%s.veh", CarNames[type]);
    (void)path;   // the definitions are built in; the name is the car type's
    car = new Car;
    // 2.
    if (MultiplayerReplayPlaying || slot->info.kind == PLAYER_REMOTE_HUMAN || slot->info.kind == PLAYER_REMOTE_AI)
      car->remote = 1;
    // Only the race's reload brings a waiting car's skins, and it serves
    // cars driven elsewhere.
    car->skinsDeferred = !loadSkinsNow && car->remote ? 1 : 0;
    // 3.
    char plate[9];
    memcpy(plate, slot->info.plate, 8);
    plate[8] = 0;
    char helmet[17];
    memcpy(helmet, slot->info.helmetName, 16);
    helmet[16] = 0;
    ok = LoadCar(car, CarNames[type], slot->info.flags, slot->info.figure, -1, &slot->setup.setup, -1,
                 &slot->setup.colours, (uint32_t)slot->setup.skinExists, plate, 0, helmet, slot->info.helmetExists);
  }

  // 4.
  if (!ok) {
    char line[96];
    snprintf(line, sizeof line, "Could not load %s^8's car", PrefixCodePage(playerName));
    AddErrorMessage(line);
    if (car) {
      car->Release();
      delete car;
    }
    // Clearing started makes the status line say that there are no cars in the race.
    if (CurrentRaceView && CurrentRaceSession) CurrentRaceSession->started = 0;
    return;
  }

  // 5.
  if (!CurrentRaceView) {
    car->Release();
    delete car;
    return;
  }

  // 6.
  slot->car = car;
  // The slot must hold its car by now: ApplyUpdatePathOption below does nothing for a slot without
  // one.
  int index = SlotIndexOf(CurrentRaceSession, slot);
  if (index >= 0) CurrentRaceSession->CreateAiDriver(index);

  // 7.
  ApplyUpdatePathOption(slot);
}

// Option 2 lets each car record its path, option 1 only the local driver's; during a replay no car
// records, whatever the option.
void ApplyUpdatePathOption(DriverSlot* slot) {
  if (!slot || !slot->car) return;
  Car* car = slot->car;
  car->recordsPath = 0;
  int replay = GameState == GAME_REPLAY || MultiplayerReplayPlaying;
  if (!replay && (Config.updatePath == 2 || (Config.updatePath == 1 && slot->info.kind == PLAYER_LOCAL_HUMAN)))
    car->recordsPath = 1;
}

// Puts a loaded car into its start state, on the grid or, with pitFlag, in the pits. The fuel
// comes from pitOptions[0] as a percentage of the tank: 50 with a capacity of 70 gives 35. It is
// set before the mass properties are applied.
void PlaceCarOnGrid(RaceView* view, int slotIndex, int pitFlag) {
  RaceSession* session = CurrentRaceSession;
  if (!session || slotIndex < 0 || slotIndex >= SlotCount(session)) return;
  DriverSlot* slot = &session->slots[slotIndex];
  Car* car = slot->car;
  if (!car) return;

  // 1.
  int replay = GameState == GAME_REPLAY || MultiplayerReplayPlaying;
  if (!replay) car->RequestSkinFiles(0);

  // 2.
  car->stepCounter = (int32_t)session->stepClock;
  car->follower.Reset();

  // 3.
  FixedVector position = {0, 0, 0};
  float heading = 0.0f;
  if (pitFlag) GetCarPitPosition(view, &position, &heading, slot->info.gridPosition, car);
  else GetCarStartPosition(view, &position, &heading, slot->info.gridPosition, car);

  // 4.
  car->ApplyPlayerOptions(slot->info.flags);
  RafClose(car);
  car->ResetRaceState();
  // The position has to be in the car before ResetAtPosition, which is passed only the heading.
  car->position = position;
  car->ResetAtPosition(heading, 0, 0);

  // 5. The car takes the slot's setup, and the same for its next pit stop.
  car->engine.Start();
  car->onGrid = (uint8_t)!pitFlag;
  // The car may already point at the slot's own setup; copying a block onto itself is not allowed
  // with memcpy, hence the second test.
  if (car->currentSetup && car->currentSetup != &slot->setup.setup)
    memcpy((void*)car->currentSetup, &slot->setup.setup, sizeof(CarSetup));
  // The next stop has a copy of its own in the slot, so changing it leaves the setup the car
  // drives with alone.
  memcpy((void*)&slot->pitSetup, &slot->setup.setup, sizeof(CarSetup));
  car->pitSetup = &slot->pitSetup;

  // 6.
  if (IsRaceSession() && !LayoutHasStart() && session->resultCount > 0) car->SetFinished();

  // 7.
  car->fuel = (float)slot->info.pitOptions[0] * 0.01f * car->fuelCapacity;

  // 8.
  car->ApplyMassProperties();
  // The control word is set along with the handbrake itself; 65535 is the full travel of a 16-bit
  // control.
  if (pitFlag) {
    car->handbrake = 1.0f;
    car->controls[CONTROL_HANDBRAKE] = 65535;
  }
  car->ClearStatusText();
}

// Starts from the world's grid place and lets later rules replace it: the path grid in qualifying,
// or in a hot-lap session the layout's marker, else the finish line. Without a world the position
// and heading stay zero.
void GetCarStartPosition(RaceView* view, FixedVector* position, float* heading, int gridSlot, Car* car) {
  RaceSession* session = CurrentRaceSession;
  World* world = CurrentWorld;
  *position = {0, 0, 0};
  *heading = 0.0f;
  if (!world) return;

  // 1. The car takes a layout's start where the layout sets one; the
  // session's table keeps the track's own place, which a replay's reader
  // compares with the track it loads (a lesson's layout start would never
  // match it).
  world->GetStartPosition(position, heading, gridSlot, 0, 0, nullptr);
  if (session && gridSlot >= 0 && gridSlot < MAX_DRIVER_SLOTS) {
    FixedVector own;
    float ownHeading;
    world->GetStartPosition(&own, &ownHeading, gridSlot, 0, 1, nullptr);
    session->startPositions[gridSlot][0] = own.x;
    session->startPositions[gridSlot][1] = own.y;
    session->startPositions[gridSlot][2] = own.z;
  }

  int qualifying = view && view->QualifyPlacement;
  // 2.
  if (DedicatedRunMode() && qualifying && car) car->gridWait = 0;

  const TrackPath* path = GridPath();
  if (qualifying && HasStartNode(path)) {
    // 3.
    PathGridPosition(position, heading, gridSlot);
  } else if (session && session->timesHotLaps) {
    // 4.
    FixedVector marker;
    float markerHeading;
    if (LayoutStartPosition(&marker, &markerHeading)) {
      *position = marker;
      *heading = markerHeading;
    } else if (HasStartNode(path)) {
      // Place 0 for each car: in a hot-lap session they all start at the finish-line node,
      // whatever their grid slot.
      PathGridPosition(position, heading, 0);
    }
  }

  // 5.
  if (path && car) {
    // The path is set after the reset, and the follower is then given the final position; the
    // answer of IsLost is not used.
    car->follower.Reset();
    car->follower.path = const_cast<TrackPath*>(path);
    PathFollower::IsLost(&car->follower, *position);
  }
}

void GetCarPitPosition(RaceView* view, FixedVector* position, float* heading, int pitSlot, Car* car) {
  (void)view;
  *position = {0, 0, 0};
  *heading = 0.0f;
  if (CurrentWorld) CurrentWorld->GetPitPosition(position, heading, pitSlot, car);
}

// Each grid place lies 10 nodes behind the one before. With the line at node 4 on a lap of 300,
// place 3 gives 4 - 30 = -26, which wraps to node 274. A path without a finish line counts from
// node 0.
int PathGridPosition(FixedVector* position, float* heading, int n) {
  const TrackPath* path = GridPath();
  if (!path) return 0;
  const int count = path->nodeCount;
  int start = path->timingNodes[0] >= 0 ? path->timingNodes[0] : 0;
  // A grid longer than the lap wraps round it: the index never goes
  // below node 0.
  long index = ((long)start - 10L * n) % count;
  if (index < 0) index += count;
  const PathNode& node = path->nodes[index];
  const float dx = node.direction[0], dy = node.direction[1];
  // Half the sum of the edges is the middle of the road, so a quarter is halfway from the node to
  // that middle: edges of -6 and 10 move the car 1 metre to the right.
  const float side = (node.leftEdge + node.rightEdge) / 4.0f;
  // The right-hand normal of the direction.
  *position = node.position;
  position->x = FixedAdd(position->x, MetresToFixed(dy * side));
  position->y = FixedAdd(position->y, MetresToFixed(-dx * side));
  *heading = (float)DetAtan2(-dx, dy);
  return 1;
}

// NetworkSteps asks this before it reloads a skin or helmet. In a running multiplayer race the
// local driver's car must be slower than 2 and on no more than about an eighth of the throttle;
// without a local car the answer is yes.
int SkinReloadAllowed() {
  if (!MultiplayerActive || MultiplayerReplayPlaying || RaceVoteCountingDown()) return 1;
  RaceSession* session = CurrentRaceSession;
  for (int i = 0; i < SlotCount(session); ++i) {
    const DriverSlot& slot = session->slots[i];
    if (slot.info.kind != PLAYER_LOCAL_HUMAN || !slot.car) continue;
    if (slot.car->speed >= 2.0f || slot.car->controls[CONTROL_THROTTLE] > 8192) return 0;
  }
  return 1;
}
