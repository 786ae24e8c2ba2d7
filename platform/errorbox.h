// The fatal-error box. Its text always goes to stderr as well; the modal box
// itself is only shown where there is a display and nobody asked for it to be
// skipped (a modal box would hang a headless run or a test).
#pragma once

// An empty title stands for the program's name.
void SysErrorBox(const char* title, const char* text);
void SysSuppressErrorBox(bool suppress);   // also set by ZVR_NO_ERROR_BOX=1
bool SysHasDisplay();
