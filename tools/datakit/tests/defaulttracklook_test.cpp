// The tracks on a real device. Ashgrove as a player first sees it, on a real OpenGL device (SDL's
// offscreen driver, Mesa): loaded in run mode 0 with its render batches,
// sky and environment map, and drawn through those batches from the
// driver's eye on the first grid place with the sky behind it, and from
// its trackside cameras.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/app.h"
#include "core/cardconfig.h"
#include "core/config.h"
#include "core/messages.h"
#include "graphics/carshadows.h"
#include "graphics/enginemesh.h"
#include "graphics/frameclear.h"
#include "core/profile.h"
#include "core/cartables.h"
#include "world/tracklist.h"
#include "scene/cardraw.h"
#include "scene/worldsky.h"
#include "graphics/lightmapset.h"
#include "graphics/litmesh.h"
#include "graphics/meshbuilder.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/vertexshaders.h"
#include "graphics/view.h"
#include "net/sessionhelpers.h"
#include "platform/graphicsdevice.h"
#include "tools/datakit/trackbuilder.h"
#include "tools/testing/devicerig.h"
#include "world/humans.h"
#include "world/tests/worldfixture.h"
#include "world/lightmap.h"
#include "world/pathfollower.h"
#include "core/detmath.h"
#include "world/strip.h"
#include "world/trackcamera.h"
#include "world/trees.h"
#include "scene/particles.h"
#include "scene/tyremarks.h"
#include "race/raceinterface.h"
#include "race/racescene.h"
#include "race/racecamera.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "core/window.h"
#include "tools/datakit/humanwriter.h"
#include "tools/datakit/kitcars.h"
#include "tools/testing/racerig.h"
#include "vehicle/vec3.h"

void UsePlayerKeys(int gas, int brake);

namespace {

constexpr int W = 256, H = 192;
constexpr uint32_t CLEAR = 0xFFFF00FFu;   // a colour nothing of the track has

// The pixels of two frames that differ.
int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int n = 0;
  for (size_t k = 0; k < a.size() && k < b.size(); ++k) n += (a[k] & 0xFFFFFFu) != (b[k] & 0xFFFFFFu);
  return n;
}

class DefaultTrackLook : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildTrigTables();
    InitNamedColours();
    UseFreshRealGraphics();
    SetConfigDefaults();
    Config.lagPrevent = 0;
    Use2xTex = 0;
    ASSERT_TRUE(OpenHiddenDevice(&window, {.width = W, .height = H, .useHaze = 0, .renderSize = true}));
    ASSERT_EQ(CreateSpecialTextures(), 1);
    FovTangent = 1.0f;
    ScreenScale = 1.0f;
    // The tyre marks of an earlier test's race: the program's race start
    // clears them, but these pictures draw the track without one.
    ClearTyreMarks();
  }
  void TearDown() override {
    // A race's light map outlives the race (the next race replaces it), not
    // the device whose textures it holds: it goes first.
    DestroyWorldLightMap();
    ResetViewGlobals();
    CurrentView = nullptr;
    CloseHiddenDevice(window);
  }
  // One frame from the eye looking along the direction: cleared, the sky,
  // then the track (or what draw draws).
  template <typename Draw>
  std::vector<uint32_t> Picture(const FixedVector& eye, const FixedVector& direction, Draw draw) {
    // The light scheme's lighting of the view stays; only the eye moves.
    view.position = eye;
    view.direction = direction;
    SetFullScreenViewRect();
    UpdateViewAxes();
    RenderEngine::BeginScene();
    const int savedSkip = SkipDrawing;
    SkipDrawing = 0;
    FrameCleared = 0;
    Config.screenClear = 1;
    RenderEngine::Clear(CLEAR, 1, 1);
    SetupSkyBackground();
    draw();
    RenderEngine::EndScene();
    SkipDrawing = savedSkip;
    std::vector<uint32_t> pixels((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, pixels.data());
    return pixels;
  }
  std::vector<uint32_t> Frame(World* world, const FixedVector& eye, const FixedVector& direction) {
    return Picture(eye, direction, [&] { world->DrawAlphaObjects(nullptr, 1, 0, 0, 0); });
  }
  // Ashgrove written by the kit and loaded in run mode 0 with its
  // graphics, as the program loads it (null on failure).
  World* LoadAshgrove(WorldFolder& folder) { return LoadTrack(folder, 0); }
  // The kit's track of that index the same way, its first configuration.
  World* LoadTrack(WorldFolder& folder, int track, int scheme = 0) {
    RunMode = RUN_NORMAL;
    CardConfig.simpleTrack = 0;
    std::string error;
    std::filesystem::create_directories(folder.data() + "/pic");
    if (!WriteTrackArtPictures(folder.data() + "/pic", &error)) return nullptr;
    {
      World raw;
      BuildTrack(&raw, DefaultTrackSpec(track));
      if (!WriteWorldFiles(folder.data(), TrackNames[track], raw, WORLD_VERSION, 0)) return nullptr;
    }
    const float sun[3] = {0.3f, 0.2f, 0.9f};
    CreateView(&view, {0, 0, 0}, {0, 65536, 0}, 1.0f, 1.0f, sun);
    World* world = new World;
    if (!world->Open(TrackNames[track], std::string(TrackNames[track], 2).c_str(), 1, 0, 1, 0, scheme) ||
        LoadAll(world) <= 0) {
      delete world;
      return nullptr;
    }
    Frame(world, {0, 0, 0}, {0, 65536, 0});
    world->BeginRebuild(0);
    if (LoadAll(world) <= 0) {
      delete world;
      return nullptr;
    }
    return world;
  }
  void* window = nullptr;
  View view;
};

int Channel(uint32_t p, int c) { return (int)((p >> (16 - 8 * c)) & 255); }
// The tarmac's grey: channels close together, neither black nor white.
bool Grey(uint32_t p) {
  int r = Channel(p, 0), g = Channel(p, 1), b = Channel(p, 2);
  return std::abs(r - g) < 25 && std::abs(g - b) < 25 && r > 30 && r < 220;
}

TEST_F(DefaultTrackLook, FromTheGridTheSkyAboveAndTheRoadAhead) {
  WorldFolder folder;
  RunMode = RUN_NORMAL;
  CardConfig.simpleTrack = 0;
  std::string error;
  std::filesystem::create_directories(folder.data() + "/pic");
  ASSERT_TRUE(WriteTrackArtPictures(folder.data() + "/pic", &error)) << error;
  {
    World raw;
    BuildTrack(&raw, DefaultTrackSpec(0));
    ASSERT_TRUE(WriteWorldFiles(folder.data(), TrackNames[0], raw, WORLD_VERSION, 0));
  }
  // A view exists while the track loads, as it does in the program: the
  // light scheme lights it, and a first frame's hemisphere lights the
  // meshes built again after it.
  const float sun[3] = {0.3f, 0.2f, 0.9f};
  CreateView(&view, {0, 0, 0}, {0, 65536, 0}, 1.0f, 1.0f, sun);
  auto load = [&]() {
    ClearMessageLines();
    World* world = new World;
    EXPECT_TRUE(world->Open(TrackNames[0], "As", 1, 0, 1, 0, 0));
    EXPECT_GT(LoadAll(world), 0);
    Frame(world, {0, 0, 0}, {0, 65536, 0});
    world->BeginRebuild(0);
    EXPECT_GT(LoadAll(world), 0);
    EXPECT_STREQ(world->statusText, "FINISHED");
    EXPECT_EQ(LastMessage(), "");
    EXPECT_NE(world->skyTexture, nullptr);
    EXPECT_NE(world->environmentMap, nullptr);
    return world;
  };
  // Drawn through the render batches, as a player's game draws it.
  World* world = load();
  EXPECT_GT(world->batchCount, 0);

  FixedVector slot;
  float heading = 0.0f;
  world->GetStartPosition(&slot, &heading, 0, 0, 1, nullptr);
  const FixedVector eye = {slot.x, slot.y, slot.z + MetresToFixed(1.1f)};
  // A view's direction points from what it looks at back to the eye.
  const FixedVector back = {RoundToInt(std::sin(heading) * 65536.0), RoundToInt(-std::cos(heading) * 65536.0), 0};
  std::vector<uint32_t> pixels = Frame(world, eye, back);
  auto at = [&](int x, int y) { return pixels[(size_t)y * W + x]; };
  int cleared = 0;
  for (uint32_t p : pixels) cleared += (p | 0xFF000000u) == CLEAR;
  EXPECT_EQ(cleared, 0);
  // Above the horizon the sky's picture, blue; ahead on the road the
  // tarmac's, grey and darker.
  const uint32_t road = at(W / 2, H - 30);
  EXPECT_TRUE(Grey(road)) << std::hex << road;
  int rows = 0, blue = 0;
  for (int y = 0; y < view.horizonRow - 4; ++y)
    for (int x = 0; x < W; ++x, ++rows) blue += Channel(at(x, y), 2) > Channel(at(x, y), 0) + 20;
  EXPECT_GT(rows, 0);
  EXPECT_GT(blue, rows * 3 / 4);   // the sky but for the gantry and the grandstand

  // Each trackside camera aimed at a node it covers sees the road there.
  TrackPath* path = world->currentPath;
  int checked = 0;
  // Node 0 lies on the finish line, whose chequered paint must come out
  // grey as well.
  ASSERT_EQ(path->timingNodes[0], 0);
  for (int k = 0; k < path->nodeCount; k += 40) {
    const PathNode& n = path->nodes[k];
    TrackCamera* camera = static_cast<TrackCamera*>(world->objects[n.camera]);
    FixedVector from = {camera->x, camera->y, MetresToFixed(camera->height)};
    FixedVector to = {from.x - n.position.x, from.y - n.position.y, from.z - n.position.z};
    float length = std::sqrt((float)to.x * to.x + (float)to.y * to.y + (float)to.z * to.z);
    FixedVector direction = {RoundToInt(to.x / length * 65536.0), RoundToInt(to.y / length * 65536.0),
                             RoundToInt(to.z / length * 65536.0)};
    std::vector<uint32_t> seen = Frame(world, from, direction);
    uint32_t middle = seen[(size_t)(H / 2) * W + W / 2];
    EXPECT_TRUE(Grey(middle)) << "node " << k << std::hex << " " << middle;
    ++checked;
  }
  EXPECT_GT(checked, 20);
  delete world;
  CurrentWorld = nullptr;
  RunMode = RUN_HOST_INVISIBLE;
}

// With the settings of a fresh cfg.txt ("No Trees " 1: off in the mirror
// only) the trees of Ashgrove show their crowns in the main view: a tree
// seen from above its side covers pixels that it leaves to the ground when
// "No Trees " 2 turns the trees off in the main view.
TEST_F(DefaultTrackLook, WithTheDefaultSettingsTheTreesShowTheirCrowns) {
  WorldFolder folder;
  World* world = LoadAshgrove(folder);
  ASSERT_NE(world, nullptr);
  ASSERT_EQ(Config.noTrees, 1);
  BuildTreeCrownTable();   // as the program's start-up builds it
  int trees = 0, shown = 0;
  for (int i = 0; i < world->objectCount && trees < 5; ++i) {
    TrackObject* o = world->objects[i];
    if (!o || o->TypeId() != 11) continue;
    ++trees;
    // From the side and above, the crown in the middle of the view.
    const float d = std::max(12.0f, FixedToMetres(o->radius) * 2.5f);
    const FixedVector eye = {o->centre.x, FixedSub(o->centre.y, MetresToFixed(d)), FixedAdd(o->centre.z, MetresToFixed(d))};
    const FixedVector back = {0, -46341, 46341};
    Config.noTrees = 1;
    const std::vector<uint32_t> with = Frame(world, eye, back);
    Config.noTrees = 2;
    const std::vector<uint32_t> without = Frame(world, eye, back);
    Config.noTrees = 1;
    const int crown = Differing(with, without);
    EXPECT_GT(crown, W * H / 50) << "tree " << i;
    shown += crown > W * H / 50;
  }
  EXPECT_GT(trees, 0);
  EXPECT_EQ(shown, trees);
  delete world;
  CurrentWorld = nullptr;
  RunMode = RUN_HOST_INVISIBLE;
}

// The grandstands' crowds come with the race: once a race view starts on
// Ashgrove its crowd rows show figures, which leave with the race's end.
TEST_F(DefaultTrackLook, TheGrandstandsShowTheirCrowdDuringARace) {
  WorldFolder folder;
  std::string error;
  std::filesystem::create_directories("data/hmn");
  std::filesystem::create_directories("data/move");
  ASSERT_EQ(WriteDefaultFigures("data", {"SALOON"}, &error), 1) << error;
  ASSERT_EQ(HumanSystem::Load(&Humans, nullptr), 1);
  World* world = LoadAshgrove(folder);
  ASSERT_NE(world, nullptr);
  std::vector<TrackObject*> rows;
  for (int i = 0; i < world->objectCount; ++i)
    if (world->objects[i] && world->objects[i]->TypeId() == 13) rows.push_back(world->objects[i]);
  ASSERT_FALSE(rows.empty());
  // Each row from in front, behind and the sides, 45 degrees up.
  auto look = [&] {
    std::vector<std::vector<uint32_t>> frames;
    for (TrackObject* o : rows) {
      const float d = std::max(10.0f, FixedToMetres(o->radius) * 2.5f);
      for (int k = 0; k < 4; ++k) {
        const float a = (float)k * 1.5707963f, c = std::cos(a) * 0.7071f, s = std::sin(a) * 0.7071f;
        const FixedVector eye = {FixedAdd(o->centre.x, MetresToFixed(c * d)), FixedAdd(o->centre.y, MetresToFixed(s * d)),
                                 FixedAdd(o->centre.z, MetresToFixed(0.7071f * d))};
        frames.push_back(Frame(world, eye, {MetresToFixed(c), MetresToFixed(s), MetresToFixed(0.7071f)}));
      }
    }
    return frames;
  };
  const auto empty = look();
  std::vector<std::vector<uint32_t>> during;
  {
    RaceRig rig(1, 1, 12.0f, KIT_CLASS_TYPES[1], world);
    RaceView* race = rig.Create(RACE_VIEW_RACE, 0);
    ASSERT_NE(race, nullptr);
    during = look();
    RaceView::Stop(race);
    rig.Frame(10);
    ASSERT_EQ(CurrentRaceView, nullptr);
    const auto after = look();
    int left = 0;
    for (size_t f = 0; f < empty.size(); ++f) left += Differing(empty[f], after[f]);
    EXPECT_EQ(left, 0);
    world = nullptr;   // the rig's now
  }
  int figures = 0;
  for (size_t f = 0; f < empty.size(); ++f) figures += Differing(empty[f], during[f]);
  EXPECT_GT(figures, W * H / 20) << "pixels the crowds cover";
  HumanSystem::Free(&Humans);
  RunMode = RUN_HOST_INVISIBLE;
}

// Channel sum: how light a pixel is.
int Lightness(uint32_t p) { return Channel(p, 0) + Channel(p, 1) + Channel(p, 2); }

// A race of one AI driver on Ashgrove, run until its car has driven off
// the grid; the pictures are drawn through the race scene's own pass from
// the eye given, looking back along direction.
class RaceOnAshgrove : public DefaultTrackLook {
 protected:
  void SetUp() override {
    DefaultTrackLook::SetUp();
    StartRace(false);
  }
  // The AI's race, or the player's own practice (the view follows the
  // player's car as the race's start sets it).
  void StartRace(bool player) {
    World* world = LoadTrack(folder_, track_, scheme_);
    ASSERT_NE(world, nullptr);
    StartRaceOn(world, player);
  }
  // A new race of carType_ on a world already loaded (the rig's from then).
  void StartRaceOn(World* world, bool player) {
    rig_ = std::make_unique<RaceRig>(player ? 0 : 1, player ? laps_ : 1, 12.0f, carType_, world);
    if (player) ASSERT_NE(rig_->AddLocalPlayer(), nullptr);
    race_ = rig_->Create(RACE_VIEW_RACE, 0);
    ASSERT_NE(race_, nullptr);
    car_ = player ? race_->OwnCar : rig_->session()->slots[0].car;
    ASSERT_NE(car_, nullptr);
    if (!player) race_->ViewedCar = car_;
    rig_->Frame(firstFrameMs_);
  }
  void TearDown() override {
    rig_.reset();
    CurrentWorld = nullptr;
    RunMode = RUN_HOST_INVISIBLE;
    DefaultTrackLook::TearDown();
  }
  // Frames of 10 ms until the car goes at the speed (false if it never does).
  bool DriveTo(float speed) {
    for (int frames = 0; frames < 3000; ++frames) {
      if (car_->speed >= speed) return true;
      rig_->Frame(10);
    }
    return false;
  }
  // The car's wheels kept spinning as at 40 m/s until the race step has
  // raised some smoke (at most 3 s).
  void SpinTheWheels() {
    ClearParticles();
    for (int frames = 0; frames < 300 && ParticlePool.count < 20; ++frames) {
      for (int i = 0; i < car_->wheelCount; ++i) {
        Wheel& w = car_->wheels[i];
        w.angularVelocity = 40.0f / car_->axleParts[w.axle == 1 ? 1 : 0].tyreRadius;
      }
      rig_->Frame(10);
    }
  }
  std::vector<uint32_t> Scene(const FixedVector& eye, const FixedVector& direction) {
    return Picture(eye, direction, [&] { DrawRaceScene(race_, 0); });
  }
  // The marks of the car's slide from `from` to where it stands, laid since
  // the ring was `before`: the race step laid them, and 6 m above the middle
  // of the slide, looking down (tilted a little along it), the race scene
  // with the ring as it is is darker than with the ring as it was, and
  // nowhere lighter.
  void ExpectMarksSince(const FixedVector& from, const TyreMarkRingRecord& before) {
    const FixedVector to = car_->position;
    const int laid = (TyreMarkRing.writeIndex - before.writeIndex + TYRE_MARK_LIMIT) % TYRE_MARK_LIMIT;
    EXPECT_GT(laid, 10) << "segments the race step laid";
    const FixedVector middle = {from.x / 2 + to.x / 2, from.y / 2 + to.y / 2, from.z / 2 + to.z / 2};
    const float slid = FixedDistance(from, to);
    ASSERT_GT(slid, 14.0f);
    const FixedVector eye = {middle.x, middle.y, FixedAdd(middle.z, MetresToFixed(6.0f))};
    const FixedVector down = {RoundToInt((double)(to.x - from.x) / slid * 0.1),
                              RoundToInt((double)(to.y - from.y) / slid * 0.1), 65208};
    static TyreMarkRingRecord after;
    after = TyreMarkRing;
    TyreMarkRing = before;
    const std::vector<uint32_t> clean = Scene(eye, down);
    TyreMarkRing = after;
    const std::vector<uint32_t> marked = Scene(eye, down);
    int darker = 0, lighter = 0;
    for (size_t k = 0; k < clean.size(); ++k) {
      darker += Lightness(marked[k]) < Lightness(clean[k]) - 30;
      lighter += Lightness(marked[k]) > Lightness(clean[k]) + 30;
    }
    EXPECT_GT(darker, W * H / 100) << "pixels the marks darken";
    EXPECT_EQ(lighter, 0);
  }
  // The smoke around the car: 8 m behind it and 3 m up, looking at it, the
  // race scene with the particles as they are differs from the picture
  // without them.
  void ExpectSmokeAroundTheCar() {
    ASSERT_GT(ParticlePool.count, 0) << "no smoke from the race step";
    const float* m = car_->orientation.m;
    const Vec3 forward = {m[1], m[4], m[7]};
    const FixedVector eye = {FixedSub(car_->position.x, MetresToFixed(8.0f * forward.x)),
                             FixedSub(car_->position.y, MetresToFixed(8.0f * forward.y)),
                             FixedAdd(car_->position.z, MetresToFixed(3.0f))};
    const FixedVector back = {MetresToFixed(-0.936f * forward.x), MetresToFixed(-0.936f * forward.y),
                              MetresToFixed(0.351f)};
    const std::vector<uint32_t> smoky = Scene(eye, back);
    ClearParticles();
    const std::vector<uint32_t> clear = Scene(eye, back);
    EXPECT_GT(Differing(smoky, clear), W * H / 100) << "pixels the smoke covers";
  }
  WorldFolder folder_;
  int carType_ = KIT_CLASS_TYPES[1];
  int track_ = 0;   // of the kit's tracks
  int scheme_ = 0;  // the light scheme the track opens with
  int laps_ = 0;    // the player's race: 0 practice
  int firstFrameMs_ = 750;
  std::unique_ptr<RaceRig> rig_;
  RaceView* race_ = nullptr;
  Car* car_ = nullptr;
};

// With the default settings ("No Rubber " 1: off in the mirror only), a
// car braking hard from speed with its wheels locked leaves dark tyre
// marks on the road behind it: the road seen from above the stretch it slid
// along is darker than the same picture drawn with the marks as they were
// before the brake.
TEST_F(RaceOnAshgrove, AfterAHardBrakeTyreMarksLieBehindTheCar) {
  ASSERT_EQ(Config.noRubber, 1);
  ASSERT_TRUE(DriveTo(20.0f)) << car_->speed;
  static TyreMarkRingRecord before;
  before = TyreMarkRing;
  const FixedVector from = car_->position;
  // Locked wheels each frame until it stops.
  for (int frames = 0; frames < 400 && car_->speed > 1.0f; ++frames) {
    for (int i = 0; i < car_->wheelCount; ++i) car_->wheels[i].angularVelocity = 0.0f;
    rig_->Frame(10);
  }
  ExpectMarksSince(from, before);
}

// A car standing with its driven wheels spinning raises tyre smoke, which
// the race scene draws last: from behind the car, the picture with the
// smoke the race step made differs from the same picture with none.
TEST_F(RaceOnAshgrove, ASpinningCarRaisesSmokeThatIsDrawn) {
  ASSERT_TRUE(DriveTo(1.0f));
  SpinTheWheels();
  ExpectSmokeAroundTheCar();
}

// Ashgrove opened for an evening race: the race view lights the track with
// the light map the kit baked for the evening into the path (the low sun
// hidden by the walls, the gantry, the stand and the trees), not the flat
// map of a world without one: where the map has the road in shadow the
// player's car's light-mapped surfaces are drawn darker than the flat map
// draws them.
class EveningOnAshgrove : public RaceOnAshgrove {
 protected:
  void SetUp() override {
    DefaultTrackLook::SetUp();
    Config.shadowMode = 0;   // the car's own shadow on the road is another test's
    scheme_ = 2;
    StartRace(true);
    RaceView::SetViewType(race_, 0);   // the chase camera: the car seen from outside
  }
  // The car at rest in the middle of the road at the node, facing heading;
  // a race frame finds its place on the path.
  void StandAt(const TrackPath& path, int node, float heading) {
    car_->position = path.nodes[node].position;
    car_->ResetAtPosition(heading, 0, 0);
    car_->follower.Reset();
    rig_->Frame(10);
    ASSERT_FALSE(car_->follower.lost);
    ASSERT_NEAR(car_->follower.node, node, 1);
  }
  // From 5 m behind and 2 m above the car, looking at its tail: the race
  // scene, and the same with the car hidden.
  std::pair<std::vector<uint32_t>, std::vector<uint32_t>> WithAndWithout(float heading) {
    const float fx = -std::sin(heading), fy = std::cos(heading);   // the car's forward
    const FixedVector eye = {FixedSub(car_->position.x, MetresToFixed(5.0f * fx)),
                             FixedSub(car_->position.y, MetresToFixed(5.0f * fy)),
                             FixedAdd(car_->position.z, MetresToFixed(2.0f))};
    // (A view's direction points back from what it looks at.)
    const FixedVector look = {MetresToFixed(-0.93f * fx), MetresToFixed(-0.93f * fy), MetresToFixed(0.37f)};
    std::vector<uint32_t> with = Scene(eye, look);
    car_->visible = 0;
    std::vector<uint32_t> without = Scene(eye, look);
    car_->visible = 1;
    return {with, without};
  }
};

TEST_F(EveningOnAshgrove, TheCarIsDarkerWhereTheBakedLightMapShadesTheRoad) {
  World* world = rig_->world();
  ASSERT_EQ(world->lightScheme, 2);
  const TrackPath* path = world->lightMapPath;
  ASSERT_NE(path, nullptr);
  const GridTable& map = path->lightMaps[2];
  // The race view's light map is the path's map of the chosen scheme.
  ASSERT_NE(WorldLightMap, nullptr);
  EXPECT_EQ(WorldLightMap->imageWidth, LIGHT_MAP_ACROSS);
  EXPECT_EQ(WorldLightMap->imageRows, path->nodeCount);
  EXPECT_EQ(WorldLightMap->tileSize, 512);
  EXPECT_EQ(WorldLightMap->overlap, 32);
  ASSERT_EQ(map.width, LIGHT_MAP_ACROSS);
  ASSERT_EQ(map.height, path->nodeCount);
  // The rows whose middle of the road the map has darkest and lightest.
  auto middle = [&](int row) {
    int sum = 0;
    for (int j = LIGHT_MAP_ACROSS / 2 - 2; j < LIGHT_MAP_ACROSS / 2 + 2; ++j) {
      const uint8_t* texel = reinterpret_cast<const uint8_t*>(&map.values[(size_t)row * map.width + j]);
      sum += texel[0] + texel[1] + texel[2];
    }
    return sum;
  };
  int dark = 0, light = 0;
  for (int i = 1; i < path->nodeCount - 1; ++i) {
    if (middle(i) < middle(dark)) dark = i;
    if (middle(i) > middle(light)) light = i;
  }
  ASSERT_LT(middle(dark) * 3, middle(light)) << dark << " " << light;

  // The car standing in the shade, drawn with the race's light map and with
  // the flat map of a world without one in its place: the baked map darkens
  // its light-mapped surfaces (the plate, the shine), which the flat map
  // lights, and lightens nothing.
  const PathNode& n = path->nodes[dark];
  const float heading = (float)DetAtan2(-n.direction[0], n.direction[1]);
  auto bakedAndFlat = [&](int node) {
    StandAt(*path, node, heading);
    world->RebuildLightMap();   // as the race view's start built it
    EXPECT_EQ(WorldLightMap->imageWidth, LIGHT_MAP_ACROSS);
    const std::vector<uint32_t> baked = WithAndWithout(heading).first;
    CreateFlatLightMap();
    EXPECT_EQ(WorldLightMap->imageWidth, 8);
    const std::vector<uint32_t> flat = WithAndWithout(heading).first;
    int darker = 0, lighter = 0;
    for (size_t k = 0; k < baked.size(); ++k) {
      darker += Lightness(baked[k]) < Lightness(flat[k]) - 20;
      lighter += Lightness(baked[k]) > Lightness(flat[k]) + 20;
    }
    return std::make_pair(darker, lighter);
  };
  const auto [shadeDarker, shadeLighter] = bakedAndFlat(dark);
  EXPECT_GT(shadeDarker, 10) << "pixels the shade darkens";
  EXPECT_EQ(shadeLighter, 0);
  world->RebuildLightMap();

  // The day chosen in the race: the device's resources are made again and
  // the race's light map with them, from the path's map of the day.
  world->SelectLightScheme(0);
  ASSERT_EQ(world->lightScheme, 0);
  ASSERT_NE(WorldLightMap, nullptr);
  EXPECT_EQ(WorldLightMap->imageWidth, LIGHT_MAP_ACROSS);
  EXPECT_EQ(WorldLightMap->imageRows, path->nodeCount);
}

// In full sun under the open sky the baked light map lights a car as the
// race's own light of the scheme does (the light the flat map and the world
// are lit with): the sky the kit bakes is the sky colour the race uses, the
// sky picture's average, not the scheme's stand-in colour. For each of
// Ashgrove's schemes, chosen in the race, the car stands where the map is
// brightest; the race scene draws it, and the sky and sun it took from the
// map are the scheme's within a byte. Drawn again with the map's sky there
// set to the scheme's, it looks the same.
TEST_F(EveningOnAshgrove, InFullSunTheBakedMapLightsTheCarAsTheSchemesLightDoes) {
  World* world = rig_->world();
  TrackPath* path = car_->follower.path;
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path, world->lightMapPath);
  ASSERT_EQ(path->lightMapCount, 3);
  const float divisor = Use2xTex ? 256.0f : 128.0f;
  for (int scheme : {2, 0, 1}) {
    SCOPED_TRACE(scheme);
    world->SelectLightScheme(scheme);
    ASSERT_EQ(world->lightScheme, scheme);
    GridTable& map = path->lightMaps[scheme];
    ASSERT_EQ(map.width, LIGHT_MAP_ACROSS);
    // The brightest row: the least of the sun light across the middle of
    // the road, over the row and the next, at its highest.
    auto least = [&](int row) {
      int low = 1 << 30;
      for (int r = row; r <= row + 1; ++r)
        for (int j = LIGHT_MAP_ACROSS / 2 - 3; j <= LIGHT_MAP_ACROSS / 2 + 3; ++j) {
          const uint8_t* t = reinterpret_cast<const uint8_t*>(&map.values[(size_t)r * map.width + j]);
          low = std::min(low, t[0] + t[1] + t[2]);
        }
      return low;
    };
    int bright = 1;
    for (int i = 2; i < path->nodeCount - 2; ++i)
      if (least(i) > least(bright)) bright = i;
    const PathNode& n = path->nodes[bright];
    const float heading = (float)DetAtan2(-n.direction[0], n.direction[1]);
    StandAt(*path, bright, heading);

    // The scheme's light as the race sets the view up with it (a car's
    // drawing sets the view's sky and sun up from the settings after).
    world->ApplyLightScheme(0);
    int32_t sky[3], sun[3];
    for (int c = 0; c < 3; ++c) {
      sky[c] = std::min(255, (int)std::lround(CurrentView->skyChannels[c] * 255.0 / 200.0 / 2.0));
      sun[c] = CurrentView->sunIntensity[c];
    }
    const auto [baked, bare] = WithAndWithout(heading);
    CarLightGrid grid;
    ASSERT_TRUE(CarLightGridOf(path, scheme, &grid));
    CarLightSample sample;
    ASSERT_TRUE(SampleCarLightGrid(&grid, car_->gridU, car_->gridV, &sample));
    EXPECT_NEAR(car_->gridV, (bright + 0.5f) / path->nodeCount, 1.0f / path->nodeCount) << "lit by the map";
    EXPECT_LT(sample.shade, 0.01f);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(car_->lighting->skyColour[c] * divisor, sky[c], 1.0f) << "sky, channel " << c;
      EXPECT_NEAR(std::lround(sample.sun[c]) * 2, sun[c], 1.0f) << "sun, channel " << c;
    }

    // The car drawn with the map's sky about it set to the scheme's.
    std::vector<std::array<uint8_t, 3>> kept;
    for (int r = bright - 1; r <= bright + 2; ++r)
      for (int j = 0; j < map.width; ++j) {
        uint8_t* cell = map.cells[(size_t)r * map.width + j];
        kept.push_back({cell[4], cell[5], cell[6]});
        for (int c = 0; c < 3; ++c) cell[4 + c] = (uint8_t)sky[c];
      }
    const std::vector<uint32_t> schemes = WithAndWithout(heading).first;
    size_t k = 0;
    for (int r = bright - 1; r <= bright + 2; ++r)
      for (int j = 0; j < map.width; ++j, ++k)
        for (int c = 0; c < 3; ++c) map.cells[(size_t)r * map.width + j][4 + c] = kept[k][c];
    int car = 0, apart = 0;
    for (size_t p = 0; p < baked.size(); ++p) {
      if ((baked[p] & 0xFFFFFFu) == (bare[p] & 0xFFFFFFu)) continue;
      ++car;
      for (int c = 0; c < 3; ++c)
        if (std::abs(Channel(baked[p], c) - Channel(schemes[p], c)) > 3) {
          ++apart;
          break;
        }
    }
    EXPECT_GT(car, W * H / 50) << "pixels of the car";
    EXPECT_LT(apart, car / 100) << "of " << car << " pixels of the car";
  }
}

// A practice on Ashgrove as a player starts one on a first run: the
// settings of a fresh cfg.txt (written by a first start and read back), the
// player's own car on the grid, which puts the race view in the driver's
// view. Frames are the program's: cleared for the background mode, then the
// race page's step with drawing on.
class PlayersRaceOnAshgrove : public RaceOnAshgrove {
 protected:
  void SetUp() override {
    DefaultTrackLook::SetUp();
    std::filesystem::remove("cfg.txt");
    LoadConfig();
    ASSERT_EQ(SaveConfig(), 1);
    LoadConfig();
    Use2xTex = 0;
    memset(&LocalPlayer, 0, sizeof LocalPlayer);
    strcpy(LocalPlayer.name, "Player");
    PlayerProfile.autoGearShift = 1;   // the player's choice of gears
    BuildTreeCrownTable();             // as the program's start-up builds it
    StartRace(true);
  }
  // The throttle key held (and the car put in first) until the car goes at
  // the speed; the steering and pedals on the keys from then on.
  void ThrottleTo(float speed) {
    UsePlayerKeys(GAS, BRAKE);
    for (int frames = 0; frames < 3000 && car_->speed < speed; ++frames) {
      KeyStates[GAS] = 1;
      // Out of neutral into first: a tap of the key that leads there.
      const int key = ReadCarClass(car_->carClass).ShiftRule == 1 ? DOWN : UP;
      KeyStates[key] = car_->gear == 1 && (frames & 8);
      rig_->Frame(10);
    }
    KeyStates[UP] = KeyStates[DOWN] = 0;
    ASSERT_GE(car_->speed, speed);
  }
  static constexpr int LEFT = 'J', GAS = 'Y', BRAKE = 'U', UP = 'S', DOWN = 'X', HANDBRAKE = 'Q';
  std::vector<uint32_t> RaceFrame() {
    RenderEngine::BeginScene();
    SkipDrawing = 0;
    FrameCleared = 0;
    ClearFrameWithBackground();
    rig_->Frame(0);
    if (!FrameCleared) ClearFrame();
    RenderEngine::EndScene();
    SkipDrawing = 1;
    std::vector<uint32_t> pixels((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, pixels.data());
    return pixels;
  }
};

// The start straight from the pole of the player's own practice, and from
// the start lights of the player's race, on each kit track (its first
// configuration), in each car of the kit: road, GT and formula cars. The
// throttle key held with no steering key, the aids a fresh cfg.txt gives
// the keys (automatic gears and clutch, the brake aid): in the practice out
// of neutral with one tap; in the race held from 0.6 s of the race's clock,
// through the lights (the engine revs against its limiter while the car
// waits in first with the clutch out) and on. Until 300 m or the
// straight's end (where the path's direction has turned 3 degrees from the
// grid's, or the road banks by 1 degree into the next bend), the car keeps
// its heading within 2 degrees (3 in a formula car) and stays on the road: the road's bumps and
// the grid's paint do not turn a car whose driven wheels spin. Each car's
// start is a new race on the track loaded once, as the player's next race
// on the same track is. Each launch's peak longitudinal g over its first
// two seconds and its time to 100 km/h are printed.
class StartStraightOnKitTracks : public PlayersRaceOnAshgrove,
                                 public ::testing::WithParamInterface<std::tuple<int, bool>> {
 protected:
  void SetUp() override {
    track_ = std::get<0>(GetParam());
    laps_ = std::get<1>(GetParam()) ? 1 : 0;
    carType_ = CARS[0];
    PlayersRaceOnAshgrove::SetUp();
  }
  // The road cars (HTC, SDN, VRS, KST, MRL, SWF, FLC, SLX, HRR, OSP), the
  // GT cars (GTB, GTC, GTR, GTS, GTL) and the formula cars (FXS, FV8, FZN).
  static constexpr int CARS[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 13, 15, 16, 17, 7, 11, 14};
  void DriveTheStartStraight();
};

// The angle from a to b in degrees, -180..180.
float TurnDegrees(float a, float b) {
  float d = (b - a) * 57.29578f;
  while (d > 180.0f) d -= 360.0f;
  while (d < -180.0f) d += 360.0f;
  return d;
}

void StartStraightOnKitTracks::DriveTheStartStraight() {
  ASSERT_EQ(car_->autoGears, 0x0008u);
  ASSERT_NE(car_->autoClutch, 0u);
  ASSERT_NE(car_->brakeAid, 0u);
  ASSERT_EQ(car_->tractionAid, 0u);
  const bool lights = laps_ > 0;
  ASSERT_EQ(lights, !CurrentWorld->StartLightsGreen());
  UsePlayerKeys(GAS, BRAKE);
  // Too large for the stack; a fresh one for each car's straight.
  const auto follower = std::make_unique<PathFollower>();
  // The road where the car is: the path's direction and its bank (from
  // the heights across the road), radians; false off the road.
  auto road = [&](float* heading, float* bank) {
    const int node = follower->Locate(car_->position, 0);
    TrackPath* path = CurrentWorld ? CurrentWorld->currentPath : nullptr;
    if (!path || node < 0 || node >= path->nodeCount) return false;
    const PathNode& n = path->nodes[node];
    *heading = (float)DetAtan2(-n.direction[0], n.direction[1]);
    const Vec3 across = FixedDifference(n.crossSection[2].point, n.crossSection[0].point);
    *bank = (float)DetAtan2(across.z, std::sqrt(across.x * across.x + across.y * across.y));
    return true;
  };
  float gridPath = 0.0f, gridBank = 0.0f;
  ASSERT_TRUE(road(&gridPath, &gridBank));
  const FixedVector start = car_->position;
  const float heading = car_->Heading();
  const int key = ReadCarClass(car_->carClass).ShiftRule == 1 ? DOWN : UP;
  float worst = 0.0f, distance = 0.0f, heldRevs = 0.0f, peak = 0.0f, to100 = -1.0f;
  std::vector<float> forward;   // the forward speed each 10 ms from the start
  bool ended = false;
  for (int frames = 0; frames < 3000 && !ended; ++frames) {
    if (lights) {
      KeyStates[GAS] = rig_->session()->stepClock >= 60;
    } else {
      KeyStates[GAS] = 1;
      KeyStates[key] = car_->gear == 1 && car_->targetGear == 1 && (frames & 8);
    }
    rig_->Frame(10);
    ASSERT_EQ(car_->controls[CONTROL_STEER], 32768);
    distance = FixedDistance(start, car_->position);
    if (!CurrentWorld->StartLightsGreen()) {
      ASSERT_LT(distance, 1.0f) << "gone before the green light";
      heldRevs = std::max(heldRevs, car_->engine.engineSpeed);
      continue;
    }
    const float* m = car_->orientation.m;
    forward.push_back(car_->velocity.x * m[1] + car_->velocity.y * m[4] + car_->velocity.z * m[7]);
    const size_t n = forward.size();
    if (n > 10 && n <= 200) peak = std::max(peak, (forward[n - 1] - forward[n - 11]) / 0.1f / 9.81f);
    if (to100 < 0.0f && car_->speed * 3.6f >= 100.0f) to100 = (float)n * 0.01f;
    float along = 0.0f, bank = 0.0f;
    ASSERT_TRUE(road(&along, &bank)) << "off the road at " << distance << " m";
    // The straight ends where the road turns or banks into the next bend.
    ended = distance >= 300.0f || fabsf(TurnDegrees(gridPath, along)) > 3.0f ||
            fabsf(TurnDegrees(gridBank, bank)) > 1.0f;
    if (ended) break;
    const float turn = TurnDegrees(heading, car_->Heading());
    if (fabsf(turn) > fabsf(worst)) worst = turn;
  }
  printf("%s on %s%s: heading %+.2f deg over %.1f m, %.1f km/h; launch %.2f g, 0-100 km/h %.2f s\n",
         CarNames[carType_], TrackNames[track_], lights ? " from the lights" : "", worst, distance,
         car_->speed * 3.6f, peak, to100);
  // Behind the lights the held throttle revs the engine past its peak power.
  if (lights) EXPECT_GT(heldRevs, car_->engine.maxPowerSpeed);
  EXPECT_TRUE(ended) << "neither 300 m nor the straight's end in 30 s: " << distance << " m";
  EXPECT_GT(distance, 100.0f);   // Kestrelmoor's start straight is the shortest
  // A formula car's light tail follows the road's bumps a little further.
  const bool formula = carType_ == 7 || carType_ == 11 || carType_ == 14;
  EXPECT_LE(fabsf(worst), formula ? 3.0f : 2.0f);
}

TEST_P(StartStraightOnKitTracks, FullThrottleWithNoSteeringKeyKeepsTheHeading) {
  for (const int carType : CARS) {
    if (carType != carType_) {
      World* world = rig_->ReleaseTrack();
      rig_.reset();
      carType_ = carType;
      StartRaceOn(world, true);
    }
    SCOPED_TRACE(CarCodes[carType_]);
    DriveTheStartStraight();
    KeyStates[GAS] = KeyStates[UP] = KeyStates[DOWN] = 0;
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Kit, StartStraightOnKitTracks,
                         ::testing::Combine(::testing::Range(0, AvailableTrackCount), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                           return std::string(TrackNames[std::get<0>(info.param)]) +
                                  (std::get<1>(info.param) ? "_FromTheLights" : "_Practice");
                         });

// The same start straight in the player's race (laps, so the start lights
// hold the cars in first with the clutch out for six seconds), as the real
// program's test drives it: the gear key tapped at once and the throttle
// key held from 0.6 s of the race's clock, through the start lights and on.
// Those rear-drive cars (MRL and GTB on Ashgrove, GTL on Bramwell, GTS on
// Moorend) go as straight from the green light as from a standing start,
// stepped through the program's own frame path in frames of 10 ms and in
// frames of 50 to 400 ms (a fixed sequence): whatever the frames, the
// number of physics steps is the same and so is what they are given.
class StartStraightFromTheLights
    : public PlayersRaceOnAshgrove,
      public ::testing::WithParamInterface<std::tuple<std::tuple<int, int>, int>> {
 protected:
  void SetUp() override {
    track_ = std::get<0>(std::get<0>(GetParam()));
    carType_ = std::get<1>(std::get<0>(GetParam()));
    firstFrameMs_ = std::get<1>(GetParam()) ? std::get<1>(GetParam()) : 750;
    laps_ = 1;
    PlayersRaceOnAshgrove::SetUp();
  }
  // The heading's largest turn (degrees) over 300 m or to the straight's
  // end, in frames of the given length (0: the slow sequence).
  void Drive(int frameMs, float* worst, float* distance) {
    UsePlayerKeys(GAS, BRAKE);
    static PathFollower follower;   // too large for the stack
    auto road = [&](float* heading, float* bank) {
      const int node = follower.Locate(car_->position, 0);
      TrackPath* path = CurrentWorld ? CurrentWorld->currentPath : nullptr;
      if (!path || node < 0 || node >= path->nodeCount) return false;
      const PathNode& n = path->nodes[node];
      *heading = (float)DetAtan2(-n.direction[0], n.direction[1]);
      const Vec3 across = FixedDifference(n.crossSection[2].point, n.crossSection[0].point);
      *bank = (float)DetAtan2(across.z, std::sqrt(across.x * across.x + across.y * across.y));
      return true;
    };
    float gridPath = 0.0f, gridBank = 0.0f;
    ASSERT_TRUE(road(&gridPath, &gridBank));
    const FixedVector start = car_->position;
    const float heading = car_->Heading();
    const int key = ReadCarClass(car_->carClass).ShiftRule == 1 ? DOWN : UP;
    uint32_t seed = 103u;
    bool ended = false, green = false;
    *worst = *distance = 0.0f;
    for (int frames = 0; frames < 5000 && !ended; ++frames) {
      const unsigned clock = rig_->session()->stepClock;
      KeyStates[key] = clock < 10;
      KeyStates[GAS] = clock >= 60;
      seed = seed * 1664525u + 1013904223u;
      rig_->Frame(frameMs ? frameMs : 50 + (int)((seed >> 8) % 351u));
      ASSERT_EQ(car_->controls[CONTROL_STEER], 32768);
      green = green || CurrentWorld->StartLightsGreen();
      *distance = FixedDistance(start, car_->position);
      // Held on its grid slot until the green light.
      if (!green) ASSERT_LT(*distance, 1.0f) << "gone before the green light";
      float along = 0.0f, bank = 0.0f;
      ASSERT_TRUE(road(&along, &bank)) << "off the road at " << *distance << " m";
      ended = *distance >= 300.0f || fabsf(TurnDegrees(gridPath, along)) > 3.0f ||
              fabsf(TurnDegrees(gridBank, bank)) > 1.0f;
      if (ended) break;
      const float turn = TurnDegrees(heading, car_->Heading());
      if (fabsf(turn) > fabsf(*worst)) *worst = turn;
    }
    KeyStates[GAS] = KeyStates[UP] = KeyStates[DOWN] = 0;
    EXPECT_TRUE(green);
    EXPECT_TRUE(ended) << "neither 300 m nor the straight's end: " << *distance << " m";
  }
};

TEST_P(StartStraightFromTheLights, ThrottleHeldThroughTheLightsKeepsTheHeadingInAnyFrames) {
  ASSERT_EQ(car_->autoGears, 0x0008u);
  ASSERT_NE(car_->autoClutch, 0u);
  ASSERT_FALSE(CurrentWorld->StartLightsGreen()) << "a race, with start lights";
  float worst = 0.0f, distance = 0.0f;
  Drive(std::get<1>(GetParam()), &worst, &distance);
  printf("%s on %s from the lights in %s frames: heading %+.2f deg over %.1f m, %.1f km/h\n", CarNames[carType_],
         TrackNames[track_], std::get<1>(GetParam()) ? "10 ms" : "50-400 ms", worst, distance,
         car_->speed * 3.6f);
  EXPECT_GT(distance, 100.0f);
  EXPECT_LE(fabsf(worst), 3.0f);
}

std::string FromTheLightsName(const ::testing::TestParamInfo<StartStraightFromTheLights::ParamType>& info) {
  const int track = std::get<0>(std::get<0>(info.param)), car = std::get<1>(std::get<0>(info.param));
  return std::string(TrackNames[track]) + "_" + CarCodes[car] +
         (std::get<1>(info.param) ? "_NormalFrames" : "_SlowFrames");
}

INSTANTIATE_TEST_SUITE_P(RearDriveCars, StartStraightFromTheLights,
                         ::testing::Combine(::testing::Values(std::make_tuple(0, 4), std::make_tuple(0, 12),
                                                              std::make_tuple(1, 17), std::make_tuple(5, 16)),
                                            ::testing::Values(10, 0)),
                         FromTheLightsName);

// From the driver's seat, with "No Trees " as a fresh cfg.txt has it (1:
// off in the mirror only), a tree ahead of the car shows its crown: the
// race frame covers pixels that "No Trees " 2 leaves to the sky and ground,
// on average 1 % of the frame a tree (some crowns show only in part).
TEST_F(PlayersRaceOnAshgrove, FromTheDriversSeatTheTreesShowTheirCrowns) {
  ASSERT_EQ(Config.noTrees, 1);
  ASSERT_EQ(ViewType, 3);
  World* world = rig_->world();
  FixedVector grid;
  float heading = 0.0f;
  world->GetStartPosition(&grid, &heading, 0, 0, 1, nullptr);
  int trees = 0, shown = 0;
  for (int i = 0; i < world->objectCount && trees < 4; ++i) {
    TrackObject* o = world->objects[i];
    if (!o || o->TypeId() != 11) continue;
    ++trees;
    // The car stands on the tree's near side, facing it.
    const float d = std::max(14.0f, FixedToMetres(o->radius) * 3.0f);
    Vec3 to = FixedDifference(o->centre, grid);
    const float length = std::sqrt(to.x * to.x + to.y * to.y);
    car_->position.x = FixedSub(o->centre.x, MetresToFixed(to.x / length * d));
    car_->position.y = FixedSub(o->centre.y, MetresToFixed(to.y / length * d));
    car_->ResetAtPosition(atan2f(-to.x, to.y), 1, 1);
    for (int k = 0; k < 5; ++k) rig_->Frame(100);
    Config.noTrees = 1;
    const std::vector<uint32_t> with = RaceFrame();
    Config.noTrees = 2;
    const std::vector<uint32_t> without = RaceFrame();
    Config.noTrees = 1;
    const int crown = Differing(with, without);
    EXPECT_GT(crown, W * H / 1000) << "tree " << i;
    shown += crown;
  }
  EXPECT_GT(trees, 0);
  EXPECT_GT(shown, trees * W * H / 100);
}

// The player brakes hard: the throttle key held from the grid up to 20 m/s
// along the start straight, then the brake key until the car stops. The
// race step lays the marks of the locked wheels' slide and the race scene
// shows them, "No Rubber " as a fresh cfg.txt has it (1: off in the mirror
// only).
// (The brake help off, the player's choice on the player page: with it the
// wheels are held at their tyres' peak and do not slide.)
TEST_F(PlayersRaceOnAshgrove, AfterThePlayersHardBrakeTyreMarksLieBehindTheCar) {
  ASSERT_EQ(Config.noRubber, 1);
  car_->brakeAid = 0;
  ASSERT_NO_FATAL_FAILURE(ThrottleTo(20.0f));
  KeyStates[GAS] = 0;
  static TyreMarkRingRecord before;
  before = TyreMarkRing;
  const FixedVector from = car_->position;
  KeyStates[BRAKE] = 1;
  for (int frames = 0; frames < 600 && car_->speed > 0.5f; ++frames) rig_->Frame(10);
  KeyStates[BRAKE] = 0;
  ExpectMarksSince(from, before);
}

// The player spins the car: up to 20 m/s on the throttle key, then full
// left lock with the handbrake and the throttle held until the car faces
// across its old way. The sliding tyres raise smoke that the race scene
// draws.
TEST_F(PlayersRaceOnAshgrove, ThePlayersSpinRaisesSmokeThatIsDrawn) {
  ASSERT_NO_FATAL_FAILURE(ThrottleTo(20.0f));
  ClearParticles();
  // Until the car has turned a third of the way round.
  const float* m = car_->orientation.m;
  const Vec3 ahead = {m[1], m[4], m[7]};
  KeyStates[LEFT] = KeyStates[HANDBRAKE] = 1;
  for (int frames = 0; frames < 500 && m[1] * ahead.x + m[4] * ahead.y > -0.5f; ++frames) rig_->Frame(10);
  KeyStates[LEFT] = KeyStates[HANDBRAKE] = KeyStates[GAS] = 0;
  ASSERT_LE(m[1] * ahead.x + m[4] * ahead.y, -0.5f) << "the car never spun";
  ExpectSmokeAroundTheCar();
}

// The mirror pass draws the smoke too: from the driver's view with the
// virtual mirror, the smoke the spinning wheels raise behind the car
// changes the mirror's picture and nothing else on the screen.
TEST_F(RaceOnAshgrove, TheSmokeBehindTheCarShowsInTheMirror) {
  ASSERT_TRUE(DriveTo(1.0f));
  SpinTheWheels();
  ASSERT_GT(ParticlePool.count, 0) << "no smoke from the race step";
  ViewType = 3;
  Config.mirrorMode = 2;
  race_->LookMode = LOOK_AHEAD;
  ShowInterface = 0;
  Config.showFps = 0;
  auto screen = [&] {
    return Picture(car_->position, {0, 65536, 0}, [&] {
      ASSERT_EQ(RenderMirrorPass(race_), 1);
      DrawRaceInterface(race_);
    });
  };
  const std::vector<uint32_t> smoky = screen();
  ClearParticles();
  const std::vector<uint32_t> clear = screen();
  // The virtual mirror's strip across the top middle of the screen.
  int inMirror = 0, outside = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const size_t k = (size_t)y * W + x;
      const int differs = (smoky[k] & 0xFFFFFFu) != (clear[k] & 0xFFFFFFu);
      const float sx = (x + 0.5f) * 2.0f / W - 1.0f, sy = (y + 0.5f) * 2.0f / H - 1.0f;
      if (std::fabs(sx) < 0.35f && sy < -0.6f) inMirror += differs;
      else outside += differs;
    }
  EXPECT_GT(inMirror, 20) << "mirror pixels the smoke covers";
  EXPECT_EQ(outside, 0);
  ViewType = 0;
  MirrorPassRan = 0;
}

// Car shadows on Ashgrove: the player's car parked on the first grid place
// and an AI driver's car parked 14 m ahead of it, in a race whose lights
// have not yet gone green; the settings of a fresh cfg.txt ("Shadow Mode "
// 2). Frames are the program's, as the player's race draws them; nothing
// moves between the frames compared.
class ShadowsOnAshgrove : public PlayersRaceOnAshgrove {
 protected:
  void SetUp() override {
    DefaultTrackLook::SetUp();
    std::filesystem::remove("cfg.txt");
    LoadConfig();
    ASSERT_EQ(SaveConfig(), 1);
    LoadConfig();
    Use2xTex = 0;
    memset(&LocalPlayer, 0, sizeof LocalPlayer);
    strcpy(LocalPlayer.name, "Player");
    World* world = LoadTrack(folder_, track_, scheme_);
    ASSERT_NE(world, nullptr);
    rig_ = std::make_unique<RaceRig>(1, 1, 12.0f, KIT_CLASS_TYPES[1], world);
    ASSERT_NE(rig_->AddLocalPlayer(), nullptr);
    race_ = rig_->Create(RACE_VIEW_RACE, 0);
    ASSERT_NE(race_, nullptr);
    car_ = race_->OwnCar;
    other_ = rig_->session()->slots[0].car;
    ASSERT_NE(car_, nullptr);
    ASSERT_NE(other_, nullptr);
    ASSERT_NE(car_, other_);
    rig_->Frame(750);   // past the start hold
    FixedVector grid;
    float heading = 0.0f;
    // The third grid place: the car ahead then stands short of the start
    // gantry's shadow, in the open sun as the player's car.
    world->GetStartPosition(&grid, &heading, 2, 0, 1, nullptr);
    const float ahead[2] = {-std::sin(heading), std::cos(heading)};
    car_->position = grid;
    car_->ResetAtPosition(heading, 1, 1);
    // Ahead and a little to the right: from the driver's seat, between the
    // steering wheel and the front wheel.
    const float right[2] = {ahead[1], -ahead[0]};
    other_->position = {FixedAdd(grid.x, MetresToFixed(14.0f * ahead[0] + 2.5f * right[0])),
                        FixedAdd(grid.y, MetresToFixed(14.0f * ahead[1] + 2.5f * right[1])), grid.z};
    other_->ResetAtPosition(heading, 1, 1);
    for (int k = 0; k < 5; ++k) rig_->Frame(100);
  }
  // The race frame in the view type with shadows as the mode has them.
  std::vector<uint32_t> FrameIn(int viewType, int shadowMode) {
    RaceView::SetViewType(race_, viewType);
    Config.shadowMode = shadowMode;
    RaceFrame();   // the cameras settle
    return RaceFrame();
  }
  Car* other_ = nullptr;
};

// With "Shadow Mode" on, the ground under the near cars is darker than in
// the same frame with it off, in the chase, TV and driver's views (from
// the driver's seat the car ahead casts it): pixels are only darkened, none
// lighter, and darkened toward the shadow's colour (the track's ambient
// light: bluish on Ashgrove by day, so red falls most and blue least), never
// below what that colour leaves of the picture.
TEST_F(ShadowsOnAshgrove, TheGroundUnderTheCarsIsDarkerInTheShadowsColour) {
  ASSERT_EQ(Config.shadowMode, 2);
  const FixedVector parked = car_->position, parkedOther = other_->position;
  // The chase view shows the car's shadow large; the TV camera's car and
  // the car ahead of the driver's seat are small.
  const struct {
    int viewType, least;
  } views[] = {{0, W * H / 400}, {2, 15}, {3, 15}};
  for (const auto& v : views) {
    const int viewType = v.viewType;
    SCOPED_TRACE(testing::Message() << "view type " << viewType);
    const std::vector<uint32_t> off = FrameIn(viewType, 0);
    const std::vector<uint32_t> on = FrameIn(viewType, 2);
    ASSERT_NE(CurrentView, nullptr);
    const Colour shade = CurrentView->skyHigh;
    ASSERT_LT(shade.r + 20, shade.b) << "the track's ambient light is bluish";
    int darker = 0, lighter = 0, belowShade = 0;
    double sumOn[3] = {}, sumOff[3] = {};
    for (size_t k = 0; k < on.size(); ++k) {
      const int a = Lightness(on[k]), b = Lightness(off[k]);
      lighter += a > b + 12;
      const uint8_t s[3] = {shade.r, shade.g, shade.b};
      for (int c = 0; c < 3; ++c) belowShade += Channel(on[k], c) < Channel(off[k], c) * s[c] / 255 - 8;
      if (a < b - 30) {
        ++darker;
        for (int c = 0; c < 3; ++c) {
          sumOn[c] += Channel(on[k], c);
          sumOff[c] += Channel(off[k], c);
        }
      }
    }
    EXPECT_GT(darker, v.least) << "pixels the shadows darken";
    EXPECT_EQ(lighter, 0);
    EXPECT_EQ(belowShade, 0);
    if (darker > 0) EXPECT_LT(sumOn[0] / sumOff[0], sumOn[2] / sumOff[2]) << "red falls more than blue";
  }
  // Parked all along.
  EXPECT_LT(FixedDistance(parked, car_->position), 0.05f);
  EXPECT_LT(FixedDistance(parkedOther, other_->position), 0.05f);
  // The driver's view's mirror draws its own shadows and goes on in its
  // texture: with the other car parked behind, the mirror's picture keeps
  // the track (it differs little from the one without shadows), is darker
  // round that car and nowhere lighter.
  FixedVector behind = car_->position;
  behind.x = FixedSub(FixedAdd(behind.x, behind.x), parkedOther.x);
  behind.y = FixedSub(FixedAdd(behind.y, behind.y), parkedOther.y);
  other_->position = behind;
  other_->ResetAtPosition(std::atan2(-car_->orientation.m[1], car_->orientation.m[4]), 1, 1);
  ASSERT_NE(MirrorTexture, nullptr);
  auto mirror = [&](int shadowMode) {
    FrameIn(3, shadowMode);
    EXPECT_EQ(MirrorPassRan, 1);
    std::vector<uint32_t> texels((size_t)MirrorTexture->width * MirrorTexture->height);
    RenderEngine::BeginRenderToTexture(MirrorTexture, 0);
    EngineDevice->ReadPixels(0, 0, MirrorTexture->width, MirrorTexture->height, texels.data());
    RenderEngine::EndRenderToTexture();
    return texels;
  };
  const std::vector<uint32_t> mirrorOff = mirror(0), mirrorOn = mirror(2);
  int mirrorLighter = 0, mirrorDarker = 0;
  for (size_t k = 0; k < mirrorOn.size(); ++k) {
    mirrorLighter += Lightness(mirrorOn[k]) > Lightness(mirrorOff[k]) + 12;
    mirrorDarker += Lightness(mirrorOn[k]) < Lightness(mirrorOff[k]) - 30;
  }
  EXPECT_EQ(mirrorLighter, 0);
  EXPECT_GT(mirrorDarker, 15);
  EXPECT_LT(Differing(mirrorOn, mirrorOff), (int)mirrorOn.size() / 10);
}

// With "Shadow Mode" off no shadow work is done in a frame: the cars ask
// for no shadows, no shadow record is made, no shadow texture is ever
// drawn, and no track instance is marked for the shadowed pass.
TEST_F(ShadowsOnAshgrove, WithShadowsOffNoShadowWorkIsDone) {
  for (int viewType : {0, 2, 3}) FrameIn(viewType, 0);
  EXPECT_EQ(car_->inShadow + car_->litFromAbove + other_->inShadow + other_->litFromAbove, 0);
  EXPECT_EQ(ShadowCount, 0);
  // A fresh device drew none: not even the atlas was made.
  char name[16];
  for (char first : {'1', '2', '4', '0', 'A'}) {
    ShadowTextureName(name, first, ShadowTextureSize);
    EXPECT_EQ(FindCachedTexture(name), nullptr) << name;
  }
  World* world = rig_->world();
  ASSERT_GT(world->batchCount, 0);
  auto nothingMarked = [&] {
    for (int i = 0; i < world->batchCount; ++i)
      if (world->batches[i]) EXPECT_GT(world->batches[i]->shadowedFirst, world->batches[i]->shadowedLast) << i;
  };
  nothingMarked();
  // The same frames with shadows on make them, which shows the test can see
  // them; switched off again, the last frame's shadows are not kept.
  for (int viewType : {0, 2, 3}) FrameIn(viewType, 2);
  ShadowTextureName(name, 'A', ShadowTextureSize);
  EXPECT_NE(FindCachedTexture(name), nullptr);
  EXPECT_GT(ShadowCount, 0);
  FrameIn(0, 0);
  EXPECT_EQ(ShadowCount, 0);
  nothingMarked();
}

// Every track and configuration loads in run mode 0 with its batches and
// its light map (a flat one: the paths carry none of their own), under
// the light schemes by turns, and the road ahead of the first grid place
// comes out lit: tarmac grey, neither black nor white.
class DefaultTracksOnOpenGL : public DefaultTrackLook, public ::testing::WithParamInterface<int> {};

TEST_P(DefaultTracksOnOpenGL, EveryConfigurationLoadsLitWithItsBatches) {
  const int track = GetParam();
  const TrackSpec spec = DefaultTrackSpec(track);
  WorldFolder folder;
  RunMode = RUN_NORMAL;
  CardConfig.simpleTrack = 0;
  std::string error;
  std::filesystem::create_directories(folder.data() + "/pic");
  ASSERT_TRUE(WriteTrackArtPictures(folder.data() + "/pic", &error)) << error;
  {
    World raw;
    BuildTrack(&raw, spec);
    ASSERT_TRUE(WriteWorldFiles(folder.data(), TrackNames[track], raw, WORLD_VERSION, 0));
  }
  const float sun[3] = {0.3f, 0.2f, 0.9f};
  CreateView(&view, {0, 0, 0}, {0, 65536, 0}, 1.0f, 1.0f, sun);
  const std::string code(TrackNames[track], 2);
  for (int config = 1; config <= (int)spec.configs.size(); ++config) {
    const int scheme = (track + config - 1) % 3;
    SCOPED_TRACE(std::string(TrackNames[track]) + " " + spec.configs[config - 1].name + " scheme " +
                 std::to_string(scheme));
    ClearMessageLines();
    World* world = new World;
    ASSERT_TRUE(world->Open(TrackNames[track], code.c_str(), 1, 0, config, 0, scheme));
    EXPECT_GT(LoadAll(world), 0);
    Frame(world, {0, 0, 0}, {0, 65536, 0});
    world->BeginRebuild(0);
    EXPECT_GT(LoadAll(world), 0);
    EXPECT_STREQ(world->statusText, "FINISHED");
    for (const MessageLine& line : CurrentLines) EXPECT_STREQ(line.text, "");
    EXPECT_EQ(world->lightScheme, scheme);
    // The scheme's sky and environment pictures.
    EXPECT_NE(world->skyTexture, nullptr);
    EXPECT_NE(world->environmentMap, nullptr);
    EXPECT_GT(world->batchCount, 0);
    // Every strip (of every configuration: the first load looks at them
    // all) has at most 64 curves and each of its levels makes one lit mesh
    // within the mesh builder's limits, so that it fits a batch.
    if (config == 1) {
      int strips = 0;
      for (int i = 0; i < world->objectCount; ++i) {
        if (world->objects[i]->TypeId() != 9) continue;
        StripObject* strip = static_cast<StripObject*>(world->objects[i]);
        ++strips;
        EXPECT_LE(strip->curveCount, 64) << i;
        for (int level = 0; level < strip->levelCount; ++level) {
          LodMeshObject::ReleaseMesh(strip);
          strip->BuildLod(level, 0);
          ASSERT_NE(strip->built, nullptr) << i;
          ASSERT_EQ(strip->built->TypeId(), 2) << i;
          const LitMesh* mesh = static_cast<const LitMesh*>(strip->built);
          EXPECT_LE(mesh->vertexCount, (uint32_t)BUILDER_MAX_VERTICES) << i;
          EXPECT_LE(mesh->triangleCount, (uint32_t)BUILDER_MAX_TRIANGLES) << i;
        }
        LodMeshObject::ReleaseMesh(strip);
      }
      EXPECT_GT(strips, 100);
    }
    // The light map, built as a race view's start builds it from the
    // path's baked map of the scheme; the scheme's sun lights the track at a
    // level between black and white.
    world->RebuildLightMap();
    ASSERT_NE(world->lightMapPath, nullptr);
    ASSERT_EQ(world->lightMapPath->lightMapCount, world->lightSchemeCount);
    EXPECT_EQ(world->lightMapPath->lightMaps[scheme].width, LIGHT_MAP_ACROSS);
    EXPECT_EQ(world->lightMapPath->lightMaps[scheme].height, world->lightMapPath->nodeCount);
    ASSERT_NE(WorldLightMap, nullptr);
    EXPECT_GT(WorldLightMap->tileCount, 0);
    EXPECT_EQ(WorldLightMap->imageWidth, LIGHT_MAP_ACROSS);
    for (int c = 0; c < 3; ++c) {
      EXPECT_GT(view.sunIntensity[c] / 2, 20) << c;
      EXPECT_LT(view.sunIntensity[c] / 2, 255) << c;
    }
    // Where it is lit the road shows its picture, not black nor white.
    FixedVector slot;
    float heading = 0.0f;
    world->GetStartPosition(&slot, &heading, 0, 0, 1, nullptr);
    const FixedVector eye = {slot.x, slot.y, slot.z + MetresToFixed(1.1f)};
    const FixedVector back = {RoundToInt(std::sin(heading) * 65536.0), RoundToInt(-std::cos(heading) * 65536.0), 0};
    std::vector<uint32_t> pixels = Frame(world, eye, back);
    int cleared = 0;
    for (uint32_t p : pixels) cleared += (p | 0xFF000000u) == CLEAR;
    EXPECT_EQ(cleared, 0);
    // (The evening's low sun warms the grey.)
    const uint32_t road = pixels[(size_t)(H - 30) * W + W / 2];
    int low = 255, high = 0;
    for (int c = 0; c < 3; ++c) {
      low = std::min(low, Channel(road, c));
      high = std::max(high, Channel(road, c));
    }
    EXPECT_GT(high, 40) << std::hex << road;
    EXPECT_LT(low, 200) << std::hex << road;
    EXPECT_LT(high - low, scheme == 2 ? 60 : 25) << std::hex << road;
    delete world;
    CurrentWorld = nullptr;
  }
  DestroyWorldLightMap();
  RunMode = RUN_HOST_INVISIBLE;
}

INSTANTIATE_TEST_SUITE_P(Tracks, DefaultTracksOnOpenGL, ::testing::Range(0, AvailableTrackCount));

// The player drives into the wall at speed, full throttle and full left
// lock from 25 m/s, and stays on the throttle against it in the gravel
// until the car stands. The engine keeps running; in reverse the car backs
// away. Stopped with the ignition key ("I", as a user may press it), the
// engine gives nothing: in reverse on full throttle the car stays where it
// is; "I" again starts it and the car backs away.
TEST_F(PlayersRaceOnAshgrove, AfterHittingTheWallTheCarBacksAwayAndTheIgnitionKeyRestartsItsEngine) {
  ASSERT_NO_FATAL_FAILURE(ThrottleTo(25.0f));
  KeyStates[LEFT] = KeyStates[GAS] = 1;
  float hit = 0.0f;   // the largest loss of speed in a tenth of a second
  std::vector<float> speeds = {car_->speed};
  for (int frames = 0; frames < 2000 && (frames < 300 || car_->speed > 0.05f); ++frames) {
    rig_->Frame(10);
    speeds.push_back(car_->speed);
    if (speeds.size() > 10) hit = std::max(hit, speeds[speeds.size() - 11] - car_->speed);
  }
  ASSERT_LE(car_->speed, 0.05f) << "the car never came to stand";
  EXPECT_GT(hit, 3.0f) << "no hard hit";
  KeyStates[LEFT] = KeyStates[GAS] = 0;
  for (int f = 0; f < 200; ++f) rig_->Frame(10);
  EXPECT_EQ(car_->engine.running, 1);
  EXPECT_GT(car_->engine.engineSpeed, 0.75f * car_->engine.idleSpeed) << "the idle governor holds it";
  auto ignition = [&] {
    int32_t key = 'I';
    EXPECT_EQ(RaceHostPageInput(rig_->host(), PAGE_EVENT_KEY, &key), 1);
    rig_->Frame(10);
  };
  // Shift down into reverse and hold the throttle for 3 s: how far the car goes.
  auto backAway = [&] {
    const FixedVector at = car_->position;
    for (int f = 0; f < 300; ++f) {
      KeyStates[DOWN] = car_->targetGear != 0 && (f & 8);
      KeyStates[GAS] = 1;
      rig_->Frame(10);
    }
    KeyStates[DOWN] = KeyStates[GAS] = 0;
    return FixedDistance(at, car_->position);
  };
  ignition();
  ASSERT_EQ(car_->engine.running, 0);
  EXPECT_LT(backAway(), 0.5f) << "moved with the engine off";
  EXPECT_EQ(car_->gear, 0);
  ignition();
  ASSERT_EQ(car_->engine.running, 1);
  EXPECT_GT(backAway(), 5.0f) << "stuck with the engine running";
}

}  // namespace

