// The live car diagrams on the recording device: the temperature colours,
// the thick line's quad, the tread section under an angle, the suspension
// view's track line, the tyre panel's temperature texts and the damage
// panel's one yellow frame after a fresh bend.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "race/cardiagrams.h"
#include "race/tests/racetest.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/drivingrig.h"
#include "tools/testing/kitfont.h"

namespace {

constexpr float PI_F = 3.14159265358979f;

struct Vertex {
  float x, y, u, v;
  uint32_t colour;
};

// Decodes the draws the device has recorded into plain vertices, which the tests then measure. The
// flush comes first because screen geometry still waiting in the batch would otherwise be missing
// from the record. The recorded draws are only read here, so a test that wants one call's output
// alone must clear them itself.
std::vector<Vertex> Recorded() {
  RenderEngine::FlushScreenBatch();
  std::vector<Vertex> out;
  for (const RecordedDraw& d : SysRecordedDraws())
    for (size_t at = 0; at + 28 <= d.vertices.size(); at += (size_t)d.stride) {
      // Fields are copied by byte offset: position at 0 and 4, colour at 16, texture coordinates
      // at 20 and 24. Bytes 8 to 15 are passed over, and the 28 in the loop bound keeps the last
      // read inside the buffer.
      Vertex v;
      memcpy(&v.x, &d.vertices[at], 4);
      memcpy(&v.y, &d.vertices[at + 4], 4);
      memcpy(&v.colour, &d.vertices[at + 16], 4);
      memcpy(&v.u, &d.vertices[at + 20], 4);
      memcpy(&v.v, &d.vertices[at + 24], 4);
      out.push_back(v);
    }
  return out;
}

int CountColour(const std::vector<Vertex>& vs, uint32_t colour) {
  int n = 0;
  // The mask drops the top byte, so alpha never decides a match.
  for (const Vertex& v : vs) n += (v.colour & 0xFFFFFFu) == (colour & 0xFFFFFFu);
  return n;
}

bool HasText(const std::string& text) {
  for (int i = 0; i < DiagramTextCount; ++i)
    if (text == DiagramTexts[i].text) return true;
  return false;
}

TEST(TemperatureColour, Table) {
  // Temperatures are in kelvin, and each case is an offset from this optimum.
  const float optimum = 90.0f + 273.15f;
  struct Case {
    float d;
    int r, g, b;
  } cases[] = {
      {0.0f, 0, 255, 0},      {30.0f, 255, 0, 0},    {25.0f, 255, 0, 0},     {-60.0f, 0, 0, 0},
      {-50.0f, 0, 0, 0},      {-37.5f, 0, 0, 128},   {-25.0f, 0, 0, 255},    {12.5f, 128, 128, 0},
      {-12.5f, 0, 128, 128},
  };
  // The colour blends linearly between neighbouring stops: 12.5 above lies halfway from green at 0
  // to red at 25, giving 128, 128, 0, and -37.5 lies halfway from black at -50 to blue at -25.
  // Beyond the end stops the colour holds.
  for (const Case& c : cases)
    EXPECT_EQ(TemperatureColour(optimum + c.d, optimum), PackColourXRGB(c.r, c.g, c.b)) << c.d;
  // A NaN on either side gives opaque black.
  EXPECT_EQ(TemperatureColour(NAN, optimum), 0xFF000000u);
  EXPECT_EQ(TemperatureColour(optimum, NAN), 0xFF000000u);
}

TEST(TyreSectionIndex, NearestSixteenthLessEightWrapped) {
  struct Case {
    float angle;
    int section;
  } cases[] = {{-0.1f, 8}, {0.0f, 8}, {PI_F, 0}, {7.0f * PI_F, 0}, {-1.0f, 5}, {-31.9f * PI_F, 9}, {1.0f, 11}};
  // For angle 1.0, 1 / (2 pi) * 16 is 2.55, which rounds to 3; less 8 is -5, which wraps to 11.
  // The large negative angle checks that many turns backwards still land in 0 to 15.
  for (const Case& c : cases) EXPECT_EQ(TyreSectionIndex(c.angle), c.section) << c.angle;
}

class CarDiagrams : public RaceTest {
 protected:
  // A failed ASSERT here skips the test body but TearDown still runs.
  void SetUp() override {
    RaceTest::SetUp();
    rig_ = std::make_unique<DrivingRig>(true);
    car_ = rig_->AddCar(KIT_CLASS_TYPES[1]);
    ASSERT_NE(car_, nullptr);
    ASSERT_EQ(car_->wheelCount, 4);
    ASSERT_TRUE(LoadKitFont());
    InitNamedColours();
    ASSERT_TRUE(OpenRecordingDevice());
    // The fixed 640 by 480 size is what the pixel values expected in the tests are worked out
    // from.
    RenderWidth = ScreenWidth = 640;
    RenderHeight = ScreenHeight = 480;
    TextScale = 1.0f;
    for (int i = 0; i < 200; ++i) rig_->Step();   // settled on its springs
    SysRecordedDraws().clear();
  }
  void TearDown() override {
    // These are globals that a test may leave set, so they are cleared here for the next one.
    CtrlHeld = ShiftHeld = 0;
    CloseRecordingDevice();
    FreeFont();
    // Left to the member's destructor, the rig would outlive RaceTest::TearDown; the reset makes
    // it go first.
    rig_.reset();
    RaceTest::TearDown();
  }
  // Finds the wheel on axle 1, the front, with a positive side. Gives null if there is none, so
  // callers assert on it before use.
  Wheel* FrontRight() {
    for (int i = 0; i < car_->wheelCount; ++i)
      if (car_->wheels[i].axle == 1 && car_->wheels[i].side > 0.0f) return &car_->wheels[i];
    return nullptr;
  }
  std::unique_ptr<DrivingRig> rig_;
  Car* car_ = nullptr;
};

TEST_F(CarDiagrams, ThickLineIsTwoTrianglesWithItsTextureAcross) {
  RenderEngine::SetScreenMaterial(nullptr);
  DrawThickLine(0.1f, 2.0f, -0.5f, 0.0f, 0.5f, 0.0f, 0xFF102030u);
  const std::vector<Vertex> vs = Recorded();
  // Two triangles without shared vertices make six.
  ASSERT_EQ(vs.size(), 6u);
  for (const Vertex& v : vs) {
    // u 0 at the first end (x -0.5: pixel 160), 1 at the second (480).
    EXPECT_FLOAT_EQ(v.x, v.u == 0.0f ? 160.0f : 480.0f);
    // v 0 and 1 across: 0.1 either side, times the factor 2 in y.
    EXPECT_NEAR(v.y, v.v == 0.0f ? 240.0f - 0.2f * 240.0f : 240.0f + 0.2f * 240.0f, 1e-3f);
    EXPECT_EQ(v.colour, 0xFF102030u);
  }
  // A segment of no length draws nothing.
  SysRecordedDraws().clear();
  DrawThickLine(0.1f, 1.0f, 0.2f, 0.2f, 0.2f, 0.2f, 0xFFFFFFFFu);
  EXPECT_TRUE(Recorded().empty());
}

TEST_F(CarDiagrams, SuspensionViewTrackNeedsBothWheels) {
  DrawSuspensionView(car_, 1, 0.05f, -0.95f, 0.9f, 0.68f);
  ASSERT_TRUE(HasText(std::string(AxleName(1)) + " : " + SuspensionTypeName(car_->axleParts[1].suspensionType)));
  bool track = false;
  for (int i = 0; i < DiagramTextCount; ++i) track |= strncmp(DiagramTexts[i].text, "Track : ", 8) == 0;
  EXPECT_TRUE(track);
  int camber = 0;
  for (int i = 0; i < DiagramTextCount; ++i) camber += strncmp(DiagramTexts[i].text, "Camber : ", 9) == 0;
  // One camber text for each of the axle's two wheels.
  EXPECT_EQ(camber, 2);

  // One front wheel moved to the rear axle: the front shows no track.
  Wheel* w = FrontRight();
  ASSERT_NE(w, nullptr);
  w->axle = 0;
  // The texts are not cleared between the two calls, so the check for no track also relies on the
  // view starting a fresh list.
  DrawSuspensionView(car_, 1, 0.05f, -0.95f, 0.9f, 0.68f);
  // Put back before the checks, so the car is whole again whatever they find.
  w->axle = 1;
  for (int i = 0; i < DiagramTextCount; ++i) EXPECT_NE(strncmp(DiagramTexts[i].text, "Track : ", 8), 0);
  EXPECT_TRUE(HasText("FRONT : " + std::string(SuspensionTypeName(car_->axleParts[1].suspensionType))));
}

TEST_F(CarDiagrams, ZoneTemperaturesAreClampedAndSurfaceWithCtrlShift) {
  Wheel* w = FrontRight();
  ASSERT_NE(w, nullptr);
  const AxlePart& axle = car_->axleParts[1];
  // Heat must go into the section the panel will read, so it is chosen from the wheel's present
  // angle by the same function.
  TreadSection& s = w->sections[TyreSectionIndex(w->rotationAngle)];
  // Heat per kelvin for a unit of tread depth. Multiplied by a zone's depth and a kelvin
  // temperature it gives the heat to store, so 80 + 273.15 reads back as 80, while 1200 and -150
  // pass the limits and show as 999 and -99.
  const float bulk = 2000.0f * 910.0f * axle.zoneArea;
  s.bulkHeat[0] = (1200.0f + 273.15f) * bulk * s.depth[0];
  s.bulkHeat[1] = (-150.0f + 273.15f) * bulk * s.depth[1];
  s.bulkHeat[2] = (80.0f + 273.15f) * bulk * s.depth[2];
  ClearDiagramTexts();
  DrawWheelTyreInfo(w, &axle, 0, 0);
  EXPECT_TRUE(HasText("999"));
  EXPECT_TRUE(HasText("-99"));
  EXPECT_TRUE(HasText("80"));
  // The temperatures are text, and text is white.
  for (int i = 0; i < DiagramTextCount; ++i) EXPECT_EQ(DiagramTexts[i].colour, PackColourXRGB(255, 255, 255));
  // Ctrl and Shift: the surfaces instead.
  for (int z = 0; z < 3; ++z) s.surfaceHeat[z] = (40.0f + 273.15f) * axle.tyreRadius * 0.001f * bulk;
  // The surface heat set above uses a layer a thousandth of the tyre radius deep, not the zone's
  // own depth.
  CtrlHeld = ShiftHeld = 1;
  ClearDiagramTexts();
  DrawWheelTyreInfo(w, &axle, 0, 0);
  EXPECT_TRUE(HasText("40"));
  EXPECT_FALSE(HasText("999"));
  // A zone of no depth left draws no NaN.
  CtrlHeld = ShiftHeld = 0;
  // With no depth the zone has no heat capacity, so its stored heat no longer gives a finite
  // temperature.
  s.depth[1] = 0.0f;
  ClearDiagramTexts();
  DrawWheelTyreInfo(w, &axle, 0, 0);
  for (int i = 0; i < DiagramTextCount; ++i) EXPECT_EQ(strstr(DiagramTexts[i].text, "nan"), nullptr);
}

TEST_F(CarDiagrams, FreshBendIsYellowForOneFrame) {
  Wheel* w = FrontRight();
  ASSERT_NE(w, nullptr);
  const uint32_t yellow = PackColourXRGB(255, 255, 0), grey = PackColourXRGB(128, 128, 128);
  w->suspensionState = DAMAGE_BENT;
  w->suspensionBend = 0.01f * car_->axleParts[1].tyreRadius;
  // Drawing changes the wheel: a state of DAMAGE_BENT is shown in yellow and then moved on to
  // DAMAGE_FROM_NETWORK, which is why the second call below differs with nothing else altered.
  DrawWheelDamage(w, &car_->axleParts[1], 0);
  std::vector<Vertex> first = Recorded();
  EXPECT_GT(CountColour(first, yellow), 0);
  EXPECT_GT(CountColour(first, PackColourXRGB(255, 128, 0)), 0);   // the bent part
  EXPECT_EQ(w->suspensionState, DAMAGE_FROM_NETWORK);
  // Without this the first frame's yellow vertices would be counted again in the second.
  SysRecordedDraws().clear();
  DrawWheelDamage(w, &car_->axleParts[1], 0);
  std::vector<Vertex> second = Recorded();
  EXPECT_EQ(CountColour(second, yellow), 0);
  EXPECT_GT(CountColour(second, grey), 0);
  // Broken: the damaged part in red.
  w->suspensionState = DAMAGE_BROKEN;
  SysRecordedDraws().clear();
  DrawWheelDamage(w, &car_->axleParts[1], 0);
  EXPECT_GT(CountColour(Recorded(), PackColourXRGB(255, 0, 0)), 0);
}

}  // namespace
