/*
 * Picks one message for the race status line by strict priority and draws it. DrawRaceStatusLine
 * tests the game-wide states first (decided vote, replay error, pause, loading, no cars) and then
 * hands the viewed car to DrawCarLines, which goes down its own list until a line applies. The
 * text passes through Upper or Lower to Message, which keeps its glyphs apart from whatever else
 * uses the screen batch. The yellow and blue flags are counters in the race view: they are set to
 * 100 while drawing here and counted down by the race step.
 */
#include "race/racestatus.h"

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/colours.h"
#include "graphics/engineinternal.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "net/session.h"
#include "net/votes.h"
#include "state/gamestate.h"
#include "race/racecontrol.h"
#include "race/raceinterface.h"
#include "state/racesession.h"
#include "race/racetime.h"
#include "race/raceview.h"
#include "vehicle/car.h"
#include "world/path.h"
#include "world/world.h"

namespace {

void DrawCentred(const char* text, float size, float height, uint32_t colour, int lower) {
  if (lower)
    DrawCentredSubMessage(text, size, height, colour);
  else
    DrawCentredMessage(text, size, height, colour);
}

uint32_t SplitTextColour() { return PackColourXRGB(Config.splitText[0], Config.splitText[1], Config.splitText[2]); }

// Draws the glyphs waiting in the screen batch with the font page they were
// put there with; no page is bound after it.
void EndText() {
  if (CurrentFontPage != -1) RenderEngine::FlushScreenBatch();
  CurrentFontPage = -1;
}

// One message, drawn whole before anything else uses the screen batch: the
// centred messages leave the glyphs since their last font-page change
// waiting there, and the next material (the timing panel's boxes) would
// draw them as solid blocks. It starts on no page, so that its first glyph
// binds its own whatever the material was, and blends; what follows finds
// blending as it was.
void Message(const char* text, float size, float height, uint32_t colour, int lower) {
  // Glyphs that others left in the batch go out first, while the blending they were queued under
  // still holds.
  EndText();
  const uint32_t blending = WantedRenderState(RS_ALPHABLENDENABLE);
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);
  DrawCentred(text, size, height, colour, lower);
  // The flush comes before the blending is put back, so the message's glyphs are drawn while it is
  // still on.
  EndText();
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, blending);
}

void Upper(const char* text, uint32_t colour) { Message(text, STATUS_UPPER_SIZE, STATUS_UPPER_HEIGHT, colour, 0); }
void Lower(const char* text, uint32_t colour) { Message(text, STATUS_LOWER_SIZE, STATUS_LOWER_HEIGHT, colour, 1); }

// Bit 10 of the frame clock: about half a second on, half off.
bool BlinkOn() { return (TotalTimeMs & 0x400) != 0; }

// The order is fixed by PitWorkText, which indexes this table with (work - 2) / 2; two
// neighbouring work codes share each place.
const char* const PitWorkPlaces[6] = {"FRONT", "LEFT FRONT", "RIGHT FRONT", "REAR", "LEFT REAR", "RIGHT REAR"};

// From 2 to 13 an even code is damage and the odd code after it a tyre change at the same place.
// Code 7 gives index (7 - 2) / 2 = 2 and is odd, so it reads "RIGHT FRONT TYRE CHANGE"; code 6
// reads "RIGHT FRONT DAMAGE".
void PitWorkText(int work, char* out, int n) {
  if (work >= 2 && work <= 13) {
    const char* place = PitWorkPlaces[(work - 2) / 2];
    snprintf(out, n, (work & 1) ? "%s TYRE CHANGE" : "%s DAMAGE", place);
  } else if (work == 14 || work == 15) {
    snprintf(out, n, "%s DAMAGE", work == 14 ? "MINOR" : "MAJOR");
  } else if (work == 16) {
    snprintf(out, n, "SETUP CHANGES");
  } else if (work == 17) {
    snprintf(out, n, "REFUELLING");
  } else {
    // Codes below 2 and above 17 end here, so the text is filled in whatever the code.
    snprintf(out, n, "STOP");
  }
}

// The race length of the track line.
void RaceLengthWords(const RaceSession* s, char* out, int n) {
  // Training wins over the session type, and qualifying over the race-length code, which is looked
  // at only when neither applies.
  if (LessonState) {
    snprintf(out, n, ": training");
  } else if (SessionType == 2) {
    int minutes = s->qualifyMinutes;
    if (minutes == 1)
      snprintf(out, n, ": 1 min qualifying");
    else
      snprintf(out, n, ": %d mins qualifying", minutes);
  } else if (s->raceLengthCode == 0) {
    snprintf(out, n, ": hot lapping");
  } else if (s->raceLengthCode > 190) {
    int hours = s->raceLengthCode - 190;
    if (hours == 1)
      snprintf(out, n, ": 1 hour");
    else
      snprintf(out, n, ": %d hours", hours);
  } else {
    // Codes up to 190 are laps, but above 100 the code is not the lap count itself: 150 stands for
    // 150 x 10 - 900 = 600 laps. The number shown therefore comes from LapCount.
    int laps = s->LapCount();
    if (laps == 1)
      snprintf(out, n, ": 1 lap");
    else
      snprintf(out, n, ": %d laps", laps);
  }
}

// Builds the upper line from the configuration name, the direction, the race length and the light
// scheme, and the lower line from the wind. Without a world the name is empty and the wind reads
// 0.
void DrawTrackLine(RaceView* view, const RaceSession* s, uint32_t colour) {
  const World* w = CurrentWorld;
  char line[160], length[40];
  RaceLengthWords(s, length, sizeof length);
  snprintf(line, sizeof line, "%s", w ? w->ConfigName() : "");
  // Each addition starts at the present end and is given only the room left, so a long name cuts
  // the line short instead of running past its 160 bytes.
  if (w && w->reversed) snprintf(line + strlen(line), sizeof line - strlen(line), " [%s] ", "reversed");
  snprintf(line + strlen(line), sizeof line - strlen(line), "%s", length);
  if (w && !view->ReplayPlaying && w->lightSchemes && w->lightScheme >= 0 && w->lightScheme < w->lightSchemeCount) {
    char name[17];
    // A scheme name may fill all 16 bytes with no end mark, so it is copied and ended here before
    // it is printed.
    memcpy(name, w->lightSchemes[w->lightScheme].name, 16);
    name[16] = 0;
    snprintf(line + strlen(line), sizeof line - strlen(line), " (%s)", name);
  }
  Upper(line, colour);
  float strength = w ? w->meanWindStrength : 0.0f;
  char wind[96];
  // A multiplayer race whose host asks for a pit stop says so first.
  const char* prefix = MultiplayerActive && SessionType == 1 && (ActiveHostFlags & 0x40) ? "Pit stop required : " : "";
  // The factors turn metres per second into the chosen unit: a strength of 10 shows as 36 km/h or
  // 22 mph.
  snprintf(wind, sizeof wind, "%swind speed %.0f %s", prefix, Config.milesKm ? strength * 3.6f : strength * 2.237f,
           Config.milesKm ? "km/h" : "mph");
  Lower(wind, colour);
}

// Ready count-down of a start that waits: the lights' state, or the seconds
// to the car's armed start step.
bool DrawReady(const RaceSession* s, const Car* car, uint32_t colour) {
  const World* w = CurrentWorld;
  char line[32];
  if (car->armedStartStep > 0 && car->stepCounter < car->armedStartStep) {
    // The steps left are rounded up to whole seconds: 101 steps show 2, 100 show 1 and a single
    // step still shows 1, so 0 does not appear before the start.
    snprintf(line, sizeof line, "Ready : %d", (car->armedStartStep - car->stepCounter + 99) / 100);
    Upper(line, colour);
    return true;
  }
  if (w && !w->StartLightsGreen() && SessionType == 2 && s->started) {
    snprintf(line, sizeof line, "Ready : %d", 4 - w->startLightState);
    Upper(line, colour);
    return true;
  }
  return false;
}

// A slow car 1 to 30 path nodes ahead of the viewed car while it is fast
// shows the yellow flag; the car's blue-flag count (sent at 5) the blue.
void UpdateFlagSteps(RaceView* view, const RaceSession* s, const Car* car) {
  const TrackPath* path = car->follower.path;
  if (path && path->nodeCount > 0 && car->follower.node >= 0 && car->speed > car->SlowSpeedThreshold()) {
    for (int i = 0; i < s->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
      const Car* other = s->slots[i].car;
      if (!other || other == car || !other->slowFlag || other->follower.node < 0) continue;
      // Adding nodeCount before the remainder carries the distance across the end of the lap. On
      // 300 nodes, node 295 to node 5 gives (5 - 295 + 300) % 300 = 10 ahead, while a car 5 nodes
      // behind gives 295 and falls outside the range.
      int ahead = (other->follower.node - car->follower.node + path->nodeCount) % path->nodeCount;
      // 100 steps are one second, so the flag outlasts the last sighting by that long in running
      // time.
      if (ahead >= 1 && ahead <= 30) view->YellowFlagSteps = 100;
    }
  }
  if (car->blueCounter >= 5) view->BlueFlagSteps = 100;
}

// The order of the tests is the priority, and each return ends the choice. The flag counters are
// refreshed before the first test, so they stay right while a more urgent message covers them.
void DrawCarLines(RaceView* view, const RaceSession* s, Car* car, uint32_t colour) {
  char line[160];
  UpdateFlagSteps(view, s, car);
  if (car->wrongWaySteps > 0) {
    int action = car->wrongWayRecord[2];
    const uint32_t red = PackColourXRGB(255, 0, 0);
    // Only actions 1 to 3 have a word in the table; other values show the warning without a
    // consequence.
    if (action >= 1 && action <= 3) {
      const char* const words[3] = {"KICK", "BAN", "SPECTATE"};
      snprintf(line, sizeof line, "%s : %s - %s", "WARNING", "WRONG WAY", words[action - 1]);
    } else {
      snprintf(line, sizeof line, "%s : %s", "WARNING", "WRONG WAY");
    }
    Upper(line, red);
    return;
  }
  if (car->parked) return Upper("RETIRED", colour);
  if (view->StatusText[0]) return Upper(view->StatusText, colour);
  if (view->YellowFlagSteps > 0) return Upper("YELLOW FLAG", PackColourXRGB(255, 255, 120));
  if (view->BlueFlagSteps > 0) return Upper("BLUE FLAG", PackColourXRGB(80, 80, 255));
  // A local car knows its stage of pit work and shows the time and the job; a remote car has only
  // the remotePitStop flag further down.
  if (!car->remote && car->pitWorkStage != 0) {
    int seconds = (car->stepCounter - car->slowStep) / 100;
    if (car->pitLaneState == 4) {
      // The kinds are tested in order: a work mask with just bit 1 set wins over a penalty, and a
      // penalty is named only while the stop is under 999 seconds.
      const char* kind = car->workMask == (1 << 1)                                       ? "PIT STOP [no work] : %d"
                         : (car->penaltyState == 3 || car->penaltyState == 4) && seconds < 999 ? "PIT STOP [penalty] : %d"
                                                                                           : "PIT STOP [finished] : %d";
      snprintf(line, sizeof line, kind, seconds);
      return Upper(line, colour);
    }
    snprintf(line, sizeof line, "PIT STOP : %d", seconds);
    Upper(line, colour);
    PitWorkText(car->pitWorkStage, line, sizeof line);
    return Lower(line, colour);
  }
  if (car->remote && car->remotePitStop) return Upper("PIT STOP", colour);
  if (car->TimingDisplayActive() && car->statusText[0]) {
    char prefix[48];
    snprintf(prefix, sizeof prefix, "%s in ", car->statusText);
    // The prefix already ends in a blank, so no separator is asked for.
    FormatRaceTime(line, sizeof line, prefix, 0, car->lastTime);
    return Upper(line, colour);
  }
  switch (car->penaltyState) {
    case 1: case 2: return Upper("DRIVE-THROUGH PENALTY", colour);
    case 3: case 4: return Upper("STOP-GO PENALTY", colour);
    case 5: return Upper("30 SECOND TIME PENALTY", colour);
    case 6: return Upper("45 SECOND TIME PENALTY", colour);
    default: break;
  }
  if (car->TimingDisplayActive() && Config.checkpointText) {
    FormatRaceTime(line, sizeof line, car->timingShown ? "lap time" : "split time", 1, car->lastTime);
    return Upper(line, colour);
  }
  // For the first 400 steps, four seconds, the track line stands in front of the ready count and
  // the driver's name.
  if (s->stepClock < 400) return DrawTrackLine(view, s, colour);
  if (DrawReady(s, car, colour)) return;
  if (car != view->OwnCar && ViewType != 2) {
    DriverSlot* slot = car->FindDriverSlot();
    if (slot) {
      snprintf(line, sizeof line, "Riding with %s", slot->info.name);
      Upper(line, colour);
    }
  }
}

}  // namespace

// The word depends on whether the wanted session is the one already running: a vote for qualifying
// reads "Qualifying RESTARTS" during qualifying and "Qualifying STARTS" otherwise.
void DrawVoteStatus() {
  const char* session = DecidedVoteKind == RACE_VOTE_QUALIFY ? "Qualifying" : "Race";
  const char* action = "ENDS";
  if (DecidedVoteKind == RACE_VOTE_RESTART) action = SessionType == 1 ? "RESTARTS" : "STARTS";
  if (DecidedVoteKind == RACE_VOTE_QUALIFY) action = SessionType == 2 ? "RESTARTS" : "STARTS";
  char line[64];
  // Whole seconds plus one: a countdown of 299 shows 3 and one of 99 shows 1, so the last second
  // still reads 1.
  snprintf(line, sizeof line, "%s %s : %d", session, action, DecidedVoteCountdown / 100 + 1);
  Upper(line, SplitTextColour());
}

void DrawRaceStatusLine(RaceView* view) {
  if (!view || OptionsTabOpen || !ShowInterface) return;
  uint32_t colour = SplitTextColour();
  if (DecidedVoteKind) return DrawVoteStatus();
  // In the dark phase of the blink this test fails and the tests below go on, so the replay error
  // and the pause alternate with the line that would otherwise be shown.
  if (view->ReplayOutOfSync && BlinkOn()) return Upper("replay OOS error", colour);
  if (GamePaused && BlinkOn()) return Upper("paused", colour);
  // While the world loads, the step it is at.
  if (CurrentWorld && CurrentWorld->IsLoading()) return Upper(CurrentWorld->statusText, colour);
  RaceSession* s = CurrentRaceSession;
  if (!s || !s->started) {
    // The other run modes leave the line empty when there is no started session.
    if (RunMode == RUN_NORMAL) Upper("no cars in race", colour);
    return;
  }
  Car* car = view->ViewedCar;
  if (car) DrawCarLines(view, s, car, colour);
}
