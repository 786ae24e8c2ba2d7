// Message boxes: any layer asks for one here; the interface draws the box
// and takes the answer. A request names the page that owns the box.
#pragma once

struct Page;

const int MESSAGE_BOX_TEXT_BYTES = 256;

struct MessageBoxRequest {
  Page* page;                          // owner of the box; may be null
  char text[MESSAGE_BOX_TEXT_BYTES];   // empty when no request waits
};

// The request waiting for the interface to open its box, if any.
extern MessageBoxRequest PendingMessageBox;

void ShowMessageBox(Page* page, const char* text);
// "%s %s": the text, a blank and the argument (usually a file name).
void ShowMessageBox2(Page* page, const char* text, const char* argument);
// Hands the waiting request to the caller and clears it; 0 when none waits.
int TakeMessageBoxRequest(MessageBoxRequest* request);
