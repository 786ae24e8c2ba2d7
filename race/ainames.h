// AI names and the quick messages of the function keys.
#pragma once

void LoadAiNames(const char* path);
void LoadQuickMessages(const char* path);
// The 16 quick messages of the function keys (F1-F8, with Ctrl the second eight).
extern char QuickMessages[16][64];
