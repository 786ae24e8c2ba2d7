// The engine-sound mix on the null sound device: when it mixes, what it
// skips, the echo lines and the ring's saturation and wrap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "vehicle/carsound.h"
#include "race/enginesound.h"
#include "audio/tests/audiofiles.h"
#include "core/config.h"
#include "platform/sound.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "race/raceview.h"
#include "vehicle/car.h"
#include "world/path.h"

namespace {

class EngineMix : public NullSoundTest {
 protected:
  void SetUp() override {
    NullSoundTest::SetUp();
    SetConfigDefaults();
    Config.soundLag = 0.1f;
    ClearSoundRing();
    ClearEngineMixBuffers();
    ResetSoundLoad();
    session_ = new RaceSession();
    CurrentRaceSession = session_;
    PlayerInfo info = {};
    snprintf(info.name, sizeof info.name, "A");
    car_ = new Car();
    session_->AddSlot(info)->car = car_;
    view_ = new RaceView();
    view_->EchoLines = lines_;
    for (int k = 0; k < ECHO_LINE_COUNT; ++k) lines_[k].Create(EchoLineLengths[k], 0.2f, 0.2f);
  }
  void TearDown() override {
    session_->ReleaseCars();
    delete session_;
    CurrentRaceSession = nullptr;
    view_->EchoLines = nullptr;
    delete view_;
    NullSoundTest::TearDown();
  }
  bool RingSilent() {
    for (const SoundFrame& f : SoundRing)
      if (f.left || f.right) return false;
    return true;
  }
  RaceSession* session_ = nullptr;
  Car* car_ = nullptr;
  RaceView* view_ = nullptr;
  EchoLine lines_[ECHO_LINE_COUNT];
};

// A running engine loud enough to hear, with a pulse to fire.
void Rev(Car* car) {
  SampledCurve& c = car->engine.curves[0];
  c.Reset();
  const float knots[3][2] = {{0.0005f, 1.0f}, {0.0012f, -0.5f}, {0.002f, 0.0f}};
  for (const auto& k : knots) {
    c.readX[c.count] = k[0];
    c.readValue[c.count] = k[1];
    ++c.count;
  }
  c.Build();
  car->engine.engineSpeed = 600.0f;
  car->engine.maxTorque = 200.0f;
  car->enginePower = 60000.0f;
}

TEST_F(EngineMix, PausedOutputMixesNothingAndKeepsThePosition) {
  Rev(car_);
  view_->SoundRingPosition = 1234;
  ASSERT_EQ(PauseSoundOutput(), 1);
  ASSERT_EQ(SoundPlayPosition(), -1);
  MixEngineSounds(view_, 1, 1);
  EXPECT_EQ(view_->SoundRingPosition, 1234);
  EXPECT_TRUE(RingSilent());
}

// The listener moves with the viewed car except from a track camera, which
// stands still: there a passing car is heard with its own Doppler shift.
TEST_F(EngineMix, TheTrackCameraListensStandingStill) {
  view_->ViewedCar = car_;
  car_->velocity = {3.0f, 40.0f, -1.0f};
  SysSetNullSoundPosition(10000);
  const struct {
    int viewType;
    float vy;
  } cases[] = {{0, 40.0f}, {1, 40.0f}, {2, 0.0f}, {3, 40.0f}, {4, 40.0f}};
  const int saved = ViewType;
  for (const auto& c : cases) {
    ViewType = c.viewType;
    MixEngineSounds(view_, 0, 1);
    EXPECT_EQ(CarSoundListener.velocity[1], c.vy) << "view " << c.viewType;
    EXPECT_EQ(CarSoundListener.velocity[0], c.vy == 0.0f ? 0.0f : 3.0f) << "view " << c.viewType;
  }
  ViewType = saved;
}

TEST_F(EngineMix, MixesUpToTheLagAndSkipsAStall) {
  Rev(car_);
  view_->ViewedCar = car_;
  SysSetNullSoundPosition(10000);
  int play = SoundPlayPosition();
  int target = play + 4410;
  view_->SoundRingPosition = play;
  // From the play position itself nothing may be written: it is playing.
  MixEngineSounds(view_, 1, 1);
  EXPECT_EQ(view_->SoundRingPosition, target);
  EXPECT_TRUE(RingSilent());
  // Half a second on the frames up to the new target are mixed.
  SysSetNullSoundPosition(10000 + 2205);
  MixEngineSounds(view_, 1, 1);
  EXPECT_EQ(view_->SoundRingPosition, target + 2205);
  EXPECT_FALSE(RingSilent());
  for (int i = 0; i < target; ++i) ASSERT_EQ(SoundRing[i].left, 0) << i;
  for (int i = target + 2205; i < SOUND_RING_FRAMES; ++i) ASSERT_EQ(SoundRing[i].left, 0) << i;
  // A stall of more than half a second: the gap is left out.
  ClearSoundRing();
  SysSetNullSoundPosition(10000 + 2205 + 30000);
  MixEngineSounds(view_, 1, 1);
  EXPECT_EQ(view_->SoundRingPosition, SoundPlayPosition() + 4410);
  EXPECT_TRUE(RingSilent());
}

TEST_F(EngineMix, SamplesSaturateAtPlusAndMinus32767AndTheRingWraps) {
  SoundRing[SOUND_RING_FRAMES - 2] = {30000, -30000};
  SoundRing[SOUND_RING_FRAMES - 1] = {100, -100};
  SoundRing[0] = {-5, 5};
  DryMixBuffer[0] = 5000.0f, DryMixBuffer[1] = -5000.0f;
  DryMixBuffer[2] = 0.4f, DryMixBuffer[3] = -0.6f;
  DryMixBuffer[4] = 2.0f, EchoReturnBuffer[4] = 1.0f, DryMixBuffer[5] = NAN;
  EXPECT_EQ(AddMixToRing(SOUND_RING_FRAMES - 2, 3), 1);
  EXPECT_EQ(SoundRing[SOUND_RING_FRAMES - 2].left, 32767);
  EXPECT_EQ(SoundRing[SOUND_RING_FRAMES - 2].right, -32767);
  EXPECT_EQ(SoundRing[SOUND_RING_FRAMES - 1].left, 100);
  EXPECT_EQ(SoundRing[SOUND_RING_FRAMES - 1].right, -101);
  EXPECT_EQ(SoundRing[0].left, -2);
  EXPECT_EQ(SoundRing[0].right, 0);   // not a number: silence
}

TEST_F(EngineMix, ACarInTheMiddleOfTheRoadHearsPointsThreeAndFour) {
  PathNode* node = new PathNode();
  node->leftLimit = -5.4f;
  node->rightLimit = 5.4f;
  node->direction[0] = 0.0f, node->direction[1] = 1.0f;
  for (int l = 0; l < 8; ++l) {
    node->block[16 * 3 + l] = 100;      // point 3, left levels
    node->block[16 * 3 + 8 + l] = 20;   // point 3, right levels
    node->block[16 * 4 + l] = 200;
    node->block[16 * 4 + 8 + l] = 40;
  }
  node->block[16 * 2] = node->block[16 * 5] = 255;   // neighbours must not count
  car_->blendedNode = node;
  car_->lateral = 0.0f;
  Config.echoBoost = 1.0f;
  // The road runs straight ahead: its left wall is heard on the left.
  FixedMatrix axes = {{65536, 0, 0, 0, 0, 65536, 0, 65536, 0}};
  SetEchoGains(lines_, car_, axes);
  const float X = (0.5f * 100 + 0.5f * 200) * 0.006f, Y = (0.5f * 20 + 0.5f * 40) * 0.006f;
  for (int l = 0; l < 8; ++l) {
    EXPECT_FLOAT_EQ(lines_[l].gainLeft, X) << l;
    EXPECT_FLOAT_EQ(lines_[l].gainRight, Y) << l;
  }
  // Facing back along the road the sides swap; across it both ears hear both.
  SetEchoGainsAt(lines_, 0.5f, node->block, -1.0f);
  EXPECT_FLOAT_EQ(lines_[0].gainLeft, Y);
  EXPECT_FLOAT_EQ(lines_[0].gainRight, X);
  SetEchoGainsAt(lines_, 0.5f, node->block, 0.0f);
  EXPECT_FLOAT_EQ(lines_[0].gainLeft, 0.5f * (X + Y));
  EXPECT_FLOAT_EQ(lines_[0].gainRight, 0.5f * (X + Y));
  // Off the road's edges the end points count whole.
  SetEchoGainsAt(lines_, -0.3f, node->block, 0.0f);
  EXPECT_FLOAT_EQ(lines_[0].gainLeft, 0.0f);
  SetEchoGainsAt(lines_, 1.2f, node->block, 1.0f);
  EXPECT_FLOAT_EQ(lines_[1].gainLeft, 0.0f);
}

TEST_F(EngineMix, AnImpulseReturnsAfterEachLinesLength) {
  for (int k = 0; k < ECHO_LINE_COUNT; ++k) {
    EXPECT_EQ(EchoLineLengths[k], (int)std::lround(267.27274 * std::pow(120.0, (k + 1) / 8.0))) << k;
    lines_[k].Create(EchoLineLengths[k], 1.0f, 0.0f);
  }
  DryMixBuffer[0] = 1000.0f;
  const int n = SOUND_MIX_FRAMES - 1;
  RunEchoLines(lines_, n);
  for (int i = 0; i < n; ++i) {
    bool returns = false;
    for (int k = 0; k < 7; ++k) returns = returns || i == EchoLineLengths[k];
    ASSERT_FLOAT_EQ(EchoReturnBuffer[2 * i], returns ? 200.0f : 0.0f) << i;
    ASSERT_EQ(EchoReturnBuffer[2 * i + 1], 0.0f) << i;
  }
  // The longest line returns in the next call's frames.
  ClearEngineMixBuffers();
  RunEchoLines(lines_, n);
  EXPECT_FLOAT_EQ(EchoReturnBuffer[2 * (EchoLineLengths[7] - n)], 200.0f);
}

TEST_F(EngineMix, TheLoadFactorEasesTowardTheVoiceCount) {
  EXPECT_EQ(SoundLoadFactor, 1.0f);
  AudibleVoiceCount = 64;   // target 0.1
  UpdateSoundLoad();
  EXPECT_FLOAT_EQ(SoundLoadFactor, 0.333f * 0.1f + 0.666f);
  EXPECT_EQ(AudibleVoiceCount, 0);
}

}  // namespace
