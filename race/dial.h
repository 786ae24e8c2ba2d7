// A dashboard dial: one round instrument of the race view's 2D dashboard, an
// analog scale with ticks, numbered labels and a needle, a digital speed
// read-out, or a clock of the local time. Where and how large it is, and its
// value, are set every frame by its owner; drawing goes through the screen
// batch in the interface's 2D units (-1 to 1, y down).
#pragma once
#include <cstdint>

struct SysLocalTime;

enum DialTypes {
  DIAL_DIGITAL_SPEED = 1,
  DIAL_FOURTH_LABELS = 2,   // a label every fourth division
  DIAL_HALF_STEPS = 3,      // two ticks a division, a label at every other
  DIAL_DECIMAL = 4,         // as 2, labels "%d.%d" of tenths
  DIAL_CLOCK = 5,           // the local time; labels 3, 6 and 9
  DIAL_TENTHS = 6,          // a label every tenth division, value / 10
};

struct Dial {
  int32_t fullScale;    // the value at the end of the sweep
  int32_t majorStep;    // value between labelled divisions
  int32_t redValue;     // the first division drawn red; -1 none
  float x, y;           // centre
  uint8_t type;         // DIAL_... (others: a label at every division)
  uint8_t needleShown;
  uint8_t unused[2];
  float radiusX, radiusY;
  float startAngle, sweep;   // radians
  const char* label;    // drawn in the dial; null for none
  float value;          // -1 hides the needle

  void Init(int full, int step, const char* text, float start, float sweepAngle);
  // Draws the dial: size scales the texts, thickness the ticks and needle;
  // half: every colour at half intensity (alpha kept opaque).
  void Draw(float size, float thickness, int half);
  // One needle quad at the angle, reaching lengthX, lengthY from the centre
  // with a tail 0.16 of that behind it; width scales its half-widths.
  void DrawNeedle(float angle, float lengthX, float lengthY, float width, uint32_t colour) const;
};

// ---- The rules Draw follows, for its callers and tests.
// The divisions of an analog dial (doubled for type 3); 0 when the scale or
// the step gives none.
int DialDivisions(const Dial& dial);
// Whether division i carries a label; when it does, its text goes to out.
int DialLabel(const Dial& dial, int i, char* out, int size);
// The line height of the labels of a dial drawn at that size: 0.0512 of the
// size, and never less than DIAL_LABEL_LEAST_PIXELS of the render height
// (the small on-screen dials' numbers would be too small to read).
constexpr float DIAL_LABEL_LEAST_PIXELS = 21.0f;
float DialLabelLine(float size);
// Where label i of the dial stands when drawn at that size and thickness:
// its top left, its width and its line height; 0 when i has no label.
int DialLabelPlace(const Dial& dial, int i, float size, float thickness, float* x, float* y, float* width,
                   float* line);
// Whether tick i is a short one.
int DialTickIsShort(int type, int i);
// The whole speed a digital dial shows of a value in metres a second, -1 when
// nothing is shown (1000 or more, or not a number).
int DialDigitalSpeed(float metresPerSecond, int milesKm);

// The clock dial's local time: read through this seam (tests count the
// reads), cached, and read again only once 60 s of TotalTimeMs have passed.
extern void (*DialReadLocalTime)(SysLocalTime* out);
void ResetDialClock();
