// The race view's keys: three stages, each ending the handling of a key it
// takes. Stage 1 holds in every mode; stage 2 in the intro and multiplayer
// replays, or in a replay opened from the menus; stage 3 in the race.
#include "race/racekeys.h"

#include <cstdio>
#include <cstring>

#include "audio/music.h"
#include "audio/sound.h"
#include "core/app.h"
#include "core/config.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/texts.h"
#include "core/window.h"
#include "race/layouteditor.h"
#include "scene/cardraw.h"
#include "core/colours.h"
#include "graphics/madetextures.h"
#include "input/controlstate.h"
#include "net/packetbundle.h"
#include "net/positions.h"
#include "net/raceactions.h"
#include "net/session.h"
#include "net/votes.h"
#include "state/gamestate.h"
#include "race/mpreplay.h"
#include "race/nameentries.h"
#include "race/pitpanels.h"
#include "race/racecontrol.h"
#include "race/racescene.h"
#include "race/raceservices.h"
#include "state/racesession.h"
#include "race/raceview.h"
#include "ui/buttons.h"
#include "ui/pages.h"
#include "ui/popups.h"
#include "vehicle/car.h"

namespace {

constexpr int SAMPLE_INVALID = 14;
constexpr int REPLAY_NAME_LENGTH = 28;

void PlayInvalid() { PlaySample(SAMPLE_INVALID, 0.5f, 0.5f); }

void SendFourBytes(int a, int b) {
  uint8_t packet[4] = {(uint8_t)a, (uint8_t)b, 0, 0};
  SendGamePacket(packet, 4);
}

void SendRaceControl(int subCode) { SendFourBytes(17, subCode); }

int NetworkSession() { return MultiplayerActive || MultiplayerReplayPlaying; }

// T opens the line empty, "/" with the slash. A host page that takes raw keys
// got the key-down, and the key's character follows it into the line: the
// line drops it. A typed "/" has no character after it.
void OpenChat(RaceView* view, int key) {
  const char* initial = key == 'T' ? nullptr : "/";
  if (view->HostPage) {
    AskTextLine(view->HostPage, initial);
    if (view->HostPage->WantsRawKeys && key != '/') DropOpeningChar(initial ? '/' : 't');
  }
  view->ChatOpen = 1;
}

void EndIntroOrReplay(RaceView* view) {
  SessionType = 0;
  view->Running = 0;
}

void EscapeMenu(RaceView* view, int kind) {
  Page* host = view->HostPage;
  Page* menu = OpenNamedPage("escape", host, kind);
  if (host && menu) host->SetChild(menu);
}

// The local human's driver slot, or null.
DriverSlot* OwnSlot() {
  RaceSession* session = CurrentRaceSession;
  if (!session) return nullptr;
  int index = session->FindLocalHumanSlotIndex();
  return index >= 0 ? &session->slots[index] : nullptr;
}

void MirrorMode() {
  static const int WORDS[3] = {TX_3A_SMALLOFF, TX_3A_SMALREAL, TX_3A_SMALVRTL};
  Config.mirrorMode = (Config.mirrorMode + 1) % 3;
  if (Config.mirrorMode < 0) Config.mirrorMode = 0;
  char line[64];
  snprintf(line, sizeof line, "%s %s", Texts[TX_3A_OPTMIRRO], Texts[WORDS[Config.mirrorMode]]);
  AddMessage(line, &ColourPaleYellow);
  ClearMirrorToBlack();
}

void ShowNamesMode() {
  static const int WORDS[3] = {TX_3A_NAMESOFF, TX_3A_CONNLIST, TX_3A_NAMESOVR};
  int modes = DedicatedRunMode() ? 2 : 3;
  Config.showNames = (Config.showNames + 1) % modes;
  if (Config.showNames < 0) Config.showNames = 0;
  AddMessage(Texts[WORDS[Config.showNames]], &ColourPaleYellow);
}

// Stage 1: 1 when the key was handled; *invalid marks a key that plays the
// invalid sample once the other stages passed it on.
int StageOne(RaceView* view, int key, int* invalid) {
  switch (key) {
    case RACE_KEY_TAB:
      CycleViewedCar(view, ShiftHeld ? 1 : 0);
      return 1;
    case '1':
      if (MultiplayerActive) {
        if (!MultiplayerReplayPlaying) JoinKickBanVote();
      } else if (!LessonState) {
        InstantReplay();
      }
      return 1;
    case 'F':
      if (ShiftHeld) ShowInterface = !ShowInterface;
      else CarOverlayMode = !CarOverlayMode;
      return 1;
    case 'H':
      if (ShiftHeld) return 0;
      InterfaceHidden = !InterfaceHidden;
      return 1;
    case 'L':
      if (!ShiftHeld || RunMode != RUN_NORMAL) return 0;
      view->SuspensionView = !view->SuspensionView;
      return 1;
    case 'M':
      if (!ShiftHeld) return 0;
      MirrorMode();
      return 1;
    case 'N':
      if (ShiftHeld) ToggleSound();
      else ShowNamesMode();
      return 1;
    case 'P':
      if (ShiftHeld) {
        *invalid = 1;
        return 0;
      }
      if (CtrlHeld) return 1;
      if (MultiplayerReplayPlaying) {
        GamePaused = !GamePaused;
        LayoutEditor::OnPauseToggled();
      } else if (!NetworkSession()) {
        SendRaceControl(4);
      }
      return 1;
    case 'V':
      StepViewType(view, ShiftHeld);
      return 1;
    case KEY_F1_CODE:
      SelectInCarView();
      return 1;
    case KEY_F1_CODE + 1:
    case KEY_F1_CODE + 2: {
      int faster = key == KEY_F1_CODE + 2;
      if (MultiplayerReplayPlaying) faster ? FasterReplay() : SlowerReplay();
      else if (!NetworkSession()) SendRaceControl(faster ? 6 : 5);
      return 1;
    }
    case 'U':
      if (ShiftHeld && !view->IntroMode && !LessonState) {
        OpenLayoutEditor();
        return 1;
      }
      *invalid = 1;
      return 0;
    default:
      return 0;
  }
}

// Stage 2 of the intro and of multiplayer replay playback: every key ends
// here, unused keys silently.
void StageTwoIntro(RaceView* view, int key) {
  switch (key) {
    case 'X':
      if (ShiftHeld) LeaveRaceView();
      break;
    case 'T':
      OpenChat(view, 'T');
      break;
    case RACE_KEY_SLASH:
    case '/':
      OpenChat(view, key);
      break;
    case RACE_KEY_SPACE:
      if (view->IntroMode) EndIntroOrReplay(view);
      break;
    case RACE_KEY_ESCAPE:
      EndIntroOrReplay(view);
      break;
    default:
      break;
  }
}

// Stage 2 of a replay opened from the menus.
void StageTwoMenuReplay(RaceView* view, int key) {
  switch (key) {
    case RACE_KEY_ESCAPE:
      EscapeMenu(view, 2);
      break;
    case 'T':
      OpenChat(view, 'T');
      break;
    case RACE_KEY_SLASH:
    case '/':
      OpenChat(view, key);
      break;
    case 'X':
      if (ShiftHeld) LeaveRaceView();
      break;
    default:
      break;
  }
}

void SaveReplayKey(RaceView* view) {
  Page* host = view->HostPage;
  // The name line opens empty: after the key-down a raw host page got, the
  // key's character follows into the line.
  auto askName = [host](TextEntryCallback done, int title) {
    ShowTextEntryBox(host, done, Texts[title], REPLAY_NAME_LENGTH, 0, nullptr, 0, 0);
    if (host->WantsRawKeys) DropOpeningChar('2');
  };
  if (MultiplayerActive) {
    if (MprRecording && host) askName(MprNameEntered, TX_3A_NAMEMPRS);
    else AddMessage(Texts[TX_3A_REPLNOTR], &ColourPaleYellow);
    return;
  }
  if (LessonState) return;
  if (!SpReplayRecording) {
    AddMessage(Texts[TX_3A_REPLNOTR], &ColourPaleYellow);
  } else if (view->StepCount > 400 && host) {
    askName(SprNameEntered, TX_3A_NAMESPRS);
  }
}

// R, Q and X: a vote of the local player, when the host or a local driver
// may ask for one.
void VoteKey(void (*vote)()) {
  if (!(MultiplayerActive && MultiplayerHostFlag) && !OwnSlot()) {
    AddMessage(Texts[TX_3A_NOVTNOLO], &ColourPaleYellow);
    return;
  }
  vote();
}

void EscapeKey(RaceView* view) {
  if (AutoJoinRequest) {
    AutoJoinRequest = 0;
    AddMessage(Texts[TX_3A_CANCAUJO], &ColourPaleYellow);
    return;
  }
  if (MultiplayerActive && MultiplayerHostFlag) {
    if (!NoVoteActionPending()) SendRaceControl(8);
    else if (!CancelKickBanVote()) EscapeMenu(view, 0);
    return;
  }
  if (LessonState) EndLessonRace();
  else EscapeMenu(view, view->ReplayPlaying ? 1 : 0);
}

void SpectateKey(RaceView* view) {
  if (view->ReplayPlaying) {
    ShowMessageBox(view->HostPage, Texts[TX_3A_NOCHSETR]);
    return;
  }
  DriverSlot* slot = OwnSlot();
  if (SessionBusy && slot) {
    RefuseWhileConnecting(Texts[TX_3A_SEL_PITS], -1);
    return;
  }
  if (!slot) return;
  StopSpReplayRecording();
  if (memcmp(slot->info.plate, LocalPlayer.plate, sizeof LocalPlayer.plate) != 0) SendRaceControl(7);
  else SendFourBytes(18, 0);
}

void ForceStrength(float change) {
  float v = Config.ffStrength + change;
  Config.ffStrength = v < 0.0f ? 0.0f : v > 200.0f ? 200.0f : v;
  char line[32];
  snprintf(line, sizeof line, Texts[TX_3A_FRCVALPC], Config.ffStrength);
  AddMessage(line, &ColourPaleYellow);
}

// Stage 3, the race. 1 when the key was used; 0 makes it invalid.
int StageThree(RaceView* view, int key) {
  Page* host = view->HostPage;
  switch (key) {
    case RACE_KEY_ESCAPE:
      EscapeKey(view);
      return 1;
    case RACE_KEY_ENTER:
    case KEY_UP:
    case KEY_DOWN:
    case KEY_RIGHT:
    case KEY_LEFT:
      if (view->ViewedCar && view->ViewedCar == view->OwnCar && !view->ReplayPlaying) {
        if (InfoPanel == 3) LiveSettingsKey(view->OwnCar, key);
        else if (InfoPanel == 4) PitInstructionsKey(view->OwnCar, key);
      }
      return 1;
    case 'C':
      if (!ShiftHeld) return 0;
      AddMessage(Texts[TX_3A_REINICNT], &ColourPaleOrange);
      StartControllers();
      return 1;
    case 'W':
      if (!ShiftHeld) return 0;
      ReopenSoundOutput();
      AddMessage(Texts[TX_3A_REINISND], &ColourPaleOrange);
      FreeSoundSamples();
      LoadSoundSamples();
      return 1;
    case RACE_KEY_MINUS:
    case '-':
    case '_':
      if (ActionAllowed()) {
        int wanted = key == '_' || (key == RACE_KEY_MINUS && ShiftHeld) ? 2 : 1;
        MessageFilter = MessageFilter == wanted ? 0 : wanted;
        SendFourBytes(64, MessageFilter);
        CompleteSend();
      }
      return 1;
    case '7':
    case '8':
    case '9':
    case '0':
      view->PendingControls.words[13] = (uint16_t)(key == '7' ? 2 : key == '8' ? 3 : key == '9' ? 4 : 1);
      return 1;
    case 'I':
      view->PendingControls.words[5] = 1;
      return 1;
    case '2':
      SaveReplayKey(view);
      return 1;
    case 'O':
      if (!ShiftHeld || LessonState) return 0;
      if (host) host->SetChild(OpenNamedPage("options", host));
      return 1;
    case 'G': {
      if (!ShiftHeld) return 0;
      Car* own = view->OwnCar;
      if (own && !view->ReplayPlaying) {
        char line[64];
        snprintf(line, sizeof line, Texts[TX_3A_SHGAUTOS], Texts[own->autoGears ? TX_3A_ON_BUTTN : TX_3A_OFF_BUTT]);
        AddMessage(line, &ColourGreen);
        view->PendingControls.words[8] = 1;
      }
      return 1;
    }
    case RACE_KEY_COMMA:
    case ',':
      ForceStrength(-5.0f);
      return 1;
    case RACE_KEY_PERIOD:
    case '.':
      ForceStrength(5.0f);
      return 1;
    case 'T':
      if (LessonState) return 1;
      if (CtrlHeld) RequestTcpPositions();
      else if (!MultiplayerReplayPlaying && GameState != GAME_REPLAY) OpenChat(view, 'T');
      return 1;
    case RACE_KEY_SLASH:
    case '/':
      if (!LessonState) OpenChat(view, key);
      return 1;
    case 'K':
      if (!ShiftHeld) return 0;
      StopMusic();
      return 1;
    case 'S':
      if (!ShiftHeld) return 0;
      if (!LessonState) SpectateKey(view);
      return 1;
    case 'H': {
      // Only Shift+H comes this far.
      PlayerProfile.hornType = (PlayerProfile.hornType + 1) % 5;
      if (PlayerProfile.hornType < 0) PlayerProfile.hornType = 0;
      char line[32];
      snprintf(line, sizeof line, Texts[TX_3A_HRNTYPEV], PlayerProfile.hornType + 1);
      AddMessage(line, &ColourLightGrey);
      return 1;
    }
    case 'R':
    case 'Q':
      if (!ShiftHeld) return 0;
      if (!LessonState) VoteKey(key == 'R' ? VoteRestart : VoteQualify);
      return 1;
    case KEY_HOME:
      if (view->OwnCar) RaceView::SetViewedCar(view, view->OwnCar);
      return 1;
    case 'X':
      if (!ShiftHeld) return 0;
      if (LessonState) {
        EndLessonRace();
      } else {
        if (GamePaused) SendRaceControl(4);
        VoteKey(VoteEndRace);
      }
      return 1;
    default:
      return 0;
  }
}

int MouseEvent(RaceView* view, const MouseStateRecord* mouse) {
  Page* host = view->HostPage;
  if (host && HandleControlEvent(host, mouse)) return 1;
  if ((mouse->press & 3) == 2 && Config.steerLook >= 2) {
    CentreMouse();
    return 1;
  }
  return 0;
}

}  // namespace

void ToggleSound() {
  if (SoundPaused) StartSoundOutput();
  else PauseSoundOutput();
  char line[64];
  snprintf(line, sizeof line, Texts[TX_3A_SHNSOUND], SoundPaused ? Texts[TX_3A_OFF_BUTT] : Texts[TX_3A_ON_BUTTN]);
  AddMessage(line, &ColourGreen);
}

int RaceView::Key(RaceView* view, int kind, void* data) {
  if (!view || !data) return 0;
  if (kind == PAGE_EVENT_MOUSE) return MouseEvent(view, static_cast<const MouseStateRecord*>(data));
  if (kind != PAGE_EVENT_KEY) return 0;
  int key = *static_cast<const int32_t*>(data);
  // Typed letters match their keys; a page that takes raw keys gets
  // virtual-key codes, where 97-122 are the keypad and F-keys, not letters.
  if (key >= 'a' && key <= 'z' && !(view->HostPage && view->HostPage->WantsRawKeys)) key -= 'a' - 'A';

  int invalid = 0;
  if (StageOne(view, key, &invalid)) return 1;

  if (view->IntroMode || MultiplayerReplayPlaying) {
    // Keys stage one passed on as invalid make no sound here: the intro
    // and replays take no commands.
    StageTwoIntro(view, key);
    return 1;
  }
  if (view->MenuReplayMode) {
    StageTwoMenuReplay(view, key);
    return 1;
  }

  // A key that drives the car is no command without Shift.
  if (!ShiftHeld && ControlOfKey(key) >= 0) return 1;
  if (!StageThree(view, key)) invalid = 1;
  if (invalid) PlayInvalid();
  return 1;
}
