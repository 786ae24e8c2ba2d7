// The seven tracks of the product, each a compact description for the track
// builder, and the kit's step that writes their worlds.
#include <string>

#include "net/sessionhelpers.h"
#include "tools/datakit/trackbuilder.h"
#include "tools/datakit/worldwriter.h"
#include "world/world.h"

namespace {

// x, y, radius, height, bank.
using C = CornerPoint;

// The corners are named so that the three configurations can share the very same points. GP runs
// through all 14 of them, and the other two leave the list and rejoin it later. All three end with
// t13 and t14 and begin with t1, so the closing straight along y = 0, from x = 40 to x = 900, is
// common to them.
TrackSpec Ashgrove() {
  TrackSpec t;
  t.name = "Ashgrove";
  t.halfWidth = 6.0;
  const C t1 = {900, 0, 45, 0, 0}, t2 = {910, 220, 150, 3, 0.03}, t3 = {990, 330, 70, 6, 0.02},
          t4 = {940, 470, 70, 9, 0.02}, t5 = {1030, 660, 15, 12, 0}, t6 = {760, 560, 220, 15, 0.04},
          t7 = {480, 640, 120, 10, 0.02}, t8 = {390, 650, 22, 6, 0}, t9 = {360, 610, 22, 5, 0},
          t10 = {180, 560, 160, 0, 0.03}, t11 = {10, 580, 15, -6, 0}, t12 = {150, 300, 90, -9, 0.03},
          t13 = {-60, 160, 50, -4, 0.02}, t14 = {40, 0, 40, 0, 0};
  ConfigSpec gp;
  gp.name = "GP";
  gp.corners = {t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, t13, t14};
  gp.reversible = true;
  gp.finish = 320.0;
  gp.checkpoints = {0.36, 0.68};
  ConfigSpec national;
  national.name = "National";
  // Follows GP up to t4, cuts across with two corners of its own and rejoins at t12, which makes
  // nine corners.
  national.corners = {t1, t2, t3, t4, {700, 420, 60, 6, 0.02}, {420, 360, 120, -2, 0.03}, t12, t13, t14};
  national.finish = 320.0;
  national.checkpoints = {0.4, 0.7};
  ConfigSpec club;
  club.name = "Club";
  club.corners = {t1, {910, 130, 50, 2, 0}, {520, 150, 30, 1, 0}, {300, 200, 70, -3, 0.02}, t13, t14};
  club.finish = 320.0;
  club.checkpoints = {0.45, 0.75};
  // GP has to stay first: WriteDefaultLayouts lays the AS1 cones along configs[0].
  t.configs = {gp, national, club};
  t.pit = {1, 120.0, 560.0, 50.0, 2.0, 7.0, 8.0, true};
  t.treeSeed = 11;
  return t;
}


// A tight walled club circuit, driven both ways.
TrackSpec Coldbeck() {
  TrackSpec t;
  t.name = "Coldbeck";
  t.halfWidth = 5.0;
  t.runoff = 3.0;
  t.cornerRunoff = 5.0;
  t.cornerKerb = 1.0;
  ConfigSpec c;
  c.name = "Club";
  c.corners = {{624, 0, 30, 0, 0},     {648, 192, 25, 1, 0}, {456, 240, 40, 3, 0.02},  {360, 396, 20, 4, 0},
               {144, 360, 50, 2, 0.02}, {180, 192, 35, 0, 0}, {-72, 144, 20, -2, 0}, {-48, 0, 30, 0, 0}};
  c.reversible = true;
  c.finish = 260.0;
  c.checkpoints = {0.35, 0.7};
  t.configs = {c};
  t.pit = {1, 110.0, 420.0, 45.0, 1.5, 6.0, 7.0, true};
  t.treeSeed = 23;
  return t;
}

// A fast open circuit of long straights and sweepers, with a short loop.
TrackSpec Bramwell() {
  TrackSpec t;
  t.name = "Bramwell";
  t.halfWidth = 6.5;
  t.runoff = 8.0;
  t.cornerRunoff = 20.0;
  // Both configurations start at a and finish through y and z, so they share the straight along y
  // = 0 from x = -150 to x = 1500. A change to one of these points moves both circuits.
  const C a = {1500, 0, 120, 0, 0}, y = {-100, 350, 80, 2, 0.03}, z = {-150, 0, 100, 0, 0};
  ConfigSpec full;
  full.name = "Full";
  full.corners = {a, {1700, 400, 300, 4, 0.04}, {1400, 800, 90, 8, 0.02}, {900, 700, 400, 10, 0.05},
                  {600, 900, 60, 7, 0}, {200, 700, 250, 4, 0.04}, y, z};
  full.finish = 450.0;
  full.checkpoints = {0.33, 0.66};
  ConfigSpec shortLoop;
  shortLoop.name = "Short";
  shortLoop.corners = {a, {1560, 220, 100, 2, 0.02}, {600, 300, 120, 3, 0.03}, y, z};
  shortLoop.finish = 450.0;
  shortLoop.checkpoints = {0.4, 0.7};
  t.configs = {full, shortLoop};
  t.pit = {-1, 150.0, 700.0, 60.0, 2.0, 7.0, 8.0, true};
  t.treeSeed = 5;
  return t;
}

// An airfield: an open apron with a skid pad and an autocross course on
// it, and a perimeter road round it all.
TrackSpec Tarnfield() {
  TrackSpec t;
  t.name = "Tarnfield";
  t.halfWidth = 6.0;
  t.apron = true;
  t.apronX = 0.0;
  t.apronY = 0.0;
  t.apronLength = 600.0;
  t.apronWidth = 200.0;
  t.grandstand = false;
  ConfigSpec open;
  open.name = "Open area";
  open.corners = {{250, -60, 30, 0, 0}, {250, 60, 30, 0, 0}, {-250, 60, 30, 0, 0}, {-250, -60, 30, 0, 0}};
  open.timed = false;
  open.usesPit = false;
  open.ownRoad = false;
  open.finish = 150.0;
  // The copy takes over everything set on open so far, including the cleared timed, usesPit and
  // ownRoad. A field set on open below this point would not reach the pad or the autocross.
  ConfigSpec pad = open;
  pad.name = "Skid pad";
  // Corners of radius 40 stand 80 apart at each end, so two quarter turns use up the whole short
  // side (40 + 40) and form a half circle.
  pad.corners = {{240, -40, 40, 0, 0}, {240, 40, 40, 0, 0}, {40, 40, 40, 0, 0}, {40, -40, 40, 0, 0}};
  pad.finish = 110.0;
  ConfigSpec autocross = open;
  autocross.name = "Autocross";
  // Undoes the false copied from open; usesPit and ownRoad stay false.
  autocross.timed = true;
  autocross.corners = {{260, -70, 20, 0, 0},  {250, 60, 20, 0, 0},  {100, 40, 25, 0, 0},  {0, 75, 25, 0, 0},
                       {-100, 40, 25, 0, 0}, {-260, 65, 20, 0, 0}, {-270, -70, 20, 0, 0}};
  autocross.finish = 150.0;
  autocross.checkpoints = {0.4, 0.7};
  // Starts from a fresh ConfigSpec, not from open, so it keeps the defaults for timed, usesPit and
  // ownRoad.
  ConfigSpec perimeter;
  perimeter.name = "Perimeter";
  perimeter.corners = {{420, -200, 60, 0, 0}, {440, 150, 80, 1, 0.02}, {100, 230, 120, 2, 0.02},
                       {-420, 200, 60, 1, 0}, {-420, -200, 60, 0, 0}};
  perimeter.finish = 320.0;
  perimeter.checkpoints = {0.35, 0.7};
  // The open area has to stay first, since WriteDefaultLayouts builds the TA1_autocross layout on
  // the centreline of configs[0], not on the autocross configuration.
  t.configs = {open, pad, autocross, perimeter};
  t.pit = {-1, 120.0, 560.0, 40.0, 2.0, 7.0, 8.0, false};
  t.treeSeed = 37;
  return t;
}

// Rallycross: a short circuit, mostly loose, with a tarmac start.
TrackSpec Kestrelmoor() {
  TrackSpec t;
  t.name = "Kestrelmoor";
  t.halfWidth = 6.0;
  t.runoff = 4.0;
  t.cornerRunoff = 8.0;
  t.transition = 20.0;
  ConfigSpec c;
  c.name = "Rallycross";
  c.corners = {{250, 0, 25, 0, 0},  {280, 170, 30, 2, 0}, {90, 250, 20, 4, 0},
               {-60, 160, 25, 3, 0}, {20, 80, 18, 1, 0},  {-140, 0, 22, 0, 0}};
  c.finish = 140.0;
  c.checkpoints = {0.4, 0.7};
  // One loose stretch from 200 to 1040. The corner points joined by straight lines measure about
  // 1236 round, so tarmac is left at both ends of the lap.
  c.loose = {{200.0, 1040.0}};
  t.configs = {c};
  t.pit = {1, 40.0, 200.0, 20.0, 1.5, 6.0, 7.0, false};
  t.treeSeed = 41;
  return t;
}

// A single stage over the moor: an open timed road from start to finish.
TrackSpec Moorend() {
  TrackSpec t;
  t.name = "Moorend";
  t.halfWidth = 4.5;
  t.runoff = 3.0;
  t.cornerRunoff = 6.0;
  t.cornerKerb = 0.6;
  t.grandstand = false;
  ConfigSpec c;
  c.name = "Stage";
  // The first and last points have radius 0 because they are the ends of the road and nothing
  // turns there.
  c.corners = {{0, 0, 0, 0, 0},           {500, 0, 80, 2, 0},        {750, 375, 60, 8, 0.02},
               {1125, 312, 120, 12, 0.02}, {1500, 750, 50, 18, 0},   {1875, 625, 90, 22, 0.02},
               {2250, 1000, 70, 25, 0},    {2500, 875, 0, 24, 0}};
  c.closed = false;
  c.usesPit = true;
  c.checkpoints = {0.33, 0.66};
  t.configs = {c};
  // configs holds a copy of c, so the finish has to be set on that copy; setting c.finish here
  // would change nothing. The points joined by straight lines measure about 3113, which leaves
  // some road beyond 2900.
  t.configs[0].finish = 2900.0;
  t.pit = {1, 30.0, 230.0, 20.0, 1.5, 6.0, 7.0, false};
  t.treeSeed = 53;
  return t;
}

// A banked oval and a road course in its infield.
TrackSpec Harrowdale() {
  TrackSpec t;
  t.name = "Harrowdale";
  t.halfWidth = 7.0;
  t.runoff = 6.0;
  t.cornerRunoff = 10.0;
  // Shared as the last corner of both configurations, so the road course returns to the oval's
  // first straight through the same banked turn.
  const C west = {-300, 0, 250, 0, 0.32};
  ConfigSpec oval;
  oval.name = "Oval";
  // At each end two corners of radius 250 stand 500 apart. Each quarter turn takes 250 of that
  // side, so no straight is left between them and the pair forms one half circle.
  oval.corners = {{700, 0, 250, 0, 0.32}, {700, 500, 250, 0, 0.32}, {-300, 500, 250, 0, 0.32}, west};
  oval.finish = 250.0;
  oval.checkpoints = {0.35, 0.7};
  ConfigSpec road;
  road.name = "Road course";
  road.corners = {{520, 0, 40, 0, 0},      {520, 200, 50, 1, 0},   {200, 300, 35, 2, 0}, {100, 150, 30, 1, 0},
                  {-100, 350, 40, 2, 0.02}, {-300, 350, 60, 1, 0}, west};
  road.finish = 250.0;
  road.checkpoints = {0.4, 0.7};
  t.configs = {oval, road};
  t.pit = {-1, 80.0, 420.0, 45.0, 2.0, 7.0, 8.0, true};
  t.treeSeed = 61;
  return t;
}

}  // namespace

// The index is also the track's place in TrackNames, which gives the world file its name, so the
// two orders must agree. WriteDefaultLayouts asks for 0 and 3 by number and expects Ashgrove and
// Tarnfield.
TrackSpec DefaultTrackSpec(int index) {
  switch (index) {
    case 0: return Ashgrove();
    case 1: return Bramwell();
    case 2: return Coldbeck();
    case 3: return Tarnfield();
    case 4: return Kestrelmoor();
    case 5: return Moorend();
    case 6: return Harrowdale();
    // A spec without configurations tells WriteDefaultTracks that the index has no description
    // here.
    default: return TrackSpec{};
  }
}

int WriteDefaultTracks(const std::string& dataFolder, std::string* error) {
  for (int i = 0; i < AvailableTrackCount; ++i) {
    // A new World for each track keeps one track's objects out of the next one's file.
    World world;
    TrackSpec spec = DefaultTrackSpec(i);
    // An index that DefaultTrackSpec does not describe still gets a world, built by
    // BuildDefaultTrack.
    if (spec.configs.empty()) BuildDefaultTrack(&world, i);
    else BuildTrack(&world, spec);
    if (!WriteWorldFiles(dataFolder, TrackNames[i], world, WORLD_VERSION, 0)) {
      *error = std::string("cannot write the world file of ") + TrackNames[i];
      return 0;
    }
  }
  // Reached only once every world is written; a layout that fails sets *error itself, and its
  // result becomes this function's.
  return WriteDefaultLayouts(dataFolder, error);
}
