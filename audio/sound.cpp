/*
 * Opens and closes the output device, loads the short samples and mixes them into the ring that
 * the device loops over. PlaySample only claims a voice; the sound reaches the ring when
 * UpdateSound next runs, which feeds the music, asks the device where it is playing and has
 * MixVoice add each voice a little ahead of that point. Each voice keeps its own place in the ring
 * and in its sample between updates. SoundOutputOpen and SoundPaused gate this: while paused no
 * voice is claimed or mixed.
 */
#include "audio/sound.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/datafile.h"
#include "audio/music.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "core/messages.h"

// The order must match SampleNumber, because the same index picks the file name here and the entry
// in SoundSamples.
const char* const SoundSampleNames[SOUND_SAMPLE_COUNT] = {
    "SkidRoadHeavyMajor", "SkidRoadHeavyMinor", "SkidRoadHeavyPre", "SkidRoadLight", "SkidGrass",
    "SkidDirt", "SkidSand", "Road", "ScrapeHard", "ScrapeSoft", "Wind", "ButtonClick", "Message",
    "SysMessage", "InvalidKey", "Error", "WinRace", "FinishRace", "Horn1", "Horn2", "Horn3",
    "Horn4", "Horn5", "DumpValve", "WindExternal"};

SoundFrame SoundRing[SOUND_RING_FRAMES];
int SoundOutputOpen = 0;
int SoundPaused = 1;
int64_t MixReference = 0;
SoundSample SoundSamples[SOUND_SAMPLE_COUNT];
Voice Voices[SOUND_MAX_VOICES];
int VoiceCount = 0;

namespace {

constexpr int WAVE_INFO_VERSION = 247;

inline int16_t Saturate(float value) {
  // fmaxf and fminf drop a NaN, so even a broken volume gives a valid level.
  value = fminf(fmaxf(value, -(float)SOUND_LEVEL_MAX), (float)SOUND_LEVEL_MAX);
  return (int16_t)lrintf(value);
}

}  // namespace

void SoundSample::Load(const char* path) {
  Free();
  FILE* f = SysOpenFile(path, "rb");
  if (!f) return;
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  if (size > 0 && size % 2 == 0 && size / 2 <= INT32_MAX && fseek(f, 0, SEEK_SET) == 0) {
    int32_t count = (int32_t)(size / 2);
    int16_t* values = (int16_t*)malloc((size_t)size);
    uint8_t* bytes = (uint8_t*)values;
    if (values && fread(values, 1, (size_t)size, f) == (size_t)size) {
      // Decodes in place: both bytes of a value are read before the value is written over them.
      // Bytes 0x34 0x12 give 0x1234 whatever the byte order of the machine.
      for (int32_t i = 0; i < count; ++i) values[i] = (int16_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      data = values;
      length = count;
    } else {
      free(values);
    }
  }
  fclose(f);
}

void SoundSample::Free() {
  free(data);
  data = nullptr;
  length = 0;
}

void ClearSoundRing() { memset(SoundRing, 0, sizeof SoundRing); }

int OpenSoundOutput() {
  ClearSoundRing();
  if (!SysSoundOpen(&SoundRing[0].left, SOUND_RING_FRAMES)) {
    AddMessageText("Error initialising :", "SOUND", &ColourPaleRed);
    return 0;
  }
  SoundOutputOpen = 1;
  return 1;
}

int StartSoundOutput() {
  if (!SoundOutputOpen || !SysSoundStart()) return 0;
  SoundPaused = 0;
  return 1;
}

int PauseSoundOutput() {
  SoundPaused = 1;
  if (!SoundOutputOpen) return 0;
  SysSoundReset();
  return 1;
}

void CloseSoundOutput() {
  if (!SoundOutputOpen) return;
  SoundOutputOpen = 0;
  // A paused output was either not started or already reset by PauseSoundOutput, so only a running
  // one needs the reset before it closes.
  if (!SoundPaused) {
    SysSoundReset();
    SoundPaused = 1;
  }
  SysSoundClose();
}

void ReopenSoundOutput() {
  CloseSoundOutput();
  if (OpenSoundOutput()) StartSoundOutput();
}

namespace {
void PlayMessageSample(int which) {
  PlaySample(which == MESSAGE_SAMPLE_INFO ? SND_SYS_MESSAGE : SND_ERROR, 0.5f, 0.5f);
}
}  // namespace

void InstallMessageSounds() { MessageSample = PlayMessageSample; }

int InitSound() {
  if (!AllocateMusicBuffer()) return 0;
  // If the device fails here, the music buffer stays allocated until CloseSound frees it.
  return OpenSoundOutput() && StartSoundOutput();
}

void CloseSound() {
  CloseSoundOutput();
  FreeSoundSamples();
  StopMusic();
  FreeMusicBuffer();
}

int64_t SoundPlayCount() {
  if (SoundPaused || !SoundOutputOpen) return -1;
  int64_t position = SysSoundPosition();
  return position < 0 ? -1 : position;
}

int SoundPlayPosition() {
  int64_t position = SoundPlayCount();
  // Position 100000 is in the second turn of the ring and gives frame 100000 - 92160 = 7840.
  return position < 0 ? -1 : (int)(position % SOUND_RING_FRAMES);
}

void SyncMixPosition() {
  int64_t position = SoundPlayCount();
  MixReference = position < 0 ? 0 : position;
}

int LoadWaveInfo(const char* path) {
  for (SoundSample& s : SoundSamples) {
    s.flags = 0;
    s.repeats = 1;
  }
  DataFile file;
  if (!file.Open(nullptr, path, "QZWINF", nullptr, nullptr, WAVE_INFO_VERSION)) return 0;
  int32_t count = file.ReadInt();
  if (count > SOUND_SAMPLE_COUNT) count = SOUND_SAMPLE_COUNT;
  // Held in locals until the whole list has been read, so a file cut part way leaves the defaults
  // above for every sample.
  uint16_t flags[SOUND_SAMPLE_COUNT], repeats[SOUND_SAMPLE_COUNT];
  for (int i = 0; i < count; ++i) {
    flags[i] = (uint16_t)file.ReadWord();
    repeats[i] = (uint16_t)file.ReadWord();
  }
  // A count that is negative or that the file does not hold marks a damaged
  // file: every sample keeps playing once, forward, mono.
  if (count < 0 || file.overran) {
    AddMessageText("Corrupted file :", path, &ColourPaleRed);
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    SoundSamples[i].flags = flags[i];
    SoundSamples[i].repeats = repeats[i];
  }
  return 1;
}

void LoadSoundSamples() {
  for (int i = 0; i < SOUND_SAMPLE_COUNT; ++i) {
    char path[64];
    snprintf(path, sizeof path, "data\\snd\\%s.raw", SoundSampleNames[i]);
    SoundSamples[i].Load(path);
  }
  LoadWaveInfo("data\\misc\\wave.inf");
}

void FreeSoundSamples() {
  // The voices play from the samples' data: they end with it.
  VoiceCount = 0;
  for (SoundSample& s : SoundSamples) s.Free();
}

PlayedSample LastPlayedSample = {-1, 0.0f, 0.0f};

void PlaySample(int sample, float left, float right) {
  // Recorded before the checks, so a call that plays nothing, for instance while paused, is still
  // seen here.
  LastPlayedSample = PlayedSample{sample, left, right};
  if (SoundPaused || VoiceCount >= SOUND_MAX_VOICES) return;
  if (sample < 0 || sample >= SOUND_SAMPLE_COUNT) return;
  if (sample == SND_SYS_MESSAGE && MessageFilter == 2) return;
  SoundSample* s = &SoundSamples[sample];
  Voice& v = Voices[VoiceCount];
  memset(&v, 0, sizeof v);
  v.leftVolume = left;
  v.rightVolume = right;
  v.ringPosition = -1;
  v.samplePosition = 0;
  v.sample = s;
  v.direction = 0;
  v.repeatsLeft = s->repeats;
  // An odd count would leave a left value without its right one; clearing the lowest bit turns
  // 1001 into 1000.
  if (s->flags & SAMPLE_STEREO) s->length &= ~1;
  ++VoiceCount;
}

int MixVoice(int base, Voice* voice) {
  const SoundSample* s = voice->sample;
  if (!s || !s->data || s->length <= 0) return 1;
  // The window may wrap: base 90000 gives 94410 - 92160 = 2250. That is why the loop below runs
  // until r equals end instead of comparing with less-than.
  const int end = (base + SOUND_MIX_LEAD) % SOUND_RING_FRAMES;
  // The distance from r to end tells whether the voice is still inside the window: a voice at the
  // base is 4410 away and stays, one 100 frames behind it is 4510 away and moves up to the base.
  int r = voice->ringPosition;
  // A voice not yet mixed starts at the base. One that has fallen behind it
  // (a frame longer than 0.1 s, or the device restarted) resumes there too,
  // where it left off in its sample: nothing is ever mixed into the frames
  // the device is about to take.
  if (r < 0 || r >= SOUND_RING_FRAMES || (end - r + SOUND_RING_FRAMES) % SOUND_RING_FRAMES > SOUND_MIX_LEAD)
    r = base;
  const bool stereo = (s->flags & SAMPLE_STEREO) != 0;
  const int step = stereo ? 2 : 1;
  // A stereo sample moves a whole frame at a time, forward and backward, so
  // its right value is always the one after its left.
  const int32_t length = stereo ? (s->length & ~1) : s->length;
  int32_t position = voice->samplePosition;
  int finished = 0;
  while (r != end) {
    if (position < 0 || position + step > length) {
      finished = 1;
      break;
    }
    const float left = s->data[position];
    // For a mono sample step is 1, so this reads the same value as the left side.
    const float right = s->data[position + step - 1];
    SoundFrame& out = SoundRing[r];
    out.left = Saturate(out.left + left * voice->leftVolume);
    out.right = Saturate(out.right + right * voice->rightVolume);
    r = r + 1 == SOUND_RING_FRAMES ? 0 : r + 1;
    if (voice->direction == 1) {
      if (position == 0) {
        finished = 1;
        break;
      }
      position -= step;
    } else {
      position += step;
      if (position >= length) {
        // Bouncing ignores repeatsLeft, and the last frame is heard twice: a mono sample of 3
        // values plays 0 1 2 2 1 0 and then ends.
        if (s->flags & SAMPLE_BOUNCE) {
          position = length - step;
          voice->direction = 1;
        } else if (voice->repeatsLeft > 0 && --voice->repeatsLeft == 0) {
          // With repeats 2 the first end counts down to 1 and starts over, and the second reaches
          // 0 and finishes. A count that starts at 0 is not counted down, so the sample loops on.
          finished = 1;
          break;
        } else {
          position = 0;
        }
      }
    }
  }
  voice->ringPosition = r;
  voice->samplePosition = position;
  return finished;
}

void UpdateSound() {
  if (SoundPaused) return;
  FeedMusic();
  while (MusicFileOpen() && MusicData.handedOver < MusicData.fileSize &&
         MusicData.readPoint > MUSIC_UPDATE_COMPACT_POINT) {
    CompactMusicBuffer();
    FeedMusic();
  }
  int play = SoundPlayPosition();
  if (play < 0) return;
  // Base and end move with the play position. If it advances 735 frames between updates, a voice
  // already mixed up to the old end adds just the 735 new frames, so nothing is mixed twice.
  int base = (play + SOUND_MIX_LEAD) % SOUND_RING_FRAMES;
  for (int i = 0; i < VoiceCount;) {
    if (MixVoice(base, &Voices[i])) {
      // The last voice fills the gap, which keeps the playing ones packed at the front. The index
      // stays put so that the moved voice is mixed in this update too.
      Voices[i] = Voices[--VoiceCount];
    } else {
      ++i;
    }
  }
}
