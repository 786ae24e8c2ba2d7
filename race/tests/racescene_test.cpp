// The race scene's rules: when the mirror pass runs and what it puts back,
// the path-node range around the viewed car, and the names over the cars.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/app.h"
#include "core/config.h"
#include "core/window.h"
#include "net/connection.h"
#include "net/votes.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "graphics/view.h"
#include "state/gamestate.h"
#include "race/raceview.h"
#include "race/racescene.h"
#include "tools/testing/racerig.h"
#include "scene/cardraw.h"
#include "race/customview.h"
#include "race/tests/racetest.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/meshbuilder.h"
#include "graphics/carshadows.h"
#include "graphics/enginemesh.h"
#include "graphics/texture.h"
#include "platform/recordinggraphics.h"
#include "state/racesession.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/physicsbodies.h"
#include "vehicle/car.h"
#include "world/lightmap.h"
#include "world/path.h"
#include "world/placedobject.h"
#include "world/world.h"
#include "world/tests/tracksidefixture.h"

namespace {

class RaceSceneTest : public RaceTest {};

// The car shadows the scene asks for, on the recording device.
class RaceShadows : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    UseFreshRecordingGraphics();
    ASSERT_TRUE(StartWindowlessDevice());
    ShadowsGivenUp = 0;
  }
  void TearDown() override {
    ShadowCount = 0;
    memset(ProjectedShadows, 0, sizeof ProjectedShadows);
    RenderEngine::FreeAllMeshes();
    RenderEngine::FreeAllTextures(0);
    CloseRecordingDevice();
    RaceTest::TearDown();
  }
  // A body of three levels: one instance each, a slab under the car.
  static EngineMesh* Body() {
    EngineMesh* mesh = EngineMesh::Find("Solid0");
    mesh->BeginGroups(1);
    mesh->SetGroupMaterial(0, DefaultMaterial, 14);
    const float n[3] = {0, 0, 1};
    const float p[4][3] = {{-1, -2, 0.2f}, {1, -2, 0.2f}, {1, 2, 1.2f}, {-1, 2, 1.2f}};
    for (int level = 0; level < 3; ++level) {
      mesh->BeginInstance();
      int v[4];
      for (int i = 0; i < 4; ++i) v[i] = mesh->AddVertex(0, p[i], n, 0xFFFFFFFFu, 0, 0, 0);
      MeshGroup::AddTriangle(&mesh->groups[0], v[0], v[1], v[2]);
      MeshGroup::AddTriangle(&mesh->groups[0], v[0], v[2], v[3]);
      mesh->EndInstance();
    }
    mesh->Finish();
    return mesh;
  }
};

// The race's shadows are soft in either shadow mode (the reduced atlas is
// made), and the body casts at the level its draw asked for, within the
// levels it has.
TEST_F(RaceShadows, SoftAtTheCastersLevel) {
  RaceSession session;
  RaceSession* savedSession = CurrentRaceSession;
  CurrentRaceSession = &session;
  PlayerInfo info = {};
  Car* car = new Car();
  session.AddSlot(info)->car = car;
  car->solidMesh = Body();
  ASSERT_EQ(car->solidMesh->instanceCount, 3);
  car->shadowLightPoint = {0.0f, -30.0f, 20.0f};
  car->inShadow = 1;
  View camera = {};
  View* savedView = CurrentView;
  CurrentView = &camera;
  RaceView view;
  const struct {
    int mode, size, level, instance;
  } cases[] = {{1, 32, 1, 1}, {2, 64, 2 | 0x100, 2}, {1, 32, 9, 2}, {2, 64, 0, 0}};
  for (const auto& c : cases) {
    Config.shadowMode = c.mode;
    ShadowTextureSize = c.size;
    car->shadowLevel = c.level;
    ASSERT_EQ(FillCarShadowRecords(&view, 8, 0), 1);
    EXPECT_EQ(ProjectedShadows[0].casters[0].instance, c.instance) << c.level;
    char reduced[16];
    ShadowTextureName(reduced, '0', c.size);
    Texture* t = FindCachedTexture(reduced);
    EXPECT_TRUE(t && t->texture) << "mode " << c.mode;
  }
  CurrentView = savedView;
  session.ReleaseCars();
  CurrentRaceSession = savedSession;
}

// Each car casts the shadows its draw of this frame asked for: from the sun
// in the full shadow colour (the track's ambient light), from above lighter
// by its strength; a car that asked for none casts none, whatever light
// point it kept from an earlier frame.
TEST_F(RaceShadows, EachRequestCastsInItsOwnColour) {
  RaceSession session;
  RaceSession* savedSession = CurrentRaceSession;
  CurrentRaceSession = &session;
  PlayerInfo info = {};
  Car* car = new Car();
  session.AddSlot(info)->car = car;
  car->solidMesh = Body();
  car->shadowLightPoint = {0.0f, -30.0f, 20.0f};
  car->aboveLightPoint = {0.0f, 0.0f, 10.0f};
  car->aboveStrength = 0.67f;
  View camera = {};
  camera.skyHigh = {40, 60, 255, 0};
  View* savedView = CurrentView;
  CurrentView = &camera;
  RaceView view;
  Config.shadowMode = 2;
  ShadowTextureSize = 64;
  const uint8_t full[3] = {40, 60, 255};
  const uint8_t above[3] = {(uint8_t)lroundf(255 - 0.67f * 215), (uint8_t)lroundf(255 - 0.67f * 195), 255};
  const struct {
    int inShadow, litFromAbove, records;
    const uint8_t* first;
    float firstZ;
  } cases[] = {{1, 0, 1, full, 20.0f}, {1, 1, 2, full, 20.0f}, {0, 1, 1, above, 10.0f}, {0, 0, 0, nullptr, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inShadow << c.litFromAbove);
    car->inShadow = (uint8_t)c.inShadow;
    car->litFromAbove = (uint8_t)c.litFromAbove;
    ASSERT_EQ(FillCarShadowRecords(&view, 8, 0), c.records);
    if (!c.records) continue;
    EXPECT_FLOAT_EQ(ProjectedShadows[0].lightZ, c.firstZ);
    EXPECT_EQ(memcmp(ProjectedShadows[0].colour, c.first, 3), 0)
        << (int)ProjectedShadows[0].colour[0] << " " << (int)ProjectedShadows[0].colour[1] << " "
        << (int)ProjectedShadows[0].colour[2];
    if (c.records == 2) EXPECT_EQ(memcmp(ProjectedShadows[1].colour, above, 3), 0);
  }
  CurrentView = savedView;
  session.ReleaseCars();
  CurrentRaceSession = savedSession;
}

TEST_F(RaceSceneTest, MirrorPassTable) {
  struct Case {
    int mirrorMode, viewType, show, lookMode, wanted;
  } cases[] = {
      {0, 3, 2, 0, 0},   // mirror off: never
      {0, 4, 2, 0, 0},
      {1, 3, 0, 1, 1},   // the driver's view always
      {2, 3, 0, 2, 1},
      {1, 0, 2, 0, 0},   // outside views never
      {2, 2, 2, 0, 0},
      {2, 4, 0, 0, 1},   // virtual, custom view, looking ahead
      {2, 4, 0, 1, 0},   // ... but not looking back with show 0
      {1, 4, 2, 1, 1},   // show 2: always
      {1, 4, 3, 0, 1},   // show 3: only looking ahead
      {1, 4, 3, 2, 0},
      {1, 4, 1, 0, 0},
      {2, 4, 3, 3, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MirrorPassWanted(c.mirrorMode, c.viewType, c.show, c.lookMode), c.wanted)
        << c.mirrorMode << " " << c.viewType << " " << c.show << " " << c.lookMode;
}

TEST_F(RaceSceneTest, MirrorDetailIsDoubledAndEverythingRestored) {
  struct Case {
    int value, doubled;
  } cases[] = {{0, 0}, {1, 2}, {2, 2}};
  for (const Case& c : cases) {
    Config.lowResWheels = Config.noTrees = Config.noFlags = Config.noRubber = c.value;
    Config.mirrorLod = 2.0f;
    ScreenScale = 3.0f;
    FovTangent = 1.7f;
    MirrorDetailState saved;
    BeginMirrorDetail(&saved);
    EXPECT_EQ(Config.lowResWheels, c.doubled);
    EXPECT_EQ(Config.noTrees, c.doubled);
    EXPECT_EQ(Config.noFlags, c.doubled);
    EXPECT_EQ(Config.noRubber, c.doubled);
    EXPECT_FLOAT_EQ(ScreenScale, 1.5f);
    EXPECT_FLOAT_EQ(FovTangent, 1.0f);
    EndMirrorDetail(saved);
    EXPECT_EQ(Config.lowResWheels, c.value);
    EXPECT_EQ(Config.noTrees, c.value);
    EXPECT_EQ(Config.noFlags, c.value);
    EXPECT_EQ(Config.noRubber, c.value);
    EXPECT_FLOAT_EQ(ScreenScale, 3.0f);
    EXPECT_FLOAT_EQ(FovTangent, 1.7f);
  }
}

// The mirror's scale is the screen scale over "Mirror LOD", at most 10: the
// level a car body (levels to 24, 70 and 600 m) takes behind the car.
TEST_F(RaceSceneTest, MirrorScaleIsCappedAndCarsKeepTheirLevels) {
  ObjectNode body = {};
  body.lodCount = 3;
  body.lodDistances[0] = MetresToFixed(24.0f);
  body.lodDistances[1] = MetresToFixed(70.0f);
  body.lodDistances[2] = MetresToFixed(600.0f);
  struct Case {
    float screenScale, mirrorLod, mirrorScale;
    float metres;   // behind the car
    int level;      // -1: not drawn
  } cases[] = {
      {1.28f, 0.1f, 10.0f, 100, 2},   // 12.8 uncapped: past 600 m, gone
      {1.28f, 0.1f, 10.0f, 12, 1},
      {1.28f, 0.1f, 10.0f, 130, -1},
      {1.0f, 0.2f, 5.0f, 200, 2},
      {1.0f, 0.2f, 5.0f, 9, 0},
      {3.0f, 0.3f, 10.0f, 100, 2},
      {0.5f, 0.1f, 5.0f, 250, -1},
  };
  for (const Case& c : cases) {
    ScreenScale = c.screenScale;
    Config.mirrorLod = c.mirrorLod;
    MirrorDetailState saved;
    BeginMirrorDetail(&saved);
    EXPECT_FLOAT_EQ(ScreenScale, c.mirrorScale) << c.screenScale << " / " << c.mirrorLod;
    Fixed D, lodDistance;
    CarLevelDistances(c.metres, FovTangent / 2.0f, ScreenScale, &D, &lodDistance);
    EXPECT_EQ(CarLevelForDistance(&body, lodDistance), c.level) << c.metres << " m at " << c.screenScale << " / "
                                                               << c.mirrorLod;
    EndMirrorDetail(saved);
    EXPECT_FLOAT_EQ(ScreenScale, c.screenScale);
  }
}

// The pass itself puts back the options it doubled, the scale, the field
// of view and the camera of the main view.
TEST_F(RaceSceneTest, MirrorPassRestoresEverything) {
  View camera = {};
  const float light[3] = {0, 0, 1};
  CreateView(&camera, {MetresToFixed(3.0f), 0, 0}, {0, -65536, 0}, 1.0f, 1.0f, light);
  UpdateViewAxes();
  const FixedFrame frame = ViewFrame;
  Car car;
  auto view = std::make_unique<RaceView>();
  view->ViewedCar = &car;
  ViewType = 3;
  Config.mirrorMode = 1;
  Config.mirrorLod = 4.0f;
  Config.lowResWheels = Config.noTrees = Config.noFlags = Config.noRubber = 1;
  ScreenScale = 2.0f;
  FovTangent = 1.4f;
  // The mirror's own material is untextured during the pass only.
  Material mirrorMaterial = {};
  Texture* const mirrorTexture = reinterpret_cast<Texture*>(&mirrorMaterial);   // any address: never drawn
  mirrorMaterial.texture = mirrorTexture;
  MirrorMaterial = &mirrorMaterial;
  EXPECT_EQ(RenderMirrorPass(view.get()), 1);
  EXPECT_EQ(MirrorPassRan, 1);
  EXPECT_EQ(mirrorMaterial.texture, mirrorTexture);
  MirrorMaterial = nullptr;
  EXPECT_EQ(Config.lowResWheels, 1);
  EXPECT_EQ(Config.noTrees, 1);
  EXPECT_EQ(Config.noFlags, 1);
  EXPECT_EQ(Config.noRubber, 1);
  EXPECT_FLOAT_EQ(ScreenScale, 2.0f);
  EXPECT_FLOAT_EQ(FovTangent, 1.4f);
  EXPECT_EQ(camera.position.x, MetresToFixed(3.0f));
  EXPECT_EQ(memcmp(&ViewFrame, &frame, sizeof frame), 0);
  Config.mirrorMode = 0;
  EXPECT_EQ(RenderMirrorPass(view.get()), 0);
  EXPECT_EQ(MirrorPassRan, 0);
  CurrentView = nullptr;
  ViewType = 0;
}

// A track object that notes, when the world draws it, what the mirror's own
// material samples.
class MirrorProbe : public TrackObject {
 public:
  void Draw() override {
    ++draws;
    seen = MirrorMaterial ? MirrorMaterial->texture : nullptr;
  }
  static int draws;
  static Texture* seen;
};
int MirrorProbe::draws = 0;
Texture* MirrorProbe::seen = nullptr;

// Inside the mirror pass the world draws while the mirror's material samples
// nothing (no feedback from the texture being drawn into); in the main pass
// it samples the mirror again.
TEST_F(RaceSceneTest, MirrorMaterialIsUntexturedInsideThePassOnly) {
  ASSERT_TRUE(OpenRecordingDevice());
  auto world = std::make_unique<World>();
  world->objects = new TrackObject*[WORLD_MAX_OBJECTS]();
  world->objects[world->objectCount++] = new MirrorProbe;
  CurrentWorld = world.get();
  View camera = {};
  const float light[3] = {0, 0, 1};
  CreateView(&camera, {0, 0, 0}, {0, 65536, 0}, 1.0f, 1.0f, light);
  Car car;
  auto view = std::make_unique<RaceView>();
  view->ViewedCar = &car;
  ViewType = 3;
  Config.mirrorMode = 1;
  Config.noTrees = 1;
  Material mirrorMaterial = {};
  Texture* const mirrorTexture = reinterpret_cast<Texture*>(&mirrorMaterial);   // any address: never drawn
  mirrorMaterial.texture = mirrorTexture;
  MirrorMaterial = &mirrorMaterial;
  MirrorProbe::draws = 0;
  MirrorProbe::seen = mirrorTexture;
  EXPECT_EQ(RenderMirrorPass(view.get()), 1);
  EXPECT_EQ(MirrorProbe::draws, 1);
  EXPECT_EQ(MirrorProbe::seen, nullptr);
  DrawRaceScene(view.get(), 0);
  EXPECT_EQ(MirrorProbe::draws, 2);
  EXPECT_EQ(MirrorProbe::seen, mirrorTexture);
  MirrorMaterial = nullptr;
  CurrentWorld = nullptr;
  CurrentView = nullptr;
  ViewType = 0;
  CloseRecordingDevice();
}

TEST_F(RaceSceneTest, PathNodeRangeTable) {
  const float s = 0.5f;
  struct Case {
    int mirror;
    float d;
    int first, last;
  } cases[] = {
      {0, 0.0f, 100 - 36, 100 + 37},   // across: both ways
      {0, 0.5f, 100, 100 + 37},        // d >= s: looking along the path, none behind
      {0, 0.9f, 100, 100 + 37},
      {0, -0.5f, 100 - 36, 101},       // d <= -s: looking back, ends at the next node
      {0, -0.49f, 100 - 36, 100 + 37},
      {1, 0.0f, 100 - 18, 100 + 19},   // the mirror's range is half
      {1, 0.6f, 100, 100 + 19},
      {1, -0.6f, 100 - 18, 101},
  };
  for (const Case& c : cases) {
    int first = 0, last = 0;
    PathNodeRange(100, 500, c.mirror, c.d, s, &first, &last);
    EXPECT_EQ(first, c.first) << c.mirror << " " << c.d;
    EXPECT_EQ(last, c.last) << c.mirror << " " << c.d;
  }
  // Around the start the range wraps; a short path is drawn whole.
  int first = 0, last = 0;
  PathNodeRange(5, 500, 0, 0.0f, s, &first, &last);
  EXPECT_EQ(first, 500 - 31);
  EXPECT_EQ(last, 42);
  PathNodeRange(5, 40, 0, 0.0f, s, &first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 39);
  PathNodeRange(-1, 40, 0, 0.0f, s, &first, &last);
  EXPECT_EQ(first, -1);
}

// The TV camera draws the stretch of path its camera covers: the run of
// nodes around the car's node that name the camera, wrapping past the start.
TEST_F(RaceSceneTest, TrackCameraNodeRangeIsTheCamerasStretch) {
  TrackPath path;
  path.nodeCount = 20;
  path.nodes = new PathNode[20];
  for (int i = 0; i < 20; ++i) path.nodes[i].camera = i < 5 ? 7 : i < 13 ? 8 : i < 18 ? 9 : 7;
  struct Case {
    int node, camera, found, first, last;
  } cases[] = {
      {8, 8, 1, 5, 12}, {5, 8, 1, 5, 12}, {12, 8, 1, 5, 12},
      {2, 7, 1, 18, 4}, {19, 7, 1, 18, 4},   // across the start
      {8, 9, 0, -1, -1},                      // the car's node has another camera
      {8, -1, 0, -1, -1}, {25, 8, 0, -1, -1},
  };
  for (const Case& c : cases) {
    int first = 0, last = 0;
    EXPECT_EQ(TrackCameraNodeRange(&path, c.node, c.camera, &first, &last), c.found) << c.node << " " << c.camera;
    EXPECT_EQ(first, c.first) << c.node << " " << c.camera;
    EXPECT_EQ(last, c.last) << c.node << " " << c.camera;
  }
  for (int i = 0; i < 20; ++i) path.nodes[i].camera = 3;
  int first = 0, last = 0;
  EXPECT_EQ(TrackCameraNodeRange(&path, 11, 3, &first, &last), 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 19);
}

TEST_F(RaceSceneTest, NameLabelsFadeAndShowLag) {
  struct Case {
    float distance;
    int mirror, alpha;
  } cases[] = {
      {10.0f, 0, 255}, {50.0f, 0, 255}, {55.0f, 0, 127}, {59.9f, 0, 2}, {60.0f, 0, -1},
      {9.0f, 1, 255},  {10.0f, 1, 255}, {11.0f, 1, 127}, {12.0f, 1, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(NameLabelAlpha(c.distance, c.mirror), c.alpha) << c.distance;

  Car car;
  char text[64];
  car.lag = 1.234f;
  FormatNameLabel(&car, "Ann", 0, text, sizeof text);
  EXPECT_STREQ(text, "Ann");
  FormatNameLabel(&car, "Ann", 1, text, sizeof text);
  EXPECT_STREQ(text, "Ann^8 (1.23)");
  strcpy(car.statusText, "PIT");
  FormatNameLabel(&car, "Ann", 1, text, sizeof text);
  EXPECT_STREQ(text, "Ann^8 (PIT)");
  car.labelState = LABEL_LAG;
  FormatNameLabel(&car, "Ann", 0, text, sizeof text);
  EXPECT_STREQ(text, "LAG (1.23)");
}

// The scene labels the cars in view: not the viewed car in the main pass
// (unless an outside view is on), none past 60 m, lag shown in its state.
TEST_F(RaceSceneTest, SceneLabelsTheCarsInViewButNotTheViewedOne) {
  View camera = {};
  const float light[3] = {0, 0, 1};
  CreateView(&camera, {0, 0, 0}, {0, -65536, 0}, 1.0f, 1.0f, light);   // looking along +y
  RenderWidth = ScreenWidth = 640;
  RenderHeight = ScreenHeight = 480;
  FovTangent = 1.0f;
  UpdateViewAxes();
  RaceSession* session = new RaceSession();
  CurrentRaceSession = session;
  Car cars[3];
  const float y[3] = {20.0f, 30.0f, 70.0f};
  session->slotCount = 3;
  for (int i = 0; i < 3; ++i) {
    cars[i].position = {0, MetresToFixed(y[i]), 0};
    session->slots[i].car = &cars[i];
    snprintf(session->slots[i].info.name, 24, "Car %d", i);
  }
  auto view = std::make_unique<RaceView>();
  view->ViewedCar = &cars[0];
  CurrentRaceView = view.get();   // the outside-view service asks the current race view
  ShowInterface = 1;
  Config.showNames = 1;
  ViewType = 3;
  DrawRaceScene(view.get(), 0);
  EXPECT_STREQ(cars[0].nameLabel, "");
  EXPECT_STREQ(cars[1].nameLabel, "Car 1");
  EXPECT_EQ(cars[1].nameLabelColour, 0xFFA0F050u);
  EXPECT_STREQ(cars[2].nameLabel, "");   // past the outer range
  // From outside the viewed car is named too; names off, only lag shows.
  ViewType = 1;
  DrawRaceScene(view.get(), 0);
  EXPECT_STREQ(cars[0].nameLabel, "Car 0");
  // Ctrl and Shift held: the connection's user name.
  strcpy(GameConnections[0].userName, "ann_online");
  CtrlHeld = ShiftHeld = 1;
  DrawRaceScene(view.get(), 0);
  EXPECT_STREQ(cars[1].nameLabel, "ann_online");
  CtrlHeld = ShiftHeld = 0;
  Config.showNames = 0;
  cars[1].labelState = LABEL_LAG;
  cars[1].lag = 0.5f;
  DrawRaceScene(view.get(), 0);
  EXPECT_STREQ(cars[0].nameLabel, "");
  EXPECT_STREQ(cars[1].nameLabel, "LAG (0.50)");
  // A decided vote hides the names in its last 200 frames only.
  cars[1].labelState = LABEL_NAME;
  Config.showNames = 1;
  DecidedVoteKind = 1;
  DecidedVoteCountdown = 201;
  DrawRaceScene(view.get(), 0);
  EXPECT_STREQ(cars[1].nameLabel, "Car 1");
  DecidedVoteCountdown = 200;
  DrawRaceScene(view.get(), 0);
  EXPECT_STREQ(cars[1].nameLabel, "");
  DecidedVoteKind = DecidedVoteCountdown = 0;
  // Under a language of another code page a name with accents keeps its own.
  TextCodepage = 3;
  snprintf(session->slots[1].info.name, 24, "Zo\xEB");
  DrawRaceScene(view.get(), 0);
  EXPECT_STREQ(cars[1].nameLabel, "^LZo\xEB");
  TextCodepage = 0;
  for (int i = 0; i < 3; ++i) session->slots[i].car = nullptr;
  CurrentRaceView = nullptr;
  CurrentRaceSession = nullptr;
  delete session;
  CurrentView = nullptr;
  ViewType = 0;
}

// A cone knocked off its place is drawn where its body lies (the world's
// own draw leaves a displaced object out); a cone at rest in its place or
// retired from the simulation is not drawn here.
Material KnockedMaterial;
Material* KnockedLookup(const char*, int, int, int, uint8_t*) { return &KnockedMaterial; }

class KnockedObjects : public RecordingView {};

TEST_F(KnockedObjects, DrawnWhereTheirBodiesLie) {
  const ModelTextureLookupFunction savedLookup = ModelTextureLookup;
  ModelTextureLookup = KnockedLookup;
  World* world = MakeWorld(100.0f, 0, nullptr);
  CurrentWorld = world;
  // Two textures of one colour, each surface of the cone's pot tiled.
  world->textures.count = 2;
  world->textures.entries = new TrackTexture[2]();
  for (int t = 0; t < 2; ++t) {
    TrackTexture& texture = world->textures.entries[t];
    texture.paletteCount = 1;
    texture.palette = new Colour[1]{{200, 120, 40, 0}};
    texture.breakpointCount = 1;
    texture.breakpoints = new int32_t[1]{65536};
    texture.paletteRows = 1;
    texture.cells = t ? new uint8_t[4]{255, 255, 0, 0} : new uint8_t[4]{0, 0, 255, 255};
    texture.rectangle[0] = texture.rectangle[1] = 64;
  }
  PotObject* pot = world->duplicators[0].pot;
  for (int k = 0; k < pot->surfaceCount; ++k) {
    pot->surfaces[k].meshValues[0] = LANE_TWO_TRIANGLES;
    pot->surfaces[k].texture = (int16_t)k;
  }
  std::unique_ptr<PlacedObject> cone(MakeCone(0.0f, 0.0f));
  cone->Setup();
  cone->BuildBody();
  ASSERT_NE(cone->body, nullptr);
  world->movable = new PlacedObject*[1]{cone.get()};
  world->movableCount = 1;

  struct Case {
    int displaced, retired;
    bool drawn;
  } cases[] = {{0, 0, false}, {1, 0, true}, {1, 1, false}};
  for (const Case& c : cases) {
    cone->displaced = (uint8_t)c.displaced;
    cone->retired = (uint8_t)c.retired;
    cone->body->position = Metres(2.0f, 5.0f, 0.15f);
    SysRecordedDraws().clear();
    DrawKnockedObjects(world);
    EXPECT_EQ(Triangles() > 0, c.drawn) << c.displaced << " " << c.retired;
  }
  cone->ReleaseBody();
  delete[] world->movable;
  world->movable = nullptr;
  world->movableCount = 0;
  CurrentWorld = nullptr;
  delete world;
  ModelTextureLookup = savedLookup;
}

// A car's name waits in the sort tree with the world's transparent objects
// and is drawn (and used up) with them; without a world it is drawn at once.
class SortedCars : public RecordingView {};

TEST_F(SortedCars, NamesAreDrawnWithTheTransparentObjects) {
  for (int withWorld = 0; withWorld < 2; ++withWorld) {
    World* world = withWorld ? MakeWorld(100.0f, 0, nullptr) : nullptr;
    CurrentWorld = world;
    RaceSession* session = new RaceSession();
    CurrentRaceSession = session;
    Car cars[2];
    session->slotCount = 2;
    for (int i = 0; i < 2; ++i) {
      cars[i].position = {0, MetresToFixed(10.0f * (float)i), 0};
      session->slots[i].car = &cars[i];
      snprintf(session->slots[i].info.name, 24, "Car %d", i);
    }
    auto race = std::make_unique<RaceView>();
    race->ViewedCar = &cars[0];
    CurrentRaceView = race.get();
    ShowInterface = 1;
    Config.showNames = 1;
    ViewType = 2;
    DrawRaceScene(race.get(), 0);
    EXPECT_STREQ(cars[1].nameLabel, "") << withWorld;
    EXPECT_EQ(cars[1].pendingAlphaInstance, -1) << withWorld;
    for (int i = 0; i < 2; ++i) session->slots[i].car = nullptr;
    CurrentRaceView = nullptr;
    CurrentRaceSession = nullptr;
    delete session;
    CurrentWorld = nullptr;
    delete world;
    ViewType = 0;
  }
}

// In a session a car far from the camera is drawn simply while it is out of
// range: from an outside camera every car is in range; from inside, the
// speed difference to the viewed car counts as distance.
TEST_F(SortedCars, TheInRangeRuleTakesTheCameraAndTheViewedCarsSpeed) {
  View camera = {};
  const float light[3] = {0, 0, 1};
  CreateView(&camera, {0, 0, 0}, {0, -65536, 0}, 1.0f, 1.0f, light);   // looking along +y
  FovTangent = 1.0f;
  UpdateViewAxes();
  RaceSession* session = new RaceSession();
  CurrentRaceSession = session;
  Car cars[2];
  session->slotCount = 2;
  cars[1].position = {0, MetresToFixed(250.0f), 0};   // 125 m with the view's zoom
  for (int i = 0; i < 2; ++i) session->slots[i].car = &cars[i];
  auto race = std::make_unique<RaceView>();
  race->ViewedCar = &cars[0];
  CurrentRaceView = race.get();
  MultiplayerActive = 1;
  Config.mpSpeedupOpt = 1;
  Config.mpDrawDist = 100.0f;
  struct Case {
    int viewType;
    float viewedSpeed;
    int inRange;
  } cases[] = {
      {3, 0.0f, 0},    // inside, far off: simple
      {3, 60.0f, 1},   // the viewed car 60 m/s faster: 60 m nearer
      {1, 0.0f, 1},    // an outside camera
  };
  for (const Case& c : cases) {
    cars[1].inRange = 0;
    cars[0].speed = c.viewedSpeed;
    ViewType = c.viewType;
    DrawRaceScene(race.get(), 0);
    EXPECT_EQ(cars[1].inRange, c.inRange) << c.viewType << " " << c.viewedSpeed;
  }
  MultiplayerActive = 0;
  for (int i = 0; i < 2; ++i) session->slots[i].car = nullptr;
  CurrentRaceView = nullptr;
  CurrentRaceSession = nullptr;
  delete session;
  CurrentView = nullptr;
  ViewType = 0;
}

// The custom view's "wheels" style draws the own car's wheels from inside
// it and nothing else of the car; "no draw" draws nothing of it.
TEST_F(RaceShadows, TheCustomViewsWheelsStyleDrawsTheWheels) {
  {
  RaceRig rig(1, 1);
  RaceView* race = rig.Create();
  ASSERT_NE(race, nullptr);
  rig.Frame(10);
  Car* car = race->ViewedCar;
  ASSERT_NE(car, nullptr);
  View camera = {};
  const float light[3] = {0, 0, 1};
  // From 5 m behind the car, looking along its length.
  CreateView(&camera, {car->position.x, FixedSub(car->position.y, MetresToFixed(5.0f)), FixedAdd(car->position.z, MetresToFixed(1.0f))},
             {0, -65536, 0}, 1.0f, 1.0f, light);
  FovTangent = 1.0f;
  UpdateViewAxes();
  ViewType = 4;
  race->InCarVisibility = 0;
  auto draws = [&](int style) {
    CustomView.style = style;
    SysRecordedDraws().clear();
    DrawRaceScene(race, 0);
    int triangles = 0;
    for (const RecordedDraw& d : SysRecordedDraws()) triangles += d.triangleCount;
    return triangles;
  };
  const int none = draws(0);
  const int wheels = draws(1);
  EXPECT_GT(wheels, none);
  EXPECT_EQ(CarShowWheelsInPlainDraw, 0);   // for this car's draw only
  CustomView.style = 1;
  CurrentView = nullptr;
  ViewType = 0;
  }
  DestroyWorldLightMap();   // the race's, before the device's textures go
}

}  // namespace
