// The layout editor's free camera: a low and a high view, the camera held a
// set height above the ground and kept over the track, a mode that keeps its
// offset to the viewed car, the requests of an external controller with an
// eased field of view and height, and the choice of the object-visibility
// array by the camera's height.
#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/window.h"
#include "graphics/view.h"
#include "net/insim.h"
#include "platform/window.h"
#include "race/layouteditor.h"
#include "state/gamestate.h"
#include "race/racecontrol.h"
#include "state/racesession.h"
#include "race/raceservices.h"
#include "world/trackprobe.h"
#include "vehicle/car.h"
#include "vehicle/physicsobject.h"
#include "world/path.h"
#include "world/pathfollower.h"
#include "world/placedobject.h"
#include "world/startgrid.h"
#include "world/world.h"

// Turns keys, mouse, external requests and the followed car's motion into the position and
// direction of CurrentView. Input code writes the wanted place straight into the view;
// StartEditorCameraEase takes it as the goal of the EditorEase values, and ApplyEditorCamera
// writes their present values back into the view. Further moves start from the ease targets, read
// through EditorCameraTarget. With no car followed, cameraMoved marks a place in the view that is
// not yet a goal, and step D grounds it, starts the ease and clears the mark. One path follower
// serves to hold the camera over the track, another to keep the object states.
int LayoutEditorCameraMode = 2;
int LayoutEditorDirectCamera = 0;
int LayoutEditorHeading = 0;
float LayoutCameraHeight = 2.6f;
// Metres per second, indexed by view (0 low, 1 high) and then by whether the follow option is on:
// 40 in the free low view, 5 beside a car.
float LayoutMoveSpeed[2][2] = {{40.0f, 5.0f}, {120.0f, 15.0f}};
// Points into the visibility follower's states, or is null when no array is chosen;
// PlaceCameraOnGround clears and chooses it again on each call.
const uint8_t* LayoutVisibilityStates = nullptr;
int LayoutVisibilityLane = 0;

namespace {

constexpr float LOW_VIEW_TOP = 2.6f;     // metres: the highest camera of view 0
constexpr float HIGH_VIEW_TOP = 40.0f;   // of view 1
constexpr float LOWEST_CAMERA = 0.4f;
constexpr double PI = 3.14159265358979323846;

// Both are needed: the option can be on while no car was found, and followedCar is dereferenced
// wherever this holds.
int Following(const LayoutEditor* page) { return (Config.editorOptions & EDITOR_FOLLOW_CAR) && page->followedCar; }

// A move's end time is 0 while none runs.
int ExternalMoveRunning(const LayoutEditor* page) {
  // The difference is read as signed so that the test survives the millisecond counter wrapping:
  // an end of 5 with the clock 5 short of the wrap still gives 10 ms to go.
  return page->externalMoveEnd != 0 && (int32_t)(page->externalMoveEnd - TotalTimeMs) > 0;
}

float HighestCamera() { return LayoutEditorCameraMode == 1 ? HIGH_VIEW_TOP : LOW_VIEW_TOP; }

float Clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// The point a followed car is predicted at: position + velocity x half the
// view smoothing.
FixedVector PredictedPoint(const Car* car) {
  // With a smoothing of 1 s and a car at 20 m/s the point lies 10 m ahead of the car.
  const float ahead = Config.editorSoft * 0.5f;
  return {FixedAdd(car->position.x, MetresToFixed(car->velocity.x * ahead)),
          FixedAdd(car->position.y, MetresToFixed(car->velocity.y * ahead)),
          FixedAdd(car->position.z, MetresToFixed(car->velocity.z * ahead))};
}

// Metres from the node along its direction, measured level. Negative means the point is still
// behind the node's cross plane.
float Along(const PathNode& n, const FixedVector& p) {
  return (float)FixedSub(p.x, n.position.x) / 65536.0f * n.direction[0] +
         (float)FixedSub(p.y, n.position.y) / 65536.0f * n.direction[1];
}

// Metres to the side of the node's direction, positive towards rightLimit: for direction (0, 1) a
// point 1 m further in x gives +1.
float Across(const PathNode& n, const FixedVector& p) {
  return (float)FixedSub(p.x, n.position.x) / 65536.0f * n.direction[1] -
         (float)FixedSub(p.y, n.position.y) / 65536.0f * n.direction[0];
}

}  // namespace

void ShowLayoutObjectsToFollower(PathFollower* follower) {
  World* world = CurrentWorld;
  if (!follower || !world) return;
  // The track's own objects end where the layout's begin; a layout loaded
  // with the track is already in the object count.
  int first = world->objectCount - world->layoutObjectCount;
  // Keeps the fill below from starting at a negative index if the layout count exceeds the object
  // count.
  if (first < 0) first = 0;
  for (int k = 0; k < 2; ++k)
    for (int i = first; i < FOLLOWER_STATE_BYTES; ++i) follower->states[k][i] = 0xFF;
}

// The first place of the world's own start grid, at its ground height: a
// start-grid object's first slot, else the first grid marker. None: false.
static bool FirstGridPlace(World* world, FixedVector* place) {
  if (!world) return false;
  const StartGridObject* grid = world->startGrid;
  // A grid object without slots falls through to the markers.
  if (grid && grid->columns * grid->rows > 0) {
    float heading = 0.0f;
    grid->SlotPosition(0, place, &heading);
    return true;
  }
  if (world->gridMarkerCount > 0 && world->gridMarkers[0]) {
    const PlacedObject* marker = world->gridMarkers[0];
    *place = {marker->x, marker->y, MetresToFixed(marker->height)};
    return true;
  }
  return false;
}

void LocateEditorFollowers(LayoutEditor* page) {
  View* view = CurrentView;
  if (!view) return;
  page->cameraFollower->Reset();
  page->visibilityFollower->Reset();
  World* world = CurrentWorld;
  if (PathFollower::IsLost(page->cameraFollower, view->position)) {
    FixedVector place;
    // With neither a grid nor a marker the camera stays where it is and the follow setting is left
    // alone.
    if (FirstGridPlace(world, &place)) {
      // Following has to end here, or the next update would carry the camera off with the car
      // again.
      Config.editorOptions &= ~EDITOR_FOLLOW_CAR;
      page->followedCar = nullptr;
      view->position.x = place.x;
      view->position.y = place.y;
      view->position.z = FixedAdd(place.z, MetresToFixed(LayoutCameraHeight));
      page->cameraFollower->Locate(view->position, 1);
      page->visibilityFollower->Locate(view->position, 1);
      // The eases must take the new place too; otherwise the next ApplyEditorCamera would write
      // the old position back over it.
      ResetEditorCamera();
    }
  } else {
    page->visibilityFollower->Locate(view->position, 1);
  }
  // Locating sets every state afresh from the path.
  ShowLayoutObjectsToFollower(page->visibilityFollower);
}

// Views 0 and 1 each keep their own height and pitch, saved on leaving and restored on entering.
// View 2 has no such pair, so going 0, 2, 1 saves those of view 0 and then loads those of view 1.
// Without a page just the mode changes.
void SetViewMode(LayoutEditor* page, int mode) {
  View* view = CurrentView;
  const int leaving = LayoutEditorCameraMode;
  if (page && (leaving == 0 || leaving == 1)) {
    page->modeHeight[leaving] = LayoutCameraHeight;
    if (view) page->modePitch[leaving] = view->pitch;
  }
  LayoutEditorCameraMode = mode;
  if (page && (mode == 0 || mode == 1)) {
    LayoutCameraHeight = page->modeHeight[mode];
    if (view) view->pitch = page->modePitch[mode];
  }
}

// UpdateCamera moves the camera by the predicted point minus this reference, so it must be stored
// afresh when the followed car changes, or the camera would jump by the distance between the two
// cars.
void StoreCarReference(LayoutEditor* page) {
  if (page->followedCar) page->carReference = PredictedPoint(page->followedCar);
}

// Compares squared distances in metres, so no root is needed. Empty slots are skipped, the lower
// slot wins a tie, and null comes back when no slot holds a car.
Car* FindNearestCar() {
  RaceSession* session = CurrentRaceSession;
  View* view = CurrentView;
  if (!session || !view) return nullptr;
  Car* best = nullptr;
  double bestDistance = 0.0;
  for (int i = 0; i < MAX_DRIVER_SLOTS && i < session->slotCount; ++i) {
    Car* car = session->slots[i].car;
    if (!car) continue;
    const double dx = (double)FixedSub(car->position.x, view->position.x) / 65536.0;
    const double dy = (double)FixedSub(car->position.y, view->position.y) / 65536.0;
    const double dz = (double)FixedSub(car->position.z, view->position.z) / 65536.0;
    const double d = dx * dx + dy * dy + dz * dz;
    if (!best || d < bestDistance) {
      best = car;
      bestDistance = d;
    }
  }
  return best;
}

void OnFollowCarToggled(Page* p, int, int) {
  auto* page = static_cast<LayoutEditor*>(p);
  if (Config.editorOptions & EDITOR_FOLLOW_CAR) {
    Car* car = FindNearestCar();
    if (car) ViewCar(car);
    // May be null when there is no car; the option then stays on but Following is false.
    page->followedCar = car;
  } else {
    page->followedCar = nullptr;
  }
  StoreCarReference(page);
}

void OnHeightChanged(Page* p, int, int) {
  auto* page = static_cast<LayoutEditor*>(p);
  // While a car is followed and time runs, UpdateCamera places the camera at LayoutCameraHeight on
  // each call, so the new height needs no mark.
  if (Following(page) && !GamePaused) return;
  page->cameraMoved = 1;
  page->resync = 1;
}

// The inverse of Along and Across: builds x and y from the two distances and leaves z alone. The
// lateral distance is also handed back as clamped, 1 m inside each limit: limits of -6 and 8 allow
// -5 to 7.
void PlaceInsideNode(FixedVector* out, float* lateral, const PathNode& node, float along) {
  float lo = node.leftLimit + 1.0f, hi = node.rightLimit - 1.0f;
  // A track under 2 m wide has no room for both margins, so the middle is used: limits of -0.5 and
  // 0.9 give 0.2.
  if (lo > hi) lo = hi = (node.leftLimit + node.rightLimit) * 0.5f;
  *lateral = Clampf(*lateral, lo, hi);
  out->x = FixedAdd(node.position.x,
                    MetresToFixed(along * node.direction[0] + *lateral * node.direction[1]));
  out->y = FixedAdd(node.position.y,
                    MetresToFixed(along * node.direction[1] - *lateral * node.direction[0]));
}

// Walks the follower from its present node to the one the point has reached, then does one of two
// jobs. With apply set it updates the object states and the lane and leaves the point alone;
// without it, it moves the point inside the track. Returns 0, with nothing changed, for a follower
// that has no place on a path.
int LayoutEditor::TrackFollower(LayoutEditor*, PathFollower* f, FixedVector* point, float* height, int apply) {
  if (!f || f->lost || f->node < 0 || !f->path || f->path->nodeCount <= 0) return 0;
  TrackPath* path = f->path;
  const int count = path->nodeCount;
  const int closed = (path->flags & PATH_CLOSED) != 0;
  // Forward while the point has passed the next node's cross plane,
  // backward while it is behind the current one's.
  for (int steps = 0; steps < count; ++steps) {
    // The step count is bounded by the node count, so a closed path cannot be walked round
    // endlessly. A next index of 0 on an open path means its last node has been reached.
    const int next = f->NextNode();
    if (next == 0 && !closed) break;
    if (Along(path->nodes[next], *point) < 0.0f) break;
    f->node = next;
    if (apply) f->ApplyNodeChanges(next);
  }
  for (int steps = 0; steps < count; ++steps) {
    // After any forward step the point is already past the current node, so this loop then ends at
    // once; it does its work when the point has gone back.
    if (Along(path->nodes[f->node], *point) >= 0.0f) break;
    if (f->node == 0 && !closed) break;
    // Going forward applies the node being entered, going back the node being left, so crossing
    // the same node plane either way applies that same node's changes.
    if (apply) f->ApplyNodeChanges(f->node);
    f->node = f->node == 0 ? count - 1 : f->node - 1;
  }
  const PathNode& node = path->nodes[f->node];
  const int nextIndex = f->NextNode();
  const PathNode& next = path->nodes[nextIndex];
  float along = Along(node, *point);
  const float length = Along(node, next.position);
  // The fraction of the way to the next node, 0.3 for 15 m into a 50 m stretch. Nodes that
  // coincide give 0 instead of a division by zero.
  float t = length > 0.0f ? Clampf(along / length, 0.0f, 1.0f) : 0.0f;
  // The last node of an open path has no stretch after it; blending towards node 0 would mix in
  // the height and limits of the path's start.
  if (nextIndex == 0 && !closed) t = 0.0f;
  const float nodeZ = (float)node.position.z / 65536.0f, nextZ = (float)next.position.z / 65536.0f;
  if (height) *height = nodeZ + (nextZ - nodeZ) * t;
  const float left = node.leftLimit + (next.leftLimit - node.leftLimit) * t;
  const float right = node.rightLimit + (next.rightLimit - node.rightLimit) * t;
  float lateral = Across(node, *point);
  if (apply) {
    // Eight lanes across the outer limits; a point outside them takes the
    // nearest lane.
    const float width = right - left;
    // With limits of -8 and 8 and a lateral of 1, 9 / 16 * 8 = 4.5 gives lane 4. Limits without
    // width give lane 0.
    int lane = width > 0.0f ? (int)std::floor((lateral - left) / width * 8.0f) : 0;
    LayoutVisibilityLane = lane < 0 ? 0 : lane > 7 ? 7 : lane;
    return 1;
  }
  // Held within the track: at most 2 m past the ends of an open path, and
  // 1 m inside the outer limits.
  if (!closed) {
    if (f->node == 0 && along < -2.0f) along = -2.0f;
    const PathNode& last = path->nodes[count - 1];
    if (f->node == count - 1 && along > 2.0f) along = 2.0f;
    (void)last;
  }
  // A copy carrying the blended limits, so that the point is held to the track's width where it is
  // and not to the width at the node.
  PathNode limits = node;
  limits.leftLimit = left;
  limits.rightLimit = right;
  const Fixed z = point->z;
  PlaceInsideNode(point, &lateral, limits, along);
  point->z = z;
  return 1;
}

// Holds the camera over the track in x and y, then sets its height above the surface the ray
// finds. Callers put the wanted place in the view first. If the camera follower has no place on a
// path, the position stays as it was and no visibility array is chosen.
void LayoutEditor::PlaceCameraOnGround(LayoutEditor* page) {
  View* view = CurrentView;
  if (!view) return;
  LayoutVisibilityStates = nullptr;
  float nodeHeight = 0.0f;
  FixedVector at = view->position;
  if (!TrackFollower(page, page->cameraFollower, &at, &nodeHeight, 0)) return;
  view->position.x = at.x;
  view->position.y = at.y;
  const PathNode& node = page->cameraFollower->path->nodes[page->cameraFollower->node];
  // Nodes with this flag are probed with a 16 m ray instead of a 6 m one.
  const Fixed ray = (node.flags & 4) ? -16 * FIXED_ONE : -6 * FIXED_ONE;
  FixedVector origin = {at.x, at.y, FixedSub(MetresToFixed(nodeHeight), 4 * FIXED_ONE)};
  ProbeRay probe;
  int hit = ProbeTrackObjects(origin, {0, 0, ray}, &probe);
  if (!hit) {
    origin.z = FixedSub(origin.z, 4 * FIXED_ONE);
    hit = ProbeTrackObjects(origin, {0, 0, ray}, &probe);
  }
  // Without a hit the camera keeps its old z, though x and y have already been held to the track.
  if (!hit) return;
  // During an external move LayoutCameraHeight still holds the old setting, which step C replaces
  // at the end, so the eased value is used.
  const float height = ExternalMoveRunning(page) ? page->heightEase.value : LayoutCameraHeight;
  view->position.z = FixedAdd(probe.hitPoint.z, MetresToFixed(height));
  if (page->visibilityFollower->lost) return;
  // A height of 1 m takes array 0, 2 m array 1 and 10 m none. The bound of 2.61 lies just above
  // the low view's top of 2.6, so that view still has an array at its highest.
  if (height < 1.2f) LayoutVisibilityStates = page->visibilityFollower->states[0];
  else if (height < 2.61f) LayoutVisibilityStates = page->visibilityFollower->states[1];
}

void LayoutEditor::ResyncCamera(LayoutEditor* page) {
  View* view = CurrentView;
  if (!view) return;
  // The viewed car can be gone by now, so following is dropped before followedCar is used below.
  if (!GetViewedCar()) {
    Config.editorOptions &= ~EDITOR_FOLLOW_CAR;
    page->followedCar = nullptr;
  }
  if (!Following(page)) {
    ResetEditorCamera();
    return;
  }
  SetViewDirectionFromAngles();
  ResetEditorCamera();
  // The camera picks up the car's speed over the smoothing time.
  const Vec3& v = page->followedCar->velocity;
  const float speed[3] = {v.x, v.y, v.z};
  for (int i = 0; i < 3; ++i) {
    CameraEase& e = EditorEase[i + 3];
    // Entries 3 to 5 are the position. At 20 m/s with a smoothing of 0.5 s the goal lies 10 m
    // ahead, and the car's speed is passed along as the speed for the ease. It relies on the reset
    // above, which left e.value at the camera's present place.
    CameraEase::Start(&e, e.value + speed[i] * Config.editorSoft, speed[i], Config.editorSoft);
  }
  StoreCarReference(page);
}

// Reads GamePaused as the state just entered. Pausing clears the mark, so a resync on resuming
// happens only if something set it during the pause.
void LayoutEditor::OnPauseToggled() {
  LayoutEditor* page = CurrentLayoutEditor;
  if (!page) return;
  if (GamePaused) page->resync = 0;
  else if (page->resync) ResyncCamera(page);
}

// Step A: the key movement.
void LayoutEditor::KeyMove(LayoutEditor* page) {
  View* view = CurrentView;
  // Beside a car in running time the arrow keys are read by UpdateCamera instead, as an offset to
  // the car.
  if (!view || (Following(page) && !GamePaused)) return;
  const FixedVector before = view->position;
  Fixed distance;
  const int mode = LayoutEditorCameraMode;
  if (mode == 0 || mode == 1)
    distance = MetresToFixed(LayoutMoveSpeed[mode][(Config.editorOptions & EDITOR_FOLLOW_CAR) ? 1 : 0]);
  else
    distance = Config.trackEdSpeed;
  EditorCameraKeyMove(&distance);
  // Comparing positions tells whether a key did anything. The marks make step D take the new place
  // as a goal and keep UpdateCamera from writing the eased position over it.
  if (memcmp(&before, &view->position, sizeof before) != 0) {
    page->cameraMoved = 1;
    page->resync = 1;
  }
}

// Without a followed car it just applies the eases, unless an external move runs or a new place
// waits for step D. With one, it shifts the ease target by the car's movement since the last call,
// adds the key offsets, grounds the result and starts the ease again. The constants 0.01 make each
// call count as a hundredth of a second.
void LayoutEditor::UpdateCamera() {
  LayoutEditor* page = CurrentLayoutEditor;
  View* view = CurrentView;
  if (!page || !view) return;
  if (!Following(page)) {
    if (!ExternalMoveRunning(page) && !page->cameraMoved) ApplyEditorCamera();
    return;
  }
  const FixedVector predicted = PredictedPoint(page->followedCar);
  FixedVector target, direction;
  // Starts from the goal, not from the eased place on screen, which lags behind; otherwise that
  // lag would be lost from the offset on each call.
  EditorCameraTarget(&target, &direction);
  target.x = FixedAdd(target.x, FixedSub(predicted.x, page->carReference.x));
  target.y = FixedAdd(target.y, FixedSub(predicted.y, page->carReference.y));
  target.z = FixedAdd(target.z, FixedSub(predicted.z, page->carReference.z));
  if (CtrlHeld && (KeyStates[KEY_UP] || KeyStates[KEY_UP + 1])) {
    const float old = LayoutCameraHeight;
    // A factor of 2 to the power 0.01 per call doubles the height in 100 calls.
    float h = KeyStates[KEY_UP] ? old * std::pow(2.0f, 0.01f) : old * std::pow(0.5f, 0.01f);
    LayoutCameraHeight = Clampf(h, LOWEST_CAMERA, HighestCamera());
    // PlaceCameraOnGround sets z anew when it finds ground; this shift matters where it finds
    // none.
    target.z = FixedAdd(target.z, MetresToFixed(LayoutCameraHeight - old));
  } else if (!CtrlHeld) {
    float side[3], forward[3], up[3];
    ViewBasisFloat(side, forward, up);
    // The level part of the forward axis is brought back to length 1, so that looking down does
    // not slow the movement. With no level part there is no movement.
    float fx = forward[0], fy = forward[1];
    const float fl = std::sqrt(fx * fx + fy * fy);
    if (fl > 0.0f) {
      fx /= fl;
      fy /= fl;
    }
    // 0.01 * 5 m/s is 5 cm per call.
    const float step = 0.01f * LayoutMoveSpeed[0][1];
    const float ahead = KeyStates[KEY_UP] ? step : KeyStates[KEY_UP + 1] ? -step : 0.0f;
    const float across = KeyStates[KEY_UP + 2] ? step : KeyStates[KEY_UP + 3] ? -step : 0.0f;
    // The right-hand direction of (fx, fy) is (fy, -fx): facing along y, the right key moves the
    // camera along x.
    target.x = FixedAdd(target.x, MetresToFixed(fx * ahead + fy * across));
    target.y = FixedAdd(target.y, MetresToFixed(fy * ahead - fx * across));
  }
  view->position = target;
  // The car's movement is now part of the target; keeping the old reference would add it again on
  // the next call.
  page->carReference = predicted;
  PlaceCameraOnGround(page);
  // Has to come last: it reads the grounded position as the goal and then puts the eased position
  // in the view.
  StartEditorCameraEase();
}

// Steps B to F of the frame.
void LayoutEditor::CameraStepsBToF(LayoutEditor* page) {
  View* view = CurrentView;
  if (!view) return;
  const float frameSeconds = (float)FrameStepMs * 0.001f;

  // B. The external camera request.
  ExternalCameraRecord& request = ExternalCameraRequest;
  if (request.pending) {
    // Cleared at once, so each request is carried out a single time.
    request.pending = 0;
    view->heading = request.heading;
    view->pitch = request.pitch;
    const float fov = Clampf(request.fov, 12.0f, 120.0f);
    int time = request.time;
    const int wantsFollow = (request.flags & CAMERA_REQUEST_FOLLOW) != 0;
    if (wantsFollow != ((Config.editorOptions & EDITOR_FOLLOW_CAR) != 0)) {
      Config.editorOptions ^= EDITOR_FOLLOW_CAR;
      // Changing between following and free is a cut, not a timed move.
      time = 0;
    }
    if (!wantsFollow) {
      page->followedCar = nullptr;
      // A free request gives a place in the world; a following one gives an offset to the car,
      // added below.
      view->position = request.position;
    } else {
      Car* car = GetViewedCar();
      if (car) {
        view->position = {FixedAdd(car->position.x, request.position.x),
                          FixedAdd(car->position.y, request.position.y),
                          FixedAdd(car->position.z, request.position.z)};
        // The same car as before needs no new search along the path, so the followers keep their
        // nodes.
        if (car != page->followedCar) {
          page->followedCar = car;
          page->cameraFollower->Reset();
          page->visibilityFollower->Reset();
          page->cameraFollower->Locate(view->position, 1);
          page->visibilityFollower->Locate(view->position, 1);
          ShowLayoutObjectsToFollower(page->visibilityFollower);
          ResyncCamera(page);
        }
      }
    }
    // The height above the ground under the camera.
    float height = LayoutCameraHeight;
    ProbeRay probe;
    FixedVector origin = {view->position.x, view->position.y, FixedAdd(view->position.z, 2 * FIXED_ONE)};
    // Starts 2 m above the camera and goes down in steps of 4 m with rays of 6 m, so neighbouring
    // rays overlap by 2 m and no surface falls between them. If nothing is found down to the
    // bound, the present height setting is kept.
    for (; origin.z >= -16 * FIXED_ONE; origin.z = FixedSub(origin.z, 4 * FIXED_ONE)) {
      if (ProbeTrackObjects(origin, {0, 0, -6 * FIXED_ONE}, &probe)) {
        height = (float)FixedSub(view->position.z, probe.hitPoint.z) / 65536.0f;
        break;
      }
    }
    if (wantsFollow) {
      // When following, the request's time becomes the smoothing itself, held to 0.1 to 2.5 s: a
      // time of 0 gives 0.1 and 5000 ms gives 2.5.
      Config.editorSoft = Clampf((float)time * 0.001f, 0.1f, 2.5f);
      LayoutCameraHeight = height;
      Config.editorFov = fov;
    } else if (time > 0) {
      const float seconds = (float)time * 0.001f;
      // The place and angles were taken over above; what takes time is the field of view and the
      // height.
      CameraEase::Start(&page->fovEase, fov, 0.0f, seconds);
      CameraEase::Start(&page->heightEase, height, 0.0f, seconds);
      page->externalMoveEnd = TotalTimeMs + (uint32_t)time;
      // An end that wraps to exactly 0 would read as no move, so it is put 1 ms later.
      if (page->externalMoveEnd == 0) page->externalMoveEnd = 1;
    } else {
      LayoutCameraHeight = height;
      Config.editorFov = fov;
      ResetEditorCamera();
      // A cut can land far from the old nodes, so both followers are located again.
      LocateEditorFollowers(page);
      page->cameraMoved = 0;
    }
    // Set directly and not through SetViewMode, which would replace the requested height and pitch
    // with the ones saved for that view.
    LayoutEditorCameraMode = (request.flags & CAMERA_REQUEST_HIGH_VIEW) ? 1 : 0;
  }

  // C. The eases of an external move; at its end the settings take the
  // values it reached.
  if (page->externalMoveEnd != 0) {
    CameraEase::Advance(&page->fovEase, frameSeconds);
    CameraEase::Advance(&page->heightEase, frameSeconds);
    if (!ExternalMoveRunning(page)) {
      // Advancing by the full duration brings each ease to its end even if the frame steps added
      // up to less than the move's time.
      CameraEase::Advance(&page->fovEase, page->fovEase.duration);
      CameraEase::Advance(&page->heightEase, page->heightEase.duration);
      Config.editorFov = page->fovEase.value;
      LayoutCameraHeight = page->heightEase.value;
      page->externalMoveEnd = 0;
    }
  } else {
    // Between moves both eases rest at the current settings, so the next move starts from what is
    // on screen.
    page->fovEase = CameraEase{};
    page->fovEase.value = page->fovEase.target = page->fovEase.startValue = Config.editorFov;
    page->heightEase = CameraEase{};
    page->heightEase.value = page->heightEase.target = page->heightEase.startValue = LayoutCameraHeight;
    // A camera moved this frame keeps its new place for step D.
    if (!page->cameraMoved && !Following(page)) ApplyEditorCamera();
  }

  // D. The ground under the camera.
  const int entry = GameState == GAME_MENUS;
  if (LayoutEditorCameraMode == 2 || entry) LayoutVisibilityStates = nullptr;
  if (GamePaused) PlaceCameraOnGround(page);
  if (LayoutEditorCameraMode == 2 || GamePaused) {
    SetViewDirectionFromAngles();
  } else if (!Following(page)) {
    if (ExternalMoveRunning(page)) {
      // The eased height carries the camera during the move.
      LayoutEditorDirectCamera = 1;
      PlaceCameraOnGround(page);
      SetViewDirectionFromAngles();
      LayoutEditorDirectCamera = 0;
    } else if (page->cameraMoved) {
      PlaceCameraOnGround(page);
      StartEditorCameraEase();
      // The place is now the goal of the ease; leaving the mark set would start the ease afresh
      // each frame and stop UpdateCamera from applying it.
      page->cameraMoved = 0;
    }
  }

  // E. The visibility follower.
  if (!entry) {
    FixedVector at = view->position;
    TrackFollower(page, page->visibilityFollower, &at, nullptr, 1);
  }

  // F. The field of view.
  const float f = ExternalMoveRunning(page) ? page->fovEase.value : Config.editorFov;
  // Twice the tangent of half the angle, which is the width of the picture at distance 1: 90
  // degrees gives 2.
  EditorFovTangent = 2.0f * std::tan(f * (float)PI / 360.0f);
  // The editor's tangent is lent to UpdateViewAxes and the former value put back afterwards.
  const float saved = FovTangent;
  FovTangent = EditorFovTangent;
  UpdateViewAxes();
  FovTangent = saved;
}

// Steps G and H: the height keys and the field-of-view keys.
void LayoutEditor::CameraStepsGH(LayoutEditor* page) {
  const float t = (float)FrameRealMs * 0.001f;
  const int mode = LayoutEditorCameraMode;
  // Beside a car in running time UpdateCamera handles these keys; acting here too would change the
  // height twice.
  if ((mode == 0 || mode == 1) && (!Following(page) || GamePaused) && CtrlHeld) {
    if (KeyStates[KEY_UP]) {
      // Grows with real time and not with the frame count: held for one second the height doubles,
      // for half a second it grows by about 1.41.
      LayoutCameraHeight = std::min(LayoutCameraHeight * std::pow(2.0f, t), HighestCamera());
      page->cameraMoved = 1;
    } else if (KeyStates[KEY_UP + 1]) {
      LayoutCameraHeight = std::max(LayoutCameraHeight * std::pow(0.5f, t), LOWEST_CAMERA);
      page->cameraMoved = 1;
    }
  }
  // One bit per key, so combinations have their own speeds: 4 and 5 together give 12, 6 and 7 give
  // 3. Mixtures such as 4 with 7 give 9, match no case and change nothing.
  const int keys = (KeyStates['4'] ? 8 : 0) | (KeyStates['5'] ? 4 : 0) | (KeyStates['6'] ? 2 : 0) |
                   (KeyStates['7'] ? 1 : 0);
  float change = 0.0f;
  switch (keys) {
    case 1: change = 0.2f * t; break;
    case 2: change = 0.05f * t; break;
    case 3: change = 0.1f * t; break;
    case 8: change = -0.2f * t; break;
    case 4: change = -0.05f * t; break;
    case 12: change = -0.1f * t; break;
    default: return;
  }
  // The change is made to the sine of half the angle. From 60 degrees, key 6 held for a second
  // takes 0.5 to 0.55, which is about 66.7 degrees.
  float s = std::sin(Config.editorFov * (float)PI / 360.0f) + change;
  // Keeps the sine within what asin accepts before the angle itself is clamped.
  s = change > 0.0f ? std::min(s, 0.95f) : std::max(s, 0.05f);
  Config.editorFov = Clampf(2.0f * std::asin(s) * 180.0f / (float)PI, 12.0f, 120.0f);
}

void LayoutEditor::CameraMouse(LayoutEditor* page, const MouseStateRecord* mouse) {
  View* view = CurrentView;
  if (!view || !mouse) return;
  // Ctrl with the right button starts a drag; EditorCameraMouseMove leaves that combination alone,
  // so the view does not turn meanwhile.
  if (CtrlHeld && mouse->right && !mouse->left && !page->dragging) {
    FixedVector p;
    if (PickGroundPointAt(&p, LayoutEditorCameraMode == 2 ? 0 : FixedSub(view->position.z,
                                                                            MetresToFixed(LayoutCameraHeight)))) {
      page->dragging = 1;
      page->dragStart = page->dragCurrent = p;
    }
  }
  const FixedVector position = view->position;
  const Angle16 heading = view->heading, pitch = view->pitch;
  // PickGroundPoint works on this level while the mouse drags the ground: the ground below the
  // camera, or 0 in view 2. It must be set after the pick above, which puts it back to 0.
  PickHeight = LayoutEditorCameraMode == 2 ? 0 : FixedSub(view->position.z, MetresToFixed(LayoutCameraHeight));
  EditorCameraMouseMove(mouse);
  PickHeight = 0;
  const int changed = memcmp(&position, &view->position, sizeof position) != 0 || heading != view->heading ||
                      pitch != view->pitch;
  if (!changed) return;
  if (Following(page) && !GamePaused) {
    // The view already holds the changed place and angles, so they become the ease's new goal at
    // once; there is no step D for a followed car.
    StartEditorCameraEase();
  } else {
    page->cameraMoved = 1;
    page->resync = 1;
  }
}

// ---- ground picking and the free camera's eased axes

Fixed PickHeight = 0;
// Entries 0 to 2 ease the view direction, 3 to 5 the position in metres.
CameraEase EditorEase[6];
Fixed EditorDistance = 65536;

namespace {

// The pitch the editor's camera stays within, short of straight up or down.
constexpr int PITCH_LIMIT = 15474;
// In its second mode the editor looks down at least this much.
constexpr int PITCH_LIMIT_MODE1 = 8192;

Fixed Metres(float m) { return RoundToInt((double)m * 65536.0); }

Fixed& Component(FixedVector& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

void Normalise3(float v[3]) {
  float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0.0f)
    for (int i = 0; i < 3; ++i) v[i] /= l;
}

// A level unit vector (x, y) in 16.16; (0, 0) stays.
FixedVector LevelUnit(Fixed x, Fixed y) {
  int32_t l = IntLength2(x, y);
  if (l == 0) return {0, 0, 0};
  // Widened to 64 bits because a component of 0.5 times 65536 already passes the 32-bit range. (3,
  // 4) gives (0.6, 0.8).
  return {(Fixed)((int64_t)x * 65536 / l), (Fixed)((int64_t)y * 65536 / l), 0};
}

// The window keeps the arrows' states under their own codes (256-259), not
// under their virtual-key codes.
int KeyHeld(int key) {
  if (key == VK_UP) key = KEY_UP;
  else if (key == VK_DOWN) key = KEY_UP + 1;
  else if (key == VK_RIGHT) key = KEY_UP + 2;
  else if (key == VK_LEFT) key = KEY_UP + 3;
  return KeyStates[key] != 0;
}

}  // namespace

// Sends a ray from the camera's goal position through the mouse and meets it with the level plane
// at PickHeight. Returns 0, leaving the point unset, when the ray does not go clearly downwards.
int PickGroundPoint(FixedVector* out) {
  if (RenderWidth <= 0) return 0;
  FixedVector q, unusedDirection;
  EditorCameraTarget(&q, &unusedDirection);
  // Both offsets are divided by the width, because the tangent describes the picture's width; the
  // bottom and top follow from the shape of the window.
  float a = ((float)MouseState.x - (float)(RenderWidth / 2)) / (float)RenderWidth * EditorFovTangent;
  float b = ((float)(RenderHeight / 2) - (float)MouseState.y) / (float)RenderWidth * EditorFovTangent;
  float ray[3] = {a, b, 1.0f};
  Normalise3(ray);
  FloatMatrix m;
  ViewBasisMatrix(&m);
  float r[3];
  for (int i = 0; i < 3; ++i) r[i] = m.m[3 * i] * ray[0] + m.m[3 * i + 1] * ray[1] + m.m[3 * i + 2] * ray[2];
  // Level and rising rays never meet the plane ahead, and nearly level ones meet it very far off:
  // at this limit a camera 2.6 m up would reach 130 m.
  if (r[2] >= -0.02f) return 0;
  double drop = (double)q.z - PickHeight;
  // r[2] is negative, so the subtraction goes forward along the ray: 10 m above the plane, a ray
  // of (0.6, 0, -0.8) lands 7.5 m further in x.
  out->x = RoundToInt((double)q.x - r[0] * drop / r[2]);
  out->y = RoundToInt((double)q.y - r[1] * drop / r[2]);
  out->z = PickHeight;
  return 1;
}

int PickGroundPointAt(FixedVector* out, Fixed height) {
  PickHeight = height;
  int result = PickGroundPoint(out);
  PickHeight = 0;
  return result;
}

// Turns the y axis by heading and pitch. The result points away from what is looked at: the key
// movement negates it to go forward, and zooming out moves along it.
void SetViewDirectionFromAngles() {
  View* view = CurrentView;
  if (!view) return;
  view->cameraDistance = EditorDistance;
  FixedMatrix turn;
  FixedRotationFromTwoAngles(&turn, view->heading, view->pitch);
  FixedMatMulVec(turn, {0, 65536, 0}, &view->direction);
}

// Makes the camera jump: the eases are set to rest at the view's present direction and place, with
// nothing left of an earlier movement.
void ResetEditorCamera() {
  View* view = CurrentView;
  if (!view) return;
  SetViewDirectionFromAngles();
  for (int i = 0; i < 6; ++i) {
    CameraEase& e = EditorEase[i];
    float value = (float)Component(i < 3 ? view->direction : view->position, i % 3) / 65536.0f;
    e = CameraEase{};
    e.value = e.target = e.startValue = value;
  }
}

// Takes what is in the view as the goal, so callers write the wanted place there first. Applying
// the eases at the end puts the view back to where the movement starts.
void StartEditorCameraEase() {
  View* view = CurrentView;
  if (!view) return;
  SetViewDirectionFromAngles();
  for (int i = 0; i < 6; ++i) {
    float goal = (float)Component(i < 3 ? view->direction : view->position, i % 3) / 65536.0f;
    CameraEase::Start(&EditorEase[i], goal, 0.0f, Config.editorSoft);
  }
  ApplyEditorCamera();
}

// Just advances the eases; the view changes when ApplyEditorCamera is called.
void UpdateEditorCamera(float dt) {
  for (CameraEase& e : EditorEase) CameraEase::Advance(&e, dt);
}

void ApplyEditorCamera() {
  View* view = CurrentView;
  if (!view) return;
  for (int i = 0; i < 3; ++i) {
    Component(view->direction, i) = Metres(EditorEase[i].value);
    Component(view->position, i) = Metres(EditorEase[i + 3].value);
  }
  // The components are eased separately and so lose unit length on the way: halfway from (1, 0) to
  // (0, 1) the length is only about 0.71.
  FixedNormalise(&view->direction);
}

void EditorCameraSpeed(float out[6]) {
  for (int i = 0; i < 6; ++i) out[i] = EditorEase[i].speed;
}

void EditorCameraTarget(FixedVector* position, FixedVector* direction) {
  const View* view = CurrentView;
  // In these cases the view is moved directly and the eases may hold an older place.
  if (view && (LayoutEditorCameraMode == 2 || LayoutEditorDirectCamera)) {
    *position = view->position;
    *direction = view->direction;
    return;
  }
  for (int i = 0; i < 3; ++i) {
    Component(*direction, i) = Metres(EditorEase[i].target);
    Component(*position, i) = Metres(EditorEase[i + 3].target);
  }
}

void EditorCameraKeyMove(Fixed* moveDistance) {
  View* view = CurrentView;
  if (!view) return;
  const double t = FrameRealMs / 1000.0;
  // Page up makes the distance four times as large per second held, page down a quarter; the
  // caller's value is changed.
  if (KeyHeld(VK_PRIOR)) *moveDistance = RoundToInt(std::pow(4.0, t) * *moveDistance);
  else if (KeyHeld(VK_NEXT)) *moveDistance = RoundToInt(std::pow(0.25, t) * *moveDistance);
  const int mode2 = LayoutEditorCameraMode == 2;
  int64_t step = mode2 && ShiftHeld ? (int64_t)*moveDistance * 16 : *moveDistance;
  FixedVector target, direction;
  EditorCameraTarget(&target, &direction);
  if (CtrlHeld) {
    // In the other views Ctrl with the arrows changes the height setting, in CameraStepsGH or
    // UpdateCamera.
    if (!mode2) return;
    if (KeyHeld(VK_UP)) view->position.z = RoundToInt(std::pow(4.0, t) * target.z);
    else if (KeyHeld(VK_DOWN)) view->position.z = RoundToInt(std::pow(0.25, t) * target.z);
    return;
  }
  double sideways = KeyHeld(VK_LEFT) ? -t : (KeyHeld(VK_RIGHT) ? t : 0.0);
  double forward = KeyHeld(VK_UP) ? t : (KeyHeld(VK_DOWN) ? -t : 0.0);
  if (sideways == 0.0 && forward == 0.0) return;
  if (mode2) {
    // The step grows with twice the height, so the ground passes at a similar pace on screen: 20
    // times at 10 m. The factor is never below 1, so the camera still moves near height 0.
    int64_t height = 2 * (int64_t)view->position.z;
    if (height < 0) height = -height;
    if (height < 65536) height = 65536;
    step = (step * height) >> 16;
  }
  FixedVector f = LevelUnit(FixedNeg(direction.x), FixedNeg(direction.y));
  FixedVector s = LevelUnit(f.y, FixedNeg(f.x));
  Fixed ahead = RoundToInt((double)step * forward), across = RoundToInt((double)step * sideways);
  // Added to the goal and not to the eased place, so holding a key does not lose the part of the
  // way still to go.
  view->position.x = target.x + FixedMul(f.x, ahead) + FixedMul(s.x, across);
  view->position.y = target.y + FixedMul(f.y, ahead) + FixedMul(s.y, across);
  view->position.z = target.z;
}

void EditorCameraMouseMove(const MouseStateRecord* mouse) {
  View* view = CurrentView;
  if (!view || !mouse) return;
  if (!mouse->left && !mouse->right && !mouse->wheel) return;
  const int mode = LayoutEditorCameraMode;
  if (mouse->right && !mouse->left) {
    if (CtrlHeld) return;
    int dx = mouse->dx, dy = mouse->dy;
    // The editor's own toggle inverts the look.
    if (Config.editorOptions & 0x10) {
      dx = -dx;
      dy = -dy;
    }
    view->heading = (Angle16)(view->heading + dx * 36);
    // Read as signed and summed as int, so the clamps below see a true negative pitch and not one
    // wrapped round.
    int pitch = (int16_t)view->pitch - dy * 18;
    int lowest = mode == 1 ? PITCH_LIMIT_MODE1 : -PITCH_LIMIT;
    if (pitch > PITCH_LIMIT) pitch = PITCH_LIMIT;
    if (pitch < lowest) pitch = lowest;
    view->pitch = (Angle16)pitch;
    return;
  }
  if (mode == 2 && (mouse->right || mouse->wheel)) {
    FixedVector& d = view->direction;
    // The camera moves along this direction and one branch divides by its z, so a nearly level
    // view is not zoomed.
    if (d.z <= 512 && d.z >= -512) return;
    Fixed factor;
    // About 0.941 and 1.0625, which multiply to almost exactly 1: one wheel step in and one out
    // cancel.
    if (mouse->wheel == 1) factor = 0xF0F0;
    else if (mouse->wheel == 2) factor = 0x11000;
    else factor = RenderHeight > 0 ? (Fixed)((int64_t)(RenderHeight + 3 * mouse->dy) * 65536 / RenderHeight) : 65536;
    Fixed move;
    if (!(Config.editorOptions & 1)) {
      // The stored distance is scaled and the camera moves by the difference: from 10 m, a factor
      // of 1.0625 moves it 0.625 m back.
      Fixed next = FixedMul(EditorDistance, factor);
      move = next - EditorDistance;
      EditorDistance = next;
    } else {
      // The distance along the view direction to height 0, so zooming keeps the ground point in
      // the middle in place. At 8 m with a z of 0.8 it is 10 m.
      Fixed g = (Fixed)(((int64_t)view->position.z << 16) / d.z);
      move = FixedMul(g, factor) - g;
    }
    view->position.x += FixedMul(d.x, move);
    view->position.y += FixedMul(d.y, move);
    view->position.z += FixedMul(d.z, move);
    return;
  }
  // Drag the ground: the point under the mouse stays under it.
  FixedVector target, direction, before, after;
  EditorCameraTarget(&target, &direction);
  // PickGroundPoint reads MouseState, so the former mouse position is put there for the first
  // pick.
  MouseState.x = mouse->x - mouse->dx;
  MouseState.y = mouse->y - mouse->dy;
  int first = PickGroundPoint(&before);
  // The mouse stays where it now is, whatever the picks found.
  MouseState.x = mouse->x;
  MouseState.y = mouse->y;
  int second = PickGroundPoint(&after);
  if (first && second) {
    // If the point under the mouse went from x 10 to x 12, the camera goes back by 2. Both picks
    // must have met the ground, otherwise the camera stays.
    view->position.x = target.x - (after.x - before.x);
    view->position.y = target.y - (after.y - before.y);
  }
}
