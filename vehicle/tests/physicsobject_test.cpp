// The rigid body: ground and face ray tests, contact forces, the touch test,
// mass properties, posts, sleep and wake.
#include "vehicle/physicsobject.h"

#include <gtest/gtest.h>

#include "core/config.h"

#include "core/texts.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "tools/testing/physicsbodies.h"
#include "tools/testing/testutil.h"
#include "vehicle/physicslist.h"
#include "vehicle/vehicleglobals.h"

namespace {

class PhysicsObjectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildTrigTables(); }
  void SetUp() override {
    ResetTranslations();
    ResetVehicleGlobals();
    ResetGameState();
  }
  void TearDown() override {
    delete CurrentWorld;
    CurrentWorld = nullptr;
  }
  // A 1 m box at rest with its base on the ground, awake, without an owner.
  static PhysicsObject* NewBox(float z = 0.5f, float density = 5.0f) {
    PhysicsObject* box = new PhysicsObject;
    MakeBoxHull(box, 0.5f, 0.5f, 0.5f);
    box->InitBase(1, 1, nullptr);
    box->stiffness = 20000.0f;
    box->friction = 0.8f;
    box->damping = 300.0f;
    PlaceBody(box, density, Metres(0, 0, z));
    return box;
  }
  static void Release(PhysicsObject* body) {
    body->FreePoints();
    delete body;
  }
  static void StepAlone(PhysicsObject* body, int steps) {
    for (int i = 0; i < steps; ++i) {
      body->CollideWithTrack(0.01f);
      body->Step(0.01f, 0);
      body->Integrate(0.01f, -9.81f);
    }
  }
  TempFolder folder;
};

// Without a world every point probes the plane z = 0: a dropped box comes to
// rest on it; a box whose centre of mass is below it finds no ground at all.
TEST_F(PhysicsObjectTest, GroundPlaneWithoutAWorld) {
  PhysicsObject* dropped = NewBox(1.5f);
  StepAlone(dropped, 300);
  EXPECT_NEAR(FixedToMetres(dropped->position.z), 0.5f, 0.01f);
  EXPECT_LT(LengthSq(dropped->velocity), 0.0004f);
  int touching = 0;
  for (int i = 0; i < dropped->pointCount; ++i) touching += dropped->points[i].touching != 0;
  EXPECT_EQ(touching, 4);
  Release(dropped);

  PhysicsObject* sunk = NewBox(-0.1f);   // centre of mass at -0.1 m
  StepAlone(sunk, 1);
  for (int i = 0; i < sunk->pointCount; ++i) EXPECT_EQ(sunk->points[i].touching, 0) << i;
  EXPECT_LT(sunk->velocity.z, -0.09f);
  Release(sunk);
}

TEST_F(PhysicsObjectTest, GroundPlaneProbeTable) {
  struct Case {
    Fixed originZ, rayZ, before;
    Fixed after;
  } cases[] = {
      {-16384, -65536, 0, 16384},   // a quarter of the way back
      {-30, -64, 0, 0},             // nearly parallel: not below -64
      {-30, -65, 0, 30247},         // just below -64: -30 / -65 in 16.16
      {0, -65536, 0, 0},            // the point is not below the plane
      {-65536, -65536, 0, 0},       // the centre-of-mass end is not above it
      {-16384, -65536, 20000, 20000},  // a larger fraction already there wins
      {-16384, -65536, 10000, 16384},
  };
  for (const Case& c : cases) {
    ProbeRay probe;
    probe.Clear();
    probe.origin = {65536, 2 * 65536, c.originZ};
    probe.ray = {0, 0, c.rayZ};
    probe.hitFraction = c.before;
    probe.TestGroundPlane();
    EXPECT_EQ(probe.hitFraction, c.after) << c.originZ << " " << c.rayZ;
    if (c.after != c.before) {
      EXPECT_EQ(probe.hitPoint.x, 65536);
      EXPECT_EQ(probe.hitPoint.z, 0);
      EXPECT_EQ(probe.hitNormal.z, 1.0f);
      EXPECT_EQ(probe.hitObject, nullptr);
    }
  }
}

// A point of another body inside this box, its ray coming from outside
// through the top face (z = 0.5, normal +z).
TEST_F(PhysicsObjectTest, RayAgainstFacesTable) {
  PhysicsObject* box = NewBox(0.0f);
  struct Case {
    const char* what;
    FixedVector origin, ray;
    Fixed before;
    Fixed fraction;   // expected afterwards
  } cases[] = {
      {"inside the top face", Metres(0.1f, -0.2f, 0.4f), Metres(0, 0, -0.5f), 0, 13108},
      {"outside every face", Metres(0.7f, 0.1f, 0.4f), Metres(0, 0, -0.5f), 0, 0},
      {"parallel: n.ray = -64", Metres(0.1f, -0.2f, 0.4999f), {0, 0, -64}, 0, 0},
      {"n.ray = -65 counts", {6554, -13107, 32767}, {0, 0, -65}, 0, FixedDiv(-1, -65)},
      {"origin outside the face's plane", Metres(0.1f, -0.2f, 0.6f), Metres(0, 0, -0.5f), 0, 0},
      {"the crossing lies beyond the ray", Metres(0.1f, -0.2f, -0.2f), Metres(0, 0, -0.5f), 0, 0},
      {"a larger fraction already there", Metres(0.1f, -0.2f, 0.4f), Metres(0, 0, -0.5f), 20000, 20000},
      {"a smaller one is replaced", Metres(0.1f, -0.2f, 0.4f), Metres(0, 0, -0.5f), 10000, 13108},
  };
  for (const Case& c : cases) {
    ProbeRay probe;
    probe.Clear();
    probe.hitFraction = c.before;
    box->RayTestFaces(c.origin, c.ray, &probe);
    EXPECT_EQ(probe.hitFraction, c.fraction) << c.what;
    if (c.fraction != c.before) {
      EXPECT_EQ(probe.hitObject, box) << c.what;
      EXPECT_EQ(probe.hitNormal.z, 1.0f) << c.what;
      EXPECT_NEAR(probe.hitPoint.z, 32768, 2) << c.what;
      EXPECT_EQ(probe.hitPoint.x, c.origin.x) << c.what;
    }
  }
  Release(box);
}

// One contact point at the body's origin under a horizontal plane at the
// depth; the anchor given as an offset from the surface point.
TEST_F(PhysicsObjectTest, ContactForceTable) {
  struct Case {
    const char* what;
    float depth, previousDepth, k, c, mu, anchorOffset;
    float normal, frictionX, anchorX;
    int sliding, state;
  } cases[] = {
      {"deepening fast: rate clamped to +4", 0.01f, 0.0f, 10000, 300, 0.8f, 0, 100 + 1200, 0, 0, 0, 1},
      {"separating fast: -4 and a pull", 0.01f, 0.02f, 10000, 300, 0.8f, 0, 100 - 1200, 0, 0, 0, 2},
      {"slow rate passes", 0.01f, 0.0095f, 10000, 300, 0.8f, 0, 100 + 300, 0, 0, 0, 1},
      {"limit squared below 0.0001: no friction", 0.000009f, 0.000009f, 1000, 0, 1.0f, 0.001f, 0.009f, 0, 0, 0, 2},
      {"spring friction below the limit", 0.01f, 0.01f, 10000, 0, 0.8f, 0.0001f, 100, 1.0f, 0.0001f, 0, 2},
      {"sliding anchor at the limit", 0.01f, 0.01f, 10000, 0, 0.8f, 0.1f, 100, 80.0f, 0.008f, 1, 2},
  };
  for (const Case& c : cases) {
    PhysicsObject body;
    body.InitBase(1, 1, nullptr);
    ContactPoint point;
    point.local = {0, 0, 0};
    point.Clear();
    body.points = &point;
    body.pointCount = 1;
    body.stiffness = c.k;
    body.damping = c.c;
    body.friction = c.mu;
    point.touching = 1;
    point.state = c.previousDepth > 0.0f ? CONTACT_DEEPENING : CONTACT_NONE;
    point.subStepPlanePoint = {0, 0, c.depth};
    point.subStepNormal = {0, 0, 1};
    point.subStepFriction = 1.0f;
    point.previousDepth = c.previousDepth;
    point.anchor = {c.anchorOffset, 0, c.depth};
    body.ComputeContactForces(0.0005f);
    EXPECT_NEAR(point.force.z, c.normal, std::fabs(c.normal) * 1e-4f + 1e-6f) << c.what;
    EXPECT_NEAR(point.force.x, c.frictionX, 1e-3f) << c.what;
    EXPECT_NEAR(point.anchor.x, c.anchorX, 1e-6f) << c.what;
    EXPECT_EQ(point.sliding, c.sliding) << c.what;
    EXPECT_EQ(point.state, c.state) << c.what;
    EXPECT_EQ(point.previousDepth, c.depth) << c.what;
    body.DetachPoints();
  }
}

TEST_F(PhysicsObjectTest, ContactAgainstABodyTakesTheSofterValuesAndPushesIt) {
  PhysicsObject body, other;
  body.InitBase(1, 1, nullptr);
  other.InitBase(1, 1, nullptr);
  body.stiffness = 10000;
  body.damping = 300;
  other.stiffness = 5000;
  other.damping = 400;
  body.friction = other.friction = 0.0f;
  ContactPoint point;
  point.local = {0, 0, 0};
  point.Clear();
  body.points = &point;
  body.pointCount = 1;
  point.touching = 1;
  point.probe.hitObject = &other;
  point.probe.origin = Metres(1, 0, 0);
  other.predictedPosition = Metres(0, 0, 0);
  point.subStepPlanePoint = {0, 0, 0.01f};
  point.subStepNormal = {0, 0, 1};
  point.previousDepth = 0.01f;
  body.ComputeContactForces(0.0005f);
  EXPECT_FLOAT_EQ(point.force.z, 5000 * 0.01f);   // the smaller k; no rate
  EXPECT_FLOAT_EQ(other.receivedLinearImpulse.z, -0.0005f * 50.0f);
  // (h force) x r with r = (1, 0, 0): about -y.
  EXPECT_FLOAT_EQ(other.receivedAngularImpulse.y, 0.0005f * 50.0f);
  body.DetachPoints();
}

// A point with no plane all step keeps its anchor through the sub-steps
// that others follow and takes the point's place at the last, as it would
// have by following at every sub-step; a point with a plane follows at each.
TEST_F(PhysicsObjectTest, AnchorsWithoutAPlaneAreSetAtTheLastSubStep) {
  PhysicsObject body;
  body.InitBase(1, 1, nullptr);
  ContactPoint points[2];
  for (ContactPoint& p : points) {
    p.local = {0.25f, 0, 0};
    p.Clear();
    p.anchor = {9, 9, 9};
    p.force = {1, 2, 3};
    p.state = CONTACT_HELD;
    p.subStepPlanePoint = {0, 0, 0.4f};   // below the point: no depth
    p.subStepNormal = {0, 0, 1};
  }
  points[1].touching = 1;
  body.points = points;
  body.pointCount = 2;
  body.stepDisplacement = {0, 0, 0.5f};
  body.ComputeContactForces(0.0005f, 0);
  for (const ContactPoint& p : points) {
    EXPECT_EQ(p.state, CONTACT_NONE);
    EXPECT_EQ(p.force.z, 0.0f);
    EXPECT_EQ(p.previousDepth, 0.0f);
  }
  EXPECT_EQ(points[0].anchor.x, 9.0f);
  EXPECT_EQ(points[1].anchor.x, 0.25f);
  body.stepDisplacement = {0, 0, 0.75f};
  body.ComputeContactForces(0.0005f, 1);
  EXPECT_EQ(points[0].anchor.x, 0.25f);
  EXPECT_EQ(points[0].anchor.z, 0.75f);
  EXPECT_EQ(points[1].anchor.z, 0.75f);
  body.DetachPoints();
}

// Depth that comes and goes: the point with no plane lets its anchor follow.
TEST_F(PhysicsObjectTest, PointWithoutContactHasNoForceAndItsAnchorFollows) {
  PhysicsObject body;
  body.InitBase(1, 1, nullptr);
  ContactPoint point;
  point.local = {0.25f, 0, 0};
  point.Clear();
  body.points = &point;
  body.pointCount = 1;
  body.stepDisplacement = {0, 0, 0.5f};
  point.force = {1, 2, 3};
  point.state = CONTACT_HELD;
  point.touching = 1;
  point.subStepPlanePoint = {0, 0, 0.4f};   // below the point: no depth
  point.subStepNormal = {0, 0, 1};
  body.ComputeContactForces(0.0005f);
  EXPECT_EQ(point.state, CONTACT_NONE);
  EXPECT_EQ(point.force.z, 0.0f);
  EXPECT_EQ(point.anchor.x, 0.25f);
  EXPECT_EQ(point.anchor.z, 0.5f);
  body.DetachPoints();
}

// The touch test looks at the plan box only; the extents box always holds
// the local origin.
TEST_F(PhysicsObjectTest, MayTouchIgnoresHeightAndTheBoxHoldsTheOrigin) {
  PhysicsObject* box = NewBox(0.0f);
  PhysicsObject* other = NewBox(0.0f);
  struct Case {
    FixedVector otherAt;
    int expected;
  } cases[] = {
      {Metres(0.2f, 0.2f, 40.0f), 1},   // high above: height is not tested
      {Metres(3.0f, 0.0f, 0.0f), 0},    // wholly beyond the largest x
      {Metres(0.9f, 0.0f, 0.0f), 1},    // its near corners reach inside
      {Metres(1.2f, 0.0f, 0.0f), 0},    // every corner beyond the largest x
      {Metres(0.0f, -1.01f, 0.0f), 0},  // just beyond the smallest y
  };
  for (const Case& c : cases) {
    PlaceBody(other, 5.0f, c.otherAt);
    EXPECT_EQ(box->MayTouch(other), c.expected) << c.otherAt.x << " " << c.otherAt.y;
  }
  Release(other);

  // Points all at positive x: the box still reaches back to x = 0.
  PhysicsObject shifted;
  ContactPoint corners[2];
  corners[0].local = {1.0f, -0.5f, 0};
  corners[1].local = {2.0f, 0.5f, 0};
  shifted.points = corners;
  shifted.pointCount = 2;
  shifted.ComputeExtents();
  EXPECT_EQ(shifted.minX, 0.0f);
  EXPECT_EQ(shifted.maxX, 2.0f);
  PhysicsObject probe;   // a body of no points: only its centre counts
  shifted.predictedPosition = Metres(0, 0, 0);
  probe.predictedPosition = Metres(0.5f, 0, 0);
  EXPECT_EQ(shifted.MayTouch(&probe), 1);
  probe.predictedPosition = Metres(-0.5f, 0, 0);
  EXPECT_EQ(shifted.MayTouch(&probe), 0);
  shifted.DetachPoints();
  Release(box);
}

TEST_F(PhysicsObjectTest, MassPropertiesOfAShellAndBodiesThatCannotBe) {
  PhysicsObject* cube = NewBox(0.0f, 5.0f);
  EXPECT_FLOAT_EQ(cube->mass, 30.0f);               // 6 square metres x 5
  EXPECT_NEAR(cube->inertia.m[0], 5.0f * 30.0f / 18.0f, 1e-4f);  // 5 m a^2 / 18
  EXPECT_NEAR(cube->inertia.m[1], 0.0f, 1e-5f);
  EXPECT_NEAR(cube->inverseInertia.m[4], 18.0f / 150.0f, 1e-5f);
  EXPECT_NEAR(cube->boundingRadius, 0.8660254f, 1e-6f);
  EXPECT_EQ(cube->ComputeMassProperties(0.0f), 0);   // no density, no mass
  Release(cube);

  // Off-centre: the centre of mass follows the shell.
  PhysicsObject* offset = NewBox(0.0f);
  for (int i = 0; i < offset->pointCount; ++i) offset->points[i].local.x += 2.0f;
  ASSERT_EQ(offset->ComputeMassProperties(5.0f), 1);
  EXPECT_NEAR(offset->centreOfMass.x, 2.0f, 1e-5f);
  EXPECT_NEAR(offset->inertia.m[0], 5.0f * 30.0f / 18.0f, 1e-3f);   // about the centre of mass
  Release(offset);

  // A hull squashed onto a line has no inertia about it.
  PhysicsObject* line = NewBox(0.0f);
  for (int i = 0; i < line->pointCount; ++i) line->points[i].local.y = line->points[i].local.z = 0.0f;
  EXPECT_EQ(line->ComputeMassProperties(5.0f), 0);
  // Nearly a line: rounding noise must not pass for inertia either.
  for (int i = 0; i < line->pointCount; ++i) {
    line->points[i].local.y = (i & 2) ? 1e-5f : -1e-5f;
    line->points[i].local.z = (i & 4) ? 1e-5f : -1e-5f;
  }
  EXPECT_EQ(line->ComputeMassProperties(5.0f), 0);
  Release(line);
}

// A post (an object with a probe reach) pushes a body out sideways.
TEST_F(PhysicsObjectTest, PostPushesTheBodyAway) {
  TrackObject* post = new TrackObject;
  post->x = 0;
  post->y = MetresToFixed(0.05f);
  post->probeReach = 20;   // 0.2 m
  CurrentWorld = MakeWorld(100.0f, 1, &post);
  CurrentWorld->BuildMapSquares();
  PhysicsObject* box = NewBox(0.5f);
  PlaceBody(box, 5.0f, Metres(0.6f, 0.0f, 0.5f));   // its face 0.1 m from the post's middle
  box->velocity = {-1.0f, 0.0f, 0.0f};
  box->CollideWithTrack(0.01f);
  EXPECT_GT(box->velocity.x, -0.9f);   // pushed out along the line from the post
  EXPECT_LT(box->velocity.y, 0.0f);
  EXPECT_GT(box->velocity.y, -0.05f);
  // Far from the post nothing happens.
  PlaceBody(box, 5.0f, Metres(5.0f, 0.0f, 0.5f));
  box->velocity = {-1.0f, 0.0f, 0.0f};
  box->CollideWithTrack(0.01f);
  EXPECT_EQ(box->velocity.x, -1.0f);
  Release(box);
}

// Three or more wall points in one step spoil a timed hot lap; two do not.
TEST_F(PhysicsObjectTest, WallPointsInvalidateAHotLap) {
  Config.logMessages = 1;  // its message lines reach deb.log
  TrackTexture wall = {};
  wall.surface[0] = 6;
  for (int walls : {2, 3}) {
    RaceSession session = {};
    session.timesHotLaps = 1;
    session.hotLapValidity = HOT_LAP_VALID;
    CurrentRaceSession = &session;
    PhysicsObject* box = NewBox(0.5f);
    for (int i = 0; i < walls; ++i) {
      box->points[i].probe.hitFraction = 1000;
      box->points[i].probe.hitSurface = &wall;
    }
    box->UpdateContacts();
    EXPECT_EQ(session.hotLapValidity, walls == 3 ? HOT_LAP_INVALID : HOT_LAP_VALID) << walls;
    EXPECT_EQ(box->points[0].touching, 1);
    Release(box);
  }
  EXPECT_NE(ReadTextFile(folder.path() + "/deb.log").find("Hot lap invalid (wall)\r\n"), std::string::npos);
  CurrentRaceSession = nullptr;
}

TEST_F(PhysicsObjectTest, SoftSurfaceTouchingIsTwo) {
  TrackTexture soft = {};
  soft.surface[0] = 4;
  soft.surface[1] = SURFACE_SOFT;
  PhysicsObject* box = NewBox(0.5f);
  box->points[0].probe.hitFraction = 1000;
  box->points[0].probe.hitSurface = &soft;
  box->points[1].probe.hitFraction = 1000;   // the ground plane: no surface
  box->UpdateContacts();
  EXPECT_EQ(box->points[0].touching, 2);
  EXPECT_EQ(box->points[1].touching, 1);
  EXPECT_EQ(box->points[2].touching, 0);
  Release(box);
}

// An owned body dropped awake settles, goes to sleep, enters the grid once
// and keeps no velocity.
TEST_F(PhysicsObjectTest, OwnedBodySettlesSleepsAndEntersTheGridOnce) {
  CurrentWorld = MakeWorld(100.0f, 0, nullptr);
  World* world = CurrentWorld;
  world->poolSize = 16;
  world->pool = new GridEntry[16]();
  PlacedObject owner(0, 0);
  PhysicsObject* box = NewBox(1.0f);
  box->owner = &owner;
  owner.body = box;
  PhysicsList list;
  PhysicsList::Add(&list, box);
  PhysicsList::MakeCurrent(&list);
  int steps = 0;
  while (list.count == 1 && steps < 1000) {
    PhysicsList::Step(&list, 0);
    ++steps;
  }
  EXPECT_LT(steps, 1000);
  EXPECT_EQ(box->awake, 0);
  EXPECT_EQ(box->velocity.z, 0.0f);
  EXPECT_NEAR(FixedToMetres(box->position.z), 0.5f, 0.01f);
  auto entries = [&] {
    int n = 0;
    for (GridEntry* cell : world->cells)
      for (GridEntry* e = cell; e; e = e->next) n += e->object == &owner;
    return n;
  };
  int c0, c1, r0, r1;
  ASSERT_TRUE(world->GridCellRange(&c0, &c1, &r0, &r1, box->position.x, box->position.y,
                                   MetresToFixed(box->boundingRadius)));
  EXPECT_EQ(entries(), (c1 - c0 + 1) * (r1 - r0 + 1));
  // Asleep and off the list, it is found again by the broad phase of a list
  // with another body near it, and stays asleep and in the grid once.
  PhysicsObject* visitor = NewBox(0.5f);
  PlaceBody(visitor, 5.0f, Metres(1.5f, 0, 0.5f));
  PhysicsList::Add(&list, visitor);
  PhysicsList::Step(&list, 0);
  EXPECT_EQ(box->awake, 0);
  EXPECT_EQ(entries(), (c1 - c0 + 1) * (r1 - r0 + 1));
  EXPECT_EQ(owner.displaced, 0);
  Release(visitor);
  PhysicsList::ClearCurrent();
  owner.ReleaseBody();
}

// Slow but touching nothing (the top of a bounce): an owned body stays awake.
TEST_F(PhysicsObjectTest, SlowBodyInTheAirDoesNotSleep) {
  PlacedObject owner(0, 0);
  PhysicsObject* box = NewBox(3.0f);
  box->owner = &owner;
  owner.body = box;
  box->CollideWithTrack(0.01f);
  box->Step(0.01f, 0);
  box->Integrate(0.01f, 0.0f);
  EXPECT_EQ(box->awake, 1);
  owner.ReleaseBody();
}

// A sleeping body that a moving one touched evaluates its forces for the
// step without moving; a push hard enough wakes it and displaces its owner.
TEST_F(PhysicsObjectTest, TouchedSleeperFeelsForcesWithoutMoving) {
  CurrentWorld = MakeWorld(100.0f, 0, nullptr);
  CurrentWorld->poolSize = 16;
  CurrentWorld->pool = new GridEntry[16]();
  for (float push : {0.001f, 0.2f}) {
    PlacedObject owner(0, 0);
    PhysicsObject* box = NewBox(0.5f);
    box->awake = 0;
    box->owner = &owner;
    owner.body = box;
    CurrentWorld->GridInsert(&owner);
    FixedVector before = box->position;
    // One point pressed sideways into a plane by the toucher.
    ContactPoint& p = box->points[0];
    p.touching = 1;
    p.state = CONTACT_HELD;
    p.planePoint = p.previousPlanePoint = p.local + Vec3{-push, 0, 0};
    p.normal = p.previousNormal = {-1, 0, 0};
    p.previousDepth = push;
    p.frictionFactor = p.previousFriction = 1.0f;
    box->touched = 1;
    box->Integrate(0.01f, 0.0f);
    EXPECT_EQ(box->position.x, before.x) << push;
    EXPECT_EQ(box->position.z, before.z) << push;
    EXPECT_LT(box->forceSum.x, 0.0f) << push;
    if (push < 0.01f) {
      EXPECT_EQ(box->awake, 0);
      EXPECT_EQ(box->velocity.x, 0.0f);
      EXPECT_EQ(owner.displaced, 0);
      CurrentWorld->GridRemove(&owner);
    } else {
      EXPECT_EQ(box->awake, 1);
      EXPECT_LT(box->velocity.x, -0.02f);
      EXPECT_EQ(owner.displaced, 1);
    }
    for (GridEntry* cell : CurrentWorld->cells) EXPECT_EQ(cell, nullptr);
    owner.ReleaseBody();
  }
}

}  // namespace
