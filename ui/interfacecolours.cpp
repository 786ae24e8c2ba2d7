/*
 * Holds the interface's colours and opacities in one global record and moves them to and from a
 * text file. Reading sets every default first, then lets each key found in the file replace its
 * own value, so a missing file or key leaves a usable look. Key numbers tie the parts together:
 * the same index selects the key's text and, through OpacityOf or ColourOf, the field behind it.
 * The alpha words are derived from the opacities and must be recomputed after these change.
 */
#include "ui/interfacecolours.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "platform/files.h"

InterfaceColoursRecord InterfaceColours;
uint32_t ButtonAlphaWord = 0, BigAlphaWord = 0;

// OpacityOf and ColourOf select by position in this list, so a key moved or inserted here must
// move there too. The trailing blank also separates key and value when written.
const char* const InterfaceColourKeys[INTERFACE_COLOUR_KEYS] = {
    "Big Opacity ",     "Big Col ",          "Button Opacity ",   "Button Col ",  "Title Grey ",
    "Big Text ",        "Text Unselected ",  "Text Selected ",    "Text Unavailable ",
    "Text String ",     "Button Green ",     "Button Red ",       "Button Alt "};

namespace {

const char* const FILE_NAME = "interface_cfg.txt";

// The value behind each key, in key order: an opacity or a colour.
float* OpacityOf(int key) {
  if (key == 0) return &InterfaceColours.BigOpacity;
  if (key == 2) return &InterfaceColours.ButtonOpacity;
  return nullptr;
}

// Null for the opacity keys 0 and 2, so callers try OpacityOf first.
Colour* ColourOf(int key) {
  InterfaceColoursRecord& c = InterfaceColours;
  Colour* colours[INTERFACE_COLOUR_KEYS] = {nullptr,        &c.BigCol,         nullptr,           &c.ButtonCol,
                                            &c.TitleGrey,   &c.BigText,        &c.TextUnselected, &c.TextSelected,
                                            &c.TextUnavailable, &c.TextString, &c.ButtonGreen,    &c.ButtonRed,
                                            &c.ButtonAlt};
  return colours[key];
}

// A component keeps its byte when it lies in 0..255; beyond, it is held at
// the nearer end rather than wrapping to an unrelated shade.
uint8_t ClampComponent(int v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

// An opacity of 0.4 gives 102, hence 0x66000000; the opacity must lie in 0..1 for the result to
// fit the top byte.
uint32_t AlphaWord(float opacity) { return (uint32_t)std::lround(opacity * 255.0f) << 24; }

}  // namespace

// Leaves the alpha words as they were; UpdateInterfaceAlphaWords has to follow.
void SetInterfaceColourDefaults() {
  InterfaceColoursRecord& c = InterfaceColours;
  c.BigOpacity = 0.3f;
  SetColour(&c.BigCol, 5, 0, 0);
  c.ButtonOpacity = 0.4f;
  SetColour(&c.ButtonCol, 200, 200, 200);
  SetColour(&c.TitleGrey, 218, 255, 87);
  SetColour(&c.BigText, 186, 200, 204);
  SetColour(&c.TextUnselected, 0, 0, 0);
  SetColour(&c.TextSelected, 255, 255, 255);
  // Light enough to stand on a dark box at 4.5 : 1 or more: no box makes
  // a middle grey read.
  SetColour(&c.TextUnavailable, 140, 140, 136);
  SetColour(&c.TextString, 48, 166, 236);
  SetColour(&c.ButtonGreen, 117, 179, 77);
  SetColour(&c.ButtonRed, 210, 98, 32);
  SetColour(&c.ButtonAlt, 180, 180, 30);
}

void UpdateInterfaceAlphaWords() {
  ButtonAlphaWord = AlphaWord(InterfaceColours.ButtonOpacity);
  BigAlphaWord = AlphaWord(InterfaceColours.BigOpacity);
}

void ReadInterfaceColours() {
  SetInterfaceColourDefaults();
  FILE* file = SysOpenFile(FILE_NAME, "r");
  if (file) {
    // The file is free text: a key counts wherever it stands, matched
    // against the last 64 characters read.
    char recent[64];
    int held = 0;
    int c;
    while ((c = fgetc(file)) != EOF) {
      // A full window drops its oldest character, so the newest always ends the text that the keys
      // are compared with.
      if (held == (int)sizeof recent) {
        memmove(recent, recent + 1, sizeof recent - 1);
        --held;
      }
      recent[held++] = (char)c;
      for (int key = 0; key < INTERFACE_COLOUR_KEYS; ++key) {
        int n = (int)strlen(InterfaceColourKeys[key]);
        // The key must match the tail of the window; the length test keeps the comparison from
        // starting before the buffer.
        if (n > held || memcmp(recent + held - n, InterfaceColourKeys[key], (size_t)n) != 0) continue;
        if (float* opacity = OpacityOf(key)) {
          ReadConfigFloat(file, opacity, 0.0f, 1.0f);
        } else {
          int r, g, b;
          // Scanning continues straight after the key's blank. Fewer than three numbers leave the
          // colour unchanged; "300 -5 20" is stored as 255, 0, 20.
          if (fscanf(file, "%d %d %d", &r, &g, &b) == 3)
            SetColour(ColourOf(key), ClampComponent(r), ClampComponent(g), ClampComponent(b));
        }
        break;
      }
    }
    fclose(file);
  }
  UpdateInterfaceAlphaWords();
}

int WriteInterfaceColours() {
  char temporary[64];
  snprintf(temporary, sizeof temporary, "%s.tmp", FILE_NAME);
  FILE* file = SysOpenFile(temporary, "w");
  if (!file) return 0;
  for (int key = 0; key < INTERFACE_COLOUR_KEYS; ++key) {
    fputs(InterfaceColourKeys[key], file);
    if (const float* opacity = OpacityOf(key)) {
      fprintf(file, "%.2f\n", *opacity);
    } else {
      const Colour* colour = ColourOf(key);
      fprintf(file, "%d %d %d\n", colour->r, colour->g, colour->b);
    }
  }
  // Flushing before the close brings buffered write errors to light while the temporary file can
  // still be discarded; only a fully written one goes on to replace the real file.
  bool written = fflush(file) == 0 && !ferror(file);
  fclose(file);
  if (!written || !SysReplaceFile(temporary, FILE_NAME)) {
    SysDeleteFile(temporary);
    return 0;
  }
  return 1;
}

