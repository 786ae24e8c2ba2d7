#include "screens/options.h"

// The options over a page come with the options screen's work.
Page* OpenOptions(Page* owner) {
  (void)owner;
  return nullptr;
}
