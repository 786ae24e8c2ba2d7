// Small helpers the multiplayer and race code share: ids, race lengths,
// times, the short texts of the race settings, the skins missing here and
// the game's limits; the track table comes with the world's track list.
#pragma once
#include <cstdint>

#include "state/racelength.h"
#include "world/tracklist.h"

constexpr int AvailableCarCount = 18;
constexpr int MaxPlayerCount = 24;
constexpr int GameCode = 20014;
// The most driver slots the race session takes, and the bound of the
// results table and the place texts: 12 at start, MaxPlayerCount once a
// host starts or a guest is admitted.
extern int SlotLimit;      // the handshake's game code

constexpr int RECENT_ID_COUNT = 64;
constexpr int MISSING_SKIN_COUNT = 48;
constexpr int MISSING_SKIN_BYTES = 20;

// Connection and player ids share one space, 1-255.
// The lowest id no slot, no connection and no recently used id has; it is
// remembered as used. 0 when every id is taken.
int NewUniqueId();
// Puts the id first in the list of the 64 most recent; the oldest falls off.
void RememberUsedId(int id);
// Forgets the recently used ids (a new program run).
void ClearUsedIds();

// Whether a car that completed `lap` at race time `time` has finished.
int IsRaceFinishedFor(int lap, int time, const class Car* car);
// Qualifying is set and the race has a length.
int StartsWithQualifying();

// [minutes][seconds][hundredths][0] of a time below 256 minutes.
void SplitTime(uint8_t out[4], int hundredths);
// [hours][minutes][seconds][hundredths][0].
void SplitTimeHours(uint8_t out[5], int hundredths);

// The short texts of the race settings (at least 32 bytes).
void QualifyText(char* out);
void RaceLengthText(char* out);
void WindText(char* out);

// Skins (file names without extension) that are not on this machine.
extern char MissingSkins[MISSING_SKIN_COUNT][MISSING_SKIN_BYTES];
extern int MissingSkinCount;
// Adds a name unless it is listed (without case), the list is full, the name
// is no safe file name or does not fit its 20 bytes. 1 when added.
int AddMissingSkin(const char* name);
// Drops every name whose skin is now in data\skins or data\skins_x.
void PruneMissingSkins();
void ClearMissingSkins();
// Makes the missing-skin list anew from a replay's stored list of
// MISSING_SKIN_COUNT names of MISSING_SKIN_BYTES each (unterminated where
// full): the unsafe names are refused and the skins already here dropped.
void LoadMissingSkinList(const uint8_t* list);

// Plays a sample (centre, half volume) for this machine's own connection
// only, and never while a replay plays.
void PlayOwnSample(int connection, int sample);

// The race length the session layer reports: the laps, or the qualifying
// minutes with the qualifying flag.
extern int SessionRaceLength;
extern int SessionQualifying;
void SetSessionRaceLength(int length, int qualifying);
