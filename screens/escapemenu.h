// The race's escape menu, a child of the page that hosts the race view.
#pragma once

struct Page;

// kind 0 the race's menu, 1 during replay playback, 2 a replay opened from
// the menus. The page, or null when none opened.
Page* OpenEscapeMenu(Page* owner, int kind);
