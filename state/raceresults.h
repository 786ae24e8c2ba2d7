// The results table of the race session: one 52-byte RaceResult per
// classified driver, in finishing order with penalties applied (race), by
// best lap (qualifying) or best total (autocross). The same bytes travel in
// the start information and to InSim.
#pragma once
#include <cstddef>
#include <cstdint>

struct DriverSlot;

// Result flags.
enum ResultFlags {
  RESULT_PROVISIONAL = 1,     // a provisional finish line was shown
  RESULT_ANNOUNCED = 2,
  RESULT_DSQ_PENALTY = 4,     // car penalty state 1 or 2
  RESULT_DSQ_PENALTY2 = 8,    // car penalty state 3 or 4
  RESULT_30S = 16,            // car penalty state 5
  RESULT_45S = 32,            // car penalty state 6
  RESULT_DSQ_NO_PIT = 64,     // finished without the required pit stop
  RESULT_DISQUALIFIED = 0x4C,
};

struct RaceResult {
  char name[24];          // the driver's name field: name 24, plate 8
  char plate[8];
  char carCode[4];        // three letters and a zero byte
  uint16_t laps;
  uint16_t playerFlags;
  uint8_t flags;          // ResultFlags
  uint8_t pitStops;
  uint8_t zero[2];
  int32_t totalTime;      // hundredths, penalty included
  int32_t bestLap;        // hundredths; -1 none

  void Fill(const DriverSlot* slot, int32_t total, int32_t best, int resultFlags, int laps, int pitStops);
  int Disqualified() const { return (flags & RESULT_DISQUALIFIED) != 0; }
};
static_assert(sizeof(RaceResult) == 52);
static_assert(offsetof(RaceResult, carCode) == 32);
static_assert(offsetof(RaceResult, laps) == 36);
static_assert(offsetof(RaceResult, playerFlags) == 38);
static_assert(offsetof(RaceResult, flags) == 40);
static_assert(offsetof(RaceResult, pitStops) == 41);
static_assert(offsetof(RaceResult, totalTime) == 44);
static_assert(offsetof(RaceResult, bestLap) == 48);

constexpr int STATS_RECORD_BYTES = 16;
// The statistics service's record of one finish (statistics packet type 4).
void BuildStatsRecord(uint8_t out[STATS_RECORD_BYTES], uint32_t userId, int trackIndex, int config, int reversed,
                      int carType, int place, int slotCount, int raceLengthCode, int32_t totalTime);

// "1st" .. "24th" for places 1 to SlotLimit, "unclassified" for any other;
// the destination holds at least 32 bytes.
void PlaceText(char* destination, int place);
// The on-screen line, sample, credits and status text of one finish; place
// 0 is the winner.
void AnnounceOneFinish(DriverSlot* slot, int place, int first);
// The credits a finish earns the local human (before they are added).
int FinishCredits(int place, int countedDrivers, int laps, int skillLevel, int specialTrack, int specialWin);
