#include "race/spreplay.h"

#include "race/raceservices.h"

// The replay file comes with the single-player replay work: until then a
// recording never starts, so nothing is written or played.
void SprStartRecording() {}
void SprStop() { SpReplayRecording = 0; }
void SprWriteControls(int slotIndex, const uint16_t* controls, const uint16_t* previous, int count) {
  (void)slotIndex;
  (void)controls;
  (void)previous;
  (void)count;
}
void SprWriteCheck(uint32_t value) { (void)value; }
void SprPlayStep(int clock) { (void)clock; }
