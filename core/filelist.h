// File lists: the sorted listing of the files of one folder that match a
// pattern, with each file's last-write date and time ready for display. The
// selection screens keep one, scan it when they open or refresh, and free it
// when they close.
#pragma once
#include <cstdint>

struct FileListEntry {
  char name[64];       // cut to the list's name width; without its extension
                       // unless the pattern ends in '*'
  char timeText[16];   // "%d:%d.%d": hour, minute, second (UTC)
  char dateText[16];   // "%d/%d/%s%d": day, month, two-digit year (UTC)
  uint64_t writeTime;  // file time: 100 ns units since 1601, UTC
};

enum FileListOrders {
  FILE_ORDER_NAME = 0,
  FILE_ORDER_NEWEST = 1,
};

struct FileList {
  int order;         // the order of the last scan: 0 by name, 1 newest first
  int selected;      // the selected entry, -1 none
  int secondIndex;   // kept for the owning screen
  int count;
  int nameWidth;     // room for each name with its terminating zero, 1..64
  FileListEntry* entries;   // count entries; null when empty

  // An empty list; the order and name width are left as they are.
  void Init();
  // Frees the entries and resets as Init does.
  void Clear();
  void Free();
  // Rebuilds the list from the files matching the pattern (a data path with
  // wildcards), in the order given. Names beginning with the excluded prefix
  // (without case) are left out; with asciiOnly so are "cestina.txt" and
  // names with a character of 127 or above within the name width.
  void Scan(const char* pattern, int order, int nameWidth, const char* excludedPrefix, int asciiOnly);
  // Whether a found file enters the list (uses the name width).
  int Accepts(const char* fileName, const char* excludedPrefix, int asciiOnly) const;
  // Removes every entry of that name (without case); the entries left.
  int Remove(const char* name);
  // Selects the last entry whose name equals the name without its extension
  // (without case), -1 when none; returns the count.
  int Find(const char* name);
};

// 1 when the text begins with the prefix, comparing upper-case forms for as
// many characters as the prefix has; an empty prefix always matches.
int StartsWithNoCaseN(const char* text, const char* prefix);
