/*
 * Adds n stereo frames of one car's sound to the shared dry mix. UpdateCarSound takes level, pan
 * and Doppler factor from HearCar unless the camera belongs to the car, then runs the engine
 * synthesis and the sample and waveform voices. In the engine a firing starts a pulse, the pulse
 * writes a pipe input, and the pipe's last mass gives the output. Gains, pitch and positions left
 * in CarSound by one block start the next, so a car's blocks must be made in time order.
 */
#include "vehicle/carsound.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/app.h"
#include "core/config.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "vehicle/carsoundmix.h"
#include "vehicle/wheel.h"
#include "world/tracktexture.h"

float CarVolume = 1.0f;

void SetCarVolume(float level) { CarVolume = (float)(std::pow(1.15, (double)level) * 0.06109855); }

namespace {

constexpr float TWO_PI = 6.2831853f;
constexpr float RATE = 44100.0f;
constexpr float DT = 1.0f / 44100.0f;

// Surface kinds 0-11 to sound types: 3 road, 4 grass, 5 dirt, 6 sand.
// Kinds beyond the table (13 is contact with another body or the ground
// plane) take the road sound.
const int SurfaceSoundTypes[12] = {3, 3, 5, 4, 6, 5, 3, 3, 5, 3, 3, 5};
constexpr int SOUND_ROAD = 3;

int SurfaceSound(int kind) { return kind >= 0 && kind < 12 ? SurfaceSoundTypes[kind] : SOUND_ROAD; }

float GateThreshold() { return 0.02f / (SoundLoadFactor > 0.0f ? SoundLoadFactor : 1.0f); }

// The voice gate: counts a loud voice, decides whether the voice renders,
// and stores the new levels as the previous ones. The previous gains out.
bool GateVoice(Voice* v, float volume, float left, float right, float* previousLeft, float* previousRight) {
  if (volume > 0.02f) ++AudibleVoiceCount;
  float threshold = GateThreshold();
  // spare0 still holds the previous block's volume here. Testing it too gives a voice that has
  // just gone quiet one more block, in which its gains ramp down instead of cutting off.
  bool render = volume >= threshold || v->spare0 >= threshold;
  *previousLeft = v->leftVolume;
  *previousRight = v->rightVolume;
  v->spare0 = volume;
  v->leftVolume = left;
  v->rightVolume = right;
  return render;
}

void SetVoice(Voice* v, int sample) {
  memset(v, 0, sizeof *v);
  v->ringPosition = -1;
  v->sample = sample >= 0 ? &SoundSamples[sample] : nullptr;
}

// Soft limit of the pipe's output: a smooth curve inside +-1, flat outside.
float Shape(float y) {
  if (y <= -1.0f) return -1.0f;
  if (y >= 1.0f) return 1.0f;
  // Equals 1 - (1 - y)^3: 0.5 gives 0.875, and the slope falls from 3 at zero to 0 at 1, so the
  // curve meets the flat part smoothly.
  if (y > 0.0f) return ((y - 3.0f) * y + 3.0f) * y;
  return ((y + 3.0f) * y + 3.0f) * y;
}

void Spring(float s, PipeMass* nearMass, PipeMass* farMass) {
  float f = s * (farMass->position - nearMass->position);
  nearMass->force += f;
  farMass->force -= f;
}

// The position advances by the mean of the old and new velocity. The force then restarts from the
// damping, not from zero, so the springs of the next frame must add to it. M is a divisor and must
// not be zero.
void Move(PipeMass* m, float M, float damp) {
  float dv = m->force / M * DT;
  m->position += (m->velocity + dv * 0.5f) * DT;
  m->velocity += dv;
  m->force = -m->velocity * damp;
}

// One frame of a pipe's network; its output before the gains.
float StepPipe(PipeBlock* pipe, int inputs, float s, float damp, float M, float G) {
  for (int i = 0; i < inputs; ++i) {
    PipeBlock::Input& in = pipe->inputs[i];
    in.drive = in.value * 0.01f;
    // The drive point is no mass: its spring pulls the first mass only.
    in.first.force += s * (in.drive - in.first.position);
    Spring(s, &in.first, &in.second);
    Spring(s, &in.second, &pipe->chain[0]);
  }
  for (int c = 0; c + 1 < PIPE_CHAIN_MASSES; ++c) Spring(s, &pipe->chain[c], &pipe->chain[c + 1]);
  // Masses move only after all springs are summed, so every force comes from positions of the same
  // frame.
  for (int i = 0; i < inputs; ++i) {
    Move(&pipe->inputs[i].first, M, damp);
    Move(&pipe->inputs[i].second, M, damp);
  }
  for (PipeMass& m : pipe->chain) Move(&m, M, damp);
  return Shape(G * pipe->chain[PIPE_CHAIN_MASSES - 1].velocity);
}

float Length(const float v[3]) { return sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

CarSound* CarSound::Create() {
  CarSound* cs = new CarSound;
  memset(static_cast<void*>(cs), 0, sizeof *cs);
  cs->previousFrequency = 33.0f;
  cs->currentHorn = -1;
  // The index is added to the first sample id, so the ids must follow the order UpdateCarSound
  // uses: 0 to 3 road slip, 4 to 6 grass, dirt and sand, 7 rolling.
  for (int t = 0; t < SKID_SOUND_TYPES; ++t)
    for (Voice& v : cs->skid[t]) SetVoice(&v, SND_SKID_ROAD_HEAVY_MAJOR + t);
  for (Voice& v : cs->scrapeSoft) SetVoice(&v, SND_SCRAPE_SOFT);
  for (Voice& v : cs->scrapeHard) SetVoice(&v, SND_SCRAPE_HARD);
  SetVoice(&cs->wind, SND_WIND);
  SetVoice(&cs->windExternal, SND_WIND_EXTERNAL);
  SetVoice(&cs->dumpValve, SND_DUMP_VALVE);
  for (int h = 0; h < 5; ++h) SetVoice(&cs->horns[h], SND_HORN1 + h);
  SetVoice(&cs->turbo, -1);
  SetVoice(&cs->engineWave, -1);
  SetVoice(&cs->transmission, -1);
  return cs;
}

void CarSound::Destroy(CarSound* sound) { delete sound; }

CarHearing HearCar(const float carPosition[3], const float carVelocity[3], int silent) {
  const SoundListener& l = CarSoundListener;
  float d[3] = {carPosition[0] - (float)l.position.x / 65536.0f, carPosition[1] - (float)l.position.y / 65536.0f,
                carPosition[2] - (float)l.position.z / 65536.0f};
  float r[3];
  // Turns the offset into the listener's axes, so that r[0] is its sideways part and r[0] / L the
  // pan.
  for (int row = 0; row < 3; ++row)
    r[row] = ((float)l.axes.at(row, 0) * d[0] + (float)l.axes.at(row, 1) * d[1] + (float)l.axes.at(row, 2) * d[2]) /
             65536.0f;
  float L = Length(r);
  CarHearing h = {0.0f, 1.0f, 0.0f};
  if (L >= 0.1f) {
    h.pan = r[0] / L;
    float closing = 0.0f;
    for (int k = 0; k < 3; ++k) closing += (carVelocity[k] - l.velocity[k]) * d[k];
    closing /= Length(d);
    // Positive means the distance grows, which lowers the pitch. The limits keep the factor
    // between 330 / 530 = 0.62 and 330 / 130 = 2.54; at -330 the divisor would be zero.
    if (closing < -200.0f) closing = -200.0f;
    if (closing > 200.0f) closing = 200.0f;
    h.doppler = 330.0f / (closing + 330.0f);
  }
  if (!silent) {
    // Full level within R, then falling as R / L: with R = 16, a car at 32 is heard at half level.
    float R = l.cameraKind == 2 ? 16.0f : 3.0f;
    h.level = L >= R ? CarVolume * R / L : CarVolume;
  }
  return h;
}

// Example: 8 cylinders at 628.3 rad/s, or 100 turns a second, give 800 Hz for a kart and 400 Hz
// otherwise.
float FiringFrequency(int cylinders, float engineSpeed, int kart, float doppler) {
  float f = (float)cylinders * engineSpeed / TWO_PI * doppler;
  return kart ? f : f * 0.5f;
}

// A block starts at the previous block's gains and spreads the change over n frames, which avoids
// clicks. A missing sample returns before the gate and is not counted; a gated voice returns
// before its position moves and later resumes where it stopped.
void RenderSampleVoice(int n, Voice* voice, float volume, float left, float right) {
  if (n <= 0 || !voice->sample || !voice->sample->data || voice->sample->length <= 0) return;
  float gl, gr;
  if (!GateVoice(voice, volume, left, right, &gl, &gr)) return;
  const SoundSample* s = voice->sample;
  float stepLeft = (left - gl) / (float)n, stepRight = (right - gr) / (float)n;
  int p = voice->samplePosition;
  if (p < 0 || p >= s->length) p = 0;
  for (int i = 0; i < n; ++i) {
    float value = (float)s->data[p];
    DryMixBuffer[2 * i] += value * gl;
    DryMixBuffer[2 * i + 1] += value * gr;
    gl += stepLeft;
    gr += stepRight;
    if (voice->direction == 0) {
      if (++p >= s->length) {
        // A bouncing sample repeats its last frame at the turn but not its first: length 4 plays 0
        // 1 2 3 3 2 1 0 1.
        if (s->flags & SAMPLE_BOUNCE) {
          p = s->length - 1;
          voice->direction = 1;
        } else {
          p = 0;
        }
      }
    } else if (--p <= 0) {
      p = 0;
      voice->direction = 0;
    }
  }
  voice->samplePosition = p;
}

void RenderWaveVoice(int n, Voice* voice, float filter, int tableLength, const int32_t* table, float rate,
                     float volume, float left, float right) {
  if (n <= 0 || tableLength <= 0 || !table) return;
  float gl, gr;
  // Table passes per frame: 628.3 rad/s through 441 entries steps one entry per frame. It is
  // stored ahead of the gate, so a voice that opens again starts from a recent pitch.
  float c = rate / (TWO_PI * RATE);
  float previousC = voice->spare1;
  voice->spare1 = c;
  if (!GateVoice(voice, volume, left, right, &gl, &gr)) return;
  const float N = (float)tableLength;
  float stepLeft = (left - gl) / (float)n, stepRight = (right - gr) / (float)n;
  float step = N * previousC, stepStep = (N * c - step) / (float)n;
  float p = (float)voice->samplePosition, y = voice->spare2;
  if (!(p >= 0.0f && p < N)) p = 0.0f;
  for (int i = 0; i < n; ++i) {
    int k = (int)lrintf(p);
    if (k < 0) k = 0;
    if (k >= tableLength) k = tableLength - 1;
    y = filter * y + (1.0f - filter) * (float)table[k];
    DryMixBuffer[2 * i] += y * gl;
    DryMixBuffer[2 * i + 1] += y * gr;
    gl += stepLeft;
    gr += stepRight;
    p += step;
    step += stepStep;
    // A reversed drive (reverse gear) runs the table backwards: it wraps
    // at the start as it does at the end.
    if (p >= N - 0.5f) {
      // The bounds lie half an entry outside the table because the index is rounded. A position
      // still outside after one wrap, from a step longer than the table, restarts at 0.
      p -= N;
      if (p >= N - 0.5f) p = 0.0f;
    } else if (p < -0.5f) {
      p += N;
      if (p < -0.5f) p = 0.0f;
    }
    if (!std::isfinite(p)) p = 0.0f;
  }
  int k = (int)lrintf(p);
  voice->samplePosition = k < 0 ? 0 : k >= tableLength ? tableLength - 1 : k;
  voice->spare2 = std::isfinite(y) ? y : 0.0f;
}

// Mode 0 puts every cylinder on pipe 0, mode 1 alternates (counter 5 goes to pipe 1, input 2),
// mode 2 reads an uneven order of eight, and mode 3 fires twice on each pipe in turn.
void FiringPipe(int mode, int k, int* pipe, int* input) {
  static const int Mode2[8][2] = {{0, 0}, {0, 1}, {1, 0}, {0, 2}, {1, 1}, {0, 3}, {1, 2}, {1, 3}};
  switch (mode) {
    case 0: *pipe = 0, *input = k; break;
    case 2: *pipe = Mode2[k & 7][0], *input = Mode2[k & 7][1]; break;
    case 3:
      if (k < 2)
        *pipe = 0, *input = k;
      else
        *pipe = 1, *input = k - 2;
      break;
    default: *pipe = k % 2, *input = k / 2; break;
  }
  if (*input >= PIPE_INPUTS) *input = PIPE_INPUTS - 1;
}

// Copies the curve with its time squeezed by doppler times timeScale. An empty or unbuilt curve
// leaves built at 0, so StepEnginePulse ends the pulse on its first step; a single point writes
// zero until x[0].
void StartEnginePulse(EnginePulse* pulse, int block, int input, float strength, float timeScale,
                      const SampledCurve& curve, float variation, uint16_t seed, float doppler) {
  pulse->block = block;
  pulse->input = input;
  pulse->segment = 0;
  pulse->counter = 0;
  SampledCurve& c = pulse->curve;
  c.count = curve.count;
  c.built = 0;
  if (curve.count <= 0 || !curve.built) return;
  if (curve.count == 1) {
    c.x[0] = curve.x[0];
    c.value[0] = 0.0f;
    c.segments[0] = {0.0f, 0.0f, 0.0f, 0.0f};
    c.built = 1;
    return;
  }
  float v = variation * 0.001f;
  float A = strength > 0.1f ? strength : 0.1f;
  float B = timeScale > 0.1f ? timeScale : 0.1f;
  // Restarting from the cylinder's seed at each firing makes a given seed repeat the same
  // deviations. Draws run from -500 to 500, so a variation of 0.2 gives factors from 0.9 to 1.1.
  uint32_t x = seed;
  auto next = [&x]() {
    x = (5u * x + 1u) & 0xFFFFu;
    return (float)((int)(x % 1001u) - 500);
  };
  for (int i = 0; i < curve.count; ++i) {
    float r1 = next(), r2 = next(), r3 = next();
    c.x[i] = curve.x[i] / (doppler * B);
    c.value[i] = (1.0f + v * r1) * curve.value[i] * A;
    c.startTerm[i] = (1.0f + v * r2) * curve.startTerm[i] * A * B * doppler;
    c.endTerm[i] = (1.0f + v * r3) * curve.endTerm[i] * A * B * doppler;
  }
  c.BuildSegments();
}

int StepEnginePulse(EnginePulse* pulse, CarSound* cs) {
  SampledCurve& c = pulse->curve;
  if (!c.built || c.count <= 0) return 1;
  float t = (float)pulse->counter / RATE;
  while (pulse->segment < c.count && t > c.x[pulse->segment]) ++pulse->segment;
  if (pulse->segment >= c.count) return 1;
  // Segment i runs from x[i - 1] to x[i], the first one from 0. Passing the last point ends the
  // pulse without a write, so the input keeps its last value.
  float start = pulse->segment == 0 ? 0.0f : c.x[pulse->segment - 1];
  float width = c.x[pulse->segment] - start;
  float s = width > 0.0f ? (t - start) / width : 0.0f;
  const FloatCubic& f = c.segments[pulse->segment];
  cs->pipes[pulse->block & 1].inputs[pulse->input].value = ((f.a * s + f.b) * s + f.c) * s + f.d;
  ++pulse->counter;
  return 0;
}

void SynthesiseEngineSound(CarSound* cs, int n, int mode, int pipeCount, float frequency, float volume, float left,
                           float right, float strength, float timeScale, const SampledCurve& curve,
                           float samplesPerRadian, int cylinders, int32_t* counter, const uint16_t* seeds,
                           float variation, float misfire, float doppler, float K, float M, float D, float G) {
  if (n <= 0) return;
  if (volume > 0.02f) AudibleVoiceCount += 2;
  float threshold = GateThreshold();
  bool render = volume >= threshold || cs->previousVolume >= threshold;
  float f0 = cs->previousFrequency > 1.0f ? cs->previousFrequency : frequency;
  float gl = cs->previousLeft * 32767.0f, gr = cs->previousRight * 32767.0f;
  cs->previousFrequency = frequency;
  cs->previousVolume = volume;
  cs->previousLeft = left;
  cs->previousRight = right;
  cs->previousSamplesPerRadian = samplesPerRadian;
  if (!render) {
    // Running pulses are dropped and the next audible block fires on its first frame; the pipe
    // masses keep their motion.
    cs->nextFiring = 0;
    cs->pulseCount = 0;
    return;
  }
  if (cylinders < 1) cylinders = 1;
  if (cylinders > PIPE_INPUTS) cylinders = PIPE_INPUTS;
  float P0 = RATE / f0, P1 = RATE / frequency;
  // Firings expected in the block: 4410 frames at a steady 100 Hz, a period of 441, give 10.
  // Period and gains approach their targets in that many steps, one per firing.
  int m = (int)lrintf((float)n / ((P0 + P1) * 0.5f));
  if (m < 1) m = 1;
  float period = P0, periodStep = (P1 - P0) / (float)m;
  float glStep = (left * 32767.0f - gl) / (float)m, grStep = (right * 32767.0f - gr) / (float)m;
  int steps = 0;
  float firingAt = (float)cs->nextFiring;
  int misfireLevel = (int)lrintf(misfire * 65536.0f);
  float ts = timeScale > 0.01f ? timeScale : 0.01f;
  float s = K * ts, damp = D * ts;
  int inputs = mode == 0 ? cylinders : (cylinders + 1) / 2;
  if (inputs > PIPE_INPUTS) inputs = PIPE_INPUTS;

  for (int i = 0; i < n; ++i) {
    if (i == cs->nextFiring) {
      int k = *counter % cylinders;
      int pipe, input;
      FiringPipe(mode, k, &pipe, &input);
      firingAt += period;
      cs->nextFiring = (int)lrintf(firingAt);
      // A firing left at or behind i would never match the equality test again in this block.
      if (cs->nextFiring <= i) cs->nextFiring = i + 1;
      if (steps < m) {
        period += periodStep;
        gl += glStep;
        gr += grStep;
        ++steps;
      }
      // A firing is lost when the list is full or the draw does not exceed misfire x 65536, 16384
      // at 0.25. The cylinder counter advances regardless.
      if (cs->pulseCount < ENGINE_PULSE_MAX) {
        if ((int)StepRollingRandom() > misfireLevel)
          StartEnginePulse(&cs->pulses[cs->pulseCount++], pipe, input, strength, timeScale, curve, variation,
                           seeds[k], doppler);
      }
      *counter = (k + 1) % cylinders;
    }
    for (int p = 0; p < cs->pulseCount;) {
      if (StepEnginePulse(&cs->pulses[p], cs)) {
        // The last pulse fills the gap, and p stays put so that this one is stepped in the same
        // frame.
        cs->pulses[p] = cs->pulses[--cs->pulseCount];
      } else {
        ++p;
      }
    }
    for (int p = 0; p < pipeCount && p < 2; ++p) {
      float y = StepPipe(&cs->pipes[p], inputs, s, damp, M, G);
      if (p == 1) {
        // Reading before overwriting delays the second pipe by 64 frames, about 1.5 ms.
        float old = cs->delay[cs->delayIndex];
        cs->delay[cs->delayIndex] = y;
        cs->delayIndex = (cs->delayIndex + 1) & (PIPE_DELAY_FRAMES - 1);
        y = old;
      }
      DryMixBuffer[2 * i] += y * gl;
      DryMixBuffer[2 * i + 1] += y * gr;
    }
  }
  // A firing due at frame 500 of a 400-frame block comes at frame 100 of the next.
  cs->nextFiring = cs->nextFiring > n ? cs->nextFiring - n : 0;
}

void UpdateCarSound(Car* car, int n, int listener, int cockpit, int silent) {
  CarSound* cs = car ? car->sound : nullptr;
  if (!cs || n <= 0 || car->parked) return;

  // 2. Where the car is heard from.
  CarHearing h = {CarVolume, 1.0f, 0.0f};
  if (!listener) {
    float position[3] = {(float)car->position.x / 65536.0f, (float)car->position.y / 65536.0f,
                         (float)car->position.z / 65536.0f};
    float velocity[3] = {car->velocity.x, car->velocity.y, car->velocity.z};
    h = HearCar(position, velocity, silent);
  }
  // Before the level, pan 0 gives 0.7 on both sides and pan 1 gives 0.4 left and 1.0 right, so the
  // far side stays audible.
  const float o = h.level, d = h.doppler;
  // 3.
  const float left = ((1.0f - h.pan) * 0.3f + 0.4f) * o, right = ((1.0f + h.pan) * 0.3f + 0.4f) * o;

  // 4. The engine. The sound never writes the engine record: an inline
  // engine of 9 or more cylinders is only heard as a V engine.
  const CarEngine& e = car->engine;
  int cylinders = e.cylinders < 1 ? 1 : e.cylinders > PIPE_INPUTS ? PIPE_INPUTS : e.cylinders;
  int kart = car->carClass >= 0 && car->carClass < CAR_CLASS_COUNT && CarClassTable[car->carClass].RacingKart;
  float F = FiringFrequency(cylinders, e.engineSpeed, kart, d);
  const float level = e.soundLevels[1];
  // This also guards the divisions by frequency and engine speed that follow.
  if (F > 1.0f) {
    float strength = e.maxTorque * e.engineSpeed > 0.0f ? car->enginePower / (e.maxTorque * e.engineSpeed) : 0.0f;
    float timeScale = e.engineSpeed * 0.001f;
    int mode = 1, pipes = 2;
    if (e.layout == LAYOUT_INLINE && cylinders < 9) {
      mode = 0;
      pipes = 1;
    } else if (cylinders == 4) {
      mode = 3;
    } else if (cylinders == 8) {
      mode = (e.flags & ENGINE_SECOND_FIRING_ORDER) ? 2 : 1;
    }
    // Maps -1..1 to 0..1. Full health leaves the variation as it is with no misfire; e.health 0
    // gives 1.5 times the variation and a misfire of 0.5.
    float health = (e.health + 1.0f) * 0.5f;
    SynthesiseEngineSound(cs, n, mode, pipes, F, o, left * level * e.soundLevels[5], right * level * e.soundLevels[5],
                          strength, timeScale, e.curves[0], TWO_PI * RATE / e.engineSpeed, cylinders,
                          &cs->cylinderCounter, e.cylinderSeeds, e.soundLevels[0] * (2.0f - health), 1.0f - health, d,
                          e.pipeValues[0], e.pipeValues[1], e.pipeValues[2], e.pipeValues[3]);
  }

  // 5. Wind.
  float w = car->airSpeed * car->airSpeed * Config.windBoost * 0.0004f;
  Voice* heard = cockpit ? &cs->wind : &cs->windExternal;
  Voice* other = cockpit ? &cs->windExternal : &cs->wind;
  RenderSampleVoice(n, heard, 4.0f * w * o, w * left, w * right);
  // Zero gains but the same volume keep the gate open and the sample running, so a change of view
  // fades one wind into the other within a block.
  RenderSampleVoice(n, other, 4.0f * w * o, 0.0f, 0.0f);

  // 6. Horn.
  int horn = car->hornState >= 1 && car->hornState <= 5 ? car->hornState - 1 : -1;
  float hornStrength = horn < 0 ? 0.0f : cockpit ? 1.0f : 2.0f;
  if (horn >= 0) {
    Voice* v = &cs->horns[horn];
    // A stored volume of 0 means the horn was off in the last block, so it starts from the
    // beginning; a held horn plays on.
    if (v->spare0 == 0.0f) {
      v->samplePosition = 0;
      v->direction = 0;
    }
  }
  cs->currentHorn = horn;
  // A released horn gets one block to fade to zero before the gate closes it.
  for (int k = 0; k < 5; ++k) {
    if (k == horn)
      RenderSampleVoice(n, &cs->horns[k], hornStrength, left * hornStrength, right * hornStrength);
    else
      RenderSampleVoice(n, &cs->horns[k], 0.0f, 0.0f, 0.0f);
  }

  // 7.
  if (car->simplePhysics) return;

  const float Wt = car->mass * 9.81f;
  // Wc serves as a divisor, so a mass of zero or less counts as 1.
  const float Wc = (car->mass > 0.0f ? car->mass : 1.0f) * 9.81f;
  if (!silent) {
    // 8. Tyres.
    const float k = Config.skidBoost;
    const float q = Wt * 0.25f;
    float sums[SKID_SOUND_TYPES][2] = {};
    float offsets[2] = {0.0f, 0.0f};
    for (int i = 0; i < car->wheelCount; ++i) {
      const Wheel& wh = car->wheels[i];
      int side = wh.side == 1.0f ? 1 : 0;
      offsets[side] += wh.position.x;
      int type = SurfaceSound(wh.surfaceKind);
      float peak = wh.slipLimit > 0.0f ? wh.slipLimit : 1.0f;
      if (type != SOUND_ROAD) {
        // Off the road, only slip beyond half the peak sounds, weighted by load and limited to the
        // car's weight.
        float v = (wh.slip - 0.5f * peak) * wh.load;
        sums[type][side] += v < 0.0f ? 0.0f : v > Wt ? Wt : v;
        continue;
      }
      float N = wh.load;
      if (!(N > 0.001f)) continue;
      // A wheel carrying a quarter of the weight yields a quarter of its load. Four of them sum to
      // a quarter of the weight, which 6 / Wc turns into 1.5.
      float a = sqrtf(N / q) * N * 0.25f;
      // The rolling level: the wheel's rolling speed, its angular speed
      // over the axle's tyre radius.
      const AxlePart& axle = car->axleParts[wh.axle == 1 ? 1 : 0];
      float m = fabsf(wh.angularVelocity) * axle.tyreRadius * 0.005f;
      float s = wh.slip / peak;
      // Neighbouring sounds blend over slip bands, 2.5 and 5 being one over the widths 0.4 and
      // 0.2. At s = 0.5, type 2 gets half of a and type 7 half of m * a. Lighter wheels keep
      // rolling up to 0.8, then turn to type 3.
      if (N >= q) {
        if (s < 0.3f) {
          sums[7][side] += m * a;
        } else if (s < 0.7f) {
          float p = (s - 0.3f) * 2.5f;
          sums[2][side] += p * a;
          sums[7][side] += (1.0f - p) * m * a;
        } else if (s < 0.8f) {
          sums[2][side] += a;
        } else if (s < 1.2f) {
          float p = (s - 0.8f) * 2.5f;
          sums[2][side] += (1.0f - p) * a;
          sums[1][side] += p * a;
        } else if (s < 1.4f) {
          sums[1][side] += a;
        } else if (s < 1.6f) {
          float p = (s - 1.4f) * 5.0f;
          sums[1][side] += (1.0f - p) * a;
          sums[0][side] += p * a;
        } else {
          sums[0][side] += a;
        }
      } else if (s < 0.8f) {
        sums[7][side] += m * a;
      } else if (s < 1.2f) {
        float p = (s - 0.8f) * 2.5f;
        sums[3][side] += p * a;
        sums[7][side] += (1.0f - p) * m * a;
      } else {
        sums[3][side] += a;
      }
    }
    for (int t = 0; t < SKID_SOUND_TYPES; ++t) {
      if (listener) {
        for (int side = 0; side < 2; ++side) {
          // The sum of x over this side's wheels acts as the pan: two wheels at 0.7 give 1.4,
          // hence 0.28 left and 1.12 right before k and o.
          float u = offsets[side];
          float gl = ((1.0f - u) * 0.3f + 0.4f) * k * o, gr = ((1.0f + u) * 0.3f + 0.4f) * k * o;
          float v = sums[t][side] * 6.0f / Wc;
          RenderSampleVoice(n, &cs->skid[t][side], v * o, v * gl, v * gr);
        }
      } else {
        float v = (sums[t][0] + sums[t][1]) * 6.0f / Wc;
        RenderSampleVoice(n, &cs->skid[t][0], v * o, v * k * left, v * k * right);
      }
    }

    // 9. Scrapes: sliding body points and rims on the ground.
    float hard[2] = {0.0f, 0.0f}, soft[2] = {0.0f, 0.0f};
    // Limiting each contact to the car's weight keeps one hard hit from swamping the sum.
    auto add = [&](float* sums2, int side, float force) { sums2[side] += force < 0.0f ? 0.0f : force > Wt ? Wt : force; };
    for (int i = 0; i < car->pointCount; ++i) {
      const ContactPoint& p = car->points[i];
      if (!p.sliding || !p.touching) continue;
      float f[3] = {p.force.x, p.force.y, p.force.z};
      add(p.touching == 2 ? soft : hard, p.local.x > 0.1f ? 1 : 0, Length(f));
    }
    for (int i = 0; i < car->wheelCount; ++i) {
      const Wheel& wh = car->wheels[i];
      // Only a wheel in contact with no patch length scrapes, and only while its slip ratio is not
      // zero.
      if (!wh.tyreInContact || wh.patchLength != 0.0f || wh.slipRatio == 0.0f) continue;
      float f[3] = {wh.wheelForce.x, wh.wheelForce.y, wh.wheelForce.z};
      // A rim on a soft surface (its flag bit 0) scrapes softly.
      const TrackTexture* surface = wh.tyreProbe.hitSurface;
      bool softGround = wh.sideTouching == 2 || (surface && (surface->SurfaceFlagBits() & 1));
      add(softGround ? soft : hard, wh.position.x > 0.1f ? 1 : 0, Length(f));
    }
    Voice* pairs[2] = {cs->scrapeHard, cs->scrapeSoft};
    float* scrapeSums[2] = {hard, soft};
    for (int kind = 0; kind < 2; ++kind) {
      if (listener) {
        for (int side = 0; side < 2; ++side) {
          float u = offsets[side];
          float gl = ((1.0f - u) * 0.3f + 0.4f) * o, gr = ((1.0f + u) * 0.3f + 0.4f) * o;
          float v = scrapeSums[kind][side] * 2.0f / Wc;
          RenderSampleVoice(n, &pairs[kind][side], v * o, v * gl, v * gr);
        }
      } else {
        float v = (scrapeSums[kind][0] + scrapeSums[kind][1]) * 2.0f / Wc;
        RenderSampleVoice(n, &pairs[kind][0], v * o, v * left, v * right);
      }
    }
  }

  // 10. The engine and transmission waveforms.
  float maxTorque = e.maxTorque > 0.0f ? e.maxTorque : 1.0f;
  // The volume argument only drives the gate; loudness comes from the gains. The table runs once
  // per engine turn, shifted by Doppler.
  RenderWaveVoice(n, &cs->engineWave, e.soundFilter[1], e.curves[2].renderedLength, e.curves[2].samples,
                  d * e.engineSpeed, 0.5f * o, e.soundLevels[3] * level * left, e.soundLevels[3] * level * right);
  float gearing = e.soundLevels[4] * car->engineTorque * level / maxTorque;
  RenderWaveVoice(n, &cs->transmission, e.soundFilter[2], e.curves[3].renderedLength, e.curves[3].samples,
                  d * car->outputShaftSpeed, 0.25f * o, gearing * left, gearing * right);

  // 11. Turbocharged engines.
  if (e.flags & ENGINE_TURBO) {
    float t = 0.0f;
    // The valve's gain is the square of the boost share, so half boost gives 0.25. Otherwise it
    // plays on at zero gain while its gate is open.
    if (e.throttleMinusOne <= -0.5f && e.maxBoost > 0.0f) {
      t = e.boost / e.maxBoost;
      t *= t;
    }
    RenderSampleVoice(n, &cs->dumpValve, 0.125f * o, t * left, t * right);
    RenderWaveVoice(n, &cs->turbo, e.soundFilter[0], e.curves[1].renderedLength, e.curves[1].samples,
                    d * e.turboSpeed, 0.125f * o, e.soundLevels[2] * level * left, e.soundLevels[2] * level * right);
  }
}
