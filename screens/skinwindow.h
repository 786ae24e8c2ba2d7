// The skin download window shown before a replay whose skins are missing.
#pragma once

struct Page;

// The window, for the owner to make its child; null when none opened.
Page* OpenSkinDownloadWindow(Page* owner);
