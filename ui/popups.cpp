#include "ui/popups.h"

#include <cstdio>
#include <cstring>

#include "core/texts.h"
#include "core/window.h"
#include "race/typedcommands.h"

int PopupOpen = 0;
TextEntryRequest PendingTextEntry;

namespace {
void RunTypedLine(Page*, const char* text, int) { RunTextCommand(text); }

// The text field being edited, for the entry's answer.
void StoreTextField(Page*, const char* text, int) {
  if (!PendingTextEntry.buffer || PendingTextEntry.maximum <= 0) return;
  snprintf(PendingTextEntry.buffer, (size_t)PendingTextEntry.maximum, "%s", text ? text : "");
}
}  // namespace

void ShowTextEntryBox(Page* page, TextEntryCallback callback, const char* title, int maximum, int tag,
                      const char* initial, int prefixLength, int mode) {
  TextEntryRequest& r = PendingTextEntry;
  memset(&r, 0, sizeof r);
  r.page = page;
  r.callback = callback;
  snprintf(r.title, sizeof r.title, "%s", title ? title : "");
  r.maximum = maximum < 0 ? 0 : maximum > TEXT_ENTRY_LIMIT ? TEXT_ENTRY_LIMIT : maximum;
  r.tag = tag;
  snprintf(r.initial, sizeof r.initial, "%s", initial ? initial : "");
  r.prefixLength = prefixLength;
  r.mode = mode;
  r.open = 1;
}

void AskTextLine(Page* page, const char* initial) {
  if (!ActionAllowed()) return;
  ShowTextEntryBox(page, RunTypedLine, Texts[TX_3A_ENTERMSG], TEXT_ENTRY_LIMIT, 0, initial,
                   initial ? (int)strlen(initial) : 0, 0);
}

void OpenTextFieldEntry(Page* page, int size, char* buffer, const char* title, int mode) {
  ShowTextEntryBox(page, StoreTextField, title, size, size, buffer, 0, mode);
  PendingTextEntry.buffer = buffer;
  PendingTextEntry.maximum = size;
}
