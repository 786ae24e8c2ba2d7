// The intro screen, the first page of the program, and the title logo that
// the intro, entry, credits and final pages share.
#pragma once
#include <cstdint>

struct Page;

// The product lines under the logo.
extern const char* const ProductNameLine;
extern const char* const ProductVersionLine;

// Intro states: scan the replays, choose one (a file a frame), wait for the
// track, fade the logo in, fade it out, play the attract replay, close.
enum IntroStates {
  INTRO_SCAN = 0,
  INTRO_CHOOSE = 1,
  INTRO_WAIT_TRACK = 2,
  INTRO_FADE_IN = 3,
  INTRO_FADE_OUT = 4,
  INTRO_REPLAY = 5,
  INTRO_CLOSE = 6,
};
constexpr int INTRO_FADE_IN_MS = 14000;
constexpr int INTRO_FADE_IN_CURVE_MS = 9000;
constexpr int INTRO_FADE_OUT_MS = 3000;
constexpr int INTRO_REPLAY_MS = 37000;
constexpr int INTRO_MUSIC_QUIET = 50;   // percent of the music volume
constexpr int INTRO_MUSIC_FULL = 100;

// The attract replay kept inside the program, written out as
// data\spr\temp_spr.spr when no replay fits the default track. Its bytes
// come from a source generated at build time (empty without one); tests
// may put others in their place.
struct BuiltInReplayData {
  const uint8_t* data;
  unsigned long size;
};
extern BuiltInReplayData BuiltInIntroReplay;

// Creates the intro page with the owner (null at start-up: the intro is the
// root page) and returns it.
Page* OpenIntroScreen(Page* owner);
// The intro page's state, timer, skip flag and chosen replay (tests).
int IntroState(const Page* intro);
int IntroTimer(const Page* intro);
int IntroSkipped(const Page* intro);
const char* IntroChosenReplay(const Page* intro);
// How well a replay's header fits the last track and lighting: 0 another
// track, 2 the track, 3 the track and lighting.
int IntroReplayScore(const char* trackName, int lighting);
// The logo's grey level (0-255) in the state at the timer; -1 when no logo
// is drawn.
int IntroFadeLevel(int state, int timerMs, int skipped);
// The logo in the fade colour for the intro's state, and the loading
// track's status text.
void DrawIntroFade(Page* intro);
// Frees the root page and the pages under it (shutdown).
void FreeRootPage(Page* root);
// Frees a page of one of the front end's kinds as that kind; 0 when the
// page is of no kind known here (and is left alone).
int FreeScreenPage(Page* page);
// The logo and its product lines in the colour (0xAARRGGBB). Type 0 the
// logo in the middle of the screen; other types the logo at the top; type 2
// the name line in light grey, types 0 and 1 in the colour, types 3 and 4
// none; every type but 3 the version line in the colour.
void DrawLogoScreen(uint32_t colour, int type);
// The logo quad's centre and half-sizes for the type at the render size.
void LogoQuad(int type, int renderWidth, int renderHeight, int wideView, float* centreY, float* halfWidth,
              float* halfHeight);
