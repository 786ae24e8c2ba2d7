#include "race/ainames.h"

void LoadAiNames(const char* path) { (void)path; }
void LoadQuickMessages(const char* path) { (void)path; }
