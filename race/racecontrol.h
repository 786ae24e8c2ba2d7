// Race control: the race-control packet (17) of every machine, the race
// votes and the game pause.
#pragma once
#include <cstdint>

struct RaceView;

// Toggled by race-control sub-code 4.
extern int GamePaused;

// Packet 17 at its frame on every machine, from `connection`.
void HandleRaceControl(RaceView* view, int connection, const uint8_t* packet);
