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
  const char* Name;   // the menu background picture bkg_<Name>.jpg; null for popups
  PageStepFunction Step;
  PageInputFunction OnInput;

  // Sets the head; no child, flags 0, open. Returns the page.
  Page* Init(Page* owner, PageStepFunction step, PageInputFunction input, const char* name, int wantsRawKeys);
  // A child that is not null becomes the page's child; returns the child
  // (a null child leaves the old one in place).
  Page* SetChild(Page* child);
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
