// Single-player replays: a race without multiplayer recorded as its starting
// state (options, track, drivers with their setups and colours, start
// positions, layout objects) and a stream of small records: the control
// words of a car that changed at a race tick, typed messages and a check
// value every 256 ticks. The physics is deterministic, so the control
// changes played back through the same 0.01 s steps rebuild the race; the
// check value finds out when they do not.
//
// File data\spr\<name>.spr, "ZVRSPR" version 250, format 6. A recording always
// goes to data\spr\temp_spr.spr and is renamed when kept.
#pragma once
#include <cstdint>

#include "core/datafile.h"
#include "state/racesession.h"

struct Page;

constexpr const char* SPR_MAGIC = "ZVRSPR";
constexpr int SPR_VERSION = 250;
constexpr int SPR_FORMAT = 6;
constexpr int SPR_NAME_BYTES = 64;          // a replay name is shorter than this
constexpr int SPR_SLOT_RECORDS_AT = 1168;   // the start positions follow the fixed header
constexpr int SPR_START_POSITION_BYTES = 12;
constexpr int SPR_MESSAGE_TEXT_AT = 16;       // where a message record's shown text starts

// Record kinds.
enum SprRecordKind {
  SPR_CHECK = 252,     // int32 check value
  SPR_MESSAGE = 253,   // 64-byte typed line
  SPR_CONTROLS = 254,  // control-change items of the slot in the argument
  SPR_END = 255,
};

struct SprState {
  DataFile writer;            // open while recording (the flag is SpReplayRecording)
  DataFile reader;            // the whole replay in memory while it plays
  int readerVersion = 0;
  int readerFormat = 0;
  // The next record's head; kind -1 when there is none to play.
  int nextTick = 0;
  int nextKind = -1;
  int nextArgument = 0;
  char name[SPR_NAME_BYTES] = {};   // the current replay file's name
  int newSession = 0;         // the replay made its own RaceSession (the caller frees it)
  long fileLength = 0;        // of the replay being read, header included
  char playerName[32] = {};   // the header's fields; the key is built from the first
  char carName[32] = {};
};
extern SprState SprReplay;

// Starts recording the race of CurrentRaceSession into temp_spr.spr.
void SprStartRecording();
// The car's 17 control words against the slot's recorded copy: one control
// record with the words that differ, in index order; nothing when none do.
// The race step copies the words into the recorded copy after its physics.
void SprWriteControls(const uint16_t* controls, int slotIndex);
// A typed message line (64 bytes, the text from byte 16).
void SprWriteMessage(const char* text);
void SprWriteCheck(uint32_t value);
// Ends playback, or finishes and closes the recording.
void SprStop();
// Names the just-finished race's replay and keeps it (SprSaveAs).
int SprAutoSave();
// Renames temp_spr.spr to data\spr\<name>.spr, adding "_2", "_3"... when a
// replay of that name exists; never replaces a file. 1 when saved.
int SprSaveAs(const char* name);
// Reads the header of data\spr\<name>.spr: its track (32 bytes), lighting,
// configuration and direction. 1 when it is a replay this program plays.
int SprReadHeader(const char* name, char* trackName, int* lighting, int* config, int* reversed);
// Opens a replay and sets the race up for its track; 0 on success, else the
// failure (a message box on the screen tells it).
int SprOpen(Page* screen, const char* name, int newSession);
// Reads the rest once the track is loaded: the drivers, their start
// positions and setups, the layout. 1 when the replay can play.
int SprReadRest(Page* screen);
// Plays the records due at this race tick.
void SprPlayStep(uint32_t tick);
// The TEA key of the slot records' setups.
void SprMakeKey(uint32_t random, uint32_t flags, uint32_t finalTime, uint32_t length, uint32_t key[4]);

// Closes both files and clears the state (tests).
void ResetSprState();
