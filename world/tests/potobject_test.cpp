/*
 * Tests how a pot's profile becomes the collision hull of a PhysicsObject. Each test fills a pot
 * with profile points and the surfaces joining them, has BuildHull write into a fresh body, then
 * reads the body's points and faces. The first test pins the counts and the refusal messages, the
 * second the direction of the faces and the scaled height. The hull's points are released through
 * the body after each case.
 */
#include "world/potobject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/testing/physicsbodies.h"

namespace {

struct Profile {
  std::vector<PotPoint> points;
  std::vector<StripSurface> surfaces;
};

// Fills a pot with the profile; every surface solid unless told otherwise.
void Fill(PotObject* pot, const Profile& p) {
  pot->pointCount = (int)p.points.size();
  // Both arrays are replaced without freeing what was there, so the pot passed in must not hold
  // any yet.
  pot->points = new PotPoint[p.points.size()];
  for (size_t i = 0; i < p.points.size(); ++i) pot->points[i] = p.points[i];
  pot->surfaceCount = (int)p.surfaces.size();
  pot->surfaces = new StripSurface[p.surfaces.size()];
  for (size_t i = 0; i < p.surfaces.size(); ++i) pot->surfaces[i] = p.surfaces[i];
}

// The fourth value is the solid flag; the "nothing solid" case spells out its surface by hand to
// set it to 0.
StripSurface Solid(int a, int b) { return {a, b, 0, 1, {0, 0}}; }

// A ring counts six points and an axis point one; a band gives twelve triangles and a cone six.
// Four rings and an axis point make 25 points but exactly 42 triangles, so only the point limit
// trips. Four bands make 30 points and 48 triangles, and the triangle message is the one expected.
TEST(PotHull, CountsAndRefusals) {
  struct Case {
    const char* what;
    Profile profile;
    const char* result;   // null: built
    int points, triangles;
  } cases[] = {
      {"a closed band of two rings", {{{0.3f, 0}, {0.3f, 0.5f}}, {Solid(0, 1)}}, nullptr, 12, 12},
      {"a cone from a ring to the axis", {{{0.3f, 0}, {0, 0.5f}}, {Solid(0, 1)}}, nullptr, 7, 6},
      {"four rings and an axis point",
       {{{0.3f, 0}, {0.3f, 0.2f}, {0.3f, 0.4f}, {0.3f, 0.6f}, {0, 0.8f}},
        {Solid(0, 1), Solid(1, 2), Solid(2, 3), Solid(3, 4)}},
       ": No physics - More than 24 points", 0, 0},
      {"four bands",
       {{{0.3f, 0}, {0.3f, 0.2f}, {0.3f, 0.4f}, {0.3f, 0.6f}, {0.3f, 0.8f}},
        {Solid(0, 1), Solid(1, 2), Solid(2, 3), Solid(3, 4)}},
       ": No physics - More than 42 triangles", 0, 0},
      {"axis to axis, alone", {{{0, 0}, {0, 0.5f}}, {Solid(0, 1)}}, ": No Physics - Unusable surface found", 0, 0},
      {"a point outside the profile", {{{0.3f, 0}}, {Solid(0, 3)}}, ": No Physics - Unusable surface found", 0, 0},
      {"nothing solid", {{{0.3f, 0}, {0.3f, 0.5f}}, {{0, 1, 0, 0, {0, 0}}}}, ": No physics - No triangles", 0, 0},
  };
  for (const Case& c : cases) {
    PotObject pot;
    Fill(&pot, c.profile);
    PhysicsObject body;
    const char* result = PotObject::BuildHull(&pot, &body, 1.0f);
    // Null means success and cannot initialise a std::string, so both sides map it to "built".
    EXPECT_EQ(std::string(result ? result : "built"), std::string(c.result ? c.result : "built")) << c.what;
    // A refused hull must leave both counts at zero.
    EXPECT_EQ(body.pointCount, c.points) << c.what;
    EXPECT_EQ(body.faceCount, c.triangles) << c.what;
    body.FreePoints();
  }
}

// Profiles listed from the top down, round the outside, give hulls whose
// every face looks outward, as their drawn meshes do: the traffic cone of
// the tests (scaled) and a closed tin of lid, band and bottom. Each face's
// corners are points of the same body.
TEST(PotHull, TopDownProfilesFaceOutward) {
  // Lid, band and bottom share their rings: 1 + 6 + 6 + 1 = 14 points and 6 + 12 + 6 = 24
  // triangles.
  Profile tin = {{{0, 1.0f}, {0.3f, 1.0f}, {0.3f, 0}, {0, 0}}, {Solid(0, 1), Solid(1, 2), Solid(2, 3)}};
  struct Case {
    const char* what;
    PotObject* pot;
    float scale, top;
    int points, triangles;
  } cases[] = {{"cone", MakeConePot(), 2.0f, 1.0f, 8, 12}, {"tin", new PotObject, 1.0f, 1.0f, 14, 24}};
  Fill(cases[1].pot, tin);
  for (const Case& c : cases) {
    PhysicsObject body;
    ASSERT_EQ(PotObject::BuildHull(c.pot, &body, c.scale), nullptr) << c.what;
    ASSERT_EQ(body.faceCount, c.triangles) << c.what;
    // Must hold before the average below, which divides by the point count.
    ASSERT_EQ(body.pointCount, c.points) << c.what;
    Vec3 middle = {0, 0, 0};
    for (int i = 0; i < body.pointCount; ++i) middle += body.points[i].local * (1.0f / body.pointCount);
    for (int f = 0; f < body.faceCount; ++f) {
      const HullFace& face = body.faces[f];
      Vec3 centroid = (face.vertex[0]->local + face.vertex[1]->local + face.vertex[2]->local) * (1.0f / 3.0f);
      // The mean of the points lies inside a convex hull, so an outward normal has a positive
      // component along the line from it to the face. For the tin the mean height is 0.5, so a lid
      // face at 1.0 must point up.
      EXPECT_GT(Dot(face.localNormal, centroid - middle), 0.0f) << c.what << " face " << f;
      for (ContactPoint* v : face.vertex) EXPECT_TRUE(v >= body.points && v < body.points + body.pointCount);
    }
    float top = 0;
    for (int i = 0; i < body.pointCount; ++i) top = fmaxf(top, body.points[i].local.z);
    EXPECT_FLOAT_EQ(top, c.top) << c.what;
    body.FreePoints();
    delete c.pot;
  }
}

}  // namespace
