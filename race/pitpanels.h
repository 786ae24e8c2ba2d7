// The car panels of F11 and F12: live settings and pit instructions.
#pragma once

// Enter and the arrow keys on the panel (256-259 arrows, 13 Enter).
void LiveSettingsKey(int key);
void PitInstructionsKey(int key);
