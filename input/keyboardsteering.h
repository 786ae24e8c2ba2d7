// Keyboard steering files: data\misc\<name>.kbs ("ZVRKBS", version 0), the
// eight settings of keyboard steering saved under a name so that a driver
// can keep a set for each car or track and bring it back with a typed
// command.
#pragma once

constexpr const char* KBS_MAGIC = "ZVRKBS";
constexpr int KBS_VERSION = 0;
constexpr int KBS_SETTING_COUNT = 8;

// Writes the eight settings to data\misc\<name>.kbs through a temporary
// file. 1 when written, 0 when the file could not be created.
int SaveKeyboardSteering(const char* name);
// Reads data\misc\<name>.kbs and sets the eight settings, each clamped to
// its range. 1 when read; 0 (nothing changed) when the file cannot be
// opened or is too short.
int LoadKeyboardSteering(const char* name);
