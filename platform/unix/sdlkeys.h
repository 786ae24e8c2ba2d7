// SDL keys to the program's virtual-key codes (platform/window.h).
#pragma once

// The virtual-key code of a key: letters and digits by the layout's key code
// where it is one (so the letter printed on the key counts), everything else
// by its position (scan code); keypad keys with Num Lock off give the
// navigation keys printed on them. 0 for keys a PC keyboard does not have.
int SdlVirtualKey(int scancode, int keycode, bool numLock);
