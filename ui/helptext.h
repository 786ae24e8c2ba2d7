// Help pages: one section of the help file of the chosen language (falling
// back to the English data\language\help.txt key by key), found by its key
// and shown as up to 20 lines over a dark box with a title and an OK button.
#pragma once
#include <cstdio>

#include "ui/pages.h"
#include "ui/textpage.h"

struct HelpPage : Page {
  int KeepOpen;          // no OK button, keys ignored: the owner closes it
  const char* Title;
  TextPage Text;
};

// Creates the page (the caller makes it its child); the focus goes to it.
HelpPage* OpenHelpText(Page* owner, const char* title, const char* key, int keepOpen);
// Reads on to the next backslash followed by the key's characters: 1 with
// the file after the key, 0 at the file's end. A key that is the start of a
// longer key matches that longer key too; an empty key matches any backslash.
int SeekHelpKey(FILE* file, const char* key);
