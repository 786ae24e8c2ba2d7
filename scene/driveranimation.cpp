// The car's driver and passengers: their figures' animations, loaded from
// the animation files, posed for the steering each frame and freed with the
// car's look.
#include <cmath>

#include "vehicle/car.h"
#include "vehicle/carsetup.h"
#include "world/figureanim.h"
#include "world/humans.h"

namespace {

// With no poses in the set, the frames come from the bodies as they currently stand; otherwise the
// first pose is copied part by part, so it must hold at least partCount frames.
void CopyFirstPose(const PoseSet& set, const PartBodySet& bodies, FigureAnim* anim) {
  if (set.poseCount == 0) {
    PosesToFrames(bodies, anim->partFrames);
    return;
  }
  for (int i = 0; i < anim->partCount; ++i)
    anim->partFrames[i] = {set.poses[0].frames[i].rotation, set.poses[0].frames[i].position};
}

}  // namespace

// A non-zero keep stores the pose set in steerSet and the figure in driverAnim, then returns null,
// which is not a failure. With keep 0 the set is deleted and the caller owns the returned figure.
FigureAnim* Car::LoadDriverAnimation(int figure, const char* animation, int keep) {
  DriverFigure* f = &Humans.figures[figure];
  const PartBodySet& bodies = Humans.poses[f->skeleton];
  FigureAnim* anim = new FigureAnim;
  anim->figure = f;
  anim->partCount = bodies.partCount;
  // At least one frame is allocated even for a skeleton without parts, because PoseDriverSteering
  // reads frame 0.
  anim->partFrames = new FixedFrame[bodies.partCount > 0 ? bodies.partCount : 1];
  PoseSet* set = keep ? steerSet : nullptr;
  if (!set) {
    char path[64];
    AnimationFileName(path, sizeof path, animation, animationCode, f->skeleton);
    set = new PoseSet;
    if (!ReadAnimationFile(set, path, nullptr, bodies.partCount)) set->MakeDefault(bodies);
    if (keep) steerSet = set;
  }
  CopyFirstPose(*set, bodies, anim);
  if (!keep) {
    delete set;
    return anim;
  }
  driverAnim = anim;
  // PoseDriverSteering reads the steeringAngle field, so it is zeroed here to take seatPoint with
  // the wheel straight, then restored. driverAnim must already be set, or the call returns without
  // writing the seat.
  const float steering = steeringAngle;
  steeringAngle = 0.0f;
  PoseDriverSteering(&seatPoint);
  steeringAngle = steering;
  return nullptr;
}

// An existing driverAnim ends this early, so passengers are loaded only together with the driver,
// and a changed setup shows only after FreeDriverAnimations.
void Car::UpdateDriverAnimations() {
  if (!Humans.loaded) {
    FreeDriverAnimations();
    return;
  }
  if (driverFigure < 0 || driverAnim || Humans.figureCount == 0) return;
  LoadDriverAnimation(driverFigure >= Humans.figureCount ? 0 : driverFigure, "steer", 1);
  // The passengers: four 2-bit seat codes (1 a man, 2 a woman), each seat
  // where the car has it.
  const int passengers = currentSetup ? currentSetup->Passengers : 0;
  // The driver's seat in the car decides which seats there are; the
  // figures are posed about their seats.
  const float driverX = fabsf(driverPosition.x);
  const float seatX = driverX;
  const Vec3 seats[FIGURE_PASSENGER_SLOTS] = {{-driverPosition.x, driverPosition.y, driverPosition.z},
                                              {-driverX, rearSeatPosition.y, rearSeatPosition.z},
                                              {0.0f, rearSeatPosition.y, rearSeatPosition.z},
                                              {driverX, rearSeatPosition.y, rearSeatPosition.z}};
  for (int slot = 0; slot < FIGURE_PASSENGER_SLOTS; ++slot) {
    // Slot 0 uses the lowest two bits: passengers 9 (binary 1001) gives code 1 in slot 0, code 2
    // in slot 1 and leaves the others empty.
    const int code = (passengers >> (2 * slot)) & 3;
    bool seated = code != 0;
    if (slot == 0) seated = seated && (definitionFlags & DEFINITION_FRONT_PASSENGER) && seatX > 0.2f;
    else seated = seated && (definitionFlags & DEFINITION_REAR_SEATS);
    // A driver 0.3 off the centre passes the 0.2 test for a front passenger but leaves the middle
    // rear seat empty.
    if (slot == 2) seated = seated && seatX >= 0.35f;
    if (!seated) continue;
    const int skeleton = (code & 1) ? 0 : 1;
    const int figure = HumanSystem::FindFirstFigure(&Humans, skeleton);
    if (figure >= Humans.figureCount) continue;
    passengerSlots[slot].anim = LoadDriverAnimation(figure, "sit", 0);
    passengerSlots[slot].seat = seats[slot];
  }
}

// Clearing driverAnim lets UpdateDriverAnimations load everything again.
void Car::FreeDriverAnimations() {
  delete driverAnim;
  driverAnim = nullptr;
  delete steerSet;
  steerSet = nullptr;
  for (PassengerSlot& slot : passengerSlots) {
    delete slot.anim;
    slot.anim = nullptr;
  }
}

// The pose is set in the bodies shared by all figures of this skeleton, then copied into the
// driver's own frames. On an early return seatOut keeps its old value.
void Car::PoseDriverSteering(Vec3* seatOut) {
  if (!driverAnim || !driverAnim->figure || !Humans.loaded) return;
  PartBodySet& bodies = Humans.poses[driverAnim->figure->skeleton];
  if (bodies.partCount != driverAnim->partCount) return;
  const int poses = steerSet ? steerSet->poseCount : 0;
  if (poses > 1) {
    int a, b;
    float t;
    SteeringPoses(poses, currentSetup ? (float)currentSetup->MaxLock : 0.0f, steeringAngle, &a, &b, &t);
    bodies.BlendPoses(steerSet->poses[a].frames, steerSet->poses[b].frames, t);
  } else if (poses == 1) {
    bodies.SetPoses(steerSet->poses[0].frames);
  }
  PosesToFrames(bodies, driverAnim->partFrames);
  const FixedVector& seat = driverAnim->partFrames[0].origin;
  *seatOut = {FixedToMetres(seat.x), FixedToMetres(seat.y), FixedToMetres(seat.z)};
}
