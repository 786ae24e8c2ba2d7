#include "race/pitpanels.h"

// The panels come with the pit panels' work: their keys do nothing yet.
void LiveSettingsKey(int key) { (void)key; }
void PitInstructionsKey(int key) { (void)key; }
