#include "world/placedobject.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/app.h"
#include "core/messages.h"
#include "graphics/litmesh.h"
#include "graphics/objectmodel.h"
#include "tools/datakit/objectmodelwriter.h"
#include "graphics/meshobject.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "vehicle/physicslist.h"
#include "tools/testing/physicsbodies.h"
#include "world/potobject.h"
#include "world/world.h"

namespace {

// A world holding one cone template and the given objects.
struct ConeWorld {
  ConeWorld() {
    BuildTrigTables();
    ResetIdentityFrame();
    world = MakeWorld(100.0f, 0, nullptr);
    CurrentWorld = world;
  }
  ~ConeWorld() {
    CurrentWorld = nullptr;
    delete world;
  }
  PotObject* pot() { return world->duplicators[0].pot; }
  World* world;
};

TEST(PlacedObjectSetup, PointSetLevels) {
  struct Case {
    int segments;
    int levels;
    int counts[3];
    float distances[3];   // metres
  } cases[] = {
      {4, 2, {6, 6}, {300.0f, 4096.0f}},
      {13, 2, {13, 6}, {300.0f, 4096.0f}},
      {14, 3, {14, 7, 6}, {300.0f, 600.0f, 4096.0f}},
  };
  for (const Case& c : cases) {
    ConeWorld w;
    w.pot()->segments = c.segments;
    PlacedObject cone(0, 0);
    cone.templateIndex = 0;
    cone.Setup();
    ASSERT_EQ(cone.levelCount, c.levels) << c.segments;
    EXPECT_GE(w.pot()->segments, 6);
    for (int i = 0; i < c.levels; ++i) {
      EXPECT_EQ(cone.levels[i].segments, c.counts[i]) << c.segments << " level " << i;
      EXPECT_EQ(cone.levels[i].switchDistance, MetresToFixed(c.distances[i])) << c.segments << " level " << i;
      EXPECT_EQ(cone.levels[i].detail, i == 0 ? 1 : 0);
    }
    EXPECT_EQ(cone.MeshKind(), 1);
  }
}

TEST(PlacedObjectSetup, SphereFrameAndPosition) {
  ConeWorld w;
  w.world->duplicators[0].scale = 2.0f;
  PlacedObject cone(MetresToFixed(10.0f), MetresToFixed(-4.0f));
  cone.templateIndex = 0;
  cone.height = 1.0f;
  cone.Setup();
  // The cone's profile spans 0-0.5 m: centre 0.25 m up, farthest point the
  // rim, sqrt(0.15^2 + 0.25^2), both doubled by the scale.
  EXPECT_EQ(cone.centre.x, MetresToFixed(10.0f));
  EXPECT_EQ(cone.centre.y, MetresToFixed(-4.0f));
  EXPECT_NEAR(cone.centre.z / 65536.0, 1.5, 1e-4);
  EXPECT_NEAR(cone.radius / 65536.0, 2.0 * std::sqrt(0.15 * 0.15 + 0.25 * 0.25), 1e-4);
  EXPECT_EQ(cone.minX, cone.x);
  EXPECT_EQ(cone.maxY, cone.y);

  FixedVector position;
  float heading;
  cone.heading = 1.5707964f;
  cone.GetPosition(&position, &heading);
  EXPECT_EQ(position.z, 0);
  EXPECT_FLOAT_EQ(heading, 1.5707964f);

  // pi/2 x 10430 = 16383.4: the angle 16383.
  w.world->duplicators[0].scale = 1.0f;
  FixedFrame frame;
  cone.ObjectFrame(&frame, 1.0f);
  FixedMatrix expected;
  FixedRotationFromAngles(&expected, 16383, 0, 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(frame.matrix.m[i], expected.m[i]) << i;
  EXPECT_EQ(frame.origin.z, 65536);

  // No points: radius 0, the centre at the origin.
  delete[] w.pot()->points;
  w.pot()->points = nullptr;
  w.pot()->pointCount = 0;
  cone.Setup();
  EXPECT_EQ(cone.radius, 0);
  EXPECT_EQ(cone.centre.x, cone.x);
  EXPECT_EQ(cone.centre.z, 65536);

  cone.ClearTemplate();
  EXPECT_EQ(cone.templateIndex, -1);
  EXPECT_EQ(cone.radius, 0);
  EXPECT_EQ(cone.MeshKind(), 3);
}

// A damaged world file's heading far beyond any turn count (one the fuzzer
// found loads as a track), infinite or no number turns the object by nothing;
// the angles within an int still wrap as whole turns.
TEST(PlacedObjectSetup, HeadingsBeyondAnyTurnCountTurnByNothing) {
  ConeWorld w;
  PlacedObject cone(0, 0);
  cone.templateIndex = 0;
  const struct {
    float heading;
    uint32_t angle;
  } cases[] = {{-4.47965e+12f, 0},    {4.47965e+12f, 0}, {INFINITY, 0}, {-INFINITY, 0}, {std::nanf(""), 0},
               {205887.4f, (uint32_t)(int32_t)((double)205887.4f * 10430.0)}, {-1.5707964f, (uint32_t)-16383}};
  for (const auto& c : cases) {
    cone.heading = c.heading;
    cone.pitch = c.heading;
    cone.Setup();
    FixedFrame frame;
    cone.ObjectFrame(&frame, 1.0f);
    FixedMatrix expected;
    FixedRotationFromAngles(&expected, c.angle, c.angle, 0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(frame.matrix.m[i], expected.m[i]) << c.heading << " entry " << i;
  }
}

TEST(PlacedObjectSetup, ModelSphereScalesAndHullFailureKeepsTheObject) {
  ConeWorld w;
  // A model whose box is 1.2 m by 1.6 m in its plane: radius 1 m.
  ModelMaker maker("sign", 0);
  maker.SetLods({50.0f, 200.0f});
  int material = maker.AddMaterial(0, "");
  int surface = maker.AddSurface(material);
  int mapping = maker.AddMapping("plain", 0, 0, 0, 0, 0, surface, surface);
  int slot = maker.AddSlot("plain", 100, 150, 200, mapping);
  int a = maker.Point({0, -0.6f, -0.8f}), b = maker.Point({0, 0.6f, 0.8f}), c = maker.Point({0, 0.6f, -0.8f});
  maker.Triangle(0, slot, R(a), R(b), R(c), {1, 0, 0});
  Duplicator& shape = w.world->duplicators[0];
  shape.Release();
  shape.kind = DUPLICATOR_MODEL;
  shape.model = maker.Finish();
  shape.scale = 2.0f;
  PlacedObject sign(0, 0);
  sign.templateIndex = 0;
  sign.Setup();
  EXPECT_EQ(sign.MeshKind(), 2);
  EXPECT_EQ(sign.levelCount, 2);
  EXPECT_NEAR(sign.radius / 65536.0, 2.0, 1e-3);

  // A point set of four rings and an axis point has too many hull points:
  // no body, its line, still drawn.
  ResetMessageLines();
  ConeWorld v;
  PotObject* pot = v.pot();
  delete[] pot->points;
  delete[] pot->surfaces;
  pot->pointCount = 5;
  pot->points = new PotPoint[5]{{0.3f, 0}, {0.3f, 0.2f}, {0.3f, 0.4f}, {0.3f, 0.6f}, {0, 0.8f}};
  pot->surfaceCount = 4;
  pot->surfaces = new StripSurface[4]{{0, 1, 0, 1, {0, 0}}, {1, 2, 0, 1, {0, 0}}, {2, 3, 0, 1, {0, 0}},
                                      {3, 4, 0, 1, {0, 0}}};
  PlacedObject stack(0, 0);
  stack.templateIndex = 0;
  stack.Setup();
  stack.BuildBody();
  EXPECT_EQ(stack.body, nullptr);
  EXPECT_GT(stack.radius, 0);
  const MessageLine* last = nullptr;
  for (const MessageLine& line : CurrentLines)
    if (line.text[0]) last = &line;
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(last->text, "cone : No physics - More than 24 points");
  EXPECT_EQ(last->colour, &BlinkColourRed);
}

TEST(PotMeshes, TemplateAndLevelMeshes) {
  ConeWorld w;
  // Two coloured textures, the second one with alpha.
  w.world->textures.count = 2;
  w.world->textures.entries = new TrackTexture[2]();
  for (int t = 0; t < 2; ++t) {
    TrackTexture& texture = w.world->textures.entries[t];
    texture.paletteCount = 1;
    texture.palette = new Colour[1]{{200, 120, 40, 0}};
    // One column, one row: both triangles of each cell.
    texture.breakpointCount = 1;
    texture.breakpoints = new int32_t[1]{65536};
    texture.paletteRows = 1;
    texture.cells = new uint8_t[4]{0, 0, 255, 255};
  }
  for (int k = 0; k < w.pot()->surfaceCount; ++k) w.pot()->surfaces[k].meshValues[0] = LANE_TWO_TRIANGLES;
  w.pot()->segments = 14;
  PlacedObject cone(0, 0);
  cone.templateIndex = 0;
  cone.Setup();
  for (int level = 0; level < cone.levelCount; ++level) {
    cone.BuildLod(level, 0);
    ASSERT_NE(cone.built, nullptr);
    ASSERT_EQ(cone.built->TypeId(), 2);
    const LitMesh* mesh = static_cast<const LitMesh*>(cone.built);
    // Every sector gives the same triangles: a disc and a cone.
    EXPECT_GT(mesh->triangleCount, 0u) << level;
    EXPECT_EQ(mesh->triangleCount % (uint32_t)cone.levels[level].segments, 0u) << level;
    EXPECT_EQ(mesh->farLimit, RoundToInt(cone.levels[level].switchDistance * 1.05));
    EXPECT_EQ(mesh->nearLimit, level ? RoundToInt(cone.levels[level - 1].switchDistance * 0.95) : 0);
  }
  EXPECT_EQ(cone.alpha, 0);
  cone.ReleaseDrawable();
  EXPECT_EQ(cone.built, nullptr);
  // A surface on the alpha texture sets the alpha byte.
  w.pot()->surfaces[1].texture = 1;
  w.world->textures.entries[1].alpha = 1;
  cone.BuildLod(0, 0);
  EXPECT_EQ(cone.alpha, 1);

  // The template's own mesh: n sectors, the last joined back to ring 0, so
  // no vertex lies past the first ring's places once round.
  MeshObject mesh;
  LodLevel level;
  level.segments = 8;
  level.detail = 1;
  PotObject::BuildTemplateMesh(w.pot(), &mesh, level, 1.0f);
  EXPECT_GT(mesh.triangleCount, 0u);
  EXPECT_EQ(mesh.triangleCount % 8, 0u);
  mesh.FreeArrays();
}

// A cone on flat ground in a world with the physics list: a sliding box
// knocks it awake; it is displaced and leaves the grid, settles where it
// lies (back in the grid, still displaced), retires at the 8th once-a-second
// count after the hit, comes back only once the listed box is 100 m away in
// x or y, and clearing the movables takes its body. The start marker beside
// it, on the same template, never gets a body.
TEST(PlacedObjectLifecycle, KnockedSettledRetiredReturnedCleared) {
  BuildTrigTables();
  ResetIdentityFrame();
  PlacedObject* marker = MakeCone(20.0f, 0.0f);
  marker->flags = PLACED_MARKER;
  TrackObject* objects[3] = {new FlatGround(300.0f, 0.0f), MakeCone(0.0f, 0.0f), marker};
  PlacedObject* cone = static_cast<PlacedObject*>(objects[1]);
  World* world = MakeWorld(300.0f, 3, objects);
  CurrentWorld = world;
  world->BuildMapSquares();
  world->BuildMovableObjects();
  ASSERT_NE(cone->body, nullptr);
  EXPECT_EQ(marker->body, nullptr);
  EXPECT_EQ(marker->displaced, 1);
  const FixedVector place = cone->body->position;
  auto inGrid = [&] {
    for (GridEntry* cell : world->cells)
      for (GridEntry* e = cell; e; e = e->next)
        if (e->object == cone) return true;
    return false;
  };
  EXPECT_TRUE(inGrid());

  PhysicsObject box;
  MakeBoxHull(&box, 0.5f, 0.5f, 0.5f);
  box.InitBase(1, 1, nullptr);
  box.stiffness = 20000.0f;
  box.friction = 0.8f;
  box.damping = 300.0f;
  PlaceBody(&box, 5.0f, Metres(0.0f, -3.0f, 0.5f));
  RaceSession session = {};
  CurrentRaceSession = &session;
  PhysicsList list;
  PhysicsList::MakeCurrent(&list);
  PhysicsList::Add(&list, &box);

  uint32_t clock = 0, hit = 0, settled = 0, retired = 0;
  bool drawnWhileDisplaced = false;
  while (clock < 3000 && !retired) {
    session.stepClock = ++clock;
    if (!hit) box.velocity = {0.0f, 4.0f, 0.0f};   // pushed until it strikes
    PhysicsList::Step(&list, 0);
    if (!hit && cone->displaced) {
      hit = clock;
      EXPECT_EQ(cone->body->awake, 1);
      EXPECT_FALSE(inGrid());
    }
    if (hit && !settled && !cone->body->awake) {
      settled = clock;
      EXPECT_TRUE(inGrid());
      EXPECT_EQ(cone->displaced, 1);
    }
    if (cone->retired) retired = clock;
    drawnWhileDisplaced |= cone->displaced && !cone->retired;
  }
  ASSERT_NE(hit, 0u);
  ASSERT_NE(settled, 0u);
  ASSERT_NE(retired, 0u);
  EXPECT_TRUE(drawnWhileDisplaced);
  EXPECT_GT(retired - hit, 700u);
  EXPECT_LE(retired - hit, 800u);
  EXPECT_GT(FixedToMetres(cone->body->position.y), 0.2f);   // knocked off its place
  EXPECT_EQ(PhysicsList::Find(&list, cone->body), -1);
  EXPECT_FALSE(inGrid());

  // The box slides on, kept awake: within 100 m in both x and y the cone
  // stays away; once 100 m off in y it is back at its place.
  struct Check {
    float x, y;
    bool back;
  } checks[] = {{99.0f, 99.0f, false}, {0.0f, 100.0f, true}};
  for (const Check& c : checks) {
    PlaceBody(&box, 5.0f, Metres(c.x, c.y, 0.5f));
    box.awake = 1;
    if (PhysicsList::Find(&list, &box) < 0) PhysicsList::Add(&list, &box);
    for (int i = 0; i < 100; ++i) {
      box.velocity = {1.0f, 0.0f, 0.0f};
      session.stepClock = ++clock;
      PhysicsList::Step(&list, 0);
    }
    EXPECT_EQ(cone->retired, c.back ? 0 : 1) << c.x << " " << c.y;
  }
  EXPECT_EQ(cone->displaced, 0);
  EXPECT_EQ(cone->body->position.x, place.x);
  EXPECT_EQ(cone->body->position.y, place.y);
  EXPECT_TRUE(inGrid());
  EXPECT_EQ(marker->body, nullptr);

  // Knocked again, then cleared.
  cone->body->touched = 1;
  cone->body->receivedLinearImpulse = {cone->body->mass * 1.0f, 0, 0};
  PhysicsList::Add(&list, cone->body);
  session.stepClock = ++clock;
  PhysicsList::Step(&list, 0);
  ASSERT_EQ(cone->displaced, 1);
  PhysicsList::Clear(&list);
  world->ClearMovableObjects();
  EXPECT_EQ(cone->displaced, 0);
  EXPECT_EQ(cone->retired, 0);
  EXPECT_EQ(cone->body, nullptr);

  PhysicsList::ClearCurrent();
  CurrentRaceSession = nullptr;
  CurrentWorld = nullptr;
  delete world;
  box.FreePoints();
}

}  // namespace
