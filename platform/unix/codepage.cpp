// The single-byte code page of typed text, chosen once from the locale as
// the language is, and conversion between it and UTF-8 (SDL's text).
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/process.h"
#include "platform/window.h"

namespace {

// The code page's characters 0x80..0xFF as Unicode code points (0: none).
uint32_t HighCharacters[128];
int ChosenCodePage = 0;
std::once_flag Chosen;

// The first variable that is set and not empty wins. With none, the empty name matches no language
// and leads to page 1252.
const char* LocaleName() {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* n : names) {
    const char* v = getenv(n);
    if (v && *v) return v;
  }
  return "";
}

// The code must be the whole language part: "el" fits "el_GR.UTF-8" and plain "el", but not "elx".
bool StartsWithLanguage(const char* locale, const char* code) {
  size_t n = strlen(code);
  return strncmp(locale, code, n) == 0 &&
         (locale[n] == 0 || locale[n] == '_' || locale[n] == '.' || locale[n] == '@');
}

// The Windows code page of the locale's language; 1252 for every language
// written in Western European letters and for anything unknown.
int CodePageOfLocale(const char* locale) {
  static const struct { const char* code; int page; } table[] = {
      {"cs", 1250}, {"pl", 1250}, {"hu", 1250}, {"sk", 1250}, {"sl", 1250}, {"hr", 1250}, {"ro", 1250},
      {"bs", 1250}, {"sq", 1250}, {"ru", 1251}, {"uk", 1251}, {"be", 1251}, {"bg", 1251}, {"mk", 1251},
      {"el", 1253}, {"tr", 1254}, {"az", 1254}, {"et", 1257}, {"lt", 1257}, {"lv", 1257}};
  // Serbian is written in two scripts, so the modifier decides: "sr_RS@latin" gives 1250, "sr_RS"
  // gives 1251.
  if (StartsWithLanguage(locale, "sr")) return strstr(locale, "@latin") ? 1250 : 1251;
  for (const auto& e : table)
    if (StartsWithLanguage(locale, e.code)) return e.page;
  return 1252;
}

bool BuildTable(int page) {
  char name[16];
  snprintf(name, sizeof name, "CP%d", page);
  // Naming the byte order keeps iconv from writing a byte order mark, which would take up the four
  // output bytes.
  iconv_t cd = iconv_open("UTF-32LE", name);
  if (cd == (iconv_t)-1) return false;
  for (int i = 0; i < 128; ++i) {
    char in = (char)(0x80 + i);
    unsigned char out[4] = {0, 0, 0, 0};
    char* ip = &in;
    char* op = (char*)out;
    size_t il = 1, ol = 4;
    // Resets the converter, so a byte that failed leaves no state behind for the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Only a conversion that fills all four bytes counts; otherwise the entry is 0. In CP1252,
    // byte 0x80 gives AC 20 00 00, stored as 0x20AC.
    if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1 || ol != 0) HighCharacters[i] = 0;
    else HighCharacters[i] = out[0] | out[1] << 8 | out[2] << 16 | (uint32_t)out[3] << 24;
  }
  iconv_close(cd);
  return true;
}

void Choose() {
  ChosenCodePage = CodePageOfLocale(LocaleName());
  if (!BuildTable(ChosenCodePage)) {
    ChosenCodePage = 1252;
    if (!BuildTable(1252)) {
      // No conversion tables on this system: Latin-1, which 1252 extends.
      for (int i = 0; i < 128; ++i) HighCharacters[i] = i >= 0x20 ? 0x80 + (uint32_t)i : 0;
    }
  }
}

// Every public function calls this before using the table; call_once lets several threads arrive
// together and still builds it once.
void EnsureChosen() { std::call_once(Chosen, Choose); }

// Returns -1 for a character the page lacks. Code point 0 returns early, so it never matches the
// table's empty entries.
int ByteOfCodePoint(uint32_t c) {
  if (c < 0x80) return (int)c;
  for (int i = 0; i < 128; ++i)
    if (HighCharacters[i] == c) return 0x80 + i;
  return -1;
}

// Decodes one UTF-8 sequence; advances *p. A broken sequence gives 0xFFFD.
uint32_t NextCodePoint(const unsigned char** p) {
  const unsigned char* s = *p;
  uint32_t c = *s++;
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  // A continuation byte with no lead is consumed alone, so the caller always moves forward.
  if (c >= 0x80 && more == 0) {
    *p = s;
    return 0xFFFD;
  }
  c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
  for (int i = 0; i < more; ++i) {
    // The terminating 0 fails this test too, so a cut-off sequence never reads past the end. The
    // offending byte stays unread and starts the next character.
    if ((*s & 0xC0) != 0x80) {
      *p = s;
      return 0xFFFD;
    }
    // For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
    c = c << 6 | (*s++ & 0x3F);
  }
  *p = s;
  return c;
}

}  // namespace

int SysAnsiCodePage() {
  EnsureChosen();
  return ChosenCodePage;
}

int SysUtf8ToCodePage(const char* utf8, char* out, int size) {
  EnsureChosen();
  if (size <= 0) return 0;
  int n = 0;
  const unsigned char* p = (const unsigned char*)(utf8 ? utf8 : "");
  while (*p && n < size - 1) {
    int b = ByteOfCodePoint(NextCodePoint(&p));
    // Characters without a byte in the page are dropped, not replaced, so the result can be
    // shorter than the text.
    if (b > 0) out[n++] = (char)b;
  }
  out[n] = 0;
  return n;
}

int SysCodePageToUtf8(const char* text, char* out, int size) {
  EnsureChosen();
  if (size <= 0) return 0;
  int n = 0;
  for (const unsigned char* p = (const unsigned char*)(text ? text : ""); *p; ++p) {
    uint32_t c = *p < 0x80 ? *p : HighCharacters[*p - 0x80];
    if (c == 0) continue;
    char bytes[4];
    int len;
    if (c < 0x80) { bytes[0] = (char)c; len = 1; }
    else if (c < 0x800) { bytes[0] = (char)(0xC0 | c >> 6); bytes[1] = (char)(0x80 | (c & 0x3F)); len = 2; }
    else { bytes[0] = (char)(0xE0 | c >> 12); bytes[1] = (char)(0x80 | ((c >> 6) & 0x3F)); bytes[2] = (char)(0x80 | (c & 0x3F)); len = 3; }
    // Stops before a character that would not fit whole beside the terminator, so the output never
    // ends in a partial sequence.
    if (n + len > size - 1) break;
    memcpy(out + n, bytes, (size_t)len);
    n += len;
  }
  out[n] = 0;
  return n;
}
