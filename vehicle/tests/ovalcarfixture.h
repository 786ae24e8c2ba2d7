#pragma once
// One car on the test oval, placed at its tenth node: the fixture of the
// tests that follow a car's progress along the path and its lap timing.
#include <gtest/gtest.h>

#include "core/config.h"
#include "state/gamestate.h"
#include "tools/testing/testoval.h"

class OvalCarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_ = new DrivingRig(true);
    AddTestOval(rig_->world());
    car_ = rig_->AddCar(0);
    ASSERT_TRUE(car_);
    PlaceOnOval(car_, 10);
    SessionType = 0;
    Config.cameraDelay = 1.0f;
  }
  void TearDown() override {
    delete rig_;
    SessionType = 0;
    AutoKickArmed = 0;
    Config.cameraDelay = 1.0f;
  }
  DrivingRig* rig_ = nullptr;
  Car* car_ = nullptr;
};
