// The layout editor: a page the race view opens over a running track. It
// flies a free camera of its own over the track and places, moves, turns and
// deletes layout objects and the course markers, sets the course's laps,
// measures distances and loads, saves and clears layout files. It never
// changes the world itself: every edit goes out as a layout packet and acts
// when the frame's packets are handled, here as on every guest.
#pragma once
#include <cstdint>

#include "core/app.h"
#include "core/fixedmath.h"
#include "ui/pages.h"
#include "world/cameraease.h"

struct PathFollower;
struct LayoutObjectRecord;
class Car;

// The free camera's mode: 0 the low view, 1 the high view, 2 the editor is
// closed (the race view's own cameras).
extern int LayoutEditorCameraMode;
// Set while the editor drives the view itself instead of through the eases.
extern int LayoutEditorDirectCamera;

// "Editor Options " bits of the editor.
enum LayoutEditorOptionBits {
  EDITOR_HIDE_INTERFACE = 0x08,
  EDITOR_INVERT_LOOK = 0x10,
  EDITOR_PLACE_OBJECTS = 0x20,
  EDITOR_HIDE_KEYS = 0x40,
  EDITOR_FOLLOW_CAR = 0x400,
};

// The key-edge bytes: each action fires once as its key goes down.
enum LayoutEditorEdgeKeys {
  EDGE_MOVE, EDGE_ADD, EDGE_DELETE, EDGE_START, EDGE_FINISH, EDGE_CHECK1, EDGE_CHECK2, EDGE_CHECK3, EDGE_KEYS
};

struct LayoutEditor : Page {
  FrameHookFunction savedHook;
  void* savedHookArgument;
  PathFollower* cameraFollower;       // owned
  PathFollower* visibilityFollower;   // owned
  int editingAllowed;
  int selectedTemplate;               // -1 none
  int selectedObject;                 // world object index, -1 none
  float heading;                      // radians, -pi..pi, of new objects
  float checkpointWidth;              // metres, 2..30
  char objectsLabel[32];
  char followLabel[96];
  char lapsLabel[32];
  FixedVector carReference;           // the followed car's predicted point at the last camera step
  int category;                       // 0 chalk, 1 cone, 2 tyre, 3 other
  int savedInterface;                 // the race view's show-interface flag at opening
  float modeHeight[2];                // metres: view modes 0 and 1
  Angle16 modePitch[2];               // 1/65536 turn
  uint8_t keyEdges[EDGE_KEYS];
  int cameraMoved, resync;
  CameraEase fovEase, heightEase;     // of an external camera request
  uint32_t externalMoveEnd;           // TotalTimeMs
  uint32_t voteKeepAlive;             // TotalTimeMs of the last vote cancel
  int measureState;                   // 0 off, 1 first point set, 2 both
  FixedVector measureFirst, measureSecond;
  Car* followedCar;
  // Edit keys that went down since the last frame while they were up there
  // (bit per key-edge byte): a tap shorter than a frame still acts once.
  uint8_t keyTaps;
  // The ground rectangle of a CTRL + right-button drag: stored, not drawn.
  int dragging;
  FixedVector dragStart, dragCurrent, dragCorners[4];
  // The driver has turned the heading (keys, slider, a selected object's):
  // until then a start position faces along the track where it is placed.
  int headingSet = 0;

  // Page callbacks.
  static Page* Frame(Page* page);
  static int Key(Page* page, int kind, void* data);
  // The frame hook: draws into the 3D scene after the world.
  static void DrawScene(void* page);
  // Escape, X and the race view's own exit requests.
  static void RequestExit();
  // The record of a new object of the marker kind (0-5) at the ground under
  // the mouse; 0 when the mouse does not point at the ground.
  static int BuildPlacementRecord(LayoutEditor* page, LayoutObjectRecord* out, int kind);
  // The edit keys' actions, once each as its key goes down.
  static void EditKeys(LayoutEditor* page);

  // Camera.
  static void KeyMove(LayoutEditor* page);
  static void UpdateCamera();
  static void OnPauseToggled();
  static void ResyncCamera(LayoutEditor* page);
  static void PlaceCameraOnGround(LayoutEditor* page);
  // Moves the follower node by node toward the point. With apply the node
  // changes are applied and the lane chosen; without it the point is held
  // within the track. 1 when the follower is located.
  static int TrackFollower(LayoutEditor* page, PathFollower* follower, FixedVector* point, float* height,
                           int apply);
  // The camera steps of the frame, in the frame's order.
  static void CameraStepsBToF(LayoutEditor* page);
  static void CameraStepsGH(LayoutEditor* page);
  static void CameraMouse(LayoutEditor* page, const struct MouseStateRecord* mouse);
};

extern LayoutEditor* CurrentLayoutEditor;

// Camera values: the height above the ground (metres) and the move speeds
// (m/s) of view modes 0 and 1, free and following a car.
extern float LayoutCameraHeight;
extern float LayoutMoveSpeed[2][2];
// What the world's drawing takes from the editor: the visibility follower's
// state array (null: every object is drawn) and the lane (0-7).
extern const uint8_t* LayoutVisibilityStates;
extern int LayoutVisibilityLane;
// The race view's second interface flag as the editor sets it.
extern int LayoutInterfaceShown;

// The editor's page as the race view's host page's child.
Page* CreateLayoutEditorPage(Page* owner);
// Where the race view opens the editor: the camera starts at the position,
// looking along the heading (65536 steps a turn).
void PlaceLayoutEditorCamera(const FixedVector& position, int heading);
extern int LayoutEditorHeading;

// "chalk" 0, "cone" 1, "tyre" 2, else 3, by the template's name.
int ObjectCategory(int templateIndex);
void PlaceMarker(LayoutEditor* page, int kind);
void SaveLayoutAs(LayoutEditor* page, const char* name, int overwrite);
void SelectTemplate(Page* page, int, int index);
void SelectCategory(Page* page, int, int index);
void SelectLayoutObject(Page* page, int, int index);
void OnLayoutButton(Page* page, int, int button);
void OnClearAll(Page* page, intptr_t, intptr_t);
void OnOverwriteConfirmed(Page* page, intptr_t, intptr_t);
void OnLayoutFileChosen(Page* page, const char* name, int flag);
void OnLapsButton(Page* page, int, int up);

// Camera operations.
void SetViewMode(LayoutEditor* page, int mode);
void StoreCarReference(LayoutEditor* page);
// Both followers at the view position: where the camera follower is lost
// there and the world has a start grid, the camera moves to the first grid
// place (following a car ends) and both are located there.
void LocateEditorFollowers(LayoutEditor* page);
// Marks every layout object visible in the follower's low and middle
// visibility arrays (the track's path knows only the track's own objects).
void ShowLayoutObjectsToFollower(PathFollower* follower);
// The point across the node: lateral offset (metres) held 1 m inside the
// outer limits, at the distance along the node's direction.
void PlaceInsideNode(FixedVector* out, float* lateral, const struct PathNode& node, float along);
Car* FindNearestCar();
void OnFollowCarToggled(Page* page, int, int);
void OnHeightChanged(Page* page, int, int);

struct MouseStateRecord;

// Ground picking under the mouse: the height of the plane picked.
extern Fixed PickHeight;
// The ground point under the mouse on the plane at PickHeight; 0 when the
// mouse ray does not point down enough.
int PickGroundPoint(FixedVector* out);
int PickGroundPointAt(FixedVector* out, Fixed height);

// The layout editor's free camera: six eased axes (direction x, y, z and
// position x, y, z, metres) and the distance its zoom keeps.
extern CameraEase EditorEase[6];
extern Fixed EditorDistance;
void SetViewDirectionFromAngles();
void ResetEditorCamera();
void StartEditorCameraEase();
void UpdateEditorCamera(float dt);
void ApplyEditorCamera();
void EditorCameraSpeed(float out[6]);
void EditorCameraTarget(FixedVector* position, FixedVector* direction);
void EditorCameraKeyMove(Fixed* moveDistance);
void EditorCameraMouseMove(const MouseStateRecord* mouse);
