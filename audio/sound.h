// Sound output, samples and the voice mixer.
//
// All sound leaves through one looping ring of 92,160 stereo frames (2.09 s)
// that the device plays over and over. Three writers share it: the music
// feed writes decoded music into the frames just played (heard one turn
// later), the voice mixer here adds short samples 0.1 to 0.2 s ahead of the
// play position, and the race view adds the car sounds at the sound lag
// ahead. The sound system runs only in run mode 0.
#pragma once
#include <cstdint>

constexpr int SOUND_RING_FRAMES = 92160;  // 2.09 s at 44,100 frames a second
constexpr int SOUND_RATE = 44100;
constexpr int SOUND_MIX_LEAD = 4410;      // voices start 0.1 s ahead and mix 0.1 s at a time
constexpr int SOUND_SAMPLE_COUNT = 25;
constexpr int SOUND_MAX_VOICES = 8;
constexpr int SOUND_LEVEL_MAX = 32767;    // mixed frames saturate at +-32767

// The samples by number (files data\snd\<name>.raw).
enum SampleNumber {
  SND_SKID_ROAD_HEAVY_MAJOR, SND_SKID_ROAD_HEAVY_MINOR, SND_SKID_ROAD_HEAVY_PRE, SND_SKID_ROAD_LIGHT,
  SND_SKID_GRASS, SND_SKID_DIRT, SND_SKID_SAND, SND_ROAD, SND_SCRAPE_HARD, SND_SCRAPE_SOFT, SND_WIND,
  SND_BUTTON_CLICK, SND_MESSAGE, SND_SYS_MESSAGE, SND_INVALID_KEY, SND_ERROR, SND_WIN_RACE,
  SND_FINISH_RACE, SND_HORN1, SND_HORN2, SND_HORN3, SND_HORN4, SND_HORN5, SND_DUMP_VALVE,
  SND_WIND_EXTERNAL,
};
extern const char* const SoundSampleNames[SOUND_SAMPLE_COUNT];

enum SampleFlags {
  SAMPLE_STEREO = 1,  // values interleaved left, right
  SAMPLE_BOUNCE = 2,  // at its end the sample plays backwards to its start
};

struct SoundSample {
  uint16_t flags;
  uint16_t repeats;  // times a forward sample plays; 0 repeats without end
  int32_t length;    // 16-bit values in data
  int16_t* data;     // owned; null while empty

  // Reads a .raw file: little-endian 16-bit values, no header. A missing
  // file or one of odd size leaves the sample empty.
  void Load(const char* path);
  void Free();
};

// One playing sample. The car sound keeps its voices in the same record and
// uses the spare fields for its own gliding levels.
struct Voice {
  int32_t direction;     // 0 forward, 1 backward
  int32_t repeatsLeft;   // 0 or below: without end
  int32_t ringPosition;  // ring frame up to which it has been mixed; -1 before the first mix
  float spare0;
  float leftVolume;      // 1.0 = the sample's own level
  float rightVolume;
  float spare1;
  float spare2;
  int32_t samplePosition;  // index of the next value in the sample data
  SoundSample* sample;
};

struct SoundFrame {
  int16_t left, right;
};
static_assert(sizeof(SoundFrame) == 4);

// The sound system's globals.
extern SoundFrame SoundRing[SOUND_RING_FRAMES];  // frame n plays at device position n (mod the length)
extern int SoundOutputOpen;
extern int SoundPaused;       // set while nothing plays (also before InitSound)
extern int64_t MixReference;  // device position up to which the music feed has written the ring
extern SoundSample SoundSamples[SOUND_SAMPLE_COUNT];
extern Voice Voices[SOUND_MAX_VOICES];  // the playing ones packed at the front
extern int VoiceCount;

// Allocates the music buffer, opens the output and starts it. 1 when playing.
int InitSound();
// Opens the device over the cleared ring; "Error initialising : SOUND" when
// it cannot. 1 when open.
int OpenSoundOutput();
int StartSoundOutput();
int PauseSoundOutput();
void CloseSoundOutput();
void ReopenSoundOutput();
// Closes the output and frees the samples and the music buffer.
void CloseSound();
void ClearSoundRing();
// The ring frame being played (0..92159); -1 while paused or when the
// device cannot tell.
int SoundPlayPosition();
// The device position itself, which never wraps; -1 as above.
int64_t SoundPlayCount();
// The music feed starts writing at the play position (0 when none).
void SyncMixPosition();
// Loads the 25 samples from data\snd, then their flags from data\misc\wave.inf.
void LoadSoundSamples();
// Reads data\misc\wave.inf into the samples' flags and repeats; samples it
// does not list get flags 0 and repeats 1. 1 when read.
int LoadWaveInfo(const char* path);
void FreeSoundSamples();
// Plays a sample (0..24) on a free voice; nothing while paused, when all 8
// voices play, or for an unknown sample.
void PlaySample(int sample, float left, float right);
// Lets message lines play SysMessage (information) and Error (errors and
// alerts) at half volume; start-up calls it first of all.
void InstallMessageSounds();
// The last PlaySample call (sample -1 before any), for tests.
struct PlayedSample {
  int sample;
  float left, right;
};
extern PlayedSample LastPlayedSample;
// Once a frame: feeds the music and mixes the voices.
void UpdateSound();
// Mixes a voice up to 0.1 s past the base frame; 1 when it has finished.
int MixVoice(int base, Voice* voice);
// Puts the sound globals back to their state before InitSound (tests).
void ResetSoundGlobals();
