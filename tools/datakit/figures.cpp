// The product's driver figures: two skeletons of box parts (a man and a
// slighter woman), their body models in several suit colours, spectators,
// stored poses, and the steer and sit animations of every seating kind.
// Poses are made by placing the part bodies: each part gets a rotation, and
// its position follows from the joint it hangs on.
#include <cmath>
#include <cstring>

#include "core/datafile.h"
#include "tools/datakit/humanwriter.h"
#include "tools/datakit/kitcars.h"
#include "tools/datakit/objectmodelwriter.h"

namespace {

const float Pi = 3.14159265f;

// The head comes first: the helmet sits on the first part and the driver's
// look turns the first part about the second's origin.
enum Parts { HEAD, TORSO, PELVIS, UPPER_ARM, FOREARM, THIGH, SHIN, PART_COUNT };
const char* const PartNames[PART_COUNT] = {"head", "torso", "pelvis", "uparm", "forearm", "thigh", "shin"};
const int Parent[PART_COUNT] = {TORSO, PELVIS, -1, TORSO, UPPER_ARM, PELVIS, THIGH};
const bool Paired[PART_COUNT] = {false, false, false, true, true, true, true};
// Parents before their children.
const int PlacingOrder[PART_COUNT] = {PELVIS, TORSO, HEAD, UPPER_ARM, FOREARM, THIGH, SHIN};

// The man's parts, standing, the pelvis at the origin: half sizes, the
// part's origin, the joint it hangs on and the centre of its box (metres; x
// right, y forward, z up). The head's origin is the neck, where the helmet's
// own origin goes. The hips turn at the middle of the pelvis' height: a thigh
// raised to sit stays as high as the pelvis, not half its thickness below.
struct PartDesign {
  float half[3];
  float centre[3];
  float pivot[3];
  float box[3];
};
const PartDesign ManParts[PART_COUNT] = {
    {{.09f, .11f, .12f}, {0, 0, .62f}, {0, 0, .60f}, {0, 0, .75f}},
    {{.19f, .11f, .25f}, {0, 0, .33f}, {0, 0, .08f}},
    {{.17f, .10f, .08f}, {0, 0, 0}, {0, 0, 0}},
    {{.05f, .05f, .15f}, {.25f, 0, .38f}, {.25f, 0, .53f}},
    {{.045f, .045f, .15f}, {.25f, 0, .08f}, {.25f, 0, .23f}},
    {{.08f, .08f, .22f}, {.10f, 0, -.30f}, {.10f, 0, 0}},
    {{.06f, .06f, .22f}, {.10f, 0, -.74f}, {.10f, 0, -.52f}},
};

struct V3 {
  float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Unit(V3 a) { return a * (1.0f / std::sqrt(Dot(a, a))); }

struct M3 {
  float m[9];   // row order
};
V3 Mul(const M3& r, V3 v) {
  return {r.m[0] * v.x + r.m[1] * v.y + r.m[2] * v.z, r.m[3] * v.x + r.m[4] * v.y + r.m[5] * v.z,
          r.m[6] * v.x + r.m[7] * v.y + r.m[8] * v.z};
}
M3 RotX(float degrees) {
  float a = degrees * Pi / 180, c = std::cos(a), s = std::sin(a);
  return {{1, 0, 0, 0, c, -s, 0, s, c}};
}
M3 Identity() { return {{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }
// A rotation whose local -z (a limb's length) points along d.
M3 Along(V3 d) {
  V3 z = Unit(d) * -1.0f;
  V3 x = {1, 0, 0};
  x = Unit(x - z * Dot(x, z));
  V3 y = Cross(z, x);
  return {{x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z}};
}

// The parts of one side, in frame order: a part's index and whether it is
// the mirror twin.
struct Frame {
  int part;
  bool twin;
};
std::vector<Frame> Frames() {
  std::vector<Frame> frames;
  for (int p = 0; p < PART_COUNT; ++p) {
    frames.push_back({p, false});
    if (Paired[p]) frames.push_back({p, true});
  }
  return frames;
}

struct Body {
  float scale;
  V3 Centre(int p, bool twin) const {
    V3 c = {ManParts[p].centre[0], ManParts[p].centre[1], ManParts[p].centre[2]};
    if (twin) c.x = -c.x;
    return c * scale;
  }
  V3 Pivot(int p, bool twin) const {
    V3 c = {ManParts[p].pivot[0], ManParts[p].pivot[1], ManParts[p].pivot[2]};
    if (twin) c.x = -c.x;
    return c * scale;
  }
};

// A pose: every part's rotation (by part and side) and the pelvis' place.
struct BodyPose {
  V3 pelvis = {0, 0, 0};
  M3 rotation[PART_COUNT][2];
  BodyPose() {
    for (auto& part : rotation) part[0] = part[1] = Identity();
  }
};

// Places every part: a part turns about the joint it hangs on, which moves
// with its parent.
std::vector<PartPose> Place(const Body& body, const BodyPose& shape) {
  V3 place[PART_COUNT][2];
  for (int p : PlacingOrder)
    for (int side = 0; side < (Paired[p] ? 2 : 1); ++side) {
      bool twin = side == 1;
      const M3& r = shape.rotation[p][side];
      if (Parent[p] < 0) {
        place[p][side] = shape.pelvis;
        continue;
      }
      int q = Parent[p], qs = Paired[q] ? side : 0;
      V3 pivot = place[q][qs] + Mul(shape.rotation[q][qs], body.Pivot(p, twin) - body.Centre(q, twin && Paired[q]));
      place[p][side] = pivot + Mul(r, body.Centre(p, twin) - body.Pivot(p, twin));
    }
  std::vector<PartPose> out;
  for (const Frame& f : Frames()) {
    int side = f.twin ? 1 : 0;
    PartPose pose;
    for (int e = 0; e < 9; ++e) pose.rotation.m[e] = (Fixed)std::lround(shape.rotation[f.part][side].m[e] * 65536.0f);
    V3 c = place[f.part][side];
    pose.position = {MetresToFixed(c.x), MetresToFixed(c.y), MetresToFixed(c.z)};
    out.push_back(pose);
  }
  return out;
}

// Turns an arm so that its hand (the forearm's far end) reaches the target,
// the elbow bending outward and down.
void ReachArm(const Body& body, BodyPose* shape, bool twin, V3 target) {
  int side = twin ? 1 : 0;
  const M3& torso = shape->rotation[TORSO][0];
  V3 shoulder = shape->pelvis + Mul(shape->rotation[PELVIS][0], body.Pivot(TORSO, false) - body.Centre(PELVIS, false));
  shoulder = shoulder + Mul(torso, body.Pivot(UPPER_ARM, twin) - body.Pivot(TORSO, false));
  float l1 = 2 * ManParts[UPPER_ARM].half[2] * body.scale;
  float l2 = 2 * ManParts[FOREARM].half[2] * body.scale;
  V3 toTarget = target - shoulder;
  float d = std::sqrt(Dot(toTarget, toTarget));
  d = std::fmin(std::fmax(d, std::fabs(l1 - l2) + .01f), l1 + l2 - .01f);
  V3 u = Unit(toTarget);
  V3 bend = {twin ? -.6f : .6f, 0, -1};
  V3 w = Unit(bend - u * Dot(bend, u));
  float cosA = (l1 * l1 + d * d - l2 * l2) / (2 * l1 * d);
  float sinA = std::sqrt(std::fmax(0.0f, 1 - cosA * cosA));
  V3 elbow = shoulder + (u * cosA + w * sinA) * l1;
  shape->rotation[UPPER_ARM][side] = Along(elbow - shoulder);
  shape->rotation[FOREARM][side] = Along(shoulder + u * d - elbow);
}

// The seating kinds of the kit's cars: the seat (the cars' driver position,
// where the pelvis sits) and the steering-wheel centre in car space, the
// wheel's radius, the recline of the back, how far the legs reach forward
// (degrees from hanging down) and how far the pelvis sits above the seat.
// The legs stay inside the car above its floor: the knees rise a little
// above the hips and the shins reach forward to the pedals. A single-seater's
// floor lies just under its seat: there the pelvis sits higher and further
// forward, the back leaning further, so that the driver's head (and his eye)
// stays where it was over the seat.
struct SeatingKind {
  V3 seat, wheel;
  float wheelRadius, recline, thigh, shin, lift;
};
const SeatingKind Seating[5] = {
    {{-.37f, -.35f, .30f}, {-.37f, .10f, .70f}, .19f, 12, 105, 72, 0},   // saloon
    {{-.37f, -.35f, .30f}, {-.37f, .08f, .68f}, .18f, 15, 105, 74, 0},   // touring
    {{-.37f, -.35f, .30f}, {-.37f, .00f, .62f}, .17f, 22, 108, 66, 0},   // GT
    {{0, 0, .12f}, {0, .35f, .55f}, .13f, 25, 105, 84, .04f},            // formula
    {{0, -.10f, .12f}, {0, .25f, .55f}, .14f, 22, 105, 84, .04f},        // small formula
};

// The hands' turn of the wheel at full lock, degrees: the hands that start
// at a quarter to three stay below the top of the wheel, clear of the
// instruments the driver reads through its upper opening.
const float HandTurn = 40.0f;

// Seated about the seat point: the pelvis kind.lift above it, moved forward
// with the back leaning further by as much as keeps the neck in its place.
BodyPose Seated(const Body& body, const SeatingKind& kind) {
  BodyPose shape;
  const V3 back = body.Pivot(HEAD, false) - body.Pivot(TORSO, false);   // the neck from the lower back
  const float length = std::sqrt(Dot(back, back));
  const float recline = kind.recline * Pi / 180;
  const float leaning = std::acos(std::cos(recline) - kind.lift / length);
  shape.pelvis = {0, length * (std::sin(leaning) - std::sin(recline)), kind.lift};
  for (int side = 0; side < 2; ++side) {
    shape.rotation[THIGH][side] = RotX(kind.thigh);
    shape.rotation[SHIN][side] = RotX(kind.shin);
  }
  shape.rotation[TORSO][0] = RotX(leaning * 180 / Pi);
  shape.rotation[HEAD][0] = RotX(kind.recline * .6f);
  return shape;
}

KitPose PoseOf(const Body& body, const BodyPose& shape, float value) {
  KitPose pose;
  pose.value = value;
  pose.frames = Place(body, shape);
  return pose;
}

KitPoseSet SetOf(const Body& body, std::initializer_list<BodyPose> bodyPoses, uint32_t flags) {
  KitPoseSet set;
  set.flags = flags;
  set.framesPerPose = (int)Frames().size();
  float value = 0;
  for (const BodyPose& shape : bodyPoses) set.poses.push_back(PoseOf(body, shape, value++));
  return set;
}

float SkeletonScale(int skeleton) { return skeleton == 0 ? 1.0f : .93f; }

// A standing figure with its arms turned (degrees forward from hanging).
BodyPose Standing(float rightArm, float leftArm, float rightElbow, float leftElbow) {
  BodyPose shape;
  shape.rotation[UPPER_ARM][0] = RotX(rightArm);
  shape.rotation[UPPER_ARM][1] = RotX(leftArm);
  shape.rotation[FOREARM][0] = RotX(rightArm + rightElbow);
  shape.rotation[FOREARM][1] = RotX(leftArm + leftElbow);
  return shape;
}

KitSkeleton MakeSkeleton(float scale, bool withPoseSets) {
  KitSkeleton s;
  Body body = {scale};
  for (int p = 0; p < PART_COUNT; ++p) {
    SkeletonJoint j = {};
    j.flags = Paired[p] ? JOINT_PAIRED : 0;
    j.halfSizeX = ManParts[p].half[0] * scale;
    j.halfSizeY = ManParts[p].half[1] * scale;
    j.halfSizeZ = ManParts[p].half[2] * scale;
    V3 c = body.Centre(p, false);
    j.position = {MetresToFixed(c.x), MetresToFixed(c.y), MetresToFixed(c.z)};
    j.colour = {200, 200, 200, 0};
    s.joints.push_back(j);
    const PartDesign& d = ManParts[p];
    V3 box = (d.box[0] != 0 || d.box[1] != 0 || d.box[2] != 0) ? V3{d.box[0], d.box[1], d.box[2]} * scale : c;
    s.boxCentres.push_back({MetresToFixed(box.x), MetresToFixed(box.y), MetresToFixed(box.z)});
    if (Parent[p] < 0) continue;
    SkeletonBone b = {};
    // Elbows and knees are hinges; the rest turn every way.
    b.type = (p == FOREARM || p == SHIN) ? BONE_HINGE : 0;
    b.flags = Paired[p] ? JOINT_PAIRED : 0;
    V3 v = body.Pivot(p, false);
    b.position = {MetresToFixed(v.x), MetresToFixed(v.y), MetresToFixed(v.z)};
    b.limit1 = b.type == BONE_HINGE ? 0.0f : -60.0f;
    b.limit2 = b.type == BONE_HINGE ? 150.0f : 60.0f;
    b.jointA = (uint32_t)Parent[p];
    b.jointB = (uint32_t)p;
    s.bones.push_back(b);
  }
  if (!withPoseSets) return s;
  // Stored poses: standing (the player page shows it), seated, arms folded.
  s.poseSets.push_back(SetOf(body, {BodyPose()}, 1));
  s.poseSets.push_back(SetOf(body, {Seated(body, Seating[0])}, 0));
  s.poseSets.push_back(SetOf(body, {Standing(30, 30, 100, 100)}, 1));
  // Spectators' items: a wave that swings between two arm positions, a
  // cheer with both arms up, and a clap.
  KitPartItem wave;
  wave.flags = PART_ITEM_TWO_SETS;
  wave.value = 1;
  wave.name = "wave";
  wave.setA = SetOf(body, {Standing(160, 0, 10, 0)}, 0);
  wave.setB = SetOf(body, {Standing(160, 0, 60, 0)}, 0);
  wave.low = .4f;
  wave.high = .6f;
  s.partItems.push_back(wave);
  KitPartItem cheer;
  cheer.value = 1;
  cheer.name = "cheer";
  cheer.setA = SetOf(body, {Standing(170, 170, 0, 0)}, 0);
  s.partItems.push_back(cheer);
  KitPartItem clap;
  clap.flags = PART_ITEM_TWO_SETS;
  clap.value = 1;
  clap.name = "clap";
  clap.setA = SetOf(body, {Standing(50, 50, 70, 70)}, 0);
  clap.setB = SetOf(body, {Standing(60, 60, 60, 60)}, 0);
  clap.low = .45f;
  clap.high = .55f;
  s.partItems.push_back(clap);
  return s;
}

// A box of one part: a centre part straddles the mirror plane (its points
// at x > 0 have twins), a paired part lies at x > 0 and is mirrored whole.
void AddBox(ModelMaker* m, int part, const SkeletonJoint& j, V3 c, int slot, int lod) {
  const float h[3] = {j.halfSizeX, j.halfSizeY, j.halfSizeZ};
  const bool centre = !(j.flags & JOINT_PAIRED);
  Corner corner[8];
  for (int i = 0; i < 8; ++i) {
    float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f, sz = (i & 4) ? 1.0f : -1.0f;
    if (centre) {
      int p = m->Point({h[0], c.y + sy * h[1], c.z + sz * h[2]}, part);
      corner[i] = sx > 0 ? R(p) : L(p);
    } else {
      corner[i] = R(m->Point({c.x + sx * h[0], c.y + sy * h[1], c.z + sz * h[2]}, part));
    }
  }
  ModelVec inside = {centre ? 0.0f : c.x, c.y, c.z};
  const int faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  for (int f = 0; f < 6; ++f) {
    // A centre part's -x face is the mirror of its +x face.
    if (centre && f == 1) continue;
    m->Quad(lod, slot, corner[faces[f][0]], corner[faces[f][1]], corner[faces[f][2]], corner[faces[f][3]], inside,
            part);
  }
}

const Colour SuitColours[] = {{200, 30, 30, 0}, {30, 60, 200, 0}, {240, 240, 240, 0}, {30, 160, 60, 0},
                              {240, 180, 20, 0}, {40, 40, 40, 0}};

}  // namespace

const std::vector<std::string>& FigureAnimationCodes() {
  // The cars' codes are 8 characters without a terminator when full.
  static const std::vector<std::string> codes = [] {
    std::vector<std::string> out;
    for (const char* code : KitAnimationCodes) out.emplace_back(code, strnlen(code, 8));
    return out;
  }();
  return codes;
}

std::vector<KitSkeleton> MakeDefaultSkeletons(int withPoseSets) {
  return {MakeSkeleton(SkeletonScale(0), withPoseSets), MakeSkeleton(SkeletonScale(1), withPoseSets)};
}

ObjectNode* MakeFigureBody(const KitSkeleton& skeleton, const char* name, int rows) {
  ModelMaker m(name, 0);
  m.SetLods({4.0f, 15.0f, 40.0f, 120.0f});
  int material = m.AddMaterial(0, "");
  int surface = m.AddSurface(material);
  int mapping = m.AddMapping("plain", 0, 0, 0, 0, 0, surface, surface);
  int suit = m.AddSlot("suit", SuitColours[0].r, SuitColours[0].g, SuitColours[0].b, mapping);
  int skin = m.AddSlot("skin", 225, 180, 150, mapping);
  int boots = m.AddSlot("boots", 30, 30, 30, mapping);
  for (size_t p = 0; p < skeleton.joints.size() && p < PART_COUNT; ++p) m.SetPartName((int)p, PartNames[p]);
  for (int lod = 0; lod < 4; ++lod)
    for (size_t p = 0; p < skeleton.joints.size(); ++p) {
      int slot = p == HEAD ? skin : p == SHIN ? boots : suit;
      const SkeletonJoint& j = skeleton.joints[p];
      const FixedVector& c = p < skeleton.boxCentres.size() ? skeleton.boxCentres[p] : j.position;
      AddBox(&m, (int)p, j, {(float)c.x / 65536.0f, (float)c.y / 65536.0f, (float)c.z / 65536.0f}, slot, lod);
    }
  ObjectNode* node = m.Finish();
  std::vector<Colour> colours;
  for (int r = 0; r < rows; ++r) colours.push_back(SuitColours[r % 6]);
  SetColourRows(node, "suit", colours);
  return node;
}

KitPoseSet MakeSteerAnimation(const KitSkeleton& skeleton, int kindIndex, int poses) {
  const SeatingKind& kind = Seating[kindIndex];
  Body body = {skeleton.joints.empty() ? 1.0f : skeleton.joints[0].halfSizeX / ManParts[0].half[0]};
  KitPoseSet set;
  set.framesPerPose = (int)Frames().size();
  for (int i = 0; i < poses; ++i) {
    // Pose 0: full lock toward positive steering (the wheel turned
    // anticlockwise as the driver sees it); the last: the other lock.
    float turn = HandTurn * (1.0f - 2.0f * (float)i / (float)(poses - 1));
    // Posed about the seat, as the sit set is: the car draws the figure at
    // its driver position (mirrored when driven from the other side).
    BodyPose shape = Seated(body, kind);
    const V3 wheel = kind.wheel - kind.seat;
    for (int side = 0; side < 2; ++side) {
      float angle = (side == 0 ? 0.0f : 180.0f) + turn;
      float a = angle * Pi / 180;
      // On the rim, which leans on its column as the car's wheel does.
      const float tilt = kindIndex >= 3 ? KIT_FORMULA_WHEEL_TILT : KIT_WHEEL_TILT;
      const float up = kind.wheelRadius * std::sin(a);
      V3 hand = wheel + V3{kind.wheelRadius * std::cos(a), up * std::cos(tilt), up * std::sin(tilt)};
      ReachArm(body, &shape, side == 1, hand);
    }
    set.poses.push_back(PoseOf(body, shape, (float)i));
  }
  return set;
}

KitPoseSet MakeSitAnimation(const KitSkeleton& skeleton) {
  Body body = {skeleton.joints.empty() ? 1.0f : skeleton.joints[0].halfSizeX / ManParts[0].half[0]};
  BodyPose shape = Seated(body, Seating[1]);
  // Hands resting on the thighs.
  for (int side = 0; side < 2; ++side) {
    shape.rotation[UPPER_ARM][side] = RotX(15);
    shape.rotation[FOREARM][side] = RotX(80);
  }
  return SetOf(body, {shape}, 0);
}

int WriteDefaultFigures(const std::string& data, const std::vector<std::string>& animationCodes, std::string* error) {
  std::vector<KitSkeleton> skeletons = MakeDefaultSkeletons(1);
  std::vector<ObjectNode*> nodes;
  std::vector<KitBodyModel> bodies;
  const char* names[2] = {"man", "woman"};
  for (int s = 0; s < 2; ++s) {
    // Drivers in several suits, spectators in rows and standing alone.
    const struct {
      uint32_t flags;
      int rows;
    } kinds[3] = {{BODY_DRIVER, 4}, {BODY_CROWD_ROW, 3}, {BODY_STAND_ALONE, 2}};
    for (const auto& k : kinds) {
      nodes.push_back(MakeFigureBody(skeletons[(size_t)s], names[s], k.rows));
      bodies.push_back({k.flags, s, 1.0f, nodes.back()});
    }
  }
  int ok = WriteHumanSystem(data + "/hmn/hmn.hmn", bodies, skeletons);
  for (ObjectNode* node : nodes) {
    FreeObjectModel(node);
    delete node;
  }
  if (!ok) {
    *error = "cannot write " + data + "/hmn/hmn.hmn";
    return 0;
  }
  const int kindCount = (int)(sizeof Seating / sizeof Seating[0]);
  for (size_t c = 0; c < animationCodes.size(); ++c) {
    int kind = (int)c < kindCount ? (int)c : kindCount - 1;
    for (int s = 0; s < 2; ++s) {
      const std::string suffix = s ? "_F" : "";
      const std::string steer = data + "/move/steer_" + animationCodes[c] + suffix + ".ban";
      const std::string sit = data + "/move/sit_" + animationCodes[c] + suffix + ".ban";
      if (!WriteAnimationFile(steer, MakeSteerAnimation(skeletons[(size_t)s], kind, 7)) ||
          !WriteAnimationFile(sit, MakeSitAnimation(skeletons[(size_t)s]))) {
        *error = "cannot write " + steer;
        return 0;
      }
    }
  }
  return 1;
}
