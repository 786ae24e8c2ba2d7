// Clock adjustment and lag: a guest's clock follows the host's through the
// lateness of their bundles; the host sets the step lag every machine runs
// behind its clock; each machine reports its average lag; a host that falls
// hopelessly behind restarts the session.
#pragma once
#include <cstdint>

// The clock's users arm the sync timer too.
#include "net/synccheck.h"

struct GameConnection;

const int CLOCK_ADJUST_LIMIT = 50;
const int EMERGENCY_LAG_FRAMES = 4000;
const int EMERGENCY_END_FRAMES = 4100;
const int STEP_LAG_PERIOD = 400;
const int AVERAGE_LAG_PERIOD = 800;

// The smoothed mean frame lag of the other connections.
extern float AverageFrameLag;

// The guest's clock-correction state.
struct ClockCorrectionState {
  int sampleCounter;           // 0-23
  int32_t early[5];            // ms the host's bundles came early
  int earlyCount;
  int32_t late[5];             // ms this machine's bundles came early at the host
  int lateCount;
  int32_t minHostLateness;     // hundredths; 0x7FFF when none
  int32_t minOwnLateness;
  uint32_t lastCorrectionTime; // TotalTimeMs
  int warmUp;                  // evaluations so far, up to 4
  uint8_t history[4];          // the last outcomes: 1, 255 or 0
};
extern ClockCorrectionState ClockCorrection;

// Moves the session clock's start (InitTime, a TotalTimeMs value read
// unsigned) by delta ms, held within 0 .. 2^32 - 1: every writer that shifts
// the start goes through here.
void MoveInitTime(int64_t delta);
// Guest: a bundle of the host arrived; its lateness corrects the clock.
void ApplyClockCorrection(const GameConnection* host);
// Appends a correction outcome; four alike move ClockAdjust one unit.
void RecordCorrection(uint8_t outcome);
// "MP time speed adjust" with the diagnostics on.
void ShowClockAdjust();
// Forgets the correction samples, the average lag and the restart state.
void ClearClockCorrection();
// After each executed frame: the average lag every 800 frames (packet 13).
void SendAverageLag();
// Once a display frame: the lags, the host's step lag, and the restart of a
// session whose host fell behind.
void EmergencyRestartCheck();
