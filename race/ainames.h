// AI names and the quick messages of the function keys.
#pragma once

void LoadAiNames(const char* path);
void LoadQuickMessages(const char* path);
