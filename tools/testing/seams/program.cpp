// Seams for tests that input, the settings, the message box, the buttons,
// the music and the fixed-point tables keep: the head tracker's entry points,
// the calibration and the message box request taken, the game port set, the
// button list and the music put back.
#include <cstdio>
#include <cstring>

#include "audio/music.h"
#include "core/config.h"
#include "core/fixedmath.h"
#include "core/messagebox.h"
#include "input/controllers.h"
#include "input/headtracker.h"
#include "ui/buttons.h"

// Values the modules keep to themselves.
namespace controllerstate {
extern bool CalibrationHeld, CalibrationFileRefused;
}
namespace headtrackerstate {
extern const HeadTrackerEntryPoints* TestEntryPoints;
extern int StaleFrames;
extern uint16_t LastSignature;
}
using namespace controllerstate;
using namespace headtrackerstate;

void ForgetCalibration() {
  CalibrationHeld = false;
  CalibrationFileRefused = false;
}

void UseHeadTrackerEntryPoints(const HeadTrackerEntryPoints* entryPoints) {
  TestEntryPoints = entryPoints;
  StaleFrames = 0;
  LastSignature = 0;
}

int TakeMessageBoxRequest(MessageBoxRequest* request) {
  if (!PendingMessageBox.text[0]) return 0;
  if (request) *request = PendingMessageBox;
  memset(&PendingMessageBox, 0, sizeof PendingMessageBox);
  return 1;
}

void SetGamePort(int port) { snprintf(Config.gamePort, sizeof Config.gamePort, "%d", port); }

uint32_t TrigTableChecksum() {
  // FNV-1a over the little-endian bytes of both tables and the byte-angle table.
  uint32_t h = 2166136261u;
  auto add = [&h](Fixed v) {
    uint32_t u = (uint32_t)v;
    for (int b = 0; b < 4; ++b) {
      h ^= (u >> (8 * b)) & 0xFF;
      h *= 16777619u;
    }
  };
  for (int i = 0; i < 65536; ++i) add(SineTable[i]);
  for (int i = 0; i < 65536; ++i) add(CosineTable[i]);
  for (int i = 0; i < 256; ++i) {
    add(ByteAngleTable[i].cos);
    add(ByteAngleTable[i].sin);
  }
  return h;
}

void ResetButtonList() {
  ButtonList = ButtonListRecord{};
  TypedValueButton = Button{};
}

void ResetMusicGlobals() {
  StopMusic();
  CurrentMusic.Close();
  RadioChannelCount = 0;
  memset(RadioChannelNames, 0, sizeof RadioChannelNames);
  RadioTrackCount = 0;
  memset(RadioTracks, 0, sizeof RadioTracks);
  MusicCurrentTrack = -1;
  MusicStopRequest = 0;
  MusicInRace = 0;
  RecentTrackCount = 0;
  MusicStartedElsewhere = 0;
  MusicVolume = 1.0f;
  ForgetRefusedMusic();
}
