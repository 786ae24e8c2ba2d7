// The "Ban Editor" page: the user-name bans of the ban table, how long each
// has left, and buttons that shorten, lengthen or remove a ban or add one by
// user name. Address bans are kept and checked elsewhere and not shown here.
#pragma once
#include <cstdint>

#include "ui/pages.h"

const int BAN_EDITOR_ROWS = 44;        // bans a page: two columns of 22
const int BAN_EDITOR_COLUMN_ROWS = 22;

struct BanEditorPage : Page {
  int first;                              // index of the first ban shown: 0, 44, 88
  char times[BAN_EDITOR_ROWS][24];        // the remaining-time texts of the page
};

// Creates the page for the owner to make its child, with the input focus.
Page* OpenBanEditor(Page* owner);
Page* BanEditorFrame(Page* page);
// Escape, Q and X close; mouse events work the Buttons; other keys do nothing.
int BanEditorKey(Page* page, int kind, void* data);

// The remaining time of a name ban at the file time now: "%d:%.2d",
// "1 day %d:%.2d" or "%d days %d:%.2d" (days at most 999; 0:00 once ended).
void BanTimeLeftText(uint64_t banTime, uint32_t hours, uint64_t now, char* out, int size);

// The Buttons' actions (value: the ban's index).
void BanShorterButton(Page* page, int a, int index);
void BanLongerButton(Page* page, int a, int index);
void BanDeleteButton(Page* page, int a, int index);
