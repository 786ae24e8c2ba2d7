// A race start gives the layout's objects their bodies where the layout put
// them: a car knocks a cone over in every race, the second one included, and
// each race finds the cone back in its place.
#include <gtest/gtest.h>

#include "race/raceview.h"
#include "race/tests/racetest.h"
#include "tools/testing/physicsbodies.h"
#include "tools/testing/racerig.h"
#include "tools/testing/testoval.h"
#include "world/placedobject.h"

namespace {

class RaceStartCones : public RaceTest {};

TEST_F(RaceStartCones, EachRaceStartsWithTheConesInPlaceAndACarMovesThem) {
  RaceRig rig(1, 1);
  World* world = rig.world();
  // A cone a few metres ahead of the grid place and one behind it, on the
  // line the car starts on: whichever way the car sets off, it meets one.
  PlacedObject* cones[2] = {MakeCone(OVAL_RADIUS, 147.0f), MakeCone(OVAL_RADIUS, 133.0f)};
  TrackObject** objects = new TrackObject*[world->objectCount + 2];
  for (int i = 0; i < world->objectCount; ++i) objects[i] = world->objects[i];
  for (PlacedObject* cone : cones) {
    cone->Setup();
    objects[world->objectCount++] = cone;
  }
  delete[] world->objects;
  world->objects = objects;

  for (int race = 0; race < 2; ++race) {
    SCOPED_TRACE("race " + std::to_string(race + 1));
    RaceView* view = rig.Create();
    ASSERT_NE(view, nullptr);
    for (PlacedObject* cone : cones) {
      ASSERT_NE(cone->body, nullptr);
      EXPECT_EQ(cone->displaced, 0);
      EXPECT_EQ(cone->body->position.x, cone->x);
      EXPECT_EQ(cone->body->position.y, cone->y);
    }
    ASSERT_EQ(world->movableCount, 2);
    auto moved = [&] {
      for (PlacedObject* cone : cones) {
        if (!cone->body) continue;
        const double dx = (cone->body->position.x - cone->x) / 65536.0;
        const double dy = (cone->body->position.y - cone->y) / 65536.0;
        if (dx * dx + dy * dy > 0.25) return true;
      }
      return false;
    };
    for (int frame = 0; frame < 3000 && !moved(); ++frame) rig.Frame(10);
    EXPECT_TRUE(moved()) << "no cone was knocked over";
    RaceView::Stop(view);
    rig.Frame(0);
    ASSERT_EQ(CurrentRaceView, nullptr);
  }
}

}  // namespace
