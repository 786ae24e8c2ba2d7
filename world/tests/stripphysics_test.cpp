// Bodies on the kit's strip fixtures through the physics list's real step:
// resting on the flat road, sliding down the banked one, held by the wall.
#include <gtest/gtest.h>

#include <vector>

#include "tools/testing/physicsbodies.h"
#include "vehicle/physicslist.h"
#include "vehicle/vehicleglobals.h"
#include "world/tests/stripfixture.h"

namespace {

class StripPhysics : public ::testing::Test {
 protected:
  void SetUp() override { ResetVehicleGlobals(); }
  void TearDown() override {
    PhysicsList::ClearCurrent();
    for (PhysicsObject* body : owned) {
      body->FreePoints();
      delete body;
    }
  }
  // A 1 m box at (x, y) with its centre z metres up.
  PhysicsObject* Box(float x, float y, float z, float friction = 0.8f) {
    PhysicsObject* box = new PhysicsObject;
    MakeBoxHull(box, 0.5f, 0.5f, 0.5f);
    box->InitBase(1, 1, nullptr);
    box->stiffness = 20000.0f;
    box->friction = friction;
    box->damping = 300.0f;
    PlaceBody(box, 5.0f, Metres(x, y, z));
    owned.push_back(box);
    PhysicsList::Add(&list, box);
    return box;
  }
  void Run(int steps) {
    for (int i = 0; i < steps; ++i) PhysicsList::Step(&list, 0);
  }
  StripWorld fixtures;
  PhysicsList list;
  std::vector<PhysicsObject*> owned;
};

TEST_F(StripPhysics, ABoxDroppedOnTheFlatRoadRestsOnIt) {
  PhysicsObject* box = Box(10, 20, 3.0f);
  Run(400);
  // The road is 1 m up; the box's centre half a metre above it.
  EXPECT_NEAR(FixedToMetres(box->position.z), 1.5f, 0.03f);
  EXPECT_NEAR(FixedToMetres(box->position.x), 10.0f, 0.05f);
  EXPECT_LT(Length(box->velocity), 0.05f);
  EXPECT_EQ(box->points[0].probe.hitSurface, &fixtures.world->textures.entries[0]);
}

TEST_F(StripPhysics, ABoxOnTheBankedRoadSlidesDownIt) {
  PhysicsObject* box = Box(41, 20, 3.2f, 0.05f);
  Run(300);
  // Down the slope toward -x, and lower.
  EXPECT_LT(FixedToMetres(box->position.x), 40.0f);
  EXPECT_LT(FixedToMetres(box->position.z), 2.4f);
  // Never through the surface: the centre stays above the road under it.
  const float x = FixedToMetres(box->position.x);
  EXPECT_GT(FixedToMetres(box->position.z), 0.5f + 0.2f * (x - 35.0f) + 0.3f);
}

TEST_F(StripPhysics, ABoxThrownAtTheWallStaysOnTheRoadSide) {
  PhysicsObject* box = Box(101, 20, 1.6f);
  box->velocity = {10.0f, 0.0f, 0.0f};
  float farthest = 0.0f;
  for (int i = 0; i < 200; ++i) {
    Run(1);
    farthest = std::max(farthest, FixedToMetres(box->position.x));
  }
  EXPECT_LT(farthest, 105.0f - 0.3f);
  EXPECT_GT(farthest, 104.0f);   // it got there
  EXPECT_LT(box->velocity.x, 1.0f);
  EXPECT_GT(FixedToMetres(box->position.z), 1.3f);
}

}  // namespace
