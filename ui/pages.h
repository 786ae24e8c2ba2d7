// The page framework: the record behind every screen, option page and popup.
#pragma once
#include <cstdint>

struct Page;
// Runs a frame of the page; returns the page that becomes its owner's child:
// the page itself while open, null once it has closed and freed itself.
typedef Page* (*PageFrameFunction)(Page* page);
// A key (type 1) or mouse (type 2) event.
// data points to a 32-bit code (kind 1) or to MouseState (kind 2).
typedef int (*PageKeyFunction)(Page* page, int type, void* data);

struct Page {
  Page* owner;
  Page* child;
  uint8_t open;
  uint8_t value;
  uint8_t flags[2];
  char name[32];
  PageFrameFunction frame;
  PageKeyFunction key;

  void Init(Page* ownerPage, PageFrameFunction frameFunction, PageKeyFunction keyFunction,
            const char* pageName, int valueByte);
  void StepChild();
  void SetChild(Page* page);
  void Close();
  int DefaultKey(int type, void* data);
};
