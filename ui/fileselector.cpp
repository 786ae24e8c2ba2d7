/*
 * Lets the user pick a file name and hands it to the page that opened the selector.
 * OpenFileSelector stores the settings and scans; after that SelectorStep adds the buttons again
 * on each drawn frame, and clicks arrive in SelectorButton or ChooseRow. These change the page's
 * fields or close it, and the next step shows the result or frees the page.
 */
#include "ui/fileselector.h"

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/messages.h"
#include "core/texts.h"
#include "core/window.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"

namespace {

constexpr int MAX_SCAN_WIDTH = 64;

void Copy64(char* to, const char* text) { snprintf(to, 64, "%s", text ? text : ""); }

// The buttons other than the rows, by value: 0 back, 1 and 2 the sort
// orders, 3 the other list.
void SelectorButton(Page* page, int, int value) {
  FileSelector* s = static_cast<FileSelector*>(page);
  switch (value) {
    case 0:
      page->Close();
      break;
    case 1:
    case 2:
      s->SortOrder = value == 1 ? FILE_ORDER_NAME : FILE_ORDER_NEWEST;
      s->Rescan();
      break;
    case 3:
      // The other list may be shorter, so it starts from its top row.
      s->FirstRow = 0;
      s->ShowingList2 = !s->ShowingList2;
      // Flipping the bit keeps the opener's word in step with ShowingList2, which was read from
      // the same bit at opening.
      if (s->FlagsWord) *s->FlagsWord ^= s->BitMask;
      s->Rescan();
      break;
    default:
      break;
  }
}

void ChooseRow(Page* page, int, int index) {
  FileSelector* s = static_cast<FileSelector*>(page);
  if (index < 0 || index >= s->List.count) return;
  char name[64];
  // The callback gets this local copy, which ends with the call, so a callback that keeps the name
  // must copy it.
  Copy64(name, s->List.entries[index].name);
  if ((int)strlen(name) >= s->MaxNameLength) {
    AddErrorMessage(Texts[TX_3A_NAMELONG]);
    return;
  }
  FileSelectorCallback callback = s->ShowingList2 ? s->Callback2 : s->Callback1;
  Page* owner = s->Owner;
  if (callback) callback(owner, name, index);
  if (owner && owner->Child != page) {
    AddErrorMessage("Selector : BAD : parent changed sub process");
    // The page the callback opened keeps the focus it was given.
    page->IsOpen = 0;
    return;
  }
  page->Close();
}

Page* SelectorStep(Page* page) {
  FileSelector* s = static_cast<FileSelector*>(page);
  if (!page->IsOpen) {
    // The page deletes itself, so the caller must go on with the returned null and not with its
    // old pointer.
    s->List.Free();
    delete s;
    return nullptr;
  }
  page->StepChild();
  if (page->Child || SkipDrawing) return page;

  ScreenTitle(s->ShowingList2 ? s->Title2 : s->Title1, 0, 0.15f, 0);
  if (s->Callback2) {
    // The caption is kept in the page because the button holds only a pointer to it and is drawn
    // after this step has returned.
    snprintf(s->SwitchCaption, sizeof s->SwitchCaption, "%s %s", "\x9B", s->ShowingList2 ? s->Title1 : s->Title2);
    LabelRow(page, s->SwitchCaption, -0.72f, 3, SelectorButton);
  }
  int count = s->List.count;
  float rowEnd = 0.95f;
  int last = count - FILE_SELECTOR_ROWS;
  // The order of the two limits matters: with 10 files last is -20, and the second test brings the
  // row back to 0. With 45 files the first row stops at 15.
  if (s->FirstRow > last) s->FirstRow = last;
  if (s->FirstRow < 0) s->FirstRow = 0;
  if (count > FILE_SELECTOR_ROWS) {
    ScrollBar(page, 0.2f, 0.92f, -0.85f, 0.95f, 0.95f, &s->FirstRow, FILE_SELECTOR_ROWS, count);
    rowEnd = 0.92f;
  }
  for (int r = 0; r < FILE_SELECTOR_ROWS && s->FirstRow + r < count; r++) {
    int i = s->FirstRow + r;
    const FileListEntry& e = s->List.entries[i];
    const Colour* colour = i == s->List.selected ? &InterfaceColours.TextSelected : &InterfaceColours.TextUnselected;
    float y = -0.85f + 0.06f * (float)r;
    // The list index travels as the button's value and comes back as ChooseRow's index; the date
    // beside it has no owner, so it is display only.
    AddButtonCodepage0(page, 0.2f, y, 0.75f, y + 0.06f, i, e.name, 0, 0, BT_TEXT, colour, ChooseRow);
    AddButtonCodepage0(nullptr, 0.75f, y, rowEnd, y + 0.06f, 0, e.dateText, 0, 0, BT_TEXT, colour, nullptr);
  }
  const Colour* on = &InterfaceColours.TextSelected;
  const Colour* off = &InterfaceColours.TextUnselected;
  AddButton(page, 0.2f, -0.95f, 0.75f, -0.89f, 1, Texts[TX_3A_NAMESORT], 0, 0, BT_TEXT,
            s->SortOrder == FILE_ORDER_NAME ? on : off, SelectorButton);
  AddButton(page, 0.75f, -0.95f, 0.95f, -0.89f, 2, Texts[TX_3A_DATESORT], 0, 0, BT_TEXT,
            s->SortOrder == FILE_ORDER_NEWEST ? on : off, SelectorButton);
  BackButton(page, 0, SelectorButton, nullptr);
  return page;
}

}  // namespace

void FileSelector::Rescan() {
  // The names are listed one character wider than the longest accepted, so
  // that a longer name is seen as too long rather than cut to another name.
  int width = MaxNameLength + 1;
  if (width > MAX_SCAN_WIDTH) width = MAX_SCAN_WIDTH;
  List.Scan(ShowingList2 ? Pattern2 : Pattern1, SortOrder, width, nullptr, 0);
  // The selection is looked up again after each scan, as a new order or pattern moves the entries.
  if (Preselect) List.Find(Preselect);
}

FileSelector* OpenFileSelector(Page* owner, FileSelectorCallback callback1, const char* pattern1, const char* title1,
                               int maxNameLength, const char* preselect, FileSelectorCallback callback2,
                               const char* pattern2, const char* title2, int sortOrder, int* flagsWord,
                               int bitMask) {
  FileSelector* s = new FileSelector();
  s->Init(owner, SelectorStep, Page::DefaultKey, nullptr, 1);
  s->List.Init();
  s->List.order = sortOrder;
  s->List.nameWidth = 1;
  s->Callback1 = callback1;
  Copy64(s->Pattern1, pattern1);
  Copy64(s->Title1, title1);
  s->MaxNameLength = maxNameLength;
  // Only the pointer is kept, unlike the titles and patterns, so the text must outlive the
  // selector.
  s->Preselect = preselect;
  s->Callback2 = callback2;
  if (callback2) {
    Copy64(s->Pattern2, pattern2);
    Copy64(s->Title2, title2);
  }
  s->SortOrder = sortOrder;
  s->FlagsWord = flagsWord;
  s->BitMask = bitMask;
  // With a mask of 4, a word of 6 opens list 2, and switching then leaves 2 in the word. Without a
  // second callback the word is ignored.
  if (flagsWord && callback2) s->ShowingList2 = (*flagsWord & bitMask) != 0;
  // The scan reads the patterns, order, name length, preselection and shown list, so it comes
  // after all of them are set.
  s->Rescan();
  SetInputFocus(s);
  return s;
}
