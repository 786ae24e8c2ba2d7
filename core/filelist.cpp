/*
 * Builds and searches listings of files, each entry holding a display name and ready-made UTC time
 * and date texts. Scan drops the old list, counts the matching files that Accepts lets through,
 * allocates that many entries, then looks again and inserts each file at its place in the order.
 * Remove and Find work on the finished array. Init must come first on a new list, since Clear, and
 * so Scan, deletes whatever the entries pointer holds.
 */
#include "core/filelist.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "platform/files.h"

namespace {

const int MAX_NAME_WIDTH = 64;

// The time and date texts of a file time, in UTC.
void FormatWriteTime(uint64_t fileTime, FileListEntry* entry) {
  using namespace std::chrono;
  // A second has 10000000 units of 100 ns, and 11644473600 seconds lie between the starts of 1601
  // and 1970. The division drops the fraction of a second.
  int64_t unixSeconds = (int64_t)(fileTime / 10000000u) - 11644473600LL;
  sys_seconds when{seconds{unixSeconds}};
  sys_days day = floor<days>(when);
  year_month_day date{day};
  hh_mm_ss<seconds> clock{when - day};
  // 2005 becomes 5, which the format below pads to 05.
  int year = (int)date.year() % 100;
  if (year < 0) year += 100;
  snprintf(entry->timeText, sizeof entry->timeText, "%d:%d.%d", (int)clock.hours().count(),
           (int)clock.minutes().count(), (int)clock.seconds().count());
  snprintf(entry->dateText, sizeof entry->dateText, "%d/%d/%s%d", (int)(unsigned)date.day(),
           (int)(unsigned)date.month(), year < 10 ? "0" : "", year);
}

// The listed name of a found file: cut to the width, and without what
// follows its last dot unless extensions are kept.
void ListedName(char* out, const char* found, int width, bool keepExtension) {
  // Zeroing the full width supplies the terminator, since the loop writes at most width - 1
  // characters.
  memset(out, 0, (size_t)width);
  int n = 0;
  int lastDot = -1;
  for (; n < width - 1 && found[n]; ++n) {
    out[n] = found[n];
    if (found[n] == '.') lastDot = n;
  }
  if (!keepExtension && lastDot >= 0) memset(out + lastDot, 0, (size_t)(width - lastDot));
}

}  // namespace

int StartsWithNoCaseN(const char* text, const char* prefix) {
  size_t n = strlen(prefix);
  // A text shorter than the prefix fails at its terminator, so nothing beyond it is read.
  for (size_t i = 0; i < n; ++i)
    if (toupper((unsigned char)text[i]) != toupper((unsigned char)prefix[i])) return 0;
  return 1;
}

void FileList::Init() {
  entries = nullptr;
  count = 0;
  selected = -1;
  secondIndex = 0;
}

void FileList::Clear() {
  delete[] entries;
  Init();
}

void FileList::Free() { Clear(); }

int FileList::Accepts(const char* fileName, const char* excludedPrefix, int asciiOnly) const {
  if (excludedPrefix && StartsWithNoCaseN(fileName, excludedPrefix)) return 0;
  if (!asciiOnly) return 1;
  if (strcasecmp(fileName, "cestina.txt") == 0) return 0;
  for (int i = 0; i < nameWidth - 1 && fileName[i]; ++i)
    if ((unsigned char)fileName[i] >= 127) return 0;
  return 1;
}

void FileList::Scan(const char* pattern, int newOrder, int width, const char* excludedPrefix, int asciiOnly) {
  Clear();
  // Settled before the first pass because Accepts looks only at characters within this width; the
  // upper limit matches the name field of an entry.
  nameWidth = width < 1 ? 1 : (width > MAX_NAME_WIDTH ? MAX_NAME_WIDTH : width);
  selected = -1;

  std::vector<SysFoundFile> first = SysFindFiles(pattern);
  int wanted = 0;
  for (const SysFoundFile& f : first) wanted += Accepts(f.name.c_str(), excludedPrefix, asciiOnly);
  if (wanted == 0) return;

  // The second pass takes the files as they are now, at most as many as the
  // first pass counted.
  std::vector<SysFoundFile> found = SysFindFiles(pattern);
  if (found.empty()) return;
  entries = new FileListEntry[(size_t)wanted]();
  size_t patternLength = strlen(pattern);
  bool keepExtension = patternLength > 0 && pattern[patternLength - 1] == '*';
  int n = 0;
  for (const SysFoundFile& f : found) {
    if (n >= wanted) break;
    if (!Accepts(f.name.c_str(), excludedPrefix, asciiOnly)) continue;
    int at = 0;
    if (newOrder == FILE_ORDER_NAME) {
      while (at < n && strcasecmp(entries[at].name, f.name.c_str()) < 0) ++at;
    } else if (newOrder == FILE_ORDER_NEWEST) {
      while (at < n && entries[at].writeTime > f.writeTime) ++at;
    }
    // Entries from the insertion point on move up one place; n below wanted guarantees the room.
    // In newest order, with times 30 and 10 listed, a file of time 20 goes in at index 1.
    memmove(&entries[at + 1], &entries[at], (size_t)(n - at) * sizeof(FileListEntry));
    FileListEntry& entry = entries[at];
    memset(&entry, 0, sizeof entry);
    ListedName(entry.name, f.name.c_str(), nameWidth, keepExtension);
    entry.writeTime = f.writeTime;
    FormatWriteTime(f.writeTime, &entry);
    ++n;
  }
  count = n;
  order = newOrder;
  if (count == 0) Clear();
}

int FileList::Remove(const char* name) {
  for (int i = 0; i < count;) {
    if (strcasecmp(entries[i].name, name) == 0) {
      memmove(&entries[i], &entries[i + 1], (size_t)(count - i - 1) * sizeof(FileListEntry));
      --count;
    } else {
      // Advances only when nothing was removed: after a removal the next entry has slid into index
      // i and must be tested too.
      ++i;
    }
  }
  if (count == 0) {
    Clear();
    return 0;
  }
  return count;
}

int FileList::Find(const char* name) {
  char wanted[64];
  int n = 0;
  while (n < (int)sizeof wanted - 1 && name[n] && name[n] != '.') {
    wanted[n] = name[n];
    ++n;
  }
  wanted[n] = 0;
  // Reset first, so a failed search leaves -1; the returned count does not tell whether a match
  // was found.
  selected = -1;
  for (int i = 0; i < count; ++i)
    if (strcasecmp(entries[i].name, wanted) == 0) selected = i;
  return count;
}
