#include "race/ainames.h"

char QuickMessages[16][64];

void LoadAiNames(const char* path) { (void)path; }
void LoadQuickMessages(const char* path) { (void)path; }
