#include "screens/entry.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "audio/music.h"
#include "core/app.h"
#include "core/colourtext.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/remotename.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "net/insim.h"
#include "net/mpframe.h"
#include "net/session.h"
#include "net/skindownload.h"
#include "net/transport.h"
#include "state/gamestate.h"
#include "race/mpreplay.h"
#include "state/racesettings.h"
#include "race/raceview.h"
#include "race/spr.h"
#include "screens/credits.h"
#include "screens/intro.h"
#include "screens/escapemenu.h"
#include "screens/multiplayermenu.h"
#include "screens/options.h"
#include "state/gamestate.h"
#include "screens/setupscreen.h"
#include "screens/skinwindow.h"
#include "screens/training.h"
#include "ui/buttons.h"
#include "ui/fileselector.h"
#include "ui/helptext.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/popups.h"
#include "net/sessionhelpers.h"
#include "world/world.h"

EntryScreen* CurrentEntryScreen = nullptr;

namespace {

// "Editor Options": the replay list last shown (list 2 when set).
constexpr int REPLAY_LIST_BIT = 0x200;
constexpr int ESCAPE_KEY = 27;
constexpr int SLASH_KEY = 191;
constexpr float ROW_Y[6] = {-0.06f, 0.08f, 0.22f, 0.36f, 0.50f, 0.64f};

bool WantsMultiplayerMenu() { return StartAction == START_HOST || StartAction == START_JOIN; }
bool DedicatedHost() { return RunMode == RUN_HOST_WINDOW || RunMode == RUN_HOST_INVISIBLE; }

void ExitAnswered(Page* page, intptr_t, intptr_t) { EntryMenuButton(page, 0, 7); }

void SetReplay(Page* page, const char* name, int kind) {
  EntryScreen* e = (EntryScreen*)page;
  e->ReplayState = ENTRY_REPLAY_OPEN;
  e->ReplayKind = kind;
  e->ReplayFromList = 0;
  snprintf(e->ReplayName, sizeof e->ReplayName, "%s", name ? name : "");
}

// The replay state machine (states 1 to 4). A child that is up when the
// replay would go on (the exit question, asked by Escape or the exit button
// while the track loads) is answered first.
void StepReplay(EntryScreen* e) {
  switch (e->ReplayState) {
    case ENTRY_REPLAY_OPEN: {
      if (e->Child) return;
      if (e->ReplayKind == 1) MprOpen(e, e->ReplayName);
      else SprOpen(e, e->ReplayName, 1);
      if (e->Child) {
        e->ReplayState = ENTRY_REPLAY_IDLE;
        return;
      }
      e->ReplayState = ENTRY_REPLAY_LOADING;
      if (CurrentWorld && CurrentWorld->LoaderBusy()) {
        // This frame already shows the loader's step.
        snprintf(e->LoadingText, sizeof e->LoadingText, "%s", CurrentWorld->statusText);
        return;
      }
    }
      [[fallthrough]];
    case ENTRY_REPLAY_LOADING: {
      // The replay waits for the track's meshes as well: the world draws
      // nothing while they are rebuilt, and a replay started meanwhile shows
      // its cars over an empty sky.
      if (CurrentWorld && CurrentWorld->LoaderBusy()) {
        CurrentWorld->LoadStep();
        if (CurrentWorld->refused) {
          // The track was refused (its message is shown): no replay on it.
          DropRefusedWorld();
          if (e->ReplayKind == 1) MprStop();
          else SprStop();
          e->ReplayState = ENTRY_REPLAY_IDLE;
          return;
        }
        snprintf(e->LoadingText, sizeof e->LoadingText, "%s", CurrentWorld ? CurrentWorld->statusText : "");
        if (CurrentWorld && CurrentWorld->LoaderBusy()) return;
      }
      if (e->Child) return;
      int ok = e->ReplayKind == 1 ? MprReadStart(e) : SprReadRest(e);
      if (e->Child || !ok) {
        // A replay that cannot play leaves the menu as it was.
        e->ReplayState = ENTRY_REPLAY_IDLE;
        return;
      }
      // Skins the replay misses may be fetched first.
      e->SetChild(OpenSkinDownloadWindow(e));
      e->ReplayState = e->Child ? ENTRY_REPLAY_SKINS : ENTRY_REPLAY_READY;
      return;
    }
    case ENTRY_REPLAY_SKINS:
      if (!e->Child) e->ReplayState = ENTRY_REPLAY_READY;
      return;
    case ENTRY_REPLAY_READY:
      if (e->Child) return;
      e->ReplayState = ENTRY_REPLAY_IDLE;
      e->ReplayStartMs = TotalTimeMs;
      if (e->ReplayKind == 1) {
        MessageFilter = Config.mprMessageBlock;
        GameState = 2;
      } else {
        SessionType = RaceQualifyMinutes != 0 ? 2 : 1;
        GameState = 3;
      }
      // A multiplayer replay recorded from a join in progress starts at its
      // stored race clock, its cars in the states the host gave them.
      CreateRaceView(e, RACE_VIEW_MENU_REPLAY, e->ReplayKind == 1 ? (MprPlayback.startFlag ? 1 : 0) : 0);
      e->RaceViewFlag = 1;
      return;
    default:
      return;
  }
}

void DrawMenu(EntryScreen* e) {
  CurrentRowLayout = &RowLayouts[1];
  DrawLogoScreen(0xFFFFFFFFu, e->ReplayState == ENTRY_REPLAY_LOADING ? 3 : 4);
  if (e->ReplayState == ENTRY_REPLAY_LOADING) {
    AddButton(nullptr, -0.65f, 0.85f, -0.65f, 0.95f, 0, e->LoadingText, 0, 0, BT_LABEL, &InterfaceColours.TitleGrey,
              nullptr);
  } else {
    AddButton(nullptr, -0.85f, -0.06f, -0.1f, 0.34f, 0, "", 0, 0, BT_TEXT, &InterfaceColours.TextUnselected,
              nullptr);
    snprintf(e->PlayerLine, sizeof e->PlayerLine, "%s : %s", Texts[TX_3A_PLAYRBTN],
             PrefixCodePage(LocalPlayer.name));
    AddButton(nullptr, -0.83f, -0.04f, -0.12f, 0.02f, 0, e->PlayerLine, 0, 0, BT_LABEL,
              &InterfaceColours.TextUnselected, nullptr);
    CreditCountText(e->CreditsLine, PlayerProfile.credits);
    AddButton(nullptr, -0.83f, 0.08f, -0.12f, 0.14f, 0, e->CreditsLine, 0, 0, BT_LABEL,
              &InterfaceColours.TextUnselected, nullptr);
    e->MultiplayerRowY = ROW_Y[1];
    LabelRow(e, Texts[TX_3G_TR_SELCT], ROW_Y[0], 5, EntryMenuButton);
    LabelRow(e, Texts[TX_3A_MPSELECT], ROW_Y[1], 2, EntryMenuButton);
    LabelRow(e, Texts[TX_3A_SPSELECT], ROW_Y[2], 1, EntryMenuButton);
    LabelRow(e, Texts[TX_3A_HLSELECT], ROW_Y[3], 6, EntryMenuButton);
    LabelRow(e, Texts[TX_3G_REPL_SEL], ROW_Y[4], 4, EntryMenuButton);
    LabelRow(e, Texts[TX_3A_OPSELECT], ROW_Y[5], 3, EntryMenuButton);
    CurrentRowLayout = &RowLayouts[2];
    LabelRowSelected(e, Texts[TX_3G_ABOUT_K2], 0.64f, 8, EntryMenuButton);
  }
  BackButton(e, 0, EntryMenuButton, Texts[TX_3A_EXIT_BTN]);
}

}  // namespace

Page* OpenEntryScreen(Page* owner) {
  EntryScreen* e = new EntryScreen();
  CurrentEntryScreen = e;
  e->Init(owner, EntryScreenStep, EntryScreenInput, "entry", 1);
  e->MultiplayerRowY = ROW_Y[1];
  Config.firstTime = 0;
  if (!LocalPlayer.name[0]) snprintf(LocalPlayer.name, sizeof LocalPlayer.name, "unnamed");
  SetAllowedCars(0x3FFFF, ActiveHostFlags);
  SetInputFocus(e);
  if (WantsMultiplayerMenu()) e->SetChild(OpenMultiplayerMenu(e, -0.06f));
  return e;
}

int EntryScreenIdle() { return CurrentEntryScreen && !CurrentEntryScreen->Child && !CurrentRaceView ? 1 : 0; }

void RequestReplay(const char* name, int kind) {
  // Typed lines come from InSim and the master server too: a name is a
  // plain file name or nothing.
  if (!name || !IsSafeRemoteName(name)) return;
  if (!EntryScreenIdle() || CurrentEntryScreen->ReplayState != ENTRY_REPLAY_IDLE) return;
  SetReplay(CurrentEntryScreen, name, kind ? 1 : 0);
}

void OpenSinglePlayerFromEntry() {
  if (!EntryScreenIdle() || CurrentEntryScreen->ReplayState != ENTRY_REPLAY_IDLE) return;
  CurrentEntryScreen->SetChild(OpenSetupScreen(CurrentEntryScreen));
}

void SprChosen(Page* page, const char* name, int) {
  SetReplay(page, name, 0);
  ((EntryScreen*)page)->ReplayFromList = 1;
}
void MprChosen(Page* page, const char* name, int) {
  SetReplay(page, name, 1);
  ((EntryScreen*)page)->ReplayFromList = 1;
}

void EntryMenuButton(Page* page, int, int value) {
  SlotLimit = 12;
  switch (value) {
    case 0:
      ShowYesNoBox(page, ExitAnswered, Texts[TX_3A_EXITPROG], nullptr, 0, 0);
      break;
    case 1:
      page->SetChild(OpenSetupScreen(page));
      break;
    case 2:
      page->SetChild(OpenMultiplayerMenu(page, ((EntryScreen*)page)->MultiplayerRowY));
      break;
    case 3:
      Config.options = 4;
      page->SetChild(OpenOptions(page));
      break;
    case 4:
      page->SetChild(OpenFileSelector(page, SprChosen, "data\\spr\\*.spr", Texts[TX_3A_TIT_SPRS], 63, nullptr,
                                      MprChosen, "data\\mpr\\*.mpr", Texts[TX_3A_TIT_MPRS], 1,
                                      &Config.editorOptions, REPLAY_LIST_BIT));
      break;
    case 5:
      page->SetChild(OpenTrainingScreen(page));
      break;
    case 6:
      HotLapMode = 1;
      page->SetChild(OpenSetupScreen(page));
      break;
    case 7:
      page->Close();
      break;
    case 8:
      page->SetChild(OpenHelpText(page, Texts[TX_3G_ABOUT_K2], "about_k2", 0));
      break;
    default:
      break;
  }
}

Page* EntryScreenStep(Page* page) {
  EntryScreen* e = (EntryScreen*)page;
  // 1. Closed: the program ends, through the credits unless a dedicated host.
  if (!e->IsOpen) {
    if (CurrentEntryScreen == e) CurrentEntryScreen = nullptr;
    delete CurrentWorld;
    CurrentWorld = nullptr;
    Page* owner = e->Owner;
    delete e;
    if (DedicatedHost()) return nullptr;
    return OpenCreditsScreen(owner);
  }
  // 2. A host or join from the command line: the multiplayer menu, until it
  // takes the request.
  if (WantsMultiplayerMenu() && !e->Child) e->SetChild(OpenMultiplayerMenu(e, -0.06f));
  // 3.
  if (InSimEnabled) InSimUpdate();
  // 4. The child, whatever the replay's state: a replay waits for the skin
  // window it opened, or for the exit question, and both must be answerable.
  e->StepChild();
  // 5. The session's end.
  if (!e->Child) {
    switch (SessionEndCode) {
      case 2:
        AddMessage("Host will restart in 3 seconds", &ColourPaleCyan, -1);
        SessionEndCode = 3;
        e->RestartTime = TotalTimeMs + 3000;
        return e;
      case 3:
        if ((int32_t)(TotalTimeMs - e->RestartTime) < 0) return e;
        StartAction = START_HOST;
        e->SetChild(OpenMultiplayerMenu(e, e->MultiplayerRowY));
        SessionEndCode = 0;
        break;
      case 1:
        if (DedicatedHost()) {
          e->Close();
          return e;
        }
        SessionEndCode = 0;
        break;
      default:
        break;
    }
  }
  // 6.
  StepReplay(e);
  // 7.
  if (!e->Child && !CurrentRaceView && !SkipDrawing) DrawMenu(e);
  // 8.
  UpdateMusicPlayer();
  // 9. A replay in a race view hosted here.
  if (e->RaceViewFlag) {
    StepWorldLoader();
    if (CurrentRaceView) RaceView::Step(CurrentRaceView);
    if (!CurrentRaceView) {
      if (CurrentWorld) CurrentWorld->RemoveLayoutObjects();
      e->RaceViewFlag = 0;
      // A replay watched from the list ends back in the list, for the next.
      if (e->ReplayFromList && e->IsOpen && !e->Child) EntryMenuButton(e, 0, 4);
      e->ReplayFromList = 0;
    }
  }
  return e;
}

int EntryScreenInput(Page* page, int kind, void* data) {
  if (CurrentRaceView) return RaceView::Key(CurrentRaceView, kind, data);
  if (kind == 2) return HandleControlEvent(page, (const MouseStateRecord*)data);
  if (kind != 1 || !data) return 0;
  int code = *(const int32_t*)data;
  switch (code) {
    case 'H':
      MessageHistoryShown = !MessageHistoryShown;
      return 1;
    case 'T':
      AskTextLine(page, nullptr);
      DropOpeningChar('t');
      return 1;
    case SLASH_KEY:
    case '/':
      AskTextLine(page, "/");
      if (code == SLASH_KEY) DropOpeningChar('/');
      return 1;
    case ESCAPE_KEY:
    case 'Q':
    case 'X':
      EntryMenuButton(page, 0, 0);
      return 1;
    default:
      return 0;
  }
}
