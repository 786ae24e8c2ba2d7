// The options screen opened over another page.
#pragma once

struct Page;

// The options as the owner's child; null when none opened.
Page* OpenOptions(Page* owner);
