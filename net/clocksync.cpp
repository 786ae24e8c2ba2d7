/*
 * Keeps this machine's race clock in step with the host's and watches how far the connections'
 * frames run apart. ApplyClockCorrection gathers lateness samples from the host connection, then
 * shifts InitTime for the offset and ClockAdjust for the rate. EmergencyRestartCheck measures the
 * frame lags, smooths them into the average that SendAverageLag reports, and on the host tunes the
 * step lag or ends the session. ClearClockCorrection resets the state they share between calls.
 */
#include "net/clocksync.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/messages.h"
#include "net/connection.h"
#include "net/hostrequests.h"
#include "net/masterlink.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/skindownload.h"

float AverageFrameLag = 0.0f;
ClockCorrectionState ClockCorrection = {};

namespace {

int StepLagCalls = 0;
int AverageLagCalls = 0;
int EmergencyAnnounced = 0;

void Debug(const char* format, int value) {
  if (DebugMessages) AddMessageInt(format, value, &ColourLightGrey);
}

int ClampAdjust(int value) {
  return value < -CLOCK_ADJUST_LIMIT ? -CLOCK_ADJUST_LIMIT : value > CLOCK_ADJUST_LIMIT ? CLOCK_ADJUST_LIMIT : value;
}

// Five samples: the largest dropped, the mean of the other four.
int32_t TrimmedMean(const int32_t* samples) {
  int32_t sum = 0, largest = samples[0];
  for (int k = 0; k < 5; ++k) {
    sum += samples[k];
    if (samples[k] > largest) largest = samples[k];
  }
  return (sum - largest) >> 2;
}

// A rate correction after t ms of drift: 1 when ClockAdjust was evaluated.
void CorrectRate(int32_t t, int direction, uint8_t unchanged) {
  ClockCorrectionState& s = ClockCorrection;
  // No time since the last correction would mean a division by zero below. The first four
  // corrections only count as warm-up and set the time from which the next drift is measured.
  if (TotalTimeMs != s.lastCorrectionTime) {
    if (s.warmUp < 4) {
      ++s.warmUp;
    } else {
      uint32_t elapsed = TotalTimeMs - s.lastCorrectionTime;
      int before = ClockAdjust;
      // Drift is scaled by the time it took to build up: 40 ms over 10000 ms gives a term of 10,
      // over 20000 ms only 5.
      int term = (int)std::lround((double)t * 2500.0 / (double)elapsed);
      ClockAdjust = ClampAdjust(ClockAdjust + direction * term);
      RecordCorrection(ClockAdjust == before ? unchanged : 0);
    }
  }
  s.lastCorrectionTime = TotalTimeMs;
}

}  // namespace

// The start is a TotalTimeMs value, read unsigned as the clock reads it:
// however far the host's samples, a race's loading or a paused replay's
// frame steps move it, it stays within that range and never wraps (past the
// end the clock reads 0 until the start comes back).
void MoveInitTime(int64_t delta) {
  // The sum is made in 64 bits so it can leave the 32-bit range before it is clamped: a start of 5
  // moved by -25 gives -20 and is stored as 0.
  int64_t moved = (int64_t)(uint32_t)InitTime + delta;
  moved = moved < 0 ? 0 : moved > (int64_t)UINT32_MAX ? (int64_t)UINT32_MAX : moved;
  InitTime = (int32_t)(uint32_t)moved;
}

// Outcomes are 0, 1 or 255, where 255 acts as -1 in the 8-bit sum. Four times 255 wraps to 252 and
// raises the rate by one step; four times 1 gives 4 and lowers it. The newest entry is then
// zeroed, so another step needs four fresh outcomes in a row.
void RecordCorrection(uint8_t outcome) {
  uint8_t* h = ClockCorrection.history;
  h[0] = h[1];
  h[1] = h[2];
  h[2] = h[3];
  h[3] = outcome;
  uint8_t sum = (uint8_t)(h[0] + h[1] + h[2] + h[3]);
  if (sum == 252) {
    ClockAdjust = ClockAdjust + 1 > CLOCK_ADJUST_LIMIT ? CLOCK_ADJUST_LIMIT : ClockAdjust + 1;
    h[3] = 0;
  } else if (sum == 4) {
    ClockAdjust = ClockAdjust - 1 < -CLOCK_ADJUST_LIMIT ? -CLOCK_ADJUST_LIMIT : ClockAdjust - 1;
    h[3] = 0;
  }
}

void ShowClockAdjust() {
  if (DebugMessages) AddMessageFloat("MP time speed adjust %.1f", (float)ClockAdjust * 0.2f, &ColourLightGrey);
}

void ClearClockCorrection() {
  memset(&ClockCorrection, 0, sizeof ClockCorrection);
  // The minima start high so that the first sample replaces them.
  ClockCorrection.minHostLateness = ClockCorrection.minOwnLateness = 0x7FFF;
  ClockCorrection.lastCorrectionTime = TotalTimeMs;
  AverageFrameLag = 0.0f;
  StepLagCalls = AverageLagCalls = 0;
  EmergencyAnnounced = 0;
}

void ApplyClockCorrection(const GameConnection* host) {
  if (!host) return;
  ClockCorrectionState& s = ClockCorrection;
  // A window takes up to 20 samples, then four calls are ignored before the next begins. A
  // correction sets the counter to 20 to end its window early, so samples taken before the shift
  // are not mixed with later ones.
  if (s.sampleCounter > 19) {
    if (++s.sampleCounter >= 24) {
      s.sampleCounter = 0;
      s.minHostLateness = s.minOwnLateness = 0x7FFF;
      s.earlyCount = s.lateCount = 0;
    }
    return;
  }
  ++s.sampleCounter;
  int m = host->lateness, u = host->peerLateness;
  int before = ClockAdjust;
  if (m < 0) {
    // The host's clock is ahead of this one.
    s.early[s.earlyCount++] = -10 * m;
    if (s.earlyCount == 5) {
      int32_t t = TrimmedMean(s.early);
      s.earlyCount = 0;
      s.sampleCounter = 20;
      CorrectRate(t, 1, 255);
      MoveInitTime(-(int64_t)t);
      Debug("TCP ER : InitTime -= %d", t);
    }
  } else if (u < 0) {
    // This clock is ahead of the host's.
    s.late[s.lateCount++] = -10 * u;
    if (s.lateCount == 5) {
      int32_t t = TrimmedMean(s.late);
      s.lateCount = 0;
      s.sampleCounter = 20;
      CorrectRate(t, -1, 1);
      MoveInitTime(t);
      Debug("TCP ES : InitTime += %d", t);
    }
  } else {
    if (m < s.minHostLateness) s.minHostLateness = m;
    if (u < s.minOwnLateness) s.minOwnLateness = u;
    if (s.sampleCounter == 20) {
      // Half the difference of the two minima, in ms, of which a quarter is applied, at most 2 ms.
      // Minima of 3 and 1 give b = 10, c = 2 and a step of 2; equal minima change nothing.
      int b = 5 * (s.minHostLateness - s.minOwnLateness);
      int c = b / 4;
      if (b >= 4) {
        int step = c < 2 ? c : 2;
        MoveInitTime(step);
        Debug("TCP AV : InitTime += %d", step);
        RecordCorrection(1);
      } else if (b <= -4) {
        int step = c > -2 ? c : -2;
        MoveInitTime(step);
        Debug("TCP AV : InitTime -= %d", -step);
        RecordCorrection(255);
      } else {
        RecordCorrection(0);
      }
    }
  }
  if (ClockAdjust != before) ShowClockAdjust();
}

void SendAverageLag() {
  if (MultiplayerReplayPlaying) return;
  if (++AverageLagCalls < AVERAGE_LAG_PERIOD) return;
  AverageLagCalls = 0;
  long rounded = std::lround(AverageFrameLag);
  // The lag travels in one byte, so it is clamped: -3 is sent as 0 and 300 as 255.
  uint8_t value = (uint8_t)(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
  const uint8_t packet[4] = {13, value, 0, 0};
  SendGamePacket(packet, 4);
}

void EmergencyRestartCheck() {
  if (MultiplayerReplayPlaying) return;
  int sum = 0;
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
    GameConnection* conn = &GameConnections[c];
    conn->lag = conn->frameCount - MultiplayerFrame;
    if (c != OwnConnectionIndex) sum += conn->lag;
  }
  if (MultiplayerHostFlag && MultiplayerActive && OwnConnectionIndex >= 0 && OwnConnectionIndex < MAX_CONNECTIONS) {
    int own = GameConnections[OwnConnectionIndex].lag;
    // Announced once until ClearClockCorrection resets the flag, though the lag may stay high for
    // many calls.
    if (own > EMERGENCY_LAG_FRAMES && !EmergencyAnnounced) {
      EmergencyAnnounced = 1;
      char text[64];
      snprintf(text, sizeof text, "%c HOST^1 : Emergency Restart", 0x9B);
      for (int g = 1; g < ConnectionCount && g < MAX_CONNECTIONS; ++g) SendSystemMessage(g, text, 0, 0);
      AddMessage(text, &ColourLightGrey, -1);
      if (SessionOnline) ReportOutOfSyncToMaster(0);
    }
    if (own > EMERGENCY_END_FRAMES) {
      RemoveAllConnections();
      SessionEndCode = 2;
      return;
    }
  }
  float mean = ConnectionCount > 1 ? (float)sum / (float)(ConnectionCount - 1) : 0.0f;
  // Each call moves the average 2% of the way to the new mean: from 0 with a mean of 10 it reads
  // 0.2, then 0.396.
  AverageFrameLag = 0.98f * AverageFrameLag + 0.02f * mean;
  if (!MultiplayerHostFlag || SessionBusy) return;
  if (++StepLagCalls < STEP_LAG_PERIOD) return;
  // More than 25 stalls in the period ask for one step more, fewer than 5 for one less, and 5 to
  // 25 keep the value. StepLag is not written here; the new value only goes out in the packet.
  int value = StepLag;
  if (StallCount > 25) value = StepLag + 1;
  if (StallCount < 5) value = StepLag - 1;
  value = value < 0 ? 0 : value > 100 ? 100 : value;
  if (value != StepLag && MultiplayerActive) {
    const uint8_t packet[4] = {12, (uint8_t)value, 0, 0};
    SendGamePacket(packet, 4);
  }
  StepLagCalls = 0;
  StallCount = 0;
}
