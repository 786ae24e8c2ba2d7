// Text: the "^" escapes of coloured text, the code-page tables' use and text
// measuring. Escapes: ^0-^7 a colour, ^8 the caller's colour and code page
// again, ^ and one of "LETBJCG" code-page table 0-6, ^a ^c ^d ^l ^q ^r ^s ^t
// ^v the characters file names cannot hold, ^ and any other byte that byte.
#pragma once
#include <cstdint>

#include "core/texts.h"   // TextCodepage

struct CodepageTable;
struct CodepageEntry;
struct Glyph;
struct SysWindow;

extern int InputCodepage;   // table of typed text: the system's code page
extern float TextSlant;     // added to the x of the top corners of 2D glyphs
extern int CurrentFontPage; // font page bound in the current batch, -1 none

// Makes the table current; an index out of range selects table 0.
void SelectCodepage(int index);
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

// Caret index values of the 2D drawers besides a byte index.
constexpr int CARET_NONE = -1;
constexpr int CARET_SHADOW_PASS = -2;   // colour escapes ignored

// 2D text in screen units (-1 to 1 across the target, y down): x, y the
// top-left of the line, size the width of 7 glyph units (times TextScale),
// height the line height; colour packed. The Raw drawers leave blending and
// the flush to their caller.
void DrawText2DRaw(const char* text, float x, float y, float size, float height, uint32_t colour, int caretIndex,
                   int codepage);
void DrawText2D(const char* text, float x, float y, float size, float height, uint32_t colour, int caretIndex,
                int codepage);
// With a black shadow first when "Allow Drop" is on.
void DrawText2DShadowRaw(const char* text, float x, float y, float size, float height, uint32_t colour, int codepage);
void DrawText2DShadow(const char* text, float x, float y, float size, float height, uint32_t colour, int codepage);
void DrawText2DRightRaw(const char* text, float rightX, float y, float size, float height, uint32_t colour,
                        int codepage);
// The race view's large messages, centred, in the translation's code page.
void DrawCentredMessage(const char* text, float size, float height, uint32_t colour);
void DrawCentredSubMessage(const char* text, float size, float height, uint32_t colour);
// One glyph quad in the screen batch, binding its font page when needed.
void DrawGlyph2D(const Glyph* glyph, float x, float y, float size, float height, uint32_t colour);
// Text as glyph quads in the world batch at (x, y, z) in view space, running
// along x (toward -x when mirrored), no caret, no shadow.
void DrawText3D(const char* text, float x, float y, float z, float size, float height, uint32_t colour, int mirror,
                int codepage);
// A filled disc of the given segments in the screen batch, with the current
// screen material; with aspect the vertical radius follows the screen's shape.
void DrawDisc(int segments, float x, float y, float radius, uint32_t colour, int aspect);

// The pixels of a plain window that text is drawn into, pixel by pixel.
struct TextDeviceContext {
  SysWindow* window;
  uint32_t* pixels;   // 0x00RRGGBB
  int width, height, pitch;
};
// Takes the window's pixels; 0 when it has none.
int BeginWindowText(SysWindow* window, TextDeviceContext* dc);
// Shows what was drawn.
void EndWindowText(TextDeviceContext* dc);
// Sets one pixel to a colour 0x00BBGGRR; nothing outside the window.
void TextSetPixel(TextDeviceContext* dc, int x, int y, uint32_t colour);
// Text from the glyphs' pixel maps at pixel (x, y), colour 0x00BBGGRR; it
// stops before the glyph that would pass x + widthLimit.
void DrawTextGdi(TextDeviceContext* dc, const char* text, int x, int y, uint32_t colour, int widthLimit,
                 int caretIndex, int codepage);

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
