#include "world/world.h"

#include <gtest/gtest.h>

#include "tools/testing/physicsbodies.h"

namespace {

TEST(WorldGrid, CellRangeOfACircle) {
  World world;
  world.gridOriginX = world.gridOriginY = MetresToFixed(-80.0f);
  world.cellWidth = world.cellHeight = MetresToFixed(10.0f);
  struct Case {
    float x, y, radius;
    int found, c0, c1, r0, r1;
  } cases[] = {
      {0.0f, 0.0f, 1.0f, 1, 7, 8, 7, 8},        // on a corner of four cells
      {-75.0f, 75.0f, 2.0f, 1, 0, 0, 15, 15},
      {-150.0f, 0.0f, 100.0f, 1, 0, 3, 0, 15},  // reaches in from outside: clamped
      {85.0f, 0.0f, 4.0f, 0, 0, 0, 0, 0},       // first column above 15
      {-85.0f, 0.0f, 4.0f, 1, 0, 0, 7, 8},      // -89 / 10 and -81 / 10 round toward zero
      {-95.0f, 0.0f, 4.0f, 0, 0, 0, 0, 0},      // the last column -1.1 is -1: outside
  };
  for (const Case& c : cases) {
    int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    int found = world.GridCellRange(&c0, &c1, &r0, &r1, MetresToFixed(c.x), MetresToFixed(c.y), MetresToFixed(c.radius));
    EXPECT_EQ(found, c.found) << c.x << " " << c.y;
    if (!found) continue;
    EXPECT_EQ(c0, c.c0) << c.x;
    EXPECT_EQ(c1, c.c1) << c.x;
    EXPECT_EQ(r0, c.r0) << c.y;
    EXPECT_EQ(r1, c.r1) << c.y;
  }
}

// Placed objects with physics get bodies at rest in the grid; markers get
// none; removing and inserting leaves no stale entries.
TEST(WorldGrid, MovableObjectsInsertAndRemove) {
  BuildTrigTables();
  PlacedObject* marker = new PlacedObject(0, 0);
  marker->flags = PLACED_MARKER;
  marker->templateIndex = 0;
  TrackObject* objects[3] = {MakeCone(0.0f, 0.0f), MakeCone(35.0f, -12.0f), marker};
  World* world = MakeWorld(100.0f, 3, objects);
  CurrentWorld = world;
  world->BuildMovableObjects();
  EXPECT_EQ(world->movableCount, 2);
  EXPECT_EQ(marker->body, nullptr);
  EXPECT_EQ(marker->displaced, 1);
  PlacedObject* cone = static_cast<PlacedObject*>(objects[0]);
  ASSERT_NE(cone->body, nullptr);
  EXPECT_EQ(cone->body->awake, 0);
  EXPECT_EQ(cone->body->owner, cone);
  auto entries = [&](PlacedObject* o) {
    int n = 0;
    for (GridEntry* cell : world->cells)
      for (GridEntry* e = cell; e; e = e->next) n += e->object == o;
    return n;
  };
  EXPECT_EQ(entries(cone), 4);   // on the corner of four cells
  world->GridRemove(cone);
  EXPECT_EQ(entries(cone), 0);
  EXPECT_EQ(entries(static_cast<PlacedObject*>(objects[1])), 1);
  world->GridInsert(cone);
  EXPECT_EQ(entries(cone), 4);
  CurrentWorld = nullptr;
  delete world;
}

}  // namespace
