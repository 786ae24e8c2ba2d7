// The race view: the one in-race object, while a race, a replay or the intro
// replay is on screen. The page that hosts it steps it once a frame
// (RaceView::Step): the frame polls the network, samples the controls, runs
// as many 0.01 s race steps as the race clock is behind, then positions the
// camera, mixes the engine sounds and draws. When Running is cleared the
// next frame tears it down. The rest of the program reaches it through the
// accessors below.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "race/controlrecord.h"
#include "race/dial.h"
#include "race/enginesound.h"
#include "race/raceservices.h"
#include "state/gamestate.h"
#include "vehicle/physicslist.h"
#include "world/cameraease.h"

class Car;
class World;
struct Page;
struct DriverSlot;

constexpr int RACE_FRAME_TIME_COUNT = 32;
constexpr int RACE_DIAL_COUNT = 7;
constexpr int NEAREST_CAR_COUNT = 3;

// Race-view creation modes.
enum RaceViewModes {
  RACE_VIEW_RACE = 0,
  RACE_VIEW_INTRO = 1,         // the intro's attract replay
  RACE_VIEW_MENU_REPLAY = 2,   // a replay opened from the entry page
};

// The last head-tracker sample the camera took.
struct TrackerSampleRecord {
  int frame;
  int unchanged;     // frames the sample did not change (at most 30)
  int status;
  float yaw, pitch;
};

struct RaceView {
  Page* HostPage;
  int Running;                 // 0: the next frame tears the view down
  int LogoReload;              // creation freed the menu logo; teardown loads it again
  const char* SavedPageName;   // the host page's picture name, put back at teardown
  ControlRecord Controls;      // the local player's inputs of this frame
  ControlRecord PendingControls;  // one-shot key requests, merged by the next sampling
  Car* OwnCar;
  Car* ViewedCar;
  void* CameraArea;            // the TV camera's area, null when none
  PhysicsList Physics;
  int TrackCamera;             // -1 none
  int IntroMode;
  int MenuReplayMode;
  float DriveSeconds;
  float KeyboardSteer;         // radians
  float LookTarget, LookAngle, LookSpeed;
  float HeadYaw, HeadPitch, HeadRoll;
  float TrackCameraZoom;
  float SmoothedSteer, ThrottleLevel, BrakeLevel, ClutchLevel, HandbrakeLevel;
  int LookOverride;
  CameraEase LookEase[3];
  Dial Dials[RACE_DIAL_COUNT];
  float SteerDial[3];          // value, lock, lock angle
  char GearText[4];
  char StatusText[64];
  char TempReplayName[64];
  uint8_t ReplayPlaying;
  uint8_t RestartReplayRequest;
  uint8_t ReplayOutOfSync;
  uint8_t CursorHidden;
  uint8_t ChatOpen;
  uint8_t ControlsActive;
  uint8_t LayoutEditorOpen;
  int KeepViewType;
  int InCarVisibility;
  int QualifyPlacement;
  int FirstFrame;
  int StepCount;
  int LapDataPrompt;
  int TrackCameraZoomMode;
  int LookMode;
  int PreviousLookMode;
  int SoundRingPosition;
  EchoLine* EchoLines;         // ECHO_LINE_COUNT lines, allocated apart
  int ResetLatch, LimiterLatch;
  int StartHold;
  int LastHorn, HornChanged, LastFlash, FlashChanged;
  int YellowFlagSteps, BlueFlagSteps;
  uint32_t AppearanceCheckMs;
  int SuspensionView;
  TrackerSampleRecord TrackerSample;

  static void Reset(RaceView* view, int playback, int join, int startClock);
  static void Stop(RaceView* view);
  // The frame: the host page calls it once a frame while the view exists.
  static void Step(RaceView* view);
  // A key or mouse event of the host page while the view exists (kind 1
  // key, 2 mouse); 1 when used.
  static int Key(RaceView* view, int kind, void* data);
  // One 0.01 s race step.
  static void PhysicsStep(RaceView* view, int lastStep);
  // Race cameras and scene (racescene.cpp).
  static void SetViewType(RaceView* view, int type);
  static void SetViewedCar(RaceView* view, Car* car);
};

// The race view, null while none exists; RaceViewExists follows it.
extern RaceView* CurrentRaceView;
extern int RaceViewExists;   // defined with the game state

// Creates the race view on the host page: mode RACE_VIEW_..., session start
// 1 when a multiplayer session starts or is joined in progress.
RaceView* CreateRaceView(Page* hostPage, int mode, int sessionStart);

// The race camera kind 0-4 (0 the free camera, 1 and 2 outside cameras, 3
// and 4 in the car).
extern int ViewType;   // defined with the game state
// The race interface is drawn (Shift+F toggles it); 1 at start and after a
// race view.
extern int ShowInterface;
// The last 32 frame times in ms, oldest first, and the frame rate of them.
extern int RaceFrameTimes[RACE_FRAME_TIME_COUNT];
extern float RaceFrameRate;
// Up to three cars nearest the viewed car, nearest first.
struct NearCar {
  Car* car;
  float distanceSquared;   // m^2
};
extern NearCar NearestCars[NEAREST_CAR_COUNT];
extern int NearestCarCount;
// 120^(k/8), k = 1..8: the echo lines' lengths as factors.
extern float EchoPositionFactors[ECHO_LINE_COUNT];
extern int ViewedCarIsOwn;
// Level-of-detail factors of the cars and the shadows, and the counts of
// what was drawn since they were last updated.
extern float DetailFactor, ShadowDetailFactor;
extern int DetailDrawCount, ShadowDrawCount;
// A test drive was asked for: the next reset names the local driver "Test
// Drive".
extern int TestDriveRequest;
// The automatic join of the local player is asked for.
extern int AutoJoinRequest;
// The shared wish for a visible cursor while a child page is open.
extern int CursorWanted;
// A drawing of its own that a page over the race asks for, run once after the
// next race scene (null when none waits). While one waits the viewed car is
// not drawn from inside.
typedef void (*SceneCallbackFunction)();
extern SceneCallbackFunction PendingSceneCallback;
// Runs the waiting scene drawing, once.
void RunPendingSceneCallback();

// The second world the race view may hold besides the current one, or null.
World* RaceViewSecondWorld();

// ---- The race step's helpers (racestep.cpp).
// Race clock, StepCount and the flag counters move on by one step.
void AdvanceStepCounters(RaceView* view);
// The car's path-recording flag from "Update Path".
void ApplyUpdatePathOption(DriverSlot* slot);
// Places the slot's car on its grid place, or in the pits.
void PlaceCarOnGrid(RaceView* view, int slotIndex, int pitFlag);
void GetCarStartPosition(RaceView* view, FixedVector* position, float* heading, int gridSlot, Car* car);
void GetCarPitPosition(RaceView* view, FixedVector* position, float* heading, int pitSlot, Car* car);
// The grid place n along the path: 10 nodes apart back from the start node.
// 0 when the world has no path with nodes.
int PathGridPosition(FixedVector* position, float* heading, int n);
// Remote cars' new skins may be loaded now (the local drivers stand).
int SkinReloadAllowed();

// ---- The force-feedback wheel's helpers of the frame.
// The steering force's send rule: a change of the force in steps is sent
// after a number of frames that shrinks as the change grows.
struct SteerForceState {
  float force = 0.0f;
  int lastSteps = 0;
  int repeat = 0;
};
// Moves the state on by one frame toward the target force at the car's
// speed; 1 with *sendSteps set when the force is to be sent.
int UpdateSteerForce(SteerForceState* state, float target, float speed, int ffSteps, int* sendSteps);
extern SteerForceState SteerForce;
// The H-pattern shifter's forces for the stick at (x, y), given its
// previous position, the gear index and the frame time; always finite.
struct ShifterFeel {
  float spring = 0.15f, damp = 0.05f, speedLimit = 0.2f;
};
extern ShifterFeel ShifterSettings;
void ShifterForce(const ShifterFeel& feel, float x, float y, float previousX, float previousY, int gear,
                  int frameStepMs, float* forceX, float* forceY);
