/*
 * Carries out race-control packets and runs the race votes to their end. HandleRaceControl drops
 * host-only codes from guests and passes votes to RegisterRaceVote, which decides at once for
 * connection 0 and otherwise leaves the vote on its connection. CountRaceVotes ages and weighs
 * those votes, and Decide stores the result in DecidedVoteKind and DecidedVoteCountdown. Later
 * calls of CountRaceVotes count down and then run EndRace or RestartRace, and both stop the replay
 * recordings first.
 */
#include "race/racecontrol.h"

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/colourtext.h"
#include "core/config.h"
#include "core/messages.h"
#include "net/statusfile.h"
#include "core/texts.h"
#include "net/clocksync.h"
#include "net/connection.h"
#include "net/framing.h"
#include "net/hostwindow.h"
#include "net/insim.h"
#include "net/masterlink.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/transport.h"
#include "net/votes.h"
#include "race/layouteditor.h"
#include "state/gamestate.h"
#include "race/mpreplay.h"
#include "race/raceservices.h"
#include "state/racesession.h"
#include "race/racestart.h"
#include "race/raceview.h"
#include "race/spr.h"
#include "ui/pages.h"
#include "vehicle/car.h"
#include "world/trees.h"


namespace {

constexpr int VOTE_ACTION_FRAMES = 300;

// Indexed by the vote sub-codes 0 to 2, so the order must follow RaceControlCodes; the vote kinds
// run one higher.
const char* const VoteFormats[3] = {"%s^8 voted to END RACE", "%s^8 voted to RESTART", "%s^8 voted to QUALIFY"};

int NetworkSession() { return MultiplayerActive || MultiplayerReplayPlaying; }

// A sub-code that acts on the whole race may come only from the host (or,
// offline, the only connection): a guest could otherwise pause the race or
// remove any driver.
bool HostOnly(int subCode) {
  // Votes and spectating stay open to guests, because they touch only the sender's own vote or
  // slot.
  switch (subCode) {
    case RC_PAUSE:
    case RC_SLOWER:
    case RC_FASTER:
    case RC_VOTE_CANCELLED:
    case RC_DID_NOT_FINISH:
    case RC_CLEAR_LAG:
      return true;
    default:
      return false;
  }
}

void ShowTimeFactor() {
  if (TimeFactor > 0.9f && TimeFactor < 1.1f) TimeFactor = 1.0f;
  char line[32];
  snprintf(line, sizeof line, "Time x %.3f", TimeFactor);
  AddInfoMessage(line);
}

// The slot leaves the race: its travel packet flushed, its statistics to
// the master server, its car and its slot removed.
void RemoveDriver(RaceSession* session, int index, int connection) {
  // The car must exist: both callers test it first. The flush works through slot->car, so it comes
  // before the car is removed, and the slot itself goes last.
  DriverSlot* slot = &session->slots[index];
  slot->car->FlushTravelPacket(slot);
  SendMasterUserId(connection, 18);
  RemoveRaceCar(slot);
  session->RemoveSlot(index);
}

void ShowNamed(const char* format, const char* name) {
  char line[96];
  snprintf(line, sizeof line, format, PrefixCodePage(name));
  AddInfoMessage(line);
}

// The first slot of the connection with a human driver and a car joins the
// spectators.
void Spectate(int connection) {
  RaceSession* s = CurrentRaceSession;
  if (!s) return;
  for (int i = 0; i < s->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    DriverSlot& slot = s->slots[i];
    if (slot.info.connectionIndex != connection || slot.info.kind > PLAYER_REMOTE_HUMAN || !slot.car) continue;
    // The message is made while the slot still holds the name; RemoveDriver takes it away.
    ShowNamed("%s^8 joined the spectators", slot.info.name);
    RemoveDriver(s, i, connection);
    return;
  }
}

// An id that finds no slot, or a slot without a car, changes nothing. With show 0 the driver goes
// without a message.
void DidNotFinish(int playerId, int show, int connection) {
  RaceSession* s = CurrentRaceSession;
  if (!s) return;
  int i = s->SlotIndexByPlayerId(playerId);
  if (i < 0 || !s->slots[i].car) return;
  if (show) ShowNamed("%s^8 did not finish", s->slots[i].info.name);
  RemoveDriver(s, i, connection);
}

void ClearLagLabels(int playerId) {
  RaceSession* s = CurrentRaceSession;
  if (!s) return;
  for (int i = 0; i < s->slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if ((playerId == 0 || s->slots[i].info.playerId == playerId) && s->slots[i].car) s->slots[i].car->lag = 0.0f;
}

// Connections that own a driver slot.
int ConnectionsWithSlots() {
  // Counts connections, not drivers: one with two slots counts once, and one with none, a
  // spectator, not at all.
  int n = 0;
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c)
    if (CountConnectionSlots(c) > 0) ++n;
  return n;
}

// A new decision replaces one still counting down and starts its countdown afresh. Nothing happens
// to the race here; CountRaceVotes acts when the countdown runs out.
void Decide(int kind, int countdown) {
  DecidedVoteKind = kind;
  InSimSendVoteAction(kind);
  DecidedVoteCountdown = countdown;
  if (IsMultiplayerHost()) PrepareVotedStart(kind);
}

void EndRace(RaceView* view) {
  // What each car drove since its last travel report goes to the host now:
  // the cars are released in the lobby without another chance.
  if (CurrentRaceSession) CurrentRaceSession->FlushTravel();
  // The length of the race is judged by the session clock and the view's step count, so the
  // recordings are stopped before the race state is taken down.
  StopRaceReplays(view);
  GamePaused = 0;
  if (view) PhysicsList::FillFromRace(&view->Physics);
  ClearReadyFlags();
  SessionType = 0;
  GameState = GAME_MENUS;
  if (view) view->Running = 0;
  HostWindowRedraw = 1;
  if (MultiplayerActive) {
    WriteHostStatusFile();
    ArmSyncTimer();
  }
}

void RestartRace(RaceView* view, int sessionType) {
  StopRaceReplays(view);
  GamePaused = 0;
  SessionType = sessionType;
  if (CurrentRaceSession) CurrentRaceSession->started = 1;
  // Without clearing the decision the next CountRaceVotes would find the countdown run out and
  // restart again.
  DecidedVoteKind = 0;
  DecidedVoteCountdown = 0;
  if (view) RaceView::Reset(view, 0, 0, 0);
  // The trees stand still again at the new start, as at the first.
  BuildTreeCrownTable();
  ArmSyncTimer();
}

}  // namespace

// The limit is tested before the halving: from 1 the steps are 0.5 and 0.25, where it stops. The
// text is shown even when nothing changed.
void SlowerReplay() {
  if (TimeFactor > 0.26f) TimeFactor *= 0.5f;
  ShowTimeFactor();
}

// From 1 the factor goes through 2, 4, 8 and 16 to 32, since 16 is still below the limit.
void FasterReplay() {
  if (TimeFactor < 31.9f) TimeFactor *= 2.0f;
  ShowTimeFactor();
}

// A car standing on the track does not count, so an abandoned car cannot hold up a restart.
int CarsStillRacing() {
  RaceSession* s = CurrentRaceSession;
  if (!s) return 0;
  int n = 0;
  for (int i = 0; i < s->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    const Car* car = s->slots[i].car;
    if (car && !car->parked && car->remoteState >= 0 && !car->finished && !car->pitLaneState && !car->inPitStop &&
        car->speed > car->SlowSpeedThreshold())
      ++n;
  }
  return n;
}

int RestartVoteRefusal(int connection) {
  RaceSession* s = CurrentRaceSession;
  // Connection 0 is not refused, nor is a vote outside a race session or while a decision is
  // already counting down. With fewer than two connections owning drivers there is nobody to
  // protect.
  if (connection == 0 || !IsMultiplayerHost() || DecidedVoteKind || SessionType != 1 || !s ||
      ConnectionsWithSlots() < 2)
    return 0;
  int clock = (int)s->stepClock;
  if (s->resultCount > 0) {
    // The setting is scaled by 100 to clock steps. With HostRestartEnd 10 and a winner's time of
    // 30000, votes are too early until the clock reaches 31600.
    if (clock - s->results[0].totalTime - 600 >= HostRestartEnd * 100)
      return CarsStillRacing() >= 2 ? KNOWN_PEOPLE_RACING : 0;
    return KNOWN_TOO_EARLY;
  }
  // Without a finisher the minimum counts from step 600: with HostRestartMinimum 60 a vote stands
  // from clock 6600.
  return clock - 600 < HostRestartMinimum * 100 ? KNOWN_TOO_EARLY : 0;
}

void BuildKnownMessagePacket(uint8_t packet[68], int message) {
  memset(packet, 0, 68);
  packet[0] = 43;
  const char* text = KnownMessageEnglish(message);
  // At most 63 characters are copied into the 64 bytes, so the zero from the memset ends the text.
  // A message without text leaves it empty.
  if (text) strncpy((char*)packet + 4, text, 63);
}

void RefuseRestartVote(int connection, int message) {
  const uint8_t cancel[4] = {17, RC_VOTE_CANCELLED, 0, 0};
  SendGamePacket(cancel, sizeof cancel);
  uint8_t packet[68];
  BuildKnownMessagePacket(packet, message);
  int peer = FindConnectionIndex(connection);
  if (peer >= 0) SendToConnection(peer, packet, sizeof packet);
}

void RegisterRaceVote(int connection, int kind, const char* format) {
  // The connection indexes GameConnections below, so one outside the table is dropped here.
  if (SessionBusy || connection < 0 || connection >= MAX_CONNECTIONS) return;
  InSimSendVoteNotify(connection, kind);
  int countdown;
  // The countdown matters only for connection 0. Offline, ending the race gets 0 and is carried
  // out by the next CountRaceVotes.
  if (MultiplayerActive)
    countdown = ConnectionCount >= 2 ? VOTE_ACTION_FRAMES : 100;
  else
    countdown = kind == RACE_VOTE_END ? 0 : 100;
  if (connection == 0) {
    Decide(kind, countdown);
    return;
  }
  ShowNamed(format, ConnectionName(connection));
  // A guest's vote is only stored; CountRaceVotes weighs it against the number of voters.
  GameConnections[connection].SetVote(kind);
}

void HandleRaceControl(RaceView* view, int connection, const uint8_t* packet) {
  ArmSyncTimer();
  if (!packet) return;
  int code = packet[1];
  if (HostOnly(code) && connection != 0) return;
  switch (code) {
    case RC_VOTE_END:
    case RC_VOTE_RESTART:
    case RC_VOTE_QUALIFY: {
      // Only the host can find a refusal, so the vote is registered on each machine alike and then
      // taken back by the host's cancel packet.
      int refusal = code == RC_VOTE_RESTART ? RestartVoteRefusal(connection) : 0;
      RegisterRaceVote(connection, code + 1, VoteFormats[code]);
      if (refusal) RefuseRestartVote(connection, refusal);
      break;
    }
    case RC_PAUSE:
      GamePaused = !GamePaused;
      LayoutEditor::OnPauseToggled();
      break;
    case RC_SLOWER:
      if (view && view->ReplayPlaying) {
        SlowerReplay();
      }
      break;
    case RC_FASTER:
      if (view && view->ReplayPlaying) {
        FasterReplay();
      }
      break;
    case RC_SPECTATE:
      if (!SessionBusy) Spectate(connection);
      break;
    case RC_VOTE_CANCELLED:
      if (!SessionBusy) {
        AddInfoMessage("Vote cancelled");
        ClearVotes();
      }
      break;
    case RC_DID_NOT_FINISH:
      if (!SessionBusy) DidNotFinish(packet[2], packet[3], connection);
      break;
    case RC_CLEAR_LAG:
      ClearLagLabels(packet[2]);
      break;
    default:
      break;
  }
}

void CountRaceVotes(RaceView* view) {
  if (GameState == GAME_MENUS) return;
  RaceSession* s = CurrentRaceSession;
  int slots = s ? s->slotCount : 0;
  // An empty session ends by itself. The kind is set directly, without Decide's notice, and the
  // code below carries it out in this same call.
  if (slots == 0 && !SessionBusy && ConnectionCount < 2) {
    DecidedVoteKind = RACE_VOTE_END;
    DecidedVoteCountdown = 0;
  }
  if (!DecidedVoteKind) {
    if (slots == 0) return;
    int voters = 0;
    int votes[4] = {0, 0, 0, 0};
    for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
      GameConnection& u = GameConnections[c];
      // A connection without drivers may hold a vote, which ages and expires but is not counted.
      bool voter = CountConnectionSlots(c) > 0;
      if (voter) ++voters;
      if (u.voteKind < 1 || u.voteKind > 3) continue;
      if (--u.voteTime <= 0) {
        u.voteKind = 0;
        u.voteTime = 0;
        ShowNamed("%s^8's vote expired", ConnectionName(c));
      } else if (voter) {
        ++votes[u.voteKind];
      }
    }
    // The threshold (voters + 1) / 2 is 0 without voters: a kind needs a
    // vote of its own to be decided.
    for (int k = 3; k >= 1; --k) {
      // Half the voters suffice: 4 voters need 2 votes, 5 need 3. Counting down from 3 lets
      // qualify win a tie over restart, and restart over end.
      if (votes[k] > 0 && votes[k] >= (voters + 1) / 2) {
        ArmSyncTimer();
        Decide(k, VOTE_ACTION_FRAMES);
        break;
      }
    }
    return;
  }
  // Decremented before the test, so a countdown of 300 acts on the 300th call.
  if (--DecidedVoteCountdown > 0) return;
  switch (DecidedVoteKind) {
    case RACE_VOTE_END:
      DecidedVoteKind = 0;
      DecidedVoteCountdown = 0;
      EndRace(view);
      break;
    case RACE_VOTE_RESTART:
      RestartRace(view, 1);
      break;
    case RACE_VOTE_QUALIFY:
      RestartRace(view, 2);
      break;
    default:
      DecidedVoteKind = 0;
      break;
  }
}

int RaceVoteCountingDown() { return DecidedVoteKind != 0; }

void StopRaceReplays(RaceView* view) {
  int steps = view ? view->StepCount : 0;
  int clock = CurrentRaceSession ? (int)CurrentRaceSession->stepClock : 0;
  if (NetworkSession()) {
    // The flag is read before the stop, which ends the recording it tells of. A race shorter than
    // 3000 steps, 30 s, is not saved automatically.
    int recorded = MprRecording;
    MprStop();
    if (recorded && clock >= 3000 && steps >= 3000 && Config.mprAutoSave == 2) MprAutoSave();
    return;
  }
  int recorded = SpReplayRecording;
  SprStop();
  // Nothing is saved while a replay is playing or while the view's host page has a child page
  // open.
  if (recorded && clock >= 3000 && steps >= 3000 && Config.sprAutoSave == 2 && !(view && view->ReplayPlaying) &&
      !(view && view->HostPage && view->HostPage->Child))
    SprAutoSave();
}
