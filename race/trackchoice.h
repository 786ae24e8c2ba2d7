// Track choice: the loaded world is made to match the race settings'
// track, configuration, direction and lighting, and the lobby's track
// change runs between the host and its guests.
#pragma once
#include <cstdint>

// 1 while the chosen track (RaceTrackName) could be opened; a guest starts
// no race without it.
extern int TrackChoiceValid;
// The host's track change: 0 none, 1 announced (waiting for every guest to
// load the track), 2 streaming the track's layout chunk by chunk.
extern uint8_t TrackChangeStage;

// 1 from a refused track (its file would not open or its load failed) until
// the track change's closing packet 23, which then shows no "Track loaded":
// the track loaded is the one that was loaded before, or none.
extern int TrackChoiceRefused;

// Makes the loaded world match the race settings: another track, or the
// chosen one when no world exists, is loaded; the same track reconfigured
// (settings out of range are clamped to it and the applied values written
// back).
void ApplyTrackChoice();
// Loads the track named by RaceTrackName as a new CurrentWorld (nothing
// while a race view exists). Without a world afterwards the track could not
// be opened.
void StartRace();
// Single player and host: starts the layout transfer of the current track
// (its newest layout file), or ends the track change with packet 23.
void AnnounceTrackChoice();
// 1 while a layout is being sent in chunks.
int LayoutTransferOpen();
