// The race setup screen and lobby: what the game packets ask of it.
#pragma once

// Set by the entry screen for a hot-lap attempt, cleared by the setup
// screen; race-length packets leave the length alone while it is set.
extern int HotLapMode;

// Starts the race when every connection that owns a driver slot is ready.
void StartRaceWhenAllReady();
// 1 when the setup screen exists and has no child page.
int SetupScreenIdle();
// Drops the preview car and opens the garage as the setup screen's child.
void OpenGarageFromSetup();
// Makes the loaded world match the race settings.
void ApplyTrackChoice();
// Sound output on or off: "SHIFT N - sound - %s" tells which.
void ToggleSound();
