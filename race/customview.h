// Custom views: the player's own camera placements.
#pragma once

// Custom view kind 1, style 2, all offsets and angles 0.
void SetCustomViewDefaults();
