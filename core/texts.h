// Translated texts: every user-visible text is an entry of one table with an
// 11-character key, a maximum length (counting the terminating zero) and its
// English default. Code reads Texts[n] each time it needs a text.
#pragma once

// Text numbers: TX_ and the key in capitals.
enum TextNumber {
  TX_TX_CODEPAGE,
  TX_TX_LANGNAME,
  TX_3A_CNOCOLON,
  TX_3A_HDRCHECK,
  TX_3A_LATERVFL,
  TX_3A_IDLENGTH,
  TX_3A_CNCREATE,
  TX_3A_CLIPWNDO,
  TX_3A_CLIPFLSC,
  TX_3A_WINDOTXT,
  TX_3A_FULLSTXT,
  TX_3A_HTLPINVL,
  TX_3A_HLI_GRND,
  TX_3A_HLI_WALL,
  TX_3A_HLI_OBJE,
  TX_3A_CORRUPTF,
  TEXT_COUNT
};

struct TranslationEntry {
  const char* key;
  int maxLength;
  const char* english;
};

extern const TranslationEntry TranslationTable[TEXT_COUNT];
extern const char* Texts[TEXT_COUNT];

struct LanguageId {
  int id;
  const char* name;
};
extern const LanguageId LanguageIdTable[15];

void ResetTranslations();
void LoadLanguageFile(const char* name);
void FreeLanguageFile();
void WriteEnglishFile();
