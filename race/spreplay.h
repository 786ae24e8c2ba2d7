// Single-player replays: the race's changed controls every step and a check
// value every 256 steps, played back step by step.
#pragma once
#include <cstdint>

// Starts recording the race from its start.
void SprStartRecording();
// Finishes and closes the recording (or playback).
void SprStop();
// One control record of a slot: the (index, value) pairs of the changed words.
void SprWriteControls(int slotIndex, const uint16_t* controls, const uint16_t* previous, int count);
// The check record of the race clock.
void SprWriteCheck(uint32_t value);
// Playback of the step at the race clock.
void SprPlayStep(int clock);
