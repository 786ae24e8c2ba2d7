#include "ui/pages.h"

#include <cstring>

#include "core/messages.h"
#include "core/window.h"
#include "ui/buttons.h"
#include "ui/popups.h"

namespace {
// The slash key's virtual-key code: a page that takes raw keys gets "/" so.
constexpr int VK_SLASH_KEY = 191;

// What the screens registered by name: one kind of entry each.
struct NamedEntry {
  const char* name;
  PageOpenFunction open;
  PageRequestFunction request;
  ButtonCallback button;
};
constexpr int NAMED_ENTRY_LIMIT = 64;
NamedEntry NamedEntries[NAMED_ENTRY_LIMIT];
int NamedEntryCount = 0;

NamedEntry* FindNamed(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < NamedEntryCount; ++i)
    if (!strcmp(NamedEntries[i].name, name)) return &NamedEntries[i];
  return nullptr;
}

// The entry of the name, added when new; null when the table is full.
NamedEntry* EntryFor(const char* name) {
  if (NamedEntry* e = FindNamed(name)) return e;
  if (!name || NamedEntryCount >= NAMED_ENTRY_LIMIT) return nullptr;
  NamedEntry* e = &NamedEntries[NamedEntryCount++];
  *e = NamedEntry{name, nullptr, nullptr, nullptr};
  return e;
}
}  // namespace

void RegisterPageOpener(const char* name, PageOpenFunction open) {
  if (NamedEntry* e = EntryFor(name)) e->open = open;
}

void RegisterPageRequest(const char* name, PageRequestFunction run) {
  if (NamedEntry* e = EntryFor(name)) e->request = run;
}

void RegisterPageButton(const char* name, ButtonCallback callback) {
  if (NamedEntry* e = EntryFor(name)) e->button = callback;
}

Page* OpenNamedPage(const char* name, Page* owner, int arg) {
  NamedEntry* e = FindNamed(name);
  return e && e->open ? e->open(owner, arg) : nullptr;
}

intptr_t AskPage(const char* name, intptr_t value, const char* text) {
  NamedEntry* e = FindNamed(name);
  return e && e->request ? e->request(value, text) : 0;
}

ButtonCallback NamedPageButton(const char* name) {
  NamedEntry* e = FindNamed(name);
  return e ? e->button : nullptr;
}

Page* Page::Init(Page* owner, PageStepFunction step, PageInputFunction input, const char* name, int wantsRawKeys) {
  Owner = owner;
  Child = nullptr;
  IsOpen = 1;
  WantsRawKeys = (uint8_t)wantsRawKeys;
  Flags[0] = Flags[1] = 0;
  FullScreen = 0;
  Name = name;
  Step = step;
  OnInput = input;
  return this;
}

bool Page::CoveredFullScreen() const {
  for (const Page* p = Child; p; p = p->Child)
    if (p->IsOpen && p->FullScreen) return true;
  return false;
}

Page* Page::SetChild(Page* child) {
  if (child) Child = child;
  return child;
}

void Page::StepChild() {
  if (Child && Child->Step) Child = Child->Step(Child);
}

void Page::Close() {
  SetInputFocus(Owner);
  IsOpen = 0;
}

void Page::DropChild() {
  Child = nullptr;
  PopupOpen = 0;
  SetInputFocus(this);
}

int Page::DefaultKey(Page* page, int kind, void* data) {
  if (kind == 2) return HandleControlEvent(page, (const MouseStateRecord*)data);
  if (kind != 1 || !data) return 0;
  int code = *(const int32_t*)data;
  // Characters are made upper case; a page taking raw keys gets virtual-key
  // codes, whose letters already are, and whose 0x61-0x7A are keypad and
  // function keys.
  if (!page->WantsRawKeys && code >= 'a' && code <= 'z') code -= 'a' - 'A';
  switch (code) {
    case 13:
    case 27:
    case 'Q':
    case 'X':
      page->Close();
      return 1;
    case '/':
    case VK_SLASH_KEY:
      AskTextLine(page, "/");
      // A page taking raw keys got the key-down; its character follows.
      if (page->WantsRawKeys) DropOpeningChar('/');
      return 1;
    case 'T':
      AskTextLine(page, nullptr);
      if (page->WantsRawKeys) DropOpeningChar('t');
      return 1;
    case 'H':
      MessageHistoryShown = !MessageHistoryShown;
      return 1;
    default:
      return 0;
  }
}
