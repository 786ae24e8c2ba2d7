// The race view's engine-sound mix of 24 cars (the four nearest heard, the
// other twenty silent but moving on) with the echo, against the voice mixer
// mixing one voice over the same number of frames, in the same run: the
// ratio of frames a second is printed at the end.
#include <benchmark/benchmark.h>

#include "bench/ratioreport.h"

#include <array>
#include <cstdlib>

#include "vehicle/carsound.h"
#include "race/enginesound.h"
#include "audio/sound.h"
#include "core/config.h"
#include "platform/sound.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "race/raceview.h"
#include "vehicle/car.h"

namespace {

// Times two mixers on the null sound device, each advancing one display frame of 44100 / 60 = 735
// sound frames per iteration. One builds a session of cars and a view with echo lines and mixes
// their engines as the play position moves on; the other keeps a single voice running round the
// ring. Each mixes once before its timed loop, and main compares their frame rates.
constexpr int FRAME = 735;   // a 60 Hz display frame
constexpr int CARS = 24;

// Fills in by hand the engine and motion values of car i, varied so that the field is not uniform:
// every third car is a V8 and the rest inline fours, odd cars have a turbo, and engine speeds run
// from 500 to 960.
void MakeEngine(Car* car, int i) {
  CarEngine& e = car->engine;
  e.curves[0].SetKnots({{0.0004f, 1.0f, 0, 0}, {0.0011f, -0.55f, 0, 0}, {0.002f, 0.25f, 0, 0}, {0.003f, 0, 0, 0}});
  e.curves[1].SetKnots({{0.0002f, 0.7f, 0, 0}, {0.0004f, -0.7f, 0, 0}, {0.0006f, 0, 0, 0}});
  e.curves[2].SetKnots({{0.0025f, 0.6f, 0, 0}, {0.005f, -0.4f, 0, 0}, {0.0075f, 0, 0, 0}});
  e.curves[3].SetKnots({{0.001f, 0.5f, 0, 0}, {0.002f, -0.5f, 0, 0}, {0.003f, 0, 0, 0}});
  // The step of 77 exceeds the largest i, 23, so no two seeds in the whole field are equal.
  for (int k = 0; k < 12; ++k) e.cylinderSeeds[k] = (uint16_t)(1000 + 77 * k + i);
  e.cylinders = i % 3 == 0 ? 8 : 4;
  e.layout = i % 3 == 0 ? LAYOUT_V : LAYOUT_INLINE;
  e.flags |= i % 2 ? ENGINE_TURBO : 0u;
  e.engineSpeed = 500.0f + 20.0f * (float)i;
  e.turboSpeed = 8000.0f;
  e.maxTorque = 250.0f;
  // Needs engineSpeed and maxTorque set above; car 0 gets 0.6 * 250 * 500 = 75000.
  car->enginePower = 0.6f * e.maxTorque * e.engineSpeed;
  car->engineTorque = 180.0f;
  car->outputShaftSpeed = e.engineSpeed / 4.0f;
  car->airSpeed = 40.0f;
  car->position = {i * 8 * 65536, 5 * 65536, 0};
}

void BM_CarSoundMix(benchmark::State& state) {
  SysUseNullSound(true);
  InitSound();
  SetConfigDefaults();
  // Set after the defaults, which would otherwise overwrite it.
  Config.soundLag = 0.1f;
  RaceSession* session = new RaceSession();
  CurrentRaceSession = session;
  for (int i = 0; i < CARS; ++i) {
    PlayerInfo info = {};
    info.playerId = (uint8_t)(i + 1);
    Car* car = new Car();
    MakeEngine(car, i);
    session->AddSlot(info)->car = car;
  }
  RaceView* view = new RaceView();
  EchoLine lines[ECHO_LINE_COUNT];
  for (int k = 0; k < ECHO_LINE_COUNT; ++k) lines[k].Create(EchoLineLengths[k], 0.2f, 0.2f);
  view->EchoLines = lines;
  view->ViewedCar = session->slots[0].car;
  ResetSoundLoad();
  int64_t position = 0;
  SysSetNullSoundPosition(position);
  MixEngineSounds(view, 1, 1);
  for (auto _ : state) {
    position += FRAME;
    SysSetNullSoundPosition(position);
    MixEngineSounds(view, 1, 1);
    UpdateSoundLoad();
  }
  // One pass over all the cars counts as 735 frames, not 735 for each car, so the ratio sets the
  // whole field against one voice.
  state.SetItemsProcessed(state.iterations() * FRAME);
  // The echo lines live on this function's stack, so the view lets go of them before it is
  // deleted.
  view->EchoLines = nullptr;
  delete view;
  session->ReleaseCars();
  delete session;
  CurrentRaceSession = nullptr;
  CloseSound();
  SysUseNullSound(false);
}
BENCHMARK(BM_CarSoundMix);

void BM_MixVoiceBaseline(benchmark::State& state) {
  SysUseNullSound(true);
  InitSound();
  SoundSample& s = SoundSamples[SND_ROAD];
  s.Free();
  s.length = 1 << 20;
  s.data = (int16_t*)calloc((size_t)s.length, sizeof(int16_t));
  // A sawtooth from -10000 to 9999; the largest product, 1048575 * 37, still fits an int.
  for (int i = 0; i < s.length; ++i) s.data[i] = (int16_t)((i * 37) % 20000 - 10000);
  Voice voice = {};
  voice.ringPosition = -1;
  voice.leftVolume = 0.7f;
  voice.rightVolume = 0.4f;
  voice.sample = &s;
  int base = 0;
  MixVoice(base, &voice);
  for (auto _ : state) {
    base = (base + FRAME) % SOUND_RING_FRAMES;
    // A nonzero result means the voice has ended; starting the sample again keeps every later
    // iteration mixing.
    if (MixVoice(base, &voice)) voice.samplePosition = 0;
  }
  state.SetItemsProcessed(state.iterations() * FRAME);
  CloseSound();
  SysUseNullSound(false);
}
BENCHMARK(BM_MixVoiceBaseline);

}  // namespace

int main(int argc, char** argv) { return RunWithRatios(argc, argv, "BM_MixVoiceBaseline", "frames"); }
