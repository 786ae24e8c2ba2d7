/*
 * Turns strings with "^" escapes into glyphs: quads in the screen batch, quads in the world batch,
 * or pixels written straight into a window. Measuring and drawing share one walk, BeginTextWalk
 * and then NextTextItem until TI_END, so they agree on which bytes are escapes and which are
 * glyphs. The walk looks glyphs up in a table shared by the whole file, which stays as the last
 * walk left it; each walk therefore selects its own at the start. Batched text also shares
 * CurrentFontPage: callers of the Raw drawers set it to -1 first, turn blending on, and flush
 * afterwards.
 */
#include "graphics/text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/texts.h"
#include "graphics/engineinternal.h"
#include "graphics/font.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "platform/window.h"
#include "core/messages.h"

int InputCodepage = 0;
float TextSlant = 0.0f;
int CurrentFontPage = -1;

namespace {

// A letter's position here is its table index: L selects table 0, E table 1, G table 6.
const char CodepageLetters[] = "LETBJCG";
// A table for walking texts before any font is loaded: nothing drawn, the
// pen moves by glyph 0's advance.
const CodepageTable EmptyTable = {};
// Never null, so a walk can read entries without a check even when no tables are loaded.
const CodepageTable* Current = &EmptyTable;

}  // namespace

// Changes only the table the walk reads; TextCodepage and InputCodepage stay as they are.
void SelectCodepage(int index) {
  if (CodepageCount <= 0 || !CodepageTables) {
    Current = &EmptyTable;
    return;
  }
  if (index < 0 || index >= CodepageCount) index = 0;
  Current = &CodepageTables[index];
}

void SelectTranslationCodepage() {
  int number = atoi(Texts[TX_TX_CODEPAGE]);
  // The first table with the number wins. Without a match the text falls back to table 0 and the
  // player sees a warning.
  for (int i = 0; i < CodepageCount; ++i) {
    if (CodepageTables[i].number == number) {
      TextCodepage = i;
      SelectCodepage(i);
      return;
    }
  }
  TextCodepage = 0;
  SelectCodepage(0);
  AddMessage("Warning : translation uses an unknown codepage", &ColourPaleRed);
}

void SelectSystemCodepage(int codepage) {
  for (int i = 0; i < CodepageCount; ++i)
    if (CodepageTables[i].number == codepage) InputCodepage = i;
}

// The test for 0 is needed because strchr also finds the string's terminating zero.
int IsCodepageLetter(int c) { return c != 0 && strchr(CodepageLetters, c) != nullptr; }

// The character escapes are lower case and the code-page letters upper case, so the two sets
// cannot collide. A result of 0 tells the walk that there is nothing to draw.
int TextEscape(int c) {
  if (IsCodepageLetter(c)) {
    SelectCodepage((int)(strchr(CodepageLetters, c) - CodepageLetters));
    return 0;
  }
  switch (c) {
    case 'a': return '*';
    case 'c': return ':';
    case 'd': return '\\';
    case 'l': return '<';
    case 'q': return '?';
    case 'r': return '>';
    case 's': return '/';
    case 't': return '"';
    case 'v': return '|';
    default: return c;
  }
}

// Null text is walked as an empty one. Only the pointer is kept, so the text must stay in place
// until the walk ends.
void BeginTextWalk(TextWalk* walk, const char* text, int codepage) {
  walk->text = text ? text : "";
  walk->at = 0;
  walk->callerCodepage = codepage;
  SelectCodepage(codepage);
}

// Loops until it has something to report, passing over code-page switches and control bytes
// silently. For "^1A" the first call gives colour 1 at index 0 and leaves the walk at 2; the
// second gives the glyph for byte 65 at index 2, from entry 33; the third gives TI_END at index 3.
void NextTextItem(TextWalk* walk, TextItem* item) {
  const unsigned char* t = (const unsigned char*)walk->text;
  for (;;) {
    int at = walk->at;
    int c = t[at];
    item->index = at;
    if (c == 0) {
      item->kind = TI_END;
      return;
    }
    ++walk->at;
    // A "^" that is the last byte has nothing to escape and is drawn as itself. Elsewhere "^^"
    // draws one.
    if (c == '^' && t[at + 1] != 0) {
      int next = t[at + 1];
      ++walk->at;
      if (next >= '0' && next <= '7') {
        item->kind = TI_COLOUR;
        item->colour = next - '0';
        return;
      }
      // The table is restored here, in the walk; the colour is left to the drawer, which alone
      // knows the caller's.
      if (next == '8') {
        SelectCodepage(walk->callerCodepage);
        item->kind = TI_RESTORE;
        return;
      }
      c = TextEscape(next);
      if (c == 0) continue;   // a code-page switch
    }
    // Tables start at byte 32, so a lower byte would index before the first entry.
    if (c < 32) continue;
    item->kind = TI_GLYPH;
    item->byte = c;
    item->entry = &Current->entries[c - 32];
    return;
  }
}

float TextWidth(const char* text, float size, int codepage) {
  const float s = size * TextScale;
  TextWalk walk;
  BeginTextWalk(&walk, text, codepage);
  // Starts one gap short because the loop adds a gap after every glyph and the last one has none
  // to its right. Two glyphs of advance 5 measure 5 + 0.65 + 5 = 10.65 glyph units. Empty text
  // therefore comes out slightly negative.
  float width = -s * 0.65f / GLYPH_FULL_WIDTH;
  TextItem item;
  for (NextTextItem(&walk, &item); item.kind != TI_END; NextTextItem(&walk, &item)) {
    if (item.kind != TI_GLYPH) continue;
    const Glyph& g = Glyphs[item.entry->glyph];
    width += s * (g.advance + 0.65f) / GLYPH_FULL_WIDTH;
  }
  return width;
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

constexpr float GAP = 0.65f;   // glyph units between two glyphs
// The glyph box is 20/23 of the line, its top 3/23 below the line's top.
constexpr float GLYPH_BOX = 0.86956525f;
constexpr float GLYPH_DROP = 0.1304348f;
constexpr uint32_t OPAQUE_BLACK = 0xFF000000u;
constexpr uint32_t OPAQUE_WHITE = 0xFFFFFFFFu;

// The caret blinks: hidden in the second half of every second.
bool CaretHidden() { return NowMs % 1000 > 500; }

// Bit 0 is red, bit 1 green and bit 2 blue, so 3 gives yellow and 0 black.
uint32_t EscapeColour(int c) { return PackColour((c & 1) ? 255 : 0, (c & 2) ? 255 : 0, (c & 4) ? 255 : 0); }

float Advance(const CodepageEntry* entry) { return Glyphs[entry->glyph].advance; }

void BindPageForScreen(int page) {
  if (page == CurrentFontPage) return;
  // What the screen batch holds (glyphs of another page, or boxes) is drawn
  // with its own material before the page takes over.
  if (CurrentFontPage != -1 || CurrentBatch == BATCH_SCREEN) RenderEngine::FlushScreenBatch();
  // A page number outside the loaded range draws with no material instead of reading past
  // FontPages.
  RenderEngine::SetScreenMaterial(page >= 0 && page < FONT_PAGES ? FontPages[page] : nullptr);
  CurrentFontPage = page;
}

void BindPageForWorld(int page) {
  if (page == CurrentFontPage) return;
  if (CurrentFontPage != -1) RenderEngine::FlushWorldBatch();
  RenderEngine::SetWorldMaterial(page >= 0 && page < FONT_PAGES ? FontPages[page] : nullptr);
  CurrentFontPage = page;
}

// A page still at -1 means no glyph was drawn, so this text left nothing to flush.
void FinishScreenText() {
  if (CurrentFontPage != -1) RenderEngine::FlushScreenBatch();
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 0);
}

}  // namespace

// Here s already includes TextScale. The slant moves the top corners only, which leans the glyph
// without moving its foot or the pen.
void DrawGlyph2D(const Glyph* glyph, float x, float y, float s, float h, uint32_t colour) {
  BindPageForScreen(glyph->page);
  float w = s * glyph->advance / GLYPH_FULL_WIDTH;
  int topLeft = RenderEngine::AddScreenVertex(x + TextSlant, y, glyph->left, glyph->top, colour);
  int bottomLeft = RenderEngine::AddScreenVertex(x, y + h, glyph->left, glyph->bottom, colour);
  int topRight = RenderEngine::AddScreenVertex(x + w + TextSlant, y, glyph->right, glyph->top, colour);
  int bottomRight = RenderEngine::AddScreenVertex(x + w, y + h, glyph->right, glyph->bottom, colour);
  RenderEngine::AddTriangle(topLeft, topRight, bottomRight);
  RenderEngine::AddTriangle(topLeft, bottomRight, bottomLeft);
}

void DrawText2DRaw(const char* text, float x, float y, float size, float height, uint32_t colour, int caretIndex,
                   int codepage) {
  const float s = size * TextScale;
  // Only real byte indexes are hidden; the negative CARET_SHADOW_PASS must get through to the next
  // line.
  if (caretIndex >= 0 && CaretHidden()) caretIndex = CARET_NONE;
  const bool shadowPass = caretIndex == CARET_SHADOW_PASS;
  const float glyphHeight = height * GLYPH_BOX, glyphTop = y + height * GLYPH_DROP;
  uint32_t current = colour;
  float pen = x;
  TextWalk walk;
  BeginTextWalk(&walk, text, codepage);
  TextItem item;
  for (NextTextItem(&walk, &item); item.kind != TI_END; NextTextItem(&walk, &item)) {
    switch (item.kind) {
      case TI_COLOUR:
        if (!shadowPass) current = EscapeColour(item.colour);
        break;
      case TI_RESTORE:
        if (!shadowPass) current = colour;
        break;
      case TI_GLYPH: {
        const CodepageEntry* e = item.entry;
        // Glyph 0 stands for nothing to draw, yet the pen still moves by its advance below.
        if (e->glyph != 0) DrawGlyph2D(&Glyphs[e->glyph], pen, glyphTop, s, glyphHeight, current);
        // The accent shares the glyph's pen position and adds nothing to the advance. A raised one
        // starts at the line's top, above the normal glyph box.
        if (e->accent != 0) DrawGlyph2D(&Glyphs[e->accent], pen, e->raised ? y : glyphTop, s, glyphHeight, current);
        if (item.index == caretIndex) DrawGlyph2D(&Glyphs[GLYPH_CARET], pen, y, s, height, OPAQUE_WHITE);
        pen += s * (Advance(e) + GAP) / GLYPH_FULL_WIDTH;
        break;
      }
    }
  }
  // The end item's index is the text's length, which places the caret after the last glyph.
  if (caretIndex >= 0 && caretIndex == item.index) DrawGlyph2D(&Glyphs[GLYPH_CARET], pen, y, s, height, OPAQUE_WHITE);
}

void DrawText2D(const char* text, float x, float y, float size, float height, uint32_t colour, int caretIndex,
                int codepage) {
  if (caretIndex >= 0 && CaretHidden()) caretIndex = CARET_NONE;
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);
  // Forgets the page of earlier text, so the first glyph binds its own material even when the page
  // number is the same.
  CurrentFontPage = -1;
  DrawText2DRaw(text, x, y, size, height, colour, caretIndex, codepage);
  FinishScreenText();
}

void DrawText2DShadowRaw(const char* text, float x, float y, float size, float height, uint32_t colour, int codepage) {
  // The shadow goes first so that the text covers it. Its pass ignores colour escapes, which would
  // otherwise tint the shadow.
  if (Config.allowDrop)
    DrawText2DRaw(text, x + 0.0025f, y + 0.005f, size, height, OPAQUE_BLACK, CARET_SHADOW_PASS, codepage);
  DrawText2DRaw(text, x, y, size, height, colour, CARET_NONE, codepage);
}

void DrawText2DShadow(const char* text, float x, float y, float size, float height, uint32_t colour, int codepage) {
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);
  CurrentFontPage = -1;
  DrawText2DShadowRaw(text, x, y, size, height, colour, codepage);
  FinishScreenText();
}

void DrawText2DRightRaw(const char* text, float rightX, float y, float size, float height, uint32_t colour,
                        int codepage) {
  DrawText2DRaw(text, rightX - TextWidth(text, size, codepage), y, size, height, colour, CARET_NONE, codepage);
}

void DrawCentredMessage(const char* text, float size, float height, uint32_t colour) {
  DrawText2DShadowRaw(text, -TextWidth(text, size, TextCodepage) / 2, -0.55f - height / 2, size, height, colour,
                      TextCodepage);
}

void DrawCentredSubMessage(const char* text, float size, float height, uint32_t colour) {
  DrawText2DShadowRaw(text, -TextWidth(text, size, TextCodepage) / 2, -0.3f - height / 2, size, height, colour,
                      TextCodepage);
}

void DrawText3D(const char* text, float x, float y, float z, float size, float height, uint32_t colour, int mirror,
                int codepage) {
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);
  // The vertices are in view space already, so no camera transform may apply until the batch is
  // flushed.
  RenderEngine::SetViewMatrix(nullptr);
  CurrentFontPage = -1;
  const float toward = mirror ? -1.0f : 1.0f;
  uint32_t current = colour;
  float pen = x;
  // World y points up, so the bottom is top minus height, the reverse of the 2D drawers. Size is
  // taken as given, without TextScale.
  auto quad = [&](const Glyph& g, float top) {
    BindPageForWorld(g.page);
    float w = toward * size * g.advance / GLYPH_FULL_WIDTH, bottom = top - height;
    int topLeft = RenderEngine::AddWorldVertex(pen, top, z, g.left, g.top, current);
    int bottomLeft = RenderEngine::AddWorldVertex(pen, bottom, z, g.left, g.bottom, current);
    int topRight = RenderEngine::AddWorldVertex(pen + w, top, z, g.right, g.top, current);
    int bottomRight = RenderEngine::AddWorldVertex(pen + w, bottom, z, g.right, g.bottom, current);
    // A mirrored quad has a negative width, which reverses its winding; swapping the vertex order
    // turns it back, so both kinds face the same way.
    if (mirror) {
      RenderEngine::AddTriangle(topLeft, bottomRight, topRight);
      RenderEngine::AddTriangle(topLeft, bottomLeft, bottomRight);
    } else {
      RenderEngine::AddTriangle(topLeft, topRight, bottomRight);
      RenderEngine::AddTriangle(topLeft, bottomRight, bottomLeft);
    }
  };
  TextWalk walk;
  BeginTextWalk(&walk, text, codepage);
  TextItem item;
  for (NextTextItem(&walk, &item); item.kind != TI_END; NextTextItem(&walk, &item)) {
    if (item.kind == TI_COLOUR) {
      // The escape replaces the colour but keeps the caller's alpha, so faded text stays faded.
      current = (colour & 0xFF000000u) | (EscapeColour(item.colour) & 0x00FFFFFFu);
    } else if (item.kind == TI_RESTORE) {
      current = colour;
    } else {
      const CodepageEntry* e = item.entry;
      if (e->glyph != 0) quad(Glyphs[e->glyph], y);
      if (e->accent != 0) quad(Glyphs[e->accent], e->raised ? y + 0.15f * height : y);
      pen += toward * size * (Advance(e) + GAP) / GLYPH_FULL_WIDTH;
    }
  }
  // The flush comes before the camera matrix returns, since the batched vertices rely on the
  // matrix set above.
  if (CurrentFontPage != -1) RenderEngine::FlushWorldBatch();
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 0);
  RenderEngine::SetViewMatrix(&CameraMatrix);
}

// Builds a fan around the centre and leaves the flush to the caller. Fewer than 3 segments enclose
// no area and draw nothing.
void DrawDisc(int segments, float x, float y, float radius, uint32_t colour, int aspect) {
  if (segments < 3) return;
  float vertical = radius;
  if (aspect && RenderHeight > 0) {
    // Both axes span -1 to 1 whatever the pixel count, so a round disc needs a larger vertical
    // radius on a wide target. At 800 x 600 a radius of 0.3 becomes 0.4 vertically, and both are
    // 120 pixels.
    vertical = radius * (float)RenderWidth / (float)RenderHeight;
    // Three screens side by side squeeze the width to a third.
    if (WideView) vertical *= 0.33333334f;
  }
  int centre = RenderEngine::AddScreenVertex(x, y, 0, 0, colour);
  int first = RenderEngine::AddScreenVertex(x + radius, y, 0, 0, colour);
  int previous = first;
  const float step = 2.0f * 3.14159265358979323846f / (float)segments;
  for (int k = 1; k <= segments; ++k) {
    // The last segment reuses the first rim vertex, so the disc closes without a rounding gap.
    int next = first;
    if (k < segments) {
      float a = step * (float)k;
      next = RenderEngine::AddScreenVertex(x + radius * cosf(a), y - vertical * sinf(a), 0, 0, colour);
    }
    RenderEngine::AddTriangle(centre, next, previous);
    previous = next;
  }
}

// On failure the sizes are zeroed and pixels is null, which makes TextSetPixel do nothing.
int BeginWindowText(SysWindow* window, TextDeviceContext* dc) {
  dc->window = window;
  dc->pixels = window ? SysLockWindowPixels(window, &dc->width, &dc->height, &dc->pitch) : nullptr;
  if (!dc->pixels) dc->width = dc->height = dc->pitch = 0;
  return dc->pixels != nullptr;
}

// Clearing the pointer stops later writes and makes a second call harmless.
void EndWindowText(TextDeviceContext* dc) {
  if (dc->pixels && dc->window) SysUpdateWindowPixels(dc->window);
  dc->pixels = nullptr;
}

// Pitch counts pixels, not bytes, as it indexes 32-bit values. Pure red arrives as 0x000000FF and
// is stored as 0x00FF0000.
void TextSetPixel(TextDeviceContext* dc, int x, int y, uint32_t colour) {
  if (!dc->pixels || x < 0 || y < 0 || x >= dc->width || y >= dc->height) return;
  // The colour is red in the low byte; the window wants red high.
  dc->pixels[(size_t)y * (size_t)dc->pitch + (size_t)x] =
      ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

// Writes into the window without any batch. The caret here does not blink: it is drawn once, as
// soon as the walk has passed the byte before it, in the one-pixel gap left of the pen.
void DrawTextGdi(TextDeviceContext* dc, const char* text, int x, int y, uint32_t colour, int widthLimit, int caretIndex,
                 int codepage) {
  const int caretRows = 11;
  auto caret = [&](int at) {
    for (int r = 0; r < caretRows; ++r) TextSetPixel(dc, at, y + r, 0x00FFFFFFu);
  };
  // At index 0 no byte comes before the caret, so it stands at x itself.
  if (caretIndex == 0) caret(x);
  bool caretPending = caretIndex > 0;
  uint32_t current = colour;
  int pen = x;
  TextWalk walk;
  BeginTextWalk(&walk, text, codepage);
  TextItem item;
  for (;;) {
    NextTextItem(&walk, &item);
    // The byte before the caret was handled silently (a skipped byte or a
    // code-page switch) before this item.
    if (caretPending && item.index >= caretIndex) {
      caret(pen - 1);
      caretPending = false;
    }
    if (item.kind == TI_END) break;
    if (item.kind == TI_COLOUR) {
      current = (colour & 0xFF000000u) | ((item.colour & 1) ? 0xFFu : 0) | ((item.colour & 2) ? 0xFF00u : 0) |
                ((item.colour & 4) ? 0xFF0000u : 0);
    } else if (item.kind == TI_RESTORE) {
      current = colour;
    } else {
      const Glyph& g = Glyphs[item.entry->glyph];
      int width = g.pixelWidth < 0 ? 0 : (g.pixelWidth > 9 ? 9 : g.pixelWidth);
      // With x 10 and a limit of 20, a glyph 6 wide at pen 25 would reach 31, past 30, and ends
      // the text. A caret further on is then not drawn.
      if (pen + width > x + widthLimit) return;
      for (int r = 0; r < caretRows; ++r)
        for (int c = 0; c < width; ++c) {
          // Map rows are packed at the glyph's clamped width. Values below 65 leave the window's
          // pixel as it is.
          int v = g.pixelMap[r * width + c];
          if (v < 65) continue;
          // The map value scales the colour towards black and does not mix in the background: 255
          // at value 128 becomes 127.
          uint32_t red = (current & 0xFFu) * (uint32_t)v / 256, green = ((current >> 8) & 0xFFu) * (uint32_t)v / 256,
                   blue = ((current >> 16) & 0xFFu) * (uint32_t)v / 256;
          TextSetPixel(dc, pen + c, y + r, red | (green << 8) | (blue << 16));
        }
      pen += width + 1;
    }
    // Tests the walk's position, not the item's start, so an escape counts with its full length.
    // In "AB" with caret index 1, the walk is at 1 after "A" and the caret lands right behind it.
    if (caretPending && walk.at >= caretIndex) {
      caret(pen - 1);
      caretPending = false;
    }
  }
}
