// The program's vector font, drawn in code: a plain sans-serif of pen strokes
// (lines with square ends and round joins, arcs with round ends, dots and
// filled shapes) on the glyph cell of 7 by 9 units. Baseline at 2.0, x-height
// 5.6, capitals 7.8, descenders to 0.4; the pen is 0.8 wide. Stroke centre
// lines below lie half a pen inside those lines.
//
// Glyph numbers: 0-94 the ASCII characters 32-126 (so glyph 92 is the bar,
// the caret), 95 the stand-in box, then the accents (numbers below 256, the
// tables' accent bytes), then every other character the code pages need.
// Accented letters are a base glyph and an accent glyph, drawn raised above
// capitals and tall letters.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/datakit/codepagedata.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/fontwriter.h"

namespace {

// Arc turns the degrees of the stroke strings into radians with this, and Disc divides the full
// circle by it.
const float Pi = 3.14159265f;
// The width a stroke string starts with. Draw spreads half of it to each side of a centre line, so
// a stem drawn at x = 0.4 covers x from 0 to 0.8.
const float Pen = 0.8f;

// A character and the small drawing language Draw reads. Commands are parted by semicolons, each a
// letter and its numbers: W pen width; L a line through x y pairs; A an arc as centre, two radii,
// start and end angle in degrees; O a closed ring as centre and two radii; D a dot as centre and
// radius; F a filled outline as x y pairs.
struct Design {
  uint16_t character;
  // The left margin in these numbers has no effect on the finished glyph, because Build moves each
  // drawn design until its leftmost point is at x = 0. Heights are kept as written.
  const char* strokes;
};

// Private characters for the race interface's arrows (bytes 143 and 144 of
// the Western table).
const uint16_t ArrowUp = 0x25B2, ArrowDown = 0x25BC;

// ASCII entries may stand in any order, since their glyph number comes from the character. The
// later ones are numbered in the order of this table, so a new entry in the middle moves the
// numbers of those behind it. Space has no entry; Build maps it to glyph 0 by hand.
const Design Designs[] = {
    {'!', "L 0.4 7.4 0.4 3.8; D 0.4 2.5 0.5"},
    {'"', "L 0.4 7.6 0.4 6.2; L 1.8 7.6 1.8 6.2"},
    {'#', "L 1.5 7.2 1.0 2.6; L 3.1 7.2 2.6 2.6; L 0.4 5.6 3.8 5.6; L 0.2 4.0 3.6 4.0"},
    {'$', "A 1.9 6.1 1.5 1.1 25 270; A 1.9 3.8 1.5 1.2 90 -155; L 1.9 8.0 1.9 1.6"},
    {'%', "O 0.9 6.5 0.7 0.9; O 3.3 3.3 0.7 0.9; L 3.6 7.4 0.6 2.4"},
    {'&', "O 1.6 6.4 0.9 1.0; L 1.0 5.6 3.9 2.4; A 1.7 3.6 1.3 1.2 60 330; L 2.9 3.3 3.8 4.4"},
    {'\'', "L 0.4 7.6 0.4 6.2"},
    {'(', "A 2.2 4.6 1.8 3.2 105 255"},
    {')', "A 0 4.6 1.8 3.2 75 -75"},
    {'*', "L 1.4 7.4 1.4 4.8; L 0.2 6.8 2.6 5.4; L 0.2 5.4 2.6 6.8"},
    {'+', "L 1.8 6.2 1.8 2.6; L 0.2 4.4 3.4 4.4"},
    {',', "L 0.8 2.8 0.2 1.3"},
    {'-', "L 0.2 4.2 2.4 4.2"},
    {'.', "D 0.5 2.5 0.5"},
    {'/', "L 0.4 1.4 2.8 7.8"},
    {'0', "O 1.8 4.9 1.4 2.5"},
    {'1', "L 0.4 6.3 1.8 7.4 1.8 2.4"},
    {'2', "A 1.8 6.0 1.4 1.4 160 -30; L 3.0 5.3 0.4 2.4 3.4 2.4"},
    {'3', "A 1.7 6.25 1.4 1.15 150 -90; A 1.7 3.75 1.5 1.35 90 -150"},
    {'4', "L 2.6 2.4 2.6 7.4 0.4 3.8 3.6 3.8"},
    {'5', "L 3.2 7.4 0.9 7.4 0.7 4.9; A 1.8 3.75 1.45 1.35 128 -150"},
    {'6', "O 1.8 3.75 1.4 1.35; A 2.6 3.9 2.2 3.5 90 180"},
    {'7', "L 0.4 7.4 3.4 7.4 1.2 2.4"},
    {'8', "O 1.8 6.3 1.2 1.1; O 1.8 3.75 1.4 1.35"},
    {'9', "O 1.8 6.05 1.4 1.35; A 1.0 5.9 2.2 3.5 -90 0"},
    {':', "D 0.5 5.0 0.5; D 0.5 2.5 0.5"},
    {';', "D 0.7 5.0 0.5; L 0.8 2.8 0.2 1.3"},
    {'<', "L 3.2 6.4 0.4 4.4 3.2 2.4"},
    {'=', "L 0.2 5.2 3.4 5.2; L 0.2 3.6 3.4 3.6"},
    {'>', "L 0.4 6.4 3.2 4.4 0.4 2.4"},
    {'?', "A 1.8 6.1 1.4 1.3 160 -60; L 2.5 5.0 1.8 4.3 1.8 3.8; D 1.8 2.5 0.5"},
    {'@', "O 2.3 4.5 0.85 1.0; L 3.15 5.5 3.15 3.8 3.6 3.4 4.3 3.8; A 2.4 4.6 2.2 2.6 10 300"},
    {'A', "L 0.2 2.4 2.2 7.4 4.2 2.4; L 1.0 4.2 3.4 4.2"},
    {'B', "L 2.6 7.4 0.4 7.4 0.4 2.4 2.8 2.4; A 2.6 6.25 1.15 1.15 90 -90; L 0.4 5.1 2.8 5.1; "
          "A 2.8 3.75 1.35 1.35 90 -90"},
    {'C', "A 2.5 4.9 2.1 2.5 50 310"},
    {'D', "L 2.0 7.4 0.4 7.4 0.4 2.4 2.0 2.4; A 2.0 4.9 2.2 2.5 90 -90"},
    {'E', "L 3.8 7.4 0.4 7.4 0.4 2.4 3.8 2.4; L 0.4 4.9 3.2 4.9"},
    {'F', "L 3.8 7.4 0.4 7.4 0.4 2.4; L 0.4 4.9 3.2 4.9"},
    {'G', "A 2.5 4.9 2.1 2.5 50 315; L 4.5 2.8 4.5 4.6 2.8 4.6"},
    {'H', "L 0.4 2.4 0.4 7.4; L 4.0 2.4 4.0 7.4; L 0.4 4.9 4.0 4.9"},
    {'I', "L 0.4 2.4 0.4 7.4"},
    {'J', "L 2.8 7.4 2.8 3.6; A 1.6 3.6 1.2 1.2 0 -180"},
    {'K', "L 0.4 2.4 0.4 7.4; L 3.9 7.4 0.6 4.2; L 1.8 5.3 4.0 2.4"},
    {'L', "L 0.4 7.4 0.4 2.4 3.5 2.4"},
    {'M', "L 0.4 2.4 0.4 7.4 2.7 3.6 5.0 7.4 5.0 2.4"},
    {'N', "L 0.4 2.4 0.4 7.4 4.0 2.4 4.0 7.4"},
    {'O', "O 2.4 4.9 2.0 2.5"},
    {'P', "L 0.4 2.4 0.4 7.4 2.6 7.4; A 2.6 6.1 1.3 1.3 90 -90; L 2.6 4.8 0.4 4.8"},
    {'Q', "O 2.4 4.9 2.0 2.5; L 2.8 3.4 4.6 1.8"},
    {'R', "L 0.4 2.4 0.4 7.4 2.6 7.4; A 2.6 6.1 1.3 1.3 90 -90; L 2.6 4.8 0.4 4.8; L 2.4 4.8 4.0 2.4"},
    {'S', "A 2.0 6.2 1.6 1.2 25 270; A 2.0 3.7 1.6 1.3 90 -155"},
    {'T', "L 0.2 7.4 4.2 7.4; L 2.2 7.4 2.2 2.4"},
    {'U', "L 0.4 7.4 0.4 4.0; A 2.2 4.0 1.8 1.6 180 360; L 4.0 4.0 4.0 7.4"},
    {'V', "L 0.2 7.4 2.2 2.4 4.2 7.4"},
    {'W', "L 0.2 7.4 1.5 2.4 2.8 6.4 4.1 2.4 5.4 7.4"},
    {'X', "L 0.3 7.4 4.1 2.4; L 4.1 7.4 0.3 2.4"},
    {'Y', "L 0.2 7.4 2.2 4.6 4.2 7.4; L 2.2 4.6 2.2 2.4"},
    {'Z', "L 0.4 7.4 4.0 7.4 0.4 2.4 4.0 2.4"},
    {'[', "L 1.8 8.0 0.4 8.0 0.4 1.2 1.8 1.2"},
    {'\\', "L 0.4 7.8 2.8 1.4"},
    {']', "L 0.2 8.0 1.6 8.0 1.6 1.2 0.2 1.2"},
    {'^', "L 0.2 5.8 1.6 7.6 3.0 5.8"},
    {'_', "L 0.2 1.0 3.6 1.0"},
    {'`', "L 0.4 7.8 1.4 6.8"},
    {'a', "O 1.8 3.8 1.4 1.4; L 3.2 5.2 3.2 2.4"},
    {'b', "L 0.4 7.4 0.4 2.4; O 1.8 3.8 1.4 1.4"},
    {'c', "A 1.9 3.8 1.5 1.4 45 315"},
    {'d', "L 3.2 7.4 3.2 2.4; O 1.8 3.8 1.4 1.4"},
    {'e', "L 0.4 3.8 3.2 3.8; A 1.8 3.8 1.4 1.4 0 320"},
    {'f', "A 2.2 6.4 1.0 1.0 30 180; L 1.2 6.4 1.2 2.4; L 0.2 5.2 2.6 5.2"},
    {'g', "O 1.8 3.8 1.4 1.4; L 3.2 5.2 3.2 1.6; A 1.8 1.6 1.4 0.8 0 -165"},
    {'h', "L 0.4 7.4 0.4 2.4; A 1.8 3.8 1.4 1.4 180 0; L 3.2 3.8 3.2 2.4"},
    {'i', "L 0.4 5.2 0.4 2.4; D 0.4 6.7 0.5"},
    {'j', "L 1.6 5.2 1.6 1.6; A 0.8 1.6 0.8 0.8 0 -150; D 1.6 6.7 0.5"},
    {'k', "L 0.4 7.4 0.4 2.4; L 3.2 5.2 0.6 3.2; L 1.5 4.0 3.3 2.4"},
    {'l', "L 0.4 7.4 0.4 2.4"},
    {'m', "L 0.4 5.2 0.4 2.4; A 1.5 4.1 1.1 1.1 180 0; L 2.6 4.1 2.6 2.4; A 3.7 4.1 1.1 1.1 180 0; "
          "L 4.8 4.1 4.8 2.4"},
    {'n', "L 0.4 5.2 0.4 2.4; A 1.8 3.8 1.4 1.4 180 0; L 3.2 3.8 3.2 2.4"},
    {'o', "O 1.8 3.8 1.4 1.4"},
    {'p', "L 0.4 5.2 0.4 0.8; O 1.8 3.8 1.4 1.4"},
    {'q', "L 3.2 5.2 3.2 0.8; O 1.8 3.8 1.4 1.4"},
    {'r', "L 0.4 5.2 0.4 2.4; A 2.0 3.8 1.6 1.4 180 60"},
    {'s', "A 1.6 4.5 1.2 0.7 30 270; A 1.6 3.1 1.2 0.7 90 -150"},
    {'t', "L 1.2 6.6 1.2 3.2; A 2.2 3.2 1.0 0.8 180 330; L 0.2 5.2 2.6 5.2"},
    {'u', "L 0.4 5.2 0.4 3.8; A 1.8 3.8 1.4 1.4 180 360; L 3.2 5.2 3.2 2.4"},
    {'v', "L 0.2 5.2 1.8 2.4 3.4 5.2"},
    {'w', "L 0.2 5.2 1.3 2.4 2.5 4.6 3.7 2.4 4.8 5.2"},
    {'x', "L 0.3 5.2 3.3 2.4; L 3.3 5.2 0.3 2.4"},
    {'y', "L 0.2 5.2 1.8 2.4; L 3.4 5.2 1.0 0.8 0.4 0.8"},
    {'z', "L 0.4 5.2 3.2 5.2 0.4 2.4 3.2 2.4"},
    {'{', "L 2.0 8.0 1.4 8.0 1.2 7.6 1.2 5.2 0.4 4.6 1.2 4.0 1.2 1.6 1.4 1.2 2.0 1.2"},
    {'|', "L 0.4 8.2 0.4 0.6"},
    {'}', "L 0.2 8.0 0.8 8.0 1.0 7.6 1.0 5.2 1.8 4.6 1.0 4.0 1.0 1.6 0.8 1.2 0.2 1.2"},
    {'~', "A 1.0 4.3 0.7 0.5 180 0; A 2.4 4.3 0.7 0.5 180 360"},

    // Latin-1 and the other Western characters.
    {0x00A1, "D 0.4 5.0 0.5; L 0.4 3.8 0.4 0.8"},
    {0x00A2, "A 1.9 3.8 1.5 1.4 45 315; L 1.9 5.9 1.9 1.7"},
    {0x00A3, "A 2.4 6.2 1.2 1.2 20 180; L 1.2 6.2 1.2 2.4; L 0.2 2.4 3.6 2.4; L 0.2 4.6 2.6 4.6"},
    {0x00A4, "O 1.8 4.4 1.1 1.1; L 0.5 5.7 1.0 5.2; L 3.1 5.7 2.6 5.2; L 0.5 3.1 1.0 3.6; L 3.1 3.1 2.6 3.6"},
    {0x00A5, "L 0.2 7.4 2.2 4.6 4.2 7.4; L 2.2 4.6 2.2 2.4; L 0.8 4.4 3.6 4.4; L 0.8 3.4 3.6 3.4"},
    {0x00A6, "L 0.4 8.0 0.4 5.4; L 0.4 4.0 0.4 1.2"},
    {0x00A7, "A 1.8 6.5 1.2 0.9 20 270; O 1.8 4.7 1.2 0.9; A 1.8 2.9 1.2 0.9 90 -160"},
    {0x00A9, "W 0.5; O 2.6 4.9 2.4 2.6; A 2.7 4.9 1.1 1.3 45 315"},
    {0x00AA, "W 0.6; O 1.2 6.4 0.8 0.8; L 2.0 7.2 2.0 5.6; L 0.4 5.0 2.2 5.0"},
    {0x00AB, "L 1.6 5.2 0.4 3.8 1.6 2.4; L 3.2 5.2 2.0 3.8 3.2 2.4"},
    {0x00AC, "L 0.2 4.8 3.4 4.8 3.4 3.6"},
    {0x00AE, "W 0.5; O 2.6 4.9 2.4 2.6; L 1.9 3.4 1.9 6.4 2.8 6.4; A 2.8 5.8 0.6 0.6 90 -90; L 2.8 5.2 1.9 5.2; "
             "L 2.6 5.2 3.4 3.4"},
    {0x00B0, "W 0.6; O 1.0 6.8 0.7 0.7"},
    {0x00B1, "L 1.8 6.2 1.8 3.6; L 0.2 4.9 3.4 4.9; L 0.2 2.6 3.4 2.6"},
    {0x00B2, "W 0.6; A 1.0 7.1 0.8 0.6 160 -20; L 1.75 6.9 0.3 5.6 1.9 5.6"},
    {0x00B3, "W 0.6; A 1.0 7.15 0.8 0.5 150 -90; A 1.0 6.15 0.9 0.5 90 -150"},
    {0x00B6, "L 3.4 7.4 1.6 7.4; A 1.6 6.1 1.2 1.3 90 270; L 1.6 4.8 2.0 4.8; L 2.0 7.4 2.0 1.6; L 3.0 7.4 3.0 1.6"},
    {0x00B7, "D 0.5 4.4 0.5"},
    {0x00B9, "W 0.6; L 0.3 7.0 0.9 7.6 0.9 5.6"},
    {0x00BA, "W 0.6; O 1.2 6.5 0.8 0.9; L 0.4 5.0 2.0 5.0"},
    {0x00BB, "L 0.4 5.2 1.6 3.8 0.4 2.4; L 2.0 5.2 3.2 3.8 2.0 2.4"},
    {0x00BC, "W 0.6; L 0.3 7.2 0.8 7.6 0.8 5.2; L 3.8 7.6 1.0 2.2; L 3.8 2.2 3.8 5.0 2.6 3.2 4.4 3.2"},
    {0x00BD, "W 0.6; L 0.3 7.2 0.8 7.6 0.8 5.2; L 3.8 7.6 1.0 2.2; A 3.6 4.3 0.7 0.6 160 -30; L 4.2 4.0 2.9 2.4 4.4 2.4"},
    {0x00BE, "W 0.6; A 0.9 7.05 0.7 0.5 150 -90; A 0.9 6.05 0.8 0.5 90 -150; L 3.8 7.6 1.0 2.2; "
             "L 3.8 2.2 3.8 5.0 2.6 3.2 4.4 3.2"},
    {0x00BF, "D 1.8 5.1 0.5; L 1.8 4.0 1.8 3.3 1.1 2.6; A 1.8 1.6 1.4 1.2 140 380"},
    {0x00C6, "L 0.2 2.4 2.6 7.4 5.6 7.4; L 2.6 7.4 2.6 2.4 5.6 2.4; L 2.6 4.9 5.0 4.9; L 1.1 4.2 2.6 4.2"},
    {0x00D0, "L 2.0 7.4 0.8 7.4 0.8 2.4 2.0 2.4; A 2.0 4.9 2.2 2.5 90 -90; L 0.2 4.9 1.8 4.9"},
    {0x00D7, "L 0.4 6.0 3.2 3.2; L 3.2 6.0 0.4 3.2"},
    {0x00D8, "O 2.4 4.9 2.0 2.5; L 4.6 7.8 0.2 2.0"},
    {0x00DE, "L 0.4 2.4 0.4 7.4; L 0.4 6.4 2.6 6.4; A 2.6 5.1 1.3 1.3 90 -90; L 2.6 3.8 0.4 3.8"},
    {0x00DF, "L 0.4 2.4 0.4 6.3; A 1.7 6.3 1.3 1.1 180 -60; A 1.8 3.6 1.5 1.2 70 -150"},
    {0x00E6, "O 1.3 3.6 0.9 1.2; L 2.2 4.8 2.2 2.4; L 2.2 3.8 5.0 3.8; A 3.6 3.8 1.4 1.4 0 320"},
    {0x00F0, "O 1.8 3.7 1.4 1.3; A 0.2 3.9 3.0 3.4 5 75; L 1.0 6.2 2.8 7.0"},
    {0x00F7, "L 0.2 4.4 3.4 4.4; D 1.8 5.8 0.45; D 1.8 3.0 0.45"},
    {0x00F8, "O 1.8 3.8 1.4 1.4; L 3.4 5.6 0.2 2.0"},
    {0x00FE, "L 0.4 7.4 0.4 0.8; O 1.8 3.8 1.4 1.4"},
    {0x0111, "L 3.2 7.4 3.2 2.4; O 1.8 3.8 1.4 1.4; L 2.2 6.6 4.2 6.6"},
    {0x0131, "L 0.4 5.2 0.4 2.4"},
    {0x0141, "L 1.0 7.4 1.0 2.4 4.0 2.4; L 0.2 4.4 2.2 5.6"},
    {0x0142, "L 1.0 7.4 1.0 2.4; L 0.2 4.4 2.0 5.8"},
    {0x0152, "A 2.4 4.9 2.0 2.5 90 270; L 2.4 7.4 6.0 7.4; L 2.4 2.4 6.0 2.4; L 2.6 7.4 2.6 2.4; L 2.6 4.9 5.4 4.9"},
    {0x0153, "O 1.6 3.8 1.2 1.4; L 2.8 3.8 5.6 3.8; A 4.2 3.8 1.4 1.4 0 320"},
    {0x0192, "A 2.6 6.6 0.9 0.8 20 180; L 1.7 6.6 1.3 1.4 0.4 0.9; L 0.5 5.0 2.8 5.0"},
    {0x2013, "L 0.2 4.2 3.6 4.2"},
    {0x2014, "L 0.2 4.2 6.0 4.2"},
    {0x2018, "L 0.8 6.4 0.3 7.6"},
    {0x2019, "L 0.7 7.6 0.2 6.4"},
    {0x201A, "L 0.7 2.8 0.2 1.6"},
    {0x201C, "L 0.8 6.4 0.3 7.6; L 2.0 6.4 1.5 7.6"},
    {0x201D, "L 0.7 7.6 0.2 6.4; L 1.9 7.6 1.4 6.4"},
    {0x201E, "L 0.7 2.8 0.2 1.6; L 1.9 2.8 1.4 1.6"},
    {0x2020, "L 1.4 7.6 1.4 1.6; L 0.2 6.2 2.6 6.2"},
    {0x2021, "L 1.4 7.6 1.4 1.6; L 0.2 6.2 2.6 6.2; L 0.2 3.4 2.6 3.4"},
    {0x2022, "D 1.1 4.4 1.1"},
    {0x2026, "D 0.5 2.5 0.5; D 2.3 2.5 0.5; D 4.1 2.5 0.5"},
    {0x2030, "O 0.9 6.5 0.7 0.9; O 3.3 3.3 0.7 0.9; O 5.5 3.3 0.7 0.9; L 3.6 7.4 0.6 2.4"},
    // The race interface's arrows: left, right, up and down.
    {0x2039, "F 0 4.4 2.4 6.6 2.4 2.2"},
    {0x203A, "F 2.4 4.4 0 6.6 0 2.2"},
    {ArrowUp, "F 1.6 7.0 3.2 2.8 0 2.8"},
    {ArrowDown, "F 1.6 2.4 0 6.6 3.2 6.6"},
    {0x20AC, "A 2.6 4.9 2.1 2.5 50 310; L 0.2 5.6 3.0 5.6; L 0.2 4.2 3.0 4.2"},
    {0x2116, "L 0.4 2.4 0.4 7.4 3.2 2.4 3.2 7.4; W 0.6; O 4.6 5.6 0.7 0.9; L 3.9 3.6 5.4 3.6"},
    {0x2122, "W 0.5; L 0 7.4 2.2 7.4; L 1.1 7.4 1.1 5.4; L 2.8 5.4 2.8 7.4 3.6 6.0 4.4 7.4 4.4 5.4"},

    // Greek.
    {0x0393, "L 3.6 7.4 0.4 7.4 0.4 2.4"},
    {0x0394, "L 0.2 2.4 2.2 7.4 4.2 2.4 0.2 2.4"},
    {0x0398, "O 2.4 4.9 2.0 2.5; L 1.2 4.9 3.6 4.9"},
    {0x039B, "L 0.2 2.4 2.2 7.4 4.2 2.4"},
    {0x039E, "L 0.4 7.4 4.0 7.4; L 0.9 4.9 3.5 4.9; L 0.4 2.4 4.0 2.4"},
    {0x03A0, "L 0.4 2.4 0.4 7.4 4.0 7.4 4.0 2.4"},
    {0x03A3, "L 4.0 7.4 0.4 7.4 2.4 4.9 0.4 2.4 4.0 2.4"},
    {0x03A6, "O 2.4 4.9 2.0 1.6; L 2.4 7.6 2.4 2.2"},
    {0x03A8, "L 0.4 7.4 0.4 6.0; A 2.4 6.0 2.0 1.6 180 360; L 4.4 6.0 4.4 7.4; L 2.4 7.4 2.4 2.4"},
    {0x03A9, "A 2.4 5.2 2.0 2.2 -50 230; L 1.1 3.5 1.1 2.4 0.2 2.4; L 3.7 3.5 3.7 2.4 4.6 2.4"},
    {0x03B1, "O 1.6 3.8 1.2 1.4; L 3.4 5.2 2.8 3.8 3.4 2.4"},
    {0x03B2, "L 0.4 0.8 0.4 6.2; A 1.6 6.2 1.2 1.2 180 -90; A 1.8 3.7 1.4 1.3 90 -160"},
    {0x03B3, "L 0.2 5.2 1.8 2.4 3.4 5.2; L 1.8 2.4 1.8 0.8"},
    {0x03B4, "O 1.8 3.6 1.4 1.3; L 1.2 4.8 0.8 5.8 1.4 7.0 3.0 7.2"},
    {0x03B5, "A 1.9 4.5 1.3 0.7 45 270; A 1.9 3.1 1.5 0.7 90 315"},
    {0x03B6, "L 0.6 7.4 3.0 7.4 0.8 4.2 0.8 3.0 2.6 2.4 2.6 1.4 2.0 0.9"},
    {0x03B7, "L 0.4 5.2 0.4 2.4; A 1.8 3.8 1.4 1.4 180 0; L 3.2 3.8 3.2 0.8"},
    {0x03B8, "O 1.6 4.9 1.2 2.5; L 0.4 4.9 2.8 4.9"},
    {0x03BA, "L 0.4 5.2 0.4 2.4; L 3.0 5.2 0.6 3.6; L 1.4 4.2 3.2 2.4"},
    {0x03BB, "L 0.6 7.4 3.4 2.4; L 2.0 4.9 0.2 2.4"},
    {0x03BC, "L 0.4 5.2 0.4 0.8; A 1.8 3.8 1.4 1.4 180 360; L 3.2 5.2 3.2 2.4"},
    {0x03BE, "L 0.8 7.4 3.0 7.4; A 1.9 5.9 1.3 0.9 120 270; A 1.9 3.7 1.5 1.3 90 260; L 1.8 2.4 2.8 2.0 2.6 1.0"},
    {0x03C0, "L 0.2 5.2 3.8 5.2; L 1.0 5.2 1.0 2.4; L 2.8 5.2 2.8 2.4"},
    {0x03C1, "O 1.8 3.8 1.4 1.4; L 0.4 3.8 0.4 0.8"},
    {0x03C2, "A 1.9 3.8 1.5 1.4 45 270; L 1.9 2.4 2.8 1.8 2.4 1.0"},
    {0x03C3, "O 1.6 3.8 1.2 1.4; L 1.6 5.2 3.6 5.2"},
    {0x03C4, "L 0.2 5.2 3.2 5.2; L 1.6 5.2 1.6 2.4"},
    {0x03C5, "L 0.4 5.2 0.4 3.8; A 1.8 3.8 1.4 1.4 180 360; L 3.2 3.8 3.2 5.2"},
    {0x03C6, "O 1.9 3.8 1.5 1.4; L 1.9 5.6 1.9 0.8"},
    {0x03C7, "L 0.3 5.2 3.3 0.8; L 3.3 5.2 0.3 0.8"},
    {0x03C8, "L 0.4 5.2 0.4 3.8; A 2.0 3.8 1.6 1.4 180 360; L 3.6 3.8 3.6 5.2; L 2.0 5.6 2.0 0.8"},
    {0x03C9, "A 1.5 3.6 1.1 1.2 110 360; A 3.7 3.6 1.1 1.2 180 70"},

    // Cyrillic.
    {0x0402, "L 0.2 7.4 3.2 7.4; L 1.0 7.4 1.0 2.4; L 1.0 5.0 2.6 5.0; A 2.6 4.0 1.0 1.0 90 -90; L 2.6 3.0 2.2 3.0"},
    {0x0404, "A 2.5 4.9 2.1 2.5 50 310; L 0.4 4.9 2.8 4.9"},
    {0x0409, "L 0.2 2.4 0.8 2.8 1.2 7.4 3.0 7.4 3.0 2.4 4.4 2.4; A 4.4 3.75 1.35 1.35 -90 90; L 4.4 5.1 3.0 5.1"},
    {0x040A, "L 0.4 7.4 0.4 2.4; L 0.4 5.1 3.0 5.1; L 3.0 7.4 3.0 2.4 4.4 2.4; A 4.4 3.75 1.35 1.35 -90 90; "
             "L 4.4 5.1 3.0 5.1"},
    {0x040B, "L 0.2 7.4 3.2 7.4; L 1.0 7.4 1.0 2.4; L 1.0 5.0 2.6 5.0; A 2.6 4.0 1.0 1.0 90 0; L 3.6 4.0 3.6 2.4"},
    {0x040F, "L 0.4 7.4 0.4 2.4 4.0 2.4 4.0 7.4; L 2.2 2.4 2.2 1.2"},
    {0x0411, "L 3.6 7.4 0.4 7.4 0.4 2.4 2.6 2.4; A 2.6 3.75 1.35 1.35 -90 90; L 2.6 5.1 0.4 5.1"},
    {0x0414, "L 0.2 1.4 0.2 2.4 4.4 2.4 4.4 1.4; L 0.8 2.4 1.6 7.4 3.6 7.4 3.6 2.4"},
    {0x0416, "L 2.6 2.4 2.6 7.4; L 0.2 7.4 2.4 4.9 0.2 2.4; L 5.0 7.4 2.8 4.9 5.0 2.4"},
    {0x0418, "L 0.4 7.4 0.4 2.4 4.0 7.4 4.0 2.4"},
    {0x041B, "L 0.2 2.4 1.0 2.8 1.6 7.4 4.0 7.4 4.0 2.4"},
    {0x0423, "L 0.2 7.4 2.2 4.2; L 4.2 7.4 1.8 2.8 1.0 2.4 0.4 2.4"},
    {0x0424, "O 2.6 5.0 2.2 1.6; L 2.6 7.6 2.6 2.2"},
    {0x0426, "L 0.4 7.4 0.4 2.4 4.0 2.4 4.0 7.4; L 4.0 2.4 4.6 2.4 4.6 1.2"},
    {0x0427, "L 0.4 7.4 0.4 5.8 1.0 5.0 3.6 5.0; L 3.6 7.4 3.6 2.4"},
    {0x0428, "L 0.4 7.4 0.4 2.4 5.2 2.4 5.2 7.4; L 2.8 7.4 2.8 2.4"},
    {0x0429, "L 0.4 7.4 0.4 2.4 5.2 2.4 5.2 7.4; L 2.8 7.4 2.8 2.4; L 5.2 2.4 5.8 2.4 5.8 1.2"},
    {0x042A, "L 0.2 7.4 1.2 7.4 1.2 2.4 3.0 2.4; A 3.0 3.75 1.35 1.35 -90 90; L 3.0 5.1 1.2 5.1"},
    {0x042B, "L 0.4 7.4 0.4 2.4 2.2 2.4; A 2.2 3.75 1.35 1.35 -90 90; L 2.2 5.1 0.4 5.1; L 4.8 7.4 4.8 2.4"},
    {0x042C, "L 0.4 7.4 0.4 2.4 2.4 2.4; A 2.4 3.75 1.35 1.35 -90 90; L 2.4 5.1 0.4 5.1"},
    {0x042D, "A 2.0 4.9 2.0 2.5 -130 130; L 1.4 4.9 3.9 4.9"},
    {0x042E, "L 0.4 7.4 0.4 2.4; L 0.4 4.9 1.6 4.9; O 3.4 4.9 1.7 2.5"},
    {0x042F, "L 3.8 2.4 3.8 7.4 1.6 7.4; A 1.6 6.1 1.3 1.3 90 270; L 1.6 4.8 3.8 4.8; L 1.8 4.8 0.2 2.4"},
    {0x0431, "O 1.8 3.8 1.4 1.4; L 0.4 3.8 0.4 5.6 1.2 6.8 3.2 7.4"},
    {0x0432, "L 2.2 5.2 0.4 5.2 0.4 2.4 2.4 2.4; A 2.2 4.55 0.65 0.65 90 -90; L 0.4 3.9 2.4 3.9; "
             "A 2.4 3.15 0.75 0.75 90 -90"},
    {0x0433, "L 2.8 5.2 0.4 5.2 0.4 2.4"},
    {0x0434, "L 0.2 1.4 0.2 2.4 3.6 2.4 3.6 1.4; L 0.7 2.4 1.4 5.2 3.0 5.2 3.0 2.4"},
    {0x0436, "L 2.2 2.4 2.2 5.2; L 0.2 5.2 2.0 3.8 0.2 2.4; L 4.2 5.2 2.4 3.8 4.2 2.4"},
    {0x0437, "A 1.6 4.5 1.2 0.7 150 -90; A 1.6 3.1 1.3 0.7 90 -150"},
    {0x0438, "L 0.4 5.2 0.4 2.4 3.2 5.2 3.2 2.4"},
    {0x043B, "L 0.2 2.4 0.8 2.7 1.2 5.2 3.2 5.2 3.2 2.4"},
    {0x043C, "L 0.4 2.4 0.4 5.2 2.1 3.2 3.8 5.2 3.8 2.4"},
    {0x043D, "L 0.4 5.2 0.4 2.4; L 3.2 5.2 3.2 2.4; L 0.4 3.8 3.2 3.8"},
    {0x043F, "L 0.4 2.4 0.4 5.2 3.2 5.2 3.2 2.4"},
    {0x0444, "O 2.2 3.8 1.8 1.2; L 2.2 7.0 2.2 0.8"},
    {0x0446, "L 0.4 5.2 0.4 2.4 3.2 2.4 3.2 5.2; L 3.2 2.4 3.8 2.4 3.8 1.4"},
    {0x0447, "L 0.4 5.2 0.4 4.2 0.9 3.6 3.2 3.6; L 3.2 5.2 3.2 2.4"},
    {0x0448, "L 0.4 5.2 0.4 2.4 4.8 2.4 4.8 5.2; L 2.6 5.2 2.6 2.4"},
    {0x0449, "L 0.4 5.2 0.4 2.4 4.8 2.4 4.8 5.2; L 2.6 5.2 2.6 2.4; L 4.8 2.4 5.4 2.4 5.4 1.4"},
    {0x044A, "L 0.2 5.2 1.0 5.2 1.0 2.4 2.4 2.4; A 2.4 3.15 0.75 0.75 -90 90; L 2.4 3.9 1.0 3.9"},
    {0x044B, "L 0.4 5.2 0.4 2.4 1.8 2.4; A 1.8 3.15 0.75 0.75 -90 90; L 1.8 3.9 0.4 3.9; L 3.6 5.2 3.6 2.4"},
    {0x044C, "L 0.4 5.2 0.4 2.4 2.0 2.4; A 2.0 3.15 0.75 0.75 -90 90; L 2.0 3.9 0.4 3.9"},
    {0x044D, "A 1.6 3.8 1.4 1.4 -135 135; L 1.0 3.8 3.0 3.8"},
    {0x044E, "L 0.4 5.2 0.4 2.4; L 0.4 3.8 1.4 3.8; O 2.8 3.8 1.4 1.4"},
    {0x044F, "L 3.2 2.4 3.2 5.2 1.4 5.2; A 1.4 4.5 0.8 0.7 90 270; L 1.4 3.8 3.2 3.8; L 1.6 3.8 0.2 2.4"},
    {0x0452, "L 0.2 6.6 2.2 6.6; L 0.8 7.4 0.8 2.4; A 2.0 3.8 1.2 1.4 180 0; L 3.2 3.8 3.2 1.6 2.6 1.0"},
    {0x0454, "A 1.9 3.8 1.5 1.4 45 315; L 0.4 3.8 2.4 3.8"},
    {0x0459, "L 0.2 2.4 0.6 2.6 1.0 5.2 2.6 5.2 2.6 2.4 3.6 2.4; A 3.6 3.15 0.75 0.75 -90 90; L 3.6 3.9 2.6 3.9"},
    {0x045A, "L 0.4 5.2 0.4 2.4; L 0.4 3.9 2.6 3.9; L 2.6 5.2 2.6 2.4 3.6 2.4; A 3.6 3.15 0.75 0.75 -90 90; "
             "L 3.6 3.9 2.6 3.9"},
    {0x045B, "L 0.2 6.6 2.2 6.6; L 0.8 7.4 0.8 2.4; A 2.0 3.8 1.2 1.4 180 0; L 3.2 3.8 3.2 2.4"},
    {0x045F, "L 0.4 5.2 0.4 2.4 3.2 2.4 3.2 5.2; L 1.8 2.4 1.8 1.2"},
    {0x0490, "L 3.6 8.4 3.6 7.4 0.4 7.4 0.4 2.4"},
    {0x0491, "L 2.8 6.2 2.8 5.2 0.4 5.2 0.4 2.4"},

    // Half-width katakana.
    {0xFF61, "W 0.5; O 0.8 2.9 0.6 0.6"},
    {0xFF62, "L 0.4 4.6 0.4 7.4 2.0 7.4"},
    {0xFF63, "L 0.2 2.4 1.8 2.4 1.8 5.2"},
    {0xFF64, "L 0.4 3.2 1.2 2.2"},
    {0xFF65, "D 0.6 4.6 0.5"},
    {0xFF66, "L 0.4 7.0 3.4 7.0 1.2 2.4; L 0.6 5.2 3.0 5.2"},
    {0xFF70, "L 0.2 4.6 3.6 4.6"},
    {0xFF71, "L 0.4 7.0 3.4 7.0 2.4 5.6; L 2.0 6.0 1.8 4.0 0.6 2.4"},
    {0xFF72, "L 3.4 7.4 0.6 4.0; L 2.2 5.6 2.2 2.4"},
    {0xFF73, "L 1.8 7.6 1.8 6.6; L 0.4 5.4 0.4 6.6 3.2 6.6 3.0 4.6 1.2 2.4"},
    {0xFF74, "L 0.4 6.8 3.2 6.8; L 1.8 6.8 1.8 2.8; L 0.2 2.8 3.6 2.8"},
    {0xFF75, "L 0.2 6.0 3.6 6.0; L 2.4 7.4 2.4 2.4 1.8 2.4; L 2.4 5.8 0.4 3.4"},
    {0xFF76, "L 0.4 6.2 3.2 6.2 3.0 3.4 2.2 2.4; L 1.6 7.4 1.4 4.6 0.4 2.6"},
    {0xFF77, "L 0.4 6.2 3.2 6.6; L 0.2 4.6 3.4 5.0; L 1.6 7.4 2.4 2.4"},
    {0xFF78, "L 1.4 7.4 0.4 5.4; L 1.2 6.4 3.4 6.4 2.8 4.2 1.0 2.4"},
    {0xFF79, "L 1.2 7.4 0.2 5.2; L 0.8 6.2 3.6 6.2; L 2.4 6.2 2.2 4.0 1.2 2.4"},
    {0xFF7A, "L 0.4 6.8 3.2 6.8 3.2 2.8 0.4 2.8"},
    {0xFF7B, "L 0.2 6.2 3.6 6.2; L 1.0 7.4 1.0 5.2; L 2.6 7.4 2.6 4.8 1.4 2.4"},
    {0xFF7C, "L 0.4 7.0 1.2 6.4; L 0.2 5.4 1.0 4.8; L 0.6 2.6 3.4 6.4"},
    {0xFF7D, "L 0.6 6.8 3.2 6.8 1.8 4.2 0.2 2.4; L 1.8 4.2 3.4 2.4"},
    {0xFF7E, "L 0.2 5.6 3.4 6.2 2.6 4.6; L 1.2 7.4 1.2 3.2 1.8 2.6 3.2 2.6"},
    {0xFF7F, "L 0.4 6.8 1.0 5.4; L 3.2 7.0 2.6 4.4 1.0 2.4"},
    {0xFF80, "L 1.4 7.4 0.4 5.4; L 1.2 6.4 3.4 6.4 2.8 4.2 1.0 2.4; L 1.2 4.8 2.8 4.0"},
    {0xFF81, "L 3.0 7.4 0.6 6.6; L 0.2 5.2 3.4 5.2; L 1.8 6.8 1.8 3.6 1.0 2.4"},
    {0xFF82, "L 0.2 6.8 0.8 5.8; L 1.4 7.0 2.0 6.0; L 3.4 7.0 2.6 4.2 1.0 2.4"},
    {0xFF83, "L 0.8 7.2 2.8 7.2; L 0.2 5.6 3.4 5.6; L 1.8 5.6 1.8 4.0 0.8 2.4"},
    {0xFF84, "L 0.8 7.4 0.8 2.4; L 0.8 5.4 2.8 4.4"},
    {0xFF85, "L 0.2 5.8 3.6 5.8; L 1.8 7.4 1.8 4.2 0.8 2.4"},
    {0xFF86, "L 0.6 6.6 3.0 6.6; L 0.2 3.2 3.4 3.2"},
    {0xFF87, "L 0.4 6.8 3.2 6.8 2.2 4.2 0.6 2.4; L 1.4 4.8 3.2 2.6"},
    {0xFF88, "L 1.8 7.6 1.8 6.8; L 0.4 6.8 3.2 6.8 0.2 3.6; L 1.8 5.0 1.8 2.4; L 2.4 4.6 3.4 3.6"},
    {0xFF89, "L 3.2 7.2 2.4 4.4 0.4 2.4"},
    {0xFF8A, "L 1.2 6.6 0.2 3.2; L 2.4 6.6 3.6 3.2"},
    {0xFF8B, "L 0.6 7.4 0.6 2.8 3.4 2.8; L 0.6 5.0 3.0 5.8"},
    {0xFF8C, "L 0.4 6.8 3.2 6.8 2.6 4.4 1.0 2.4"},
    {0xFF8D, "L 0.2 4.0 1.4 5.8 3.6 3.0"},
    {0xFF8E, "L 0.2 6.0 3.6 6.0; L 1.8 7.4 1.8 2.4; L 1.0 4.8 0.2 3.4; L 2.6 4.8 3.4 3.4"},
    {0xFF8F, "L 0.2 6.6 3.4 6.6 2.2 4.8; L 1.0 5.2 2.2 3.4"},
    {0xFF90, "L 0.8 7.2 2.8 6.6; L 1.0 5.4 2.8 4.8; L 0.6 3.6 2.8 2.6"},
    {0xFF91, "L 1.6 7.4 0.4 3.0 3.2 3.2; L 2.4 4.6 3.4 2.4"},
    {0xFF92, "L 3.0 7.2 2.4 4.8 0.4 2.4; L 0.8 5.8 3.0 3.0"},
    {0xFF93, "L 0.6 6.8 3.0 6.8; L 0.2 4.8 3.4 4.8; L 1.8 6.8 1.8 3.0 2.4 2.4 3.4 2.4"},
    {0xFF94, "L 0.2 5.6 3.4 6.2 2.6 4.8; L 1.2 7.4 1.8 2.4"},
    {0xFF95, "L 0.6 6.2 2.6 6.2 2.6 2.8; L 0.2 2.8 3.6 2.8"},
    {0xFF96, "L 0.4 6.8 3.2 6.8 3.2 2.6 0.4 2.6; L 0.6 4.8 3.2 4.8"},
    {0xFF97, "L 0.8 7.2 2.8 7.2; L 0.4 5.8 3.2 5.8 2.6 4.0 1.0 2.4"},
    {0xFF98, "L 0.6 7.2 0.6 4.6; L 3.0 7.2 3.0 4.6 2.2 3.0 1.2 2.4"},
    {0xFF99, "L 1.2 7.2 1.2 4.8 0.2 2.4; L 2.4 7.2 2.4 2.6 3.6 3.6"},
    {0xFF9A, "L 0.6 7.4 0.6 2.6 3.4 4.6"},
    {0xFF9B, "L 0.4 6.8 0.4 2.6 3.2 2.6 3.2 6.8 0.4 6.8"},
    {0xFF9C, "L 0.4 5.4 0.4 6.8 3.2 6.8 2.8 4.2 1.4 2.4"},
    {0xFF9D, "L 0.4 6.8 1.2 6.0; L 0.6 2.6 3.4 6.2"},
    {0xFF9E, "L 0.6 7.4 1.0 6.6; L 1.6 7.4 2.0 6.6"},
    {0xFF9F, "W 0.5; O 1.0 6.8 0.6 0.6"},
};

// Characters drawn with another's glyph.
const uint16_t Aliases[][2] = {
    {0x00A0, ' '},    {0x00AD, '-'},    {0x2015, 0x2014}, {0x00B5, 0x03BC}, {0x0110, 0x00D0},
    {0x0391, 'A'},    {0x0392, 'B'},    {0x0395, 'E'},    {0x0396, 'Z'},    {0x0397, 'H'},
    {0x0399, 'I'},    {0x039A, 'K'},    {0x039C, 'M'},    {0x039D, 'N'},    {0x039F, 'O'},
    {0x03A1, 'P'},    {0x03A4, 'T'},    {0x03A5, 'Y'},    {0x03A7, 'X'},    {0x03BF, 'o'},
    {0x03BD, 'v'},    {0x03B9, 0x0131}, {0x0410, 'A'},    {0x0412, 'B'},    {0x0415, 'E'},
    {0x041A, 'K'},    {0x041C, 'M'},    {0x041D, 'H'},    {0x041E, 'O'},    {0x0420, 'P'},
    {0x0421, 'C'},    {0x0422, 'T'},    {0x0425, 'X'},    {0x0405, 'S'},    {0x0406, 'I'},
    {0x0408, 'J'},    {0x0430, 'a'},    {0x0435, 'e'},    {0x043E, 'o'},    {0x0440, 'p'},
    {0x0441, 'c'},    {0x0443, 'y'},    {0x0445, 'x'},    {0x0455, 's'},    {0x0456, 'i'},
    {0x0458, 'j'},    {0x0413, 0x0393}, {0x041F, 0x03A0}, {0x0417, '3'},    {0x043A, 0x03BA},
    {0x0442, 0x03C4},
};

// Small kana: the large one drawn at 70 %.
const uint16_t SmallKana[][2] = {{0xFF67, 0xFF71}, {0xFF68, 0xFF72}, {0xFF69, 0xFF73}, {0xFF6A, 0xFF74},
                                 {0xFF6B, 0xFF75}, {0xFF6C, 0xFF94}, {0xFF6D, 0xFF95}, {0xFF6E, 0xFF96},
                                 {0xFF6F, 0xFF82}};

// Accent marks, drawn over (or under) a lower-case letter of the usual width
// whose middle is at x = 1.8.
enum AccentMark {
  // The order is that of the rows of AccentStrokes and also decides the accents' glyph numbers, so
  // a new mark needs its row at the same place. MARK_COUNT sizes both that table and the builder's
  // accent table.
  GRAVE, ACUTE, CIRCUMFLEX, TILDE, MACRON, BREVE, DOT, DIAERESIS, RING, DOUBLE_ACUTE, CARON,
  DIALYTIKA_TONOS, CEDILLA, OGONEK, COMMA_BELOW, COMMA_ABOVE, CARON_D, CARON_L, CARON_T, MARK_COUNT
};
// Same stroke language as the designs, but the horizontal position counts here: Build shifts these
// by letter width instead of setting them flush left. The marks above are drawn at lower-case
// height; over taller letters the entry's raised flag is set and the strokes stay the same.
const char* const AccentStrokes[MARK_COUNT] = {
    "L 1.3 7.6 2.2 6.9",
    "L 1.4 6.9 2.3 7.6",
    "L 0.9 6.9 1.8 7.6 2.7 6.9",
    "W 0.6; A 1.3 7.15 0.5 0.35 180 0; A 2.3 7.15 0.5 0.35 180 360",
    "L 0.9 7.2 2.7 7.2",
    "A 1.8 7.6 0.8 0.6 180 360",
    "D 1.8 7.2 0.48",
    "D 1.1 7.2 0.45; D 2.5 7.2 0.45",
    "W 0.45; O 1.8 7.2 0.5 0.5",
    "L 1.0 6.9 1.5 7.7; L 2.1 6.9 2.6 7.7",
    "L 0.9 7.6 1.8 6.9 2.7 7.6",
    "D 0.8 7.1 0.4; D 2.8 7.1 0.4; L 1.5 6.8 2.1 7.8",
    "W 0.55; L 1.8 2.0 1.8 1.5 2.4 1.2 1.5 0.6",
    "W 0.55; L 2.9 2.2 2.5 1.5 2.6 0.9 3.3 0.9",
    "W 0.7; L 1.9 1.6 1.5 0.6",
    "W 0.7; L 1.6 6.6 2.0 7.7",
    "W 0.7; L 4.2 7.8 3.9 6.8",
    "W 0.7; L 1.5 7.8 1.2 6.8",
    "W 0.7; L 2.6 7.4 2.3 6.4",
};
// The mark's position is its own for these.
bool FixedMark(int mark) { return mark == CARON_D || mark == CARON_L || mark == CARON_T; }
// Entry asks this twice: a mark below leaves the dot on an i, and it is not raised over a tall
// letter.
bool MarkBelow(int mark) { return mark == CEDILLA || mark == OGONEK || mark == COMMA_BELOW; }
// Widths of letters accents sit on: narrow (i, l), lower case, capitals.
enum WidthClass { NARROW, SMALL, CAPITAL, CLASS_COUNT };

// ---------------------------------------------------------------------------
// Pen strokes to triangles.

struct Point2 {
  // In glyph units, with y growing upwards from the bottom of the cell.
  float x, y;
};

// A drawing as a loose heap of triangles. Strokes may overlap where they cross or join; nothing is
// cut away, and Covers counts a point once however many triangles lie over it. ToGlyph later
// merges the shared corners.
class Shape {
 public:
  // Counter-clockwise when added through Triangle. The small kana in Build are pushed in directly,
  // which keeps the order because scaling by a positive factor does not turn a triangle over.
  std::vector<std::array<Point2, 3>> triangles;

  // Takes the corners in either order. The cross product is twice the signed area: (0,0), (0,1),
  // (1,0) gives 0 - 1 = -1, so the last two are swapped and (0,0), (1,0), (0,1) is stored.
  void Triangle(Point2 a, Point2 b, Point2 c) {
    // Counter-clockwise in glyph units (y up): the filler's drawing winding.
    float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    // Corners that coincide or lie on one line cover nothing and have no winding to put right, so
    // they are dropped.
    if (std::fabs(area) < 1e-6f) return;
    if (area < 0) std::swap(b, c);
    triangles.push_back({a, b, c});
  }
  // Cuts an outline into a fan around its first point. This fills the right area only if the
  // points go round a convex outline in order. Four points give two triangles, eight give six, and
  // fewer than three give none. Writing the test as i + 1 < size keeps an empty list from wrapping
  // below zero.
  void Convex(const std::vector<Point2>& p) {
    for (size_t i = 1; i + 1 < p.size(); ++i) Triangle(p[0], p[i], p[i + 1]);
  }
  // A regular polygon with its corners on the circle, so the edges lie slightly inside it: with
  // eight sides and r = 0.4 the middle of an edge is about 0.37 from the centre. Eight sides do
  // for joins and arc ends; the larger dots ask for sixteen.
  void Disc(Point2 c, float r, int sides) {
    std::vector<Point2> p;
    for (int i = 0; i < sides; ++i) {
      float a = 2 * Pi * (float)i / (float)sides;
      p.push_back({c.x + r * cosf(a), c.y + r * sinf(a)});
    }
    Convex(p);
  }
  // A straight stroke as one rectangle, half a pen to each side of the centre line. With half =
  // 0.4 and both ends capped, the line from (0.4, 5.2) to (0.4, 2.4) covers x 0 to 0.8 and y 2.0
  // to 5.6, which is exactly baseline to x-height.
  void Segment(Point2 a, Point2 b, float half, bool capA, bool capB) {
    float dx = b.x - a.x, dy = b.y - a.y, length = std::sqrt(dx * dx + dy * dy);
    // Two equal points have no direction, and the division below would be by zero.
    if (length < 1e-6f) return;
    float ux = dx / length, uy = dy / length;
    // A square end reaches half a pen past the given point. Only the outer ends of a line ask for
    // it; inner points are covered by Polyline's discs.
    if (capA) a = {a.x - ux * half, a.y - uy * half};
    if (capB) b = {b.x + ux * half, b.y + uy * half};
    // The direction turned a quarter to the left and scaled to half a pen. Adding it at both ends
    // and taking it away again gives the four corners, listed round the rectangle as Convex needs
    // them.
    float nx = -uy * half, ny = ux * half;
    Convex({{a.x + nx, a.y + ny}, {a.x - nx, a.y - ny}, {b.x - nx, b.y - ny}, {b.x + nx, b.y + ny}});
  }
  void Polyline(const std::vector<Point2>& p, float half) {
    // The first segment gets the square end at its start and the last one at its finish. With
    // three points, i = 0 caps only the start and i = 1 only the end; with two points the single
    // segment gets both.
    for (size_t i = 0; i + 1 < p.size(); ++i) Segment(p[i], p[i + 1], half, i == 0, i + 2 == p.size());
    // Two rectangles meeting at an angle leave an open wedge on the outer side; a disc of the
    // pen's width closes it as a round join.
    for (size_t i = 1; i + 1 < p.size(); ++i) Disc(p[i], half, 8);
  }
  // A band along an ellipse from angle a0 to a1, in degrees. The direction of the sweep chooses
  // the side: 180 to 0 runs over the top, as in the arch of n, while 180 to 360 runs through the
  // bottom, as in u. The pen is added to both radii, so its width is exact where the ellipse
  // crosses its axes and approximate between them when the radii differ.
  void Arc(Point2 c, float rx, float ry, float a0, float a1, float half, bool caps) {
    // One step for each 15 degrees begun, and at least two. A full ring takes 24 steps, and a
    // sweep from 90 to -155 covers 245 degrees and takes 17.
    int steps = std::max(2, (int)std::ceil(std::fabs(a1 - a0) / 15.0f));
    // The point at step i, moved outwards by grow: -half gives the inner edge of the band, +half
    // the outer edge and 0 the centre line for the caps.
    auto at = [&](int i, float grow) {
      float a = (a0 + (a1 - a0) * (float)i / (float)steps) * Pi / 180;
      return Point2{c.x + (rx + grow) * cosf(a), c.y + (ry + grow) * sinf(a)};
    };
    // One four-cornered piece between neighbouring steps. A falling sweep lists the corners the
    // other way round, which Triangle puts right.
    for (int i = 0; i < steps; ++i)
      Convex({at(i, -half), at(i, half), at(i + 1, half), at(i + 1, -half)});
    // Open arcs end in discs, which also cover the seam where a straight line carries on from the
    // arc. A ring meets itself and needs none.
    if (caps) {
      Disc(at(0, 0), half, 8);
      Disc(at(steps, 0), half, 8);
    }
  }
  // Moving leaves the winding as it was. Build uses this with MinX to set a drawing against the
  // left edge.
  void Shift(float dx, float dy) {
    for (auto& t : triangles)
      for (Point2& p : t) p = {p.x + dx, p.y + dy};
  }
  // An empty shape gives 1e9. Shifting by its negative is then harmless, as there are no points to
  // move.
  float MinX() const {
    float m = 1e9f;
    for (const auto& t : triangles)
      for (const Point2& p : t) m = std::min(m, p.x);
    return m;
  }
};

// Turns a stroke string into triangles, one command after another. For "W 0.6; O 1.0 6.8 0.7 0.7"
// the first command sets half to 0.3, and the second draws a ring around (1.0, 6.8) between the
// radii 0.4 and 1.0.
Shape Draw(const char* strokes) {
  Shape shape;
  // Set anew for each string, so a W holds only for the commands after it in the same drawing.
  float half = Pen / 2;
  std::string all(strokes);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(';', start);
    // The last command has no semicolon behind it. Taking the end of the string instead puts start
    // past the size, which ends the loop.
    if (end == std::string::npos) end = all.size();
    std::string command = all.substr(start, end - start);
    start = end + 1;
    const char* p = command.c_str();
    while (*p == ' ') ++p;
    // An empty command, as a closing semicolon would leave, is skipped.
    if (!*p) continue;
    char kind = *p++;
    std::vector<float> v;
    // Reads numbers until strtof takes in no more characters, which it shows by leaving next at p.
    // strtof follows the C locale, so the designs need one whose decimal mark is the point.
    for (char* next = nullptr;; p = next) {
      float f = strtof(p, &next);
      if (next == p) break;
      v.push_back(f);
    }
    // The cases index the numbers directly, so a design must give them in full: one for W, three
    // for D, four for O and six for A. L and F read pairs and leave out an odd last number. Any
    // other letter draws nothing.
    switch (kind) {
      // The string gives the full width, while the drawing methods take the distance from the
      // centre line to the edge.
      case 'W': half = v[0] / 2; break;
      case 'L': {
        std::vector<Point2> points;
        for (size_t i = 0; i + 1 < v.size(); i += 2) points.push_back({v[i], v[i + 1]});
        shape.Polyline(points, half);
        break;
      }
      // The ends are rounded here, unlike those of L, which are square.
      case 'A': shape.Arc({v[0], v[1]}, v[2], v[3], v[4], v[5], half, true); break;
      case 'O': shape.Arc({v[0], v[1]}, v[2], v[3], 0, 360, half, false); break;
      // The third number is the whole radius; the pen's width does not add to it.
      case 'D': shape.Disc({v[0], v[1]}, v[2], 16); break;
      // Filled to the given corners without any pen width around them. The points have to go round
      // a convex outline, because Convex fans out from the first.
      case 'F': {
        std::vector<Point2> points;
        for (size_t i = 0; i + 1 < v.size(); i += 2) points.push_back({v[i], v[i + 1]});
        shape.Convex(points);
        break;
      }
    }
  }
  return shape;
}

// Whether a point lies in a triangle of the shape, either winding.
bool Covers(const Shape& shape, float x, float y) {
  // The first triangle that holds the point settles it, so overlapping strokes do not make a
  // sample count twice.
  for (const auto& t : shape.triangles) {
    // Each of the three values tells on which side of one edge the point lies. All of one sign
    // means inside; a zero means on the edge's line, which counts as belonging to either side.
    float d0 = (t[1].x - t[0].x) * (y - t[0].y) - (t[1].y - t[0].y) * (x - t[0].x);
    float d1 = (t[2].x - t[1].x) * (y - t[1].y) - (t[2].y - t[1].y) * (x - t[1].x);
    float d2 = (t[0].x - t[2].x) * (y - t[2].y) - (t[0].y - t[2].y) * (x - t[2].x);
    if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) return true;
  }
  return false;
}

// Makes the two forms a glyph carries: points shared between indexed triangles, and a small grey
// picture sampled from the same shape. The points are listed in the order the triangles first use
// them.
GlyphSource ToGlyph(const Shape& shape) {
  GlyphSource g;
  // From a corner in whole thousandths of a unit to its place in the point list. Neighbouring
  // pieces work out the same corner with slightly different rounding errors; 2.2 and 2.2000001
  // both become 2200 and share one point.
  std::map<std::pair<long, long>, int> index;
  // The rightmost x of the drawing, never taken as less than 1. It sets the width of the picture
  // below, and the lower limit keeps that width from being zero.
  float advance = 1.0f;
  for (const auto& t : shape.triangles) {
    std::array<int, 3> corners;
    for (int k = 0; k < 3; ++k) {
      std::pair<long, long> key = {lroundf(t[k].x * 1000), lroundf(t[k].y * 1000)};
      auto found = index.find(key);
      if (found == index.end()) {
        found = index.emplace(key, (int)g.points.size()).first;
        // The point is stored from its rounded key and not from the corner itself, so it does not
        // depend on which triangle came first.
        g.points.push_back({key.first / 1000.0f, key.second / 1000.0f});
      }
      corners[k] = found->second;
      advance = std::max(advance, t[k].x);
    }
    g.triangles.push_back(corners);
  }
  // The plain host window's picture: 11 rows of the glyph's pixel width,
  // each pixel the share of 4 x 4 samples inside.
  int width = std::min(9, (int)lroundf(9.0f * advance / 7.0f));
  // Row 0 is the top of the cell while y grows upwards, hence the 9.0 minus below. The first
  // samples lie at y = 8.90 and the last at 0.10.
  for (int row = 0; row < 11; ++row)
    for (int col = 0; col < width; ++col) {
      int inside = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          // Samples sit in the middle of a quarter pixel: for column 0 the first is 0.125 pixels
          // in, which is x = 0.097 units.
          float x = ((float)col + (sx + 0.5f) / 4) * 7.0f / 9.0f;
          float y = 9.0f - ((float)row + (sy + 0.5f) / 4) * 9.0f / 11.0f;
          inside += Covers(shape, x, y);
        }
      // Rows follow each other at the glyph's own width, not at 9, so a reader needs that width to
      // find them. Sixteen samples inside would give 256, which does not fit a byte, hence the
      // limit of 255; eight give 128.
      g.pixelMap[(size_t)(row * width + col)] = (uint8_t)std::min(255, inside * 16);
    }
  return g;
}

// Collects the glyphs and then the code-page tables that refer to them by number. Build is meant
// to run once on a fresh builder: it hands out numbers from next, fills glyphOf and accent on the
// way, and makes the tables at the end from both.
class FontBuilder {
 public:
  FontSource font;
  // Holds characters that need a single glyph and no accent. Entry looks here first, and also
  // finds the base letters of accented characters here.
  std::map<uint16_t, int> glyphOf;      // character to glyph
  // The glyph number of a mark for each width of letter. Add starts at 96, so a real accent never
  // has number 0, the value that stays in the table entries of characters without one.
  int accent[MARK_COUNT][CLASS_COUNT] = {};
  int next = 96;

  // Numbers follow the order of the calls, so the order of the steps in Build is the numbering of
  // the font.
  int Add(const Shape& shape) {
    int g = next++;
    font.glyphs[g] = ToGlyph(shape);
    return g;
  }
  // The order of the steps matters: accents come before the other characters to get low numbers,
  // small kana and aliases need their originals in glyphOf, and the tables need everything before
  // them.
  void Build() {
    // ASCII at its fixed numbers, with the letters flush left.
    for (const Design& d : Designs) {
      // Flush left means the inked edge is at 0, not the centre line. The underscore starts at 0.2
      // and its square end reaches -0.2, so it moves right by 0.2 and covers 0 to 4.2.
      Shape shape = Draw(d.strokes);
      shape.Shift(-shape.MinX(), 0);
      // The other designs are passed over here and drawn again further down, because Add would
      // give them the numbers the accents need.
      if (d.character >= 32 && d.character < 127) {
        font.glyphs[d.character - 32] = ToGlyph(shape);
        glyphOf[d.character] = d.character - 32;
      }
    }
    // Space has no strokes. Its glyph stays as the font source was created.
    glyphOf[' '] = 0;
    // The box needs no shift: its left line at 0.4 less half a pen already begins at 0.
    font.glyphs[GLYPH_STAND_IN] = ToGlyph(Draw("L 0.4 2.4 0.4 7.4 3.2 7.4 3.2 2.4 0.4 2.4"));
    // Accents next, so that their numbers fit the tables' accent byte.
    const float classShift[CLASS_COUNT] = {-1.4f, 0.0f, 0.4f};
    // Sixteen marks are drawn in three widths and the three fixed ones once, which makes 51 glyphs
    // with the numbers 96 to 146. The marks' middle at 1.8 moves to 0.4 for narrow letters, over
    // the stem of a dotless i, and to 2.2 for capitals, the middle of an H.
    for (int mark = 0; mark < MARK_COUNT; ++mark)
      for (int c = 0; c < CLASS_COUNT; ++c) {
        // These marks stand beside one given letter and are drawn for it in place, so one drawing
        // serves; the loop after this one copies its number to the other widths.
        if (FixedMark(mark) && c != SMALL) continue;
        Shape shape = Draw(AccentStrokes[mark]);
        float dx = FixedMark(mark) ? 0.0f : classShift[c];
        // The ogonek hangs at the right of the letter rather than at its middle, so for the wider
        // capitals it moves further than the other marks do.
        if (mark == OGONEK && c == CAPITAL) dx = 0.8f;
        shape.Shift(dx, 0);
        // A wide mark can slip left of the cell when moved for a narrow letter. The macron would
        // cover -0.9 to 1.7 and is pushed back to 0 to 2.6.
        if (shape.MinX() < 0) shape.Shift(-shape.MinX(), 0);
        accent[mark][c] = Add(shape);
      }
    // Fills the gaps left above, so that Entry can look up any mark by the class of its letter
    // without a special case.
    for (int mark = 0; mark < MARK_COUNT; ++mark)
      if (FixedMark(mark))
        for (int c = 0; c < CLASS_COUNT; ++c) accent[mark][c] = accent[mark][SMALL];
    // The second pass over the designs, for the characters the first one left out. They begin at
    // number 147.
    for (const Design& d : Designs) {
      if (d.character < 127) continue;
      Shape shape = Draw(d.strokes);
      shape.Shift(-shape.MinX(), 0);
      glyphOf[d.character] = Add(shape);
    }
    for (const auto& kana : SmallKana) {
      // at() throws if the large kana has no glyph yet, so this has to come after the designs have
      // been added.
      const GlyphSource& large = font.glyphs[glyphOf.at(kana[1])];
      // A copy, so that scaling leaves the large character as it is.
      GlyphSource small = large;
      // Shrinks towards the left edge and the baseline at 2.0, so the small form still stands on
      // the line: a top at 7.4 comes down to 2.0 + 5.4 * 0.7 = 5.78. The pen shrinks too, from 0.8
      // to 0.56.
      for (auto& p : small.points) p = {p[0] * 0.7f, 2.0f + (p[1] - 2.0f) * 0.7f};
      Shape scaled;
      // The indexed triangles are spread out into a shape again so that Add samples a new picture
      // at the small size; the one copied from the large glyph would not match.
      for (const auto& t : small.triangles)
        scaled.triangles.push_back({Point2{small.points[t[0]][0], small.points[t[0]][1]},
                                    Point2{small.points[t[1]][0], small.points[t[1]][1]},
                                    Point2{small.points[t[2]][0], small.points[t[2]][1]}});
      glyphOf[kana[0]] = Add(scaled);
    }
    // An alias takes over the number and adds no glyph. Its original must already be known, or
    // at() throws; an alias of another alias would have to stand after it in the list.
    for (const auto& alias : Aliases) glyphOf[alias[0]] = glyphOf.at(alias[1]);
    // The spacing forms of the accents.
    const uint16_t spacing[][2] = {{0x00A8, DIAERESIS}, {0x00B4, ACUTE},   {0x00B8, CEDILLA}, {0x00AF, MACRON},
                                   {0x02C6, CIRCUMFLEX}, {0x02C7, CARON},  {0x02D8, BREVE},   {0x02D9, DOT},
                                   {0x02DB, OGONEK},    {0x02DC, TILDE},   {0x02DD, DOUBLE_ACUTE},
                                   {0x0384, ACUTE}};
    // A mark standing alone reuses the glyph made for lower-case letters, at accent height and
    // with its offset from the left. Being in glyphOf, it is found directly and never looked up as
    // a composition.
    for (const auto& s : spacing) glyphOf[s[0]] = accent[s[1]][SMALL];
    for (int t = 0; t < CODEPAGE_TABLES; ++t) font.tables.push_back(Table(t));
  }

  static int MarkOf(uint16_t combining, uint16_t base) {
    switch (combining) {
      case 0x0300: return GRAVE;
      case 0x0301: return ACUTE;
      case 0x0302: return CIRCUMFLEX;
      case 0x0303: return TILDE;
      case 0x0304: return MACRON;
      case 0x0306: return BREVE;
      case 0x0307: return DOT;
      case 0x0308: return DIAERESIS;
      case 0x030A: return RING;
      case 0x030B: return DOUBLE_ACUTE;
      // On d, l, L and t the caron is written as a stroke beside the letter, with one drawing for
      // d, one for both forms of l and one for t. Other letters, D and T among them, get the usual
      // hook above.
      case 0x030C:
        if (base == 'd') return CARON_D;
        if (base == 'l' || base == 'L') return CARON_L;
        if (base == 't') return CARON_T;
        return CARON;
      case 0x0344: return DIALYTIKA_TONOS;
      case 0x0327:
        // Baltic letters carry a comma; ģ has it above.
        if (base == 'g') return COMMA_ABOVE;
        // strchr compares its argument as a char, so without the limit a base such as 0x014B would
        // be cut to 0x4B and pass for K.
        if (base < 128 && strchr("GKkLlNn", base)) return COMMA_BELOW;
        return CEDILLA;
      case 0x0328: return OGONEK;
      default: return -1;
    }
  }
  // Chooses which of the three drawings of a mark fits the letter. A base that is in neither the
  // narrow list nor the capital ranges counts as lower case.
  static int ClassOf(uint16_t base) {
    if (base == 'i' || base == 'l' || base == 'I' || base == 0x0131 || base == 0x0399 || base == 0x03B9 ||
        base == 0x0406 || base == 0x0456)
      return NARROW;
    // The Latin, Greek and Cyrillic capitals as Unicode ranges.
    bool capital = (base >= 'A' && base <= 'Z') || (base >= 0x0391 && base <= 0x03A9) ||
                   (base >= 0x0400 && base <= 0x042F);
    return capital ? CAPITAL : SMALL;
  }
  // Whether a mark above has to be lifted to clear the letter: the capital class and the
  // lower-case letters with a stem up to capital height. The test for base > 0 is needed because
  // strchr also finds the closing zero of its string.
  static bool Tall(uint16_t base) {
    return ClassOf(base) == CAPITAL || (base > 0 && base < 128 && strchr("bdfhklt", base) != nullptr);
  }

  CodepageEntry Entry(uint16_t character) {
    CodepageEntry e = {};
    auto direct = glyphOf.find(character);
    if (direct != glyphOf.end()) {
      e.glyph = (uint16_t)direct->second;
      return e;
    }
    // The first composition for the character decides. If its mark or its base has no drawing, the
    // search stops and the box is shown instead of a bare letter.
    for (int i = 0; i < CompositionCount; ++i) {
      const Composition& c = Compositions[i];
      if (c.character != character) continue;
      uint16_t base = c.base;
      int mark = MarkOf(c.mark, base);
      if (mark < 0) break;
      // An accent above an i takes the place of its dot.
      if ((base == 'i' || base == 0x0456) && !MarkBelow(mark)) base = 0x0131;
      // Looked up after the dot has been taken off, so an accented i is built on the dotless
      // glyph.
      auto b = glyphOf.find(base);
      if (b == glyphOf.end()) break;
      e.glyph = (uint16_t)b->second;
      // One byte is enough because Build numbers the accents before the larger character sets.
      e.accent = (uint8_t)accent[mark][ClassOf(base)];
      // Left off for marks under the letter and for those whose strokes are already drawn at their
      // final height. It tests the composition's own base, not the dotless i that may have
      // replaced it.
      e.raised = !MarkBelow(mark) && !FixedMark(mark) && mark != COMMA_ABOVE && Tall(c.base);
      return e;
    }
    e.glyph = GLYPH_STAND_IN;
    return e;
  }

  // Makes one code page's 224 entries, for the bytes 32 to 255; the byte less 32 is the index. In
  // a table that has A at byte 65, entry 33 holds glyph 33.
  CodepageTable Table(int t) {
    CodepageTable table = {};
    table.number = CodepageNumbers[t];
    for (int b = 32; b < 256; ++b) {
      uint16_t character = CodepageCharacters[t][b - 32];
      // The Western table's unused bytes 143 and 144 are the interface's
      // up and down arrows.
      if (t == 0 && b == 143) character = ArrowUp;
      if (t == 0 && b == 144) character = ArrowDown;
      // A zero marks a byte without a character and gets an empty entry, which refers to glyph 0,
      // the blank. A character that is there but has no drawing gets the visible box from Entry.
      table.entries[b - 32] = character ? Entry(character) : CodepageEntry{};
    }
    return table;
  }
};

}  // namespace

// Draws the whole font anew on each call, with the same numbers each time. WriteSmallFont in the
// fixtures picks glyphs out of the result by number, among them 97 and 120, which are accents, so
// a change in the numbering changes what that small font holds.
FontSource MakeDefaultFont() {
  FontBuilder builder;
  builder.Build();
  return builder.font;
}

// Gives 1 on success, else 0 with the reason in error. The pointer is written without a test when
// the file cannot be written, so callers must pass a real string.
int WriteDefaultFont(const std::string& path, std::string* error) {
  if (WriteFontFile(path, MakeDefaultFont())) return 1;
  *error = "cannot write " + path;
  return 0;
}
