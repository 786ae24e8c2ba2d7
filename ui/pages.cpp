#include "ui/pages.h"

#include <cstdio>
#include <cstring>

#include "core/window.h"

void Page::Init(Page* ownerPage, PageFrameFunction frameFunction, PageKeyFunction keyFunction,
                const char* pageName, int valueByte) {
  owner = ownerPage;
  child = nullptr;
  open = 1;
  value = (uint8_t)valueByte;
  flags[0] = flags[1] = 0;
  snprintf(name, sizeof name, "%s", pageName ? pageName : "");
  frame = frameFunction;
  key = keyFunction;
}

void Page::StepChild() {
  if (child && child->frame) child = child->frame(child);
}

void Page::SetChild(Page* page) { child = page; }

void Page::Close() {
  open = 0;
  SetInputFocus(owner);
}

int Page::DefaultKey(int type, void* data) {
  (void)type;
  (void)data;
  return 0;
}
