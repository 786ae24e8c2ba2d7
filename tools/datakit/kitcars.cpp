#include "tools/datakit/kitcars.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "core/app.h"
#include "core/cartables.h"
#include "core/crc.h"
#include "core/datafile.h"
#include "core/detmath.h"
#include "core/fixedmath.h"
#include "graphics/carcolours.h"
#include "graphics/objectmodel.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/objectmodelwriter.h"
#include "vehicle/carclass.h"
#include "vehicle/carloader.h"
#include "vehicle/setupranges.h"

const char* const KitAnimationCodes[KIT_SEATING_KINDS] = {"SALOON", "TOURING", "GTCAR", "FORMULA", "SFORMULA"};

namespace {

constexpr float PI = 3.14159265f;
enum Seating { SALOON, TOURING, GT, FORMULA, SMALL_FORMULA };
enum EnginePlace { FRONT_ACROSS, FRONT_ALONG, BEHIND_DRIVER };

// What makes each car: its class, body and seating, the values it is fitted
// to (dry mass, front share, estimated top speed) and its engine.
struct KitCar {
  int carClass;
  const char* body;
  Seating seating;
  float dryMass, frontShare, topKmh;
  float size;
  int cylinders, layout;
  float torqueFactor, revLimitFactor;
  float boost;          // 0: not turbocharged
  int drive;            // 1 rear, 2 front, 3 all
  EnginePlace place;
};

const KitCar KitCars[NUM_CAR_TYPES] = {
    {2, "HA", SALOON, 950, 0.62f, 180, 1400, 4, LAYOUT_INLINE, 0.70f, 0.75f, 0, 2, FRONT_ACROSS},      // HTC
    {2, "SA", SALOON, 1100, 0.60f, 195, 1600, 4, LAYOUT_INLINE, 0.75f, 0.72f, 0, 2, FRONT_ACROSS},     // SDN
    {1, "CO", TOURING, 1050, 0.60f, 215, 1600, 4, LAYOUT_INLINE, 0.85f, 0.85f, 0, 2, FRONT_ACROSS},    // VRS
    {1, "CO", TOURING, 1150, 0.53f, 230, 1800, 4, LAYOUT_INLINE, 0.95f, 0.85f, 0, 1, FRONT_ALONG},     // KST
    {1, "RO", TOURING, 1000, 0.50f, 220, 2000, 6, LAYOUT_INLINE, 0.85f, 0.80f, 0, 1, FRONT_ALONG},     // MRL
    {1, "TU", TOURING, 1100, 0.58f, 225, 2200, 4, LAYOUT_INLINE, 0.85f, 0.80f, 0, 2, FRONT_ACROSS},    // SWF
    {1, "TU", TOURING, 1250, 0.56f, 245, 1600, 4, LAYOUT_INLINE, 0.80f, 0.85f, 0.6f, 3, FRONT_ACROSS}, // FLC
    {11, "FS", SMALL_FORMULA, 230, 0.43f, 140, 600, 4, LAYOUT_INLINE, 1.0f, 0.85f, 0, 1, BEHIND_DRIVER},  // FXS
    {2, "SA", SALOON, 1200, 0.54f, 205, 2000, 4, LAYOUT_INLINE, 0.80f, 0.70f, 0, 1, FRONT_ALONG},      // SLX
    {1, "TU", TOURING, 1280, 0.55f, 250, 2000, 4, LAYOUT_INLINE, 0.80f, 0.80f, 0.5f, 3, FRONT_ALONG},  // HRR
    {1, "TU", TOURING, 1200, 0.52f, 250, 2200, 5, LAYOUT_INLINE, 0.70f, 0.75f, 0.5f, 1, FRONT_ALONG},  // OSP
    {4, "F8", FORMULA, 560, 0.43f, 320, 3000, 8, LAYOUT_V, 1.0f, 0.95f, 0, 1, BEHIND_DRIVER},          // FV8
    {5, "G1", GT, 1250, 0.48f, 290, 3600, 8, LAYOUT_V, 0.85f, 0.72f, 0, 1, FRONT_ALONG},               // GTB
    {5, "G2", GT, 1200, 0.44f, 280, 3000, 6, LAYOUT_FLAT, 0.90f, 0.70f, 0, 1, BEHIND_DRIVER},          // GTC
    {4, "FZ", FORMULA, 600, 0.44f, 330, 3000, 12, LAYOUT_V, 0.95f, 0.95f, 0, 1, BEHIND_DRIVER},        // FZN
    {5, "G2", GT, 1300, 0.46f, 295, 4000, 8, LAYOUT_V, 0.85f, 0.70f, 0, 3, FRONT_ALONG},               // GTR
    {5, "G1", GT, 1150, 0.47f, 285, 3500, 6, LAYOUT_V, 0.78f, 0.78f, 0, 1, FRONT_ALONG},               // GTS
    {5, "G3", GT, 1350, 0.45f, 300, 4000, 8, LAYOUT_V, 0.90f, 0.72f, 0, 1, BEHIND_DRIVER},             // GTL
};

// Tyres by seating: front and rear tread widths and the rim radius (m).
struct Tyres {
  float frontWidth, rearWidth, rimRadius;
};
const Tyres KitTyres[KIT_SEATING_KINDS] = {
    {0.185f, 0.185f, 0.19f}, {0.205f, 0.205f, 0.20f}, {0.255f, 0.285f, 0.23f}, {0.30f, 0.38f, 0.165f},
    {0.18f, 0.20f, 0.13f}};

int BodyIndex(const char* code) {
  for (int i = 0; i < NUM_BODY_CODES; ++i)
    if (strcmp(BodyCodes[i], code) == 0) return i;
  return 0;
}

bool KitOwnsBodies = false;

CarEngine MakeEngine(int type, const KitCar& k) {
  CarEngine e;
  e.SetDefaults();
  e.flags = (k.boost > 0.0f ? (uint32_t)ENGINE_TURBO : 0u) | ENGINE_HAS_FACTORS | ENGINE_HAS_EXTRA;
  e.size = k.size;
  e.cylinders = k.cylinders;
  e.layout = k.layout;
  e.maxBoost = k.boost > 0.0f ? k.boost : 1.0f;
  e.torqueFactor = k.torqueFactor;
  e.widthFactor = 1.0f;
  e.revLimitFactor = k.revLimitFactor;
  e.peakSpeedFactor = 0.67f;
  e.inertiaFactor = 1.0f;
  // A sharp pulse for big cylinders, a finer one for small.
  float scale = 600.0f / (k.size / (float)k.cylinders + 200.0f);
  e.curves[0].SetKnots({{0.0004f * scale, 1.0f, 0.0f, 0.0f}, {0.0011f * scale, -0.55f, 0.0f, 0.0f},
                          {0.0020f * scale, 0.25f, 0.0f, 0.0f}, {0.0032f * scale, 0.0f, 0.0f, 0.0f}});
  e.curves[1].SetKnots({{0.0002f, 0.7f, 0.0f, 0.0f}, {0.0004f, -0.7f, 0.0f, 0.0f}, {0.0006f, 0.0f, 0.0f, 0.0f}});
  e.curves[2].SetKnots({{0.0025f, 0.6f, 0.0f, 0.0f}, {0.005f, -0.4f, 0.0f, 0.0f}, {0.0075f, 0.0f, 0.0f, 0.0f}});
  e.curves[3].SetKnots({{0.001f, 0.5f, 0.0f, 0.0f}, {0.002f, -0.5f, 0.0f, 0.0f}, {0.003f, 0.0f, 0.0f, 0.0f}});
  // Each cylinder's own variation seed, the same on every machine.
  uint32_t x = 1000u + 77u * (uint32_t)type;
  for (uint16_t& seed : e.cylinderSeeds) seed = (uint16_t)(x = (5u * x + 1u) & 0xFFFFu);
  const float levels[6] = {0.3f, 0.5f, k.boost > 0.0f ? 0.03f : 0.0f, 0.1f, 0.08f, 1.0f};
  for (int i = 0; i < 6; ++i) e.soundLevels[i] = levels[i];
  return e;
}

void SetName(char* out, int n, const char* name) {
  memset(out, 0, n);
  for (int i = 0; i < n && name[i]; ++i) out[i] = name[i];
}

Colour ClampedColour(int r, int g, int b) {
  auto c = [](int v) { return (uint8_t)(v < 10 ? 10 : v > 160 ? 160 : v); };
  return {c(r), c(g), c(b), 0};
}

uint16_t GearValue(float ratio) {
  float v = (ratio - 0.5f) * 65535.0f / 7.0f;
  if (v < 0.0f) v = 0.0f;
  if (v > 65534.0f) v = 65534.0f;
  return (uint16_t)lrintf(v);
}

float RoundTo(float v, float step) { return step * (float)lrintf(v / step); }

}  // namespace

const char* const KitColourSchemeNames[KIT_COLOUR_SCHEMES] = {"DEFAULT", "CLUB"};

namespace {

// The base definition before fitting.
CarDefinition BaseDefinition(int type) {
  const KitCar& k = KitCars[type];
  const Tyres& tyres = KitTyres[k.seating];
  CarDefinition d;
  ObjectNode* body = BodyObjects[BodyIndex(k.body)];
  float rearY = -1.3f, frontY = 1.3f, halfTrack = 0.75f, radius = 0.3f;
  for (int i = 0; body && i < body->childCount; ++i) {
    const ObjectNode& place = body->children[i];
    if (place.kind != 1) continue;
    float x = FixedToMetres(place.position.x), y = FixedToMetres(place.position.y);
    radius = FixedToMetres(place.position.z);
    halfTrack = fabsf(x);
    if (y > 0.0f) frontY = y;
    else rearY = y;
    d.wheels.push_back({x, y, radius});
  }
  bool formula = k.seating == FORMULA || k.seating == SMALL_FORMULA;

  d.carClass = k.carClass;
  d.driveType = k.drive;
  d.flags = 0;
  // Every rear-drive car has traction control: launched from its rev limit
  // (the throttle held through the start lights) a rear-drive car's driven
  // wheels spin far past the tyres' peak, lose their side grip and the car
  // turns round. It lets the driven wheels run up to 8 % (and more at
  // walking pace) ahead of the others.
  d.tractionControl = k.drive == 1 ? 1 : 0;
  d.tractionFactor = 0.08f;
  if (k.seating == SALOON) d.flags |= DEFINITION_REAR_SEATS | DEFINITION_SPARE_WHEEL | DEFINITION_SPARE_DRAWN;
  if (!formula) d.flags |= DEFINITION_FRONT_PASSENGER;
  if (k.place == FRONT_ACROSS) d.flags |= DEFINITION_ENGINE_ALONG_X;
  if (formula) d.flags |= DEFINITION_WING_LIFT_ON_WHEELS;
  if (k.seating == SMALL_FORMULA) d.flags |= DEFINITION_FUEL_CAPACITY | DEFINITION_ONE_DAMPER;
  if (k.seating == FORMULA) d.flags |= DEFINITION_FUEL_CAPACITY | DEFINITION_ONE_LOCKING;
  if (strcmp(k.body, "RO") == 0) d.flags |= DEFINITION_OPEN_ROOF_DRAG;
  if (k.seating == GT) d.flags |= DEFINITION_WHEELBASE_CORRECTION | DEFINITION_FUEL_CAPACITY;
  if (type == 1) d.flags |= DEFINITION_EXTRA_VALUE;
  d.extraValue = -1;
  d.wheelbaseCorrection = 0.0f;
  d.fuelCapacity = k.seating == SMALL_FORMULA ? 8.0f : k.seating == GT ? 110.0f : 120.0f;

  float driverX = formula ? 0.0f : -0.37f;
  float driverY = formula ? (k.seating == FORMULA ? 0.0f : -0.1f) : -0.35f;
  float driverZ = formula ? 0.12f : 0.30f;
  d.driverPosition = {driverX, driverY, driverZ};
  d.rearSeatPosition = {0.0f, driverY - 0.9f, driverZ};
  d.viewPoints = {{driverX, driverY + 0.2f, driverZ + 0.85f}, {0.0f, frontY + 0.6f, 0.5f}};
  if (k.place == BEHIND_DRIVER)
    d.enginePosition = {0.0f, rearY + (formula ? 0.55f : 0.45f), 0.30f};
  else
    d.enginePosition = {0.0f, frontY - 0.05f, 0.45f};
  d.fuelTankPosition = formula ? Vec3{0.0f, driverY - 0.45f, 0.25f} : Vec3{0.0f, rearY + 0.25f, 0.30f};
  d.ballastPosition = {0.0f, 0.0f, 0.15f};
  d.spareWheelPosition = {0.0f, rearY - 0.45f, 0.30f};
  d.spareWheelAngle = 0.0f;
  d.steeringWheelTurn = formula ? 1.2f : 4.2f;
  d.steeringWheelAngleB = 0.0f;
  d.steeringWheelAngleA = formula ? KIT_FORMULA_WHEEL_TILT : KIT_WHEEL_TILT;
  d.shellDensity = formula ? 6.0f : 12.0f;
  d.engine = MakeEngine(type, k);

  SetName(d.carCode, 4, CarCodes[type]);
  d.gearCount = (k.carClass == 2) ? 7 : 8;
  d.reverseRatio = -3.3f;   // reverse turns the wheels backwards
  SetName(d.animationCode, 8, KitAnimationCodes[k.seating]);
  const Colour lights[8] = {{190, 40, 30, 0}, {190, 40, 30, 0},  {190, 40, 30, 0},  {250, 250, 235, 0},
                            {170, 25, 20, 0}, {250, 150, 20, 0}, {250, 150, 20, 0}, {250, 150, 20, 0}};
  for (int i = 0; i < 8; ++i) d.lightColours[i] = lights[i];
  SetName(d.bodyCode, 4, k.body);

  // Options: the standard body, and an open roof for the roadster.
  NamedOption standard = {};
  SetName(standard.name, 12, "STANDARD");
  standard.value = -1;
  d.options.push_back(standard);
  if (strcmp(k.body, "RO") == 0) {
    NamedOption open = {};
    SetName(open.name, 12, "OPEN ROOF");
    open.value = -1;
    d.options.push_back(open);
  }

  // Colour schemes, one for each of the car's skins (named as the scheme).
  // The body models map their skin onto "M1" and "M2": those are neutral,
  // the brightest grey a colour file keeps, so a painted skin shows as
  // painted and is not tinted; "M3" and "M4" are plain paint, the skin's
  // paint and stripe brought into the colour files' range just below the
  // neutral grey (a white stripe stays paint), so that what the garage shows
  // of a scheme is its car's.
  const uint8_t neutral = CAR_COLOUR_HIGHEST;
  auto plain = [](const unsigned char rgb[3]) {
    const int top = CAR_COLOUR_HIGHEST - 1;
    return ClampedColour(rgb[0] * top / 255, rgb[1] * top / 255, rgb[2] * top / 255);
  };
  CarColours schemes[KIT_COLOUR_SCHEMES] = {};
  for (int s = 0; s < KIT_COLOUR_SCHEMES; ++s) {
    SetName(schemes[s].name, 16, KitColourSchemeNames[s]);
    unsigned char paint[3], stripe[3];
    KitLivery(type, s, paint, stripe);
    for (int i = 0; i < 2; ++i) schemes[s].body[i] = Colour{neutral, neutral, neutral, 0};
    schemes[s].body[2] = plain(paint);
    schemes[s].body[3] = plain(stripe);
    // The wheels' rims ("M1" of the rim profile) silver or dark, their hub
    // caps ("M2") in the car's paint.
    for (int i = 0; i < 4; ++i) schemes[s].wheels[i] = s % 2 ? ClampedColour(40, 40, 45) : ClampedColour(120, 120, 125);
    schemes[s].wheels[1] = plain(paint);
  }
  CarColours defaults = schemes[0], second = schemes[1];
  d.colourSchemes = {defaults, second};

  // The chassis: a frame on the right side, mirrored by the mass model.
  float side = formula ? 0.22f : 0.55f;
  float low = formula ? 0.10f : 0.22f, high = formula ? 0.35f : 0.60f;
  auto point = [](float x, float y, float z, int kind) {
    MassPoint p = {};
    p.position = {MetresToFixed(x), MetresToFixed(y), MetresToFixed(z)};
    p.kind = (uint8_t)kind;
    return p;
  };
  d.massPoints = {point(side, frontY + 0.35f, low, 0), point(side, rearY - 0.35f, low, 0),
                  point(side, frontY, high, 0),         point(side, rearY, high, 0),
                  point(side + 0.05f, 0.0f, low, 0)};
  for (float y : {rearY, frontY}) {
    d.massPoints.push_back(point(side - 0.1f, y, low, 2));
    d.massPoints.push_back(point(side - 0.1f, y, low + 0.2f, 1));
    d.massPoints.push_back(point(side + 0.05f, y, high + 0.1f, 3));
  }
  auto link = [](int a, int b, float density, uint32_t flags) {
    MassLink l = {};
    l.first = (int16_t)a;
    l.second = (int16_t)b;
    l.density = density;
    l.flags = flags;
    return l;
  };
  float rail = formula ? 4.0f : 9.0f;
  d.massLinks = {link(0, 4, rail, 1), link(4, 1, rail, 1), link(0, 2, rail * 0.6f, 0), link(1, 3, rail * 0.6f, 0),
                 link(2, 3, rail * 0.5f, 0), link(0, 0, rail * 0.8f, 0), link(1, 1, rail * 0.8f, 0),
                 link(2, 2, rail * 0.5f, 0), link(3, 3, rail * 0.5f, 0), link(5, 6, 2.0f, 0), link(8, 9, 2.0f, 0)};

  // Axles: simple sliding suspension, the tyre reaching the body's wheel
  // place.
  for (int a = 0; a < 2; ++a) {
    AxleDefinition& axle = d.axles[a];
    float width = a == 0 ? tyres.rearWidth : tyres.frontWidth;
    axle.tyreWidth = width;
    axle.rimRadius = tyres.rimRadius;
    axle.sidewallRatio = (radius - tyres.rimRadius) / width;
    axle.rimWidth = width * 0.8f;
    axle.suspensionType = 1;
    axle.casterAngle = 0.0f;
    axle.inclination = 0.0f;
    axle.armBaseAngle = 0.0f;
    axle.wheelOffset = 0.0f;
    axle.track = 2.0f * halfTrack;
    axle.firstArmLength = 0.3f;
    axle.secondArmLength = 0.3f;
    axle.uprightLength = 0.25f;
  }
  d.spokeCount = 5;

  // Aerodynamics: rear wing, front wing, undertray, body; lift negative.
  float bodyLift = formula ? -0.25f : k.seating == GT ? -0.3f : -0.05f;
  float bodyDrag = formula ? 0.35f : k.seating == GT ? 0.40f : 0.42f;
  float wingAngles[2] = {0, 0};
  if (formula) {
    d.aero[0][0] = k.seating == FORMULA ? -1.6f : -0.5f;
    d.aero[0][1] = k.seating == FORMULA ? 0.9f : 0.3f;
    d.aero[1][0] = k.seating == FORMULA ? -1.0f : -0.3f;
    d.aero[1][1] = k.seating == FORMULA ? 0.4f : 0.15f;
    wingAngles[0] = 12;
    wingAngles[1] = 8;
  } else if (strcmp(k.body, "G3") == 0) {
    d.aero[0][0] = -0.8f;
    d.aero[0][1] = 0.5f;
    wingAngles[0] = 10;
  }
  d.aero[0][2] = d.aero[0][1] * 2.0f;
  d.aero[1][2] = d.aero[1][1] * 2.0f;
  d.aero[3][0] = bodyLift;
  d.aero[3][1] = bodyDrag;
  d.aero[3][2] = bodyDrag * 3.0f;

  // Two built-in setups; the fitting fills the values that depend on the
  // built car.
  const char* names[2] = {"DEFAULT", k.seating == FORMULA || k.seating == GT ? "QUALIFY" : "SPORT"};
  for (int s = 0; s < 2; ++s) {
    NamedSetup named = {};
    SetName(named.Name, 16, names[s]);
    CarSetup& c = named.Setup;
    c.Flags = SETUP_SYMMETRIC;
    c.RearWing = (uint8_t)wingAngles[0];
    c.FrontWing = (uint8_t)wingAngles[1];
    c.MaxLock = (uint8_t)(formula ? 20 : k.seating == GT ? 30 : 36);
    c.ParallelSteer = (uint8_t)(formula ? 80 : 60);
    c.BrakeBalance = (uint8_t)(k.seating == SALOON ? 68 : formula ? 58 : 62);
    c.CentreDiff = k.drive == 3 ? 1 : 0;
    c.CentreViscous = 8;
    c.FrontTorqueSplit = k.drive == 3 ? 40 : 50;
    c.Passengers = 0;
    c.ConfigOption = 0;
    int tyre = k.carClass == 2 ? 5 : k.carClass == 1 ? 5 : k.carClass == 5 ? 2 : k.carClass == 11 ? 1 : 3;
    for (int a = 0; a < 2; ++a) {
      AxleSetup& b = c.Axle[a];
      b.ToeIn = (uint8_t)(a == 0 ? 10 : 9);
      b.Caster = 0;
      b.TyreType = (uint8_t)(tyre - s < 0 ? 0 : tyre - (s && k.carClass != 2 ? 1 : 0));
      b.CamberLeft = b.CamberRight = (uint8_t)(a == 1 ? 38 - 3 * s : 42);
      bool driven = (k.drive & (1 << a)) != 0;
      b.DiffType = driven ? (k.seating == SALOON ? DIFF_OPEN : DIFF_CLUTCH_PACK) : DIFF_OPEN;
      b.ViscousTorque = 6;
      b.LockingPower = (uint8_t)(30 + 10 * s);
      b.LockingCoast = (d.flags & DEFINITION_ONE_LOCKING) ? b.LockingPower : (uint8_t)(20 + 5 * s);
      uint16_t kpa = (uint16_t)(formula ? 140 : k.seating == GT ? 180 : 210);
      b.PressureLeft = b.PressureRight = (uint16_t)(kpa - 10 * s);
    }
    d.setups.push_back(named);
  }
  return d;
}

}  // namespace

Car* BuildCar(const CarDefinition& d, int setupIndex, int driverFigure) {
  std::vector<uint8_t> bytes = CarDefinitionBytes(d);
  DataFile stream;
  int headerByte = 0, version = 0;
  if (bytes.empty() || !stream.OpenMemory(bytes.data(), &headerByte, &version, bytes.size())) return nullptr;
  Car* car = new Car;
  if (!ReadCarDefinition(car, &stream, version, "", 0, driverFigure, setupIndex, nullptr, 0, nullptr, 0, "", 0)) {
    delete car;
    return nullptr;
  }
  return car;
}

namespace {

float FrontShare(const Car* car) {
  return car->wheelbase > 0.0f ? (car->dryCentreOfMass.y - car->axlePositions[0]) / car->wheelbase : 0.5f;
}

// The wheels' rim profile: across the rim (x, its two edges at -1 and 1)
// and from the axle out (y, the rim's inside at 4). On each side of the
// wheel a ring of the rim's colour ("M1") from the rim's edge in to the
// spokes, and a hub cap ("M2") over the axle; each face is drawn from its
// own side, so the outer one shows on either side of the car.
PartListDefinition RimProfile() {
  PartListDefinition list;
  list.points = {{-.6f, 3.2f}, {.6f, 3.2f}, {-1.0f, 4.0f}, {1.0f, 4.0f},
                 {-.6f, .9f},  {.6f, .9f},  {-.75f, 0.0f}, {.75f, 0.0f}};
  const char* names[2] = {"M1", "M2"};
  for (int i = 0; i < 2; ++i) {
    ColourSlot slot = {};
    slot.colour = Colour{128, 128, 128, 0};
    memcpy(slot.name, names[i], 2);
    list.slots.push_back(slot);
  }
  // Two points, a value, the colour: each record an edge swept round the
  // axle, its outside to the left going from the first point to the second.
  list.records = {{0, 2, 0, 0}, {3, 1, 0, 0}, {6, 4, 0, 1}, {5, 7, 0, 1}};
  return list;
}

ObjectNode* SpokeModel() {
  static ObjectNode* spoke = nullptr;
  if (spoke) return spoke;
  ModelMaker m("spoke", 0);
  m.SetLods({600.0f});
  int material = m.AddMaterial(0, "");
  int surface = m.AddSurface(material);
  int mapping = m.AddMapping("plain", 0, 0, 0, 0, 0, surface, surface);
  int slot = m.AddSlot("M2spoke", 140, 140, 150, mapping);
  // One spoke from the hub to the rim in the wheel's plane; the build
  // repeats it round the axle.
  ModelVec c[4] = {{0, -0.015f, 0.05f}, {0, 0.015f, 0.05f}, {0, 0.015f, 0.17f}, {0, -0.015f, 0.17f}};
  m.FacingQuad(0, slot, c, {1, 0, 0});
  spoke = m.Finish();
  return spoke;
}

}  // namespace

void LoadKitBodyObjects() {
  if (BodyObjects[0]) return;
  for (int i = 0; i < NUM_BODY_CODES; ++i) BodyObjects[i] = MakeBodyModel(i);
  KitOwnsBodies = true;
}

void FreeKitBodyObjects() {
  if (!KitOwnsBodies) return;
  for (ObjectNode*& node : BodyObjects) {
    if (!node) continue;
    FreeObjectModel(node);
    delete node;
    node = nullptr;
  }
  KitOwnsBodies = false;
}

CarDefinition MakeKitCarDefinition(int type) {
  const KitCar& k = KitCars[type];
  CarDefinition d = BaseDefinition(type);
  d.spokeModel = SpokeModel();
  d.partList = RimProfile();
  bool formula = k.seating == FORMULA || k.seating == SMALL_FORMULA;

  // 1. Mass and its centre: the shell's density takes the mass near its
  // target, ballast the rest, placed for the front share and to the side
  // away from the driver's seat, so that with the driver aboard the centre
  // of mass lies on the centre line (as a car is balanced and aligned with
  // its driver in it: a centre of mass a few centimetres to one side turns
  // a car under the drive's pull, which acts on the centre line).
  for (int round = 0; round < 2; ++round) {
    Car* car = BuildCar(d, 0);
    if (!car) return d;
    float wanted = k.dryMass * (formula ? 0.90f : 0.94f);
    float shell = car->shellMass + (wanted - car->dryMass);
    if (car->shellMass > 0.0f && shell > 0.2f * car->shellMass) d.shellDensity *= shell / car->shellMass;
    delete car;
  }
  {
    Car* car = BuildCar(d, 0);
    if (!car) return d;
    float ballast = k.dryMass - car->dryMass;
    if (ballast > 0.0f) {
      float wantedY = car->axlePositions[0] + k.frontShare * car->wheelbase;
      float y = (k.dryMass * wantedY - car->dryMass * car->dryCentreOfMass.y) / ballast;
      float lo = car->axlePositions[0] - 0.3f, hi = car->axlePositions[1] + 0.3f;
      d.ballastMass = RoundTo(ballast, 0.01f);
      d.ballastPosition.y = RoundTo(y < lo ? lo : y > hi ? hi : y, 0.001f);
    }
    delete car;
  }
  if (d.ballastMass > 0.0f) {
    Car* seated = BuildCar(d, 0, 0);
    if (!seated) return d;
    float side = seated->dryMass * seated->dryCentreOfMass.x;
    float x = d.ballastPosition.x - side / d.ballastMass;
    float half = 0.5f * seated->axleParts[0].track;
    d.ballastPosition.x = RoundTo(x < -half ? -half : x > half ? half : x, 0.001f);
    delete seated;
  }

  // 2. The body's drag for the estimated top speed.
  {
    Car* car = BuildCar(d, 0);
    if (!car) return d;
    float v = k.topKmh / 3.6f;
    float wanted = car->engine.maxPower * car->drivetrainEfficiency / (v * v * v);
    d.aero[3][1] = RoundTo(d.aero[3][1] + (wanted - car->aeroSums[0]), 0.0001f);
    if (d.aero[3][1] < 0.05f) d.aero[3][1] = 0.05f;
    d.aero[3][2] = RoundTo(d.aero[3][1] * 3.0f, 0.0001f);
    delete car;
  }

  // 3. Gears for the top speed at the rev limit; brakes, springs and
  // dampers inside the car's ranges.
  Car* car = BuildCar(d, 0);
  if (!car) return d;
  const AxlePart& drivenAxle = car->axleParts[k.drive == 2 ? 1 : 0];
  float overall = 0.97f * car->engine.revLimit * drivenAxle.tyreRadius / car->topSpeed;
  int forward = d.gearCount - 2;
  float brakeLo, brakeHi, kLo, kHi, dLo, dHi, rollHi;
  BrakeTorqueRange(car, &brakeLo, &brakeHi);
  SuspensionRanges(car, &kLo, &kHi, &dLo, &dHi, &rollHi);
  float axleLoad[2] = {car->dryMass * (1.0f - FrontShare(car)) * 9.81f * 0.5f,
                       car->dryMass * FrontShare(car) * 9.81f * 0.5f};
  float radius = car->axleParts[1].tyreRadius;
  for (int s = 0; s < (int)d.setups.size(); ++s) {
    CarSetup& c = d.setups[s].Setup;
    float topGear = formula ? 0.95f : 0.80f;
    float finalDrive = overall / topGear;
    if (finalDrive > 7.3f) finalDrive = 7.3f;
    if (finalDrive < 2.0f) finalDrive = 2.0f;
    finalDrive *= 1.0f + 0.03f * (float)s;   // the second setup a little shorter
    c.FinalDrive = GearValue(finalDrive);
    float top = overall / (0.5f + 7.0f * (float)c.FinalDrive / 65535.0f);
    float spread = formula ? 2.2f : 3.0f;
    for (int g = 0; g < 6; ++g) {
      float t = forward > 1 ? (float)(g < forward ? g : forward - 1) / (float)(forward - 1) : 1.0f;
      float ratio = top * (float)DetPow((double)spread, (double)(1.0f - t));
      c.GearRatio[g] = GearValue(ratio);
    }
    c.BrakeTorque = RoundTo(brakeLo + (0.65f + 0.05f * (float)s) * (brakeHi - brakeLo), 10.0f);
    for (int a = 0; a < 2; ++a) {
      AxleSetup& b = c.Axle[a];
      float spring = axleLoad[a] / (formula ? 0.02f : 0.035f) * (1.0f + 0.1f * (float)s);
      float lo = kLo * 1.05f, hi = kHi * 0.95f;
      spring = spring < lo ? lo : spring > hi ? hi : spring;
      b.Stiffness = RoundTo(spring, 100.0f);
      float rebound = 2.0f * sqrtf(b.Stiffness * axleLoad[a] / 9.81f) * 0.9f;
      float dlo = dLo * 1.05f, dhi = dHi * 0.95f;
      rebound = rebound < dlo ? dlo : rebound > dhi ? dhi : rebound;
      b.ReboundDamping = RoundTo(rebound, 10.0f);
      b.BumpDamping = (d.flags & DEFINITION_ONE_DAMPER) ? 0.5f * b.ReboundDamping
                                                         : RoundTo(b.ReboundDamping * 0.6f, 10.0f);
      if (b.BumpDamping < dLo) b.BumpDamping = RoundTo(dLo * 1.05f + 10.0f, 10.0f);
      float roll = b.Stiffness * (a == 1 ? 0.6f : 0.4f);
      b.AntiRoll = RoundTo(roll > rollHi ? rollHi * 0.9f : roll, 100.0f);
      float sag = axleLoad[a] / b.Stiffness;
      b.RideHeightReduction = RoundTo(radius - sag, 0.001f);
    }
  }
  float travel = d.setups[0].Setup.Axle[0].RideHeightReduction;
  for (int a = 0; a < 2; ++a) d.axles[a].referenceTravel = RoundTo(d.setups[0].Setup.Axle[a].RideHeightReduction + 0.1f, 0.001f);
  (void)travel;
  delete car;
  return d;
}

void KitCarLook(int type, char bodyCode[4], CarColours* scheme) {
  const CarDefinition d = BaseDefinition(type);
  memcpy(bodyCode, d.bodyCode, 4);
  *scheme = d.colourSchemes.empty() ? CarColours{} : d.colourSchemes[0];
}

int WriteKitEngineFiles(const std::string& engFolder, std::string* error) {
  bool loaded = !BodyObjects[0];
  LoadKitBodyObjects();
  int ok = 1;
  for (int type = 0; type < NUM_CAR_TYPES && ok; ++type) {
    CarDefinition d = BaseDefinition(type);
    std::string path = engFolder + "/" + CarCodes[type] + ".eng";
    if (!WriteEngineFile(path, d.engine)) {
      *error = "cannot write " + path;
      ok = 0;
    }
  }
  if (loaded) FreeKitBodyObjects();
  return ok;
}
