// The world templates of the tracks: the objects a layout places (cone,
// tyre, chalk line), the start-light gantry, barriers, signs, the
// grandstand, pit boxes and garages, the windsock and flag poles.
//
// How to use: SetTrackTemplates(world) makes the world's template list the
// whole table, template i being TrackTemplateId i (PlacedObject::templateIndex
// and WindModelObject::templateIndex take these numbers); MakeTrackTemplate
// fills one template alone. The point-set templates (cone, tyre) name the
// texture entries of tracksurfaces.h, so the world's texture list must be
// SetTrackTextures' table. Models stand on their origin (z 0 the ground),
// mirrored about x = 0; at heading 0 their front faces -y:
// - the gantry's posts stand GANTRY_HALF_SPAN either side of its middle and
//   its lamps face -y: place it over the road with the heading that turns +y
//   into the driving direction, with flags PLACED_START_LIGHT; its colour
//   slots "l_red1", "l_red2", "l_red3", "l_green" are the lamps the race
//   start drives;
// - the pit box is a painted 3 x 6 m outline (long along y), with the pit
//   flag: place one within 2.5 m of each pit position marker; a garage's
//   open door faces -y;
// - signs and the chevron board show their pictures toward -y;
// - the chalk line is 2 m along x; the barrier 2 m along x, 0.6 deep.
#pragma once

struct Duplicator;
class World;

enum TrackTemplateId {
  TEMPLATE_CONE,          // point set, body, layout byte
  TEMPLATE_TYRE,          // point set, body, layout byte
  TEMPLATE_CHALK,         // flat model, no body, layout byte
  TEMPLATE_START_LIGHTS,  // the gantry
  TEMPLATE_BARRIER,       // a concrete block with a body that does not test other bodies
  TEMPLATE_SIGN,          // an advertising board on two posts
  TEMPLATE_CHEVRON,       // a corner board, alpha tested
  TEMPLATE_GRANDSTAND,    // 24 m long, its seats rising toward +y
  TEMPLATE_PIT_BOX,       // the pit-stop place, pit flag
  TEMPLATE_GARAGE,        // a pit garage 5 m wide, its open door toward -y
  TEMPLATE_WINDSOCK,      // the sock is a sub-part that turns with the wind
  TEMPLATE_FLAG_POLE,     // a 6 m pole for a soft-body flag at its top
  TRACK_TEMPLATE_COUNT
};

// Template flag bytes: the first carries the pit flag, the second is the
// physics byte, the third the layout byte.
constexpr int TEMPLATE_PIT_FLAG = 1;
constexpr float FLAG_POLE_HEIGHT = 6.0f;   // metres: where the flag hangs
constexpr float GANTRY_HALF_SPAN = 8.5f;   // metres from the gantry's middle to the inner face of a post

// Fills the template of the id (any earlier template of *d released).
void MakeTrackTemplate(Duplicator* d, int id);
// The world's template list becomes the table.
void SetTrackTemplates(World* world);
