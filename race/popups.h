// Popups: the shared message box, yes/no box and text entry.
#pragma once

struct Page;

void ShowMessageBox(Page* page, const char* text);
void ShowMessageBox2(Page* page, const char* text, const char* argument);

// A modal popup is open.
extern int PopupOpen;
