// A small page of wrapped text: up to 20 lines of at most 127 characters,
// read from a text file up to a backslash or the file's end. The help and
// lesson pages read their texts into one.
#pragma once
#include <cstdio>

struct Colour;

constexpr int TEXT_PAGE_LINES = 20;
constexpr int TEXT_PAGE_LINE_BYTES = 128;

struct TextPage {
  char Lines[TEXT_PAGE_LINES][TEXT_PAGE_LINE_BYTES];

  void Clear();
  // Lines first .. 19 become empty.
  void ClearFrom(int first);
  // Reads one text from the file, wrapping lines longer than width - 1
  // (width at most 128) at their last blank; the first line text, when given,
  // becomes line 0. 1 when the text ended (a backslash or the file's end; the
  // file is left after the backslash), 0 when the 20 lines filled first.
  int Read(FILE* file, const char* firstLine, int width);
  // 1 + the index of the last non-empty line; 0 when all are empty.
  int LineCount() const;
  // A display-only label for each non-empty line below the line count, one
  // line height apart from the top; returns the line count.
  int Draw(float left, float right, float top, float lineHeight, const Colour* colour) const;
};
