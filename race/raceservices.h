// The race view's services: the one door through which the rest of the
// program reaches the race view. Each does nothing (or gives 0 or null)
// while no race view exists.
#pragma once
#include "core/fixedmath.h"

struct DriverSlot;
class Car;

// ---- Queries.
int IsReplayPlaying();
// The car the race view looks at, or null.
Car* GetViewedCar();
// View type 1 or 2, or the layout editor open inside the race view.
int IsOutsideView();
int IsLayoutEditorOpen();
// "race", "qualifying" or "practice session" for the running session.
const char* SessionWord();
// k x^3 + x (1 - k): the steering and look curves (x itself for k 0).
float NonLinearResponse(float x, float k);

// ---- View control.
// Selects race camera kind 0-4; larger values are ignored; returns the type.
int SetViewType(int type);
// The in-car view: the driver's eye point with "Driver Pos View ", else the
// cockpit view.
void SelectInCarView();
void ViewCar(Car* car);
// Views the car of the slot; nothing beyond the slot count or in the
// dedicated run modes.
void ViewCarInSlot(int slotIndex);
// The next frame asks for the lap data file's name.
void RequestLapDataPrompt();
void MarkChatOpen();

// ---- The external look override of the in-car views (radians, seconds).
void SetLookOverride(float heading, float pitch, float roll, float time);
void HoldLookOverride();
void ClearLookOverride();
int LookOverrideActive();
// The eased look angles; 0 outside view types 3 and 4.
void GetLookAngles(float* heading, float* pitch, float* roll);

// ---- Cars joining and leaving.
// A driver's car joins the race from the slot's setup block: 1 when the
// slot has a car afterwards.
int AddRaceCar(DriverSlot* slot);
// A driver leaves the race: the slot loses its car.
void RemoveRaceCar(DriverSlot* slot);
// The lobby: a driver's car as chosen, for the race start. Without
// loadSkinsNow a car driven elsewhere shows its default skin and no helmet
// until the race may stall a frame to load them (SkinReloadAllowed).
void LoadRaceCar(DriverSlot* slot, int loadSkinsNow = 1);
// This machine's own car goes back to the pits (it stands frozen while
// another machine drives it), or the slot's car comes onto the track as
// the own car (a take-over moves a car between machines).
void OwnCarToPits(DriverSlot* slot);
void OwnCarOnTrack(DriverSlot* slot);
// Rebuilds the race cars' and the world's graphics after a display change.
void RebuildRaceGraphics();

// ---- Replays and lessons.
// A single-player replay is being recorded (the recorder sets it).
extern int SpReplayRecording;
// Finishes and closes the single-player replay being recorded, if any.
void StopSpReplayRecording();
// Single-player playback reached its end: a menu replay ends while an InSim
// client is connected, else the replay loops.
void RequestReplayRestart();
// Set when single-player replay playback lost step with its recording: the
// race steps stop and the status line shows "replay OOS error". The race
// view clears it when it resets.
extern int ReplayOutOfSync;
void MarkReplayOutOfSync();
// Plays the current replay file again from its start.
void RestartReplay();
// Key 1 offline: restarts the replay that plays, or plays back the race
// recorded so far.
void InstantReplay();
// The race view ends at its next frame (the session is left).
void LeaveRaceView();
void EndLesson();
void EndLessonRace();
void SetRaceStatusText(const char* text);
// The results of the replay-name entries.
void SaveSprUnderName(const char* name);
void SaveMprUnderName(const char* name);
// The lap data output the player named (the escape menu's prompt).
void RequestLapDataOutput(const char* name);
// The multiplayer host before a decided vote (kind 2 restart, 3 qualify)
// is carried out: the grid order and the qualifying statistics.
void PrepareVotedStart(int voteKind);
// The results table starts anew (a race reset): no result of it has been
// reported yet.
void ForgetReportedResults();
// The master server's user id of a result's driver: the id of the
// connection that drives the slot of that name; 0 for a local or departed
// driver.
unsigned ResultUserId(const char* name);

// A car crosses timing point `point` (1 the finish line, k checkpoint k);
// lineFlag is the caller's line flag. The watcher, when set, sees every
// crossing; a car driven elsewhere only counts a lap at a flagged finish line
// after its last checkpoint (its owner times it); a finished car only counts
// its finish crossings; otherwise the car's lap timing, and the timing
// display when it handled the point.
void CarPassesCheckpoint(int point, Car* car, int lineFlag);
extern void (*CheckpointWatcher)(int point, Car* car, int lineFlag);

// ---- Layout-object hits.
// Gives a time penalty of 2 s to the car nearest the position within the
// radius (metres) plus the car's bounding radius, when a local human drives
// it: offline at once, online through the host.
void PenaliseNearestCar(const FixedVector& position, float radius);
// The hit sound, when the car is the viewed car.
void PlayObjectHitSound(Car* car);

// ---- Start-up helpers.
void OpenLayoutEditor();
// Starts the head tracker's data for the race view, when there is one.
void StartHeadTracker();
