// The race record: the step clock, the driver slots and the hot-lap state
// that the simulation reads and writes. Results, joining, lap counts and the
// rest come with the race-session work.
#pragma once
#include <cstdint>

class Car;
class AIDriver;

constexpr int MAX_DRIVER_SLOTS = 24;

enum HotLapValidity {
  HOT_LAP_NONE = 0,
  HOT_LAP_VALID = 1,
  HOT_LAP_INVALID = 2,
};

enum HotLapReasons {
  HOT_LAP_GROUND = 0,
  HOT_LAP_WALL = 1,
  HOT_LAP_OBJECT = 2,
};

struct PlayerInfo {
  uint8_t playerId;
  uint8_t connectionIndex;
  char name[24];
  uint8_t kind;
  uint8_t spare;
  uint16_t optionFlags;
};

struct DriverSlot {
  Car* car;            // null for an empty slot
  AIDriver* ai;
  PlayerInfo info;
  uint8_t noReport;    // no travel packets for the slot
  uint8_t skip;
  uint8_t carType;     // index into the car tables
  uint8_t finished;
  uint16_t lapsDone;
  int32_t bestLap;     // hundredths; 0 none
  uint8_t pitFuelPercent;    // the pit instructions: fuel to fill to, % of the tank
  uint8_t tyreLimitPercent;  // tyres worn to this are renewed in a stop
};

// The best hot lap the session has timed.
struct HotLapRecord {
  int32_t splitCount;  // splits, the finish included; 0 none yet
  int32_t lapNumber;
  int32_t splits[4];
};

// One entry of the results table.
struct RaceResult {
  uint8_t playerId;
  int32_t time;        // hundredths
  int32_t laps;
};

// Player information resends asked for; the network link sends them.
extern int PlayerInfoResends;

struct RaceSession {
  uint32_t stepClock;  // one count per 0.01 s step
  uint8_t started;
  uint8_t lapCount;
  uint16_t raceLengthCode;
  uint8_t windSetting;         // 0 none, 1 light, 2 strong
  int slotCount;
  DriverSlot slots[MAX_DRIVER_SLOTS];
  int timesHotLaps;            // the session times hot laps
  int hotLapValidity;          // HOT_LAP_...
  int pendingHotLapValidity;
  int localSlot;               // the slot this machine's player drives
  int resultCount;
  int32_t lastResultFrame;     // the multiplayer frame of the last finish
  uint8_t qualifyMinutes;      // the qualifying length, 0 none
  uint8_t raceWon;             // the first car has taken the flag
  HotLapRecord hotLap;
  RaceResult results[MAX_DRIVER_SLOTS];

  // Removes a slot, the later ones moving down; returns the local slot index.
  int RemoveSlot(int index);
  // Announces the finishes that no running car can still change.
  void AnnounceFinishes();
  DriverSlot* FindSlotByPlayerId(int id);
  // Sends the first local human's fresh player information to the host
  // (after a change of controls that other players see).
  void ResendLocalPlayerInfo();

  // Each validity that is valid becomes invalid; when one changed, "Hot lap
  // invalid (<reason>)" is shown as an information line.
  static void InvalidateHotLap(RaceSession* session, int reason);
  // Pending validity = 2 - flag (1 a valid lap, 0 not).
  static void SetHotLapValidity(RaceSession* session, int flag);
  // The lap that starts takes the pending validity; pending becomes none.
  static void NextHotLap(RaceSession* session);
  // The driver of the slot takes the flag.
  static void FinishDriver(RaceSession* session, int slotIndex, int raceTime, int laps);
  // Enters a result; an earlier, better result of the same player stays.
  static void AddResult(RaceSession* session, const DriverSlot* slot, int time, int laps);
  // Laps of the race from its race-length code; a timed race counts 1.
  static int LapCount(const RaceSession* session);
};

// A car crosses timing point `point` (1 the finish line, k checkpoint k):
// a finished car only counts its finish crossings; otherwise the car's lap
// timing, and the timing display when it handled the point. line: 1 when a
// strip's timing line reported it.
void CarPassesCheckpoint(int point, Car* car, int line);
