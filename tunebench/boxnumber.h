// Numbers as the value boxes and preset files hold them: reading a box text
// as a number, the "0" and "0.000" formats, the box limits, and the
// conversions a value goes through on its way into ZVR's table.
#pragma once
#include <cstdint>
#include <string>

// Reads a box text as a number by the user's regional settings: optional
// blanks and sign, digits, the locale's decimal separator at most once, an
// optional exponent ("1.417E-10", as a float read from ZVR may show). The
// locale's group separator may part the whole digits in groups of three
// ("12,000" in English and "12.000" in German are twelve thousand). False for
// anything else, never a different number ("12,5" and "0,150" in English are
// no numbers), and for values beyond a double.
bool ParseBoxNumber(const std::string& text, const std::string& decimalSeparator, const std::string& groupSeparator,
                    double* value);

// A whole number (a preset's class line): optional blanks and sign, digits.
bool ParseWholeNumber(const std::string& text, long* value);

// The value with `decimals` decimals ("0" is 0, "0.000" is 3), halves rounded
// away from zero on the value's shortest decimal form, so that 2.675 shows as
// 2.68 as a user reading it expects. Never shows a negative zero.
std::string FormatDecimals(double value, int decimals, const std::string& separator);

// A value read from ZVR as text: a byte as a whole number, a float with up to
// seven significant digits.
std::string FormatReadValue(double value, int type, const std::string& separator);

// The text box k gets when its edit settles, read and shown with the
// locale's separators: boxes 1-6 are held within their limits and shown whole, boxes 0 and 7-11 get three decimals. A text that is
// not a number stays as it is (sending it then reports the error); any other
// box index leaves the text alone.
std::string FormatBoxText(int box, const std::string& text, const std::string& separator,
                          const std::string& groupSeparator);

// A value on its way into a byte field: rounded to the nearest whole number,
// halves to the even one; false outside 0..255.
bool ConvertToByte(double value, uint8_t* out);
// A value on its way into a float field: false when no float holds it.
bool ConvertToFloat(double value, float* out);
