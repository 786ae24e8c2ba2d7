// The interface colours: eleven named colours and two opacities that the
// button drawing, the screens and the popups take their look from, kept in
// interface_cfg.txt in the working folder.
#pragma once
#include <cstdint>

#include "core/colours.h"

struct InterfaceColoursRecord {
  float BigOpacity;      // of big boxes, 0..1
  Colour BigCol;         // box behind Buttons in the "Big Text" colour and behind labels over the 3D view
  float ButtonOpacity;   // of ordinary boxes, 0..1
  Colour ButtonCol;      // box of ordinary Buttons
  Colour TitleGrey;      // title text
  Colour BigText;        // label rows, slider controls and thumbs
  Colour TextUnselected; // ordinary Button and label text; scroll thumbs
  Colour TextSelected;   // the chosen entry of a choice row
  Colour TextUnavailable;
  Colour TextString;     // editable text fields
  Colour ButtonGreen;    // OK, go and yes
  Colour ButtonRed;      // back, cancel and no
  Colour ButtonAlt;
};
extern InterfaceColoursRecord InterfaceColours;

// round(opacity x 255) in the top byte, the rest 0; derived after every read
// or edit.
extern uint32_t ButtonAlphaWord, BigAlphaWord;

// The file's keys in the order written, each with its trailing blank.
constexpr int INTERFACE_COLOUR_KEYS = 13;
extern const char* const InterfaceColourKeys[INTERFACE_COLOUR_KEYS];

void SetInterfaceColourDefaults();
// Recomputes the two alpha words from the opacities.
void UpdateInterfaceAlphaWords();
// Defaults, then interface_cfg.txt where it exists, then the alpha words.
void ReadInterfaceColours();
// Writes the whole file (through a temporary file); 0 when it cannot.
int WriteInterfaceColours();
