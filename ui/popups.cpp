/*
 * Runs the four modal popups from four static records, so a kind can be open only once and opening
 * it again overwrites the record. Each opening function resets the page head, fills in the fields,
 * then takes the input focus and links the record to its opener. After that the popup's step
 * function adds its Buttons afresh on each drawn frame, and its input function receives keys and
 * mouse events. Keys and Buttons end in the same closing functions. The entry, question and choice
 * unlink themselves before running their callback, while the message box has none and stays linked
 * until its next step returns null.
 */
#include "ui/popups.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/text.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"

// A flag, not a count: opening sets it to 1 and closing any popup sets it to 0.
int PopupOpen = 0;
MessagePopupRecord MessagePopup;
TextEntryPopupRecord TextEntryPopup;
YesNoPopupRecord YesNoPopup;
ChoicePopupRecord ChoicePopup;

namespace {

// Resets the Page head only. The record's own fields keep the values of the previous use, so the
// caller must set every one of them.
void Open(Page* record, Page* owner, PageStepFunction step, PageInputFunction input) {
  record->Init(owner, step, input, nullptr, 0);
  PopupOpen = 1;
}

// The focus goes to the popup and the opener takes it as its child.
void Link(Page* record, Page* owner) {
  SetInputFocus(record);
  if (owner) owner->Child = record;
}

// The target must hold POPUP_TEXT_BYTES. Longer text is cut to 127 characters plus the terminator,
// and null becomes an empty text.
void CopyText(char* to, const char* text) { snprintf(to, POPUP_TEXT_BYTES, "%s", text ? text : ""); }

// The grey panel and the two text lines every popup shares.
void Panel(Page* page, float halfHeight) {
  (void)page;  // display only
  AddButton(nullptr, -0.41f, -halfHeight, 0.41f, halfHeight, 0, "", 0, 0, BT_TEXT_ARG, &ColourGrey, nullptr);
}
void TextLine(const char* text, float y1, float y2) {
  AddButton(nullptr, -0.4f, y1, 0.4f, y2, 0, text, CARET_NONE, 0, BT_TEXT_LINE, &ColourBlack, nullptr);
}

int Mouse(Page* page, void* data) { return HandleControlEvent(page, (const MouseStateRecord*)data); }

// The popup's own end: unlinked from the opener, which takes the focus back.
void Unlink(Page* page) {
  // Runs before the answer's callback, so a popup the callback opens keeps its flag, its link and
  // its focus. The opener's child is cleared only if it is still this popup.
  PopupOpen = 0;
  page->IsOpen = 0;
  if (page->Owner && page->Owner->Child == page) page->Owner->Child = nullptr;
  SetInputFocus(page->Owner);
}

// Message box.
void CloseMessage(Page* page) {
  // Stays linked, unlike the other three: the next step finds IsOpen 0 and returns null, which
  // makes the owner drop it.
  PopupOpen = 0;
  page->Close();
}
void MessageOk(Page* page, int, int) { CloseMessage(page); }

// Text entry.
void FinishEntry(Page* page, int accept) {
  TextEntryPopupRecord* popup = static_cast<TextEntryPopupRecord*>(page);
  PopupQuickMessage = 0;
  Page* owner = page->Owner;
  Unlink(page);
  if (!accept) return;
  // Only an accepted line is trimmed; a cancelled one has already returned and its callback is not
  // run.
  popup->Entry.Trim();
  if (popup->Callback) {
    // The callback may open the entry again: it gets its own copy of the text.
    char text[TEXT_ENTRY_BYTES];
    memcpy(text, popup->Entry.Text, sizeof text);
    text[sizeof text - 1] = 0;
    popup->Callback(owner, text, popup->Tag);
  }
}
void EntryCancel(Page* page, int, int) { FinishEntry(page, 0); }
void EntryAccept(Page* page, int, int) { FinishEntry(page, 1); }

// Yes/no.
void Answer(Page* page, int yes) {
  // The owner and both words are handed over by value, so the callback may ask a new question in
  // this same record.
  YesNoPopupRecord* popup = static_cast<YesNoPopupRecord*>(page);
  Page* owner = page->Owner;
  Unlink(page);
  if (yes && popup->Callback) popup->Callback(owner, popup->FirstWord, popup->SecondWord);
}
void AnswerNo(Page* page, int, int) { Answer(page, 0); }
void AnswerYes(Page* page, int, int) { Answer(page, 1); }

// Choice list.
void Choose(Page* page, int index) {
  ChoicePopupRecord* popup = static_cast<ChoicePopupRecord*>(page);
  Page* owner = page->Owner;
  Unlink(page);
  // Index -1 stands for cancel: the popup closes and the callback hears nothing.
  if (index >= 0 && popup->Callback) popup->Callback(owner, popup->Word, index);
}
void ChooseItem(Page* page, int, int index) { Choose(page, index); }
void ChoiceCancel(Page* page, int, int) { Choose(page, -1); }

// The hosts without 3D graphics draw no popups: their boxes stay on the
// message lines, which the status window shows.
int OpenFromRequest(Page* page, const char* text) {
  if (RunMode >= RUN_HOST_WINDOW) return 0;
  ShowMessageBoxWith(page, text, nullptr);
  return 1;
}

}  // namespace

void InstallPopups() { MessageBoxOpener = OpenFromRequest; }

void ShowMessageBoxWith(Page* page, const char* text, const char* secondText) {
  Open(&MessagePopup, page, MessagePopupStep, MessagePopupInput);
  CopyText(MessagePopup.Text, text);
  // Only the pointer is kept, unlike the first text, so the caller's second text must stay valid
  // while the box is open.
  MessagePopup.SecondText = secondText;
  Link(&MessagePopup, page);
}

Page* MessagePopupStep(Page* page) {
  MessagePopupRecord* popup = static_cast<MessagePopupRecord*>(page);
  if (!page->IsOpen) {
    PopupOpen = 0;
    return nullptr;
  }
  if (SkipDrawing) return page;
  Panel(page, 0.21f);
  TextLine(popup->Text, -0.15f, -0.05f);
  if (popup->SecondText) TextLine(popup->SecondText, -0.05f, 0.05f);
  AddButton(page, -0.1f, 0.05f, 0.1f, 0.15f, 0, Texts[TX_3A_CAPITLOK], 0, 0, BT_TEXT_ARG,
            &InterfaceColours.ButtonGreen, MessageOk);
  return page;
}

// Enter, Escape and space close the box. Other keys return 0 and leave it open.
int MessagePopupInput(Page* page, int kind, void* data) {
  if (kind == PAGE_EVENT_MOUSE) return Mouse(page, data);
  if (kind != PAGE_EVENT_KEY || !data) return 0;
  int code = *(const int32_t*)data;
  if (code == 13 || code == 27 || code == ' ') {
    CloseMessage(page);
    return 1;
  }
  return 0;
}

void ShowTextEntryBox(Page* page, TextEntryCallback callback, const char* title, int maximum, int tag,
                      const char* initial, int prefixLength, int mode) {
  Open(&TextEntryPopup, page, TextEntryPopupStep, TextEntryPopupInput);
  TextEntryPopup.Tag = tag;
  // A title that does not fit is dropped whole instead of cut: 127 characters still leave room for
  // the terminator, 128 give an empty title.
  if (title && strlen(title) < POPUP_TEXT_BYTES) CopyText(TextEntryPopup.Title, title);
  else TextEntryPopup.Title[0] = 0;
  TextEntryPopup.Entry.Reset(maximum, initial, prefixLength, mode);
  TextEntryPopup.Callback = callback;
  TextEntryPopup.DropChar = 0;
  Link(&TextEntryPopup, page);
}

TextEntryCallback TypedLineRunner = nullptr;

void AskTextLine(Page* page, const char* initial) {
  if (!ActionAllowed() || !TypedLineRunner) return;
  // The prefix covers the whole initial text, so an initial "/" gives a fixed prefix of 1 and
  // typing goes on after it.
  ShowTextEntryBox(page, TypedLineRunner, Texts[TX_3A_ENTERMSG], TEXT_ENTRY_LIMIT, 0, initial,
                   initial ? (int)strlen(initial) : 0, TEXT_ENTRY_PLAIN);
}

void DropOpeningChar(int c) {
  // Does nothing unless the entry really opened and has the focus, as the request for it may have
  // been refused.
  if (TextEntryPopup.IsOpen && InputFocus == &TextEntryPopup) TextEntryPopup.DropChar = c;
}

Page* TextEntryPopupStep(Page* page) {
  TextEntryPopupRecord* popup = static_cast<TextEntryPopupRecord*>(page);
  // Limits the drop to a character that arrives before this step; a later press of the same key is
  // typed normally.
  popup->DropChar = 0;
  if (!page->IsOpen) {
    PopupOpen = 0;
    PopupQuickMessage = 0;
    return nullptr;
  }
  // A pending quick message waits while the entry has a child of its own.
  if (!page->Child && PopupQuickMessage) {
    if (popup->Entry.InsertQuickMessage()) {
      FinishEntry(page, 1);
      return nullptr;
    }
  }
  page->StepChild();
  // With a child open the entry adds no Buttons, since only the top-most page does.
  if (page->Child || SkipDrawing) return page;
  Panel(page, 0.21f);
  TextLine(popup->Title, -0.15f, -0.05f);
  TextEntry& entry = popup->Entry;
  // The edited line lies in a field of its own: an opaque cell that shows
  // before anything is typed and keeps the green text off a race scene that
  // shows through the panel.
  AddButton(nullptr, -0.4f, -0.05f, 0.4f, 0.05f, (intptr_t)TEXT_ENTRY_FIELD_ARGB, nullptr, 0, 0, BT_CELL, nullptr,
            nullptr);
  int type = entry.Mode == TEXT_ENTRY_HIDDEN ? BT_HIDDEN_LINE : BT_TEXT_LINE;
  // Checked on each drawn frame, so the line changes codepage as soon as a slash becomes or stops
  // being its first character.
  if (entry.Text[0] == '/')
    AddButtonCodepage0(nullptr, -0.4f, -0.05f, 0.4f, 0.05f, 0, entry.Text, entry.Cursor, 0, type, &ColourGreen,
                       nullptr);
  else
    AddButtonInputCodepage(nullptr, -0.4f, -0.05f, 0.4f, 0.05f, 0, entry.Text, entry.Cursor, 0, type,
                           &ColourGreen, nullptr);
  AddButton(page, -0.3f, 0.05f, -0.1f, 0.15f, 0, Texts[TX_3A_CANCELBT], 0, 0, BT_TEXT_ARG,
            &InterfaceColours.ButtonRed, EntryCancel);
  AddButton(page, 0.1f, 0.05f, 0.3f, 0.15f, 0, Texts[TX_3A_CAPITLOK], 0, 0, BT_TEXT_ARG,
            &InterfaceColours.ButtonGreen, EntryAccept);
  return page;
}

int TextEntryPopupInput(Page* page, int kind, void* data) {
  if (kind == PAGE_EVENT_MOUSE) return Mouse(page, data);
  if (kind != PAGE_EVENT_KEY || !data) return 0;
  int code = *(const int32_t*)data;
  TextEntryPopupRecord* popup = static_cast<TextEntryPopupRecord*>(page);
  int drop = popup->DropChar;
  popup->DropChar = 0;
  // The drop is used up by the first key, matching or not. Opened with 'T' (84), a following 't'
  // (116) matches because both lower to 116. The range check keeps special codes away from
  // tolower, which is defined only for character values and EOF.
  if (drop && code > 0 && code < 256 && tolower(code) == tolower(drop)) return 1;
  if (code == 13) FinishEntry(page, 1);
  else if (code == 27) FinishEntry(page, 0);
  else popup->Entry.Key(code);
  return 1;
}

void ShowYesNoBox(Page* page, YesNoCallback callback, const char* question, const char* secondText,
                  intptr_t firstWord, intptr_t secondWord) {
  Open(&YesNoPopup, page, YesNoPopupStep, YesNoPopupInput);
  YesNoPopup.Callback = callback;
  CopyText(YesNoPopup.Question, question);
  CopyText(YesNoPopup.SecondText, secondText);
  YesNoPopup.FirstWord = firstWord;
  YesNoPopup.SecondWord = secondWord;
  Link(&YesNoPopup, page);
}

Page* YesNoPopupStep(Page* page) {
  YesNoPopupRecord* popup = static_cast<YesNoPopupRecord*>(page);
  if (!page->IsOpen) {
    PopupOpen = 0;
    return nullptr;
  }
  if (SkipDrawing) return page;
  Panel(page, 0.21f);
  TextLine(popup->Question, -0.15f, -0.05f);
  if (popup->SecondText[0]) TextLine(popup->SecondText, -0.05f, 0.05f);
  AddButton(page, -0.3f, 0.05f, -0.1f, 0.15f, 0, Texts[TX_3A_SMALL_NO], 0, 0, BT_TEXT_ARG,
            &InterfaceColours.ButtonRed, AnswerNo);
  AddButton(page, 0.1f, 0.05f, 0.3f, 0.15f, 0, Texts[TX_3A_SMALLYES], 0, 0, BT_TEXT_ARG,
            &InterfaceColours.ButtonGreen, AnswerYes);
  return page;
}

int YesNoPopupInput(Page* page, int kind, void* data) {
  if (kind == PAGE_EVENT_MOUSE) return Mouse(page, data);
  if (kind != PAGE_EVENT_KEY || !data) return 0;
  int code = *(const int32_t*)data;
  // Any key other than Enter or Y answers no and closes the question, not just Escape.
  Answer(page, code == 13 || code == 'Y' || code == 'y');
  return 1;
}

void ShowChoiceBox(Page* page, ChoiceCallback callback, const char* title, const char* const* const* items,
                   int itemCount, intptr_t word) {
  Open(&ChoicePopup, page, ChoicePopupStep, ChoicePopupInput);
  ChoicePopup.Callback = callback;
  CopyText(ChoicePopup.Title, title);
  // The item table is not copied and is read again on each drawn frame, so it must outlive the
  // popup. A null table or a negative count gives no items.
  ChoicePopup.Items = items;
  ChoicePopup.ItemCount = items && itemCount > 0 ? itemCount : 0;
  ChoicePopup.Word = word;
  Link(&ChoicePopup, page);
}

Page* ChoicePopupStep(Page* page) {
  ChoicePopupRecord* popup = static_cast<ChoicePopupRecord*>(page);
  if (!page->IsOpen) {
    PopupOpen = 0;
    return nullptr;
  }
  if (SkipDrawing) return page;
  int n = popup->ItemCount;
  // Half the height the rows add beyond the first, at 0.08 a row. Three items give a = 0.08: the
  // panel reaches 0.29 each way, the title spans -0.22 to -0.14, the rows start at -0.11, -0.03
  // and 0.05, and Cancel spans 0.14 to 0.22. With no items a is -0.04 and the panel shrinks to
  // 0.17.
  float a = (float)(n - 1) * 0.04f;
  Panel(page, a + 0.21f);
  AddButton(nullptr, -0.4f, -a - 0.14f, 0.4f, -a - 0.06f, 0, popup->Title, CARET_NONE, 0, BT_TEXT_LINE,
            &InterfaceColours.TextUnselected, nullptr);
  for (int i = 0; i < n; i++) {
    float d = -a - 0.04f + 0.08f * (float)i;
    AddButton(page, -0.3f, d + 0.01f, 0.3f, d + 0.07f, i, popup->Items[i], 0, 0, BT_CHOICE,
              &InterfaceColours.TextUnselected, ChooseItem);
  }
  AddButton(page, -0.3f, a + 0.06f, 0.0f, a + 0.14f, 0, Texts[TX_3A_CANCELBT], 0, 0, BT_TEXT_ARG,
            &InterfaceColours.ButtonRed, ChoiceCancel);
  return page;
}

// Any key cancels, so items can be chosen only with the mouse. The key's code is not read, hence
// no check of data.
int ChoicePopupInput(Page* page, int kind, void* data) {
  if (kind == PAGE_EVENT_MOUSE) return Mouse(page, data);
  if (kind != PAGE_EVENT_KEY) return 0;
  Choose(page, -1);
  return 1;
}
