/*
 * Keeps a session's result table in finishing order and turns its entries into messages, sounds,
 * credits and statistics. A finish in a race enters through FinishDriver, which applies penalties,
 * sorts the entry in and sets lastResultFrame a fixed delay ahead; AnnounceFinishes later walks
 * the table and holds back places that running cars could still change. AddResult is a second way
 * in: it keeps one entry per driver name, replaced when a better time comes. The flags
 * RESULT_PROVISIONAL and RESULT_ANNOUNCED carry an entry's progress from one pass to the next, and
 * resultsPending tells CheckUnfinishedDrivers that places are still held.
 */
#include "state/raceresults.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio/sound.h"
#include "core/cartables.h"
#include "core/colourtext.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/texts.h"
#include "net/connection.h"
#include "net/insim.h"
#include "net/masterlink.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/votes.h"
#include "state/gamestate.h"
#include "race/lessons.h"
#include "state/racesession.h"
#include "race/raceview.h"
#include "vehicle/car.h"
#include "world/layout.h"
#include "world/world.h"

namespace {

constexpr int RESULTS_DELAY_FRAMES = 100;
// Caps both a single award and the credits total of the profile.
constexpr int MAX_CREDITS = 1000000;
// Measured in car steps since the last timing; a car must exceed it, so exactly 800 is still in
// time.
constexpr int UNFINISHED_TICKS = 800;

void PlayCentred(int sample) { PlaySample(sample, 0.5f, 0.5f); }

// A stored name may fill its 24 bytes without a terminator, so the buffer needs a 25th byte for
// the zero.
void EntryName(const RaceResult& entry, char out[25]) {
  memcpy(out, entry.name, 24);
  out[24] = 0;
}

void SlotName(const DriverSlot* slot, char out[25]) {
  memcpy(out, slot->info.name, 24);
  out[24] = 0;
}

// A race, as opposed to practice, qualifying or an autocross layout: only
// there can a running car still change the order of the finishers.
int FinishesWait() { return IsRaceSession() && !LayoutHasStart(); }

// The track and its configuration for credits and statistics: the loaded
// world's, else the session's.
int TrackIndexNow(int32_t* value) {
  const char* code = nullptr;
  return FindTrackIndex(Config.mapName, value, &code);
}

int ConfigNow(const RaceSession* session) { return CurrentWorld ? CurrentWorld->config : session->config; }
int ReversedNow(const RaceSession* session) { return CurrentWorld ? CurrentWorld->reversed : session->reversed; }

// The text is used as a format string, so it must hold one string placeholder, for the name.
void Line(int text, const char* name, const Colour* colour) {
  char line[160];
  snprintf(line, sizeof line, Texts[text], name);
  AddMessage(line, colour);
}

}  // namespace

void RaceResult::Fill(const DriverSlot* slot, int32_t total, int32_t best, int resultFlags, int lapCount,
                      int stops) {
  // Clearing first pads short names and codes with zeros and leaves the car code empty when
  // neither lookup below finds one.
  memset(this, 0, sizeof *this);
  memcpy(name, slot->info.name, sizeof name);
  memcpy(plate, slot->info.plate, sizeof plate);
  const char* code = nullptr;
  if (slot->car && slot->car->carCode[0]) {
    code = slot->car->carCode;
  } else {
    // With no car, or a car without a code, the type comes from the car name in the driver's
    // setup.
    int type = FindCarByName(slot->setup.carName);
    if (type >= 0) code = CarCodes[type];
  }
  // Copies at most three characters and no terminator; readers must add their own, as
  // AnnounceFinishes does with its four-byte buffer.
  if (code) memcpy(carCode, code, strnlen(code, 3));
  laps = (uint16_t)lapCount;
  playerFlags = slot->info.flags;
  flags = (uint8_t)resultFlags;
  pitStops = (uint8_t)stops;
  totalTime = total;
  bestLap = best;
}

void BuildStatsRecord(uint8_t out[STATS_RECORD_BYTES], uint32_t userId, int trackIndex, int config, int reversed,
                      int carType, int place, int slotCount, int raceLengthCode, int32_t totalTime) {
  // The user id goes out lowest byte first whatever the machine's byte order: 0x01020304 becomes
  // 04 03 02 01.
  for (int b = 0; b < 4; ++b) out[b] = (uint8_t)(userId >> (8 * b));
  out[4] = (uint8_t)trackIndex;
  // The configuration counts from 1 in the session and from 0 in the record.
  out[5] = (uint8_t)(config - 1);
  out[6] = (uint8_t)reversed;
  out[7] = (uint8_t)carType;
  out[8] = (uint8_t)place;
  out[9] = (uint8_t)slotCount;
  out[10] = (uint8_t)raceLengthCode;
  SplitTimeHours(out + 11, totalTime);
}

// The place counts from 1 here, while table indexes count from 0. The place texts must stand in
// sequence from TX_3A_FNSH_1ST: place 3 reads the entry two after it. Places outside the range get
// the unclassified text. The copy is given 32 as its size, so the destination must have that room.
void PlaceText(char* destination, int place) {
  const char* text = place >= 1 && place <= SlotLimit && place <= MAX_DRIVER_SLOTS
                         ? Texts[TX_3A_FNSH_1ST + place - 1]
                         : Texts[TX_3A_FNSHUNCL];
  CopyText(destination, text, 32);
}

// The place counts from 0. With four or more drivers the first three get a base of 3, 2 and 1;
// each driver fewer than four takes one off, so with three drivers it is 2, 1 and 0. The base
// doubles once per skill level, less two in a one-lap race and less one over two laps: a winner
// among four at level 3 gets 3 * 8 = 24 over five laps, but 3 * 2 = 6 over one.
int FinishCredits(int place, int countedDrivers, int laps, int skillLevel, int specialTrack, int specialWin) {
  if (specialTrack) return specialWin ? 1 : 0;
  int three = 3 - place, four = 4 - countedDrivers;
  int base = (three > 0 ? three : 0) - (four > 0 ? four : 0);
  if (base <= 0) return 0;
  int doublings = laps == 1 ? skillLevel - 2 : laps == 2 ? skillLevel - 1 : skillLevel;
  // The skill level comes from files and packets: the award saturates
  // rather than overflows.
  for (int i = 0; i < doublings && base < MAX_CREDITS; ++i) base *= 2;
  return base < MAX_CREDITS ? base : MAX_CREDITS;
}

// Takes a place counted from 0. A nonzero first means that no provisional message was shown: it
// picks the finishing text rather than the confirming one and allows the sound, which a
// provisional finish has already played. Credits do not depend on it, since they are awarded only
// here, at the final announcement.
void AnnounceOneFinish(DriverSlot* slot, int place, int first) {
  RaceSession* session = CurrentRaceSession;
  if (!session || !slot) return;
  char name[25], placeText[32] = {};
  SlotName(slot, name);
  const int lone = session->slotCount == 1;
  if (lone) {
    Line(TX_3A_X_FINISH, name, &ColourPaleOrange);
  } else if (place > 0) {
    PlaceText(placeText, place + 1);
    char line[160];
    snprintf(line, sizeof line, Texts[first ? TX_3A_X_FINPLC : TX_3G_X_CONPLC], name, placeText);
    AddMessage(line, &ColourPaleOrange);
  } else {
    Line(TX_3A_X_WONRAC, name, &ColourPaleYellow);
    QualifyingGridPending = 0;
  }
  const int localHuman = slot->info.kind == PLAYER_LOCAL_HUMAN;
  if (localHuman && first) PlayCentred(place > 0 || lone ? SND_FINISH_RACE : SND_WIN_RACE);

  int32_t trackValue = 0;
  int track = TrackIndexNow(&trackValue);
  if (localHuman && GameState == GAME_RACING && !MultiplayerReplayPlaying && track >= 0 && CurrentWorld) {
    int counted = 0;
    for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
      int kind = session->slots[i].info.kind;
      // Once the layout has objects, AI drivers no longer count towards the field, which lowers
      // the base award: one human and three AI cars count as one driver and earn nothing.
      if (CurrentWorld->layoutObjectCount > 0 && kind != PLAYER_LOCAL_HUMAN && kind != PLAYER_REMOTE_HUMAN) continue;
      ++counted;
    }
    // Here the usual scale is replaced by one credit for a win against at least one other driver.
    int special = track == 3 && CurrentWorld->config > 1;
    int award = FinishCredits(place, counted, session->LapCount(), session->skillLevel, special,
                              place == 0 && session->slotCount >= 2);
    if (award > 0) {
      // The sum is made in 64 bits so that it cannot wrap before the cap. The message names the
      // full award, even where the cap cuts the new total.
      int64_t total = (int64_t)PlayerProfile.credits + award;
      PlayerProfile.credits = (int)(total < MAX_CREDITS ? total : MAX_CREDITS);
      char line[96];
      if (award == 1)
        snprintf(line, sizeof line, Texts[TX_3A_ONECRTTX], PlayerProfile.credits);
      else
        snprintf(line, sizeof line, Texts[TX_3A_XCRDSTTX], award, PlayerProfile.credits);
      AddMessage(line, &ColourPaleGreen);
      SavePlayerFile();
    }
  }

  // A lone driver's status text stays as it is (its place text was never
  // made).
  if (Car* car = slot->car; car && !lone) {
    if (place > 0)
      CopyText(car->statusText, placeText, sizeof car->statusText);
    else
      CopyText(car->statusText, "WINNER", sizeof car->statusText);
  }
}

// Must run before the new race takes results. A session with a layout start keeps its table
// whatever keepResults says.
void RaceSession::ResetForRace(int keepResults) {
  for (int i = 0; i < MAX_DRIVER_SLOTS; ++i) {
    slots[i].ResetRecordedControls();
    // Position records are stepped from this race's start: the newest one of
    // the race before must not hold back this race's.
    slots[i].positionFrame = 0;
    slots[i].newPosition = 0;
  }
  timesHotLaps = 0;
  hotLapValidity = HOT_LAP_NONE;
  pendingHotLapValidity = HOT_LAP_NONE;
  orderCount = 0;
  resultsPending = 0;
  // Hot laps are timed only for a lone local human outside multiplayer. The mark set here is
  // pending and becomes current at the next NextHotLap, so the resets above must come first.
  if (hotLapFlag && !MultiplayerActive && slotCount == 1 && slots[0].info.kind == PLAYER_LOCAL_HUMAN) {
    timesHotLaps = 1;
    SetHotLapValidity(1);
  }
  if (!keepResults && !LayoutHasStart()) ClearResults();
}

// The time comes without penalties; they are added to the total that is stored and sorted, while
// the raw time is what other cars are compared with at the end. A full table, a bad index or a
// slot without a car leaves everything unchanged.
void RaceSession::FinishDriver(int slotIndex, int32_t time, int laps) {
  if (resultCount >= SlotLimit || resultCount >= MAX_DRIVER_SLOTS) return;
  if (slotIndex < 0 || slotIndex >= slotCount || slotIndex >= MAX_DRIVER_SLOTS) return;
  DriverSlot* slot = &slots[slotIndex];
  Car* car = slot->car;
  if (!car) return;
  AutoKickArmed = 0;

  int flags = 0;
  int32_t total = time;
  switch (car->penaltyState) {
    case 1:
    case 2:
      flags = RESULT_DSQ_PENALTY;
      break;
    case 3:
    case 4:
      flags = RESULT_DSQ_PENALTY2;
      break;
    case 5:
      // Times are in hundredths of a second, so 30 seconds are 3000 and 45 seconds are 4500.
      total += 3000;
      flags = RESULT_30S;
      break;
    case 6:
      total += 4500;
      flags = RESULT_45S;
      break;
    default:
      break;
  }
  // The rule that demands a pit stop applies only if no penalty has disqualified the car already,
  // so the first reason stays the recorded one.
  if (MultiplayerActive && (ActiveHostFlags & 64) && car->pitStops == 0 && !(flags & RESULT_DISQUALIFIED))
    flags |= RESULT_DSQ_NO_PIT;
  if (flags & RESULT_DISQUALIFIED) CopyText(car->statusText, Texts[TX_3A_DSQULCAP], sizeof car->statusText);

  int limit = SlotLimit < MAX_DRIVER_SLOTS ? SlotLimit : MAX_DRIVER_SLOTS;
  int place = resultCount;
  // A disqualified driver stays at the end. Others go before the first entry that is disqualified,
  // has fewer laps, or has the same laps and a larger total; an equal total therefore ranks behind
  // the earlier arrival.
  if (!(flags & RESULT_DISQUALIFIED)) {
    for (int i = 0; i < resultCount; ++i) {
      const RaceResult& e = results[i];
      if (e.Disqualified() || e.laps < laps || (e.laps == laps && e.totalTime > total)) {
        place = i;
        break;
      }
    }
  }
  // The entries below move down one; the last of a full table drops off.
  int kept = resultCount < limit - 1 ? resultCount : limit - 1;
  for (int i = kept; i > place; --i) results[i] = results[i - 1];

  car->SetFinished();
  // Keeps the loop below from making a second result for this car, and tells AnnounceFinishes that
  // it can no longer change the order.
  car->resultMade = 1;
  results[place].Fill(slot, total, car->bestLap, flags, laps, car->pitStops);
  lastResultFrame = MultiplayerFrame + RESULTS_DELAY_FRAMES;
  // Taken before the count grows. It also bounds the recursion below: nested calls find a filled
  // table and return before the loop.
  const int firstFinisher = resultCount == 0;
  resultCount = (uint8_t)(kept + 1);

  if (!firstFinisher) return;
  for (int i = 0; i < slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    Car* other = slots[i].car;
    // The laps and race times every machine agrees on: a car's owner counts
    // its laps before the others hear of them.
    if (i == slotIndex || !other || other->resultMade || other->resultTime <= time) continue;
    other->raceFinished = 1;
    other->SetFinished();
    FinishDriver(i, other->resultTime, other->lapsConfirmed);
  }
}

int RaceSession::HasResultFor(const DriverSlot* slot) const {
  char name[25], other[25];
  SlotName(slot, name);
  for (int i = 0; i < resultCount && i < MAX_DRIVER_SLOTS; ++i) {
    EntryName(results[i], other);
    if (strcmp(name, other) == 0) return 1;
  }
  return 0;
}

// The slot must lie in this session's own array, because its index is found by pointer
// subtraction. A nonzero total compares race times, zero compares best laps. Names match without
// regard to case, and an equal or slower time leaves the old entry in place.
void RaceSession::AddResult(DriverSlot* slot, int32_t bestLap, int32_t total) {
  if (!slot) return;
  char name[25], other[25];
  SlotName(slot, name);
  int earlier = 0;
  for (int i = 0; i < resultCount && i < MAX_DRIVER_SLOTS; ++i) {
    EntryName(results[i], other);
    if (strcasecmp(name, other) != 0) continue;
    if (total != 0 ? total >= results[i].totalTime : bestLap >= results[i].bestLap) return;
    // Closes the gap and clears the freed last entry, so the driver is sorted in afresh. The space
    // just freed is why the limit check below is skipped for a replaced entry.
    for (int k = i; k + 1 < resultCount && k + 1 < MAX_DRIVER_SLOTS; ++k) results[k] = results[k + 1];
    --resultCount;
    memset(static_cast<void*>(&results[resultCount]), 0, sizeof results[resultCount]);
    earlier = 1;
    break;
  }
  if (!earlier && (resultCount >= SlotLimit || resultCount >= MAX_DRIVER_SLOTS)) return;
  InsertResult((int)(slot - slots), bestLap, total);
}

// Relies on the table being sorted by the same key, total or best lap; ties go behind. The entry
// carries no flags, laps or pit stops.
void RaceSession::InsertResult(int slotIndex, int32_t bestLap, int32_t total) {
  if (slotIndex < 0 || slotIndex >= MAX_DRIVER_SLOTS || resultCount >= MAX_DRIVER_SLOTS) return;
  int place = resultCount;
  for (int i = 0; i < resultCount; ++i) {
    if (total != 0 ? results[i].totalTime > total : results[i].bestLap > bestLap) {
      place = i;
      break;
    }
  }
  if (total != 0) {
    // The count does not yet include this entry, so the winning sound needs two others behind it.
    // The first entry of an empty table counts as a last place and gets the message sound.
    if (place == resultCount)
      PlayCentred(SND_SYS_MESSAGE);
    else if (place == 0 && resultCount >= 2)
      PlayCentred(SND_WIN_RACE);
    else
      PlayCentred(SND_FINISH_RACE);
  }
  for (int i = resultCount; i > place; --i) results[i] = results[i - 1];
  const DriverSlot* slot = &slots[slotIndex];
  results[place].Fill(slot, total, bestLap, 0, 0, 0);
  if (InSimCarInfoOn()) InSimSendResult(&results[place], place);
  ++resultCount;
}

// Can run repeatedly: announced entries are skipped, and held ones are tried again on the next
// pass.
void RaceSession::AnnounceFinishes() {
  lastResultFrame = 0;
  resultsPending = 0;
  int announced = 0;
  const int wait = FinishesWait();
  for (int i = 0; i < resultCount && i < MAX_DRIVER_SLOTS; ++i) {
    RaceResult& entry = results[i];
    if (entry.flags & RESULT_ANNOUNCED) continue;
    char name[25];
    EntryName(entry, name);

    if (wait && !entry.Disqualified()) {
      int hold = 0;
      for (int s = 0; s < slotCount && s < MAX_DRIVER_SLOTS && !hold; ++s) {
        const Car* car = slots[s].car;
        if (!car || car->resultMade) continue;
        // A running car with at least as many confirmed laps could still end ahead. A time penalty
        // widens this to cars one lap short: against a finisher with 5 laps and 30 seconds added,
        // a car on 4 may complete its fifth within that margin.
        if (car->lapsConfirmed >= entry.laps) hold = 1;
        if ((entry.flags & (RESULT_30S | RESULT_45S)) && car->lapsConfirmed + 1 == entry.laps) hold = 1;
      }
      if (hold) {
        resultsPending = 1;
        // The provisional message and sound come once, however many passes the entry is held for.
        if (!(entry.flags & RESULT_PROVISIONAL)) {
          entry.flags |= RESULT_PROVISIONAL;
          int behind = results[0].laps - entry.laps;
          char line[160];
          if (entry.Disqualified())
            snprintf(line, sizeof line, Texts[TX_3G_X_DISQUA], name);
          else if (behind <= 0)
            snprintf(line, sizeof line, Texts[TX_3A_X_FINISH], name);
          else if (behind == 1)
            snprintf(line, sizeof line, Texts[TX_3G_X_FIN1BE], name);
          else
            snprintf(line, sizeof line, Texts[TX_3G_X_FINXBE], name, behind);
          AddMessage(line, &ColourLightGrey);
          DriverSlot* slot = FindSlotByName(name);
          if (slot && slot->info.kind == PLAYER_LOCAL_HUMAN) PlayCentred(SND_FINISH_RACE);
        }
        continue;
      }
    }

    // Must be read before the next line clears the provisional flag.
    const int shown = (entry.flags & RESULT_PROVISIONAL) != 0;
    entry.flags = (uint8_t)((entry.flags & ~RESULT_PROVISIONAL) | RESULT_ANNOUNCED);
    announced = 1;
    DriverSlot* slot = FindSlotByName(name);
    if (slot) LessonNoteFinish(slot, i);
    if (InSimCarInfoOn()) InSimSendResult(&entry, i);
    // The driver may have no slot by now. InSim has had the result already, but credits and
    // statistics need the slot.
    if (!slot) {
      AddMessage(Texts[TX_3A_UNKNWFIN], &ColourPaleRed);
      continue;
    }
    if (entry.Disqualified()) {
      if (!shown) Line(TX_3G_X_DISQUA, name, &ColourLightGrey);
      continue;
    }
    AnnounceOneFinish(slot, i, !shown);
    if (IsHostLinkedForStats() && !LayoutHasStart()) {
      int32_t value = 0;
      int track = TrackIndexNow(&value);
      int config = ConfigNow(this);
      char code[4] = {};
      memcpy(code, entry.carCode, 3);
      int carType = FindCarByCode(code);
      if (track >= 0 && (value != 0 || (track == 3 && config > 2)) && carType >= 0) {
        int conn = slot->info.connectionIndex;
        int ai = slot->info.kind == PLAYER_LOCAL_AI || slot->info.kind == PLAYER_REMOTE_AI;
        // AI drivers, and connection indexes beyond the table, are reported with user id 0.
        uint32_t userId = !ai && conn < ConnectionCount && conn < MAX_CONNECTIONS ? GameConnections[conn].userId : 0;
        uint8_t record[STATS_RECORD_BYTES];
        BuildStatsRecord(record, userId, track, config, ReversedNow(this), carType, i + 1, slotCount, raceLengthCode,
                         entry.totalTime);
        SendMasterStats(record, 4, STATS_RECORD_BYTES, conn);
      }
    }
  }
  if (announced) PlayCentred(SND_SYS_MESSAGE);
}

// A single unannounced entry is enough to start the full delay again from the current frame.
void RaceSession::MarkResultsDue() {
  for (int i = 0; i < resultCount && i < MAX_DRIVER_SLOTS; ++i) {
    if (!(results[i].flags & RESULT_ANNOUNCED)) {
      lastResultFrame = MultiplayerFrame + RESULTS_DELAY_FRAMES;
      return;
    }
  }
}

// Host only, and only while the last announcing pass left places held. It takes the first
// unannounced, valid entry and looks for a car that could still affect it but has passed no timing
// point for too long.
void RaceSession::CheckUnfinishedDrivers() {
  if (!MultiplayerActive || !MultiplayerHostFlag || !resultsPending || !FinishesWait()) return;
  const RaceResult* entry = nullptr;
  for (int i = 0; i < resultCount && i < MAX_DRIVER_SLOTS && !entry; ++i)
    if (!results[i].Disqualified() && !(results[i].flags & RESULT_ANNOUNCED)) entry = &results[i];
  if (!entry) return;
  for (int s = 0; s < slotCount && s < MAX_DRIVER_SLOTS; ++s) {
    const Car* car = slots[s].car;
    if (!car || car->finished || !(slots[s].info.flags & PLAYER_IN_RACE) || car->lapsDone > entry->laps) continue;
    int32_t sinceStart = car->stepCounter - car->raceStartStep;
    // For example, 9000 steps since the start with the last timing at 8000 gives 1000, over the
    // limit of 800.
    if (sinceStart - car->lastTimingTime <= UNFINISHED_TICKS) continue;
    // Type 17 is the race-control packet that the race keys send too. One driver is handled per
    // call; others wait for a later one.
    uint8_t packet[4] = {17, 9, slots[s].info.playerId, 1};
    SendGamePacket(packet, 4);
    return;
  }
}

// Moves the pending mark to the lap now starting and empties it, so a mark applies to one lap.
void RaceSession::NextHotLap() {
  hotLapValidity = pendingHotLapValidity;
  pendingHotLapValidity = HOT_LAP_NONE;
}

// Maps valid 1 to 1 and 0 to 2, so that an invalid lap differs from one without a mark.
void RaceSession::SetHotLapValidity(int valid) { pendingHotLapValidity = 2 - valid; }

void RaceSession::ClearHotLap() {
  hotLapNumber = 0;
  hotLapSplits = 0;
  memset(hotLapTimes, 0, sizeof hotLapTimes);
}

