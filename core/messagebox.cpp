#include "core/messagebox.h"

#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "core/colours.h"

MessageBoxRequest PendingMessageBox;
MessageBoxOpenerFunction MessageBoxOpener = nullptr;

void ShowMessageBox(Page* page, const char* text) {
  if (!text) return;
  if (page && MessageBoxOpener && MessageBoxOpener(page, text)) return;
  PendingMessageBox.page = page;
  snprintf(PendingMessageBox.text, sizeof PendingMessageBox.text, "%s", text);
  // Without a box the text stands on the message lines, so the user sees it
  // in every run mode.
  AddMessage(text, &ColourPaleRed, -1);
}

void ShowMessageBox2(Page* page, const char* text, const char* argument) {
  char line[MESSAGE_BOX_SHOWN_BYTES];
  snprintf(line, sizeof line, "%s %s", text ? text : "", argument ? argument : "");
  ShowMessageBox(page, line);
}

void ShowMessageBoxParen(Page* page, const char* text, const char* argument) {
  char line[MESSAGE_BOX_SHOWN_BYTES];
  snprintf(line, sizeof line, "%s (%s)", text ? text : "", argument ? argument : "");
  ShowMessageBox(page, line);
}

