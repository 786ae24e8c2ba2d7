// Two small tables of the settings, each in its own binary file ("QZAINM"):
// the 12 AI drivers (name, number plate, figure and three option bytes) in
// data\misc\drv.nam, and the 16 quick messages of the function keys in
// data\misc\fkeys.msg. Both are read once at start-up and written by the
// game options page.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int AI_NAME_COUNT = 12;
constexpr int QUICK_MESSAGE_COUNT = 16;
constexpr int QUICK_MESSAGE_BYTES = 64;
constexpr int AI_NAMES_VERSION = 246;
constexpr int QUICK_MESSAGES_VERSION = 248;

// 36 bytes, in memory and on disk the same.
struct AiNameEntry {
  char name[24];          // the last byte always 0
  char plate[8];
  uint8_t figure;         // 0 man, 1 woman: the skeleton of the driver figure
  uint8_t options[3];     // kept and stored unchanged
};
static_assert(sizeof(AiNameEntry) == 36);
static_assert(offsetof(AiNameEntry, plate) == 24);
static_assert(offsetof(AiNameEntry, figure) == 32);

extern AiNameEntry AiNameTable[AI_NAME_COUNT];
// The 16 quick messages (F1-F8, with Ctrl the second eight), each ending in 0.
extern char QuickMessages[QUICK_MESSAGE_COUNT][QUICK_MESSAGE_BYTES];
// The built-in texts of the quick messages.
extern const char* const BuiltInQuickMessages[QUICK_MESSAGE_COUNT];

// Reads drv.nam; a missing file or one older than version 246 gives the
// defaults. Entries the file does not hold keep their defaults.
void LoadAiNames(const char* path);
// Entry n (1-12) named "AI %d", its plate the same text.
void ResetAiNames();
// Writes the table (count 12) through a temporary file; a file that cannot
// be created writes nothing, silently. 1 when written.
int SaveAiNames(const char* path);
// Reads fkeys.msg over the built-in texts (version 247 and older hold 8).
void LoadQuickMessages(const char* path);
int SaveQuickMessages(const char* path);
