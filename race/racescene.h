// The race scene: the rear-view mirror pass, the path-node range the world
// draws, the names over the cars, the car shadows, and the frame's draw of
// the world and the cars.
#pragma once
#include <cstdint>

#include "race/racecamera.h"

struct RaceView;
struct TrackPath;
class Car;

// ---- The mirror pass.
// Whether the mirror is rendered this frame: "Mirror Mode" 0 never; view 3
// always; view 4 with the virtual mirror while looking ahead, else with the
// custom view's show option 2, or 3 while looking ahead.
int MirrorPassWanted(int mirrorMode, int viewType, int show, int lookMode);
// What the pass changes and puts back: the detail options that turn off at
// 2 are doubled (at most 2) and ScreenScale is divided by "Mirror LOD"
// (the result at most 10).
struct MirrorDetailState {
  int lowResWheels, noTrees, noFlags, noRubber;
  float screenScale, fovTangent;
};
void BeginMirrorDetail(MirrorDetailState* saved);
void EndMirrorDetail(const MirrorDetailState& saved);
// Renders the mirror texture when wanted; 1 when it ran this frame.
int RenderMirrorPass(RaceView* view);
extern int MirrorPassRan;
constexpr int MIRROR_TEXTURE_SIDE = 256;

// ---- The path nodes drawn around the viewed car's node: n = 36 (18 in the
// mirror) each way; d is the view's forward axis dot the node's direction
// and s the sine of half the field of view. The range starts n back unless
// d >= s (then at the node) and ends n + 1 ahead unless d <= -s (then at the
// next node); both wrap over the path's count.
void PathNodeRange(int node, int count, int mirror, float d, float s, int* first, int* last);
// The TV camera's range: the run of path nodes around the node that name the
// camera (the whole path when every node does); 0 and no range when the
// node does not name it.
int TrackCameraNodeRange(const TrackPath* path, int node, int camera, int* first, int* last);

// ---- Names over the cars.
enum CarLabelStates { LABEL_NEVER = 0, LABEL_NAME = 1, LABEL_LAG = 2 };
// The label's alpha at the distance (metres): 255 up to the fade, then
// linearly down to 0 at the outer range (60 m with a 10 m fade; 12 m and
// 2 m in the mirror); -1 at or past the outer range (no label).
int NameLabelAlpha(float distance, int mirror);
// The label text: the name, "%s^8 (%s)" with the car's status text, "%s^8
// (%.2f)" with its lag (lagShown), or "LAG (%.2f)" in the lag state.
void FormatNameLabel(const Car* car, const char* name, int lagShown, char* out, int size);
constexpr uint32_t NAME_LABEL_RGB = 0xA0F050;

// ---- Shadows: the cars nearest the camera (at most 8; not the viewed car
// in the mirror), nearest first. Returns the count.
int NearestShadowCars(RaceView* view, int mirror, Car** out);
// Fills the shadow records of the nearest cars from the shadows their draws
// of this frame asked for (two a car at most: from the sun, and from above
// while the track shades it) and draws the shadow textures; the count filled.
int FillCarShadowRecords(RaceView* view, int count, int mirror);
// The atlas holds 16 tiles: room for both shadows of the 8 nearest cars.
constexpr int MAX_CAR_SHADOW_RECORDS = 16;
// The colour of a full car shadow: the track's ambient light.
void CarShadowColour(uint8_t out[3]);

void DrawRaceScene(RaceView* view, int mirror = 0);
// The movable objects that something knocked off their places, drawn where
// their bodies lie (the world's own draw leaves them out); not those retired
// from the simulation.
class World;
void DrawKnockedObjects(World* world);
// The field-of-view tangent of a track camera: with the zoom mode the zoom
// over the distance, else min(4, 10 x zoom / distance) x 1.5 (4 at distance
// 0); the current tangent when the zoom gives none.
float TrackCameraFovTangent(float zoom, float distance, int zoomMode, float current);
