// Car::Build: the drivable car from its definition and the current setup,
// run on loading and again after every setup change.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "core/detmath.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "vehicle/carsetup.h"
#include "vehicle/setupranges.h"

namespace {

constexpr float PI = 3.14159265f;

// Maps the whole 16-bit range linearly onto ratios from 0.5 to 7.5: 0 gives 0.5 and 65535 gives
// 7.5. The six forward gears and the final drive share this scale.
float GearRatio(uint16_t value) { return 0.5f + 7.0f * (float)value / 65535.0f; }

// Both tests are false for a NaN, so a NaN comes back unchanged.
template <typename T>
T Clamp(T v, T lo, T hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

Vec3 FixedToVec3(const FixedVector& v) { return {FixedToMetres(v.x), FixedToMetres(v.y), FixedToMetres(v.z)}; }

// Returns null when the car has no named options. Without a current setup the first option is
// taken. The pointer leads into the car's own table, so the caller must not free it.
const NamedOption* OptionInUse(const Car* car) {
  if (car->namedOptionCount <= 0 || !car->namedOptions) return nullptr;
  int i = car->currentSetup ? car->currentSetup->ConfigOption : 0;
  // An option past the named ones counts as the first.
  if (i >= car->namedOptionCount) i = 0;
  return &car->namedOptions[i];
}

}  // namespace

// Clearing the flags marks the element as absent, so Build leaves it out of the sums unless a
// later Set call marks it present. The definition values are only read, which lets each rebuild
// start from them again.
void ResetAeroElement(AeroElement* element) {
  element->flags = 0;
  element->coefficientB = element->definitionLift;
  element->coefficientC = element->definitionDrag;
  element->position = {0, 0, 0};
}

void SetAeroElement(AeroElement* element, Vec3 partPosition) {
  element->flags |= AERO_PRESENT;
  element->position = partPosition;
  element->coefficientB = element->definitionLift;
  element->coefficientC = element->definitionDrag;
}

// A wing whose definition has no lift is left as it was, so after a reset it stays absent and its
// drag is not counted either.
void SetWingElement(AeroElement* element, Vec3 partPosition, float angleDegrees) {
  float lift = element->definitionLift;
  if (lift == 0.0f) return;
  element->flags |= AERO_PRESENT;
  element->position = partPosition;
  float w = angleDegrees * PI / 90.0f;   // twice the wing's angle
  // Both factors are 0.1 at 0 degrees and reach 1 at 30 degrees. There w is 60 degrees, so lift
  // gets 0.866 * 1.03923 + 0.1 = 1.0 and drag gets (1 - 0.5) * 1.8 + 0.1 = 1.0. The definition's
  // coefficients are therefore those of a wing at 30 degrees.
  element->coefficientB = lift * ((float)DetSin(w) * 1.03923f + 0.1f);
  element->coefficientC = ((1.0f - (float)DetCos(w)) * 1.8f + 0.1f) * element->definitionDrag;
}

void ClearAeroSums(Car* car) {
  for (float& sum : car->aeroSums) sum = 0.0f;
}

// Places a wheel so that the bottom of the tyre stays at half the track whatever the camber. It
// needs the wheel's axle and side, the axle part's tyre radius and the car's current setup to be
// in place. It overwrites position.x, which is why Build first restores the position from the
// definition.
void PlaceWheelByCamber(Car* car, Wheel* wheel) {
  const AxlePart& axle = car->axleParts[wheel->axle == 1 ? 1 : 0];
  const AxleSetup& block = car->currentSetup->Axle[wheel->axle == 1 ? 1 : 0];
  float s = wheel->side;
  int camberByte = s > 0.0f ? block.CamberRight : block.CamberLeft;
  // The byte counts tenths of a degree around 45: 45 is upright, 0 is -4.5 degrees and 90 is +4.5
  // degrees.
  float c = (float)(camberByte - 45) * (PI / 40.0f) / 45.0f;
  float o = axle.wheelOffset, T = axle.track, r = axle.tyreRadius;
  float cc = (float)DetCos(c), sc = (float)DetSin(c);
  // The lateral place of the point that centreOffset is measured from. For a side of +1 or -1,
  // adding centreOffset.x cancels the wheelOffset and radius terms and leaves exactly half the
  // track on that side.
  float h = (T * 0.5f - o * cc + r * sc) * s;
  wheel->position.x = o * cc * s + h;
  float cs = (float)DetCos(c * s), ss = (float)DetSin(c * s);
  wheel->spinAxis = {cs, 0.0f, -ss};
  // Only the front axle carries the wheelbase correction. Build adds the same amount to the
  // wheelbase, so the two must change together.
  float y = wheel->axle == 1 ? car->wheelbaseCorrection : 0.0f;
  wheel->centreOffset = {s * o * cs - r * ss, y, -s * o * ss - r * cs};
  float k = axle.casterAngle, i = axle.inclination;
  float ci = (float)DetCos(i * s);
  // This has unit length by construction. With no caster and no inclination it points straight up,
  // and the sign of the side mirrors the inclination between left and right.
  wheel->steeringAxis = {(float)DetSin(-i * s), -(float)DetSin(k) * ci, (float)DetCos(k) * ci};
}

// Reads the setup as it stands, so the setup's values must be clamped before the call.
void CopyAxleSprings(Car* car) {
  for (int i = 0; i < car->wheelCount; ++i) {
    Wheel& w = car->wheels[i];
    // A wheel in this state gets no spring or damping, so a rebuild does not give them back to it.
    if (w.suspensionState == 3) {
      w.springRate = w.bumpDamping = w.reboundDamping = 0.0f;
      continue;
    }
    const AxleSetup& block = car->currentSetup->Axle[w.axle == 1 ? 1 : 0];
    w.springRate = block.Stiffness;
    w.bumpDamping = block.BumpDamping;
    w.reboundDamping = block.ReboundDamping;
  }
}

// BrakeBalance is the front's percentage. The factor of 2 makes an even split give each axle the
// full BrakeTorque: at 60 with a torque of 1000 the front gets 1200 and the rear 800. Each wheel
// then takes its axle's value. It must run after the setup's torque has been clamped.
void Car::SplitBrakeBalance() {
  float b = (float)currentSetup->BrakeBalance * 0.01f;
  axleParts[1].brakeTorque = 2.0f * b * currentSetup->BrakeTorque;
  axleParts[0].brakeTorque = 2.0f * (1.0f - b) * currentSetup->BrakeTorque;
  for (int i = 0; i < wheelCount; ++i) wheels[i].brakeTorqueShare = axleParts[wheels[i].axle == 1 ? 1 : 0].brakeTorque;
}

void SetAxleReferencePoints(Car* car) {
  // Points left from an earlier build are cleared first, so a kind the car lacks reads as zero.
  for (AxlePart& axle : car->axleParts)
    for (FixedVector& p : axle.pivots) p = {0, 0, 0};
  for (int i = 0; i < car->massPointCount; ++i) {
    const MassPoint& p = car->massPoints[i];
    // Only kinds 1, 2 and 3 are reference points, and they go to slots 1, 0 and 2. If two points
    // share a kind and an axle, the later one wins.
    int slot = p.kind == 1 ? 1 : p.kind == 2 ? 0 : p.kind == 3 ? 2 : -1;
    if (slot < 0) continue;
    // Negative y is the rear, axle 0. A point at exactly 0 counts as front.
    car->axleParts[p.position.y < 0 ? 0 : 1].pivots[slot] = p.position;
  }
}

// Needs a current setup, and writes corrected values back into it as well as into the car. The
// steps depend on their order: tyre sizes come before wheel geometry, wheel places before the
// wheelbase, and drag and efficiency before top speed. A nonzero keepDerived keeps the link radii,
// the flags drawn from the links and the mass properties of an earlier run.
void Car::Build(int keepDerived) {
  CarSetup& setup = *currentSetup;
  CarClass cls = ReadCarClass(carClass);

  // 1. Gears: never a longer gear after a shorter one.
  for (int i = 1; i < 6; ++i)
    if (setup.GearRatio[i] > setup.GearRatio[i - 1]) setup.GearRatio[i] = setup.GearRatio[i - 1];
  // Slot 0 is reverse and slot 1 is neutral, so forward gear n is found at n + 1.
  gearRatios[0] = reverseRatio;
  gearRatios[1] = 0.0f;
  for (int i = 0; i < 6; ++i) gearRatios[2 + i] = GearRatio(setup.GearRatio[i]);

  // 2. The named option.
  const NamedOption* option = OptionInUse(this);
  // One byte more than is copied, so the name ends in a zero even when it fills all 12 characters.
  char optionName[13] = {};
  if (option) memcpy(optionName, option->name, 12);
  openRoof = strcasecmp(optionName, "OPEN ROOF") == 0 ? 1 : 0;

  // 3. A fixed rear axle.
  if (cls.FixedRearGeometry) {
    setup.Axle[0].DiffType = DIFF_LOCKED;
    // The middle values of both scales: 9 gives a toe angle of zero and 45 gives no camber.
    setup.Axle[0].ToeIn = 9;
    setup.Axle[0].CamberLeft = setup.Axle[0].CamberRight = 45;
    fixedRear = 1;
  } else {
    fixedRear = 0;
  }

  // 4. A setup of the player's own is kept within what the car allows.
  if (setupIndex == -1) {
    setup.Validate();
    // The largest steering lock among the built-in setups is the limit for the player's own.
    int most = 0;
    for (int i = 0; i < builtInSetupCount; ++i)
      if (builtInSetups[i].Setup.MaxLock > most) most = builtInSetups[i].Setup.MaxLock;
    if (setup.MaxLock > most) setup.MaxLock = (uint8_t)most;
    int tyreLow, tyreHigh;
    TyreTypeRange(this, &tyreLow, &tyreHigh);
    for (int a = 0; a < 2; ++a) {
      AxleSetup& block = setup.Axle[a];
      float lo, hi;
      RideHeightReductionRange(this, a, &lo, &hi);
      block.RideHeightReduction = Clamp(block.RideHeightReduction, lo, hi);
      block.AxleSpare = 0.0f;
      block.TyreType = (uint8_t)Clamp((int)block.TyreType, tyreLow, tyreHigh);
      int pLo, pHi;
      TyrePressureRange(this, a, &pLo, &pHi);
      block.PressureLeft = (uint16_t)Clamp((int)block.PressureLeft, pLo, pHi);
      block.PressureRight = (uint16_t)Clamp((int)block.PressureRight, pLo, pHi);
    }
  }

  // 5 and 6.
  SetAxleReferencePoints(this);
  finalDrive = GearRatio(setup.FinalDrive);
  frontTorqueSplit = (float)setup.FrontTorqueSplit * 0.01f;

  // 7. Caster.
  const CarSetup* first = builtInSetupCount > 0 ? &builtInSetups[0].Setup : &setup;
  for (int a = 0; a < 2; ++a) {
    AxlePart& axle = axleParts[a];
    // Step 13 fills only the sides that have a wheel, and step 14 reads these pointers to decide
    // whether the axle is present. An old pointer would make a missing wheel look present.
    axle.leftWheel = axle.rightWheel = nullptr;
    axle.tyreType = setup.Axle[a].TyreType;
    if (axle.suspensionType == 0 || axle.suspensionType == 4) {
      int value;
      if (a == 0) {
        // The rear caster is not adjustable here: the reference value replaces whatever the setup
        // holds.
        value = first->Axle[0].Caster;
      } else {
        // A front caster of 0 means not set and takes the reference value. The result is in tenths
        // of a degree, so the limits are 1 to 6 degrees for type 4 and 4 to 24 degrees for type 0.
        value = setup.Axle[1].Caster ? setup.Axle[1].Caster : first->Axle[1].Caster;
        value = axle.suspensionType == 4 ? Clamp(value, 10, 60) : Clamp(value, 40, 240);
      }
      setup.Axle[a].Caster = (uint8_t)value;
      axle.casterAngle = (float)value * PI / 1800.0f;
    } else {
      setup.Axle[a].Caster = 0;
    }
  }

  // 8. The player's automatic options are given back by ApplyPlayerOptions.
  autoCut = autoBlip = autoGears = autoClutch = 0;

  // 9. A rear axle part of the front's tyre and rim.
  if (definitionFlags & DEFINITION_SHARED_AXLE_GEOMETRY) {
    axleParts[0].tyreWidth = axleParts[1].tyreWidth;
    axleParts[0].sidewallRatio = axleParts[1].sidewallRatio;
    axleParts[0].rimRadius = axleParts[1].rimRadius;
    axleParts[0].rimWidth = axleParts[1].rimWidth;
  }

  // 10. The parts: the tyres' sizes come from here.
  BuildParts();

  // 11. What the chassis links say.
  if (keepDerived == 0) {
    // These three flags are worked out again from the links below, so old ones must go first; the
    // other definition flags are kept.
    definitionFlags &= ~(uint32_t)(DEFINITION_BODY_POINTS | DEFINITION_SECOND_AXLE_ENDS | DEFINITION_FIRST_AXLE_ENDS);
    for (int i = 0; i < massPointCount; ++i) {
      massPoints[i].radius = 0.0f;
      massPoints[i].flags &= (uint16_t)~1u;
    }
    for (int i = 0; i < massLinkCount; ++i) {
      MassLink& link = massLinks[i];
      // A density of 4 gives a radius of 0.02.
      link.radius = 0.01f * sqrtf(link.density);
      for (int16_t index : {link.first, link.second}) {
        // Negative indices name ends on an axle instead of a mass point, so they only set flags
        // and must never be used to index massPoints.
        if (index == -6 || index == -4 || index == -3) {
          definitionFlags |= DEFINITION_BODY_POINTS | DEFINITION_FIRST_AXLE_ENDS;
        } else if (index == -5 || index == -2 || index == -1) {
          definitionFlags |= DEFINITION_BODY_POINTS | DEFINITION_SECOND_AXLE_ENDS;
        } else if (index >= 0 && index < massPointCount) {
          MassPoint& p = massPoints[index];
          // A point shared by several links takes the radius of the thickest.
          if (p.radius < link.radius) p.radius = link.radius;
          if (link.flags & 1) {
            p.flags |= 1;
            definitionFlags |= DEFINITION_BODY_POINTS;
          }
        }
      }
    }
  }

  // 12. The engine.
  engine.SetupFromClass(cls);

  // 13. Wheels onto their axles.
  int perAxle[2] = {0, 0};
  for (int i = 0; i < wheelCount; ++i) {
    Wheel& w = wheels[i];
    // Starts again from the definition, since the camber placement below moves position.x and a
    // rebuild would otherwise begin from the moved place.
    w.position = w.definitionPosition;
    w.axle = WheelAxle(w.position.y);
    w.side = WheelSide(w.position.x);
    AxlePart& axle = axleParts[w.axle];
    // A wheel on the centre line is its axle part's first wheel.
    if (w.side > 0.0f) axle.rightWheel = &w;
    else axle.leftWheel = &w;
    const AxleSetup& block = setup.Axle[w.axle];
    // The setup's pressure is in thousands of the unit used here: 180 becomes 180000. It is
    // measured above atmospheric pressure, which step 20 adds back.
    w.setPressure = (float)(w.side > 0.0f ? block.PressureRight : block.PressureLeft) * 1000.0f;
    ++perAxle[w.axle];
  }

  // 14. Axle parts present, differentials.
  for (int a = 0; a < 2; ++a) {
    AxlePart& axle = axleParts[a];
    AxleSetup& block = setup.Axle[a];
    axle.present = axle.locked = 0;
    // An axle with only one wheel does not count as present and cannot be locked.
    if (!(axle.leftWheel && axle.rightWheel)) continue;
    axle.present = 1;
    if (definitionFlags & DEFINITION_OPEN_DIFFS) block.DiffType = DIFF_OPEN;
    else if (definitionFlags & DEFINITION_ONE_LOCKING) block.LockingCoast = block.LockingPower;
    // Bit 0 of driveType is the rear axle and bit 1 the front, matching the axle indices.
    if ((driveType & (1 << a)) && block.DiffType == DIFF_LOCKED) axle.locked = 1;
  }

  // 15 to 18. Drive.
  driveFactors[0] = driveFactors[1] = 1.0f;
  if (driveType == DRIVE_ALL && axleParts[0].present && axleParts[1].present) {
    // The factors add up to 2, so an even split leaves both at 1. A front split of 0.4 gives 1.2
    // at the rear and 0.8 at the front.
    driveFactors[0] = 2.0f * (1.0f - frontTorqueSplit);
    driveFactors[1] = 2.0f * frontTorqueSplit;
  } else if (driveType == DRIVE_ALL && (axleParts[0].present || axleParts[1].present)) {
    driveType = DRIVE_REAR;
  }
  // The class has the last word on the drivetrain, and the efficiency and driven wheels below
  // follow its choice.
  if (cls.Drivetrain != DRIVE_OF_DEFINITION) driveType = cls.Drivetrain;
  drivetrainEfficiency = (fixedRear || carClass == 0) ? 0.9f : driveType == DRIVE_ALL ? 0.8f : 0.85f;
  gearCount = Clamp(gearCount, (int32_t)cls.GearsMin, (int32_t)cls.GearsMax);

  // 19. Each wheel's mass, springs' places and geometry.
  drivenWheelCount = 0;
  float steering = 0.0f;
  for (int i = 0; i < wheelCount; ++i) {
    Wheel& w = wheels[i];
    AxlePart& axle = axleParts[w.axle];
    const AxleSetup& block = setup.Axle[w.axle];
    float r = axle.tyreRadius, width = axle.tyreWidth, s = w.side;
    // Twelve units of mass per unit of area, over two discs of the tyre's radius, the tread and
    // the rim's surface. With radius 0.3, width 0.2 and rim 0.2 the sum is 0.19 and the mass about
    // 14.3.
    w.wheelMass = 12.0f * 2.0f * PI * (r * r + r * width + axle.rimRadius * width);
    w.spinInertia = r * r * w.wheelMass * 0.5f;
    w.heightOffset = block.RideHeightReduction;
    // Zero for now; CopyAxleSprings fills these in once step 27 has clamped the setup.
    w.springRate = w.bumpDamping = w.reboundDamping = 0.0f;
    // Each step is a tenth of a degree and 9 is straight ahead, so 0 gives -0.9 degrees.
    w.toeAngle = ((float)block.ToeIn - 9.0f) * (PI / 200.0f) / 9.0f;
    // Lowering the car uses up travel, and one lowered past its travel has none left rather than a
    // negative amount.
    w.maxCompression = axle.referenceTravel - block.RideHeightReduction;
    if (w.maxCompression < 0.0f) w.maxCompression = 0.0f;
    if (w.axle == 1) steering += r * r * 2.0f * w.wheelMass * 0.25f;
    w.driven = (w.axle == 0 && (driveType & 1)) || (w.axle == 1 && (driveType & 2)) ? 1 : 0;
    if (w.driven) ++drivenWheelCount;
    for (int k = 0; k < 3; ++k) {
      w.pivots[k] = FixedToVec3(axle.pivots[k]);
      // The reference points are stored for the side where s is +1; the other side is their mirror
      // image.
      w.pivots[k].x *= s;
    }
    w.suspensionType = axle.suspensionType;
    w.integrateSuspension = axle.suspensionType != 0 ? 1 : 0;
    switch (axle.suspensionType) {
      case 0: case 1: case 5:
        PlaceWheelByCamber(this, &w);
        w.travelAxis = {0, 0, 1};
        break;
      case 2:
        PlaceWheelByCamber(this, &w);
        // This must follow PlaceWheelByCamber, which has just set the steering axis.
        w.travelAxis = w.steeringAxis;
        break;
      case 3: case 4: {
        int camberByte = s > 0.0f ? block.CamberRight : block.CamberLeft;
        // Camber, the arm's base angle and a quarter turn are added before the side mirrors the
        // whole angle.
        float u = (((float)camberByte - 45.0f) * (PI / 40.0f) / 45.0f + axle.armBaseAngle + PI * 0.5f) * s;
        w.camberCos = (float)DetCos(u);
        w.camberSin = (float)DetSin(u);
        float armLength = axle.firstArmLength;
        w.armRestAngle = armLength != 0.0f
            ? (float)DetAtan2(w.heightOffset - axle.uprightLength - w.pivots[1].z, armLength)
            : 0.0f;
        if (axle.suspensionType == 3)
          w.armReference = (axle.wheelOffset + axle.firstArmLength) * s + w.pivots[1].x;
        else
          w.armReference = axle.wheelOffset * s +
                           ((axle.firstArmLength + axle.secondArmLength) * s + w.pivots[0].x + w.pivots[1].x) * 0.5f;
        w.StorePivotDifference();
        break;
      }
      default:
        break;
    }
    w.SuspensionGeometry(axle);
  }
  // Kept above zero even when no front wheel adds anything.
  steeringInertia = steering > 0.0f ? steering : 1.0f;

  // 20. Tyre volumes and areas.
  for (int a = 0; a < 2; ++a) {
    AxlePart& axle = axleParts[a];
    float r = axle.tyreRadius, rim = axle.rimRadius, t = axle.treadWidth;
    axle.rimVolume = 2.0f * PI * rim * axle.rimWidth * 0.02f * r;
    // The ring between rim and tread, multiplied by the tread width.
    axle.airVolume = PI * (r * r - rim * rim) * t;
    // A remote car's tyre is one section all the way round, others have 16. The tread is also
    // split into three zones across, so a zone's area is a third of the width times the section's
    // length.
    float sections = remote ? 1.0f : 16.0f;
    float sectionLength = 2.0f * PI * r / sections;
    axle.zoneArea = t / 3.0f * sectionLength;
    axle.sidewallArea = sectionLength * (r - rim);
  }
  for (int i = 0; i < wheelCount; ++i) {
    Wheel& w = wheels[i];
    // Air at one atmosphere weighs 1.205 per unit of volume, scaled by absolute pressure: a tyre
    // set one atmosphere above the outside holds twice that.
    w.airMass = (ONE_ATMOSPHERE + w.setPressure) / ONE_ATMOSPHERE * axleParts[w.axle].airVolume * 1.205f;
  }

  // 21. Mass properties.
  if (keepDerived == 0) {
    ComputeMassProperties(1);
    ComputeMassProperties(2);
  }

  // 22. Axles along the car.
  for (int a = 0; a < 2; ++a) {
    float sum = 0.0f;
    int n = 0;
    for (int i = 0; i < wheelCount; ++i)
      if (wheels[i].axle == a) sum += wheels[i].position.y, ++n;
    // The mean y of the axle's wheels, or 0 for an axle without any, which avoids dividing by
    // zero.
    axlePositions[a] = n ? sum / (float)n : 0.0f;
  }
  wheelbase = axlePositions[1] - axlePositions[0] + wheelbaseCorrection;

  // 23. Aerodynamics.
  ClearAeroSums(this);
  for (AeroElement& element : aero) ResetAeroElement(&element);
  if (bodyModel) {
    for (int i = 0; i < bodyModel->childCount; ++i) {
      const ObjectNode& part = bodyModel->children[i];
      Vec3 at = FixedToVec3(part.position);
      switch (part.kind) {
        case 6:
          SetWingElement(&aero[0], at, (float)setup.RearWing);
          if (definitionFlags & DEFINITION_WING_LIFT_ON_WHEELS) aero[0].flags |= AERO_LIFT_ON_REAR;
          break;
        case 7:
          SetWingElement(&aero[1], at, (float)setup.FrontWing);
          if (definitionFlags & DEFINITION_WING_LIFT_ON_WHEELS) aero[1].flags |= AERO_LIFT_ON_FRONT;
          break;
        case 8:
          at.x = 0.0f;
          // Two fifths of the wheelbase forward of the rear axle: with a wheelbase of 2.5 and the
          // rear at -1.2 this is -0.2.
          at.y = 0.4f * wheelbase + axlePositions[0];
          SetAeroElement(&aero[2], at);
          break;
        case 9:
          at.x = 0.0f;
          SetAeroElement(&aero[3], at);
          break;
        default:
          break;
      }
    }
  }
  // A model without a body part of kind 9, or no model at all, still gets the body's drag and
  // lift.
  if (!(aero[3].flags & AERO_PRESENT)) SetAeroElement(&aero[3], {dryCentreOfMass.x, 0.0f, dryCentreOfMass.z});
  // After the body is placed: a body that no part set keeps its open roof.
  if (openRoof && (definitionFlags & DEFINITION_OPEN_ROOF_DRAG)) aero[3].coefficientC += 0.05f;
  for (const AeroElement& element : aero) {
    if (!(element.flags & AERO_PRESENT)) continue;
    // The first two sums hold drag and lift as now set, the last two the definition's own values,
    // so wing angles and the open roof change only the first pair.
    aeroSums[0] += element.coefficientC;
    aeroSums[1] += element.coefficientB;
    aeroSums[2] += element.definitionDrag;
    aeroSums[3] += element.definitionLift;
  }

  // 24. Steering; each wheel's static load, 3.6 times its share of the
  // weight, is what its suspension bears before it bends. A car without a
  // wheelbase shares the weight evenly.
  UpdateSteeringFactors();
  for (int i = 0; i < wheelCount; ++i) {
    Wheel& w = wheels[i];
    // The nearer a wheel is to the centre of mass, the more it bears: with a wheelbase of 2.5 and
    // the centre 1.0 behind the front wheels, the front share is 0.6 and the rear 0.4.
    float share = wheelbase != 0.0f ? 1.0f - fabsf(w.position.y - dryCentreOfMass.y) / wheelbase : 1.0f;
    w.strength = share * mass * 35.316f;
  }

  // 25. Contacts.
  boundingRadius = 0.0f;
  for (int i = 0; i < pointCount; ++i) {
    float d = Length(points[i].local);
    if (d > boundingRadius) boundingRadius = d;
  }
  stiffness = 300.0f * dryMass;
  damping = 15.0f * dryMass;
  // The wider of the two sides, for a body that is not symmetrical.
  halfWidth = maxX > -minX ? maxX : -minX;

  // 26. Brakes.
  float lo, hi;
  BrakeTorqueRange(this, &lo, &hi);
  // Clamped before SplitBrakeBalance, which reads the torque from the setup.
  setup.BrakeTorque = Clamp(setup.BrakeTorque, lo, hi);
  if (!cls.BrakeBalanceAdjustable) setup.BrakeBalance = 0;
  SplitBrakeBalance();

  // 27 and 28. Springs, dampers and anti-roll bars.
  float kLo, kHi, dLo, dHi, rollHi;
  SuspensionRanges(this, &kLo, &kHi, &dLo, &dHi, &rollHi);
  for (int a = 0; a < 2; ++a) {
    AxleSetup& block = setup.Axle[a];
    block.Stiffness = Clamp(block.Stiffness, kLo, kHi);
    block.BumpDamping = Clamp(block.BumpDamping, dLo, dHi);
    block.ReboundDamping = Clamp(block.ReboundDamping, dLo, dHi);
    // Taken from the rebound value after its clamp, so the bump setting of such a car has no
    // effect.
    if (definitionFlags & DEFINITION_ONE_DAMPER) block.BumpDamping = 0.5f * block.ReboundDamping;
    uint32_t none = a == 0 ? DEFINITION_NO_REAR_ANTIROLL : DEFINITION_NO_FRONT_ANTIROLL;
    // Written as a negated test so that a NaN also becomes 0; a plain test for less than zero
    // would let it through.
    if ((definitionFlags & none) || !(block.AntiRoll >= 0.0f)) block.AntiRoll = 0.0f;
    if (block.AntiRoll > rollHi) block.AntiRoll = rollHi;
  }
  CopyAxleSprings(this);

  // 29. The engine's axis.
  float sign = (definitionFlags & DEFINITION_ENGINE_POSITIVE) ? 1.0f : -1.0f;
  engineAxis = (definitionFlags & DEFINITION_ENGINE_ALONG_X) ? Vec3{sign, 0, 0} : Vec3{0, sign, 0};

  // 30. Where drag eats the power.
  topSpeed = 200.0f;
  if (aeroSums[0] > 0.0f) {
    // Drag power grows with the cube of speed, so the limit is the cube root of usable power over
    // the drag sum. Power 200000, efficiency 0.85 and drag 0.5 give the cube root of 340000, about
    // 69.8. The cap of 200 also serves a car without drag.
    float v = (float)DetCbrt((double)(engine.maxPower * drivetrainEfficiency / aeroSums[0]));
    if (v < topSpeed) topSpeed = v;
  }

  // 31. Live values.
  liveBrakeBalance = (float)setup.BrakeBalance;
  liveAntiRoll[0] = setup.Axle[0].AntiRoll;
  liveAntiRoll[1] = setup.Axle[1].AntiRoll;
  liveCounters[0] = liveCounters[1] = 0;
}
