// The main loop's message drain between two frames.
#pragma once

// As PumpMessages, and a key pressed and released within this drain stays
// down in KeyStates until EndFrameKeyStates, which the main loop calls after
// the next frame: the pages that look at KeyStates once a frame see the tap.
void PumpFrameMessages();
void EndFrameKeyStates();
