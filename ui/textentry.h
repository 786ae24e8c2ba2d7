// The one-line text editor behind every typed text: chat lines and commands,
// names, passwords and typed values. It keeps a fixed prefix the user cannot
// erase, recalls earlier message lines, exchanges text with the clipboard,
// takes function-key quick messages and, in name mode, keeps the characters
// file names cannot hold as "^" escapes.
#pragma once

constexpr int TEXT_ENTRY_BYTES = 96;

enum TextEntryModes { TEXT_ENTRY_PLAIN = 0, TEXT_ENTRY_NAME = 1, TEXT_ENTRY_HIDDEN = 2 };

struct TextEntry {
  int Cursor;         // the caret: PrefixLength .. the text's length
  int Limit;          // the size of the field in use, at most 96
  int PrefixLength;   // characters at the start that cannot be moved into or erased
  int Mode;           // TextEntryModes
  int RecallId;       // the message line recalled last, -1 none
  char Text[TEXT_ENTRY_BYTES];

  // limit at most 96; the initial text (null for none) is normalised and the
  // caret put at its end.
  void Reset(int limit, const char* initial, int prefixLength, int mode);
  // 1 when the character was taken or ignored, 0 when the text is full (with
  // the invalid-key sound).
  int InsertChar(int c);
  // One key code: characters, 8, 127, the arrows 256-259, 260-264.
  void Key(int code);
  // Inserts the quick message of the function key pressed while a popup was
  // open; 1 when one was pending and went in whole.
  int InsertQuickMessage();
  // Prepares the text for use when it is accepted.
  void Trim();
  // The characters the text may hold now.
  int Room() const;
  int Length() const;
};

// 1 for the codes 32-126 and 128-255.
int IsPrintableChar(int code);

// The 64 bytes of quick message index (0-15) that a function key puts into
// a text entry (set by the game, which keeps the messages; none while null).
extern const char* (*QuickMessageText)(int index);
