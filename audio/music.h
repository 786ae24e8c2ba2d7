// The music stream and music channels.
//
// Music plays from Ogg Vorbis files in <music path>data\ogg\, drawn at random
// from "channels" that data\ogg\radio.rad defines: each track has a weight on
// each of up to 8 channels. A track is read into a 128 KB buffer, decoded,
// and written into the sound ring just behind the play position, so it
// sounds one turn of the ring later.
#pragma once
#include <cstdint>
#include <cstdio>

#include <ogg/ogg.h>
#include <vorbis/codec.h>

struct Page;
struct SoundFrame;

constexpr int MUSIC_BUFFER_SIZE = 131072;
constexpr int MUSIC_FEED_COMPACT_POINT = 130048;    // the feed compacts past this read point
constexpr int MUSIC_UPDATE_COMPACT_POINT = 122880;  // and the sound update past this one
constexpr int MUSIC_MAX_CHANNELS = 8;
constexpr int MUSIC_MAX_TRACKS = 64;
constexpr int MUSIC_TRACK_NAME = 40;
constexpr int MUSIC_CHANNEL_NAME = 32;
constexpr int RADIO_VERSION = 246;

struct RadioTrack {
  char name[MUSIC_TRACK_NAME];            // file name without extension, zero-filled
  uint8_t weights[MUSIC_MAX_CHANNELS];    // entries in a channel's draw; 0: not on it
};

// The file being played, in memory a buffer's worth at a time.
struct MusicBuffer {
  uint8_t* data;        // MUSIC_BUFFER_SIZE bytes while the sound system is up
  int fill;             // bytes of the file in data
  int readPoint;        // next byte for the decoder
  uint32_t bytesRead;   // of the file, into data so far
  uint32_t handedOver;  // of the file, to the decoder so far
  uint32_t fileSize;
  FILE* file;           // open while a track plays
};

// The Ogg Vorbis decoder of one file.
struct MusicStream {
  ogg_sync_state sync;
  ogg_stream_state stream;
  ogg_page page;
  ogg_packet packet;
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  int decodeState;     // 0 needs a page, 1 needs a packet, 2 takes PCM
  int endOfStream;
  int ok;
  int lastPage;        // the end-of-stream page has gone in
  int channels;
  int samplesPerCall;  // 4096 / channels
  int parts;           // which of the libraries' states are set up (to free them)

  // Reads the headers from the buffer. "OGG: " messages on failure; ok says.
  int Open(MusicBuffer* buffer);
  // One step of decoding into the ring at *ringPosition, at most maxFrames
  // frames (mono played on both sides, more than two channels as the first
  // two). Returns the PCM bytes taken from the decoder (frames x channels x 2).
  int Decode(MusicBuffer* buffer, SoundFrame* ring, int* ringPosition, int maxFrames);
  // Copies up to length bytes of the file at the read point; never past the
  // bytes in the buffer. Returns the bytes copied.
  static int ReadMemory(uint8_t* destination, int length, MusicBuffer* buffer);
  void Close();
};

// The music globals.
extern int RadioChannelCount;
extern char RadioChannelNames[MUSIC_MAX_CHANNELS][MUSIC_CHANNEL_NAME];
extern int RadioTrackCount;
extern RadioTrack RadioTracks[MUSIC_MAX_TRACKS];
extern int MusicCurrentTrack;       // the player's track, -1 none
extern int MusicStopRequest;
extern int MusicInRace;             // music may play while the race view is shown
extern int RecentTracks[MUSIC_MAX_TRACKS];  // recently played, oldest first
extern int RecentTrackCount;
extern int MusicStartedElsewhere;   // the file playing was started from outside the player
extern float MusicVolume;           // factor on the decoded level
extern MusicBuffer MusicData;
extern MusicStream CurrentMusic;

int AllocateMusicBuffer();
void FreeMusicBuffer();
int MusicFileOpen();

// Reads <music path><file name>; more than 8 channels or 64 tracks are cut.
// A damaged file changes nothing. 1 when read.
int LoadRadioChannels(const char* fileName);
// A track whose file failed to play is not drawn again (its failure not
// shown again) until its file changes, it plays when chosen, or the radio
// file is read again; this forgets every such track.
void ForgetRefusedMusic();
// Writes the channel and track tables to <music path><file name>.
int SaveRadioChannels(const char* fileName, Page* page);
// Writes a radio file at path from the given tables. 1 on success.
int WriteRadioFile(Page* page, const char* path, int channelCount,
                   const char (*channelNames)[MUSIC_CHANNEL_NAME], int trackCount,
                   const RadioTrack* tracks);

void SetMusicChannel(int channel);
void SetMusicInRace(int flag);
// Volume factor = 1.15^level x 0.06109855 (level 0..20; 20 gives 1.0).
void SetMusicVolume(float level);

// <music path>data\ogg\<name>.ogg into path; 0 for a name that would leave
// the music folder.
int MusicFilePath(char* path, int size, const char* name);
void PlayMusicFile(const char* name);
void StopMusic();
void FeedMusic();
void CompactMusicBuffer();
// The race view as the music player sees it, told by the game through
// RaceViewMusicStateFunction (none while that is null).
enum RaceViewMusicStates {
  MUSIC_NO_RACE_VIEW = 0,
  MUSIC_RACE_VIEW_OPEN = 1,  // open, neither driven nor replaying
  MUSIC_RACE_DRIVEN = 2,
  MUSIC_REPLAY_PLAYS = 3,
};
extern int (*RaceViewMusicStateFunction)();

// Once a frame on the screens that play music: decides whether music is
// wanted and starts the next track when none plays.
void UpdateMusicPlayer();
// Puts the music globals back to their start (tests).
void ResetMusicGlobals();
