// The value boxes' numbers: limits and formats, reading texts by the
// locale's separators, and the conversions on the way into ZVR's table.
#include <gtest/gtest.h>

#include <cmath>

#include "tunebench/boxnumber.h"
#include "tunebench/carclass.h"

namespace {

TEST(BoxNumber, BoxesAreClampedAndFormattedWhenTheirEditSettles) {
  struct Case {
    int box;
    const char* text;
    const char* shown;
  } cases[] = {
      {2, "9", "8"},             // Gears above 8
      {2, "2.4", "3"},           // below 3
      {2, "3.5", "4"},           // halves away from zero
      {1, "-1", "0"},            // Drivetrain
      {3, "0", "1"},             // Cylinders
      {5, "5", "10"},            // Displacement
      {6, "12000.6", "12000"},
      {6, "1e5", "12000"},
      {4, "  7 ", "7"},
      {0, "0.1234", "0.123"},    // Weight, three decimals, no limits
      {9, "0.1425", "0.143"},    // a half that a double holds just below .1425
      {0, "-0.0005", "-0.001"},
      {0, "-0.0004", "0.000"},   // no negative zero
      {7, "9.9995", "10.000"},   // the carry reaches the whole part
      {0, "1.417E-10", "0.000"}, // a float as read from ZVR
      {6, "11,500", "11500"},    // the English group separator
      {11, "fast", "fast"},      // not a number: stays as it is
      {2, "lots", "lots"},
      {12, "9", "9"},            // no such box
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatBoxText(c.box, c.text, ".", ","), c.shown) << "box " << c.box << " text " << c.text;
}

TEST(BoxNumber, NumbersFollowTheLocalesSeparators) {
  struct Locale {
    const char* name;
    const char* decimal;
    const char* group;
  } english{"English", ".", ","}, german{"German", ",", "."}, french{"French", ",", "\xe2\x80\xaf"};
  struct Case {
    const Locale& locale;
    const char* text;
    double value;  // NAN: no number
  } cases[] = {
      {english, "12,000", 12000},          {german, "12.000", 12000},
      {english, "12.000", 12},             {german, "12,000", 12},
      {english, "1,234,567.5", 1234567.5}, {german, "-1.234.567,5", -1234567.5},
      {english, "12,5", NAN},              {german, "12.5", NAN},  // a group is three digits
      {english, "1234,567", NAN},          {english, "1,2345", NAN},
      {english, "12,000,5", NAN},          {english, ",500", NAN},
      {english, "12,", NAN},               {english, "0,150", NAN},  // another locale's decimal
      {english, "1.5,000", NAN},           {german, "0,150", 0.15},
      {french, "12\xe2\x80\xaf" "000,5", 12000.5},
      {{"Arabic", "\xd9\xab", "\xd9\xac"}, "2\xd9\xab" "5", 2.5},  // separators of more than one byte
  };
  for (const Case& c : cases) {
    double v = 42;
    bool read = ParseBoxNumber(c.text, c.locale.decimal, c.locale.group, &v);
    EXPECT_EQ(read, !std::isnan(c.value)) << c.locale.name << " " << c.text;
    if (read) {
      EXPECT_EQ(v, c.value) << c.locale.name << " " << c.text;
    }
  }
  EXPECT_EQ(FormatBoxText(0, "0.15", ",", "."), "0.15");  // no number here: stays
  EXPECT_EQ(FormatBoxText(0, "0,15", ",", "."), "0,150");
  EXPECT_EQ(FormatBoxText(6, "12.000", ",", "."), "12000");
  EXPECT_EQ(FormatReadValue(0.15f, VALUE_FLOAT, ","), "0,15");
}

TEST(BoxNumber, TextsThatAreNotNumbersAreRefused) {
  for (const char* text : {"", " ", "-", ".", ",", "1.2.3", "1,2.3", "1e", "1e+", "12abc", "1 2", "inf", "nan",
                           "0x10", "1e999", "--1"}) {
    double v = 42;
    EXPECT_FALSE(ParseBoxNumber(text, ".", ",", &v)) << text;
    EXPECT_EQ(v, 42) << text;
  }
  long n;
  EXPECT_TRUE(ParseWholeNumber(" 11 ", &n));
  EXPECT_EQ(n, 11);
  for (const char* text : {"", "5.0", "five", "1234567890"}) EXPECT_FALSE(ParseWholeNumber(text, &n)) << text;
}

TEST(BoxNumber, ValuesReadFromZvrKeepSevenSignificantDigits) {
  EXPECT_EQ(FormatReadValue(7, VALUE_BYTE, "."), "7");
  EXPECT_EQ(FormatReadValue(0.15f, VALUE_FLOAT, "."), "0.15");
  EXPECT_EQ(FormatReadValue(104.71f, VALUE_FLOAT, "."), "104.71");
  EXPECT_EQ(FormatReadValue(157.065f, VALUE_FLOAT, "."), "157.065");
  EXPECT_EQ(FormatReadValue(12000.0f, VALUE_FLOAT, "."), "12000");
  EXPECT_EQ(FormatReadValue(1.417e-10f, VALUE_FLOAT, "."), "1.417E-10");
  // What a box shows of a read value reads back as that value.
  double v;
  ASSERT_TRUE(ParseBoxNumber(FormatReadValue(1.417e-10f, VALUE_FLOAT, ","), ",", ".", &v));
  EXPECT_EQ((float)v, 1.417e-10f);
}

TEST(BoxNumber, BytesRoundHalvesToEvenAndStayWithinAByte) {
  struct Case {
    double value;
    int byte;  // -1: refused
  } cases[] = {{2.5, 2}, {3.5, 4}, {0.5, 0}, {254.5, 254}, {255.4, 255}, {-0.4, 0}, {7.51, 8},
               {255.5, -1}, {256, -1}, {-0.6, -1}, {NAN, -1}, {INFINITY, -1}};
  for (const Case& c : cases) {
    uint8_t b = 99;
    EXPECT_EQ(ConvertToByte(c.value, &b), c.byte >= 0) << c.value;
    if (c.byte >= 0) {
      EXPECT_EQ(b, c.byte) << c.value;
    }
  }
  float f;
  EXPECT_TRUE(ConvertToFloat(0.15, &f));
  EXPECT_EQ(f, 0.15f);
  EXPECT_FALSE(ConvertToFloat(1e39, &f));
}

TEST(ClassFields, OnlyTheTwelveFieldsOfEachRecordAreEditable) {
  EXPECT_TRUE(IsEditableField(5 * 64 + 4, 4));   // Weight of class 5
  EXPECT_TRUE(IsEditableField(11 * 64 + 8, 1));  // low byte of the drive type
  EXPECT_TRUE(IsEditableField(60, 4));
  EXPECT_FALSE(IsEditableField(8, 4));           // the whole drive type
  EXPECT_FALSE(IsEditableField(0, 4));           // the name field
  EXPECT_FALSE(IsEditableField(14, 1));          // fewest gears
  EXPECT_FALSE(IsEditableField(32, 4));          // engine constants
  EXPECT_FALSE(IsEditableField(15, 4));          // Gears, but as a float
  EXPECT_FALSE(IsEditableField(768 + 4, 4));     // past the table
  EXPECT_EQ(DefaultColumn(11), 4);
  EXPECT_EQ(DefaultColumn(3), -1);
}

}  // namespace
