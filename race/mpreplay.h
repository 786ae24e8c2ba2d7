// Multiplayer replays: a multiplayer race kept as the traffic this machine
// processed. The start information a joining guest would receive opens the
// file; then, frame by frame, every bundle dispatched, every packet handled
// for this machine and every car position record. Playback feeds them to
// the same handlers at the same frames with sends suppressed
// (`MultiplayerReplayPlaying`), so the session unfolds as it did.
//
// Records are held in memory 100 frames before they are written, so that a
// position record that arrives late can still go into its frame. Frames
// count from the race start; a record carries the frame's low 16 bits.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/datafile.h"

struct Page;

constexpr const char* MPR_MAGIC = "ZVRMPR";
constexpr int MPR_VERSION = 5;
constexpr int MPR_FORMAT = 8;
constexpr const char* MPR_TEMP_PATH = "data\\mpr\\temp_mpr.mpr";

// The header: fixed offsets of the file.
constexpr int MPR_TRACK_CONFIG_AT = 72;       // 72-75: config, reversed, lighting, result count
constexpr int MPR_RESULTS_AT = 76;            // results: a zero int32 and a 76-byte result each
constexpr int MPR_RESULT_BLOCK_BYTES = 1924;
constexpr int MPR_FILE_RESULT_BYTES = 76;
constexpr int MPR_SKINS_AT = 2000;            // 48 names of 20 bytes
constexpr int MPR_START_INFO_AT = 2960;       // length byte and bytes, ending with type 19
constexpr int MPR_MAX_RESULTS = 24;

// Record kinds.
enum MprKind {
  MPR_BUNDLE = 252,    // u16 length, a bundle dispatched for the connection
  MPR_RECEIVED = 253,  // u16 length, a packet handled from the connection
  MPR_POSITION = 254,  // a 68-byte position record
  MPR_END = 255,       // the end of the replay
};

constexpr int MPR_DATA_BYTES = 256;          // the most a queued record holds
constexpr int MPR_POS_BYTES = 68;
constexpr int MPR_GAME_QUEUE_RECORDS = 64;
constexpr int MPR_POS_STASH_RECORDS = 768;
constexpr int MPR_WRITE_BEHIND = 100;        // frames a record waits before it is written
constexpr int MPR_STASH_RECOVERED_BELOW = 63;

// A queued bundle or packet: u16 frame, kind, connection, int32 length, data.
struct MprGameRecord {
  uint16_t frame;
  uint8_t kind;
  uint8_t connection;
  int32_t length;
  uint8_t data[MPR_DATA_BYTES];
};
static_assert(sizeof(MprGameRecord) == 264);
static_assert(offsetof(MprGameRecord, length) == 4 && offsetof(MprGameRecord, data) == 8);

// A stashed position record, written as it is stored.
struct MprPosRecord {
  uint8_t bytes[4 + MPR_POS_BYTES];   // u16 frame, kind 254, connection, the record
};
static_assert(sizeof(MprPosRecord) == 72);

struct MprRecorder {
  DataFile writer;
  int lastWritten = -1;   // the last frame written (race frames, not cut to 16 bits)
  int started = 0;        // a bundle was queued: packets and positions are kept from now
  int queued = 0;
  MprGameRecord queue[MPR_GAME_QUEUE_RECORDS];
  int stashed = 0;
  int stashOk = 1;
  MprPosRecord stash[MPR_POS_STASH_RECORDS];
};

struct MprPlayer {
  DataFile reader;
  int format = 0;
  int startFlag = 0;
  char name[64] = {};
  // The next record's head.
  int nextFrame = 0;    // low 16 bits
  int nextKind = MPR_END;
  int nextConnection = 0;
  // The recorded host's rules stand in for this machine's while the replay
  // is open; this machine's own come back when it ends.
  int rulesTaken = 0;
  int ownSlotLimit = 0;
  uint32_t ownAllowedCars = 0;
  uint32_t ownHostFlags = 0;
};

extern MprRecorder MprRecord;
extern MprPlayer MprPlayback;
// Set while a multiplayer replay is being recorded.
extern int MprRecording;

// Starts recording into temp_mpr.mpr (join: 1 when this machine joined the
// race in progress): the header, the start information, the race clock.
// Only with "MPR Auto Save " on and never on a dedicated host.
void MprStartRecording(int join);
// Ends playback, or finishes a recording: the frames still queued, the end
// record and the header's results and skins.
void MprStop();
// Keeps the finished recording under a name made from the track and the
// session. 1 when kept.
int MprAutoSave();
// Keeps the finished recording as data\mpr\<name>.mpr, or <name>_2, _3 ...
// when taken; never replaces a file. 1 when kept.
int MprSaveAs(const char* name);
// The autosave name of the current session (track code and session).
void MprAutoSaveName(char* out, size_t size);

// One start-information packet (a length byte and the bytes) while recording.
void MprWritePacket(const uint8_t* bytes, int n);
// A bundle taken from connection `index`'s ring at that frame.
void MprQueueDispatched(int frame, int index, const uint8_t* bytes, int n);
// A packet handled for this machine alone (a type-1 packet of the host, or a
// chat line) from a connection, at the current frame.
void MprQueueReceived(const uint8_t* packet, int length, int connection);
// A position record taken for a remote car or made for the own car at that
// frame.
void MprQueuePosPacket(int frame, int connection, const uint8_t* record);
// Writes the queued records of the frame after the last written.
void MprWriteNextFrame();
// Writes frames while the last written is below `frame`: through `frame`.
void MprWriteFramesThrough(int frame);

// Opens data\mpr\<name>.mpr and starts its track loading; 0 on success, else
// a message box on the screen tells why and no session is left.
int MprOpen(Page* screen, const char* name);
// Reads the start information once the track is loaded; 1 when it plays.
int MprReadStart(Page* screen);
// Hands the records of the frame to their handlers; 0 once the replay ended.
int MprPlayFrame(int frame);
