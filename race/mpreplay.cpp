#include "race/mpreplay.h"

#include <cstdio>

#include "core/datafile.h"
#include "core/messagebox.h"
#include "core/texts.h"
#include "world/world.h"

namespace {
const char* const MPR_MAGIC = "ZVRMPR";
constexpr int MPR_VERSION = 5;
}  // namespace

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
void MprQueueReceived(const uint8_t* packet, int length, int connection) {
  (void)packet;
  (void)length;
  (void)connection;
}

// The recorder comes with the replay work: until then a start record is
// only shown to an observer.
void (*MprWrittenObserver)(const uint8_t* bytes, int n) = nullptr;
void MprWritePacket(const uint8_t* bytes, int n) {
  if (MprWrittenObserver) MprWrittenObserver(bytes, n);
}

void MprQueuePosPacket(const uint8_t* record, int step) {
  (void)record;
  (void)step;
}

// The recording comes with the replay work: there is none to keep yet.
int MprSaveAs(const char* name) {
  (void)name;
  return 0;
}

// Playback comes with the multiplayer replay work: until then the header is
// checked and a replay that passes is still refused.
int MprOpen(Page* screen, const char* name) {
  if (CurrentWorld && CurrentWorld->IsLoading()) {
    ShowMessageBox(screen, Texts[TX_3A_STILLOAD]);
    return 1;
  }
  char path[160];
  snprintf(path, sizeof path, "data\\mpr\\%s.mpr", name ? name : "");
  DataFile reader;
  int headerByte = 0, version = 0;
  if (!reader.Open(nullptr, path, MPR_MAGIC, &headerByte, &version, MPR_VERSION)) {
    ShowMessageBox2(screen, Texts[reader.failText >= 0 ? reader.failText : TX_3A_CNOCOLON], path);
    return 1;
  }
  const int format = reader.ReadByte();
  if (format >= 9) {
    ShowMessageBox(screen, Texts[TX_3A_VIDLATER]);
    return 1;
  }
  if (reader.overran || format < 8 || version < MPR_VERSION) {
    ShowMessageBox(screen, Texts[TX_3A_OBSOLVID]);
    return 1;
  }
  ShowMessageBox2(screen, Texts[TX_3A_CNOCOLON], path);
  return 1;
}

int MprReadStart(Page* screen) {
  (void)screen;
  return 0;
}
