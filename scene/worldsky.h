// The current world's sky behind the frame: its dome texture, heading and
// size, and the haze or view sky colour below it, handed to the frame clear.
#pragma once

// The sky of the current world around the current view.
void SetupSkyBackground();
