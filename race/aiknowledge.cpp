#include "race/aiknowledge.h"

// The AI drivers and their learned paths come with the AI work; until then
// nothing has been learned and nothing is saved.
void SaveAiKnowledge() {}
