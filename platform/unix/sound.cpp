// The sound ring over an SDL audio callback, and the null device of tests.
//
// The callback copies the frames at the position out of the ring and only
// then moves the position on, so every frame below the position has been
// taken and every frame at or above it is still the program's. SDL is asked
// for small buffers (1024 frames, 23 ms): the program mixes its voices
// 4,410 frames ahead of the position, far beyond the buffer being filled.
#include "platform/sound.h"

#include <SDL.h>

#include "platform/unix/sdlstart.h"
#include "platform/unix/seamstate.h"

#include <atomic>
#include <cstring>

NullSoundState NullSound;

namespace {

constexpr int SDL_BUFFER_FRAMES = 1024;

const int16_t* Ring = nullptr;  // frames of two values; set while open
int RingFrames = 0;
SDL_AudioDeviceID Device = 0;
bool AudioSubsystem = false;

std::atomic<int64_t> Consumed{0};
// Stepped by every position read: its release pairs with the callback's
// acquire, so the frames written before the read are visible to the device.
std::atomic<uint32_t> Handover{0};


void Callback(void*, Uint8* stream, int length) {
  (void)Handover.load(std::memory_order_acquire);
  int16_t* out = (int16_t*)stream;
  int frames = length / 4;
  int64_t position = Consumed.load(std::memory_order_relaxed);
  int at = (int)(position % RingFrames);
  int done = 0;
  while (done < frames) {
    int run = RingFrames - at;
    if (run > frames - done) run = frames - done;
    memcpy(out + 2 * done, Ring + 2 * at, (size_t)run * 4);
    done += run;
    at = 0;
  }
  Consumed.store(position + frames, std::memory_order_release);
}

}  // namespace

int SysSoundOpen(int16_t* ring, int frameCount) {
  if (NullSound.on) {
    if (NullSound.openFails || !ring || frameCount <= 0) return 0;
    NullSound.open = true;
    NullSound.position = 0;
    NullSound.ring = ring;
    NullSound.frameCount = frameCount;
    return 1;
  }
  if (Device || !ring || frameCount <= 0) return 0;
  if (!SdlStartSubsystem(SDL_INIT_AUDIO)) return 0;
  AudioSubsystem = true;
  Ring = ring;
  RingFrames = frameCount;
  Consumed.store(0);
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = SDL_BUFFER_FRAMES;
  want.callback = Callback;
  // No changes allowed: SDL converts to whatever the hardware takes, so the
  // callback always sees the ring's own format and buffer size.
  Device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!Device) {
    SdlStopSubsystem(SDL_INIT_AUDIO);
    AudioSubsystem = false;
    Ring = nullptr;
    return 0;
  }
  return 1;
}

int SysSoundStart() {
  if (NullSound.on) return NullSound.open ? 1 : 0;
  if (!Device) return 0;
  SDL_PauseAudioDevice(Device, 0);
  return 1;
}

void SysSoundReset() {
  if (NullSound.on) {
    NullSound.position = 0;
    return;
  }
  if (!Device) return;
  // Pausing takes the device's lock, so no callback runs once it returns.
  SDL_PauseAudioDevice(Device, 1);
  Consumed.store(0, std::memory_order_release);
}

void SysSoundClose() {
  if (NullSound.on) {
    NullSound.open = false;
    NullSound.ring = nullptr;
    NullSound.frameCount = 0;
    return;
  }
  if (Device) {
    SDL_CloseAudioDevice(Device);
    Device = 0;
  }
  if (AudioSubsystem) {
    SdlStopSubsystem(SDL_INIT_AUDIO);
    AudioSubsystem = false;
  }
  Ring = nullptr;
  RingFrames = 0;
}

int64_t SysSoundPosition() {
  if (NullSound.on) return NullSound.open ? NullSound.position : -1;
  if (!Device) return -1;
  Handover.fetch_add(1, std::memory_order_release);
  return Consumed.load(std::memory_order_acquire);
}
