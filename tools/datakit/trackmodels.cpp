/*
 * Builds the object templates that a track layout places by number. MakeTrackTemplate empties one
 * Duplicator, gives it plain defaults, then switches on the id to attach either a mesh or a turned
 * point-set profile, plus body values and flags where the object needs them. The mesh builders
 * share one path: they make colour or picture slots on a ModelMaker, hand the slot numbers to the
 * shape helpers, and return the ObjectNode that Finish gives. Shapes are described mostly by their
 * x > 0 half, since the model is mirrored about x = 0. SetTrackTemplates runs this for the whole
 * table.
 */
#include "tools/datakit/trackmodels.h"

#include <cstring>

#include "graphics/objectmodel.h"
#include "tools/datakit/objectmodelwriter.h"
#include "tools/datakit/trackpictures.h"
#include "tools/datakit/tracksurfaces.h"
#include "tools/datakit/worldwriter.h"
#include "world/duplicator.h"
#include "world/potobject.h"
#include "world/world.h"

namespace {

// A name field: the name cut to the field, the rest zeros.
void CopyField(char* field, const char* name, size_t size) {
  // A name that fills the whole field ends without a zero, so a reader has to stop at the field's
  // size.
  memset(field, 0, size);
  memcpy(field, name, strnlen(name, size));
}

// A slot of one colour without a picture.
int PlainSlot(ModelMaker* m, const char* name, int r, int g, int b, int flags = 0) {
  // Each call adds its own material, surface and mapping, so a builder keeps the returned slot
  // number and reuses it for all parts of that colour.
  const int material = m->AddMaterial(0, "");
  const int surface = m->AddSurface(material);
  const int mapping = m->AddMapping("plain", 0, 0, 0, 0, 0, surface, surface);
  return m->AddSlot(name, r, g, b, mapping, flags);
}

// A slot showing a picture on a face across x (u, left to right seen from
// -y) and z (v, top of the picture at zTop).
int PictureSlot(ModelMaker* m, const char* name, const char* picture, float halfWidth, float zBottom, float zTop) {
  const int material = m->AddMaterial(0, picture);
  const int surface = m->AddSurface(material);
  // The picture is stretched over exactly these extents, so the board drawn with this slot must be
  // given the same half width and heights or the picture will not fit it.
  const int mapping = m->AddMapping(name, 2, -halfWidth, halfWidth, zBottom, zTop, surface, surface);
  return m->AddSlot(name, 255, 255, 255, mapping);
}

// A box centred on the mirror plane; its -x face is the mirror of its +x
// face.
void CentredBox(ModelMaker* m, int slot, float halfX, float y0, float y1, float z0, float z1, bool bottom = false) {
  // Bit 0 of the index picks the side, bit 1 the y and bit 2 the z: corner 5 (binary 101) is +x,
  // y0, z1. Each point is given at +halfX, and L or R says which side of the mirror plane is
  // meant.
  Corner corner[8];
  for (int i = 0; i < 8; ++i) {
    const int p = m->Point({halfX, (i & 2) ? y1 : y0, (i & 4) ? z1 : z0});
    corner[i] = (i & 1) ? R(p) : L(p);
  }
  const ModelVec inside = {0, (y0 + y1) / 2, (z0 + z1) / 2};
  const int faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  for (int f = 0; f < 6; ++f) {
    // Face 1 is the -x face, which the mirror already supplies. Face 5 is the underside, drawn
    // only on request for boxes that can be seen from below, such as the gantry's beam.
    if (f == 1 || (f == 5 && !bottom)) continue;
    m->Quad(0, slot, corner[faces[f][0]], corner[faces[f][1]], corner[faces[f][2]], corner[faces[f][3]], inside);
  }
}

// A box wholly at x > 0; its twin at -x comes from the mirror.
void SideBox(ModelMaker* m, int slot, float x0, float x1, float y0, float y1, float z0, float z1) {
  Corner corner[8];
  for (int i = 0; i < 8; ++i)
    corner[i] = R(m->Point({(i & 1) ? x1 : x0, (i & 2) ? y1 : y0, (i & 4) ? z1 : z0}));
  const ModelVec inside = {(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2};
  // The inner face (0, 4, 6, 2) is listed here because it is a real side of the box, not the
  // mirror of the outer one. There is no underside, which suits boxes standing on the ground.
  const int faces[5][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}};
  for (const auto& f : faces) m->Quad(0, slot, corner[f[0]], corner[f[1]], corner[f[2]], corner[f[3]], inside);
}

// A flat quad across x at depth y from z0 to z1, facing -y (front) or +y.
void Board(ModelMaker* m, int slot, float halfX, float y, float z0, float z1, bool front) {
  // One corner order serves both directions, because FacingQuad is told the wanted normal.
  const ModelVec corners[4] = {{-halfX, y, z0}, {halfX, y, z0}, {halfX, y, z1}, {-halfX, y, z1}};
  m->FacingQuad(0, slot, corners, {0, front ? -1.0f : 1.0f, 0});
}

// A flat rectangle on the ground, facing up.
void GroundRect(ModelMaker* m, int slot, float x0, float x1, float y0, float y1) {
  // Raised 5 mm so that the paint does not flicker against ground lying at z 0.
  const float z = 0.005f;
  const ModelVec corners[4] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
  m->FacingQuad(0, slot, corners, {0, 0, 1});
}

ObjectNode* Chalk() {
  ModelMaker m("chalk", 0);
  m.SetLods({120.0f});
  GroundRect(&m, PlainSlot(&m, "chalk", 240, 240, 235), -1.0f, 1.0f, -0.05f, 0.05f);
  return m.Finish();
}

ObjectNode* StartLights() {
  ModelMaker m("start lights", 0);
  m.SetLods({800.0f});
  const int frame = PlainSlot(&m, "frame", 70, 72, 78);
  const int panel = PlainSlot(&m, "panel", 18, 18, 20);
  // Dark lamps; the start drives these slots' colours.
  const int red[3] = {PlainSlot(&m, "l_red1", 70, 16, 16), PlainSlot(&m, "l_red2", 70, 16, 16),
                      PlainSlot(&m, "l_red3", 70, 16, 16)};
  // The three reds have a slot each, so each pair can be lit by itself; all the greens share one
  // slot and change together.
  const int green = PlainSlot(&m, "l_green", 16, 60, 20);
  SideBox(&m, frame, GANTRY_HALF_SPAN, GANTRY_HALF_SPAN + 0.3f, -0.15f, 0.15f, 0.0f, 5.5f);  // the posts
  // The half width reaches the posts' outer faces, 8.5 + 0.3 = 8.8 m, so the beam covers both post
  // tops.
  CentredBox(&m, frame, GANTRY_HALF_SPAN + 0.3f, -0.2f, 0.2f, 5.0f, 5.5f, true);              // the beam
  CentredBox(&m, panel, 1.3f, -0.25f, 0.15f, 4.2f, 5.0f, true);     // the lamp panel
  // Lamp pairs outward to inward: red 1, 2, 3 over the greens.
  const float x[3] = {1.05f, 0.65f, 0.25f};
  for (int i = 0; i < 3; ++i) {
    // The lamps lie 1 cm in front of the panel's face at y -0.25. For i = 0 the lamp runs from x
    // 0.93 to 1.17, inside the panel's 1.3, and the mirror adds its partner at -x.
    const ModelVec redLamp[4] = {{x[i] - 0.12f, -0.26f, 4.65f}, {x[i] + 0.12f, -0.26f, 4.65f},
                                 {x[i] + 0.12f, -0.26f, 4.89f}, {x[i] - 0.12f, -0.26f, 4.89f}};
    m.FacingQuad(0, red[i], redLamp, {0, -1, 0});
    const ModelVec greenLamp[4] = {{x[i] - 0.12f, -0.26f, 4.3f}, {x[i] + 0.12f, -0.26f, 4.3f},
                                   {x[i] + 0.12f, -0.26f, 4.54f}, {x[i] - 0.12f, -0.26f, 4.54f}};
    m.FacingQuad(0, green, greenLamp, {0, -1, 0});
  }
  return m.Finish();
}

ObjectNode* Barrier() {
  ModelMaker m("barrier", 0);
  m.SetLods({400.0f});
  CentredBox(&m, PlainSlot(&m, "concrete", 200, 200, 196), 1.0f, -0.3f, 0.3f, 0.0f, 0.8f, true);
  return m.Finish();
}

ObjectNode* Sign() {
  ModelMaker m("sign", 0);
  m.SetLods({500.0f});
  const int face = PictureSlot(&m, "sign", PIC_SIGN, 1.5f, 0.6f, 1.6f);
  const int back = PlainSlot(&m, "back", 120, 120, 125);
  // Front and back have the same corners but opposite normals; the group number keeps the two
  // apart.
  m.SetGroup(0);
  Board(&m, face, 1.5f, 0.0f, 0.6f, 1.6f, true);
  m.SetGroup(1);
  Board(&m, back, 1.5f, 0.0f, 0.6f, 1.6f, false);
  m.SetGroup(0);
  // The posts start 1 cm behind the board, so they do not cut through its face.
  SideBox(&m, back, 1.15f, 1.25f, 0.01f, 0.11f, 0.0f, 1.6f);
  return m.Finish();
}

ObjectNode* ChevronBoard() {
  ModelMaker m("chevron board", 0);
  m.SetLods({500.0f});
  // The two literals join into "chevronATEST", the name under which WriteTrackPictures writes the
  // alpha square.
  const int face = PictureSlot(&m, "chevron", PIC_CHEVRON "ATEST", 1.0f, 0.4f, 1.4f);
  const int back = PlainSlot(&m, "back", 120, 120, 125);
  m.SetGroup(0);
  Board(&m, face, 1.0f, 0.0f, 0.4f, 1.4f, true);
  m.SetGroup(1);
  Board(&m, face, 1.0f, 0.0f, 0.4f, 1.4f, false);
  m.SetGroup(0);
  // The picture's opaque rows 48 to 207 put the visible board at about z 0.59 to 1.21, so a post
  // ending at 0.75 has its top hidden behind it from the front.
  CentredBox(&m, back, 0.05f, 0.01f, 0.11f, 0.0f, 0.75f);
  return m.Finish();
}

ObjectNode* Grandstand() {
  ModelMaker m("grandstand", 0);
  m.SetLods({2000.0f});
  const int concrete = PlainSlot(&m, "concrete", 185, 182, 175);
  const int seats = PlainSlot(&m, "seats", 40, 80, 170);
  const int roof = PlainSlot(&m, "roof", 225, 225, 230);
  const int steel = PlainSlot(&m, "steel", 90, 92, 100);
  // Six rows of seats rising toward +y.
  for (int row = 0; row < 6; ++row) {
    // Each row is a box from the ground up, not a step laid on the last: row 0 is 0.5 m high at y
    // 0 to 0.8, row 5 is 3 m high at y 4.0 to 4.8, where the back wall begins.
    const float y0 = 0.8f * (float)row, z1 = 0.5f + 0.5f * (float)row;
    CentredBox(&m, row % 2 ? seats : concrete, 12.0f, y0, y0 + 0.8f, 0.0f, z1);
  }
  CentredBox(&m, concrete, 12.0f, 4.8f, 5.1f, 0.0f, 6.0f);           // the back wall
  SideBox(&m, concrete, 11.8f, 12.1f, 0.0f, 5.1f, 0.0f, 6.0f);       // the ends
  CentredBox(&m, roof, 12.3f, -1.2f, 5.3f, 6.0f, 6.25f, true);       // the roof
  SideBox(&m, steel, 11.85f, 12.0f, -1.1f, -0.95f, 0.0f, 6.0f);      // the front posts
  SideBox(&m, steel, 0.05f, 0.2f, -1.1f, -0.95f, 0.0f, 6.0f);
  return m.Finish();
}

ObjectNode* PitBox() {
  ModelMaker m("pit box", 0);
  m.SetLods({250.0f});
  const int paint = PlainSlot(&m, "paint", 245, 215, 40);
  GroundRect(&m, paint, 1.4f, 1.5f, -3.0f, 3.0f);     // the sides (mirrored)
  // The ends stop at 1.4, where the sides begin, so no two rectangles overlap at the same height.
  GroundRect(&m, paint, -1.4f, 1.4f, -3.0f, -2.9f);   // the ends
  GroundRect(&m, paint, -1.4f, 1.4f, 2.9f, 3.0f);
  return m.Finish();
}

ObjectNode* Garage() {
  ModelMaker m("garage", 0);
  m.SetLods({1200.0f});
  const int walls = PlainSlot(&m, "walls", 230, 230, 226);
  const int roof = PlainSlot(&m, "roof", 110, 112, 118);
  const int floor = PlainSlot(&m, "floor", 150, 150, 148);
  SideBox(&m, walls, 2.3f, 2.5f, 0.0f, 8.0f, 0.0f, 4.0f);           // the side walls
  CentredBox(&m, walls, 2.5f, 7.8f, 8.0f, 0.0f, 4.0f);              // the back wall
  // The lintel leaves an opening 4.6 m wide between the side walls and 3 m high; its underside is
  // drawn because it shows from the doorway.
  CentredBox(&m, walls, 2.5f, 0.0f, 0.2f, 3.0f, 4.0f, true);        // over the door
  CentredBox(&m, roof, 2.6f, -0.3f, 8.1f, 4.0f, 4.2f, true);
  GroundRect(&m, floor, -2.3f, 2.3f, 0.2f, 7.8f);
  return m.Finish();
}

ObjectNode* FlagPole() {
  ModelMaker m("flag pole", 0);
  m.SetLods({600.0f});
  CentredBox(&m, PlainSlot(&m, "pole", 200, 200, 205), 0.04f, -0.04f, 0.04f, 0.0f, FLAG_POLE_HEIGHT);
  return m.Finish();
}

// A point-set template: the profile from the top of the axis down to the
// bottom, so that every surface's normal points out.
PotObject* Pot(const char* name, std::initializer_list<PotPoint> points, std::initializer_list<int> textures) {
  // Points are radius, then height. There must be one texture fewer than points, as each surface
  // spans two neighbouring points; nothing here checks it.
  PotObject* p = new PotObject;
  CopyField(p->name, name, sizeof p->name);
  p->segments = 16;
  p->switchDistance = 150.0f;
  p->pointCount = (int32_t)points.size();
  p->points = new PotPoint[points.size()];
  int i = 0;
  for (const PotPoint& q : points) p->points[i++] = q;
  p->surfaceCount = (int32_t)textures.size();
  p->surfaces = new StripSurface[textures.size()]();
  i = 0;
  for (int texture : textures) {
    // For the cone, surface 1 joins points 1 and 2, the orange flank, and surface 2 joins points 2
    // and 3, the 3 cm rubber edge of the foot.
    p->surfaces[i] = {i, i + 1, (int16_t)texture, 1, {LANE_TWO_TRIANGLES, 0}};
    ++i;
  }
  return p;
}

// The physics value is kept in two places, the field and the second flag byte, so set it through
// here to keep them equal. The other flag bytes are left alone.
void SetBody(Duplicator* d, float stiffness, float friction, float damping, float density, int physics) {
  d->stiffness = stiffness;
  d->friction = friction;
  d->damping = damping;
  d->density = density;
  d->physics = (uint8_t)physics;
  d->flagBytes[1] = (uint8_t)physics;
}

}  // namespace

void MakeTrackTemplate(Duplicator* d, int id) {
  // Released before anything is overwritten, while the old kind and contents are still in place.
  // The defaults that follow mean that a case sets only what differs.
  d->Release();
  d->kind = DUPLICATOR_MODEL;
  memset(d->kindBytes, 0, sizeof d->kindBytes);
  memset(d->flagBytes, 0, sizeof d->flagBytes);
  d->scale = 1.0f;
  SetBody(d, 0, 0, 0, 0, 0);
  switch (id) {
    case TEMPLATE_CONE:
      d->kind = DUPLICATOR_POT;
      // 0.5 m tall on a 0.34 m base, a black foot.
      d->pot = Pot("cone", {{0.0f, 0.5f}, {0.04f, 0.5f}, {0.17f, 0.03f}, {0.17f, 0.0f}, {0.0f, 0.0f}},
                   {TEX_CONE, TEX_CONE, TEX_RUBBER, TEX_RUBBER});
      SetBody(d, 20000.0f, 0.8f, 150.0f, 3.0f, 2);
      d->flagBytes[2] = 1;
      break;
    case TEMPLATE_TYRE:
      d->kind = DUPLICATOR_POT;
      // One tyre lying flat, 0.6 m across.
      d->pot = Pot("tyre", {{0.0f, 0.22f}, {0.3f, 0.2f}, {0.3f, 0.02f}, {0.0f, 0.0f}},
                   {TEX_RUBBER, TEX_RUBBER, TEX_RUBBER});
      SetBody(d, 60000.0f, 0.9f, 800.0f, 9.0f, 2);
      d->flagBytes[2] = 1;
      break;
    case TEMPLATE_CHALK:
      d->model = Chalk();
      d->flagBytes[2] = 1;
      break;
    case TEMPLATE_START_LIGHTS: d->model = StartLights(); break;
    case TEMPLATE_BARRIER:
      d->model = Barrier();
      // Physics 1, unlike the 2 of cone and tyre, is the body that does not test other bodies.
      SetBody(d, 400000.0f, 0.6f, 8000.0f, 350.0f, 1);
      break;
    case TEMPLATE_SIGN: d->model = Sign(); break;
    case TEMPLATE_CHEVRON: d->model = ChevronBoard(); break;
    case TEMPLATE_GRANDSTAND: d->model = Grandstand(); break;
    case TEMPLATE_PIT_BOX:
      d->model = PitBox();
      d->flagBytes[0] = TEMPLATE_PIT_FLAG;
      break;
    case TEMPLATE_GARAGE: d->model = Garage(); break;
    case TEMPLATE_WINDSOCK: d->model = MakeWindsockModel(); break;
    case TEMPLATE_FLAG_POLE: d->model = FlagPole(); break;
    // An unknown id leaves an emptied template with kind -1 and no body values.
    default: d->kind = -1; break;
  }
}

void SetTrackTemplates(World* world) {
  // The old list goes, so pointers into it do not survive this call.
  delete[] world->duplicators;
  world->duplicators = new Duplicator[TRACK_TEMPLATE_COUNT];
  world->duplicatorCount = TRACK_TEMPLATE_COUNT;
  // The index is the id, so reordering TrackTemplateId renumbers the templates that placed objects
  // refer to.
  for (int i = 0; i < TRACK_TEMPLATE_COUNT; ++i) MakeTrackTemplate(&world->duplicators[i], i);
}
