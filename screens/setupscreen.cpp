/*
 * Runs the setup screen from opening to close: it builds the page's buttons afresh on drawn
 * frames, keeps the lobby's network frames moving, and hands over to a race view when a race
 * starts. OpenSetupScreen creates the page and, outside multiplayer, a new session filled from the
 * saved race file or from defaults. SetupScreenStep then does the frame's work in a fixed order,
 * and SetupScreenInput turns keys and mouse events into actions. The page, CurrentRaceSession,
 * CurrentWorld and the Race* option globals are shared state, so options are copied between
 * session and globals at opening, race start and closing. CloseScreen saves and frees the session
 * and deletes the page.
 */
#include "screens/setupscreen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "audio/sound.h"
#include "core/app.h"
#include "core/cartables.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/profile.h"
#include "net/statusfile.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/frameclear.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "input/controllers.h"
#include "net/clocksync.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/hostwindow.h"
#include "net/masterlink.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/transport.h"
#include "net/positions.h"
#include "net/raceactions.h"
#include "net/votes.h"
#include "race/ainames.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "race/racekeys.h"
#include "race/raceview.h"
#include "race/trackchoice.h"
#include "screens/connectiongraph.h"
#include "screens/garage.h"
#include "screens/options.h"
#include "screens/setupactions.h"
#include "screens/setuppreview.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/popups.h"
#include "vehicle/carloader.h"
#include "world/layout.h"
#include "world/path.h"
#include "world/world.h"

// Null while no setup screen exists: OpenSetupScreen sets it and CloseScreen clears it before the
// page is deleted. The functions below that other code may call test it first.
SetupScreenPage* SetupScreen = nullptr;
// Read when the screen opens outside multiplayer and written when a screen opened that way closes.
const char* const RACE_CONFIG_PATH = "data\\misc\\cfg.rac";

namespace {

// Angles here are 16-bit with 65536 to the full turn. -85 degrees gives -15473 after truncation,
// which the cast wraps to 50063.
constexpr uint16_t LIGHT_OFFSET_ANGLE = (uint16_t)(-85 * 65536 / 360);
constexpr int GLYPH_LEFT = 0x8B, GLYPH_RIGHT = 0x9B;
// The cast is required in the braces: 0x8B is 139, which does not fit a signed char and would be
// rejected as a narrowing conversion.
const char LEFT_ARROW[2] = {(char)GLYPH_LEFT, 0};
const char RIGHT_ARROW[2] = {(char)GLYPH_RIGHT, 0};

// Levels outside the table are clamped, so -1 reads entry 0 and 7 reads entry 4.
const char* SkillName(int level) {
  static const int names[5] = {TX_3A_RSK_NOOB, TX_3A_RSK_LRNR, TX_3A_RSK_OKOK, TX_3A_RSK_QUIK, TX_3A_RSK_PROF};
  return Texts[names[level < 0 ? 0 : level > 4 ? 4 : level]];
}

// The mask keeps the index inside the four entries; a kind of 5 would read entry 1.
const char* KindName(int kind) {
  static const int names[4] = {TX_3A_PTP_LOCL, TX_3A_PTP_REMT, TX_3A_PTP_LCAI, TX_3A_PTP_RMAI};
  return Texts[names[kind & 3]];
}

int OwnReady() { return GameConnections[OwnConnectionIndex].lobbyReady != 0; }
int Single() { return !MultiplayerActive; }
// Bit 0x2 of ActiveHostFlags opens the race options and the track choice to guests; bit 0x1,
// tested in ConnectionColumn, opens kick and ban.
int GuestMayChooseOptions() { return Single() || MultiplayerHostFlag || (ActiveHostFlags & 0x2); }

// Passes neither a page nor a handler, so the text takes no clicks. A non-zero codepage0 sends the
// text through AddButtonCodepage0, as is done for player names.
void Label(float x1, float y1, float x2, float y2, const char* text, const Colour* colour, int type = BT_LABEL_RIGHT,
           int codepage0 = 0) {
  if (codepage0)
    AddButtonCodepage0(nullptr, x1, y1, x2, y2, 0, text, 0, 0, type, colour, nullptr);
  else
    AddButton(nullptr, x1, y1, x2, y2, 0, text, 0, 0, type, colour, nullptr);
}

// An index outside the connection list gives 0. The scan stops at MAX_PEERS even if IPClientCount
// is larger, which keeps it inside the table.
int ConnectionIsDirect(int index) {
  if (index < 0 || index >= ConnectionCount) return 0;
  for (int i = 0; i < IPClientCount && i < MAX_PEERS; ++i)
    if (IPClientTable[i].connIndex == index) return 1;
  return 0;
}

void TrackLines(SetupScreenPage* s) {
  const Colour* grey = &InterfaceColours.TitleGrey;
  World* world = CurrentWorld;
  if (!world) {
    Label(-1.0f, 0.68f, 0.625f, 0.76f, Texts[TX_3A_NOTR_BRK], grey);
    return;
  }
  // Lines are stacked from the bottom up, and a line that does not apply leaves no gap. With all
  // four shown, lighting is at 0.68, reversed at 0.60, configuration at 0.52 and the track name at
  // 0.44.
  float y = 0.68f;
  auto line = [&](const char* text) {
    Label(-1.0f, y, 0.625f, y + 0.08f, text, grey);
    y -= 0.08f;
  };
  if (world->lightSchemeCount > 1) {
    snprintf(s->lightingName, sizeof s->lightingName, "%s", world->LightSchemeName());
    line(s->lightingName);
  }
  if (world->reversed) {
    snprintf(s->reversedText, sizeof s->reversedText, "[%s]", Texts[TX_3A_REVERSED]);
    line(s->reversedText);
  }
  if (world->configCount > 0) {
    snprintf(s->configName, sizeof s->configName, "%s", world->ConfigName());
    line(s->configName);
  }
  snprintf(s->trackName, sizeof s->trackName, "%s", Config.mapName);
  line(s->trackName);
}

// Yields 0 or 1 rather than the masked bits, and 0 when there is no world or no current path.
int TrackPathHasFlag(int flag) {
  World* world = CurrentWorld;
  return world && world->currentPath && (world->currentPath->flags & flag);
}

// Chooses one of four layouts: a red reason why no race can start, the cancel button for a player
// who is ready, arrows for someone who may change the options, or plain values with a ready
// button.
void BottomRight(SetupScreenPage* s) {
  Page* page = s;
  World* world = CurrentWorld;
  RaceSession* session = CurrentRaceSession;
  const Colour* red = &InterfaceColours.ButtonRed;
  const char* reason = nullptr;
  // The first matching reason wins, and the order matters: the later tests use world and
  // session->slotCount only after the null cases have been taken.
  if (!world) reason = Texts[TX_3A_NO_TRACK];
  else if (world->IsLoading()) reason = world->statusText;
  else if (RunMode == RUN_NORMAL && (!session || session->slotCount == 0)) reason = Texts[TX_3A_NODRIVER];
  else if (RunMode == RUN_NORMAL && !SessionReadyFlag) reason = Texts[TX_3A_CARERROR];
  else if (SessionType) reason = Texts[TX_3A_RACEINPR];
  if (reason) {
    AddButton(nullptr, 0.4f, 0.83f, 1.0f, 1.0f, 0, reason, 0, 0, BT_BIG, red, nullptr);
    return;
  }
  QualifyText(s->qualifyText);
  RaceLengthText(s->raceLengthText);
  WindText(s->windText);
  // Qualifying is offered only for a race with laps, on a closed path, when the layout has no
  // start of its own.
  const int qualify = RaceLaps != 0 && TrackPathHasFlag(PATH_CLOSED) && !LayoutHasStart();
  const Colour* text = &InterfaceColours.TextUnselected;
  auto plainBoxes = [&]() {
    AddButton(nullptr, 0.4f, 0.83f, 0.6f, 0.89f, 0, s->raceLengthText, 0, 0, BT_TEXT, text, nullptr);
    AddButton(nullptr, 0.4f, 0.89f, 0.6f, 0.95f, 0, s->windText, 0, 0, BT_TEXT, text, nullptr);
    if (qualify) AddButton(nullptr, 0.15f, 0.89f, 0.35f, 0.95f, 0, s->qualifyText, 0, 0, BT_TEXT, text, nullptr);
  };
  // Once ready, the player sees the options without arrows, and the big button passes 0 to
  // SetReadyButton to withdraw; the go and ready buttons below pass 1.
  if (OwnReady()) {
    plainBoxes();
    AddButton(page, 0.65f, 0.83f, 1.0f, 1.0f, 0, Texts[TX_3A_CANCELBT], 0, 0, BT_BIG, red, SetReadyButton);
    return;
  }
  // One ready connection is enough to make the go or ready button blink.
  int anyReady = 0;
  for (int i = 0; i < ConnectionCount; ++i) anyReady |= GameConnections[i].lobbyReady;
  const Colour* go = anyReady ? &BlinkColourGreen : &InterfaceColours.ButtonGreen;
  // The left arrows pass 0 and the right arrows 1 to the same handler, which tells the directions
  // apart by that value.
  if (!HotLapMode && GuestMayChooseOptions()) {
    AddButton(page, 0.3f, 0.83f, 0.4f, 0.89f, 0, LEFT_ARROW, 0, 0, BT_TEXT, text, RaceLengthButton);
    AddButton(nullptr, 0.4f, 0.83f, 0.6f, 0.89f, 0, s->raceLengthText, 0, 0, BT_TEXT, text, nullptr);
    AddButton(page, 0.6f, 0.83f, 0.7f, 0.89f, 1, RIGHT_ARROW, 0, 0, BT_TEXT, text, RaceLengthButton);
    AddButton(page, 0.3f, 0.89f, 0.4f, 0.95f, 0, LEFT_ARROW, 0, 0, BT_TEXT, text, WindButton);
    AddButton(nullptr, 0.4f, 0.89f, 0.6f, 0.95f, 0, s->windText, 0, 0, BT_TEXT, text, nullptr);
    AddButton(page, 0.6f, 0.89f, 0.7f, 0.95f, 1, RIGHT_ARROW, 0, 0, BT_TEXT, text, WindButton);
    if (qualify) {
      AddButton(page, -0.15f, 0.89f, -0.05f, 0.95f, 0, LEFT_ARROW, 0, 0, BT_TEXT, text, QualifyButton);
      AddButton(nullptr, -0.05f, 0.89f, 0.15f, 0.95f, 0, s->qualifyText, 0, 0, BT_TEXT, text, nullptr);
      AddButton(page, 0.15f, 0.89f, 0.25f, 0.95f, 1, RIGHT_ARROW, 0, 0, BT_TEXT, text, QualifyButton);
    }
    // The go button needs a driver and a track configuration; without them the option arrows still
    // appear.
    if (session && session->slotCount > 0 && world->configCount > 0)
      AddButton(page, 0.75f, 0.83f, 1.0f, 1.0f, 1, Texts[TX_3A_CAPITLGO], 0, 0, BT_BIG, go, SetReadyButton);
    return;
  }
  // Reached in hot lap mode and by guests without the right to change options.
  plainBoxes();
  AddButton(page, 0.65f, 0.83f, 1.0f, 1.0f, 1, Texts[TX_3A_READYBTN], 0, 0, BT_BIG, go, SetReadyButton);
}

void DriverColumn(SetupScreenPage* s) {
  Page* page = s;
  RaceSession* session = CurrentRaceSession;
  const Colour* grey = &InterfaceColours.TitleGrey;
  const Colour* text = &InterfaceColours.TextUnselected;
  if (!HotLapMode) {
    Label(-0.95f, -0.72f, -0.45f, -0.66f, Texts[TX_3A_SKILLHDR], grey, BT_TEXT);
    AddButton(page, -0.95f, -0.66f, -0.89f, -0.60f, 0, LEFT_ARROW, 0, 0, BT_TEXT, text, SkillButton);
    AddButton(nullptr, -0.89f, -0.66f, -0.51f, -0.60f, 0, SkillName(Config.skillLevel), 0, 0, BT_TEXT, text, nullptr);
    AddButton(page, -0.51f, -0.66f, -0.45f, -0.60f, 1, RIGHT_ARROW, 0, 0, BT_TEXT, text, SkillButton);
  }
  if (RunMode == RUN_NORMAL && !TrackChangeRunning && session) {
    const int local = session->localSlot;
    // True when the local slot is out of range or is not a local human, and no session is running.
    // The range test comes first because localSlot may be negative or past the last slot.
    const int canJoin =
        !(local >= 0 && local < session->slotCount && session->slots[local].info.kind == PLAYER_LOCAL_HUMAN) &&
        SessionType == 0;
    const int aiAllowed = !HotLapMode && TrackPathHasFlag(PATH_TIMING);
    if (canJoin || aiAllowed) {
      Label(-0.95f, -0.54f, -0.45f, -0.48f, Texts[TX_3A_RACE_HDR], grey, BT_TEXT);
      // The buttons share a running y, so the join button moves up into the first place when no AI
      // driver may be added.
      float y = -0.48f;
      if (aiAllowed) {
        AddButton(page, -0.95f, y, -0.45f, y + 0.06f, 1, Texts[TX_3A_ADDAIDRV], 0, 0, BT_TEXT, text, AddAiButton);
        y += 0.06f;
      }
      if (canJoin) {
        // A local human elsewhere in the list means the button swaps places and passes 1; with
        // none it joins and passes 0.
        if (session->HasLocalHuman())
          AddButton(page, -0.95f, y, -0.45f, y + 0.06f, 1, Texts[TX_3A_SWAP_POS], 0, 0, BT_TEXT,
                    &InterfaceColours.BigText, JoinOrSwap);
        else
          AddButton(page, -0.95f, y, -0.45f, y + 0.06f, 0, Texts[TX_3A_JOINRACE], 0, 0, BT_TEXT, &BlinkColourGreen,
                    JoinOrSwap);
      }
    }
  }
  Label(-0.95f, -0.30f, -0.45f, -0.24f, Texts[TX_3A_STARTHDR], grey, BT_TEXT);
  if (!session) return;
  const int count = session->slotCount;
  // Rows shrink so that the list never exceeds the height of 16 rows, 16 * 0.06 = 0.96. With 24
  // drivers a row is 0.04 high and the list still ends at 0.72.
  const float h = count > 16 ? 0.96f / (float)count : 0.06f;
  for (int i = 0; i < count && i < MAX_DRIVER_SLOTS; ++i) {
    const DriverSlot& slot = session->slots[i];
    const float y = -0.24f + h * (float)i;
    const Colour* c = i == session->localSlot ? &InterfaceColours.TextSelected : text;
    // The three parts of a row carry the slot index as their value: the dash removes the driver,
    // the kind and the name choose the slot.
    AddButton(page, -0.95f, y, -0.9f, y + h, i, "-", 0, 0, BT_TEXT, c, RemovePlayerButton);
    AddButton(page, -0.9f, y, -0.75f, y + h, i, KindName(slot.info.kind), 0, 0, BT_TEXT, c, ChooseLocalSlotButton);
    AddButtonCodepage0(page, -0.75f, y, -0.45f, y + h, i, slot.info.name, 0, 0, BT_TEXT, c, ChooseLocalSlotButton);
  }
}

void ConnectionColumn(SetupScreenPage* s) {
  Page* page = s;
  const int admin = MultiplayerHostFlag || (ActiveHostFlags & 0x1);
  // An administrator's list is wider: the strip from -0.1 to 0.1 holds kick and ban, and the state
  // box moves to 0.1 to 0.3.
  const float r = admin ? 0.3f : 0.1f;
  const Colour* text = &InterfaceColours.TextUnselected;
  const Colour* unavailable = &InterfaceColours.TextUnavailable;
  Label(-0.4f, -0.30f, r, -0.24f, Texts[TX_3A_CONNECTS], &InterfaceColours.TitleGrey, BT_TEXT);
  const float h = ConnectionCount > 16 ? 0.96f / (float)ConnectionCount : 0.06f;
  // Holding Ctrl and Shift together shows user names in place of player names.
  const int userNames = CtrlHeld && ShiftHeld;
  for (int i = 0; i < ConnectionCount; ++i) {
    const GameConnection& conn = GameConnections[i];
    const float y = -0.24f + h * (float)i;
    const int own = i == OwnConnectionIndex;
    // Static storage keeps the text alive after this function returns. Each row has its own buffer
    // of 24 characters and the terminator.
    static char names[MAX_CONNECTIONS][25];
    snprintf(names[i], sizeof names[i], "%.24s", userNames ? conn.userName : conn.name);
    // The player's own row gets no page, so it cannot be clicked like the others.
    AddButtonCodepage0(own ? nullptr : page, -0.4f, y, -0.1f, y + h, i, names[i], 0, 0, BT_TEXT, text,
                       ConnectionRowClick);
    if (admin) {
      // Row 0 never gets kick or ban: the host finds its options there, another administrator an
      // empty box. The administrator's own row is empty too.
      if (i == 0) {
        if (MultiplayerHostFlag)
          AddButton(page, -0.1f, y, 0.1f, y + h, 0, Texts[TX_3A_HOPTIONS], 0, 0, BT_TEXT, text, OpenHostPanel);
        else
          AddButton(nullptr, -0.1f, y, 0.1f, y + h, 0, "", 0, 0, BT_TEXT, unavailable, nullptr);
      } else if (own) {
        AddButton(nullptr, -0.1f, y, 0.1f, y + h, 0, "", 0, 0, BT_TEXT, unavailable, nullptr);
      } else {
        AddButton(page, -0.1f, y, 0.0f, y + h, i, Texts[TX_3A_SMLB_KIK], 0, 0, BT_TEXT, text, KickButton);
        AddButton(page, 0.0f, y, 0.1f, y + h, i, Texts[TX_3A_SMLB_BAN], 0, 0, BT_TEXT, text, BanButton);
      }
    }
    const float x1 = admin ? 0.1f : -0.1f;
    if (conn.lobbyReady)
      AddButton(nullptr, x1, y, r, y + h, 0, Texts[TX_3A_READYBTN], 0, 0, BT_TEXT, &InterfaceColours.ButtonGreen,
                nullptr);
    else {
      // The first match decides: own connection, then voteProtected, then a direct link, and
      // otherwise the last text.
      const char* state = own                  ? Texts[TX_3A_LOCALSML]
                          : conn.voteProtected ? Texts[TX_3G_ADMINSML]
                          : ConnectionIsDirect(i) ? Texts[TX_3A_DIRCTSML]
                                                  : Texts[TX_3A_VHOSTSML];
      AddButton(nullptr, x1, y, r, y + h, 0, state, 0, 0, BT_TEXT, text, nullptr);
    }
  }
}

void AddScreenButtons(SetupScreenPage* s) {
  Page* page = s;
  // Being ready hides the player, garage, track and back rows, so a player must cancel before
  // changing any of these here.
  const int ready = OwnReady();
  const Colour* grey = &InterfaceColours.TitleGrey;
  if (MultiplayerActive)
    ScreenTitle(MultiplayerHostFlag ? Config.gameName : JoinedHostName, 4, 1.0f, 1);
  else
    ScreenTitle(HotLapMode ? Texts[TX_3A_TIT_HOTL] : Texts[TX_3A_TIT_SPLY], 4, 1.0f, 0);
  Label(-1.0f, -0.93f, 0.625f, -0.85f, GameConnections[OwnConnectionIndex].name, grey, BT_LABEL_RIGHT, 1);
  if (!ready) LabelRow(page, Texts[TX_3A_PLAYRBTN], -0.95f, 4, SetupAction);
  Label(-1.0f, -0.175f, 0.625f, -0.095f, s->previewCarName, grey);
  if (!ready && RunMode == RUN_NORMAL) LabelRow(page, Texts[TX_3A_GARAGBTN], -0.195f, 2, SetupAction);
  TrackLines(s);
  if (!ready && GuestMayChooseOptions()) {
    const char* text = Texts[TX_3A_TRACKBTN];
    if (CurrentWorld && CurrentWorld->IsLoading()) text = Texts[TX_3A_LOAD_BRK];
    else if (CurrentWorld && CurrentWorld->loaderState == 17) text = Texts[TX_3A_GENE_BRK];
    LabelRow(page, text, 0.66f, 3, SetupAction);
  }
  DriverColumn(s);
  if (MultiplayerActive) ConnectionColumn(s);
  if (!ready) {
    // While the track is changing the back button has no page to act on. The values 0 and 1 match
    // those the Q and X keys pass to SetupAction.
    Page* owner = IsTrackChanging() ? nullptr : page;
    if (MultiplayerActive)
      BackButton(owner, 0, SetupAction, MultiplayerHostFlag ? Texts[TX_3A_ENDGMBTN] : Texts[TX_3A_LEAVEBTN]);
    else
      BackButton(owner, 1, SetupAction, nullptr);
  }
  BottomRight(s);
}

// Packet 5 for each of this machine's drivers whose car was not sent yet;
// an AI driver names its entry of the AI name table.
void SendNewCars() {
  RaceSession* session = CurrentRaceSession;
  if (!session) return;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    DriverSlot& slot = session->slots[i];
    if (slot.info.kind != PLAYER_LOCAL_HUMAN && slot.info.kind != PLAYER_LOCAL_AI) continue;
    // Runs after each lobby frame step, so slots that already have a car name or are marked as
    // sent must be passed over.
    if (slot.setup.carName[0] || slot.carAndSetupSent) continue;
    int aiIndex = 0;
    // Names are compared without regard to case over at most 24 characters. The last match wins,
    // and a name not in the table leaves index 0.
    if (slot.info.kind == PLAYER_LOCAL_AI)
      for (int k = 0; k < AI_NAME_COUNT; ++k)
        if (strncasecmp(AiNameTable[k].name, slot.info.name, 24) == 0) aiIndex = k;
    slot.SendCarAndSetup(aiIndex);
  }
}

// The lobby's network work: the clock, the due bundle and the frames due
// while no race has started.
void LobbyNetwork() {
  // The clock is brought up to date first, because the send test and the frame target below both
  // depend on MultiplayerTime.
  UpdateMultiplayerTime();
  MultiplayerPoll();
  if (OwnFramesSent < MultiplayerTime) CompleteSend();
  if (MultiplayerActive && !MultiplayerReplayPlaying) {
    if (MultiplayerHostFlag && Config.connToMaster && !MasterLinkOff) MasterLinkStatus();
    PollUdpPositions();
  }
  // Frames run StepLag behind the clock: at time 500 with a lag of 20, the loop works towards
  // frame 480. It stops early when a connection has not passed the current frame, or when
  // GameState leaves the menus, as StartRaceWhenAllReady makes it do.
  const int target = MultiplayerTime - StepLag;
  while (MultiplayerFrame < target && AllConnectionsPastFrame() && GameState == GAME_MENUS) {
    MultiplayerFrameStep();
    SendNewCars();
    if (MultiplayerActive) SendAverageLag();
  }
  if (MultiplayerActive) {
    // Still being behind the target after the loop counts as a stall.
    if (MultiplayerFrame < target) ++StallCount;
    EmergencyRestartCheck();
  }
}

// Options the race takes from the settings when it starts.
void SessionTakesSettings(RaceSession* session) {
  // Called on both race start paths before the race view is created. Configuration, direction and
  // lighting are not copied here.
  session->skillLevel = (uint8_t)Config.skillLevel;
  session->qualifyMinutes = (uint8_t)RaceQualifyMinutes;
  session->raceLengthCode = (uint8_t)RaceLaps;
  session->windSetting = (uint8_t)RaceWind;
  session->hotLapFlag = (uint8_t)HotLapMode;
  snprintf(session->trackName, sizeof session->trackName, "%s", Config.mapName);
}

// Frees everything the screen holds, the page included, so the caller must not touch s afterwards.
// Saving has to come before the session is deleted.
void CloseScreen(SetupScreenPage* s) {
  Config.defaultLighting = RaceWeather;
  HotLapMode = 0;
  SetupScreen = nullptr;
  FreePreviewCar();
  if (RaceSession* session = CurrentRaceSession) {
    // The reader takes a file whose local slot is none of its slots for a
    // damaged one: a session without its own driver keeps slot 0.
    if (session->slotCount > 0 && (session->localSlot < 0 || session->localSlot >= session->slotCount))
      session->localSlot = 0;
    World* world = CurrentWorld;
    // Without a world the saved configuration is 0, which OpenSetupScreen raises to 1 only for its
    // own global.
    session->config = world ? world->config : 0;
    session->reversed = world ? world->reversed : 0;
    session->lighting = world ? world->lightScheme : 0;
    // The race options as the screen shows them: a screen left without a
    // race has a session that still holds its own defaults.
    session->qualifyMinutes = (uint8_t)RaceQualifyMinutes;
    session->raceLengthCode = (uint8_t)RaceLaps;
    session->windSetting = (uint8_t)RaceWind;
    session->hotLapFlag = 0;
    // Uses the state noted at opening, not MultiplayerActive, so a session from a screen opened in
    // multiplayer does not overwrite the saved race.
    if (!s->openedInMultiplayer) session->SaveConfig(RACE_CONFIG_PATH, nullptr);
  }
  StopMultiplayer();
  // The pointer is read again after StopMultiplayer instead of reusing the earlier one. Cars are
  // dropped while the session still exists.
  if (RaceSession* session = CurrentRaceSession) {
    session->DropAllCars();
    delete session;
    CurrentRaceSession = nullptr;
  }
  if (CurrentWorld) CurrentWorld->RemoveLayoutObjects();
  LoadLogoTexture();
  delete s;
}

}  // namespace

// In multiplayer the existing session is kept; otherwise it is replaced. The new page is returned
// to the caller and deletes itself through SetupScreenStep once it is closed.
Page* OpenSetupScreen(Page* owner) {
  SetupScreenPage* s = new SetupScreenPage();
  SetupScreen = s;
  s->Init(owner, SetupScreenStep, SetupScreenInput, "setup", 1);
  s->lightOffsetAngle = LIGHT_OFFSET_ANGLE;
  // Advances a 16-bit sequence whose result also seeds WorldRandom: 13 becomes 66, and 65535 wraps
  // to 65532.
  RollingRandom = (RollingRandom * 5 + 1) & 0xFFFF;
  WorldRandom = RollingRandom;
  SetInputFocus(s);
  FreeMaterial(&LogoMaterial);
  SetupViewLighting();
  s->openedInMultiplayer = MultiplayerActive;
  World* world = CurrentWorld;
  if (MultiplayerActive) {
    if (world && world->loaderState == 17) world->ApplyLightScheme(0);
  } else {
    SetAllowedCars(0x3FFFF, 0);
    ResetMultiplayerState(1, 0);
    // The name is filled in after the reset, so that it belongs to the fresh connection state.
    memcpy(GameConnections[OwnConnectionIndex].name, LocalPlayer.name, 32);
    delete CurrentRaceSession;
    CurrentRaceSession = new RaceSession();
    RaceSession* session = CurrentRaceSession;
    // Selects the defaults further down. It is also set when a world exists but the saved race
    // could not be read outside hot lap mode.
    int withoutWorld = !world;
    if (world) {
      // Configurations count from 1. With three of them, 0 becomes 1 and 5 becomes 3; a world with
      // none keeps 1.
      if (RaceTrackConfig < 1) RaceTrackConfig = 1;
      if (RaceTrackConfig > world->configCount) RaceTrackConfig = world->configCount > 0 ? world->configCount : 1;
      RaceReversed = RaceReversed ? 1 : 0;
      world->ApplyLightScheme(0);
      const int read = session->LoadConfig(RACE_CONFIG_PATH, s);
      // A failed read gives a three-lap race with the default track choice, or in hot lap mode the
      // first configuration, not reversed, in the default lighting.
      if (!read) {
        if (s->Child) s->DropChild();
        if (!HotLapMode) {
          RaceLaps = 3;
          withoutWorld = 1;
        } else {
          session->lighting = Config.defaultLighting;
          session->config = 1;
          session->reversed = 0;
        }
      } else {
        for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
          const DriverSlot& slot = session->slots[i];
          // The player's car and pit options come from the saved local human. If there are
          // several, the last one decides.
          if (slot.info.kind != PLAYER_LOCAL_HUMAN) continue;
          snprintf(SelectedCar, sizeof SelectedCar, "%s", slot.setup.carName);
          Config.fuelStart = slot.info.pitOptions[0];
          Config.fuelPit = slot.info.pitOptions[1];
          Config.tyreLimit = slot.info.pitOptions[2];
          Config.strategy = slot.info.pitOptions[3];
        }
        session->lighting = world->lightScheme;
        SetSessionReadyFlag();
      }
      // Copies the session's options to the globals that the screen shows and changes, so the
      // session must hold its final values before this is called.
      auto takeOptions = [&]() {
        RaceQualifyMinutes = session->qualifyMinutes;
        RaceLaps = session->raceLengthCode;
        RaceWind = session->windSetting;
        RaceTrackConfig = session->config;
        RaceReversed = session->reversed;
        RaceWeather = session->lighting;
        // A saved race of several laps on a course that does not close on
        // itself is driven once, as the loader has it when it selects the
        // configuration (which it does not do again for the same one).
        if (RaceTrackConfig >= 1 && RaceTrackConfig <= world->configCount && world->configs) {
          // Configuration 1 is element 0 of the array. A lap count lowered here is written back to
          // the session too, so the two stay equal.
          const int flags = world->configs[RaceTrackConfig - 1].path.flags;
          if ((flags & PATH_TIMING) && !(flags & PATH_CLOSED) && RaceLaps > 1) {
            RaceLaps = 1;
            session->raceLengthCode = 1;
          }
        }
      };
      if (read && !HotLapMode) takeOptions();
      if (HotLapMode) {
        // Hot lap mode discards the saved drivers and asks to join alone. The options are set to
        // zero before takeOptions, which passes the zeros on to the globals; configuration and
        // direction stay as the session has them.
        for (int i = 0; i < MAX_DRIVER_SLOTS; ++i) session->slots[i] = DriverSlot();
        session->slotCount = 0;
        if (IsSelectedCarAllowed()) SendJoinRequest();
        session->qualifyMinutes = 0;
        session->raceLengthCode = 0;
        session->windSetting = 0;
        takeOptions();
      }
      if (read || HotLapMode) TrackChoiceValid = 1;
    }
    // Joins with the selected car if it is allowed, and makes the configured map in its first
    // configuration, not reversed, the track choice.
    if (withoutWorld) {
      if (IsSelectedCarAllowed()) SendJoinRequest();
      snprintf(RaceTrackName, sizeof RaceTrackName, "%s", Config.mapName);
      snprintf(session->trackName, sizeof session->trackName, "%s", Config.mapName);
      RaceTrackConfig = 1;
      RaceWeather = Config.defaultLighting;
      RaceReversed = 0;
      TrackChoiceValid = 1;
    }
  }
  s->previewRebuild = 1;
  // Acted on once, in the first SetupScreenStep.
  s->releaseSpecialTextures = 1;
  if (SelectedCar[0]) {
    LoadCarSettings(&s->previewSetup);
    LoadCarColours(&s->previewColours);
  }
  // A track the loader has just refused, with nothing loaded since, is not
  // opened again here: its refusal was said once, and a choice made anew
  // (a track command, the track list) tries it again.
  if (CurrentWorld || !TrackChoiceRefused) ApplyTrackChoice();
  // A guest makes no announcement. If the world is still loading, the announcement waits for
  // SetupScreenStep to see the load finish.
  if ((!MultiplayerActive || MultiplayerHostFlag) && CurrentWorld) {
    if (!CurrentWorld->IsLoading()) AnnounceTrackChoice();
    else s->announceWhenLoaded = 1;   // the world the choice has just started to load
  }
  return s;
}

void StartRaceWhenAllReady() {
  RaceSession* session = CurrentRaceSession;
  if (!SetupScreen || !session || session->slotCount <= 0) return;
  // A connection that is not ready holds up the start only if it has a driver in the session. With
  // connection 1 not ready, the race starts if it owns no slot and waits if it owns one.
  for (int c = 0; c < ConnectionCount; ++c) {
    if (GameConnections[c].lobbyReady) continue;
    for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i)
      if (session->slots[i].info.connectionIndex == c) return;
  }
  SessionType = StartsWithQualifying() ? 2 : 1;
  // Without a world only the session type is set. In multiplayer, SetupScreenStep creates the race
  // view later, once the world has loaded and its other conditions hold.
  if (!CurrentWorld) {
    SessionType = 1;
    return;
  }
  SessionTakesSettings(session);
  DropPreviewCar();
  GameState = GAME_RACING;
  CreateRaceView(SetupScreen, RACE_VIEW_RACE, 0);
  HostWindowRedraw = 1;
  if (MultiplayerActive) WriteHostStatusFile();
}

// Differs from SetupScreenIdle in being false while a race view exists.
int SetupScreenActive() { return SetupScreen && !SetupScreen->Child && !CurrentRaceView; }
int SetupScreenIdle() { return SetupScreen && !SetupScreen->Child; }

void OpenGarageFromSetup() {
  if (!SetupScreen) return;
  // The garage is a full child page, not an overlay, so SetupScreenStep does not update the
  // preview until it has closed.
  DropPreviewCar();
  SetupScreen->SetChild(OpenGarageScreen(SetupScreen));
}

// Returns the page to keep it alive, or null after CloseScreen has deleted it. Closing is handled
// before the lobby, race start, drawing and loading work, none of which may use a freed page.
Page* SetupScreenStep(Page* page) {
  SetupScreenPage* s = static_cast<SetupScreenPage*>(page);
  if (s->releaseSpecialTextures) {
    s->releaseSpecialTextures = 0;
    ClearSpecialTextures();
  }
  // An ended session closes the screen only when no race view or child page is open and no world
  // is loading. Code 1 is used up in the two run modes named; other codes stay set.
  if (!CurrentRaceView && SessionEndCode && !s->Child && (!CurrentWorld || !CurrentWorld->IsLoading())) {
    if ((RunMode == RUN_NORMAL || RunMode == RUN_HOST_GRAPHICS) && SessionEndCode == 1) SessionEndCode = 0;
    s->Close();
  }
  if (!s->IsOpen) {
    CloseScreen(s);
    return nullptr;
  }
  if (GameState == GAME_MENUS && SessionEndCode == 0 && SessionType == 0) LobbyNetwork();
  RaceSession* session = CurrentRaceSession;
  // Takes a multiplayer guest or host into a session already marked as running once the world is
  // ready. ApplyTrackChoice can start another load, hence the second loading test; the attempt is
  // then repeated on a later frame.
  if (!CurrentRaceView && MultiplayerActive && SessionType && CurrentWorld && !CurrentWorld->IsLoading() &&
      SessionReadyFlag && TrackChoiceValid && session) {
    ApplyTrackChoice();
    if (CurrentWorld && !CurrentWorld->IsLoading()) {
      SessionTakesSettings(session);
      DropPreviewCar();
      GameState = GAME_RACING;
      CreateRaceView(s, RACE_VIEW_RACE, 1);
      // A guest that joined a race under way is in it from here.
      HostWindowRedraw = 1;
      if (MultiplayerActive) WriteHostStatusFile();
    }
  }
  if (CurrentRaceView && CurrentRaceView->HostPage == s) {
    RaceView::Step(CurrentRaceView);
  } else if (s->overlayChild) {
    s->StepChild();
    // Cleared with the child, so that the next full page is not taken for an overlay and drawn
    // over this screen.
    if (!s->Child) s->overlayChild = 0;
  } else if (s->Child) {
    s->StepChild();
  }
  const int draws = TopBackgroundMode() != 1 && !CurrentRaceView;
  // An overlay child leaves the screen drawn beneath it; a full child hides it. The buttons below
  // are left out in both cases.
  const int showsScreen = draws && (!s->Child || s->overlayChild);
  if (showsScreen && !SkipDrawing) {
    // Counts down on drawn frames only: 500 ms at 20 ms a frame lasts 25 of them. At the end the
    // preview is rebuilt only if the local slot is not a local human.
    if (session && session->slotChangeTimer > 0) {
      session->slotChangeTimer -= FrameStepMs;
      if (session->slotChangeTimer <= 0) {
        session->slotChangeTimer = 0;
        const int local = session->localSlot;
        if (!(local >= 0 && local < session->slotCount && session->slots[local].info.kind == PLAYER_LOCAL_HUMAN))
          s->previewRebuild = 1;
      }
    }
    if (!s->Child) AddScreenButtons(s);
    if (s->closeRequest && !MultiplayerActive) s->Close();
    // Sets the controller forces to zero again every 500 ms while the screen is shown.
    if (Config.controlType == 1 && TotalTimeMs - s->lastForceReset >= 500) {
      s->lastForceReset = TotalTimeMs;
      SetSteerForce(0.0f);
      SetShiftForce(0.0f, 0.0f);
    }
    // The car is replaced if needed before it is stepped and drawn, so a frame does not show the
    // outdated one.
    UpdatePreviewCar(s);
    StepPreviewCar();
    DrawSetupPreview(s);
  }
  if (World* world = CurrentWorld; world && world->LoaderBusy()) {
    // Noted before the loader runs, so that the packet to the host goes out only on the frame in
    // which loading finishes.
    const int watch = TrackChangeRunning && world->IsLoading();
    StepWorldLoader();
    if (watch && CurrentWorld && !CurrentWorld->IsLoading()) {
      const uint8_t packet[4] = {23, 0, 0, 0};
      SendToHost(packet, 4);
    }
    if (s->announceWhenLoaded && CurrentWorld && !CurrentWorld->IsLoading()) {
      s->announceWhenLoaded = 0;
      AnnounceTrackChoice();
    }
  } else if (MultiplayerActive && ConnectionCount == 1 && !LayoutTransferOpen() && TrackChangeRunning) {
    // With one connection left, no layout transfer open and the loader idle, there is nobody to
    // wait for.
    TrackChangeRunning = 0;
  }
  if (TrackChangeStage == 1) {
    if (AllGuestsLoadedTrack()) AnnounceTrackChoice();
  } else if (TrackChangeStage == 2) {
    if (AllConnectionsLoadedTrack()) {
      // Clearing the flags makes the next layout chunk wait for new reports from the connections.
      // The transfer is tested again after sending because that chunk may have been the last; only
      // then does the stage end and packet 23 go out.
      ClearTrackLoadedFlags();
      if (LayoutTransferOpen()) SendLayoutChunk();
      if (!LayoutTransferOpen()) {
        TrackChangeStage = 0;
        const uint8_t packet[4] = {23, 0, 0, 0};
        SendGamePacket(packet, 4);
        CompleteSend();
      }
    }
  }
  if (MultiplayerActive && ShowInterface && !SkipDrawing) {
    ClearFrame();
    DrawConnectionGraph();
  }
  return s;
}

// A race view hosted by this page gets the events first. Otherwise kind 1 carries a key code as an
// int and kind 2 a mouse record; other kinds return 0.
int SetupScreenInput(Page* page, int kind, void* data) {
  SetupScreenPage* s = static_cast<SetupScreenPage*>(page);
  if (CurrentRaceView && CurrentRaceView->HostPage == s) return RaceView::Key(CurrentRaceView, kind, data);
  if (SessionEndCode) return 0;
  if (kind == 1) {
    int code = *(int*)data;
    // Folds letters to upper case, so 'q' (113) and 'Q' (81) take the same branch.
    if (code >= 'a' && code <= 'z') code -= 32;
    if (code == 27) {
      if (Page* child = OpenOptions(s)) {
        s->overlayChild = 1;
        s->SetChild(child);
      }
    } else if (code == '1') {
      if (MultiplayerActive && !MultiplayerReplayPlaying) JoinKickBanVote();
    } else if (code == 'H') {
      MessageHistoryShown = !MessageHistoryShown;
    } else if (code == 'N' && ShiftHeld) {
      ToggleSound();
    } else if (code == 'Q' || code == 'X') {
      SetupAction(s, 0, MultiplayerActive ? 0 : 1);
    } else if (code == 'T') {
      s->overlayChild = 1;
      AskTextLine(s, nullptr);
      DropOpeningChar('t');   // the key-down came here; its character follows
    } else if (code == 191 || code == '/') {
      s->overlayChild = 1;
      AskTextLine(s, "/");
      // Code 191 is the key-down, whose character is still to come and would appear twice in the
      // line. When '/' itself arrives, there is nothing left to drop.
      if (code == 191) DropOpeningChar('/');
    } else {
      PlaySample(14, 0.5f, 0.5f);
    }
    // Keys without a function also count as handled; they just play a sound.
    return 1;
  }
  if (kind == 2) return HandleControlEvent(page, static_cast<const MouseStateRecord*>(data));
  return 0;
}
