// The engine and clutch embedded in every car. The engine model, its file
// and its step come with the engine work; the state a re-placed car resets
// is here.
#pragma once

struct CarEngine {
  float throttle = 0.05f;
  float engineSpeed = 0.0f;     // rad/s
  float clutchEngagement = 1.0f;
  int running = 0;
  float peakPower = 0.0f;        // W, set by the engine set-up

  // Puts the engine back to rest, as when a car is put on the track.
  void ResetState();
};
