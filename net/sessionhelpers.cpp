/*
 * Answers small questions for the race and multiplayer code out of shared globals, and keeps two
 * lists of its own: the recently used ids and the skins whose files are not here. A new id is
 * searched for in the recent list, the connections and the driver slots, then put into the recent
 * list at once. Skin names enter through AddMissingSkin, which refuses duplicates, and leave
 * through PruneMissingSkins when a file turns up; LoadMissingSkinList clears, adds and prunes in
 * that order. The lists are plain globals, used here without a lock.
 */
#include "net/sessionhelpers.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio/sound.h"
#include "core/remotename.h"
#include "core/texts.h"
#include "net/connection.h"
#include "net/netstate.h"
#include "net/session.h"
#include "platform/files.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "vehicle/car.h"
#include "world/path.h"
#include "world/world.h"

int SlotLimit = 12;

char MissingSkins[MISSING_SKIN_COUNT][MISSING_SKIN_BYTES];
int MissingSkinCount = 0;

namespace netstate {
uint8_t RecentIds[RECENT_ID_COUNT];
}  // namespace netstate
using namespace netstate;

namespace {

bool SkinFileExists(const char* path) {
  FILE* f = SysOpenFile(path, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

bool IdInUse(int id) {
  for (int i = 0; i < RECENT_ID_COUNT; ++i)
    if (RecentIds[i] == id) return true;
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c)
    if (GameConnections[c].id == id) return true;
  if (RaceSession* session = CurrentRaceSession) {
    for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i)
      if (session->slots[i].info.playerId == id) return true;
  }
  return false;
}

}  // namespace

int NewUniqueId() {
  for (int id = 1; id <= 255; ++id) {
    if (IdInUse(id)) continue;
    // Remembering the id at once keeps two calls in a row apart: if the first returns 1, the
    // second skips it even though no slot or connection carries the 1 yet.
    RememberUsedId(id);
    return id;
  }
  return 0;
}

void RememberUsedId(int id) {
  // The last entry is overwritten by the shift. Duplicates are not looked for, so an id remembered
  // twice takes two of the 64 places.
  memmove(RecentIds + 1, RecentIds, RECENT_ID_COUNT - 1);
  RecentIds[0] = (uint8_t)id;
}

int IsRaceFinishedFor(int lap, int time, const Car* car) {
  int laps = RaceLapCount();
  if (laps) return lap == laps;
  int hours = RaceHourCount();
  if (!hours) return 0;
  RaceSession* session = CurrentRaceSession;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    const DriverSlot* slot = &session->slots[i];
    if (!slot->car || slot->car == car || slot->car->resultMade) continue;
    // In an hour race a car is not finished while another car without a result has as many laps or
    // more: completing lap 40 gives 0 if such a car also has 40 confirmed. Otherwise the time
    // decides, in hundredths: 2 hours are 720000.
    if (slot->car->lapsConfirmed >= lap) return 0;
  }
  return time >= hours * 360000;
}

// Qualifying needs a configuration that closes its loop: an open one (a
// single stage, an arena) races without it. Before a world is loaded the
// settings alone decide.
int StartsWithQualifying() {
  if (RaceQualifyMinutes == 0 || RaceLaps == 0) return 0;
  const World* world = CurrentWorld;
  if (!world) return 1;
  return world->currentPath && (world->currentPath->flags & PATH_CLOSED) ? 1 : 0;
}

// Works on hundredths, with negative times taken as 0: 12345 gives 2 minutes, 3 seconds and 45
// hundredths.
void SplitTime(uint8_t out[4], int t) {
  if (t < 0) t = 0;
  out[0] = (uint8_t)(t / 6000);
  out[1] = (uint8_t)(t / 100 % 60);
  out[2] = (uint8_t)(t % 100);
  out[3] = 0;
}

void SplitTimeHours(uint8_t out[5], int t) {
  if (t < 0) t = 0;
  out[0] = (uint8_t)(t / 360000);
  out[1] = (uint8_t)(t / 6000 % 60);
  out[2] = (uint8_t)(t / 100 % 60);
  out[3] = (uint8_t)(t % 100);
  out[4] = 0;
}

void QualifyText(char* out) {
  if (RaceQualifyMinutes <= 0)
    snprintf(out, 32, "%s", Texts[TX_3A_NO_QUALI]);
  else if (RaceQualifyMinutes == 1)
    snprintf(out, 32, "%s", Texts[TX_3A_QUAL1MIN]);
  else
    snprintf(out, 32, Texts[TX_3A_QUALXMIN], RaceQualifyMinutes);
}

void RaceLengthText(char* out) {
  // Settings above 190 count hours: 191 is one hour, 192 two.
  if (RaceLaps > 190) {
    int hours = RaceLaps - 190;
    if (hours == 1)
      snprintf(out, 32, "%s", Texts[TX_3A_RACE1HOU]);
    else
      snprintf(out, 32, Texts[TX_3A_RACEXHOU], hours);
    return;
  }
  int laps = SettingsLapCount();
  if (laps == 0)
    snprintf(out, 32, "%s", Texts[TX_3A_SMLPRACT]);
  else if (laps == 1)
    snprintf(out, 32, "%s", Texts[TX_3A_RACE1LAP]);
  else
    snprintf(out, 32, Texts[TX_3A_RACEXLAP], laps);
}

void WindText(char* out) {
  int text = RaceWind <= 0 ? TX_3A_ZEROWIND : RaceWind == 1 ? TX_3A_LOW_WIND : TX_3A_HIGHWIND;
  snprintf(out, 32, "%s", Texts[text]);
}

int AddMissingSkin(const char* name) {
  // Names come from replays and other players and end up in paths.
  if (!name || !IsSafeRemoteName(name) || strlen(name) >= MISSING_SKIN_BYTES) return 0;
  if (MissingSkinCount >= MISSING_SKIN_COUNT) return 0;
  for (int i = 0; i < MissingSkinCount; ++i)
    if (strcasecmp(MissingSkins[i], name) == 0) return 0;
  memset(MissingSkins[MissingSkinCount], 0, MISSING_SKIN_BYTES);
  memcpy(MissingSkins[MissingSkinCount], name, strlen(name));
  ++MissingSkinCount;
  return 1;
}

void PruneMissingSkins() {
  for (int i = 0; i < MissingSkinCount;) {
    char own[64], downloaded[64];
    snprintf(own, sizeof own, "data\\skins\\%s.jpg", MissingSkins[i]);
    snprintf(downloaded, sizeof downloaded, "data\\skins_x\\%s.jpg", MissingSkins[i]);
    if (SkinFileExists(own) || SkinFileExists(downloaded)) {
      // The later names move down over the removed one, so i stays and the next pass tests the
      // name that has just arrived there. For the last entry zero bytes are moved.
      memmove(MissingSkins[i], MissingSkins[i + 1], (size_t)(MissingSkinCount - i - 1) * MISSING_SKIN_BYTES);
      --MissingSkinCount;
    } else {
      ++i;
    }
  }
}

void ClearMissingSkins() {
  memset(MissingSkins, 0, sizeof MissingSkins);
  MissingSkinCount = 0;
}

void LoadMissingSkinList(const uint8_t* list) {
  ClearMissingSkins();
  for (int i = 0; i < MISSING_SKIN_COUNT; ++i) {
    // The extra byte ends a name that fills all 20 stored bytes, so that string functions stop
    // inside the buffer.
    char skin[MISSING_SKIN_BYTES + 1];
    memcpy(skin, list + i * MISSING_SKIN_BYTES, MISSING_SKIN_BYTES);
    skin[MISSING_SKIN_BYTES] = 0;
    if (skin[0]) AddMissingSkin(skin);   // refuses a name that is no safe file name
  }
  PruneMissingSkins();
}

void PlayOwnSample(int connection, int sample) {
  if (connection != OwnConnectionIndex || MultiplayerReplayPlaying || GameState == GAME_REPLAY) return;
  PlaySample(sample, 0.5f, 0.5f);
}

int SessionRaceLength = 0;
int SessionQualifying = 0;

void SetSessionRaceLength(int length, int qualifying) {
  SessionRaceLength = length;
  SessionQualifying = qualifying;
}
