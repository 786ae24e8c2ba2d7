// Coloured text: "^" and a digit 0-7 selects a colour, ^8 restores the
// caller's colour, "^" and one of "LETBJCG" selects a code page.
#pragma once
#include <cstddef>

// Copies text into out (at most size - 1 characters and a zero) without its
// colour codes (^0 to ^9).
void StripColourCodes(char* out, size_t size, const char* text);
