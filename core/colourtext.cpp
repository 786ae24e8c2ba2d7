/*
 * Works on texts with inline ^ codes and on short fixed-size fields. NeedsCodePagePrefix decides
 * whether a typed text needs a code-page mark; PrefixCodePage then returns a marked copy, while
 * ApplyCodePagePrefix edits the text in its own buffer. The other functions are independent
 * helpers that copy, compare, filter or split strings, and not each of them ends its result with a
 * zero.
 */
#include "core/colourtext.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/texts.h"


namespace {

const char CODE_PAGE_LETTERS[] = "LETBJCG";

bool IsColourCode(const char* p) { return p[0] == '^' && p[1] >= '0' && p[1] <= '8'; }

// strchr also finds the terminator of the list, so a zero character has to be ruled out first.
bool IsCodePageLetter(char c) { return c != 0 && strchr(CODE_PAGE_LETTERS, c) != nullptr; }

}  // namespace

int NeedsCodePagePrefix(const char* text, int codepage) {
  if (codepage == 0) return 0;
  for (const char* p = text; *p; ++p) {
    unsigned char c = (unsigned char)*p;
    if (c == '^') {
      if (IsCodePageLetter(p[1])) return 0;
      if (p[1] == 0) return 0;
      ++p;  // the coded character is skipped
      continue;
    }
    if (c == '\\' || c >= 128) return 1;
  }
  return 0;
}

const char* PrefixCodePage(const char* text) {
  // Static, so a result outlives the call; the second later call that adds a prefix overwrites it.
  // Beside the mark and the terminator 29 characters of the text fit.
  static char buffers[2][32];
  static int next = 0;
  if (!NeedsCodePagePrefix(text, TextCodepage)) return text;
  char* out = buffers[next];
  next ^= 1;
  snprintf(out, 32, "^L%s", text);
  return out;
}

void ApplyCodePagePrefix(char* text, int size, int codepage) {
  if (size < 3 || text[0] == '/') return;
  if (text[0] == '^' && text[1] == 'L') {
    memmove(text, text + 2, strlen(text + 2) + 1);
    return;
  }
  if (!NeedsCodePagePrefix(text, codepage)) return;
  size_t length = strnlen(text, (size_t)size - 1);
  // With size 8 and the 7 characters "ab\cdef", 7 + 2 exceeds 7, so 5 are kept; in code page 1 the
  // buffer ends up as "^Eab\cd" and its terminator.
  size_t keep = length + 2 <= (size_t)size - 1 ? length : (size_t)size - 3;
  memmove(text + 2, text, keep);
  text[keep + 2] = 0;
  text[0] = '^';
  text[1] = codepage >= 0 && codepage < 7 ? CODE_PAGE_LETTERS[codepage] : 'L';
}

char FileNameCharCode(char c) {
  switch (c) {
    case '\\': return 'd';
    case '/': return 's';
    case ':': return 'c';
    case '*': return 'a';
    case '?': return 'q';
    case '"': return 't';
    case '<': return 'l';
    case '>': return 'r';
    case '|': return 'v';
    default: return 0;
  }
}

void RemoveBadFileChars(char* name) {
  // out never passes p, so the name can be shortened in its own buffer.
  char* out = name;
  for (const char* p = name; *p; ++p)
    if (!FileNameCharCode(*p)) *out++ = *p;
  *out = 0;
}

void CopyText(char* destination, const char* source, int size) {
  if (size <= 0) return;
  int n = 0;
  for (; n < size - 1 && source[n]; ++n) destination[n] = source[n];
  // At least one byte is left at this point, so the field always ends in a zero.
  memset(destination + n, 0, (size_t)(size - n));
}

// When n visible characters are copied no terminator follows, so the caller must allow for that. A
// colour code right after the last of them is not skipped, and the returned position points at it.
const char* CopyWithoutColourCodes(char* destination, const char* source, int n) {
  const char* p = source;
  int i = 0;
  while (i < n && *p) {
    if (IsColourCode(p)) {
      p += 2;
      continue;
    }
    destination[i++] = *p++;
  }
  while (i < n) destination[i++] = 0;
  return p;
}

// Above 1 the translated text serves as the format, so in each language it needs its one %d and no
// other placeholder.
void CreditCountText(char* destination, int number) {
  if (number == 0) snprintf(destination, 32, "%s", Texts[TX_3A_NO_CREDS]);
  else if (number == 1) snprintf(destination, 32, "%s", Texts[TX_3A_ONE_CRED]);
  else snprintf(destination, 32, Texts[TX_3A_XX_CREDS], number);
}

int PlatesDiffer(const char* record1, const char* record2) {
  const char* a = record1 + 24;
  const char* b = record2 + 24;
  // A plate of full length has no terminator, hence the fixed count.
  for (int i = 0; i < 8; ++i) {
    if (a[i] != b[i]) return 1;
    if (a[i] == 0) return 0;
  }
  return 0;
}

const char* SplitCommandWord(char* destination, const char* line) {
  // An empty line has no mark to step over; staying put keeps p from passing the terminator.
  const char* p = line[0] ? line + 1 : line;
  int n = 0;
  while (n < 15 && *p && *p != ' ' && *p != '=') destination[n++] = *p++;
  destination[n] = 0;
  return p;
}

int ClassifyCommandWord(const char* word) {
  if (strcasecmp(word, "m") == 0) return 1;
  if (strcasecmp(word, "find") == 0) return 2;
  if (strcasecmp(word, "w") == 0) return 3;
  if (strcasecmp(word, "ws") == 0) return 4;
  return 0;
}

int FindWordInTable(const char* word, const char* const* table, int count) {
  for (int i = 0; i < count; ++i)
    if (strcasecmp(word, table[i]) == 0) return i;
  return -1;
}
