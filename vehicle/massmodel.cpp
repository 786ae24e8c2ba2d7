// A car's mass, centre of mass and inertia, built from a simple mass model
// on every full build: rods along the chassis links, boxes for the engine,
// fuel tank, seats, occupants, ballast, spare wheel, brakes and wheels, a
// thin shell over the body's triangles and bars for fitted wings. Pass 1
// gives the mass and its centre, pass 2 the inertia. During the race the
// fuel load is added every step.
#include <cmath>

#include "core/datafile.h"
#include "core/detmath.h"
#include "graphics/meshobject.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "vehicle/carsetup.h"

namespace {

constexpr float WING_BAR_MASS = 3.401947f;   // kg
constexpr float FUEL_DENSITY = 0.74f;        // kg a litre

// Adds the point-mass terms of m at p to the tensor about the origin.
void AddPointMass(FloatMatrix* t, float m, Vec3 p) {
  // The off-diagonal elements hold the products of inertia negated, and each is written twice to
  // keep the tensor symmetric. For 2 kg at (1, 2, 0), m[0] gains 8, m[4] gains 2, m[8] gains 10,
  // and m[1] and m[3] each lose 4.
  t->m[0] += m * (p.y * p.y + p.z * p.z);
  t->m[4] += m * (p.x * p.x + p.z * p.z);
  t->m[8] += m * (p.x * p.x + p.y * p.y);
  t->m[1] -= m * p.x * p.y;
  t->m[3] -= m * p.x * p.y;
  t->m[2] -= m * p.x * p.z;
  t->m[6] -= m * p.x * p.z;
  t->m[5] -= m * p.y * p.z;
  t->m[7] -= m * p.y * p.z;
}

// Moves a tensor about the origin to the centre c of the mass m.
FloatMatrix ToCentre(const FloatMatrix& t, float m, Vec3 c) {
  FloatMatrix r = t;
  // The parallel axis theorem run backwards: the whole mass, taken as one point at c, is
  // subtracted. This holds only when c is the centre of mass of exactly the mass that t describes.
  AddPointMass(&r, -m, c);
  return r;
}

// The inverse by cofactors; a singular tensor gives zeros.
FloatMatrix Inverse(const FloatMatrix& a) {
  const float* m = a.m;
  float c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8], c02 = m[3] * m[7] - m[4] * m[6];
  float det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  FloatMatrix r = {};
  // The first test catches a zero determinant. NaN passes it, since NaN differs from 0, and is
  // caught with infinity by the second.
  if (!(det != 0.0f) || !std::isfinite(det)) return r;
  float k = 1.0f / det;
  r.m[0] = c00 * k;
  r.m[1] = (m[2] * m[7] - m[1] * m[8]) * k;
  r.m[2] = (m[1] * m[5] - m[2] * m[4]) * k;
  r.m[3] = c01 * k;
  r.m[4] = (m[0] * m[8] - m[2] * m[6]) * k;
  r.m[5] = (m[2] * m[3] - m[0] * m[5]) * k;
  r.m[6] = c02 * k;
  r.m[7] = (m[1] * m[6] - m[0] * m[7]) * k;
  r.m[8] = (m[0] * m[4] - m[1] * m[3]) * k;
  return r;
}

Vec3 ToVec3(const FixedVector& v) { return {FixedToMetres(v.x), FixedToMetres(v.y), FixedToMetres(v.z)}; }

// Half the span in x of a node's points: a wing's half-width.
float HalfWidth(const ObjectNode& node) {
  // This is the greatest distance from x = 0, which equals half the span when the points lie
  // symmetric about the centre line. A node without points gives 0.
  float most = 0.0f;
  for (int i = 0; i < node.pointCount; ++i) {
    float x = fabsf(FixedToMetres(node.points[i].position.x));
    if (x > most) most = x;
  }
  return most;
}

}  // namespace

void MassPoint::Read(DataFile* stream) {
  position.x = stream->ReadInt();
  position.y = stream->ReadInt();
  position.z = stream->ReadInt();
  radius = stream->ReadFloat();
  flags = (uint16_t)stream->ReadWord();
  kind = (uint8_t)stream->ReadByte();
  spare = (uint8_t)stream->ReadByte();
}

// Radius and mass are not in the stream. The mass stays 0 until AddMassRod works it out in pass 1.
void MassLink::Read(DataFile* stream) {
  first = (int16_t)stream->ReadWord();
  second = (int16_t)stream->ReadWord();
  SetDensity(stream->ReadFloat());
  radius = 0.0f;
  mass = 0.0f;
  flags = stream->ReadUInt();
}

// Density here is kilograms per metre of rod, as AddMassRod multiplies it by the length. It is
// held within 0.5 to 40, so 0.2 becomes 0.5 and 100 becomes 40.
void MassLink::SetDensity(float value) {
  // NaN counts as the lightest.
  density = !(value >= 0.5f) ? 0.5f : value > 40.0f ? 40.0f : value;
}

void MassBox::Set(float boxMass, Vec3 boxCentre, Vec3 boxHalfSize) {
  mass = boxMass;
  centre = boxCentre;
  halfSize = boxHalfSize;
}

// Pass 1 sums mass and mass times position, from which the centre follows. Pass 2 adds inertia
// about the car's origin, and the shift to the centre of mass comes once at the end, so both
// passes must be given the same boxes.
void Car::AddMassBox(const MassBox& box, int pass) {
  float m = box.mass;
  if (pass == 1) {
    mass += m;
    massMoment += box.centre * m;
    return;
  }
  float a = box.halfSize.x, b = box.halfSize.y, c = box.halfSize.z;
  // With half sizes the usual m/12 becomes m/3. The box is aligned with the car's axes, so it has
  // no products of inertia of its own, only those of its offset.
  dryInertia.m[0] += m / 3.0f * (b * b + c * c);
  dryInertia.m[4] += m / 3.0f * (a * a + c * c);
  dryInertia.m[8] += m / 3.0f * (a * a + b * b);
  AddPointMass(&dryInertia, m, box.centre);
}

void Car::AddMassRod(const FixedVector& a, const FixedVector& b, MassLink* link, int pass) {
  // Each coordinate is halved before the addition, so the sum of two large coordinates cannot
  // overflow.
  Vec3 mid = ToVec3({a.x / 2 + b.x / 2, a.y / 2 + b.y / 2, a.z / 2 + b.z / 2});
  if (pass == 1) {
    float length = (float)IntLength3(FixedSub(b.x, a.x), FixedSub(b.y, a.y), FixedSub(b.z, a.z)) / 65536.0f;
    // The link keeps this mass for pass 2, which reads it and does not work it out again.
    link->mass = length * link->density;
    chassisMass += link->mass;
    mass += link->mass;
    massMoment += mid * link->mass;
    return;
  }
  float m = link->mass;
  // h is half the rod as a vector. A 3 kg rod along x with a half length of 1 m adds 1 to m[4] and
  // m[8] and nothing to m[0]; a slanting rod also has products of inertia.
  Vec3 h = ToVec3({FixedSub(b.x, a.x) >> 1, FixedSub(b.y, a.y) >> 1, FixedSub(b.z, a.z) >> 1});
  dryInertia.m[0] += m / 3.0f * (h.y * h.y + h.z * h.z);
  dryInertia.m[4] += m / 3.0f * (h.x * h.x + h.z * h.z);
  dryInertia.m[8] += m / 3.0f * (h.x * h.x + h.y * h.y);
  dryInertia.m[1] -= m / 3.0f * h.x * h.y;
  dryInertia.m[3] -= m / 3.0f * h.x * h.y;
  dryInertia.m[2] -= m / 3.0f * h.x * h.z;
  dryInertia.m[6] -= m / 3.0f * h.x * h.z;
  dryInertia.m[5] -= m / 3.0f * h.y * h.z;
  dryInertia.m[7] -= m / 3.0f * h.y * h.z;
  AddPointMass(&dryInertia, m, mid);
}

void Car::AddSeat(float x, float y, float z, float halfWidth, MassBox* box, int pass) {
  // A half-width of 0.2 m is one seat of 15 kg, split 5 and 10 between two boxes, and wider seats
  // scale in proportion. With the driver at x = 0.4 the rear bench has a half-width of 0.6 and
  // weighs 45 kg.
  float s = halfWidth / 0.2f;
  if (pass == 1) seatMass += 15.0f * s;
  box->Set(5.0f * s, {x, y + 0.05f, z + 0.5f}, {halfWidth, 0.05f, 0.3f});
  AddMassBox(*box, pass);
  box->Set(10.0f * s, {x, y + 0.3f, z + 0.1f}, {halfWidth, 0.3f, 0.1f});
  AddMassBox(*box, pass);
}

void Car::AddPerson(float x, float y, float z, MassBox* box, int pass) {
  // This is a separate tally, counted in pass 1 only; the two 35 kg boxes bring the same 70 kg
  // into the car's mass.
  if (pass == 1) occupantMass += 70.0f;
  box->Set(35.0f, {x, y + 0.2f, z + 0.65f}, {0.15f, 0.1f, 0.25f});
  AddMassBox(*box, pass);
  box->Set(35.0f, {x, y + 0.5f, z + 0.3f}, {0.15f, 0.4f, 0.1f});
  AddMassBox(*box, pass);
}

// Pass 1 must run before pass 2, which uses its link masses, dry mass and dry centre. The order of
// the sections matters too, because running totals are copied on the way: bodyMass before the
// occupants, sprungMass before the wheels and dryMass after them.
void Car::ComputeMassProperties(int pass) {
  CarClass cls = ReadCarClass(carClass);
  MassBox box;
  if (pass == 1) {
    mass = 0.0f;
    massMoment = {0, 0, 0};
    chassisMass = shellMass = occupantMass = seatMass = bodyMass = 0.0f;
  } else {
    dryInertia = {};
  }
  wheelsMass = brakesMass = 0.0f;

  // The chassis, symmetric about the centre line.
  for (int i = 0; i < massLinkCount; ++i) {
    MassLink* link = &massLinks[i];
    if (link->first < 0 || link->second < 0) continue;
    if (link->first >= massPointCount || link->second >= massPointCount) continue;
    FixedVector a = massPoints[link->first].position, b = massPoints[link->second].position;
    FixedVector ma = {FixedNeg(a.x), a.y, a.z}, mb = {FixedNeg(b.x), b.y, b.z};
    // A link from a point to itself stands for the cross member to that point's mirror image, so a
    // point at x = 0.6 m gives a rod 1.2 m long. Other links give one rod on each side.
    if (link->first == link->second) {
      AddMassRod(a, ma, link, pass);
    } else {
      // Both rods have the same length, so one link mass serves both.
      AddMassRod(a, b, link, pass);
      AddMassRod(ma, mb, link, pass);
    }
  }

  // Fitted wings.
  if (bodyModel && currentSetup) {
    for (int i = 0; i < bodyModel->childCount; ++i) {
      const ObjectNode& part = bodyModel->children[i];
      bool fitted = (part.kind == 6 && currentSetup->RearWing) || (part.kind == 7 && currentSetup->FrontWing);
      if (!fitted) continue;
      float h = HalfWidth(part);
      float y = FixedToMetres(part.position.y), z = FixedToMetres(part.position.z);
      MassLink bar = {0, 0, 0.0f, 0.0f, 0.0f, 0};
      // A bar of the fixed mass: its density makes the mass of its length.
      FixedVector a = {MetresToFixed(h), MetresToFixed(y), MetresToFixed(z)};
      FixedVector b = {FixedNeg(a.x), a.y, a.z};
      if (pass == 1) {
        // The fixed mass is added directly, because AddMassRod in pass 1 would replace it with
        // length times density and count it as chassis. Pass 2 can use AddMassRod, as it takes the
        // mass stored in the link.
        mass += WING_BAR_MASS;
        massMoment += Vec3{0.0f, y, z} * WING_BAR_MASS;
      } else {
        bar.mass = WING_BAR_MASS;
        AddMassRod(a, b, &bar, 2);
      }
    }
  }

  // The engine.
  float engineMass = engine.Mass();
  Vec3 engineBox;
  // BlockSize writes three floats starting at x, so Vec3 must keep x, y and z next to each other.
  // The engine's mass, 140 kg for 2800 cc, also scales the tank and the brakes below.
  engine.BlockSize(&engineBox.x, (definitionFlags & DEFINITION_ENGINE_ALONG_X) ? 1 : 0);
  box.Set(engineMass, enginePosition, engineBox);
  AddMassBox(box, pass);

  // The fuel tank, empty.
  if (!(definitionFlags & DEFINITION_FUEL_CAPACITY)) {
    // Without a defined capacity the tank's size follows the engine's, and the capacity in litres
    // follows from the box: 8 times the half sizes' product, times 1000. With f = 0.3 the half
    // sizes are 0.33, 0.21 and 0.15 m, giving about 83 litres.
    float f = (engineBox.x + engineBox.y + engineBox.z) * cls.FuelTankFactor * 0.33f;
    tankHalfSize = {1.1f * f, 0.7f * f, 0.5f * f};
    fuelCapacity = 8000.0f * tankHalfSize.x * tankHalfSize.y * tankHalfSize.z;
  } else {
    // The other way round, a box half as deep in z as in x and y is made to hold the given litres.
    // For 62.5 litres s is 0.25, so the box measures 0.5 by 0.5 by 0.25 m.
    float s = 0.5f * (float)DetCbrt((double)(fuelCapacity * 0.002f));
    tankHalfSize = {s, s, s * 0.5f};
  }
  box.Set(0.3f * engineMass, fuelTankPosition, tankHalfSize);
  AddMassBox(box, pass);

  // Seats.
  int frontSeat, rearSeats;
  PassengerSeats(&frontSeat, &rearSeats);
  float dx = mirrored ? -driverPosition.x : driverPosition.x;
  AddSeat(dx, driverPosition.y, driverPosition.z, 0.2f, &box, pass);
  if (frontSeat) AddSeat(-dx, driverPosition.y, driverPosition.z, 0.2f, &box, pass);
  if (rearSeats) AddSeat(0.0f, rearSeatPosition.y, rearSeatPosition.z, fabsf(driverPosition.x) + 0.2f, &box, pass);

  // Ballast.
  if (ballastMass > 0.0f) {
    // The ballast is a cube of 2500 kg per cubic metre: 20 kg gives a side of 0.2 m and h = 0.1.
    float h = 0.5f * (float)DetCbrt((double)(ballastMass * 0.0004f));
    Vec3 at = ballastPosition;
    if (mirrored) at.x = -at.x;
    box.Set(ballastMass, at, {h, h, h});
    AddMassBox(box, pass);
  }

  // The spare wheel.
  if ((definitionFlags & DEFINITION_SPARE_WHEEL) && wheelCount > 0) {
    const AxlePart& axle = axleParts[wheels[0].axle == 1 ? 1 : 0];
    box.Set(wheels[0].wheelMass, spareWheelPosition, {axle.tyreRadius, axle.tyreRadius, axle.tyreWidth * 0.5f});
    AddMassBox(box, pass);
  }

  // Brakes.
  for (int i = 0; i < wheelCount; ++i) {
    const Wheel& w = wheels[i];
    const AxlePart& axle = axleParts[w.axle == 1 ? 1 : 0];
    float m = cls.Weight * engineMass;
    float r = w.brakeTorqueShare * 5e-7f;
    Vec3 at = w.position;
    // The box is moved off the wheel's position by half the tyre's width plus its own half-width,
    // against the sign of side.
    at.x -= (axle.tyreWidth * 0.5f + r) * w.side;
    box.Set(m, at, {r, r, 0.2f});
    brakesMass += m;
    AddMassBox(box, pass);
  }

  // The body shell over the first part's triangles.
  if (renderNodes[0]) {
    const MeshObject* node = renderNodes[0];
    int n = node->TriangleCount();
    for (int i = 0; i < n; ++i) {
      const FixedVector *fa, *fb, *fc;
      if (!node->SubsetTriangleCorners(i, &fa, &fb, &fc)) continue;
      Vec3 a = ToVec3(*fa), b = ToVec3(*fb), c = ToVec3(*fc);
      // Half the cross product's length is the triangle's area, so shellDensity is mass per square
      // metre.
      float m = Length(Cross(b - a, c - a)) * 0.5f * shellDensity;
      Vec3 centroid = (a + b + c) * (1.0f / 3.0f);
      if (pass == 1) {
        shellMass += m;
        mass += m;
        massMoment += centroid * m;
        continue;
      }
      AddPointMass(&dryInertia, m, centroid);
      Vec3 u[3] = {a - centroid, b - centroid, c - centroid};
      // T gives the second moment of a thin uniform triangle about its centroid, for axes p and q.
      // The offsets in u sum to zero, so it equals m/12 times the sum of the corners' products.
      // With m = 18 and offsets 1, -1 and 0 along one axis it gives 3.
      auto T = [&](int p, int q) {
        auto at = [&](int k, int axis) { return axis == 0 ? u[k].x : axis == 1 ? u[k].y : u[k].z; };
        if (p == q) {
          float u1 = at(0, p), u2 = at(1, p), u3 = at(2, p);
          return m / 18.0f * (u1 * u1 + u2 * u2 + u3 * u3 - u1 * u2 - u1 * u3 - u2 * u3);
        }
        float u1 = at(0, p), u2 = at(1, p), u3 = at(2, p), v1 = at(0, q), v2 = at(1, q), v3 = at(2, q);
        return m / 18.0f *
               (u1 * v1 + u2 * v2 + u3 * v3 - (u1 * v2 + u1 * v3 + u2 * v1 + u2 * v3 + u3 * v1 + u3 * v2) * 0.5f);
      };
      float txx = T(0, 0), tyy = T(1, 1), tzz = T(2, 2), txy = T(0, 1), txz = T(0, 2), tyz = T(1, 2);
      dryInertia.m[0] += tyy + tzz;
      dryInertia.m[4] += txx + tzz;
      dryInertia.m[8] += txx + tyy;
      dryInertia.m[1] -= txy;
      dryInertia.m[3] -= txy;
      dryInertia.m[2] -= txz;
      dryInertia.m[6] -= txz;
      dryInertia.m[5] -= tyz;
      dryInertia.m[7] -= tyz;
    }
  }
  if (pass == 1) bodyMass = mass;

  // Occupants.
  passengerCount = 0;
  if (driverFigure >= 0) {
    AddPerson(dx, driverPosition.y, driverPosition.z, &box, pass);
    // Two bits per passenger seat, lowest first: front, rear at -ax, rear middle, rear at +ax. Any
    // nonzero pair fills its seat if the car has it, so 0x41 means the front seat and the rear one
    // at +ax. Without a driver nobody is seated.
    uint8_t seats = currentSetup ? currentSetup->Passengers : 0;
    float ax = fabsf(driverPosition.x);
    struct Seat {
      int bits;
      bool present;
      Vec3 at;
    } list[4] = {
        {seats & 3, frontSeat != 0, {-dx, driverPosition.y, driverPosition.z}},
        {(seats >> 2) & 3, rearSeats != 0, {-ax, rearSeatPosition.y, rearSeatPosition.z}},
        {(seats >> 4) & 3, rearSeats != 0 && ax >= 0.35f, {0.0f, rearSeatPosition.y, rearSeatPosition.z}},
        {(seats >> 6) & 3, rearSeats != 0, {ax, rearSeatPosition.y, rearSeatPosition.z}},
    };
    for (const Seat& s : list) {
      if (!s.bits || !s.present) continue;
      AddPerson(s.at.x, s.at.y, s.at.z, &box, pass);
      // Both passes refill this list from zero with the same seats, at most four.
      passengerSeats[passengerCount++] = s.at;
    }
  }

  if (pass == 1) {
    sprungMass = mass;
    sprungCentreOfMass = mass > 0.0f ? massMoment * (1.0f / mass) : Vec3{0, 0, 0};
    drySprungCentre = sprungCentreOfMass;
  }

  // The wheels.
  for (int i = 0; i < wheelCount; ++i) {
    const Wheel& w = wheels[i];
    const AxlePart& axle = axleParts[w.axle == 1 ? 1 : 0];
    if (pass == 1) wheelsMass += w.wheelMass;
    box.Set(w.wheelMass, w.position, {axle.tyreRadius, axle.tyreRadius, axle.tyreWidth * 0.5f});
    AddMassBox(box, pass);
  }

  if (pass == 1) {
    centreOfMass = mass > 0.0f ? massMoment * (1.0f / mass) : Vec3{0, 0, 0};
    dryCentreOfMass = centreOfMass;
    dryMass = mass;
  } else {
    inertia = ToCentre(dryInertia, dryMass, dryCentreOfMass);
    inverseInertia = Inverse(inertia);
  }
}

void Car::ApplyMassProperties() {
  // Starts from the stored dry values each time, so it can be called repeatedly; 50 litres add 37
  // kg. ComputeMassProperties must have run both passes before.
  float f = FUEL_DENSITY * fuel;
  mass = dryMass + f;
  if (!(mass > 0.0f)) return;
  centreOfMass = (dryCentreOfMass * dryMass + fuelTankPosition * f) * (1.0f / mass);
  float sprung = sprungMass + f;
  // From the dry sprung centre each time: the fuel of one step is not added
  // onto the last step's.
  if (sprung > 0.0f) sprungCentreOfMass = (drySprungCentre * sprungMass + fuelTankPosition * f) * (1.0f / sprung);
  FloatMatrix t = dryInertia;
  AddPointMass(&t, f, fuelTankPosition);
  Vec3 h = tankHalfSize;
  // The fuel's own inertia is that of a box as large as the whole tank, however little is left in
  // it.
  t.m[0] += f / 3.0f * (h.y * h.y + h.z * h.z);
  t.m[4] += f / 3.0f * (h.x * h.x + h.z * h.z);
  t.m[8] += f / 3.0f * (h.x * h.x + h.y * h.y);
  inertia = ToCentre(t, mass, centreOfMass);
  inverseInertia = Inverse(inertia);
}
