// The window that offers to download the skins a multiplayer replay misses
// before it plays, and shows each download's progress.
#pragma once

struct Page;

// The window over the replay's missing-skin list (page "multi"), with the
// input focus; the owner makes it its child. Null when no skin is missing.
Page* OpenSkinDownloadWindow(Page* owner);
// 1 when the page is the skin window.
int IsSkinDownloadWindow(const Page* page);
