// The code pages of the font's tables as characters.
#pragma once
#include <cstdint>

constexpr int CODEPAGE_TABLES = 7;
extern const int CodepageNumbers[CODEPAGE_TABLES];
extern const uint16_t CodepageCharacters[CODEPAGE_TABLES][224];

struct Composition {
  uint16_t character, base, mark;
};
extern const Composition Compositions[];
extern const int CompositionCount;
