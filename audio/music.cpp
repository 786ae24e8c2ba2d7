/*
 * Plays radio tracks by pulling a file through memory, an Ogg Vorbis decoder and the sound ring.
 * UpdateMusicPlayer decides whether music is wanted and has DrawTrack pick a file by weight;
 * PlayMusicFile loads the first stretch into MusicData and opens CurrentMusic on it. FeedMusic
 * then moves decoded frames into the ring and refills the buffer as it empties, or writes silence
 * when no file is open. An open MusicData.file is the sign that a track plays, so its state must
 * change together with the decoder's. The radio tables hold channels and track weights, and are
 * loaded and saved here too.
 */
#include "audio/music.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/app.h"
#include "core/config.h"
#include "core/datafile.h"
#include "audio/sound.h"
#include "core/texts.h"
#include "platform/files.h"
#include "core/messages.h"
#include "core/messagebox.h"

int (*RaceViewMusicStateFunction)() = nullptr;

namespace {

int RaceViewMusicState() { return RaceViewMusicStateFunction ? RaceViewMusicStateFunction() : MUSIC_NO_RACE_VIEW; }

}  // namespace

int RadioChannelCount = 0;
char RadioChannelNames[MUSIC_MAX_CHANNELS][MUSIC_CHANNEL_NAME];
int RadioTrackCount = 0;
RadioTrack RadioTracks[MUSIC_MAX_TRACKS];
int MusicCurrentTrack = -1;
// UpdateMusicPlayer sets this and carries it out on its next call, unless a file started from
// outside is playing by then.
int MusicStopRequest = 0;
int MusicInRace = 0;
int RecentTracks[MUSIC_MAX_TRACKS];
int RecentTrackCount = 0;
int MusicStartedElsewhere = 0;
float MusicVolume = 1.0f;
MusicBuffer MusicData;
// As a global it starts zeroed, so parts is 0 and the Close at the head of the first Open frees
// nothing.
MusicStream CurrentMusic;

namespace {

constexpr int MUSIC_TAKE = 4096;  // bytes handed to the decoder at a time
// The feed never writes the ring within this many frames ahead of the play
// position, where the voices and the car sounds (up to 0.5 s of lag) mix.
constexpr int MUSIC_GUARD = 24000;
// Enough for 64 tracks of the largest weight a radio file can hold, so a
// draw never runs out of room.
constexpr int DRAW_LIST_SIZE = MUSIC_MAX_TRACKS * 255;

// Bits recording which library states Open has set up, so that Close frees exactly those,
// whichever step failed.
enum StreamParts { PART_SYNC = 1, PART_STREAM = 2, PART_INFO = 4, PART_DSP = 8, PART_BLOCK = 16 };

int16_t DrawList[DRAW_LIST_SIZE];

// Fills the first "%s" of a (possibly translated) text with the argument;
// any other '%' is copied as it stands, so a text can never ask for more.
void FormatText(char* out, int size, const char* format, const char* argument) {
  int n = 0;
  bool used = false;
  for (const char* p = format; *p && n < size - 1; ++p) {
    if (!used && p[0] == '%' && p[1] == 's') {
      // The argument is copied character by character and not scanned, so a "%s" inside a track
      // name stays as text.
      for (const char* a = argument; *a && n < size - 1; ++a) out[n++] = *a;
      used = true;
      ++p;
    } else {
      out[n++] = *p;
    }
  }
  out[n] = 0;
}

// Takes up to MUSIC_TAKE more bytes of the file into the sync layer.
int TakeBytes(ogg_sync_state* sync, MusicBuffer* buffer) {
  // The sync layer lends the space and must be told how much was really written. A result of 0
  // means the buffer has no bytes left, which callers take as the end of the data.
  char* at = ogg_sync_buffer(sync, MUSIC_TAKE);
  int n = MusicStream::ReadMemory((uint8_t*)at, MUSIC_TAKE, buffer);
  ogg_sync_wrote(sync, n);
  return n;
}

// Clamps before rounding because decoded peaks can pass full scale: 1.2 x 32767 is about 39320,
// which becomes 32767 instead of wrapping round to a negative level.
int16_t ToLevel(float value) {
  value = fminf(fmaxf(value, -32768.0f), 32767.0f);
  return (int16_t)lrintf(value);
}

bool InRecentList(int track) {
  for (int i = 0; i < RecentTrackCount; ++i)
    if (RecentTracks[i] == track) return true;
  return false;
}

void DropOldestRecent() {
  if (RecentTrackCount <= 0) return;
  memmove(RecentTracks, RecentTracks + 1, sizeof(int) * (size_t)(RecentTrackCount - 1));
  --RecentTrackCount;
}

int TrackFileExists(const RadioTrack& track) {
  char path[256];
  return MusicFilePath(path, sizeof path, track.name) && FileExists(path);
}

// A track whose file would not play, as that file was then: the player
// does not draw it again (nor say so again) until the file changes.
struct RefusedFile {
  int set;
  uintmax_t size;
  std::filesystem::file_time_type time;
};
// Indexed like RadioTracks, so the entries mean nothing once that table is replaced.
RefusedFile RefusedTracks[MUSIC_MAX_TRACKS];

// The file's size and last-write time; false when it cannot be read.
bool FileStamp(const RadioTrack& track, uintmax_t* size, std::filesystem::file_time_type* time) {
  char path[256];
  if (!MusicFilePath(path, sizeof path, track.name)) return false;
  const std::filesystem::path real = SysResolvePath(path);
  // With error codes passed in, the file system calls report failure here instead of throwing.
  std::error_code e1, e2;
  *size = std::filesystem::file_size(real, e1);
  *time = std::filesystem::last_write_time(real, e2);
  return !e1 && !e2;
}

void RefuseTrack(int track) {
  RefusedFile& r = RefusedTracks[track];
  // Without a size and time there is nothing to compare later, so a file that cannot be examined
  // is not marked.
  r.set = FileStamp(RadioTracks[track], &r.size, &r.time) ? 1 : 0;
}

// Refused, and its file is as it was then.
bool StillRefused(int track) {
  RefusedFile& r = RefusedTracks[track];
  if (!r.set) return false;
  uintmax_t size;
  std::filesystem::file_time_type time;
  if (FileStamp(RadioTracks[track], &size, &time) && size == r.size && time == r.time) return true;
  // The file has changed or can no longer be read, so the refusal is dropped and later draws judge
  // the track afresh.
  r.set = 0;
  return false;
}

// Lists each eligible track once per unit of weight, so an even pick from the list is a weighted
// draw. With weights 3 and 1 the list holds four entries and the first track comes up three times
// in four.
int BuildDrawList(int channel) {
  int length = 0;
  for (int i = 0; i < RadioTrackCount; ++i) {
    int weight = RadioTracks[i].weights[channel];
    // The file system is asked last, only about tracks that the weight and the recent list have
    // let through.
    if (weight == 0 || InRecentList(i) || !TrackFileExists(RadioTracks[i]) || StillRefused(i)) continue;
    for (int w = 0; w < weight; ++w) DrawList[length++] = (int16_t)i;
  }
  return length;
}

bool DrawListHasEntries(int length) {
  for (int i = 0; i < length; ++i)
    if (DrawList[i] != -1) return true;
  return false;
}

// Draws until a track opens or none is left. A failed track is refused and its entries become -1,
// so each failure shortens the choice and the loop must end.
void DrawTrack(int channel) {
  int length = BuildDrawList(channel);
  // When the recent list has excluded everything, the oldest tracks are released one at a time, so
  // those played longest ago come back first.
  while (length == 0 && RecentTrackCount > 0) {
    DropOldestRecent();
    length = BuildDrawList(channel);
  }
  if (length == 0) {
    // Nothing on the channel can be played. A channel of -1 makes UpdateMusicPlayer treat music as
    // unwanted in the race view, so the search is not repeated there every frame.
    Config.musicChannel = -1;
    return;
  }
  for (;;) {
    int track;
    do {
      // Struck-out entries stay in the list, so the pick is repeated until it lands on a live one;
      // at least one must remain whenever this loop is entered.
      track = DrawList[StepRollingRandom() % (uint32_t)length];
    } while (track == -1);
    const char* name = RadioTracks[track].name;
    PlayMusicFile(name);
    // PlayMusicFile marks every file it starts as coming from outside. Clearing the mark here
    // keeps the track under the player's control, so a channel change can stop it.
    MusicStartedElsewhere = 0;
    if (MusicFileOpen()) {
      if (RaceViewMusicState() != MUSIC_NO_RACE_VIEW) {
        char line[128];
        FormatText(line, sizeof line, Texts[TX_3A_PLAY_NUM], name);
        AddMessage(line, &ColourGreen);
      }
      MusicCurrentTrack = track;
      if (!InRecentList(track)) {
        // The list is full, so the oldest entry gives up its place before the new one is appended.
        if (RecentTrackCount == MUSIC_MAX_TRACKS) DropOldestRecent();
        RecentTracks[RecentTrackCount++] = track;
      }
      return;
    }
    char line[128];
    FormatText(line, sizeof line, Texts[TX_3A_FAIL_NUM], name);
    AddMessage(line, &ColourPaleRed);
    RefuseTrack(track);
    for (int i = 0; i < length; ++i)
      if (DrawList[i] == track) DrawList[i] = -1;
    if (!DrawListHasEntries(length)) {
      Config.musicChannel = -1;
      return;
    }
  }
}

}  // namespace

// A buffer that already exists is kept and counts as success, so repeated calls do not leak.
int AllocateMusicBuffer() {
  if (!MusicData.data) MusicData.data = (uint8_t*)malloc(MUSIC_BUFFER_SIZE);
  return MusicData.data != nullptr;
}

// With the counts at 0 ReadMemory hands out nothing, and with a null pointer PlayMusicFile refuses
// to start. An open file is not closed here; that is left to StopMusic.
void FreeMusicBuffer() {
  free(MusicData.data);
  MusicData.data = nullptr;
  MusicData.fill = 0;
  MusicData.readPoint = 0;
}

int MusicFileOpen() { return MusicData.file != nullptr; }

int MusicStream::ReadMemory(uint8_t* destination, int length, MusicBuffer* buffer) {
  int available = buffer->fill - buffer->readPoint;
  if (length > available) length = available;
  if (length <= 0) return 0;
  memcpy(destination, buffer->data + buffer->readPoint, (size_t)length);
  buffer->readPoint += length;
  // Unlike readPoint, this total is not moved back by compaction, so FeedMusic can compare it with
  // fileSize to see whether the decoder still needs data.
  buffer->handedOver += (uint32_t)length;
  return length;
}

// Frees in the reverse order of setup: the block depends on the DSP state, which in turn points to
// info, so info has to outlive both. Clearing parts makes a second call harmless.
void MusicStream::Close() {
  if (parts & PART_BLOCK) vorbis_block_clear(&block);
  if (parts & PART_DSP) vorbis_dsp_clear(&dsp);
  if (parts & PART_INFO) {
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  if (parts & PART_STREAM) ogg_stream_clear(&stream);
  if (parts & PART_SYNC) ogg_sync_clear(&sync);
  parts = 0;
  ok = 0;
}

int MusicStream::Open(MusicBuffer* buffer) {
  Close();
  ogg_sync_init(&sync);
  parts = PART_SYNC;
  endOfStream = 0;
  lastPage = 0;
  ok = 1;
  // A failure leaves the states that exist in place, recorded in parts; the StopMusic call in
  // PlayMusicFile, or the next Open, frees them.
  auto fail = [this](const char* text) {
    AddErrorMessage(text);
    ok = 0;
    return 0;
  };

  // The first page has to be complete within this one take. If it is not, a full take means the
  // data is not Ogg, and a short one means the file ended too early.
  int taken = TakeBytes(&sync, buffer);
  if (ogg_sync_pageout(&sync, &page) != 1) {
    return fail(taken == MUSIC_TAKE ? "OGG: Input does not appear to be an Ogg bitstream"
                                    : "OGG: Run out of data");
  }
  ogg_stream_init(&stream, ogg_page_serialno(&page));
  parts |= PART_STREAM;
  vorbis_info_init(&info);
  vorbis_comment_init(&comment);
  parts |= PART_INFO;
  if (ogg_stream_pagein(&stream, &page) < 0) return fail("OGG: Error reading first page of Ogg bitstream data");
  if (ogg_stream_packetout(&stream, &packet) != 1) return fail("OGG: Error reading initial header packet");
  if (vorbis_synthesis_headerin(&info, &comment, &packet) < 0)
    return fail("OGG: This Ogg bitstream does not contain Vorbis audio data");

  // Vorbis has three header packets. The first was read above; the comment and codebook headers
  // follow, and may share a page or spread over several.
  int headers = 0;
  while (headers < 2) {
    while (headers < 2) {
      int result = ogg_sync_pageout(&sync, &page);
      if (result == 0) break;
      // A negative result means bytes were skipped to find the next page, so the search simply
      // goes on.
      if (result != 1) continue;
      ogg_stream_pagein(&stream, &page);
      while (headers < 2) {
        result = ogg_stream_packetout(&stream, &packet);
        if (result == 0) break;
        if (result < 0 || vorbis_synthesis_headerin(&info, &comment, &packet) < 0)
          return fail("OGG: Corrupt secondary header");
        ++headers;
      }
    }
    // Nothing refills the buffer while headers are read, so all of them must lie within its first
    // load.
    if (headers < 2 && TakeBytes(&sync, buffer) == 0)
      return fail("OGG: End of file before finding all Vorbis headers");
  }

  for (int i = 0; i < comment.comments; ++i) {
    char line[160];
    snprintf(line, sizeof line, "OGG: %.*s", comment.comment_lengths[i], comment.user_comments[i]);
    AddInfoMessage(line);
  }
  // The ring plays 44,100 frames a second and nothing here converts rates:
  // a file at another rate would play at the wrong speed and pitch.
  if (info.rate != SOUND_RATE) return fail("OGG: Only files of 44100 Hz can be played");
  channels = info.channels;
  // This caps one Decode call at 2048 frames for stereo and 4096 for mono.
  samplesPerCall = 4096 / channels;
  vorbis_synthesis_init(&dsp, &info);
  parts |= PART_DSP;
  vorbis_block_init(&dsp, &block);
  parts |= PART_BLOCK;
  // Vorbis audio begins on a fresh page, so decoding starts by asking for one.
  decodeState = 0;
  return 1;
}

// Each call takes one small step of a state machine: page, packet, then PCM. A return of 0 is
// therefore normal and does not mean the end; callers must look at ok for that.
int MusicStream::Decode(MusicBuffer* buffer, SoundFrame* ring, int* ringPosition, int maxFrames) {
  if (!ok) return 0;
  switch (decodeState) {
    case 0: {
      int result = ogg_sync_pageout(&sync, &page);
      if (result == 1) {
        ogg_stream_pagein(&stream, &page);
        // The last page still holds packets to decode, so this is only noted; state 1 ends the
        // track when those packets run out.
        if (ogg_page_eos(&page)) lastPage = 1;
        decodeState = 1;
      } else if (result < 0 || TakeBytes(&sync, buffer) == 0) {
        endOfStream = 1;
        ok = 0;
      }
      return 0;
    }
    case 1: {
      int result = ogg_stream_packetout(&stream, &packet);
      if (result == 1) {
        // A packet that does not decode as audio is left out. State 2 then finds no PCM and goes
        // back for the next packet.
        if (vorbis_synthesis(&block, &packet) == 0) vorbis_synthesis_blockin(&dsp, &block);
        decodeState = 2;
      } else if (result == 0) {
        if (lastPage) {
          endOfStream = 1;
          ok = 0;
        } else {
          decodeState = 0;
        }
      }
      return 0;
    }
    default: {
      float** pcm;
      int available = vorbis_synthesis_pcmout(&dsp, &pcm);
      // All decoded PCM is used up, or the packet gave none, as the first audio packet does
      // because it only primes the overlap.
      if (available <= 0) {
        decodeState = 1;
        return 0;
      }
      int frames = available < samplesPerCall ? available : samplesPerCall;
      if (frames > maxFrames) frames = maxFrames;
      if (frames <= 0) return 0;
      // The volume is applied while decoding, so a change is heard only in frames written after
      // it.
      const float scale = MusicVolume * 32767.0f;
      // The ring has two channels: a mono file plays on both sides, and a
      // file of more channels gives its first two.
      const float* left = pcm[0];
      const float* right = channels > 1 ? pcm[1] : pcm[0];
      int at = *ringPosition;
      for (int j = 0; j < frames; ++j) {
        ring[at].left = ToLevel(scale * left[j]);
        ring[at].right = ToLevel(scale * right[j]);
        at = at + 1 == SOUND_RING_FRAMES ? 0 : at + 1;
      }
      *ringPosition = at;
      // Tells the decoder how many frames were used; the remainder stays there for the next call
      // in this state.
      vorbis_synthesis_read(&dsp, frames);
      return frames * channels * 2;
    }
  }
}

int MusicFilePath(char* path, int size, const char* name) {
  // A track name is a file name: nothing that could climb out of the folder.
  if (!name || !name[0] || strpbrk(name, "\\/:")) return 0;
  // No separator is added after the music path, so Config.musicPath must already end in one.
  int n = snprintf(path, (size_t)size, "%sdata\\ogg\\%s.ogg", Config.musicPath, name);
  // snprintf returns the length it needed, so a path that was cut to fit is refused instead of
  // naming some other file.
  return n > 0 && n < size;
}

// The ring is left alone and FeedMusic writes silence from here on. MusicCurrentTrack also keeps
// its value; UpdateMusicPlayer resets it when it obeys a stop request.
void StopMusic() {
  if (!MusicData.file) return;
  fclose(MusicData.file);
  MusicData.file = nullptr;
  CurrentMusic.Close();
  MusicStartedElsewhere = 0;
}

void PlayMusicFile(const char* name) {
  if (SoundPaused || !MusicData.data) return;
  char path[256];
  FILE* file = MusicFilePath(path, sizeof path, name) ? SysOpenFile(path, "rb") : nullptr;
  if (!file) {
    AddMessageCodepage(Texts[TX_3A_CNOCOLON], name ? name : "", &ColourPaleRed);
    return;
  }
  // Only now that the new file is open does the old track stop, so a missing file leaves the
  // present music playing.
  StopMusic();
  long size = -1;
  if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
  if (size < 0 || fseek(file, 0, SEEK_SET) != 0) size = 0;
  if (size > (long)UINT32_MAX) size = (long)UINT32_MAX;
  MusicData.fileSize = (uint32_t)size;
  size_t want = MusicData.fileSize < (uint32_t)MUSIC_BUFFER_SIZE ? MusicData.fileSize : MUSIC_BUFFER_SIZE;
  size_t got = want ? fread(MusicData.data, 1, want, file) : 0;
  // A file that turns out shorter than it claimed ends where its data does.
  if (got < want) MusicData.fileSize = (uint32_t)got;
  MusicData.fill = (int)got;
  MusicData.bytesRead = (uint32_t)got;
  MusicData.readPoint = 0;
  MusicData.handedOver = 0;
  // Set before Open, because StopMusic does nothing without a file and must be able to clean up if
  // Open fails.
  MusicData.file = file;
  CurrentMusic.Open(&MusicData);
  if (CurrentMusic.ok) {
    // Assumes a caller outside the player; DrawTrack clears the flag right after its own call.
    MusicStartedElsewhere = 1;
    // A track refused before plays now (chosen by the user, or mended): it
    // is drawn again.
    for (int i = 0; i < RadioTrackCount && i < MUSIC_MAX_TRACKS; ++i)
      if (RefusedTracks[i].set && strcmp(RadioTracks[i].name, name) == 0) RefusedTracks[i].set = 0;
  } else {
    AddMessageCodepage("Error initialising :", path, &ColourPaleRed);
    StopMusic();
  }
}

// Slides the unread bytes to the front and tops the buffer up from the file. With readPoint 130050
// and fill 131072, k is 130048: 1024 bytes move down, readPoint becomes 2, and up to 130048 new
// bytes follow.
void CompactMusicBuffer() {
  if (!MusicData.data) return;
  int k = MusicData.readPoint & ~3;
  if (k > MusicData.fill) k = MusicData.fill & ~3;
  memmove(MusicData.data, MusicData.data + k, (size_t)(MusicData.fill - k));
  MusicData.fill -= k;
  MusicData.readPoint -= k;
  uint32_t remaining = MusicData.fileSize - MusicData.bytesRead;
  uint32_t want = (uint32_t)k < remaining ? (uint32_t)k : remaining;
  if (want > (uint32_t)(MUSIC_BUFFER_SIZE - MusicData.fill)) want = (uint32_t)(MUSIC_BUFFER_SIZE - MusicData.fill);
  if (want == 0 || !MusicData.file) return;
  size_t got = fread(MusicData.data + MusicData.fill, 1, want, MusicData.file);
  MusicData.fill += (int)got;
  MusicData.bytesRead += (uint32_t)got;
  // A short read lowers fileSize to what really arrived, so FeedMusic stops compacting for bytes
  // that will not come.
  if (got < want) MusicData.fileSize = MusicData.bytesRead;
}

// MixReference is the next frame to write, counted like the play position. Everything from there
// up to the play position has been played and may be overwritten.
void FeedMusic() {
  int64_t play = SoundPlayCount();
  if (play < 0) return;
  // The device counts again from 0 after a pause; the feed follows it.
  if (MixReference > play) MixReference = play;
  // After a long stall the feed skips what the device has already played
  // and keeps clear of the frames being mixed ahead of the play position.
  if (play - MixReference > SOUND_RING_FRAMES - MUSIC_GUARD) MixReference = play - (SOUND_RING_FRAMES - MUSIC_GUARD);

  if (MusicFileOpen()) {
    // Each pass shrinks the gap by the decoder's byte count (4 a stereo
    // frame), so one call fills about a quarter of the gap; the writes
    // themselves never pass the play position.
    int64_t gap = play - MixReference;
    while (gap >= 1024) {
      int room = (int)(play - MixReference);
      if (room <= 0) break;
      int at = (int)(MixReference % SOUND_RING_FRAMES);
      int before = at;
      // For a stereo gap of 10000 and 1024 frames a pass, the gap falls to 5904, 1808 and then
      // -2288. Three passes write 3072 frames and later calls catch up with the rest.
      gap -= CurrentMusic.Decode(&MusicData, SoundRing, &at, room);
      // Adding the ring length before the remainder keeps the step positive when the write wrapped
      // past the end of the ring.
      MixReference += (at - before + SOUND_RING_FRAMES) % SOUND_RING_FRAMES;
      if (!CurrentMusic.ok) {
        // The track has ended or failed. The frames still owed are filled with silence by the next
        // call, unless another file is open by then.
        StopMusic();
        return;
      }
      // Compacting here, before the decoder asks for more, keeps a long
      // frame from running the buffer dry in the middle of a file.
      if (MusicData.handedOver < MusicData.fileSize && MusicData.readPoint > MUSIC_FEED_COMPACT_POINT)
        CompactMusicBuffer();
    }
    return;
  }
  // Old frames must be overwritten even without music, or the ring would repeat them on every
  // turn.
  while (MixReference < play) {
    int at = (int)(MixReference % SOUND_RING_FRAMES);
    int64_t run = play - MixReference;
    // A run stops at the end of the ring, and the next pass continues from its start.
    if (run > SOUND_RING_FRAMES - at) run = SOUND_RING_FRAMES - at;
    memset(&SoundRing[at], 0, sizeof(SoundFrame) * (size_t)run);
    MixReference += run;
  }
}

void UpdateMusicPlayer() {
  if (SoundPaused) return;
  // A file started from outside plays to its end: any pending stop is cancelled and the channel
  // rules below are not applied.
  if (MusicStartedElsewhere && MusicFileOpen()) {
    MusicStopRequest = 0;
    return;
  }
  if (MusicStopRequest) {
    StopMusic();
    MusicStopRequest = 0;
    MusicCurrentTrack = -1;
  }
  int channel;
  const int raceView = RaceViewMusicState();
  if (raceView != MUSIC_NO_RACE_VIEW) {
    bool wanted = (raceView == MUSIC_RACE_DRIVEN && MusicInRace && Config.musicGame) ||
                  (raceView == MUSIC_REPLAY_PLAYS && Config.musicReplay);
    if (wanted) {
      // A saved channel may lie beyond the loaded table: with 3 channels, 5 becomes 2. With no
      // channels it becomes -1, which means no music.
      if (Config.musicChannel > RadioChannelCount - 1) Config.musicChannel = RadioChannelCount - 1;
      wanted = Config.musicChannel >= 0;
    }
    if (!wanted) {
      if (MusicFileOpen()) MusicStopRequest = 1;
      return;
    }
    channel = Config.musicChannel;
  } else {
    if (!Config.musicSetup) {
      if (MusicFileOpen()) MusicStopRequest = 1;
      return;
    }
    // Outside the race view the draw uses the first channel, whatever channel is chosen for the
    // race.
    channel = 0;
  }
  if (MusicFileOpen()) {
    bool playersTrack = MusicCurrentTrack >= 0 && MusicCurrentTrack < RadioTrackCount;
    // After a channel change, a track with no weight on the new channel is asked to stop. A file
    // that matches no entry in the table is stopped only in the race view.
    if (playersTrack ? RadioTracks[MusicCurrentTrack].weights[channel] == 0 : RaceViewMusicState() != MUSIC_NO_RACE_VIEW)
      MusicStopRequest = 1;
    return;
  }
  DrawTrack(channel);
}

int WriteRadioFile(Page* page, const char* path, int channelCount,
                   const char (*channelNames)[MUSIC_CHANNEL_NAME], int trackCount, const RadioTrack* tracks) {
  if (channelCount < 0) channelCount = 0;
  if (channelCount > MUSIC_MAX_CHANNELS) channelCount = MUSIC_MAX_CHANNELS;
  if (trackCount < 0) trackCount = 0;
  if (trackCount > MUSIC_MAX_TRACKS) trackCount = MUSIC_MAX_TRACKS;
  // The data goes to a temporary name first, so a write that fails halfway leaves the earlier
  // radio file as it was.
  std::string temp = std::string(path) + ".tmp~";
  DataFile file;
  if (!file.Create(page, temp.c_str(), "QZRDIO", 0, RADIO_VERSION)) return 0;
  // LoadRadioChannels reads the fields back in this same order, so the two must change together.
  file.WriteInt(channelCount);
  for (int c = 0; c < channelCount; ++c) file.WriteTerminatedText(channelNames[c], MUSIC_CHANNEL_NAME);
  file.WriteInt(trackCount);
  for (int t = 0; t < trackCount; ++t) {
    file.WriteTerminatedText(tracks[t].name, MUSIC_TRACK_NAME);
    // All eight weights are written however many channels exist, which keeps the track records at
    // one size.
    file.WriteBytes(tracks[t].weights, MUSIC_MAX_CHANNELS);
  }
  // The rename is tried only after Close has reported success.
  bool ok = file.Close() &&
            std::rename(SysResolvePath(temp.c_str()).c_str(), SysResolvePath(path).c_str()) == 0;
  if (!ok) {
    SysDeleteFile(temp.c_str());
    if (page) ShowMessageBox2(page, Texts[TX_3A_NOCRTFIL], path);
  }
  return ok ? 1 : 0;
}

int SaveRadioChannels(const char* fileName, Page* page) {
  char path[256];
  snprintf(path, sizeof path, "%s%s", Config.musicPath, fileName);
  return WriteRadioFile(page, path, RadioChannelCount, RadioChannelNames, RadioTrackCount, RadioTracks);
}

// Reads into local tables and copies them over the globals only once everything has been read, so
// a damaged file cannot leave them half replaced.
int LoadRadioChannels(const char* fileName) {
  char path[256];
  snprintf(path, sizeof path, "%s%s", Config.musicPath, fileName);
  // A missing file, unlike a damaged one, empties the tables.
  if (!FileExists(path)) {
    RadioChannelCount = 0;
    RadioTrackCount = 0;
  }
  DataFile file;
  int version = 0;
  if (!file.Open(nullptr, path, "QZRDIO", nullptr, &version, RADIO_VERSION)) return 0;

  char names[MUSIC_MAX_CHANNELS][MUSIC_CHANNEL_NAME];
  RadioTrack tracks[MUSIC_MAX_TRACKS];
  memset(names, 0, sizeof names);
  memset(tracks, 0, sizeof tracks);
  int32_t channels = file.ReadInt();
  bool damaged = channels < 0;
  // The overrun test ends the loop early when a damaged count is far larger than the file.
  for (int32_t c = 0; !damaged && c < channels && !file.overran; ++c) {
    char name[MUSIC_CHANNEL_NAME];
    file.ReadBytes(name, MUSIC_CHANNEL_NAME);
    // Names past the table's room are passed over to reach the tracks.
    if (c < MUSIC_MAX_CHANNELS) memcpy(names[c], name, MUSIC_CHANNEL_NAME);
  }
  int32_t trackCount = damaged || file.overran ? -1 : file.ReadInt();
  damaged = damaged || trackCount < 0;
  // Files before version 232 store 24-byte track names; the rest of each name stays zero from the
  // memset.
  const int nameSize = version < 232 ? 24 : MUSIC_TRACK_NAME;
  if (trackCount > MUSIC_MAX_TRACKS) trackCount = MUSIC_MAX_TRACKS;
  for (int t = 0; !damaged && t < trackCount; ++t) {
    file.ReadBytes(tracks[t].name, nameSize);
    file.ReadBytes(tracks[t].weights, MUSIC_MAX_CHANNELS);
  }
  if (damaged || file.overran) {
    AddMessageText("Corrupted file :", path, &ColourPaleRed);
    return 0;
  }
  if (channels > MUSIC_MAX_CHANNELS) channels = MUSIC_MAX_CHANNELS;
  // Names from the file may lack a terminator, so the last byte is forced to zero before they are
  // used as strings.
  for (auto& name : names) name[MUSIC_CHANNEL_NAME - 1] = 0;
  for (RadioTrack& track : tracks) track.name[MUSIC_TRACK_NAME - 1] = 0;
  RadioChannelCount = channels;
  memcpy(RadioChannelNames, names, sizeof names);
  RadioTrackCount = trackCount;
  memcpy(RadioTracks, tracks, sizeof tracks);
  // Refusals are kept by table position, and a position may now hold a different track.
  ForgetRefusedMusic();
  return 1;
}

void ForgetRefusedMusic() {
  for (RefusedFile& r : RefusedTracks) r.set = 0;
}

// The value is not checked here; UpdateMusicPlayer limits it to the loaded channels before using
// it.
void SetMusicChannel(int channel) { Config.musicChannel = channel; }

void SetMusicInRace(int flag) { MusicInRace = flag; }

// Level 10 gives about 0.25 and level 0 about 0.061, so the lowest level is quiet but not silent.
void SetMusicVolume(float level) { MusicVolume = (float)(std::pow(1.15, (double)level) * 0.06109855); }

