/*
 * Mixes one frame's worth of engine sound and echo for the current race. MixEngineSounds sorts the
 * cars by distance, works out how many frames separate the last mix from a target ahead of
 * playback, and clears that much of the dry and return buffers. UpdateCarSound then runs for each
 * car, and SetEchoGains, RunEchoLines and AddMixToRing follow in that order, since each uses what
 * the step before left behind. The echo lines are reached through the race view and carry their
 * contents from one call to the next.
 */
#include "race/enginesound.h"

#include <cmath>
#include <cstring>

#include "vehicle/carsound.h"
#include "audio/sound.h"
#include "core/config.h"
#include "graphics/view.h"
#include "state/racesession.h"
#include "state/gamestate.h"
#include "race/raceview.h"
#include "vehicle/car.h"
#include "world/path.h"

// Each length is about 1.82 times the one before. The shortest must stay at or above
// ECHO_BLOCK_FRAMES, because RunEchoLines reads a whole block from a line before it writes that
// block.
const int EchoLineLengths[ECHO_LINE_COUNT] = {486, 885, 1609, 2928, 5327, 9690, 17629, 32073};

float EchoReturnBuffer[2 * SOUND_MIX_FRAMES];

void EchoLine::Create(int frames, float left, float right) {
  length = frames > 0 ? frames : 1;
  position = 0;
  gainLeft = left;
  gainRight = right;
  lowLeft = lowRight = 0.0f;
  samples.assign((size_t)length * 2, 0.0f);
}

void ClearEngineMixBuffers() {
  memset(DryMixBuffer, 0, sizeof DryMixBuffer);
  memset(EchoReturnBuffer, 0, sizeof EchoReturnBuffer);
}

// The table is eight rows across the road, each with eight bytes for one side and eight for the
// other, blended linearly between neighbouring rows. With p = 0.5, 7 x 0.5 = 3.5 gives b = 3 and m
// = 0.5, the average of rows 3 and 4. At p = 1 row 7 is reached as b = 6, m = 1, so no row past
// the table is read.
void SetEchoGainsAt(EchoLine lines[ECHO_LINE_COUNT], float p, const uint8_t table[128], float panX) {
  int b;
  float U, m;
  if (p <= 0.0f) {
    b = 0, U = 1.0f, m = 0.0f;
  } else if (p >= 1.0f) {
    b = 6, U = 0.0f, m = 1.0f;
  } else {
    b = (int)floorf(7.0f * p);
    if (b < 0) b = 0;
    if (b > 6) b = 6;
    m = 7.0f * p - (float)b;
    U = 1.0f - m;
  }
  // The pan crossfades the two sides: at panX = 1 left takes X and right takes Y, at -1 they swap,
  // and at 0 both get the average.
  float I = (1.0f - panX) * 0.5f, J = (1.0f + panX) * 0.5f;
  float boost = Config.echoBoost * 0.006f;
  for (int l = 0; l < ECHO_LINE_COUNT; ++l) {
    float X = (U * table[16 * b + l] + m * table[16 * (b + 1) + l]) * boost;
    float Y = (U * table[16 * b + 8 + l] + m * table[16 * (b + 1) + 8 + l]) * boost;
    lines[l].gainLeft = Y * I + X * J;
    lines[l].gainRight = X * I + Y * J;
  }
}

void SetEchoGains(EchoLine lines[ECHO_LINE_COUNT], const Car* listener, const FixedMatrix& viewAxes) {
  const PathNode* node = listener ? listener->blendedNode : nullptr;
  if (!node) return;
  // The road direction turned a quarter to the right, in 16.16 fixed point: (0, 1) becomes (1, 0).
  // Its x in view space ends up as panX, so a view.x of 32768 gives I = 0.25 and panX = 0.5.
  FixedVector pan = {(Fixed)lrintf(node->direction[1] * 65536.0f), (Fixed)lrintf(-node->direction[0] * 65536.0f), 0};
  FixedVector view;
  FixedMatMulVec(viewAxes, pan, &view);
  float I = (float)(65536 - view.x) * (1.0f / 131072.0f);
  float panX = 1.0f - 2.0f * I;
  float lo = node->leftLimit + 0.4f, hi = node->rightLimit - 0.4f;
  // Keeps the divisor below at 0.6 or more. Limits of -0.5 and 0.5 leave -0.1 to 0.1, which is
  // widened by 0.2 on each side to -0.3 to 0.3.
  if (hi - lo < 0.6f) {
    float widen = (0.6f - (hi - lo)) * 0.5f;
    lo -= widen;
    hi += widen;
  }
  float p = (listener->lateral - lo) / (hi - lo);
  SetEchoGainsAt(lines, p, node->block, panX);
}

void RunEchoLines(EchoLine lines[ECHO_LINE_COUNT], int n) {
  for (int start = 0; start < n; start += ECHO_BLOCK_FRAMES) {
    int end = start + ECHO_BLOCK_FRAMES < n ? start + ECHO_BLOCK_FRAMES : n;
    // The return: what each line holds at the frames it is about to be
    // written again.
    for (int k = 0; k < ECHO_LINE_COUNT; ++k) {
      EchoLine& line = lines[k];
      if (line.length <= 0 || line.samples.empty()) continue;
      // Reads through a copy of the position; the feed loop moves the real one over the same
      // frames, so each frame is read before it is overwritten.
      int at = line.position;
      for (int i = start; i < end; ++i) {
        float l = line.samples[2 * at], r = line.samples[2 * at + 1];
        // A nearly silent sample adds nothing and leaves the filter state where it was. Otherwise
        // the state moves a fifth of the way to the input: a steady 100 from zero gives 20, 36,
        // 48.8.
        if (fabsf(l) > 0.001f) {
          line.lowLeft = 0.8f * line.lowLeft + 0.2f * l;
          EchoReturnBuffer[2 * i] += line.lowLeft;
        }
        if (fabsf(r) > 0.001f) {
          line.lowRight = 0.8f * line.lowRight + 0.2f * r;
          EchoReturnBuffer[2 * i + 1] += line.lowRight;
        }
        if (++at >= line.length) at = 0;
      }
    }
    // The feed: the dry mix and the crossed return into every line.
    for (int k = 0; k < ECHO_LINE_COUNT; ++k) {
      EchoLine& line = lines[k];
      if (line.length <= 0 || line.samples.empty()) continue;
      for (int i = start; i < end; ++i) {
        line.samples[2 * line.position] = (EchoReturnBuffer[2 * i + 1] * 0.2f + DryMixBuffer[2 * i]) * line.gainLeft;
        line.samples[2 * line.position + 1] =
            (EchoReturnBuffer[2 * i] * 0.2f + DryMixBuffer[2 * i + 1]) * line.gainRight;
        if (++line.position >= line.length) line.position = 0;
      }
    }
  }
}

namespace {

// A sample that is not finite (the fed-back lines can grow without bound
// under strong echo settings) is silence; the lines start again empty.
int16_t Saturate(float v, bool* broken) {
  // Must come before the limits: a NaN fails both comparisons and would reach the integer
  // conversion.
  if (!std::isfinite(v)) {
    *broken = true;
    return 0;
  }
  if (v > 32767.0f) v = 32767.0f;
  if (v < -32767.0f) v = -32767.0f;
  return (int16_t)lrintf(v);
}

// Saturate only ever sets this, so MixEngineSounds clears it before AddMixToRing and reads it
// afterwards.
bool EchoBroken = false;

}  // namespace

int AddMixToRing(int from, int n) {
  int at = from;
  for (int i = 0; i < n; ++i) {
    SoundFrame& f = SoundRing[at];
    float l = (float)f.left + rintf(EchoReturnBuffer[2 * i] + DryMixBuffer[2 * i]);
    float r = (float)f.right + rintf(EchoReturnBuffer[2 * i + 1] + DryMixBuffer[2 * i + 1]);
    f.left = Saturate(l, &EchoBroken);
    f.right = Saturate(r, &EchoBroken);
    if (++at >= SOUND_RING_FRAMES) at = 0;
  }
  return at;
}

void MixEngineSounds(RaceView* view, int inCar, int engineRunning) {
  (void)engineRunning;
  if (!view) return;
  int play = SoundPlayPosition();
  if (play < 0) return;
  RaceSession* session = CurrentRaceSession;
  if (!session || session->slotCount <= 0) return;

  // 2. The listeners, nearest first; the viewed car first when in it.
  Car* cars[MAX_DRIVER_SLOTS];
  float distances[MAX_DRIVER_SLOTS];
  int count = 0;
  SoundListener& listener = CarSoundListener;
  if (CurrentView) listener.position = CurrentView->position;
  listener.axes = ViewFrame.matrix;
  listener.cameraKind = ViewType;
  Car* viewed = view->ViewedCar;
  // The camera moves with the viewed car, except the track camera, which
  // stands still beside the road.
  if (viewed && ViewType != 2) {
    listener.velocity[0] = viewed->velocity.x;
    listener.velocity[1] = viewed->velocity.y;
    listener.velocity[2] = viewed->velocity.z;
  } else {
    listener.velocity[0] = listener.velocity[1] = listener.velocity[2] = 0.0f;
  }
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    Car* car = session->slots[i].car;
    if (!car) continue;
    float dx = (float)(car->position.x - listener.position.x) / 65536.0f;
    float dy = (float)(car->position.y - listener.position.y) / 65536.0f;
    float dz = (float)(car->position.z - listener.position.z) / 65536.0f;
    float d = dx * dx + dy * dy + dz * dz;
    // Squared distances are never negative, so -1 puts the viewed car first.
    if (inCar && car == viewed) d = -1.0f;
    int at = 0;
    while (at < count && distances[at] < d) ++at;
    for (int k = count; k > at; --k) {
      cars[k] = cars[k - 1];
      distances[k] = distances[k - 1];
    }
    cars[at] = car;
    distances[at] = d;
    ++count;
  }

  // 3., 4. The frames from the last mix up to the target, ahead of what plays.
  int target = (play + (int)lrintf(Config.soundLag * (float)SOUND_RATE)) % SOUND_RING_FRAMES;
  if (target < 0) target += SOUND_RING_FRAMES;
  int from = view->SoundRingPosition;
  if (from < 0 || from >= SOUND_RING_FRAMES) from = target;
  int toTarget = (target - from + SOUND_RING_FRAMES) % SOUND_RING_FRAMES;
  int toPlay = (play - from + SOUND_RING_FRAMES) % SOUND_RING_FRAMES;
  // Skips to the target when the gap is too long for the buffers or playback has reached the
  // unmixed part. With from 90, play 100 and target 200, toPlay 10 is below toTarget 110, so the
  // mix restarts at 200; with from 150, toPlay wraps to a large value and 50 frames are mixed.
  if (toTarget >= SOUND_MIX_FRAMES || (toTarget > 0 && toPlay < toTarget)) {
    view->SoundRingPosition = target;
    return;
  }
  int n = toTarget;
  // Just the first n frames are cleared, so the later steps must stay within n.
  memset(DryMixBuffer, 0, sizeof(float) * 2 * (size_t)n);
  memset(EchoReturnBuffer, 0, sizeof(float) * 2 * (size_t)n);

  // 5. The four nearest active cars are heard; the others keep moving.
  int audible = 0;
  for (int i = 0; i < count; ++i) {
    Car* car = cars[i];
    int silent = 1;
    if (car->enabled && audible < AUDIBLE_CAR_COUNT) {
      silent = 0;
      ++audible;
    }
    // The cockpit flag is the in-car view's (the engine's state is the car's
    // own, read by the car sound).
    UpdateCarSound(car, n, inCar && car == viewed, inCar, silent);
  }

  // 6.-8.
  EchoLine* lines = view->EchoLines;
  if (lines) {
    if (count > 0) SetEchoGains(lines, cars[0], ViewFrame.matrix);
    RunEchoLines(lines, n);
  }
  EchoBroken = false;
  view->SoundRingPosition = AddMixToRing(from, n);
  if (EchoBroken && lines) {
    for (int k = 0; k < ECHO_LINE_COUNT; ++k) lines[k].Create(lines[k].length, lines[k].gainLeft, lines[k].gainRight);
  }
}
