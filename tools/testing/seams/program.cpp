// Seams for tests that the front end, input, the settings and the fixed-point
// tables keep: pages' inner state read back, the head tracker's entry points,
// the calibration and the message box request taken, the game port set, the
// button list and the music, replay and window state put back.
#include <cstdio>
#include <cstring>

#include "audio/music.h"
#include "core/config.h"
#include "core/fixedmath.h"
#include "core/messagebox.h"
#include "core/window.h"
#include "input/controllers.h"
#include "input/headtracker.h"
#include "race/raceservices.h"
#include "race/spr.h"
#include "screens/credits.h"
#include "screens/intro.h"
#include "screens/screenstate.h"
#include "screens/skinwindow.h"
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
namespace sprstate {
extern RaceSession* PreviousSession;
}
namespace windowstate {
extern int HandlerCount;
extern bool AnyPress, AnyAction;
}
using namespace controllerstate;
using namespace headtrackerstate;
using namespace sprstate;
using namespace windowstate;
using namespace screenstate;

int IntroState(const Page* intro) { return static_cast<const IntroPage*>(intro)->State; }
int IntroTimer(const Page* intro) { return static_cast<const IntroPage*>(intro)->Timer; }
int IntroSkipped(const Page* intro) { return static_cast<const IntroPage*>(intro)->Skip; }
const char* IntroChosenReplay(const Page* intro) { return static_cast<const IntroPage*>(intro)->Chosen; }
Material* const* FinalPictureMaterials(Page* page) { return ((FinalPage*)page)->Materials; }
int IsSkinDownloadWindow(const Page* page) { return page && page->Step == SkinWindowStep; }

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
}

void ResetSprState() {
  SprReplay.writer.Close();
  SprReplay.reader.Close();
  SprReplay.readerVersion = SprReplay.readerFormat = 0;
  SprReplay.nextTick = 0;
  SprReplay.nextKind = -1;
  SprReplay.nextArgument = 0;
  memset(SprReplay.name, 0, sizeof SprReplay.name);
  SprReplay.newSession = 0;
  SprReplay.fileLength = 0;
  memset(SprReplay.playerName, 0, sizeof SprReplay.playerName);
  memset(SprReplay.carName, 0, sizeof SprReplay.carName);
  SpReplayRecording = 0;
  PreviousSession = nullptr;
}

void ResetWindowGlobals() {
  MainWindow = nullptr;
  QuitRequested = 0;
  memset(KeyStates, 0, sizeof KeyStates);
  InputFocus = nullptr;
  ShiftHeld = CtrlHeld = AltHeld = 0;
  memset(ArrowPressed, 0, sizeof ArrowPressed);
  PageUpPressed = PageDownPressed = 0;
  memset(&MouseState, 0, sizeof MouseState);
  AltCode = AltCodeRecord{0, 0};
  InfoPanel = InfoPanelRow = PopupQuickMessage = 0;
  HandlerCount = 0;
  AnyPress = false;
  AnyAction = false;
}
