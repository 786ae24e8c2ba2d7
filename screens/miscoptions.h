// The "Misc" tab: vertical sync, the frame-rate limit and minimum sleep of
// the main loop, the screen clear, logging, the AI's use of the player's
// setup and colours, sound lag, steering smoothing, automatic skin download
// with the queued downloads, the multiplayer speed-up, dynamic detail, path
// updating and the intro and exit screens.
#pragma once

#include "net/skindownload.h"
#include "screens/options.h"

// The frame times the "Max frame rate :" stepper moves through, ms (10 to 50
// frames a second).
constexpr int FRAME_TIME_STEP_COUNT = 12;
extern const int FrameTimeSteps[FRAME_TIME_STEP_COUNT];
// "Min Frame Time " after the right arrow (faster) or the left arrow.
int FrameTimeFaster(int ms);
int FrameTimeSlower(int ms);

struct MiscOptions : OptionPage {
  char FrameRateText[16];
  char SleepText[16];
  SkinRequest Queued[SKIN_QUEUE_SIZE];
  char QueuedTexts[SKIN_QUEUE_SIZE][24];
};

Page* OpenMiscOptions(Page* owner);
// The skin check after "Automatic skin download :" changed.
void SkinDownloadOptionChanged();
// Asks for the downloads of the race session's skins that are missing or
// older than announced.
void RequestMissingSkins();
