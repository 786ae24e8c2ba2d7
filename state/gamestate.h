// The state the whole program reads: what the game is doing, the race
// session being driven, whether a multiplayer session runs, and the lesson.
// The game above the simulation writes it and the simulation (world/,
// vehicle/) reads it. Each variable says who writes it. The race settings are
// in state/racesettings.h, the session's record in state/racesession.h.
#pragma once

struct RaceSession;
class Car;

enum GameStates {
  GAME_MENUS = 1,
  GAME_RACING = 2,
  GAME_REPLAY = 3,
};

// GAME_MENUS, GAME_RACING or GAME_REPLAY. Written by the screens that start
// a race, a replay or the intro, by the race view and race control as they
// open and close, and by packet dispatch when a host starts or ends a race.
extern int GameState;
// 0 none, 1 race, 2 qualifying. Written with GameState, and by the start
// information a guest takes.
extern int SessionType;
// Set each frame by the race view while it has no viewed car.
extern int RaceViewWithoutCar;
// The race, or null. Written by the screens that set up a race (setup,
// join, lesson), the race view, the multiplayer session, the replays and
// the track choice.
extern RaceSession* CurrentRaceSession;
// The in-race view exists. Written by the race view.
extern int RaceViewExists;
// The race camera kind 0-4 (0 the free camera, 1 and 2 outside cameras, 3
// and 4 in the car). Written by the race view as it opens and by its camera
// (SetViewType).
extern int ViewType;
// The race is paused. Written by race control and the race view's keys;
// the race view clears it when it opens.
extern int GamePaused;

// The lesson's state: 0 no lesson, 1 the exercise is driven, 2 it ended
// early and the race view closes, 3 its replay plays in the race view, 4 the
// lesson screen took over from 3. Written by the lesson screen, the lessons'
// checks and the race services.
extern int LessonState;
// The car a running lesson watches, or null. Written by the lesson screen.
extern Car* LessonWatchedCar;
// Set when the watched car touched another car. Written by the lessons'
// checks (through the collision hook) and cleared by the lesson screen.
extern int LessonCollision;

// 1 while the setup screen serves a hot-lap session (set by the entry
// screen, cleared when the setup screen closes); race-length packets leave
// the length alone while it is set.
extern int HotLapMode;
// The entry of the AI name table (0-11) that joins next. Written by the
// setup screen's actions and the typed commands.
extern int CurrentAiIndex;

// Whether a multiplayer session runs. Written by the session
// (SetMultiplayerActive).
extern int MultiplayerActive;
// 1 on the host (and in single player), 0 on a guest. Written by the
// session, the transport and the multiplayer replay.
extern int MultiplayerHostFlag;
// A multiplayer replay plays. Written by the session and the multiplayer
// replay.
extern int MultiplayerReplayPlaying;
// Network diagnostic messages shown. Written by the session and the
// window's keys.
extern int DebugMessages;
// The host's wrong-way auto-kick: while armed, cars driving the wrong way
// are counted and warned, and the host's "Auto Kick " setting is the action
// at the third warning level (3 the race-control packet 17 with sub-code 9,
// 2 kick and ban the user name, any other value kick). Armed by the race
// reset on a host with the setting on and by the host's autokick command;
// a layout with its own start, the results and the end of qualifying
// disarm it.
extern int AutoKickArmed;
// Set while a new guest is admitted to a running session. Written by the
// session and packet dispatch.
extern int SessionBusy;

// Puts the variables above back to their state before a race (tests).
void ResetGameState();
