/*
 * Passes message-box texts to AddMessage in pale red; two-part texts are joined first and cut at
 * 255 characters.
 */
#include "race/popups.h"

#include <cstdio>

#include "race/messages.h"

int PopupOpen = 0;

void ShowMessageBox(Page* page, const char* text) {
  (void)page;
  AddMessage(text, &ColourPaleRed, -1);
}

void ShowMessageBox2(Page* page, const char* text, const char* argument) {
  char line[256];
  snprintf(line, sizeof line, "%s %s", text, argument);
  ShowMessageBox(page, line);
}
