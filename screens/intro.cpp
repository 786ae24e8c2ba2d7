/*
 * Plays the start-up sequence as a state machine: it picks a recorded replay, loads a track, fades
 * a logo in and out, runs the replay in a race view and opens the next screen. IntroStep drives it
 * each frame, and StepState makes at most one state change a call. A key or a start option sets
 * Skip, which shortens the states but still waits for the track to settle. CloseIntro restores the
 * borrowed settings and frees the page, so the caller must go on with the page IntroStep returns.
 * The logo drawing and the freeing of page chains are also here.
 */
#include "screens/intro.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio/music.h"
#include "core/app.h"
#include "core/config.h"
#include "core/filelist.h"
#include "core/fixedmath.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/window.h"
#include "core/colours.h"
#include "net/dispatch.h"
#include "net/insim.h"
#include "platform/files.h"
#include "platform/window.h"
#include "state/gamestate.h"
#include "state/racesettings.h"
#include "race/raceview.h"
#include "race/spr.h"
#include "race/trackchoice.h"
#include "screens/firststart.h"
#include "screens/lesson.h"
#include "screens/training.h"
#include "screens/radiochannels.h"
#include "screens/screenstate.h"
#include "world/world.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "screens/credits.h"
#include "screens/entry.h"
#include "screens/optionsroot.h"
#include "ui/pages.h"
#include "ui/popups.h"

const char* const ProductNameLine = "VORAX K2";
const char* const ProductVersionLine = "0.5P5";

// The generated source of the built-in replay, when the program has one.
extern const uint8_t IntroReplayBytes[] __attribute__((weak));
extern const unsigned long IntroReplaySize __attribute__((weak));

// An undefined weak symbol has a null address, so testing the address of the size tells whether
// the replay was linked in. Without it both fields are zero and WriteBuiltInReplay returns -1.
BuiltInReplayData BuiltInIntroReplay = {&IntroReplaySize ? IntroReplayBytes : nullptr,
                                        &IntroReplaySize ? IntroReplaySize : 0};

namespace {

// The settings' first track, on which the built-in replay was recorded.
const char* const IntroDefaultTrack = "Ashgrove";
// The built-in replay's file: the name every recording starts under.
const char* const INTRO_TEMP_REPLAY = "temp_spr";
constexpr int ESCAPE_KEY = 27;
constexpr int SPACE_KEY = 32;
constexpr int HISTORY_KEY = 'H';

// Centres the text on x = 0 by starting half its measured width to the left: a width of 0.6 starts
// at -0.3.
void DrawLine(const char* text, float y, uint32_t colour) {
  const float size = 0.05f, height = 0.025f;
  float width = TextWidth(text, size, TextCodepage);
  DrawText2D(text, -width * 0.5f, y, size, height, colour, CARET_NONE, TextCodepage);
}

// Popups are fixed records and are told apart by address. FreeRootPage stops at them because they
// must not be deleted.
bool IsPopupRecord(const Page* page) {
  return page == &MessagePopup || page == &TextEntryPopup || page == &YesNoPopup || page == &ChoicePopup;
}

// The music at a percentage of the user's music volume.
void SetIntroMusicLevel(int percent) {
  // Setting the user's volume first gives each percentage the same base, so repeated calls do not
  // multiply together.
  SetMusicVolume(Config.volMusic);
  MusicVolume *= (float)percent / 100.0f;
}

// The curve at t (0..65536), 16.16.
int32_t FadeAt(const IntCubic& c, int32_t t) {
  if (t < 0) t = 0;
  if (t > 65536) t = 65536;
  // The cubic is evaluated from its highest term down. The products need 64 bits, because two
  // 16.16 values near 1.0 already overflow 32 bits when multiplied.
  int64_t v = c.a;
  v = ((v * t) >> 16) + c.b;
  v = ((v * t) >> 16) + c.c;
  v = ((v * t) >> 16) + c.d;
  return (int32_t)v;
}

// Rises from 0 to 65536 with flat ends, so a fade starts and stops gently. A quarter of the way
// along it has reached only 10240.
IntCubic FadeCurve() {
  IntCubic c;
  c.SetHermite(0, 65536, 0, 0);
  return c;
}

// Writes the built-in replay as temp_spr.spr; 1 when written, 0 when it
// could not be, -1 when the program has none.
int WriteBuiltInReplay() {
  const BuiltInReplayData& r = BuiltInIntroReplay;
  if (!r.data || r.size == 0) return -1;
  char path[64];
  snprintf(path, sizeof path, "data\\spr\\%s.spr", INTRO_TEMP_REPLAY);
  return SysWriteFileAtomic(path, r.data, r.size) ? 1 : 0;
}

// A chosen replay's header replaces the race settings and the configured track and lighting. If
// nothing is chosen or the header cannot be read, the current settings are used as they stand.
void LoadIntroTrack(IntroPage* p) {
  if (p->Chosen[0]) {
    char track[32] = {};
    int lighting = 0, config = 1, reversed = 0;
    if (SprReadHeader(p->Chosen, track, &lighting, &config, &reversed)) {
      snprintf(RaceTrackName, sizeof RaceTrackName, "%s", track);
      RaceWeather = lighting;
      RaceTrackConfig = config;
      RaceReversed = reversed;
      Config.defaultLighting = lighting;
      snprintf(Config.mapName, sizeof Config.mapName, "%s", track);
    }
  }
  LogLine(RaceTrackName);
  StartRace();
  // The race settings are read back from the world that was made. If there is none, the state
  // still advances, and TrackSettled lets the intro continue.
  if (World* world = CurrentWorld) {
    RaceTrackConfig = world->config;
    RaceReversed = world->reversed;
    RaceWeather = world->lightScheme;
    TrackChoiceValid = 1;
    SetIntroMusicLevel(INTRO_MUSIC_FULL);
  }
  p->State = INTRO_WAIT_TRACK;
}

// One replay header a frame; the best fit is kept.
void ChooseStep(IntroPage* p) {
  bool done = p->NextReplay >= p->Replays.count;
  if (!done) {
    char track[32] = {};
    int lighting = 0, config = 0, reversed = 0;
    const char* name = p->Replays.entries[p->NextReplay++].name;
    if (!SprReadHeader(name, track, &lighting, &config, &reversed)) {
      done = true;
    } else {
      int score = IntroReplayScore(track, lighting);
      // Only a strictly higher score replaces the choice, so the first of equally good replays in
      // the scan order wins.
      if (score > p->BestScore) {
        p->BestScore = score;
        snprintf(p->Chosen, sizeof p->Chosen, "%s", name);
      }
      // A score of 3 is the highest possible, so the search stops there. With scores 0, 2, 3, 2
      // the third replay is chosen and the fourth is not read.
      done = score >= 3 || p->NextReplay >= p->Replays.count;
    }
  }
  if (!done) return;
  // The built-in replay belongs to the default track, so it is used only when that is the
  // configured track.
  if (!p->Chosen[0] && strcasecmp(Config.mapName, IntroDefaultTrack)) {
    // Nothing to play; the intro goes on with the track alone.
  } else if (!p->Chosen[0]) {
    const int written = WriteBuiltInReplay();
    if (written == 0) {
      // Without the replay the intro still leads to the menu.
      ShowErrorBox("File creation problem");
    } else if (written > 0) {
      char track[32];
      int lighting, config, reversed;
      // Chosen under the name it was written as, so that it opens.
      if (SprReadHeader(INTRO_TEMP_REPLAY, track, &lighting, &config, &reversed))
        snprintf(p->Chosen, sizeof p->Chosen, "%s", INTRO_TEMP_REPLAY);
    }
  }
  LoadIntroTrack(p);
}

// The track is ready: loaded, failed or never opened.
bool TrackSettled() {
  // A missing world counts as settled, otherwise a failed load would hold the intro in
  // INTRO_WAIT_TRACK. The configuration count is looked at only once loading has ended.
  World* world = CurrentWorld;
  if (!world) return true;
  if (world->IsLoading()) return false;
  if (world->configCount < 1) {
    // The loader gave up (it released the world): no world then.
    delete world;
    // The pointer is cleared if it still names the freed world, so later tests of CurrentWorld do
    // not reach freed memory.
    if (CurrentWorld == world) CurrentWorld = nullptr;
  }
  return true;
}

void StartAttractReplay(IntroPage* p) {
  if (!p->Skip && RunMode == RUN_NORMAL && CurrentWorld && p->Chosen[0]) {
    Page* childBefore = p->Child;
    // SprOpen returns 0 on success, and the rest is read only after that. A changed child means
    // that a page was opened over the intro meanwhile, which counts as failure here. Any failed
    // test falls through to INTRO_CLOSE.
    if (SprOpen(p, p->Chosen, 1) == 0 && p->Child == childBefore && SprReadRest(p) && p->Child == childBefore) {
      SessionType = 1;
      GameState = GAME_REPLAY;
      CreateRaceView(p, RACE_VIEW_INTRO, 0);
      p->State = INTRO_REPLAY;
      // The timer restarts so that INTRO_REPLAY_MS is measured from the start of the replay, not
      // of the fade.
      p->Timer = 0;
      return;
    }
  }
  p->State = INTRO_CLOSE;
}

void StepState(IntroPage* p) {
  switch (p->State) {
    case INTRO_SCAN:
      if (p->Skip) {
        LoadIntroTrack(p);
        return;
      }
      p->Replays.Scan("data\\spr\\*.spr", FILE_ORDER_NAME, SPR_NAME_BYTES, nullptr, 0);
      p->NextReplay = 0;
      p->State = INTRO_CHOOSE;
      return;
    case INTRO_CHOOSE:
      ChooseStep(p);
      return;
    case INTRO_WAIT_TRACK:
      // Skip is not tested here, because the loader has to finish either way. Afterwards a skipped
      // intro passes through both fades, one state a frame, and closes without a replay.
      if (!TrackSettled()) return;
      p->Timer = 0;
      p->State = INTRO_FADE_IN;
      PlayMusicFile("entry");
      SetIntroMusicLevel(INTRO_MUSIC_QUIET);
      return;
    case INTRO_FADE_IN:
      if (p->Timer >= INTRO_FADE_IN_MS || p->Skip) {
        p->Timer = 0;
        p->State = INTRO_FADE_OUT;
      }
      return;
    case INTRO_FADE_OUT:
      if (RunMode != RUN_NORMAL || p->Skip || p->Timer >= INTRO_FADE_OUT_MS) StartAttractReplay(p);
      return;
    case INTRO_REPLAY:
      // The race view can also end by itself, since it receives the keys while it runs. Its
      // absence then closes the intro.
      if (!CurrentRaceView) {
        p->State = INTRO_CLOSE;
      } else if (p->Timer >= INTRO_REPLAY_MS || p->Skip) {
        // Ended as Escape ends it: no race is left in progress behind the
        // menus.
        SessionType = 0;
        RaceView::Stop(CurrentRaceView);
        p->State = INTRO_CLOSE;
      }
      return;
    default:
      return;
  }
}

Page* CloseIntro(IntroPage* p) {
  // The owner is read before the page is deleted, because the next screen is opened under it.
  Page* owner = p->Owner;
  SetIntroMusicLevel(INTRO_MUSIC_QUIET);
  StopMusic();
  // The full user volume is put back after the music has stopped, so the reduced intro level does
  // not carry over to the menus.
  SetMusicVolume(Config.volMusic);
  LoadRadioChannels(RADIO_FILE_NAME);
  SysShowCursor(true);
  memcpy(Config.background, p->SavedBackground, sizeof Config.background);
  p->Replays.Free();
  delete p;
  LogLine("end of intro");
  if (Config.firstTime && RunMode < RUN_HOST_WINDOW) return OpenFirstStartWizard(owner);
  return OpenEntryScreen(owner);
}

// While a child page is open, the timer, the loader and the states stand still, so a message
// cannot use up the time of a fade. A race view is stepped in place of drawing the logo.
Page* IntroStep(Page* page) {
  IntroPage* p = static_cast<IntroPage*>(page);
  if (p->IsOpen) p->StepChild();
  if (p->IsOpen && !p->Child) {
    p->Timer += FrameStepMs;
    StepWorldLoader();
    StepState(p);
  }
  if (CurrentRaceView) {
    RaceView::Step(CurrentRaceView);
  } else if (!SkipDrawing && EngineDevice) {
    RenderEngine::SetViewport(0, 0, 0, 0);
    DrawIntroFade(p);
  }
  // Closing waits until the race view is gone. Close can take effect in this same call, and
  // CloseIntro then frees p, which must not be used afterwards.
  if (p->State == INTRO_CLOSE && !CurrentRaceView) {
    if (CurrentWorld) CurrentWorld->RemoveLayoutObjects();
    p->Close();
  }
  if (!p->IsOpen && !CurrentRaceView) return CloseIntro(p);
  return p;
}

int IntroInput(Page* page, int kind, void* data) {
  IntroPage* p = static_cast<IntroPage*>(page);
  // While the replay runs, its view gets every key first, so Escape and Space do not set Skip
  // then.
  if (CurrentRaceView) return RaceView::Key(CurrentRaceView, kind, data);
  if (kind != 1 || !data) return Page::DefaultKey(page, kind, data);
  const int key = *(const int32_t*)data;
  if (key == ESCAPE_KEY || key == SPACE_KEY) {
    p->Skip = 1;
    return 1;
  }
  if (key == HISTORY_KEY || key == 'h') {
    MessageHistoryShown = !MessageHistoryShown;
    return 1;
  }
  return 0;
}

// Hosting or joining from the command line, the skip option or an InSim
// port go straight through the intro.
bool SkipAtStart() {
  return StartAction == START_HOST || StartAction == START_JOIN || (Config.editorOptions & EDITOR_SKIP_INTRO_EXIT) ||
         InSimPort[0] != 0;
}

}  // namespace

Page* OpenIntroScreen(Page* owner) {
  IntroPage* p = new IntroPage();
  p->Init(owner, IntroStep, IntroInput, "intro", 1);
  p->Replays.Init();
  SetInputFocus(p);
  // A track name that is already set is kept, together with its weather. Only an empty one is
  // filled from the settings.
  if (!RaceTrackName[0]) {
    snprintf(RaceTrackName, sizeof RaceTrackName, "%s", Config.mapName);
    RaceWeather = Config.defaultLighting;
  }
  ResetMultiplayerState(1, 0);
  // The background is saved before it is blanked for the intro, and CloseIntro copies it back.
  memcpy(p->SavedBackground, Config.background, sizeof p->SavedBackground);
  memset(Config.background, 0, sizeof Config.background);
  p->Fade = FadeCurve();
  // The state is set before the skip test, because LoadIntroTrack moves it on to INTRO_WAIT_TRACK.
  // In the reverse order the track would be loaded a second time.
  p->State = INTRO_SCAN;
  if (SkipAtStart()) {
    p->Skip = 1;
    LoadIntroTrack(p);
  }
  SysShowCursor(false);
  if (!ScreenWindowed) CentreMouse();
  return p;
}

// Another track scores 0, the configured track 2, and the same track with the configured lighting
// 3. Names are compared without regard to case.
int IntroReplayScore(const char* trackName, int lighting) {
  if (strcasecmp(trackName, Config.mapName)) return 0;
  return lighting == Config.defaultLighting ? 3 : 2;
}

// Returns the logo's brightness from 0 to 255, or -1 in states that show no logo. A skipped intro
// shows it at full brightness while the track loads.
int IntroFadeLevel(int state, int timerMs, int skipped) {
  const IntCubic curve = FadeCurve();
  switch (state) {
    case INTRO_WAIT_TRACK:
      return skipped ? 255 : -1;
    case INTRO_FADE_IN: {
      if (skipped || timerMs >= INTRO_FADE_IN_CURVE_MS) return 255;
      // The time is shifted up before the division to keep its fraction. Halfway through, t is
      // 32768, the curve gives 32768 and the level is 127.
      int32_t t = (int32_t)(((int64_t)timerMs << 16) / INTRO_FADE_IN_CURVE_MS);
      return (int)(((int64_t)FadeAt(curve, t) * 255) >> 16);
    }
    case INTRO_FADE_OUT: {
      if (timerMs >= INTRO_FADE_OUT_MS) return 0;
      // Uses the time left, so the fade starts at 255 and falls. With a quarter of the time left,
      // t is 16384, the curve gives 10240 and the level is 39.
      int32_t t = (int32_t)(((int64_t)(INTRO_FADE_OUT_MS - timerMs) << 16) / INTRO_FADE_OUT_MS);
      return (int)(((int64_t)FadeAt(curve, t) * 255) >> 16);
    }
    default:
      return -1;
  }
}

void DrawIntroFade(Page* intro) {
  IntroPage* p = static_cast<IntroPage*>(intro);
  const int level = IntroFadeLevel(p->State, p->Timer, p->Skip);
  if (level > 0) DrawLogoScreen(PackColourXRGB(level, level, level), 0);
  if (CurrentWorld && CurrentWorld->IsLoading())
    DrawText2D(CurrentWorld->statusText, -1.0f, 0.95f, 0.04f, 0.02f, PackColourXRGB(ColourGrey.r, ColourGrey.g, ColourGrey.b),
               CARET_NONE, TextCodepage);
}

void FreeRootPage(Page* root) {
  // Each page of the chain is freed as the kind it was made; a page of an
  // unknown kind (and what lies under it) is left to the program's end.
  while (root && !IsPopupRecord(root)) {
    // The child is read first, because its parent is gone after the next call.
    Page* child = root->Child;
    if (!FreeScreenPage(root)) return;
    root = child;
  }
}

// Returns 1 when the page was freed and 0 when its name is not known here. The name selects the
// type for the delete, so a new kind of root page needs its own branch.
int FreeScreenPage(Page* page) {
  if (!page || !page->Name) return 0;
  // The keys go nowhere rather than to a freed page.
  if (InputFocus == page) InputFocus = nullptr;
  if (!strcmp(page->Name, "entry")) {
    if (CurrentEntryScreen == page) CurrentEntryScreen = nullptr;
    delete (EntryScreen*)page;
  } else if (!strcmp(page->Name, "final")) {
    FreeFinalScreen(page);
  } else if (!strcmp(page->Name, "intro")) {
    IntroPage* p = static_cast<IntroPage*>(page);
    p->Replays.Free();
    delete p;
  } else if (!strcmp(page->Name, "training")) {
    FreeTrainingScreen(page);
  } else if (!strcmp(page->Name, "lesson")) {
    FreeLessonScreen(page);
  } else if (!strcmp(page->Name, "credits")) {
    delete page;
  } else if (!strcmp(page->Name, "options")) {
    return FreeOptionsPage(page);
  } else {
    return 0;
  }
  return 1;
}

void LogoQuad(int type, int renderWidth, int renderHeight, int wideView, float* centreY, float* halfWidth,
              float* halfHeight) {
  // A height of zero falls back to 4:3 instead of dividing by zero.
  float aspect = renderHeight > 0 ? (float)renderWidth / (float)renderHeight : 4.0f / 3.0f;
  if (wideView) aspect /= 3.0f;
  float w = 0.88f, h = 0.88f * 0.32f * aspect;
  float y = 0.0f;
  if (type != 0) {
    y = -0.54f;
    // Caps the height and narrows the width by the same factor, which keeps the shape. At 1920 by
    // 1080 without the wide view, the half height 0.50 becomes 0.32 and the half width 0.88
    // becomes 0.5625.
    if (h > 0.32f) {
      w *= 0.32f / h;
      h = 0.32f;
    }
  }
  *centreY = y;
  *halfWidth = w;
  *halfHeight = h;
}

void DrawLogoScreen(uint32_t colour, int type) {
  if (LogoMaterial && LogoMaterial->texture && EngineDevice) {
    float y, w, h;
    LogoQuad(type, RenderWidth, RenderHeight, WideView, &y, &w, &h);
    RenderEngine::SetBlendMode(1, 0, 0, 1);
    RenderEngine::SetScreenMaterial(LogoMaterial);
    int a = RenderEngine::AddScreenVertex(-w, y - h, 0.0f, 0.0f, colour);
    int b = RenderEngine::AddScreenVertex(w, y - h, 1.0f, 0.0f, colour);
    // The texture is used only down to 0.32 of its height, the same ratio LogoQuad uses for the
    // shape. Changing one without the other would stretch the logo.
    int c = RenderEngine::AddScreenVertex(-w, y + h, 0.0f, 0.32f, colour);
    int d = RenderEngine::AddScreenVertex(w, y + h, 1.0f, 0.32f, colour);
    RenderEngine::AddTriangle(a, b, c);
    RenderEngine::AddTriangle(b, d, c);
    // The batch is flushed before the blend mode changes back, so the logo is drawn with the mode
    // set for it.
    RenderEngine::FlushScreenBatch();
    RenderEngine::SetBlendMode(0, 1, 1, 1);
  }
  // Type 2 keeps the name in a fixed grey, while types 0 and 1 use the given colour, so in the
  // intro the text fades with the logo. The lines are drawn even without a logo texture.
  if (type == 2) DrawLine(ProductNameLine, 0.76f, 0xFFB4B4B4u);
  else if (type == 0 || type == 1) DrawLine(ProductNameLine, 0.76f, colour);
  if (type != 3) DrawLine(ProductVersionLine, 0.89f, colour);
}
