// Race view services the rest of the program uses.
#pragma once

struct DriverSlot;
class Car;

// A driver leaves the race: the slot loses its car.
void RemoveRaceCar(DriverSlot* slot);

// A single-player replay is being recorded (the recorder sets it).
extern int SpReplayRecording;
// Finishes and closes the single-player replay being recorded, if any.
void StopSpReplayRecording();

// Set when single-player replay playback lost step with its recording: the
// race steps stop and the status line shows "replay OOS error". The race
// view clears it when it resets.
extern int ReplayOutOfSync;
void MarkReplayOutOfSync();

// A car crosses timing point `point` (1 the finish line, k checkpoint k);
// lineFlag is the caller's line flag. The watcher, when set, sees every
// crossing; a car driven elsewhere only counts a lap at a flagged finish line
// after its last checkpoint (its owner times it); a finished car only counts
// its finish crossings; otherwise the car's lap timing, and the timing
// display when it handled the point.
void CarPassesCheckpoint(int point, Car* car, int lineFlag);
extern void (*CheckpointWatcher)(int point, Car* car, int lineFlag);

// The race view ends at its next frame (the session is left).
void LeaveRaceView();
// Restarts the replay that plays in the race view.
void InstantReplay();
// "race", "qualifying" or "practice session" for the running session.
const char* SessionWord();
// The lap data output the player named (the escape menu's prompt).
void RequestLapDataOutput(const char* name);
// A driver's car joins the race from the slot's setup block: 1 when the
// slot has a car afterwards.
int AddRaceCar(DriverSlot* slot);
// The lobby: a driver's car as chosen, for the race start.
void LoadRaceCar(DriverSlot* slot);
// This machine's own car leaves the track for the pits, or comes back on it
// (a take-over moves a car between machines).
void OwnCarToPits(DriverSlot* slot);
void OwnCarOnTrack(DriverSlot* slot);
