/*
 * Holds the program's texts and swaps their wording when the language changes. ResetTranslations
 * points Texts at the built-in English, then LoadLanguageFile reads a file into one buffer, cuts
 * it into lines in place and lets TakeLanguageLine redirect single entries into that buffer.
 * LeadingConversions checks each replacement against the English format. Known messages are looked
 * up by number or by their English text. The reset has to come before a load, since loading frees
 * the buffer that older entries may still point into.
 */
#include "core/texts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/colourtext.h"
#include "core/config.h"
#include "core/colours.h"
#include "platform/files.h"
#include "core/messages.h"

// The enum in core/texts.h expands the same list, so a TextNumber is also the index of its entry
// here and in Texts.
const TranslationEntry TranslationTable[TEXT_COUNT] = {
#define TEXT(name, key, maxLength, english) {key, maxLength, english},
#include "core/texttable.def"
#undef TEXT
};

// The pointers are null until ResetTranslations has run once.
const char* Texts[TEXT_COUNT];
int TextCodepage = 0;

const LanguageId LanguageIdTable[15] = {
    {7, "Deutsch"},     {22, "Portuguese"}, {12, "French"},     {11, "Suomi"},    {20, "Norsk"},
    {19, "Nederlands"}, {3, "Catalan"},     {31, "Turkish"},    {10, "Castellano"}, {16, "Italiano"},
    {6, "Dansk"},       {5, "Czech"},       {25, "Russian"},    {37, "Estonian"}, {26, "Serbian"}};

// The numbers have gaps, such as 4, 8 and 11, so lookups compare the number and do not use it as
// an index.
const KnownMessage KnownMessages[44] = {
    {0, TX_3A_HOSTFULL},  {1, TX_3A_HOSTLOAD},  {2, TX_3A_PLYRCONN},  {3, TX_3G_PLYDISCO},
    {5, TX_3A_UNAUTHCN},  {6, TX_3A_USERONLI},  {7, TX_3A_USERNOFD},  {9, TX_3A_PWNOMTCH},
    {10, TX_3G_PWNEEDED}, {12, TX_3A_UNKNWERR}, {13, TX_3A_HOSTREFU}, {14, TX_3A_CARNOMTC},
    {15, TX_3A_NODBLJON}, {16, TX_3A_HLOSTMST}, {17, TX_3A_WRNGPASS}, {18, TX_3A_PRVREQPS},
    {19, TX_3A_USRUNKNW}, {20, TX_3A_USRNOTOL}, {21, TX_3A_USROLHID}, {24, TX_3A_HSTDIFFV},
    {25, TX_3A_HSTDIFFC}, {29, TX_3A_HSTUNKNR}, {30, TX_3A_HSTNOMST}, {31, TX_3A_NAMEUSED},
    {32, TX_3A_RACEFULL}, {33, TX_3G_NOMIDJOI}, {34, TX_3B_USERMEET}, {35, TX_3B_UNKNCOMM},
    {36, TX_3B_REQPARAM}, {37, TX_3B_REQ2PARS}, {38, TX_3E_NOTENPAR}, {39, TX_3B_UNKNWTRK},
    {40, TX_3E_UNKNWCAR}, {41, TX_3B_UNOADMIN}, {43, TX_3B_KBINVALU}, {44, TX_3B_INVALPAR},
    {45, TX_3E_SETUPONL}, {46, TX_3E_PLYCONNO}, {47, TX_3E_AXNOFIND}, {48, TX_3E_AXNONEAV},
    {49, TX_3E_KBNOLOAD}, {50, TX_3E_KBNOSAVE}, {51, TX_3G_TOOEARLY}, {52, TX_3G_PPLRACIN}};

namespace {

const int KEY_LENGTH = 11;
const int LANGUAGE_LINE_LIMIT = 127;   // bytes of a line that count

// The whole current language file, cut into wordings in place; Texts points
// into it until the next reset.
char* LanguageBuffer = nullptr;

bool IsEnglish(const char* name) { return strcasecmp(name, "English") == 0; }

// One printf conversion as its argument sees it: the conversion letter's
// class, its length modifier, and how many '*' take an int before it.
struct Conversion {
  char kind;            // 'i' integer, 'f' floating, 's' text, 'p' pointer, 'n' store, '?' invalid
  std::string length;   // h, hh, l, ll, L, j, z, t
  int stars;
};

// The conversions of a format in order; '?' marks one printf would not take.
std::vector<Conversion> ConversionsOf(const char* format) {
  // For "%-5d of %s" the list is an integer and a text. Flags and digits are skipped because they
  // do not change the type of the argument.
  std::vector<Conversion> list;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    // A numbered argument such as %1$s stops at the dollar sign and stays '?', so a wording cannot
    // reorder its arguments that way.
    Conversion c{'?', std::string(), 0};
    while (*p && strchr("-+ #0'", *p)) ++p;
    if (*p == '*') {
      ++c.stars;
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') ++p;
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        ++c.stars;
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') ++p;
      }
    }
    while (*p && strchr("hlLjzt", *p)) c.length += *p++;
    if (*p && strchr("diouxXc", *p)) c.kind = 'i';
    else if (*p && strchr("fFeEgGaA", *p)) c.kind = 'f';
    else if (*p == 's') c.kind = 's';
    else if (*p == 'p') c.kind = 'p';
    else if (*p == 'n') c.kind = 'n';
    list.push_back(c);
    // The format ended inside a conversion; the loop's own step would move past the terminating
    // zero.
    if (!*p) break;
  }
  return list;
}

void ShowRefusal(const char* format, const char* key, int excess) {
  char line[96];
  if (excess >= 0) snprintf(line, sizeof line, format, key, excess);
  else snprintf(line, sizeof line, format, key);
  AddMessage(line, &ColourPaleOrange, -1);
}

// Takes one cut line of the language file: its key and its wording.
void TakeLanguageLine(char* line) {
  if (strlen(line) <= (size_t)KEY_LENGTH) return;
  line[KEY_LENGTH] = 0;
  const char* wording = line + KEY_LENGTH + 1;
  for (int i = 0; i < TEXT_COUNT; ++i) {
    const TranslationEntry& entry = TranslationTable[i];
    if (strcmp(entry.key, line) != 0) continue;
    int length = (int)strlen(wording);
    // maxLength counts the zero: with a limit of 16, 15 bytes fit and 16 are refused as 1 too
    // long.
    if (length >= entry.maxLength) {
      ShowRefusal("Too long : %s (by %d)", line, length - entry.maxLength + 1);
    } else if (!LeadingConversions(entry.english, wording)) {
      // Texts are used as formats: a wording that asks for other arguments
      // than the program passes could read or write memory it must not. One
      // that uses only the first of them (or none) leaves the rest unread.
      ShowRefusal("Wrong format : %s", line, -1);
    } else {
      // No copy is made, so the wording lives as long as LanguageBuffer. A later valid line with
      // the same key replaces it.
      Texts[i] = wording;
    }
    return;
  }
}

}  // namespace

// For "%s: %d" the wording "%s" passes, while "%d" fails on the kind and "%s %ld" on the length.
int LeadingConversions(const char* english, const char* wording) {
  std::vector<Conversion> a = ConversionsOf(english);
  std::vector<Conversion> b = ConversionsOf(wording);
  // This also keeps a[i] within range in the loop.
  if (b.size() > a.size()) return 0;
  for (size_t i = 0; i < b.size(); ++i) {
    if (b[i].kind == '?' || b[i].kind == 'n') return 0;
    if (a[i].kind != b[i].kind || a[i].length != b[i].length || a[i].stars != b[i].stars) return 0;
  }
  return 1;
}

// Entries of Texts that point into the buffer are invalid after this until they are set again.
void FreeLanguageFile() {
  free(LanguageBuffer);
  LanguageBuffer = nullptr;
}

void ResetTranslations() {
  FreeLanguageFile();
  for (int i = 0; i < TEXT_COUNT; ++i) Texts[i] = TranslationTable[i].english;
}

void LoadLanguageFile(const char* name) {
  FreeLanguageFile();
  if (IsEnglish(name)) return;
  char path[96];
  snprintf(path, sizeof path, "data\\language\\%s.txt", name);
  FILE* f = SysOpenFile(path, "rb");
  if (!f) {
    AddMessageText(Texts[TX_3A_CNOCOLON], path, &ColourPaleRed);
    return;
  }
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  if (size < 0) size = 0;
  // The extra byte gives a last line without a line end room for its terminating zero.
  LanguageBuffer = (char*)calloc((size_t)size + 1, 1);
  size_t got = LanguageBuffer ? fread(LanguageBuffer, 1, (size_t)size, f) : 0;
  fclose(f);
  if (!LanguageBuffer) return;
  char* end = LanguageBuffer + got;

  char* p = LanguageBuffer;
  while (p < end) {
    char* lineEnd = p;
    while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
    // Only the first 127 bytes of a line count.
    char* cut = lineEnd - p > LANGUAGE_LINE_LIMIT ? p + LANGUAGE_LINE_LIMIT : lineEnd;
    *cut = 0;
    TakeLanguageLine(p);
    // The rest of an overlong line is passed over here. The zero written at the cut may have
    // replaced the line end, so zeros are skipped too; otherwise the next line could begin with
    // one and read as empty.
    p = lineEnd;
    while (p < end && (*p == '\r' || *p == '\n' || *p == 0)) ++p;
  }
}

void SetLanguage(const char* name) {
  ResetTranslations();
  char language[sizeof Config.translation];
  CopyText(language, name, sizeof language);
  if (IsEnglish(language)) {
    Config.translation[0] = 0;
    return;
  }
  LoadLanguageFile(language);
  // The name is stored even when its file could not be opened; the texts are then English.
  CopyText(Config.translation, language, sizeof Config.translation);
}

void WriteEnglishFile() {
  std::string out = "English.txt - Generated by Vorax\r\n\r\n";
  out.reserve(64 * 1024);
  for (int i = 0; i < TEXT_COUNT; ++i) {
    const TranslationEntry& entry = TranslationTable[i];
    // Comparing only with later entries reports a pair once. TakeLanguageLine gives a wording to
    // the first entry with the key, so a second one would keep its English.
    for (int j = i + 1; j < TEXT_COUNT; ++j)
      if (strcmp(entry.key, TranslationTable[j].key) == 0) AddMessageText("Duplicate :", entry.key, &ColourPaleOrange);
    int length = (int)strlen(entry.english);
    if (length >= entry.maxLength) ShowRefusal("Too long : %s (%d)", entry.key, length - entry.maxLength + 1);
    // The key and one space take 12 bytes, which is where TakeLanguageLine begins the wording.
    out += entry.key;
    out += ' ';
    out += entry.english;
    out += "\r\n";
  }
  if (!SysWriteFileAtomic("data\\language\\English.txt", out.data(), out.size()))
    AddMessage("Could not create English file", &ColourPaleRed, -1);
}

const char* KnownMessageEnglish(int n) {
  for (const KnownMessage& m : KnownMessages)
    if (m.number == n) return TranslationTable[m.text].english;
  return "";
}

const char* KnownMessageText(int n) {
  for (const KnownMessage& m : KnownMessages)
    if (m.number == n) return Texts[m.text];
  return "";
}

// The result is either the caller's own pointer or a current wording, which a language change may
// free.
const char* TranslateKnownMessage(const char* text) {
  for (const KnownMessage& m : KnownMessages)
    if (strcmp(TranslationTable[m.text].english, text) == 0) return Texts[m.text];
  return text;
}

const char* TranslateReceivedText(const char* text) { return TranslateKnownMessage(text); }
