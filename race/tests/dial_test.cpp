// Dashboard dials drawn on the recording device: the digital speed's limit,
// the needle's angle and the hidden needle, each type's labels, the clock
// read at most once a minute, and scales that give no divisions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/colours.h"
#include "graphics/madetextures.h"
#include "graphics/renderengine.h"
#include "platform/clock.h"
#include "platform/recordinggraphics.h"
#include "race/dial.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/testutil.h"

namespace {

// Calls the dial functions directly for their numbers and texts, and draws dials on a windowless
// device whose recorded vertices are then searched by position and colour. The fixture gives the
// needle a colour of its own, which is how the tests find it, and replaces the clock source with a
// fake that counts its reads. Where a test looks at the vertices of a further draw it clears the
// record first, because draws add up there.
constexpr int SIDE = 480;
constexpr float PI_F = 3.14159265358979f;

// The parts of a recorded vertex the tests use: position at bytes 0 and 4, colour at byte 16.
struct Vertex {
  float x, y;
  uint32_t colour;
};

int ClockReads = 0;
// Half past three in the afternoon: on a twelve-hour dial 15.5 hours points the same way as 3.5.
void FakeLocalTime(SysLocalTime* out) {
  ++ClockReads;
  *out = {};
  out->hour = 15;
  out->minute = 30;
}

class DialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = new TempFolder();
    SetConfigDefaults();
    ASSERT_TRUE(LoadKitFont());
    InitNamedColours();
    UseFreshRecordingGraphics();
    ASSERT_TRUE(StartWindowlessDevice());
    // A square screen gives x and y the same scale, 240 pixels to a unit, so TipAngle measures
    // undistorted angles.
    RenderWidth = ScreenWidth = SIDE;
    RenderHeight = ScreenHeight = SIDE;
    TextScale = 1.0f;
    // The needle's components are even, so half intensity is exactly (100, 50, 25).
    const uint8_t text[3] = {10, 20, 30}, needle[3] = {200, 100, 50};
    memcpy(Config.clockText, text, 3);
    memcpy(Config.clockNeedle, needle, 3);
    // The reading is kept outside the dials, so one left by an earlier test could stop the first
    // draw from reading the clock.
    ResetDialClock();
    DialReadLocalTime = FakeLocalTime;
    ClockReads = 0;
    TotalTimeMs = 0;
    SysRecordedDraws().clear();
  }
  void TearDown() override {
    DialReadLocalTime = SysGetLocalTime;
    CloseRecordingDevice();
    FreeFont();
    delete folder_;
  }
  static std::vector<Vertex> Vertices() {
    std::vector<Vertex> out;
    // Walks the raw bytes one stride at a time; the bound of 20 keeps the colour's four bytes
    // inside the buffer.
    for (const RecordedDraw& d : SysRecordedDraws())
      for (size_t at = 0; at + 20 <= d.vertices.size(); at += (size_t)d.stride) {
        Vertex v;
        memcpy(&v.x, &d.vertices[at], 4);
        memcpy(&v.y, &d.vertices[at + 4], 4);
        memcpy(&v.colour, &d.vertices[at + 16], 4);
        out.push_back(v);
      }
    return out;
  }
  // Compares without alpha. Anything else drawn in this colour would count as needle, so the text
  // colour must differ.
  static std::vector<Vertex> NeedleVertices() {
    std::vector<Vertex> out;
    for (const Vertex& v : Vertices())
      if ((v.colour & 0xFFFFFF) == (PackColour(200, 100, 50) & 0xFFFFFF)) out.push_back(v);
    return out;
  }
  // The angle of the needle's tip seen from the dial's centre (screen units):
  // the middle of the quad's two corners farthest from the centre (of the
  // first needle's six corners).
  static float TipAngle(const Dial& d, const std::vector<Vertex>& needle) {
    // The distances are squared, so -1 is below any real one and the first corners fill both
    // places.
    float best[2][3] = {{-1, 0, 0}, {-1, 0, 0}};   // distance, x, y
    for (size_t i = 0; i < 6 && i < needle.size(); ++i) {
      // Pixels back to screen units: 360 / 240 - 1 = 0.5.
      const float x = needle[i].x / (SIDE / 2) - 1, y = needle[i].y / (SIDE / 2) - 1;
      const float r = (x - d.x) * (x - d.x) + (y - d.y) * (y - d.y);
      // Two triangles repeat two of the quad's corners. Without this skip one tip corner could
      // take both places, and the middle would be off the needle's axis.
      if ((x == best[0][1] && y == best[0][2]) || (x == best[1][1] && y == best[1][2])) continue;
      if (r > best[0][0]) {
        memcpy(best[1], best[0], sizeof best[0]);
        best[0][0] = r, best[0][1] = x, best[0][2] = y;
      } else if (r > best[1][0]) {
        best[1][0] = r, best[1][1] = x, best[1][2] = y;
      }
    }
    const float tx = (best[0][1] + best[1][1]) / 2, ty = (best[0][2] + best[1][2]) / 2;
    // Screen y grows downwards, so it is negated: a tip straight below the centre gives -PI / 2.
    return atan2f(-(ty - d.y), tx - d.x);
  }
  // A scale of 0 to 100 over half a turn clockwise from the right, so a value v points at -PI * v
  // / 100.
  Dial Analog(int type) {
    Dial d;
    d.Init(100, 10, nullptr, 0.0f, -PI_F);
    d.type = (uint8_t)type;
    return d;
  }
  TempFolder* folder_ = nullptr;
};

TEST_F(DialTest, DigitalSpeedStopsAtOneThousand) {
  Config.milesKm = 1;
  // Speeds go in as metres per second and are cut, not rounded: 999.6 km/h shows 999, and 10 m/s,
  // 22.37 mph, shows 22.
  EXPECT_EQ(DialDigitalSpeed(999.6f / 3.6f, 1), 999);
  EXPECT_EQ(DialDigitalSpeed(1000.01f / 3.6f, 1), -1);
  EXPECT_EQ(DialDigitalSpeed(1e30f, 1), -1);
  EXPECT_EQ(DialDigitalSpeed(NAN, 0), -1);
  EXPECT_EQ(DialDigitalSpeed(10.0f, 0), 22);   // mph
  Dial d;
  d.Init(0, 0, nullptr, 0, 0);
  d.type = DIAL_DIGITAL_SPEED;
  d.value = 999.6f / 3.6f;
  d.Draw(1.0f, 1.0f, 0);
  EXPECT_FALSE(Vertices().empty());
  SysRecordedDraws().clear();
  // This holds in km/h only; in miles the same speed would be about 621 and under the limit.
  d.value = 1000.01f / 3.6f;
  d.Draw(1.0f, 1.0f, 0);
  EXPECT_TRUE(Vertices().empty());
}

TEST_F(DialTest, NeedleHiddenAtMinusOneAndJustBeforeTheStartBelow) {
  Dial d = Analog(0);
  d.value = -1.0f;
  d.Draw(1.0f, 1.0f, 0);
  EXPECT_TRUE(NeedleVertices().empty());

  SysRecordedDraws().clear();
  d.value = -0.99f;
  d.Draw(1.0f, 1.0f, 0);
  std::vector<Vertex> needle = NeedleVertices();
  ASSERT_EQ(needle.size(), 6u);   // two triangles
  // The sweep runs clockwise (negative) from angle 0: just before the start
  // is a little above it.
  const float a = TipAngle(d, needle);
  EXPECT_GT(a, 0.0f);
  // 0.99 of 100 units over half a turn is about 0.031 radians.
  EXPECT_NEAR(a, 0.99f / 100.0f * PI_F, 2e-3);

  SysRecordedDraws().clear();
  d.value = 50.0f;
  d.Draw(1.0f, 1.0f, 0);
  needle = NeedleVertices();
  ASSERT_EQ(needle.size(), 6u);   // two triangles
  EXPECT_NEAR(TipAngle(d, needle), -PI_F / 2, 2e-3);
}

TEST_F(DialTest, HalfIntensityKeepsAlphaOpaque) {
  Dial d = Analog(0);
  d.value = 20.0f;
  d.redValue = 5;
  d.Draw(1.0f, 1.0f, 1);
  bool halfNeedle = false, halfRed = false;
  for (const Vertex& v : Vertices()) {
    // Only the colour components are halved. Halving alpha as well would make the dial
    // see-through.
    if (v.colour == (PackColour(100, 50, 25) | 0xFF000000u)) halfNeedle = true;
    if (v.colour == (PackColour(100, 8, 8) | 0xFF000000u)) halfRed = true;
    EXPECT_EQ(v.colour >> 24, 0xFFu);
  }
  EXPECT_TRUE(halfNeedle);
  EXPECT_TRUE(halfRed);
}

TEST_F(DialTest, LabelRuleOfEachType) {
  // DIAL_HALF_STEPS has two divisions to a unit, so a scale of 3 gives six. DIAL_DECIMAL shows
  // division times step over ten: with step 5, division 8 reads 8 * 5 / 10 = 4.0.
  struct Case {
    int type, fullScale, step;
    const char* labels;   // division:text pairs of every labelled division
  } cases[] = {
      {0, 5, 1, "0:0 1:1 2:2 3:3 4:4 5:5"},
      {DIAL_FOURTH_LABELS, 80, 10, "0:0 4:40 8:80"},
      {DIAL_HALF_STEPS, 3, 1, "0:0 2:1 4:2 6:3"},
      {DIAL_DECIMAL, 8, 1, "0:0.0 4:0.4 8:0.8"},
      {DIAL_DECIMAL, 100, 5, "0:0.0 4:2.0 8:4.0 12:6.0 16:8.0 20:10.0"},
      {DIAL_CLOCK, 12, 1, "3:3 6:6 9:9"},
      {DIAL_TENTHS, 20, 1, "0:0 10:1 20:2"},
  };
  for (const Case& c : cases) {
    Dial d;
    d.Init(c.fullScale, c.step, nullptr, 0, -PI_F);
    d.type = (uint8_t)c.type;
    std::string got;
    char text[24];
    const int n = DialDivisions(d);
    // Both ends are divisions, hence <=. Divisions without a label add nothing, so a surplus label
    // fails the comparison as a missing one does.
    for (int i = 0; i <= n; ++i)
      if (DialLabel(d, i, text, sizeof text)) got += (got.empty() ? "" : " ") + std::to_string(i) + ":" + text;
    EXPECT_EQ(got, c.labels) << "type " << c.type;
  }
  // Short ticks.
  EXPECT_EQ(DialTickIsShort(DIAL_CLOCK, 3), 0);
  // In these checks the short ticks are divisions without a label and the long ones carry one.
  EXPECT_EQ(DialTickIsShort(DIAL_CLOCK, 4), 1);
  EXPECT_EQ(DialTickIsShort(DIAL_TENTHS, 10), 0);
  EXPECT_EQ(DialTickIsShort(DIAL_TENTHS, 7), 1);
  EXPECT_EQ(DialTickIsShort(DIAL_HALF_STEPS, 1), 1);
  EXPECT_EQ(DialTickIsShort(0, 1), 0);
}

TEST_F(DialTest, ClockReadAtFirstDrawAndNotAgainWithinAMinute) {
  Dial d;
  // Starts at the top and goes a full turn clockwise, as a clock face does.
  d.Init(12, 1, nullptr, PI_F / 2, -2.0f * PI_F);
  d.type = DIAL_CLOCK;
  EXPECT_EQ(ClockReads, 0);   // made before the first frame: nothing read yet
  // Less than a minute after time zero, so a clock not yet read must not pass for one read at 0.
  TotalTimeMs = 5000;
  d.Draw(1.8f, 2.0f, 0);
  EXPECT_EQ(ClockReads, 1);
  // Two needles: the hour hand at 3:30 is a little past 3 o'clock.
  std::vector<Vertex> needles = NeedleVertices();
  ASSERT_EQ(needles.size(), 12u);
  // TipAngle takes the first six vertices, so the hour hand has to be drawn first. 3.5 / 12 of a
  // turn from the top is 15 degrees below 3 o'clock.
  EXPECT_NEAR(TipAngle(d, needles), PI_F / 2 - 2.0f * PI_F * (3.5f / 12.0f), 0.01f);
  // Exactly 60000 ms after the reading the old time still serves; one millisecond more brings a
  // new read.
  TotalTimeMs = 5000 + 60000;
  d.Draw(1.8f, 2.0f, 0);
  EXPECT_EQ(ClockReads, 1);
  TotalTimeMs = 5000 + 60001;
  d.Draw(1.8f, 2.0f, 0);
  EXPECT_EQ(ClockReads, 2);
}

TEST_F(DialTest, ZeroStepOrScaleDrawsNoDivisions) {
  // The cases are a scale without a step, a step without a scale, and neither.
  for (int c = 0; c < 3; ++c) {
    Dial d;
    d.Init(c == 0 ? 10 : 0, c == 1 ? 1 : 0, "FUEL", 0, -PI_F);
    d.type = (uint8_t)(c == 2 ? DIAL_DECIMAL : DIAL_TENTHS);
    d.value = 3.0f;
    EXPECT_EQ(DialDivisions(d), 0);
    SysRecordedDraws().clear();
    d.Draw(1.0f, 1.0f, 0);
    // A value of 3 would normally show a needle; with no divisions it is left out, though the
    // label text may still be drawn.
    EXPECT_TRUE(NeedleVertices().empty());
    // Without its label text nothing at all is drawn: no "0" label either.
    d.label = nullptr;
    SysRecordedDraws().clear();
    d.Draw(1.0f, 1.0f, 0);
    EXPECT_TRUE(Vertices().empty()) << c;
  }
}

}  // namespace
