#include "race/racescene.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/colourtext.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/texts.h"
#include "core/window.h"
#include "graphics/carshadows.h"
#include "graphics/enginemesh.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "graphics/view.h"
#include "net/connection.h"
#include "net/session.h"
#include "net/votes.h"
#include "race/customview.h"
#include "race/layouteditor.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "race/racestatus.h"
#include "race/raceview.h"
#include "scene/cardraw.h"
#include "scene/particles.h"
#include "vehicle/car.h"
#include "world/path.h"
#include "world/placedobject.h"
#include "world/world.h"

int MirrorPassRan = 0;

namespace {

constexpr float PI_F = 3.14159265358979f;
int ShadowErrorShown = 0;

int Doubled(int option) { return option ? 2 : 0; }

int Wrap(int i, int count) { return ((i % count) + count) % count; }

// Draws the car; its transparent body and its name label wait in the sort
// tree at its distance to be drawn with the world's transparent objects,
// or are drawn at once without a world or when the tree is full.
void DrawSortedCar(World* world, Car* car, int mode) {
  Fixed distance = 0;
  car->Draw(mode, &distance);
  if (car->pendingAlphaInstance == -1 && !car->nameLabel[0]) return;
  if (!world || !world->MakeSortNode(car, distance)) car->FlushDraw(1);
}

}  // namespace

static void LabelCar(Car* car, const DriverSlot* slot, int mirror) {
  const FixedVector above = {car->position.x, car->position.y, FixedAdd(car->position.z, MetresToFixed(1.5f))};
  const FixedVector& c = CurrentView->position;
  const float dx = FixedToMetres(FixedSub(above.x, c.x)), dy = FixedToMetres(FixedSub(above.y, c.y)),
              dz = FixedToMetres(FixedSub(above.z, c.z));
  float side[3], forward[3], up[3];
  ViewBasisFloat(side, forward, up);
  const float ahead = dx * forward[0] + dy * forward[1] + dz * forward[2];
  const int alpha = NameLabelAlpha(sqrtf(dx * dx + dy * dy + dz * dz), mirror);
  if (ahead <= 0.25f || alpha < 0) return;
  const float across = dx * side[0] + dy * side[1] + dz * side[2];
  const float height = dx * up[0] + dy * up[1] + dz * up[2];
  if (SphereInViewVolume({MetresToFixed(across), MetresToFixed(height), MetresToFixed(ahead)}, MetresToFixed(0.5f)) ==
      VIEW_OUTSIDE)
    return;
  char name[25];
  memcpy(name, slot->info.name, 24);
  name[24] = 0;
  // Ctrl and Shift held: the user name of the driver's connection instead.
  if (CtrlHeld && ShiftHeld && slot->info.connectionIndex < MAX_CONNECTIONS) {
    memcpy(name, GameConnections[slot->info.connectionIndex].userName, 24);
    name[24] = 0;
  }
  // The name drawn in its own code page when this language's would show it wrong.
  FormatNameLabel(car, PrefixCodePage(name), MultiplayerActive && DebugMessages, car->nameLabel,
                  sizeof car->nameLabel);
  const float width = TextWidth(car->nameLabel, 0.3f, 0);
  car->nameLabelPosition = {across - width / 2 + (mirror ? width : 0.0f), height, ahead};
  car->nameLabelColour = ((uint32_t)alpha << 24) | NAME_LABEL_RGB;
}

int MirrorPassWanted(int mirrorMode, int viewType, int show, int lookMode) {
  if (mirrorMode == 0) return 0;
  if (viewType == VIEW_DRIVER) return 1;
  if (viewType != VIEW_CUSTOM) return 0;
  if (mirrorMode == 2 && lookMode == LOOK_AHEAD) return 1;
  return show == 2 || (show == 3 && lookMode == LOOK_AHEAD);
}

void BeginMirrorDetail(MirrorDetailState* saved) {
  saved->lowResWheels = Config.lowResWheels;
  saved->noTrees = Config.noTrees;
  saved->noFlags = Config.noFlags;
  saved->noRubber = Config.noRubber;
  saved->screenScale = ScreenScale;
  saved->fovTangent = FovTangent;
  // Doubling turns the options that are off in the mirror only (1) fully
  // off (2); 2 stays 2 rather than becoming a value the drawers read as on.
  Config.lowResWheels = Doubled(Config.lowResWheels);
  Config.noTrees = Doubled(Config.noTrees);
  Config.noFlags = Doubled(Config.noFlags);
  Config.noRubber = Doubled(Config.noRubber);
  // The mirror's detail: the scale divided by "Mirror LOD", the result at
  // most 10 (a small window and the smallest setting would otherwise push
  // every car in the mirror past its last level).
  float lod = Config.mirrorLod;
  if (!(lod > 0.0f)) lod = 1.0f;
  ScreenScale /= lod;
  if (!(ScreenScale <= 10.0f)) ScreenScale = 10.0f;
  FovTangent = 1.0f;
}

void EndMirrorDetail(const MirrorDetailState& saved) {
  Config.lowResWheels = saved.lowResWheels;
  Config.noTrees = saved.noTrees;
  Config.noFlags = saved.noFlags;
  Config.noRubber = saved.noRubber;
  ScreenScale = saved.screenScale;
  FovTangent = saved.fovTangent;
}

int RenderMirrorPass(RaceView* view) {
  MirrorPassRan = 0;
  if (!view || !view->ViewedCar || !CurrentView) return 0;
  if (!MirrorPassWanted(Config.mirrorMode, ViewType, CustomView.style, view->LookMode)) return 0;
  MirrorDetailState saved;
  BeginMirrorDetail(&saved);
  const View savedView = *CurrentView;
  const FixedFrame savedFrame = ViewFrame;
  const int sceneWasOpen = SceneOpen;
  if (MirrorTexture && EngineDevice) {
    RenderEngine::BeginRenderToTexture(MirrorTexture, 1);
    const Colour& sky = CurrentView->skyHigh;
    RenderEngine::Clear(PackColourXRGB(sky.r, sky.g, sky.b), 1, 1);
    RenderEngine::BeginScene();
  }
  UpdateInCarCamera(view, 1, 1);
  SetViewRect(0, 0, MIRROR_TEXTURE_SIDE, MIRROR_TEXTURE_SIDE, MIRROR_TEXTURE_SIDE / 2, MIRROR_TEXTURE_SIDE / 2);
  DrawRaceScene(view, 1);
  if (MirrorTexture && EngineDevice) {
    RenderEngine::EndRenderToTexture();
    if (sceneWasOpen) RenderEngine::BeginScene();
  }
  *CurrentView = savedView;
  ViewFrame = savedFrame;
  EndMirrorDetail(saved);
  SetFullScreenViewRect();
  MirrorPassRan = 1;
  return 1;
}

void PathNodeRange(int node, int count, int mirror, float d, float s, int* first, int* last) {
  if (count <= 0 || node < 0) {
    *first = *last = -1;
    return;
  }
  const int n = mirror ? 18 : 36;
  const int a = d >= s ? node : node - n;
  const int b = d <= -s ? node + 1 : node + n + 1;
  if (b - a + 1 >= count) {
    *first = 0;
    *last = count - 1;
    return;
  }
  *first = Wrap(a, count);
  *last = Wrap(b, count);
}

int TrackCameraNodeRange(const TrackPath* path, int node, int camera, int* first, int* last) {
  if (!path || !path->nodes || camera < 0 || node < 0 || node >= path->nodeCount ||
      path->nodes[node].camera != camera) {
    *first = *last = -1;
    return 0;
  }
  const int count = path->nodeCount;
  // The stretch of nodes the camera covers: back and ahead of the car's node
  // while the nodes name the same camera.
  int back = 0, ahead = 0;
  while (back < count - 1 && path->nodes[Wrap(node - back - 1, count)].camera == camera) ++back;
  while (back + ahead < count - 1 && path->nodes[Wrap(node + ahead + 1, count)].camera == camera) ++ahead;
  if (back + ahead >= count - 1) {
    *first = 0;
    *last = count - 1;
  } else {
    *first = Wrap(node - back, count);
    *last = Wrap(node + ahead, count);
  }
  return 1;
}

int NameLabelAlpha(float distance, int mirror) {
  const float outer = mirror ? 12.0f : 60.0f, fade = mirror ? 2.0f : 10.0f;
  if (!(distance < outer)) return -1;
  if (distance <= outer - fade) return 255;
  return (int)(255.0f * (outer - distance) / fade);
}

void FormatNameLabel(const Car* car, const char* name, int lagShown, char* out, int size) {
  if (car->labelState == LABEL_LAG) {
    snprintf(out, (size_t)size, TranslateKnownMessage("LAG (%.2f)"), car->lag);
  } else if (car->statusText[0]) {
    snprintf(out, (size_t)size, "%s^8 (%.31s)", name, car->statusText);
  } else if (lagShown) {
    snprintf(out, (size_t)size, "%s^8 (%.2f)", name, car->lag);
  } else {
    snprintf(out, (size_t)size, "%s", name);
  }
}

int NearestShadowCars(RaceView* view, int mirror, Car** out) {
  RaceSession* session = CurrentRaceSession;
  if (!session || !CurrentView) return 0;
  const FixedVector& c = CurrentView->position;
  float distances[MAX_SHADOW_CASTERS];
  int count = 0;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    Car* car = session->slots[i].car;
    if (!car || (mirror && car == view->ViewedCar)) continue;
    const float dx = FixedToMetres(FixedSub(car->position.x, c.x)), dy = FixedToMetres(FixedSub(car->position.y, c.y));
    const float dz = FixedToMetres(FixedSub(car->position.z, c.z));
    const float d = dx * dx + dy * dy + dz * dz;
    int at = count < MAX_SHADOW_CASTERS ? count : MAX_SHADOW_CASTERS;
    while (at > 0 && distances[at - 1] > d) --at;
    if (at >= MAX_SHADOW_CASTERS) continue;
    const int end = count < MAX_SHADOW_CASTERS ? count : MAX_SHADOW_CASTERS - 1;
    for (int k = end; k > at; --k) {
      distances[k] = distances[k - 1];
      out[k] = out[k - 1];
    }
    distances[at] = d;
    out[at] = car;
    if (count < MAX_SHADOW_CASTERS) ++count;
  }
  return count;
}

void CarShadowColour(uint8_t out[3]) {
  // In a car's shadow the ground keeps the track's ambient light: the shadow
  // takes the light scheme's ambient colour (its first colour, which the
  // view holds), not black.
  const Colour none = {0, 0, 0, 0};
  const Colour& ambient = CurrentView ? CurrentView->skyHigh : none;
  out[0] = ambient.r;
  out[1] = ambient.g;
  out[2] = ambient.b;
}

int FillCarShadowRecords(RaceView* view, int count, int mirror) {
  Car* cars[MAX_SHADOW_CASTERS];
  int n = NearestShadowCars(view, mirror, cars);
  if (n > count) n = count;
  uint8_t colour[3];
  CarShadowColour(colour);
  int filled = 0;
  // Each car casts what its draw of this frame asked for: from the sun while
  // it stands in the sun's light, and from above, as deep as its strength,
  // while the track shades it. A car that asked for none this frame (not
  // drawn, or seen from its own seat) casts none.
  for (int i = 0; i < n; ++i) {
    Car* car = cars[i];
    const struct {
      int wanted;
      Vec3 light;
      float strength;
    } requests[2] = {{car->inShadow, car->shadowLightPoint, 1.0f},
                     {car->litFromAbove, car->aboveLightPoint, car->aboveStrength}};
    for (const auto& r : requests) {
      if (!r.wanted || filled >= MAX_CAR_SHADOW_RECORDS) continue;
      ProjectedShadow& s = ProjectedShadows[filled];
      s.lightX = r.light.x;
      s.lightY = r.light.y;
      s.lightZ = r.light.z;
      s.groundHeight = car->shadowHeight;
      s.projector = 0;
      s.active = 1;
      const float strength = r.strength < 0.0f ? 0.0f : r.strength > 1.0f ? 1.0f : r.strength;
      for (int c = 0; c < 3; ++c) s.colour[c] = (uint8_t)lroundf(255.0f - strength * (255.0f - colour[c]));
      // The body's solid mesh casts (the first caster is the shadow's
      // centre), at the level its draw asked for: one coarser than the car
      // is drawn.
      s.casterCount = car->solidMesh ? 1 : 0;
      int level = car->shadowLevel & 0xFF;
      if (car->solidMesh && level >= car->solidMesh->instanceCount) level = car->solidMesh->instanceCount - 1;
      s.casters[0] = {car->solidMesh, level < 0 ? 0 : level};
      ++filled;
    }
  }
  ShadowCount = 0;
  CarShadowCount = 0;
  ShadowDrawCount += filled;
  if (filled > 0 && EngineDevice) {
    DrawCarShadows(filled, 1, ShadowTextureSize);
    // The shadows are drawn into their textures; the mirror's picture goes
    // on in its own.
    if (mirror && MirrorTexture) {
      RenderEngine::BeginRenderToTexture(MirrorTexture, 1);
      RenderEngine::BeginScene();
    }
  }
  return filled;
}

void DrawRaceScene(RaceView* view, int mirror) {
  if (!view) return;
  World* world = CurrentWorld;
  RaceSession* session = CurrentRaceSession;

  // 1. Fog.
  if (world && world->lightSchemes && world->lightScheme >= 0 && world->lightScheme < world->lightSchemeCount &&
      (world->lightSchemes[world->lightScheme].flags & LIGHT_SCHEME_HAZE) &&
      world->lightSchemes[world->lightScheme].FogReach() > 0.0f && ViewType != VIEW_HIGH_CHASE &&
      ViewType != VIEW_TV) {
    const LightScheme& l = world->lightSchemes[world->lightScheme];
    SetFog(PackColourXRGB(l.hazeColour.r, l.hazeColour.g, l.hazeColour.b), 0.0f, l.FogReach());
    SetFogEnabled(1);
  } else {
    SetFogEnabled(0);
  }

  // 2-3. In the mirror pass nothing may sample the texture being drawn
  // into: the mirror's own material ("s_mirr" surfaces) is untextured.
  RenderPendingNumberPlates();
  Texture* mirrorTexture = nullptr;
  if (mirror && MirrorMaterial) {
    mirrorTexture = MirrorMaterial->texture;
    MirrorMaterial->texture = nullptr;
  }
  const float savedScale = ScreenScale;
  float detail = DetailFactor > 0.0f ? DetailFactor : 1.0f;
  ScreenScale /= detail < 0.1f ? 0.1f : detail;
  ClearAlphaSort();

  // 4. Names: none in a decided vote's last 200 frames.
  const int voteEnding = DecidedVoteKind != 0 && DecidedVoteCountdown <= 200;
  const int namesWanted = ShowInterface && !voteEnding && !view->IntroMode;
  const int outside = IsOutsideView();

  // 5. The cars, the path range and the labels.
  int first = -1, last = -1;
  Car* viewed = view->ViewedCar;
  // A remote car's in-range rule: the camera's kind, and the viewed car's
  // speed from inside it.
  CarOutsideCamera = outside;
  CarViewedSpeed = viewed && !outside ? viewed->speed : 0.0f;
  if (session) {
    for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
      DriverSlot* slot = &session->slots[i];
      Car* car = slot->car;
      if (!car) continue;
      const int isViewed = car == viewed && !view->LayoutEditorOpen;
      // The name over the car, in view space for the car's draw.
      car->nameLabel[0] = 0;
      if (namesWanted && !(car == viewed && !mirror && !outside) && car->labelState != LABEL_NEVER &&
          (car->labelState == LABEL_LAG || Config.showNames ||
           (Config.checkpointText == 2 && car->TimingDisplayActive())) &&
          CurrentView)
        LabelCar(car, slot, mirror);

      if (isViewed) {
        if (!mirror) {
          int mode = ViewType <= VIEW_TV ? 2 : ViewType == VIEW_DRIVER ? 1 : view->InCarVisibility;
          const int pageDraws = ViewType > VIEW_TV && PendingSceneCallback;
          if (pageDraws) mode = 0;   // the page's drawing takes the inside
          // The plain draw shows the wheels alone, for the custom view's
          // "wheels" style; otherwise nothing.
          CarShowWheelsInPlainDraw = !pageDraws && ViewType == VIEW_CUSTOM && CustomView.style == CUSTOM_VIEW_WHEELS;
          if (EngineDevice) DrawSortedCar(world, car, mode);
          CarShowWheelsInPlainDraw = 0;
        }
        if (world && car->follower.path && car->follower.node >= 0) {
          float d = 0.0f, s = 1.0f;
          if (mirror || ViewType >= VIEW_DRIVER) {
            float side[3], forward[3], up[3];
            ViewBasisFloat(side, forward, up);
            const float* dir = car->follower.path->nodes[car->follower.node].direction;
            d = forward[0] * dir[0] + forward[1] * dir[1] + forward[2] * dir[2];
            const float fov = mirror ? 45.0f : (WideView ? Config.wideFov : Config.driverFov);
            s = sinf(fov * 0.5f * PI_F / 180.0f);
          }
          // The TV camera shows the stretch its camera covers; the car's own
          // range where the path gives the stretch no camera.
          if (mirror || ViewType != VIEW_TV ||
              !TrackCameraNodeRange(car->follower.path, car->follower.node, view->TrackCamera, &first, &last))
            PathNodeRange(car->follower.node, car->follower.path->nodeCount, mirror, d, s, &first, &last);
        }
      } else if (EngineDevice) {
        DrawSortedCar(world, car, 2);
      }
    }
  }

  // 6. Shadows. Those of an earlier pass are never bound or marked here;
  // without shadows none are looked for.
  ShadowCount = CarShadowCount = 0;
  if (Config.shadowMode > 0 && world) {
    FillCarShadowRecords(view, MAX_SHADOW_CASTERS, mirror);
    if (ShadowsGivenUp && !ShadowErrorShown) {
      AddErrorMessage("Warning : shadow error");
      ShadowErrorShown = 1;
    }
  }

  // 7. The world.
  ScreenScale = savedScale;
  if (ViewType == VIEW_HIGH_CHASE || !viewed) first = last = -1;
  if (world && EngineDevice) {
    // The layout editor's camera chooses what shows by its height and lane.
    const uint8_t* states = view->LayoutEditorOpen ? LayoutVisibilityStates : nullptr;
    // No shadow is taken into the batches' main pass: that pass takes only
    // the sun's part of the light away, and the track's vertex colours carry
    // its whole light, so every shadow goes to the shadow passes, which
    // multiply the ground by the shadow's colour.
    world->DrawAlphaObjects(states, 1 << LayoutVisibilityLane, 0, first, last);
    DrawKnockedObjects(world);
    // Smoke and dust last, over everything solid.
    DrawParticles();
  }
  if (mirror && MirrorMaterial) MirrorMaterial->texture = mirrorTexture;
}

void DrawKnockedObjects(World* world) {
  if (!world || !world->movable) return;
  for (int i = 0; i < world->movableCount; ++i) {
    PlacedObject* object = world->movable[i];
    if (object && object->body && object->displaced && !object->retired) object->DrawWithBody();
  }
}

float TrackCameraFovTangent(float zoom, float distance, int zoomMode, float current) {
  if (zoomMode) return distance > 0.0f ? zoom / distance : current;
  float scaled = distance > 0.0f ? 10.0f * zoom / distance : 4.0f;
  return (scaled < 4.0f ? scaled : 4.0f) * 1.5f;
}
