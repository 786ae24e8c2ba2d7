// Links the settings block to the records of the subsystems that keep some of
// cfg.txt's settings themselves, and to what the settings set in them.
#pragma once

// Call once before the settings are first set or read.
void LinkSettings();
