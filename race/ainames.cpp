/*
 * Keeps the AI driver table and the quick messages in memory and moves them to and from their
 * files. Loading puts defaults in place where the file can't supply the entries, then copies in
 * complete entries one at a time, so a damaged file costs only its tail. Both saves share one
 * helper that replaces the old file only after the new one is completely written.
 */
#include "race/ainames.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/datafile.h"
#include "platform/files.h"
#include "ui/textentry.h"
#include "race/gamehooks.h"

AiNameEntry AiNameTable[AI_NAME_COUNT];
char QuickMessages[QUICK_MESSAGE_COUNT][QUICK_MESSAGE_BYTES];

const char* const BuiltInQuickMessages[QUICK_MESSAGE_COUNT] = {
    ":)", ":-)", "good pass", "good race", "hi", "", "", "/w pb",
    ":(", ":-O", "",          "",          "bye", "", "", "/w wr",
};

namespace {

constexpr const char* AI_NAMES_MAGIC = "QZAINM";

// Writes through a temporary file beside the path; a file that cannot be
// created writes nothing and says nothing.
template <typename Body>
int SaveQuietly(const char* path, int version, Body body) {
  std::string temporary = std::string(path) + ".tmp~";
  DataFile file;
  if (!file.Create(nullptr, temporary.c_str(), AI_NAMES_MAGIC, 0, version)) return 0;
  body(&file);
  // A failed write shows up at the latest in Close, before the replacement, so the previous file
  // survives and only the temporary one is deleted.
  if (!file.Close() || !SysReplaceFile(temporary.c_str(), path)) {
    SysDeleteFile(temporary.c_str());
    return 0;
  }
  return 1;
}

}  // namespace

void ResetAiNames() {
  memset(AiNameTable, 0, sizeof AiNameTable);
  for (int n = 0; n < AI_NAME_COUNT; ++n) {
    AiNameEntry& e = AiNameTable[n];
    snprintf(e.name, sizeof e.name, "AI %d", n + 1);
    // The longest text, "AI 12", needs 6 bytes with its end, so the 8 copied bytes hold it whole.
    memcpy(e.plate, e.name, sizeof e.plate);
  }
}

void LoadAiNames(const char* path) {
  // Comes first so that the early returns below leave a usable table.
  ResetAiNames();
  DataFile file;
  int headerByte = 0, version = 0;
  if (!file.Open(nullptr, path, AI_NAMES_MAGIC, &headerByte, &version, AI_NAMES_VERSION)) return;
  if (version < AI_NAMES_VERSION) return;
  int count = file.ReadByte();
  // Three filler bytes after the count, written as zeros by SaveAiNames.
  file.ReadByte();
  file.ReadByte();
  file.ReadByte();
  // Entries past the twelfth have no place in the table and are skipped.
  if (count > AI_NAME_COUNT) count = AI_NAME_COUNT;
  for (int n = 0; n < count; ++n) {
    // Read into a local entry first: one cut off halfway doesn't reach the table.
    AiNameEntry e;
    file.ReadText(e.name, sizeof e.name);
    file.ReadText(e.plate, sizeof e.plate);
    e.name[sizeof e.name - 1] = 0;
    // Any value other than 0 becomes 1.
    e.figure = file.ReadByte() ? 1 : 0;
    file.ReadBytes(e.options, sizeof e.options);
    if (file.overran) break;   // a file cut short keeps the defaults from here on
    AiNameTable[n] = e;
  }
}

int SaveAiNames(const char* path) {
  return SaveQuietly(path, AI_NAMES_VERSION, [](DataFile* file) {
    file->WriteByte(AI_NAME_COUNT);
    for (int i = 0; i < 3; ++i) file->WriteByte(0);
    for (const AiNameEntry& e : AiNameTable) {
      // Field by field, in the order LoadAiNames reads them: 24 + 8 + 1 + 3 = 36 bytes an entry.
      file->WriteBytes(e.name, sizeof e.name);
      file->WriteBytes(e.plate, sizeof e.plate);
      file->WriteByte(e.figure);
      file->WriteBytes(e.options, sizeof e.options);
    }
  });
}

void LoadQuickMessages(const char* path) {
  DataFile file;
  int headerByte = 0, version = 0;
  int open = file.Open(nullptr, path, AI_NAMES_MAGIC, &headerByte, &version, QUICK_MESSAGES_VERSION);
  // An older file fills only the first eight, so the built-in texts must be in place beforehand
  // for the rest. With a current file the table isn't reset: entries after a cut keep what they
  // held.
  if (!open || version < QUICK_MESSAGES_VERSION) {
    memset(QuickMessages, 0, sizeof QuickMessages);
    for (int n = 0; n < QUICK_MESSAGE_COUNT; ++n)
      snprintf(QuickMessages[n], QUICK_MESSAGE_BYTES, "%s", BuiltInQuickMessages[n]);
  }
  if (!open) return;
  int count = version < QUICK_MESSAGES_VERSION ? 8 : QUICK_MESSAGE_COUNT;
  for (int n = 0; n < count; ++n) {
    char text[QUICK_MESSAGE_BYTES];
    file.ReadText(text, QUICK_MESSAGE_BYTES);
    if (file.overran) break;
    // Ends the text even if all 64 bytes were used.
    text[QUICK_MESSAGE_BYTES - 1] = 0;
    memcpy(QuickMessages[n], text, QUICK_MESSAGE_BYTES);
  }
}

int SaveQuickMessages(const char* path) {
  return SaveQuietly(path, QUICK_MESSAGES_VERSION, [](DataFile* file) {
    for (const char* text : QuickMessages) file->WriteText(text, QUICK_MESSAGE_BYTES);
  });
}

namespace {

// Returns the table's own text, so later edits show without installing the hook again. The index
// isn't checked and must be 0 to 15.
const char* QuickMessageOf(int index) { return QuickMessages[index]; }

}  // namespace

// A function key pressed in a text entry puts its quick message in.
void InstallQuickMessageHooks() {
  QuickMessageText = QuickMessageOf;
}
