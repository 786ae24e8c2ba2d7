// The four modal popups every screen uses: a message box, a one-line text
// entry, a yes/no question and a choice list. Each is a page held in one
// static record of its kind, opened as the child of the page that asks, given
// the input focus and drawn as a grey panel in the middle of the screen.
// Answers reach the opener through the callback given at opening.
#pragma once
#include <cstdint>

#include "core/messagebox.h"
#include "ui/pages.h"
#include "ui/textentry.h"

// A modal popup is open (the popup opened last).
extern int PopupOpen;

// The answer of a text entry: the page that asked, the typed text and the
// asker's tag.
typedef void (*TextEntryCallback)(Page* page, const char* text, int tag);
// "yes": the page and the two words given at opening.
typedef void (*YesNoCallback)(Page* page, intptr_t first, intptr_t second);
// A chosen item: the page, the word given at opening and the item's index.
typedef void (*ChoiceCallback)(Page* page, intptr_t word, int index);

constexpr int TEXT_ENTRY_LIMIT = 96;
constexpr int POPUP_TEXT_BYTES = 128;
// The text entry's field behind the edited line: opaque black.
constexpr uint32_t TEXT_ENTRY_FIELD_ARGB = 0xFF000000u;

struct MessagePopupRecord : Page {
  char Text[POPUP_TEXT_BYTES];
  const char* SecondText;   // may be null
};

struct TextEntryPopupRecord : Page {
  int Tag;
  char Title[POPUP_TEXT_BYTES];
  TextEntry Entry;
  TextEntryCallback Callback;
  // The typed character of the key-down that opened the entry, which arrives
  // right after it: dropped once, until the next frame (0 none).
  int DropChar;
};

struct YesNoPopupRecord : Page {
  YesNoCallback Callback;
  char Question[POPUP_TEXT_BYTES];
  char SecondText[POPUP_TEXT_BYTES];   // empty for none
  intptr_t FirstWord, SecondWord;
};

// The items are references to texts (pointers to text pointers), so that
// translated texts follow the language.
struct ChoicePopupRecord : Page {
  ChoiceCallback Callback;
  char Title[POPUP_TEXT_BYTES];
  const char* const* const* Items;
  int ItemCount;
  intptr_t Word;
};

extern MessagePopupRecord MessagePopup;
extern TextEntryPopupRecord TextEntryPopup;
extern YesNoPopupRecord YesNoPopup;
extern ChoicePopupRecord ChoicePopup;

// Makes message boxes asked for through core/messagebox.h open as popups.
void InstallPopups();

// The message box as the page's child (the text cut to 127 characters).
void ShowMessageBoxWith(Page* page, const char* text, const char* secondText);
// The text entry as the page's child: at most maximum characters (up to 96),
// the initial text (null for none) with its first prefixLength characters
// fixed, mode 0 plain, 1 name, 2 hidden. A title of 128 characters or more
// shows empty.
void ShowTextEntryBox(Page* page, TextEntryCallback callback, const char* title, int maximum, int tag,
                      const char* initial, int prefixLength, int mode);
void ShowYesNoBox(Page* page, YesNoCallback callback, const char* question, const char* secondText,
                  intptr_t firstWord, intptr_t secondWord);
void ShowChoiceBox(Page* page, ChoiceCallback callback, const char* title, const char* const* const* items,
                   int itemCount, intptr_t word);
// The typed line ("Enter message", 96 characters, the initial text fixed),
// at most once in 500 ms.
void AskTextLine(Page* page, const char* initial);
// What runs the typed line (set by the game's typed commands; while it is
// null the line is not asked for).
extern TextEntryCallback TypedLineRunner;
// The entry was just opened by a key-down whose typed character c (either
// case) follows it: that character is not typed into the line.
void DropOpeningChar(int c);

// The records' step and input functions (tests drive them directly too).
Page* MessagePopupStep(Page* page);
int MessagePopupInput(Page* page, int kind, void* data);
Page* TextEntryPopupStep(Page* page);
int TextEntryPopupInput(Page* page, int kind, void* data);
Page* YesNoPopupStep(Page* page);
int YesNoPopupInput(Page* page, int kind, void* data);
Page* ChoicePopupStep(Page* page);
int ChoicePopupInput(Page* page, int kind, void* data);
