// The file selector: lists the files of a folder matching a pattern, sorted
// by name or newest first, 30 rows at a time, and calls its opener back with
// the chosen name. It can hold a second list (another pattern, title and
// callback) with a button to switch between the two.
#pragma once

#include "core/filelist.h"
#include "ui/pages.h"

// The chosen file: the opener, the name (without its extension unless the
// pattern ends in "*") and its index in the list.
typedef void (*FileSelectorCallback)(Page* owner, const char* name, int index);

constexpr int FILE_SELECTOR_ROWS = 30;

struct FileSelector : Page {
  int FirstRow;
  FileList List;
  char Title1[64], Title2[64];
  int MaxNameLength;     // names of this length or longer are refused
  int SortOrder;         // 0 by name, 1 newest first
  int ShowingList2;
  char Pattern1[64], Pattern2[64];
  char SwitchCaption[64];
  const char* Preselect; // may be null
  int* FlagsWord;        // remembers the list shown; may be null
  int BitMask;
  FileSelectorCallback Callback1, Callback2;

  // Lists the shown pattern again and selects the preselected name.
  void Rescan();
};

// Creates and scans the selector and gives it the focus; the opener makes it
// its child. List 2 is used when its callback is given.
FileSelector* OpenFileSelector(Page* owner, FileSelectorCallback callback1, const char* pattern1, const char* title1,
                               int maxNameLength, const char* preselect, FileSelectorCallback callback2,
                               const char* pattern2, const char* title2, int sortOrder, int* flagsWord,
                               int bitMask);
