/*
 * Tests the text helpers for colour and code-page codes, file names, plates and typed commands.
 * Most tests hand a helper a short text and compare both the result and, where there is one, the
 * returned pointer, which shows how much of the source was used. Buffers are filled with a marker
 * first, so a write past the given size is noticed.
 */
#include "core/colourtext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/texts.h"
#include "graphics/font.h"

namespace {

TEST(ColourText, CodePagePrefixNeed) {
  struct Case {
    const char* text;
    int codepage;
    int needs;
  } cases[] = {
      {"^E\xE9t\xE9", 1, 0},    // its own code-page code first
      {"back\\slash", 1, 1},
      {"^1plain", 1, 0},
      {"caf\xE9", 1, 1},
      {"caf\xE9", 0, 0},        // code page 0 never needs it
      {"^\xE9x", 1, 0},         // a coded character is skipped
      {"end^", 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(NeedsCodePagePrefix(c.text, c.codepage), c.needs) << c.text;
}

TEST(ColourText, ApplyCodePagePrefix) {
  struct Case {
    const char* text;
    int size;
    int codepage;
    const char* result;
  } cases[] = {
      {"^Lname", 16, 0, "name"},          // removed even in code page 0
      {"/cmd \xE9", 16, 1, "/cmd \xE9"},  // commands stay
      {"caf\xE9", 16, 1, "^Ecaf\xE9"},
      {"caf\xE9", 16, 9, "^Lcaf\xE9"},    // L for code pages 7 and above
      {"abcd\xE9", 6, 2, "^Tabc"},        // the end falls off, still terminated
      {"plain", 16, 1, "plain"},
  };
  for (const Case& c : cases) {
    char buffer[32] = {0};
    memset(buffer, 'z', sizeof buffer);
    snprintf(buffer, (size_t)c.size, "%s", c.text);
    ApplyCodePagePrefix(buffer, c.size, c.codepage);
    EXPECT_STREQ(buffer, c.result) << c.text;
    // Index c.size is the first byte the helper must leave alone.
    EXPECT_EQ(buffer[c.size], 'z') << "wrote past the buffer: " << c.text;
  }
}

TEST(ColourText, PrefixCodePageUsesTwoBuffersInTurn) {
  TextCodepage = 1;
  const char* a = PrefixCodePage("a\xE9");
  // The first result is compared only after this second call, so a single shared buffer would
  // fail.
  const char* b = PrefixCodePage("b\xE9");
  EXPECT_STREQ(a, "^La\xE9");
  EXPECT_STREQ(b, "^Lb\xE9");
  const char* plain = "plain";
  // Compares pointers: a text that needs no prefix comes back itself, not as a copy.
  EXPECT_EQ(PrefixCodePage(plain), plain);
  std::string longName(40, 'x');
  longName += "\xE9";
  // 2 prefix characters and 41 of text make 43, cut to the 31 that fit a 32-byte buffer with its
  // terminator.
  EXPECT_EQ(strlen(PrefixCodePage(longName.c_str())), 31u);
  // A global, put back for the tests that follow.
  TextCodepage = 0;
}

TEST(ColourText, CopiesAndFileNames) {
  char field[8];
  memset(field, 'z', sizeof field);
  CopyText(field, "abcdefghij", 6);
  EXPECT_EQ(std::string(field, 6), std::string("abcde\0", 6));
  EXPECT_EQ(field[6], 'z');

  char out[5];
  const char* source = "^3abc";
  EXPECT_EQ(CopyWithoutColourCodes(out, source, 5), source + 5);
  EXPECT_EQ(std::string(out, 5), std::string("abc\0\0", 5));
  const char* nine = "^1ab^9cdef";   // ^9 is no colour code
  // All 4 bytes go to text, leaving no terminator. The source moves on by 6: 2 for the skipped ^1
  // and 4 copied.
  EXPECT_EQ(CopyWithoutColourCodes(out, nine, 4), nine + 6);
  EXPECT_EQ(std::string(out, 4), "ab^9");
}

TEST(ColourText, FileNameCharacters) {
  const char* bad = "\\/:*?\"<>|";
  const char* letters = "dscaqtlrv";
  // The two strings pair up by position, so the backslash gives d and the slash s.
  for (int i = 0; bad[i]; ++i) EXPECT_EQ(FileNameCharCode(bad[i]), letters[i]);
  EXPECT_EQ(FileNameCharCode('a'), 0);
  char name[] = "a:b/c\\d*e?f\"g<h>i|j";
  RemoveBadFileChars(name);
  EXPECT_STREQ(name, "abcdefghij");
}

TEST(ColourText, SmallHelpers) {
  ResetTranslations();
  char credits[32];
  CreditCountText(credits, 0);
  EXPECT_STREQ(credits, "No credits");
  CreditCountText(credits, 1);
  EXPECT_STREQ(credits, "1 credit");
  CreditCountText(credits, 1000000);
  EXPECT_STREQ(credits, "1000000 credits");

  char a[32] = "Driver", b[32] = "Other";
  // The plate starts at byte 24, after the name, as in LocalPlayerRecord.
  memcpy(a + 24, "ABC12345", 8);
  memcpy(b + 24, "ABC12345", 8);
  EXPECT_EQ(PlatesDiffer(a, b), 0);   // all 8 equal, no terminator
  b[31] = '6';
  EXPECT_EQ(PlatesDiffer(a, b), 1);
  memcpy(a + 24, "AB\0x", 4);
  memcpy(b + 24, "AB\0y", 4);
  EXPECT_EQ(PlatesDiffer(a, b), 0);   // equal up to the terminator

  char word[16];
  const char* line = "/find=someone";
  // The pointer stops at the equals sign, after the slash and 4 letters.
  EXPECT_EQ(SplitCommandWord(word, line), line + 5);
  EXPECT_STREQ(word, "find");
  const char* longLine = "/abcdefghijklmnopqrstu";
  // 15 letters fill the 16-byte word with its terminator; with the slash, 16 characters are used.
  EXPECT_EQ(SplitCommandWord(word, longLine), longLine + 16);
  EXPECT_EQ(strlen(word), 15u);

  struct {
    const char* word;
    int kind;
  } words[] = {{"M", 1}, {"find", 2}, {"W", 3}, {"ws", 4}, {"wss", 0}, {"", 0}};
  for (const auto& w : words) EXPECT_EQ(ClassifyCommandWord(w.word), w.kind) << w.word;
}

}  // namespace
