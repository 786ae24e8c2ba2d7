/*
 * Asks whether to fetch the skins in the missing-skin list, then downloads them one at a time
 * while showing progress. The page's step runs once per frame and drives everything: Yes moves the
 * window from asking to starting, the next step takes the sockets and queues the names, and later
 * steps poll the download worker until the queue is empty. Close only marks the page. The step
 * after it gives back the sockets and the full screen mode and deletes the window, so the pointer
 * is dead once a step returns null.
 */
#include "screens/skinwindow.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/texts.h"
#include "core/window.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "net/sessionhelpers.h"
#include "net/skindownload.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/pages.h"

namespace {

enum SkinWindowStates { ASKING = 0, STARTING = 1, DOWNLOADING = 2 };

struct SkinWindow : Page {
  int State;
  int MissingCount;
  int UsingSockets;        // socket user 3 is held
  int SwitchedToWindow;    // went windowed for the downloads: back on close
  char Progress[96];
};

// Indexed by the setting's value: 0 shows no, 1 shows yes.
const TextReference NoYes[2] = {&Texts[TX_3A_SMALL_NO], &Texts[TX_3A_SMALLYES]};

void TextRow(const char* text, float y) {
  AddButton(nullptr, -0.6f, y, 0.6f, y + 0.06f, 0, text, CARET_NONE, 0, BT_TEXT_LINE, &ColourWhite, nullptr);
}

// Undoes just what the two flags record and clears them, so a window closed while still asking
// releases nothing and a second call has no effect.
void Finish(SkinWindow* w) {
  if (w->UsingSockets) WinsockRelease(WU_SKIN_DOWNLOAD);
  w->UsingSockets = 0;
  if (w->SwitchedToWindow) GoToFullScreen(DisplayModeIndex);
  w->SwitchedToWindow = 0;
}

void YesPressed(Page* page, int, int) {
  SkinWindow* w = static_cast<SkinWindow*>(page);
  // A press that arrives after the state has moved on is ignored, so the skins are queued once.
  if (w->State != ASKING) return;
  // The flag is set only when this press made the switch; a player who was already windowed stays
  // windowed on close.
  if (Config.windowedLink && !ScreenWindowed && GoToWindow()) w->SwitchedToWindow = 1;
  w->State = STARTING;
}

void NoPressed(Page* page, int, int) { page->Close(); }

// Queues every missing skin: "<car code>_<skin name>".
void RequestMissingSkins() {
  // Forced on just for the queueing; the player's own choice is put back after the loop.
  int saved = Config.autoGetSkins;
  Config.autoGetSkins = 1;
  for (int i = 0; i < MissingSkinCount; ++i) {
    // One byte longer than an entry and zeroed, so an entry that fills all its bytes still ends in
    // a zero.
    char name[MISSING_SKIN_BYTES + 1] = {};
    memcpy(name, MissingSkins[i], MISSING_SKIN_BYTES);
    // Five characters are the least that leave a skin name: "ABC_red" is split in place into "ABC"
    // and "red", while "ABC_" is skipped.
    if (strlen(name) < 5 || name[3] != '_') continue;
    name[3] = 0;
    RequestSkinDownload(name, name + 4, 0);
  }
  Config.autoGetSkins = saved;
}

// Shows a failure and forgets a skin the server did not have.
void ShowResults() {
  char text[96];
  if (TakeSkinResultText(text, sizeof text)) AddMessage(text, &ColourPaleRed);
  TakeNotFoundSkin(nullptr);
}

void DrawAsking(SkinWindow* w) {
  int one = w->MissingCount == 1;
  ScreenTitle(Texts[TX_3G_RE_SK_DL], 0, 1.0f, 0);
  TextRow(Texts[one ? TX_3G_ONE_NOTF : TX_3G_SEV_NOTF], -0.4f);
  TextRow(Texts[one ? TX_3G_ONE_DOWN : TX_3G_SEV_DOWN], -0.3f);
  // Changes the setting directly; YesPressed reads it when the player accepts.
  ToggleRow(w, Texts[TX_3A_WINDOCON], -0.1f, &Config.windowedLink, 1, NoYes, nullptr, "con_wind");
  AddButton(w, -0.3f, 0.1f, -0.05f, 0.2f, 0, Texts[TX_3A_SMALL_NO], 0, 0, BT_TEXT_ARG, &InterfaceColours.ButtonRed,
            NoPressed);
  AddButton(w, 0.05f, 0.1f, 0.3f, 0.2f, 0, Texts[TX_3A_SMALLYES], 0, 0, BT_TEXT_ARG, &InterfaceColours.ButtonGreen,
            YesPressed);
  TextRow(Texts[TX_3A_SHF4TOGG], 0.4f);
}

}  // namespace

namespace screenstate {
Page* SkinWindowStep(Page* page) {
  SkinWindow* w = static_cast<SkinWindow*>(page);
  if (!w->IsOpen) {
    Finish(w);
    delete w;
    return nullptr;
  }
  // A child page is stepped first, and while it stays open this window neither draws nor changes
  // state.
  w->StepChild();
  if (w->Child) return w;
  switch (w->State) {
    case ASKING:
      if (!SkipDrawing) DrawAsking(w);
      break;
    case STARTING:
      // Without sockets the window just closes; UsingSockets is still 0, so Finish releases
      // nothing.
      if (!WinsockUse(WU_SKIN_DOWNLOAD)) {
        w->Close();
        break;
      }
      w->UsingSockets = 1;
      RequestMissingSkins();
      w->State = DOWNLOADING;
      break;
    case DOWNLOADING: {
      SysSleep(100);
      int queued = 0;
      SkinRequest current;
      if (SkinDownloadProgress(&current, &queued)) {
        int length = snprintf(w->Progress, sizeof w->Progress, Texts[TX_3G_DING_X_X], current.carCode,
                              current.skinName);
        // The counter is added only if the first part fitted. With 5 missing and 3 queued it reads
        // (3/5).
        if (length > 0 && length < (int)sizeof w->Progress)
          snprintf(w->Progress + length, sizeof w->Progress - (size_t)length, " (%d/%d)",
                   w->MissingCount - queued + 1, w->MissingCount);
      } else if (SkinWorkerRunning()) {
        // The worker is finishing: its result comes with the next frame.
      } else if (queued > 0) {
        // Reached only when no download is reported and the worker has stopped, so two never
        // overlap.
        StartNextSkinDownload();
      } else {
        // Takes the last download's result before closing, since no later step will look for it.
        ShowResults();
        w->Close();
        break;
      }
      ShowResults();
      if (!SkipDrawing) {
        ScreenTitle(Texts[TX_3G_RE_SK_DL], 0, 1.0f, 0);
        TextRow(w->Progress, -0.1f);
      }
      break;
    }
  }
  return w;
}
}  // namespace screenstate
using namespace screenstate;

namespace {

int SkinWindowInput(Page* page, int kind, void* data) {
  SkinWindow* w = static_cast<SkinWindow*>(page);
  if (kind == PAGE_EVENT_KEY && data) {
    int code = *(const int32_t*)data;
    // Escape, Q or X closes the window only while it asks; once Yes is pressed these keys do
    // nothing here.
    if (w->State == ASKING && (code == 27 || code == 'Q' || code == 'q' || code == 'X' || code == 'x')) {
      w->Close();
      return 1;
    }
    return 0;
  }
  return Page::DefaultKey(page, kind, data);
}

}  // namespace

Page* OpenSkinDownloadWindow(Page* owner) {
  if (MissingSkinCount <= 0) return nullptr;
  SkinWindow* w = new SkinWindow();
  w->Init(owner, SkinWindowStep, SkinWindowInput, "multi", 0);
  w->State = ASKING;
  // Kept as the total for the progress counter, while the queue shrinks.
  w->MissingCount = MissingSkinCount;
  w->UsingSockets = 0;
  w->SwitchedToWindow = 0;
  w->Progress[0] = 0;
  SetInputFocus(w);
  return w;
}

