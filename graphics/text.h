// Text: the "^" escapes of coloured text, the code-page tables' use and text
// measuring. Escapes: ^0-^7 a colour, ^8 the caller's colour and code page
// again, ^ and one of "LETBJCG" code-page table 0-6, ^a ^c ^d ^l ^q ^r ^s ^t
// ^v the characters file names cannot hold, ^ and any other byte that byte.
#pragma once
#include <cstdint>

struct CodepageTable;
struct CodepageEntry;

extern int TextCodepage;    // table of the translated texts
extern int InputCodepage;   // table of typed text: the system's code page
extern float TextSlant;     // added to the x of the top corners of 2D glyphs
extern int CurrentFontPage; // font page bound in the current batch, -1 none

// Makes the table current; an index out of range selects table 0.
void SelectCodepage(int index);
const CodepageTable* CurrentCodepage();
// The table the translation's "tx_codepage" names becomes TextCodepage.
void SelectTranslationCodepage();
// The last table with that number becomes InputCodepage.
void SelectSystemCodepage(int codepage);
int IsCodepageLetter(int c);
// For a code-page letter selects its table and yields 0; for a character
// escape yields its character; any other byte yields itself.
int TextEscape(int c);
// Width in screen units of the text at size, scaled by TextScale.
float TextWidth(const char* text, float size, int codepage);

// One step through a text with its escapes, the way every drawer and
// TextWidth walk it.
enum TextItemKind { TI_END, TI_GLYPH, TI_COLOUR, TI_RESTORE };
struct TextItem {
  int kind;
  int index;          // byte index where the item starts
  int colour;         // TI_COLOUR: 0-7
  int byte;           // TI_GLYPH: the byte drawn
  const CodepageEntry* entry;   // TI_GLYPH: its entry in the current table
};
struct TextWalk {
  const char* text;
  int at;
  int callerCodepage;
};
void BeginTextWalk(TextWalk* walk, const char* text, int codepage);
void NextTextItem(TextWalk* walk, TextItem* item);
