#include "graphics/text.h"

#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/texts.h"
#include "graphics/font.h"
#include "race/messages.h"

int TextCodepage = 0;
int InputCodepage = 0;
float TextSlant = 0.0f;
int CurrentFontPage = -1;

namespace {

const char CodepageLetters[] = "LETBJCG";
// A table for walking texts before any font is loaded: nothing drawn, the
// pen moves by glyph 0's advance.
const CodepageTable EmptyTable = {};
const CodepageTable* Current = &EmptyTable;

}  // namespace

void SelectCodepage(int index) {
  if (CodepageCount <= 0 || !CodepageTables) {
    Current = &EmptyTable;
    return;
  }
  if (index < 0 || index >= CodepageCount) index = 0;
  Current = &CodepageTables[index];
}

const CodepageTable* CurrentCodepage() { return Current; }

void SelectTranslationCodepage() {
  int number = atoi(Texts[TX_TX_CODEPAGE]);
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

int IsCodepageLetter(int c) { return c != 0 && strchr(CodepageLetters, c) != nullptr; }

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

void BeginTextWalk(TextWalk* walk, const char* text, int codepage) {
  walk->text = text ? text : "";
  walk->at = 0;
  walk->callerCodepage = codepage;
  SelectCodepage(codepage);
}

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
    if (c == '^' && t[at + 1] != 0) {
      int next = t[at + 1];
      ++walk->at;
      if (next >= '0' && next <= '7') {
        item->kind = TI_COLOUR;
        item->colour = next - '0';
        return;
      }
      if (next == '8') {
        SelectCodepage(walk->callerCodepage);
        item->kind = TI_RESTORE;
        return;
      }
      c = TextEscape(next);
      if (c == 0) continue;   // a code-page switch
    }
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
  float width = -s * 0.65f / GLYPH_FULL_WIDTH;
  TextItem item;
  for (NextTextItem(&walk, &item); item.kind != TI_END; NextTextItem(&walk, &item)) {
    if (item.kind != TI_GLYPH) continue;
    const Glyph& g = Glyphs[item.entry->glyph];
    width += s * (g.advance + 0.65f) / GLYPH_FULL_WIDTH;
  }
  return width;
}
