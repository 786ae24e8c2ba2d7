// Popups: the shared message box, yes/no box and text entry. Message-box
// requests come from core/messagebox.h.
#pragma once

#include "core/messagebox.h"

struct Page;

// A modal popup is open.
extern int PopupOpen;

// The answer of a text entry: the page that asked, the typed text and the
// asker's tag.
typedef void (*TextEntryCallback)(Page* page, const char* text, int tag);

constexpr int TEXT_ENTRY_LIMIT = 96;

// The text entry asked for last. Until the popup itself is drawn the request
// is kept here, and whoever answers it calls the callback with the text.
struct TextEntryRequest {
  Page* page;
  TextEntryCallback callback;
  char title[128];
  int maximum;       // characters, at most 96
  int tag;
  char initial[TEXT_ENTRY_LIMIT + 1];
  int prefixLength;  // the initial characters that cannot be erased
  int mode;          // 0 plain, 1 name, 2 hidden
  char* buffer;      // a text field's buffer (OpenTextFieldEntry), else null
  int open;          // set by every request
};
extern TextEntryRequest PendingTextEntry;

// Asks for a line of text on behalf of the page.
void ShowTextEntryBox(Page* page, TextEntryCallback callback, const char* title, int maximum, int tag,
                      const char* initial, int prefixLength, int mode);
// The typed line ("Enter message", 96 characters, the initial text fixed),
// at most once in 500 ms.
void AskTextLine(Page* page, const char* initial);
// Edits a text field's buffer of the given size (mode 0, or 2 hidden).
void OpenTextFieldEntry(Page* page, int size, char* buffer, const char* title, int mode);
