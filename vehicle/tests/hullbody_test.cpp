// A body model's collision hull handed to a physics object: closed, wound
// outward, and carrying the body to rest on the ground through the physics
// list.
#include <gtest/gtest.h>

#include "core/texts.h"
#include "graphics/objectmodel.h"
#include "vehicle/physicshull.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/physicsbodies.h"
#include "tools/testing/testutil.h"
#include "vehicle/physicslist.h"
#include "vehicle/vehicleglobals.h"

namespace {

struct NodeFree {
  void operator()(ObjectNode* node) const {
    FreeObjectModel(node);
    delete node;
  }
};

class HullBodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildTrigTables();
    ResetTranslations();
    ResetVehicleGlobals();
    ResetGameState();
  }
  void TearDown() override { PhysicsList::ClearCurrent(); }
  TempFolder folder;
};

TEST_F(HullBodyTest, BodyModelsGiveClosedOutwardHulls) {
  for (int i = 0;; ++i) {
    std::unique_ptr<ObjectNode, NodeFree> model(MakeBodyModel(i));
    if (!model) break;
    SCOPED_TRACE(i);
    PhysicsObject body;
    MakeBoxHull(&body, 1, 1, 1);   // replaced, and freed by the hand-over
    ASSERT_STREQ(BuildPhysicsHull(model.get(), &body, 2.0f, 0xFFFFFFFFu), ": OK");
    ASSERT_GT(body.faceCount, 3);
    ASSERT_LE(body.pointCount, 24);
    // Outward faces enclose a positive volume; every face's normal is the
    // unit normal of its corners taken counter-clockwise.
    double volume = 0;
    for (int f = 0; f < body.faceCount; ++f) {
      const HullFace& face = body.faces[f];
      Vec3 a = face.vertex[0]->local, b = face.vertex[1]->local, c = face.vertex[2]->local;
      for (int k = 0; k < 3; ++k) ASSERT_TRUE(face.vertex[k] >= body.points && face.vertex[k] < body.points + body.pointCount);
      Vec3 n = Cross(b - a, c - a);
      float l = Length(n);
      EXPECT_NEAR(face.localNormal.x, n.x / l, 1e-3f);
      EXPECT_NEAR(face.localNormal.z, n.z / l, 1e-3f);
      volume += Dot(a, Cross(b, c)) / 6.0;
    }
    EXPECT_GT(volume, 0.5);
    // The contact points are cleared apart from their place.
    EXPECT_EQ(body.points[0].state, 0);
    EXPECT_EQ(body.points[0].touching, 0);
    body.FreePoints();
  }
}

TEST_F(HullBodyTest, ABodyModelComesToRestOnTheGround) {
  std::unique_ptr<ObjectNode, NodeFree> model(MakeBodyModel(0));
  ASSERT_TRUE(model);
  PhysicsObject* body = new PhysicsObject;
  ASSERT_STREQ(BuildPhysicsHull(model.get(), body, 1.0f, 0xFFFFFFFFu), ": OK");
  body->InitBase(1, 1, nullptr);
  body->stiffness = 100000.0f;
  body->friction = 1.0f;
  body->damping = 10000.0f;
  float lowest = 1e9f;
  for (int p = 0; p < body->pointCount; ++p) lowest = std::min(lowest, body->points[p].local.z);
  PlaceBody(body, 33.0f, Metres(0, 0, 0.3f - lowest));
  PhysicsList list;
  PhysicsList::Add(&list, body);
  PhysicsList::MakeCurrent(&list);
  for (int step = 0; step < 400; ++step) PhysicsList::Step(&list, 0);
  Fixed settled = body->position.z;
  for (int step = 0; step < 100; ++step) PhysicsList::Step(&list, 0);
  // It fell 0.3 m and stays on its lowest points, a little pressed in.
  float restZ = FixedToMetres(body->position.z) + lowest;
  EXPECT_NEAR(restZ, 0.0f, 0.03f);
  EXPECT_LT(std::abs(FixedToMetres(body->position.z - settled)), 0.001f);
  int touching = 0;
  for (int p = 0; p < body->pointCount; ++p) touching += body->points[p].touching != 0;
  EXPECT_GE(touching, 3);
  PhysicsList::ClearCurrent();
  body->FreePoints();
  delete body;
}

}  // namespace
