/*
 * Turns clicks and typed commands on the setup screen into game packets, after checks that either
 * show why the action is refused or drop it quietly. Join, swap and adding an AI driver share the
 * checks of RefusedBySession. Leaving and the host's kick and ban go through Question first; the
 * yes comes back through a callback to SetupAction or KickBanConfirmed, with the kick target kept
 * in the setup page meanwhile. The skill level and the choice of local slot are set directly,
 * without a packet.
 */
#include "screens/setupactions.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/cartables.h"
#include "core/colourtext.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/texts.h"
#include "core/window.h"
#include "net/bans.h"
#include "net/connection.h"
#include "net/framing.h"
#include "net/masterlink.h"
#include "net/packetbundle.h"
#include "net/raceactions.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/votes.h"
#include "race/ainames.h"
#include "state/gamestate.h"
#include "race/raceservices.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "race/typedcommands.h"
#include "screens/garage.h"
#include "screens/trackselect.h"
#include "screens/multiplayerpanel.h"
#include "screens/options.h"
#include "screens/setupscreen.h"
#include "ui/popups.h"
#include "world/layout.h"

namespace {

// The first byte is the packet's kind and the rest its arguments; places a kind does not use are
// sent as 0.
void Send4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t packet[4] = {a, b, c, d};
  SendGamePacket(packet, 4);
}

// The join and race-in-progress checks of join, swap and add AI driver.
int RefusedBySession() {
  // Returns 1 after showing the reason, so a caller just returns. On a layout with its own start
  // the first driver passes, with slotCount 0, and once a slot is taken further requests are
  // refused.
  RaceSession* session = CurrentRaceSession;
  if (LayoutHasStart() && session && session->slotCount > 0) {
    AddInfoMessage(Texts[TX_3A_AC_ONEST]);
    return 1;
  }
  if (SessionType) {
    AddInfoMessage(Texts[TX_3A_ARACEINP]);
    return 1;
  }
  return 0;
}

// word comes back as the first number of the callback: KickBanAnswered gets its ban flag this way.
// The setup screen is marked as having an overlay before the box opens.
void Question(Page* owner, const char* text, const char* second, YesNoCallback yes, intptr_t word) {
  if (SetupScreen) SetupScreen->overlayChild = 1;
  ShowYesNoBox(owner, yes, text, second, word, 0);
}

// Re-enters SetupAction with value 1, which reads the host and connection state afresh, so the
// answer acts on the state at that moment and not on the one the question was asked in.
void LeaveAnswered(Page* page, intptr_t, intptr_t) { SetupAction(page ? page : SetupScreen, 0, 1); }
void KickBanAnswered(Page*, intptr_t ban, intptr_t) { KickBanConfirmed((int)ban); }

// The press kind sits in the low two bits, so other bits of a do not matter: 2 and 6 both step by
// 10, while 1 steps by 1.
int Step(int a) { return (a & 3) == PRESS_RIGHT ? 10 : 1; }

}  // namespace

void SetReadyButton(Page*, int, int value) {
  if (RefuseIfBusy(Texts[TX_3A_SETREADY])) return;
  Send4(14, (uint8_t)value, 0, 0);
}

void SetupAction(Page* owner, int, int value) {
  SetupScreenPage* s = SetupScreen;
  if (!s) return;
  switch (value) {
    case 0:
      // A host ends the session for everyone, so he gets a different question from a guest. A
      // guest still connecting gets no question but a refusal.
      if (MultiplayerHostFlag) {
        Question(s, Texts[TX_3A_ENDONLIN], "", LeaveAnswered, 0);
      } else if (SessionBusy) {
        RefuseWhileConnecting(Texts[TX_3A_LEAVGAME], -1);
      } else {
        Question(s, Texts[TX_3A_LEVONLIN], "", LeaveAnswered, 0);
      }
      break;
    case 1:
      // A single player closes the page directly. Host and guest first stop or leave the session,
      // then set closeRequest instead of calling Close.
      if (!MultiplayerActive) {
        s->Close();
      } else if (MultiplayerHostFlag) {
        StopMultiplayer();
        NewRaceObject(0, 0);
        s->closeRequest = 1;
      } else if (SessionBusy) {
        RefuseWhileConnecting(Texts[TX_3A_LEAVGAME], -1);
      } else {
        SendLeavePacket();
        s->closeRequest = 1;
      }
      break;
    case 2: {
      RaceSession* session = CurrentRaceSession;
      // If the driver's plate in the race no longer matches the local player's, his slot is given
      // up first, with the same packet RemovePlayerButton sends. Packet 18 goes out in either
      // case; no page is opened here.
      if (DriverSlot* slot = session ? session->FirstLocalHumanSlot() : nullptr) {
        if (PlatesDiffer(slot->info.name, LocalPlayer.name)) Send4(11, 0, slot->info.playerId, 0);
      }
      Send4(18, 0, 0, 0);
      break;
    }
    case 3:
      s->SetChild(OpenTrackScreen(s));
      break;
    case 4:
      Config.options = 4;
      // OpenOptions can give no page, and then the current child is left alone.
      if (Page* child = OpenOptions(s)) s->SetChild(child);
      break;
    default:
      break;
  }
  (void)owner;
}

void JoinOrSwap(Page*, int, int value) {
  if (RefusedBySession()) return;
  RaceSession* session = CurrentRaceSession;
  if (!session) return;
  if (value == 1) {
    if (RefuseIfBusy(Texts[TX_3A_SWAP_POS])) return;
    DriverSlot* own = session->FirstLocalHumanSlot();
    const int local = session->localSlot;
    // With 1 as its second byte, packet 11 swaps two drivers named by player id; with 0 it removes
    // one. Without an own slot or a valid chosen slot nothing is sent.
    if (own && local >= 0 && local < session->slotCount)
      Send4(11, 1, own->info.playerId, session->slots[local].info.playerId);
    return;
  }
  if (!SelectedCar[0]) {
    AddInfoMessage(Texts[TX_3A_NOCARSEL]);
    return;
  }
  if (RefuseIfBusy(Texts[TX_3A_JOINRACE])) return;
  SendJoinRequest();
}

// Tries the current name first and then walks the table as a ring. With 12 names, the index at 10
// and names 10 and 11 taken, it moves to 11, then 0, and returns 1 if name 0 is free. If all are
// taken it is back at the start and returns 0 with the index unchanged. An index outside the table
// starts at 0.
int PickFreeAiName() {
  RaceSession* session = CurrentRaceSession;
  if (CurrentAiIndex < 0 || CurrentAiIndex >= AI_NAME_COUNT) CurrentAiIndex = 0;
  if (!session || session->slotCount == 0) return 1;
  const int start = CurrentAiIndex;
  for (;;) {
    int used = 0;
    // Names are compared without case and over at most 24 characters, the length of the name part
    // of a slot's name field.
    for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS && !used; ++i)
      used = strncasecmp(session->slots[i].info.name, AiNameTable[CurrentAiIndex].name, 24) == 0;
    if (!used) return 1;
    CurrentAiIndex = (CurrentAiIndex + 1) % AI_NAME_COUNT;
    if (CurrentAiIndex == start) return 0;
  }
}

void AddAiButton(Page*, int, int) {
  if (RefusedBySession()) return;
  if (!SelectedCar[0]) {
    AddInfoMessage(Texts[TX_3A_NOCARSEL]);
    return;
  }
  if (RefuseIfBusy(Texts[TX_3A_ADDAIDRV])) return;
  RaceSession* session = CurrentRaceSession;
  // PickFreeAiName stands last because it moves CurrentAiIndex: without a session, or with all
  // slots full, the index stays put.
  if (session && session->slotCount < SlotLimit && PickFreeAiName()) {
    AddAiDriver(CurrentAiIndex);
    // As the typed command: the next free name from the entry after this one.
    CurrentAiIndex = (CurrentAiIndex + 1) % AI_NAME_COUNT;
  }
}

void AddAiDriver(int aiIndex) {
  if (aiIndex < 0 || aiIndex >= AI_NAME_COUNT) return;
  const AiNameEntry& entry = AiNameTable[aiIndex];
  if (RaceSession* session = CurrentRaceSession) {
    for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
      const DriverSlot& slot = session->slots[i];
      // Refuses a second copy of this AI driver from our own connection; the same name on another
      // connection does not stop the request. Without a setup screen to carry the box, the refusal
      // is silent.
      if (slot.info.connectionIndex == OwnConnectionIndex && strncasecmp(slot.info.name, entry.name, 24) == 0) {
        if (SetupScreen) {
          SetupScreen->overlayChild = 1;
          ShowMessageBoxWith(SetupScreen, Texts[TX_3A_REMVPLYR], nullptr);
        }
        return;
      }
    }
  }
  // One field of 32 bytes: the name in the first 24 and the plate in the last 8. Neither part need
  // end in a zero byte, so it must be handled by length and not as a string.
  char nameField[32];
  memcpy(nameField, entry.name, 24);
  memcpy(nameField + 24, entry.plate, 8);
  SendAiJoinRequest(nameField, entry.figure);
}

void RemovePlayerButton(Page*, int, int slotIndex) {
  if (SessionType) {
    AddInfoMessage(Texts[TX_3A_ARACEINP]);
    return;
  }
  if (SessionBusy) {
    RefuseWhileConnecting(Texts[TX_3A_CF_REMPL], -1);
    return;
  }
  RaceSession* session = CurrentRaceSession;
  if (!session || slotIndex < 0 || slotIndex >= session->slotCount) return;
  Send4(11, 0, session->slots[slotIndex].info.playerId, 0);
}

void SkillButton(Page*, int, int value) {
  // The level stays within 0 to 4; a click at either end does nothing.
  if (value == 0 && Config.skillLevel > 0) --Config.skillLevel;
  if (value == 1 && Config.skillLevel < 4) ++Config.skillLevel;
}

void QualifyButton(Page*, int a, int value) {
  const int step = Step(a);
  if (value == 1) {
    // The step is cut at the limit: 55 minutes and a right click give 60, not 65. Already at 60,
    // or at 0 on the way down, no packet is sent.
    if (RaceQualifyMinutes < 60) Send4(27, (uint8_t)(RaceQualifyMinutes + step < 60 ? RaceQualifyMinutes + step : 60), 0, 0);
  } else if (RaceQualifyMinutes > 0) {
    Send4(27, (uint8_t)(RaceQualifyMinutes - step > 0 ? RaceQualifyMinutes - step : 0), 0, 0);
  }
}

void RaceLengthButton(Page*, int a, int value) {
  if (LayoutHasStart()) {
    AddInfoMessage(Texts[TX_3A_AC_FIXLP]);
    return;
  }
  const int step = Step(a);
  // -1 means nothing to send, because 0 is itself a valid length.
  int code = -1;
  if (value == 1) {
    // Laps stop at 238: from 230 a right click gives 238 and not 240.
    if (RaceLaps < 238) code = RaceLaps + step < 238 ? RaceLaps + step : 238;
  } else if (RaceLaps > 0) {
    code = RaceLaps - step > 0 ? RaceLaps - step : 0;
  }
  if (code < 0) return;
  // The length travels as two bytes, low byte first, so 238 goes out as 238, 0.
  const uint8_t packet[4] = {28, 0, (uint8_t)(code & 0xFF), (uint8_t)(code >> 8)};
  SendGamePacket(packet, 4);
}

void WindButton(Page*, int, int value) {
  if (value == 1) {
    // Wind runs from 0 to 2, and a click at either end sends nothing.
    if (RaceWind < 2) Send4(29, (uint8_t)(RaceWind + 1), 0, 0);
  } else if (RaceWind > 0) {
    Send4(29, (uint8_t)(RaceWind - 1), 0, 0);
  }
}

void ConnectionRowClick(Page* owner, int a, int connection) {
  if (connection < 0 || connection >= ConnectionCount) return;
  const GameConnection& conn = GameConnections[connection];
  char name[25];
  // Holding Ctrl and Shift together addresses the player by user name instead of the shown name.
  // The name is cut to 24 characters to fit the buffer with its end.
  snprintf(name, sizeof name, "%.24s", (CtrlHeld && ShiftHeld) ? conn.userName : conn.name);
  const char* prefixed = PrefixCodePage(name);
  Page* page = SetupScreen ? SetupScreen : owner;
  if (SetupScreen) SetupScreen->overlayChild = 1;
  if ((a & 3) == PRESS_RIGHT) {
    ShowTextEntryBox(page, RunTextCommand, Texts[TX_3A_ENTERMSG], 96, 0, prefixed, 0, 0);
  } else {
    char line[64];
    snprintf(line, sizeof line, "^3%s^7 - ^8", prefixed);
    AskTextLine(page, line);
  }
  MarkChatOpen();
}

namespace {

void KickOrBan(Page* owner, int connection, int ban) {
  if (connection < 0 || connection >= ConnectionCount) return;
  // A guest cannot kick: his click becomes a vote sent to connection 0, with 1 for kick and 2 for
  // ban. The rest of the function is the host's.
  if (!MultiplayerHostFlag) {
    const uint8_t vote[8] = {21, (uint8_t)(ban ? 2 : 1), (uint8_t)connection, 0, 0, 0, 0, 0};
    SendToConnection(0, vote, 8);
    return;
  }
  SetupScreenPage* s = SetupScreen;
  if (!s) return;
  const GameConnection& conn = GameConnections[connection];
  // The answer comes later, when the list may have changed, so the target is kept by id and user
  // name and not by its place in the list.
  snprintf(s->kickBanTarget, sizeof s->kickBanTarget, "%.23s", conn.userName);
  s->kickBanId = conn.id;
  char name[25], user[25], first[40], second[40];
  snprintf(name, sizeof name, "%.24s", conn.name);
  snprintf(user, sizeof user, "%.24s", conn.userName);
  snprintf(first, sizeof first, "%s", PrefixCodePage(name));
  snprintf(second, sizeof second, "%s", PrefixCodePage(user));
  // A guest on a local network has no user name: no brackets for it.
  if (user[0])
    snprintf(s->questionText, sizeof s->questionText, "%s %s^8? (%s^8)",
             ban ? Texts[TX_3A_BAN_PLYR] : Texts[TX_3A_KICKPLYR], first, second);
  else
    snprintf(s->questionText, sizeof s->questionText, "%s %s^8?", ban ? Texts[TX_3A_BAN_PLYR] : Texts[TX_3A_KICKPLYR],
             first);
  Question(owner ? owner : s, s->questionText, ban ? Texts[TX_3A_USRBAN12] : Texts[TX_3A_PLYDISCO],
           KickBanAnswered, ban);
}

}  // namespace

void KickButton(Page* owner, int, int connection) { KickOrBan(owner, connection, 0); }
void BanButton(Page* owner, int, int connection) { KickOrBan(owner, connection, 1); }

void KickBanConfirmed(int ban) {
  if (!SetupScreen) return;
  // The question named one connection: it alone goes, even when guests
  // share a user name (or have none, on a local network).
  KickConnectionById(SetupScreen->kickBanId, SetupScreen->kickBanTarget, ban, 0);
  // A ban, unlike a kick, also reports the player's stats.
  if (ban) ReportUserStatsByName(SetupScreen->kickBanTarget);
}

void OpenHostPanel(Page* owner, int, int) {
  // The panel becomes a child of the setup screen when there is one; otherwise owner must be a
  // real page.
  Page* page = SetupScreen ? SetupScreen : owner;
  page->SetChild(OpenMultiplayerPanel(page));
}

void ChooseLocalSlot(int slotIndex) {
  RaceSession* session = CurrentRaceSession;
  if (!session) return;
  // The slot is not range-checked here: UpdatePreviewCar turns an index at or past slotCount into
  // -1 and looks for the local slot again.
  session->localSlot = slotIndex;
  session->slotChangeTimer = 4000;
}

void ChooseLocalSlotButton(Page*, int, int slotIndex) { ChooseLocalSlot(slotIndex); }

void SetupJoin() {
  // Runs the same checks as the Join button, with value 0 for join.
  if (SetupScreen) JoinOrSwap(SetupScreen, 0, 0);
}

void SetupSpectate() {
  RaceSession* session = CurrentRaceSession;
  if (!SetupScreen || !session) return;
  // Gives up the slots of local human drivers; AI drivers keep theirs.
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (session->slots[i].info.kind == PLAYER_LOCAL_HUMAN) RemovePlayerButton(SetupScreen, 0, i);
}
