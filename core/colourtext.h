// Coloured text and small string helpers. Texts carry inline codes: "^" and
// a digit 0-8 selects a colour (^8 restores the caller's colour), "^" and one
// of the letters of "LETBJCG" selects the code page 0-6 in which the following
// characters are drawn. Names and file names are kept in code page 0 (L).
#pragma once

// 1 when a text typed in the given code page must be marked "^L" to be read
// back in code page 0: it holds a backslash or a character of 128..255 before
// any code-page code. Always 0 for code page 0.
int NeedsCodePagePrefix(const char* text, int codepage);
// The text with "^L" in front when NeedsCodePagePrefix (text, TextCodepage)
// holds, in one of two 32-byte buffers used in turn (so two results can be
// used at once; longer texts are cut to fit); otherwise the text itself.
const char* PrefixCodePage(const char* text);
// Prepares a typed text in a buffer of size bytes for sending: a command
// ("/...") stays; a leading "^L" is removed; otherwise, when needed, the
// code page's letter is put in front (L for code pages 7 and above), the
// text's last characters falling off the end of the buffer.
void ApplyCodePagePrefix(char* text, int size, int codepage);

// The replacement letter of a character that file names cannot hold
// (\ d, / s, : c, * a, ? q, " t, < l, > r, | v), 0 for any other.
char FileNameCharCode(char c);
// Removes those characters from a name in place.
void RemoveBadFileChars(char* name);

// Copies at most size - 1 characters and fills the rest of the size-byte
// field with zeros.
void CopyText(char* destination, const char* source, int size);
// Fills exactly n characters from the source, skipping each colour code pair
// (^0 to ^8), zeros after the source's end. Returns the position in the
// source that was reached.
const char* CopyWithoutColourCodes(char* destination, const char* source, int n);

// "No credits", "1 credit" or "%d credits" in the current language, into a
// buffer of at least 32 bytes.
void CreditCountText(char* destination, int number);

// Compares the 8-character number plates that follow the 24-character names
// of two name-and-plate records: 1 at the first difference, 0 when equal up
// to a terminator or over all 8 characters.
int PlatesDiffer(const char* record1, const char* record2);

// Copies the word after the line's first character (the command mark) up to
// a blank, "=" or the end, at most 15 characters, into a 16-byte destination.
// Returns the position of the character that stopped it (or the line's 16th).
const char* SplitCommandWord(char* destination, const char* line);
// Without case: "m" 1, "find" 2, "w" 3, "ws" 4, anything else 0.
int ClassifyCommandWord(const char* word);
// The index of the word in the table, compared without case; -1 when absent.
int FindWordInTable(const char* word, const char* const* table, int count);
