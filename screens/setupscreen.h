// The race setup screen (single player and hot lapping).
#pragma once

struct Page;

// The setup page, for the owner to make its child.
Page* OpenSetupScreen(Page* owner);
