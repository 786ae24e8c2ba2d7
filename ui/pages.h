// The page framework: the record at the head of every screen, option page
// and popup. Pages form a chain from the root page (the screen the main loop
// steps) down to the top-most child; only the top-most page adds Buttons.
#pragma once
#include <cstdint>

struct Page;
// Runs a frame of the page; returns the page that becomes its owner's child
// (or the new root): the page itself while open, null once it has closed and
// freed itself.
typedef Page* (*PageStepFunction)(Page* page);
// A key (kind 1: data points to a 32-bit code) or a mouse event (kind 2:
// data points to MouseState).
typedef int (*PageInputFunction)(Page* page, int kind, void* data);

struct Page {
  Page* Owner;        // the page whose child this is; null for the root
  Page* Child;        // the current child, null when none
  uint8_t IsOpen;     // 1 from Init until Close
  uint8_t WantsRawKeys;  // ordinary keys arrive as virtual-key codes, not characters
  uint8_t Flags[2];   // free for the screen, cleared by Init
  // The page fills the screen with a picture of its own in place of what
  // lies behind it (the garage): a race behind it draws neither its scene
  // nor its interface. Cleared by Init; the screen sets it.
  uint8_t FullScreen;
  const char* Name;   // the menu background picture bkg_<Name>.jpg; null for popups
  PageStepFunction Step;
  PageInputFunction OnInput;

  // Sets the head; no child, flags 0, open. Returns the page.
  Page* Init(Page* owner, PageStepFunction step, PageInputFunction input, const char* name, int wantsRawKeys);
  // A child that is not null becomes the page's child; returns the child
  // (a null child leaves the old one in place).
  Page* SetChild(Page* child);
  // An open page below this one (its child, the child's child...) fills
  // the screen.
  bool CoveredFullScreen() const;
  // Steps the child and keeps what its Step returned, so a closed child is
  // dropped the frame after it closed.
  void StepChild();
  // Focus to the owner, then closed; the page stays linked until its own
  // Step returned null.
  void Close();
  // Forgets the child without stepping it, ends the popup state and takes
  // the focus back.
  void DropChild();
  // The input function of pages without keys of their own and the fallback
  // of the others: Enter, Escape, Q and X close; "/" and T open the typed
  // line; H toggles the message history; mouse events work the Buttons.
  static int DefaultKey(Page* page, int kind, void* data);
};

// Pages by name. The screens stand above the game, which therefore cannot
// call them; instead each screen registers at start-up, under its page's
// name, how it opens, what it tells about itself and the actions of its
// Buttons that the game shows or runs ("garage", "setup.idle",
// "setup.kick"...). The game asks by name. A name nobody registered opens
// nothing, answers 0 and has no Button action.
typedef void (*ButtonCallback)(Page* owner, int a, int b);
// Opens the page as the owner's child-to-be (the caller sets it); arg is the
// page's own (a menu's kind).
typedef Page* (*PageOpenFunction)(Page* owner, int arg);
// A question or a request: a number and a text in, a number out.
typedef intptr_t (*PageRequestFunction)(intptr_t value, const char* text);

// Registering a name again replaces what it had.
void RegisterPageOpener(const char* name, PageOpenFunction open);
void RegisterPageRequest(const char* name, PageRequestFunction run);
void RegisterPageButton(const char* name, ButtonCallback callback);

// The page, for the owner to make its child; null when none opened.
Page* OpenNamedPage(const char* name, Page* owner, int arg = 0);
// The request's answer; 0 when nobody registered it.
intptr_t AskPage(const char* name, intptr_t value = 0, const char* text = nullptr);
// The Button action; null when nobody registered it.
ButtonCallback NamedPageButton(const char* name);
