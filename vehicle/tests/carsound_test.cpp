// Car sound: where a car is heard from, the engine's firing and misfires,
// the sound forms of odd engines and surfaces, and one second pinned.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "vehicle/carsound.h"
#include "core/app.h"
#include "core/config.h"
#include "vehicle/car.h"
#include "vehicle/carsoundmix.h"
#include "vehicle/wheel.h"
#include "world/tracktexture.h"

namespace {

// An engine with a pulse, waveforms and a network, turning at `speed`.
void Engine(Car* car, float speed) {
  CarEngine& e = car->engine;
  e.curves[0].SetKnots({{0.0004f, 1.0f, 0, 0}, {0.0011f, -0.55f, 0, 0}, {0.002f, 0.25f, 0, 0}, {0.003f, 0, 0, 0}});
  e.curves[1].SetKnots({{0.0002f, 0.7f, 0, 0}, {0.0004f, -0.7f, 0, 0}, {0.0006f, 0, 0, 0}});
  e.curves[2].SetKnots({{0.0025f, 0.6f, 0, 0}, {0.005f, -0.4f, 0, 0}, {0.0075f, 0, 0, 0}});
  e.curves[3].SetKnots({{0.001f, 0.5f, 0, 0}, {0.002f, -0.5f, 0, 0}, {0.003f, 0, 0, 0}});
  for (int i = 0; i < 12; ++i) e.cylinderSeeds[i] = (uint16_t)(1000 + 77 * i);
  e.engineSpeed = speed;
  e.maxTorque = 200.0f;
  car->enginePower = 0.5f * 200.0f * speed;
  car->engineTorque = 150.0f;
  car->outputShaftSpeed = speed / 4.0f;
}

class CarSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConfigDefaults();
    CarVolume = 1.0f;
    ResetSoundLoad();
    memset(DryMixBuffer, 0, sizeof DryMixBuffer);
    CarSoundListener = SoundListener();
    // Rows right, up, forward: x right, z up, y ahead.
    CarSoundListener.axes = {{65536, 0, 0, 0, 0, 65536, 0, 65536, 0}};
    RollingRandom = 1;
  }
  Car car_;
};

TEST_F(CarSoundTest, ListenerGeometry) {
  struct Case {
    float position[3], velocity[3];
    int cameraKind;
    float level, doppler, pan;
  } cases[] = {
      {{0, 10, 0}, {0, -50, 0}, 3, 0.3f, 330.0f / 280.0f, 0.0f},   // approaching at 50 m/s
      {{0, 10, 0}, {0, 50, 0}, 3, 0.3f, 330.0f / 380.0f, 0.0f},    // going away
      {{0, 10, 0}, {0, -300, 0}, 3, 0.3f, 330.0f / 130.0f, 0.0f},  // closing speed beyond 200
      {{0, 10, 0}, {0, 300, 0}, 3, 0.3f, 330.0f / 530.0f, 0.0f},
      {{0, 6, 0}, {0, 0, 0}, 3, 0.5f, 1.0f, 0.0f},                 // 6 m: half
      {{0, 2, 0}, {0, 0, 0}, 3, 1.0f, 1.0f, 0.0f},                 // 2 m: whole
      {{0, 8, 0}, {0, 0, 0}, 2, 1.0f, 1.0f, 0.0f},                 // the far camera hears out to 16 m
      {{0, 32, 0}, {0, 0, 0}, 2, 0.5f, 1.0f, 0.0f},
      {{6, 0, 0}, {0, 0, 0}, 3, 0.5f, 1.0f, 1.0f},                 // fully right
      {{-6, 0, 0}, {0, 0, 0}, 3, 0.5f, 1.0f, -1.0f},
      {{0, 0.05f, 0}, {0, -50, 0}, 3, 1.0f, 1.0f, 0.0f},           // at the camera: no Doppler, no pan
  };
  for (const Case& c : cases) {
    CarSoundListener.cameraKind = c.cameraKind;
    CarHearing h = HearCar(c.position, c.velocity, 0);
    EXPECT_FLOAT_EQ(h.level, c.level) << c.position[1];
    EXPECT_FLOAT_EQ(h.doppler, c.doppler) << c.velocity[1];
    EXPECT_FLOAT_EQ(h.pan, c.pan) << c.position[0];
    EXPECT_EQ(HearCar(c.position, c.velocity, 1).level, 0.0f);
  }
}

TEST_F(CarSoundTest, PanGainsOfACarAheadAndToTheRight) {
  // Straight ahead both sides get 0.7 x o; fully right 0.4 and 1.0.
  Engine(&car_, 628.3185f);
  car_.position = {0, 4 * 65536, 0};   // 4 m: o = 0.75
  car_.engine.soundLevels[1] = 1.0f;
  UpdateCarSound(&car_, 100, 0, 0, 0);
  EXPECT_FLOAT_EQ(car_.sound->previousLeft, 0.7f * 0.75f);
  EXPECT_FLOAT_EQ(car_.sound->previousRight, 0.7f * 0.75f);
  car_.position = {4 * 65536, 0, 0};
  UpdateCarSound(&car_, 100, 0, 0, 0);
  EXPECT_FLOAT_EQ(car_.sound->previousLeft, 0.4f * 0.75f);
  EXPECT_FLOAT_EQ(car_.sound->previousRight, 1.0f * 0.75f);
}

TEST_F(CarSoundTest, FiringFrequencies) {
  const float rpm6000 = 6000.0f * 6.2831853f / 60.0f;
  EXPECT_NEAR(FiringFrequency(4, rpm6000, 0, 1.0f), 200.0f, 0.01f);
  EXPECT_NEAR(FiringFrequency(1, rpm6000, 1, 1.0f), 100.0f, 0.01f);   // a kart fires every turn
  EXPECT_NEAR(FiringFrequency(8, rpm6000, 0, 330.0f / 280.0f), 400.0f * 330.0f / 280.0f, 0.05f);
}

TEST_F(CarSoundTest, AHealthyEngineNeverMisfiresAWornOneHalfTheTime) {
  Engine(&car_, 628.3185f);
  // A long pulse that outlasts the block: every pulse started is counted.
  SampledCurve pulse;
  pulse.SetKnots({{0.3f, 1.0f, 0, 0}, {0.5f, 0, 0, 0}});
  auto pulses = [&](float misfire) {
    int started = 0;
    for (int block = 0; block < 100; ++block) {
      CarSound* cs = car_.sound;
      cs->pulseCount = 0;
      cs->previousFrequency = 100.0f;
      // 100 Hz over 0.1 s: ten firings a block.
      SynthesiseEngineSound(cs, 4410, 0, 1, 100.0f, 1.0f, 0.5f, 0.5f, 1.0f, 0.6f, pulse, 441.0f, 4,
                            &cs->cylinderCounter, car_.engine.cylinderSeeds, 0.3f, misfire, 1.0f, 150.0f, 0.00005f,
                            0.02f, 1.5f);
      started += cs->pulseCount;
    }
    return started;
  };
  EXPECT_EQ(pulses(0.0f), 1000);
  int worn = pulses(0.5f);   // health 0: h = 0.5
  EXPECT_GT(worn, 400);
  EXPECT_LT(worn, 600);
}

TEST_F(CarSoundTest, PulsesFollowTheirCurveAndEqualKnotsLeaveThemUnbuilt) {
  CarSound* cs = car_.sound;
  SampledCurve same;
  same.SetKnots({{0.001f, 1.0f, 0, 0}, {0.001f, 0.5f, 0, 0}, {0.002f, 0, 0, 0}});
  EXPECT_EQ(same.built, 0);
  EnginePulse p;
  StartEnginePulse(&p, 1, 2, 1.0f, 1.0f, same, 0.3f, 77, 1.0f);
  EXPECT_EQ(p.curve.built, 0);
  EXPECT_EQ(StepEnginePulse(&p, cs), 1);

  // The same seed gives the same pulse; the pulse writes its input and ends
  // after its last knot.
  SampledCurve good;
  good.SetKnots({{0.0005f, 1.0f, 0, 0}, {0.001f, 0, 0, 0}});
  EnginePulse a, b;
  StartEnginePulse(&a, 1, 2, 1.0f, 1.0f, good, 0.3f, 77, 1.0f);
  StartEnginePulse(&b, 1, 2, 1.0f, 1.0f, good, 0.3f, 77, 1.0f);
  EXPECT_EQ(memcmp(a.curve.x, b.curve.x, sizeof a.curve.x), 0);
  EXPECT_EQ(memcmp(a.curve.value, b.curve.value, sizeof a.curve.value), 0);
  int steps = 0;
  float peak = 0.0f;
  while (!StepEnginePulse(&a, cs) && steps < 1000) {
    ++steps;
    peak = std::max(peak, cs->pipes[1].inputs[2].value);
  }
  EXPECT_EQ(steps, 45);   // 0.001 s
  EXPECT_NEAR(peak, 1.0f, 0.31f);
}

TEST_F(CarSoundTest, AnInlineTenIsHeardWithTwoPipesAndKeepsItsLayout) {
  Engine(&car_, 600.0f);
  car_.engine.cylinders = 10;
  car_.engine.layout = LAYOUT_INLINE;
  UpdateCarSound(&car_, 2000, 1, 1, 0);
  EXPECT_EQ(car_.engine.layout, LAYOUT_INLINE);
  EXPECT_NE(car_.sound->pipes[1].chain[5].velocity, 0.0f);
  // Sixteen cylinders are heard as twelve: every input stays in its block.
  car_.engine.cylinders = 16;
  UpdateCarSound(&car_, 2000, 1, 1, 0);
  EXPECT_LT(car_.sound->cylinderCounter, 12);
}

TEST_F(CarSoundTest, ReverseDriveAndOddSurfacesStayInBounds) {
  // A reversed drive shaft runs the transmission table backwards.
  Voice v = {};
  int32_t table[100];
  for (int i = 0; i < 100; ++i) table[i] = i * 100;
  for (int frame = 0; frame < 10; ++frame) {
    RenderWaveVoice(4410, &v, 0.5f, 100, table, -3000.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_GE(v.samplePosition, 0);
    EXPECT_LT(v.samplePosition, 100);
  }
  for (float f : DryMixBuffer) ASSERT_TRUE(std::isfinite(f));

  // Surface kind 13 (another body or the ground plane) sounds as road.
  Engine(&car_, 300.0f);
  car_.wheelCount = 4;
  car_.wheels = new Wheel[4];
  int16_t data[64] = {};
  for (int i = 0; i < 64; ++i) data[i] = (int16_t)(i * 50);
  SoundSample road = {0, 0, 64, data};
  for (int t = 0; t < SKID_SOUND_TYPES; ++t) car_.sound->skid[t][0].sample = &road;
  for (int w = 0; w < 4; ++w) {
    car_.wheels[w].surfaceKind = w == 0 ? 13 : 200;
    car_.wheels[w].load = 2000.0f;   // below a quarter of the weight: light
    car_.wheels[w].slip = 1.0f;
    car_.wheels[w].slipLimit = 1.0f;
  }
  car_.position = {0, 5 * 65536, 0};
  UpdateCarSound(&car_, 441, 0, 0, 0);
  EXPECT_GT(car_.sound->skid[3][0].spare0, 0.0f);    // light road skid: 1 slip limit of a light tyre
  for (int t = 4; t <= 6; ++t) EXPECT_EQ(car_.sound->skid[t][0].spare0, 0.0f) << t;
  for (int t = 0; t < SKID_SOUND_TYPES; ++t) car_.sound->skid[t][0].sample = nullptr;
}

// A rim down on the ground scrapes: on a surface with flag bit 0 (grass,
// sand) the soft sample plays, on tarmac the hard.
TEST_F(CarSoundTest, ARimScrapesSoftlyOnGrassAndHardOnTarmac) {
  Engine(&car_, 300.0f);
  car_.mass = 1000.0f;
  car_.wheelCount = 4;
  car_.wheels = new Wheel[4];
  car_.position = {0, 5 * 65536, 0};
  int16_t data[64] = {};
  for (int i = 0; i < 64; ++i) data[i] = (int16_t)(i * 50);
  SoundSample scrape = {0, 0, 64, data};
  car_.sound->scrapeSoft[0].sample = car_.sound->scrapeHard[0].sample = &scrape;
  struct Case {
    const char* ground;
    uint8_t flags;
    bool soft;
  } cases[] = {{"grass", 1, true}, {"tarmac", 0, false}, {"kerb with other flags", 2, false}};
  for (const Case& c : cases) {
    TrackTexture surface = {};
    surface.surface[1] = c.flags;
    Wheel& w = car_.wheels[0];
    w.tyreInContact = 1;
    w.patchLength = 0.0f;   // the rim bottoms
    w.slipRatio = 0.4f;
    w.wheelForce = {0.0f, 500.0f, 3000.0f};
    w.tyreProbe.hitSurface = &surface;
    UpdateCarSound(&car_, 441, 0, 0, 0);
    float soft = car_.sound->scrapeSoft[0].spare0, hard = car_.sound->scrapeHard[0].spare0;
    EXPECT_EQ(soft > 0.0f, c.soft) << c.ground;
    EXPECT_EQ(hard > 0.0f, !c.soft) << c.ground;
    w.tyreProbe.hitSurface = nullptr;
  }
  car_.sound->scrapeSoft[0].sample = car_.sound->scrapeHard[0].sample = nullptr;
}

// A loaded tyre rolling on the road rumbles with its rolling speed: the
// wheel's spin times the axle's tyre radius, whichever way it turns. A big
// wheel turning slowly rumbles as a small one turning fast at the same road
// speed.
TEST_F(CarSoundTest, RoadRumbleFollowsTheTyresRollingSpeed) {
  Engine(&car_, 300.0f);
  car_.mass = 1000.0f;   // a quarter of the weight is 2452 N
  car_.wheelCount = 4;
  car_.wheels = new Wheel[4];
  car_.position = {0, 5 * 65536, 0};
  int16_t data[64] = {};
  for (int i = 0; i < 64; ++i) data[i] = (int16_t)(i * 50);
  SoundSample rumble = {0, 0, 64, data};
  constexpr int RUMBLE = 7;
  car_.sound->skid[RUMBLE][0].sample = &rumble;
  auto level = [&](float radius, float spin) {
    for (AxlePart& axle : car_.axleParts) axle.tyreRadius = radius;
    for (int w = 0; w < 4; ++w) {
      Wheel& wheel = car_.wheels[w];
      wheel.surfaceKind = 0;   // tarmac
      wheel.load = w == 0 ? 3000.0f : 0.0f;
      wheel.slip = 0.1f;       // rolling, well under the slip limit
      wheel.slipLimit = 1.0f;
      wheel.angularVelocity = spin;
    }
    UpdateCarSound(&car_, 441, 0, 0, 0);
    return car_.sound->skid[RUMBLE][0].spare0;
  };
  const float base = level(0.3f, 50.0f);   // 15 m/s
  ASSERT_GT(base, 0.0f);
  struct Case {
    float radius, spin, times;
  } cases[] = {{0.6f, 25.0f, 1.0f}, {0.3f, -50.0f, 1.0f}, {0.3f, 100.0f, 2.0f}, {0.45f, 100.0f, 3.0f}};
  for (const Case& c : cases)
    EXPECT_NEAR(level(c.radius, c.spin), base * c.times, base * 1e-4f) << c.radius << " m at " << c.spin << " rad/s";
  EXPECT_EQ(level(0.3f, 0.0f), 0.0f);   // standing still: no rumble
  car_.sound->skid[RUMBLE][0].sample = nullptr;
}

TEST_F(CarSoundTest, NoFramesRenderNothing) {
  Engine(&car_, 600.0f);
  UpdateCarSound(&car_, 0, 1, 1, 0);
  EXPECT_EQ(car_.sound->previousVolume, 0.0f);
  EXPECT_EQ(RollingRandom, 1u);
}

// One second of a four-cylinder at a fixed speed, heard from inside.
TEST_F(CarSoundTest, OneSecondIsPinned) {
  Engine(&car_, 628.3185f);
  car_.engine.flags |= ENGINE_TURBO;
  car_.engine.turboSpeed = 9000.0f;
  car_.airSpeed = 30.0f;
  uint32_t h = 2166136261u;
  for (int block = 0; block < 10; ++block) {
    memset(DryMixBuffer, 0, sizeof DryMixBuffer);
    UpdateCarSound(&car_, 4410, 1, 1, 0);
    for (int i = 0; i < 2 * 4410; ++i) {
      int16_t s = (int16_t)std::max(-32767L, std::min(32767L, lrintf(DryMixBuffer[i])));
      h = (h ^ (uint8_t)s) * 16777619u;
      h = (h ^ (uint8_t)(s >> 8)) * 16777619u;
    }
  }
  float loudest = 0.0f;
  for (int i = 0; i < 2 * 4410; ++i) loudest = std::max(loudest, fabsf(DryMixBuffer[i]));
  EXPECT_GT(loudest, 100.0f);
  EXPECT_EQ(h, 3167419501u);
}

}  // namespace
