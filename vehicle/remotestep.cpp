// A car driven on another machine between its position records: its
// extrapolation while it sleeps and the remote branch of its step.
#include "vehicle/car.h"

// Each component is rounded to 16.16 separately, 65536 units to the metre: 10 m/s over 0.01 s adds
// 6554 units.
void Car::MoveOnByVelocity(float seconds) {
  FixedVector d = {RoundToInt((double)(velocity.x * seconds * 65536.0f)),
                   RoundToInt((double)(velocity.y * seconds * 65536.0f)),
                   RoundToInt((double)(velocity.z * seconds * 65536.0f))};
  position = FixedVectorAdd(position, d);
  predictedPosition = position;
}

void Car::ExtrapolateRemote() {
  int age = stepCounter - lastRecordStep;
  // Past 150 steps of 0.01 s the car is put to sleep, which also ends the movement below; at age
  // 151 lag becomes 1.51 s.
  if (age > 150) {
    remoteState = 1;
    awake = 0;
    lag = (float)age * 0.01f;
  }
  if (!awake) return;
  // 655.36 is 65536 units per metre times the 0.01 s step.
  position.x = FixedAdd(position.x, RoundToInt((double)(velocity.x * 655.36f)));
  position.y = FixedAdd(position.y, RoundToInt((double)(velocity.y * 655.36f)));
  position.z = FixedAdd(position.z, RoundToInt((double)(velocity.z * 655.36f)));
  predictedPosition = position;
  UpdateSlowFlag();
}

// Returns 0 only when the car is still awake after the age test; in state -1 it returns 1 with
// nothing changed.
int Car::StepRemote() {
  if (remoteState == -1) return 1;
  int age = stepCounter - lastRecordStep;
  if (age > 150) {
    remoteState = 1;
    awake = 0;
    lag = (float)age * 0.01f;
  }
  if (awake) return 0;
  // In state 1 a sleeping car holds its position instead of drifting on at its last velocity, but
  // its track progress is still updated.
  if (remoteState != 1) {
    MoveOnByVelocity(0.01f);
    UpdateSlowFlag();
  }
  UpdateTrackProgress(0.01f);
  return 1;
}
