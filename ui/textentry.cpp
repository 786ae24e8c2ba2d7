/*
 * Edits one line of text in a fixed, zero-terminated buffer with a caret and a prefix that the
 * editing keys leave alone. Reset must come first, as it sets the limit, mode and prefix the other
 * methods rely on. Key turns codes into caret moves, deletions, history recall and clipboard work;
 * typed characters, pastes and quick messages all pass through InsertChar, which asks Room how
 * long the line may get. Trim finishes an accepted line: it strips blanks and adds the code-page
 * mark that Room kept space for.
 */
#include "ui/textentry.h"

#include <cstring>

#include "audio/sound.h"
#include "core/colourtext.h"
#include "core/messages.h"
#include "core/window.h"
#include "graphics/text.h"
#include "platform/window.h"

namespace {

// Indexed by code page: 0 gives L, 1 gives E. CodepageLetter falls back to L outside 0 to 6.
const char CodepageLetters[] = "LETBJCG";

char CodepageLetter(int codepage) { return codepage >= 0 && codepage < 7 ? CodepageLetters[codepage] : 'L'; }

// Each test runs only if the one before it matched, so a short text is not read past its
// terminator.
bool IsEmoteLine(const char* t) {
  return t[0] == '/' && (t[1] == 'm' || t[1] == 'M') && (t[2] == 'e' || t[2] == 'E') && t[3] == ' ';
}

// A text put into the entry keeps its code-page-0 meaning in the input code page.
void Normalise(char* text, int limit) {
  if (text[0] == '/') return;
  // The mark of the current input code page is implied while editing, so it is taken off here;
  // Trim applies the marking again at the end.
  if (text[0] == '^' && text[1] == CodepageLetter(InputCodepage)) {
    memmove(text, text + 2, strlen(text + 2) + 1);
    return;
  }
  if (!NeedsCodePagePrefix(text, InputCodepage)) return;
  // Two characters for the mark and one for the terminator: with limit 8, five characters of text
  // are kept.
  int keep = limit - 3;
  if (keep < 0) keep = 0;
  if ((int)strlen(text) > keep) text[keep] = 0;
  memmove(text + 2, text, strlen(text) + 1);
  text[0] = '^';
  text[1] = 'L';
}

// The bytes moved include the terminator. An index outside the text does nothing, so callers may
// pass the caret at the end of the line.
void DeleteAt(char* text, int at) {
  int length = (int)strlen(text);
  if (at < 0 || at >= length) return;
  memmove(text + at, text + at + 1, (size_t)(length - at));
}

}  // namespace

int IsPrintableChar(int code) { return (code >= 32 && code <= 126) || (code >= 128 && code <= 255); }

int TextEntry::Length() const { return (int)strnlen(Text, TEXT_ENTRY_BYTES); }

// The greatest length the text may have, not the places left. It depends on the text itself, so
// InsertChar asks again for each character: completing "/me " lifts the 63 limit, and a character
// that needs a code-page mark costs two places.
int TextEntry::Room() const {
  if (Text[0] == '/' && !IsEmoteLine(Text)) return Limit - 1 < 63 ? Limit - 1 : 63;
  if (NeedsCodePagePrefix(Text, InputCodepage)) return Limit - 3;
  return Limit - 1;
}

void TextEntry::Reset(int limit, const char* initial, int prefixLength, int mode) {
  Limit = limit < 0 ? 0 : limit > TEXT_ENTRY_BYTES ? TEXT_ENTRY_BYTES : limit;
  memset(Text, 0, sizeof Text);
  if (initial) {
    int keep = Limit - 1 < 0 ? 0 : Limit - 1;
    // strncpy writes no terminator when it cuts the text; the cleared buffer supplies it.
    strncpy(Text, initial, (size_t)keep);
    Normalise(Text, Limit);
    Cursor = Length();
    // Clamped after Normalise, which can change the length, so the prefix never reaches past the
    // text.
    PrefixLength = prefixLength < 0 ? 0 : prefixLength > Cursor ? Cursor : prefixLength;
  } else {
    PrefixLength = 0;
    Cursor = 0;
  }
  Mode = mode;
  RecallId = -1;
}

// Returns 0 only when the field is full. Characters that are ignored also give 1, so a paste or
// quick message carries on after them.
int TextEntry::InsertChar(int c) {
  int room = Room();
  if (!IsPrintableChar(c)) return 1;
  int length = Length();
  if (Mode == TEXT_ENTRY_NAME) {
    if (c == '.' && length == 0) return 1;
    if (char letter = FileNameCharCode((char)c)) {
      // The escape needs two places and must not be split. The "^" goes in here and its letter
      // through the common path below.
      if (length >= room - 1) return 1;
      memmove(Text + Cursor + 1, Text + Cursor, (size_t)(length - Cursor + 1));
      Text[Cursor++] = '^';
      length++;
      c = letter;
    }
  }
  if (length >= room) {
    PlaySample(SND_INVALID_KEY, 0.5f, 0.5f);
    return 0;
  }
  memmove(Text + Cursor + 1, Text + Cursor, (size_t)(length - Cursor + 1));
  Text[Cursor++] = (char)c;
  return 1;
}

void TextEntry::Key(int code) {
  int length = Length();
  switch (code) {
    case 0:
      return;
    case 8:
      if (Cursor > PrefixLength) DeleteAt(Text, --Cursor);
      return;
    case 127:
      // The first deletion is unconditional, so a blank right before the caret goes together with
      // the word in front of it: "one two " becomes "one ".
      if (Cursor > PrefixLength) DeleteAt(Text, --Cursor);
      while (Cursor > PrefixLength && Text[Cursor - 1] != ' ') DeleteAt(Text, --Cursor);
      return;
    case ' ':
      if (Cursor != PrefixLength) InsertChar(' ');
      return;
    case KEY_UP: {
      if (Mode == TEXT_ENTRY_NAME || PrefixLength != 0) return;
      // With no earlier line the buffer is left as it is: the text stays.
      char line[TEXT_ENTRY_BYTES];
      memcpy(line, Text, sizeof line);
      int id = RecallEarlierLine(line, RecallId, Limit);
      RecallId = id;
      if (id != -1) {
        memcpy(Text, line, sizeof Text);
        Text[Limit > 0 ? Limit - 1 : 0] = 0;
        Normalise(Text, Limit);
        Cursor = Length();
      }
      return;
    }
    case KEY_DOWN: {
      if (Mode == TEXT_ENTRY_NAME || PrefixLength != 0 || RecallId == -1) return;
      // Starts zeroed, so that stepping past the newest line leaves an empty entry. RecallId is
      // then -1, and the next UP starts afresh.
      char line[TEXT_ENTRY_BYTES] = {};
      int id = RecallLaterLine(line, RecallId, Limit);
      RecallId = id;
      memcpy(Text, line, sizeof Text);
      Text[Limit > 0 ? Limit - 1 : 0] = 0;
      if (id != -1) Normalise(Text, Limit);
      Cursor = id != -1 ? Length() : 0;
      return;
    }
    case KEY_RIGHT:
      if (Cursor < length) Cursor++;
      if (CtrlHeld)
        while (Cursor < length && Text[Cursor - 1] != ' ') Cursor++;
      return;
    case KEY_LEFT:
      if (Cursor > PrefixLength) Cursor--;
      if (CtrlHeld)
        while (Cursor > PrefixLength && Text[Cursor - 1] != ' ') Cursor--;
      return;
    case KEY_DELETE:
      if (CtrlHeld)
        while (Text[Cursor] && Text[Cursor] != ' ') DeleteAt(Text, Cursor);
      // Without Ctrl this takes one character. With Ctrl it takes the blank that stopped the loop,
      // so "one two three" with the caret at 4 becomes "one three".
      DeleteAt(Text, Cursor);
      return;
    case KEY_COPY:
      // A hidden text (a password) is not handed to other programs.
      if (Mode != TEXT_ENTRY_HIDDEN) SysSetClipboardText(Text);
      return;
    case KEY_HOME:
      Cursor = PrefixLength;
      return;
    case KEY_END:
      Cursor = length;
      return;
    case KEY_PASTE: {
      char pasted[1024];
      if (SysGetClipboardText(pasted, sizeof pasted) <= 0) return;
      pasted[sizeof pasted - 1] = 0;
      // Read as unsigned, since 8-bit characters would otherwise be negative where char is signed
      // and be skipped. Line breaks and tabs are dropped, and the paste ends at the first
      // character that finds the field full.
      for (const unsigned char* p = (const unsigned char*)pasted; *p; p++) {
        if (!IsPrintableChar(*p)) continue;
        if (!InsertChar(*p)) break;
      }
      return;
    }
    default:
      InsertChar(code);
      return;
  }
}

const char* (*QuickMessageText)(int index) = nullptr;

int TextEntry::InsertQuickMessage() {
  int pending = PopupQuickMessage;
  if (pending < 1 || pending > 16) return 0;
  // Cleared before anything can fail, so a message that is empty or does not fit is not tried
  // again.
  PopupQuickMessage = 0;
  if (!QuickMessageText) return 0;
  char message[65];
  // Copies 64 bytes whatever the message's length, so QuickMessageText must return a buffer of at
  // least that size.
  memcpy(message, QuickMessageText(pending - 1), 64);
  message[64] = 0;
  if (!message[0]) return 0;
  for (const unsigned char* p = (const unsigned char*)message; *p; p++)
    if (!InsertChar(*p)) return 0;
  return 1;
}

void TextEntry::Trim() {
  int prefix = PrefixLength < Length() ? PrefixLength : Length();
  int skip = prefix;
  while (Text[skip] == ' ' || (Mode == TEXT_ENTRY_NAME && Text[skip] == '.')) skip++;
  if (skip > prefix) memmove(Text + prefix, Text + skip, strlen(Text + skip) + 1);
  int length = Length();
  while (length > prefix && Text[length - 1] == ' ') Text[--length] = 0;
  Cursor = PrefixLength;
  // Comes last, because a mark put in front earlier would hide leading blanks from the loop above.
  if (Limit > 0) ApplyCodePagePrefix(Text, Limit, InputCodepage);
}
