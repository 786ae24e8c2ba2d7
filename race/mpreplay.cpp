#include "race/mpreplay.h"

// Recording comes with the multiplayer replay work; until then nothing
// starts a recording, so nothing is ever queued or written.
int MprRecording = 0;

void MprQueueDispatched(int frame, int index, const uint8_t* bytes, int n) {
  (void)frame;
  (void)index;
  (void)bytes;
  (void)n;
}

void MprWriteNextFrame(int frame) { (void)frame; }

void MprStartRecording(int join) { (void)join; }
void MprStop() { MprRecording = 0; }
int MprPlayFrame(int clock) {
  (void)clock;
  return 0;
}

// The position records of the replay come with the replay recorder.
void MprQueuePosPacket(const uint8_t* record, int step) {
  (void)record;
  (void)step;
}

// The recording comes with the replay work: there is none to keep yet.
int MprSaveAs(const char* name) {
  (void)name;
  return 0;
}
