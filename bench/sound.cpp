// One frame of the voice mixer with all 8 voices playing, against a plain
// saturating add of the same number of frames measured in the same run: the
// ratio is printed at the end.
#include <benchmark/benchmark.h>

#include "bench/ratioreport.h"
#include <cmath>
#include <cstdlib>

#include "audio/sound.h"
#include "platform/sound.h"

static void BM_MixEightVoices(benchmark::State& state) {
  SysUseNullSound(true);
  InitSound();
  SoundSample& s = SoundSamples[SND_ROAD];
  s.Free();
  s.length = 1 << 20;
  s.data = (int16_t*)calloc((size_t)s.length, sizeof(int16_t));
  for (int i = 0; i < s.length; ++i) s.data[i] = (int16_t)((i * 37) % 20000 - 10000);
  s.repeats = 0;
  int64_t position = 0;
  for (int v = 0; v < SOUND_MAX_VOICES; ++v) PlaySample(SND_ROAD, 0.7f, 0.4f);
  UpdateSound();
  for (auto _ : state) {
    // A 60 Hz frame: 735 new frames for every voice.
    position += 735;
    SysSetNullSoundPosition(position);
    UpdateSound();
  }
  state.SetItemsProcessed(state.iterations() * 735 * SOUND_MAX_VOICES);
  CloseSound();
  SysUseNullSound(false);
}
BENCHMARK(BM_MixEightVoices);

static void BM_SaturatingAddBaseline(benchmark::State& state) {
  static int16_t ring[2 * 735 * SOUND_MAX_VOICES];
  static int16_t values[735 * SOUND_MAX_VOICES];
  for (int i = 0; i < 735 * SOUND_MAX_VOICES; ++i) values[i] = (int16_t)((i * 37) % 20000 - 10000);
  for (auto _ : state) {
    for (int i = 0; i < 735 * SOUND_MAX_VOICES; ++i) {
      float l = fminf(fmaxf(ring[2 * i] + values[i] * 0.7f, -32767.0f), 32767.0f);
      float r = fminf(fmaxf(ring[2 * i + 1] + values[i] * 0.4f, -32767.0f), 32767.0f);
      ring[2 * i] = (int16_t)lrintf(l);
      ring[2 * i + 1] = (int16_t)lrintf(r);
    }
    benchmark::DoNotOptimize(ring);
  }
  state.SetItemsProcessed(state.iterations() * 735 * SOUND_MAX_VOICES);
}
BENCHMARK(BM_SaturatingAddBaseline);

int main(int argc, char** argv) { return RunWithRatios(argc, argv, "BM_SaturatingAddBaseline", "voice-frames"); }
