// Translated texts: every user-visible text is an entry of one table with an
// 11-character key, a maximum length (counting the terminating zero) and its
// English default. Code reads Texts[n] each time it needs a text and keeps no
// copy across a language change: a language file replaces the wordings.
#pragma once

// Text numbers: TX_ and the key in capitals.
enum TextNumber {
#define TEXT(name, key, maxLength, english) name,
#include "core/texttable.def"
#undef TEXT
  TEXT_COUNT
};
static_assert(TEXT_COUNT == 1349, "the table holds every user-visible text");

struct TranslationEntry {
  const char* key;     // 11 characters
  int maxLength;       // counts the terminating zero
  const char* english;
};

extern const TranslationEntry TranslationTable[TEXT_COUNT];
// The current wording of each text: its English default or a line of the
// loaded language file.
extern const char* Texts[TEXT_COUNT];
// The code-page table of the translated texts.
extern int TextCodepage;

// Windows primary language identifiers and the language files they choose.
struct LanguageId {
  int id;
  const char* name;
};
extern const LanguageId LanguageIdTable[15];

// Known messages cross the network as their English text; each receiver
// shows its own wording. Numbers 0..52, some unused.
constexpr int NUM_KNOWN_MESSAGE_NUMBERS = 53;
struct KnownMessage {
  int number;
  TextNumber text;
};
extern const KnownMessage KnownMessages[44];

// Frees the language file and points every text at its English default.
void ResetTranslations();
// Reads data\language\<name>.txt over the current texts (callers reset
// first). A wording too long for its entry, or whose printf conversions
// differ from the English ones, is refused with a message and the entry keeps
// its wording.
void LoadLanguageFile(const char* name);
void FreeLanguageFile();
// Resets the texts, then loads the named language (none for "English") and
// stores the name as the translation setting.
void SetLanguage(const char* name);
// Writes data\language\English.txt from the built-in table, a template for
// translators.
void WriteEnglishFile();
// The English text and the current wording of known message n ("" for
// numbers that are not used).
const char* KnownMessageEnglish(int n);
const char* KnownMessageText(int n);
// The current wording of the first known message whose English text equals
// the text exactly; otherwise the text itself.
const char* TranslateKnownMessage(const char* text);
const char* TranslateReceivedText(const char* text);
// 1 when a wording may stand in for the English one as a printf format: its
// conversions are the first ones of the English text, in the same order
// (none at all is fine; "%%" is no conversion).
int LeadingConversions(const char* english, const char* wording);
