/*
 * Converts between the text of a value box, the double behind it and the byte or float stored at
 * the far end. ParseBoxNumber rewrites a locale's spelling into the plain form that
 * std::from_chars reads, and FormatBoxText feeds its result through a box's limits into
 * FormatDecimals. FormatReadValue goes the opposite way for stored values, while ConvertToByte and
 * ConvertToFloat decide whether a number fits its field. Nothing here keeps state, and the
 * functions returning bool write their output only on success.
 */
#include "tunebench/boxnumber.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "tunebench/carclass.h"

namespace {

// Line breaks do not count as blanks, so a text that ends in one is refused by both parsers.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Trimmed(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && IsBlank(text[a])) ++a;
  while (b > a && IsBlank(text[b - 1])) --b;
  return text.substr(a, b - a);
}

}  // namespace

// One cursor, i, moves through the trimmed text while `normal` collects the plain spelling. Each
// stage consumes what it recognises, and success requires that the cursor ends exactly at the end
// of the text.
bool ParseBoxNumber(const std::string& text, const std::string& decimalSeparator, const std::string& groupSeparator,
                    double* value) {
  std::string t = Trimmed(text);
  std::string normal;  // the same number in the one form from_chars reads
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    // A leading plus is dropped because from_chars accepts only a minus there.
    if (t[i] == '-') normal += '-';
    ++i;
  }
  // An empty mark never matches; otherwise an empty group separator would match everywhere without
  // moving the cursor.
  auto at = [&](const std::string& mark) { return !mark.empty() && t.compare(i, mark.size(), mark) == 0; };
  // The whole part: digits, or groups of three after a first of one to three.
  int digits = 0, groupDigits = 0;
  bool grouped = false;
  while (i < t.size()) {
    if (IsDigit(t[i])) {
      normal += t[i++];
      ++digits;
      ++groupDigits;
    } else if (!at(decimalSeparator) && at(groupSeparator)) {
      // Checks the group just closed: "1234,567" fails here with four digits, and "1,23,456" fails
      // at its second comma with two. The last group has no separator after it, so it is checked
      // after the loop.
      if (groupDigits == 0 || groupDigits > 3 || (grouped && groupDigits != 3)) return false;
      grouped = true;
      groupDigits = 0;
      i += groupSeparator.size();
    } else {
      break;
    }
  }
  // A grouped number starts with a digit other than 0: "0,150" is a decimal
  // of another locale, not one hundred and fifty.
  size_t firstDigit = normal.size() > 0 && normal[0] == '-' ? 1 : 0;
  if (grouped && (groupDigits != 3 || normal[firstDigit] == '0')) return false;
  if (at(decimalSeparator)) {
    normal += '.';
    i += decimalSeparator.size();
    while (i < t.size() && IsDigit(t[i])) {
      normal += t[i++];
      ++digits;
    }
  }
  // Digits on both sides of the separator count together, so ".5" and "5." pass in English but a
  // lone "." does not.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    normal += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) normal += t[i++];
    int expDigits = 0;
    while (i < t.size() && IsDigit(t[i])) {
      normal += t[i++];
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  if (i != t.size()) return false;
  double v = 0;
  auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), v);
  // A value out of range, such as "1e999", comes back as an error code and is refused.
  if (ec != std::errc() || end != normal.data() + normal.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool ParseWholeNumber(const std::string& text, long* value) {
  std::string t = Trimmed(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  // Nine digits at most, leading zeros included, keep the sum below within even a 32-bit long.
  if (i == t.size() || t.size() - i > 9) return false;
  long v = 0;
  for (; i < t.size(); ++i) {
    if (!IsDigit(t[i])) return false;
    v = v * 10 + (t[i] - '0');
  }
  *value = negative ? -v : v;
  return true;
}

// Works on decimal digits, not on binary arithmetic. For 2.675 with two decimals the digits are
// "2675", point is 1 and keep is 3; the dropped '5' rounds "267" up to "268", giving 2.68.
std::string FormatDecimals(double value, int decimals, const std::string& separator) {
  if (!std::isfinite(value) || decimals < 0 || decimals > 20) return std::string();
  // The shortest decimal digits that read back as the value: d.ddd e X.
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  if (ec != std::errc()) return std::string();
  std::string form(buffer, end);
  size_t e = form.find('e');
  std::string digits;
  for (size_t i = 0; i < e; ++i)
    if (form[i] != '.') digits += form[i];
  int point = std::atoi(form.c_str() + e + 1) + 1;  // digits before the decimal point
  int keep = point + decimals;                      // digits that stay
  if (keep < (int)digits.size()) {
    // A negative keep means that the first digit lies more than one place past the last one shown,
    // so the result is zero.
    bool up = keep >= 0 && digits[(size_t)keep] >= '5';
    digits.resize((size_t)std::max(keep, 0));
    if (up) {
      int i = (int)digits.size() - 1;
      while (i >= 0 && digits[(size_t)i] == '9') digits[(size_t)i--] = '0';
      if (i >= 0) {
        ++digits[(size_t)i];
      } else {
        // The carry ran through every kept digit: 9.996 with two decimals goes from "999" to
        // "000", then "1000" with point 2, and shows as 10.00.
        digits.insert(digits.begin(), '1');
        ++point;
      }
    }
  }
  // Positions outside the stored digits read as zero, which fills both 1200 (digits "12", point 4)
  // and 0.05 (digits "5", point -1).
  auto digitAt = [&](int i) { return i >= 0 && i < (int)digits.size() ? digits[(size_t)i] : '0'; };
  std::string whole, fraction;
  for (int i = 0; i < point; ++i) whole += digitAt(i);
  if (whole.empty()) whole.push_back('0');
  for (int i = point; i < point + decimals; ++i) fraction += digitAt(i);
  bool zero = (whole + fraction).find_first_not_of('0') == std::string::npos;
  std::string out;
  if (value < 0 && !zero) out += '-';
  out += whole;
  if (decimals > 0) out += separator + fraction;
  return out;
}

std::string FormatReadValue(double value, int type, const std::string& separator) {
  char buffer[64];
  if (type == VALUE_BYTE) {
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, (long)value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
  }
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  // Seven digits hide the noise of widening a float: 0.15f held as a double still shows as 0.15.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 7);
  if (ec != std::errc()) return std::string("0");
  std::string out;
  for (char* p = buffer; p != end; ++p) {
    if (*p == '.') out += separator;
    else if (*p == 'e') out += 'E';
    else out += *p;
  }
  return out;
}

std::string FormatBoxText(int box, const std::string& text, const std::string& separator,
                          const std::string& groupSeparator) {
  if (box < 0 || box >= FIELD_COUNT) return text;
  double v;
  if (!ParseBoxNumber(text, separator, groupSeparator, &v)) return text;
  const ClassField& f = ClassFields[box];
  // Clamping precedes rounding: "12" in box 2, whose limits are 3 and 8, becomes "8".
  if (f.limited) {
    if (v > f.high) v = f.high;
    if (v < f.low) v = f.low;
  }
  return FormatDecimals(v, f.decimals, separator);
}

bool ConvertToByte(double value, uint8_t* out) {
  if (!std::isfinite(value)) return false;
  double r = std::nearbyint(value);  // the default rounding mode: halves to even
  // The range is tested after rounding, so 255.4 is stored as 255, while 255.5 rounds to 256 and
  // is refused.
  if (!(r >= 0.0 && r <= 255.0)) return false;
  *out = (uint8_t)r;
  return true;
}

bool ConvertToFloat(double value, float* out) {
  if (!std::isfinite(value)) return false;
  float f = (float)value;
  // Too large a value turns into infinity and is refused; one too small for a float becomes zero
  // and passes.
  if (!std::isfinite(f)) return false;
  *out = f;
  return true;
}
