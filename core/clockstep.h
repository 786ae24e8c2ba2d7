// Game time beyond what one frame may advance: a long InSim clock step or a
// frame held up for minutes is paid over as many frames as it takes.
#pragma once
#include <cstdint>

// The most game time one frame advances: the race runs every multiplayer
// frame of it at once, and each is an entry of the own ring buffer.
constexpr int32_t MAX_FRAME_STEP_MS = 40000;
// Game time owed to the next frames.
extern int64_t ClockStepOwedMs;
// Adds ms to this frame's step and the total time, as much as the frame may
// still take; the rest is owed and paid by the next frames (AdvanceFrameClock).
void AddClockStep(int64_t ms);
