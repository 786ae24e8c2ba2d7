// Message boxes: any layer asks for one here. Once the interface has
// installed its opener, a box asked for on behalf of a page opens at once as
// that page's child; until then (and for requests without a page) the request
// waits here and its text also stands on the message lines.
#pragma once

struct Page;

const int MESSAGE_BOX_TEXT_BYTES = 256;
// A box holds at most 127 characters.
const int MESSAGE_BOX_SHOWN_BYTES = 128;

struct MessageBoxRequest {
  Page* page;                          // owner of the box; may be null
  char text[MESSAGE_BOX_TEXT_BYTES];   // empty when no request waits
};

// The request waiting for the interface to open its box, if any.
extern MessageBoxRequest PendingMessageBox;

// Opens the box as the page's child; 1 when it did.
typedef int (*MessageBoxOpenerFunction)(Page* page, const char* text);
extern MessageBoxOpenerFunction MessageBoxOpener;

void ShowMessageBox(Page* page, const char* text);
// "%s %s": the text, a blank and the argument (usually a file name), cut to
// 127 characters.
void ShowMessageBox2(Page* page, const char* text, const char* argument);
// "%s (%s)", cut to 127 characters.
void ShowMessageBoxParen(Page* page, const char* text, const char* argument);
// Hands the waiting request to the caller and clears it; 0 when none waits.
int TakeMessageBoxRequest(MessageBoxRequest* request);
