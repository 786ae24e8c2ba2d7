// The race session: the one record of the race being set up, driven or
// played back. It holds the race options, the race clock, the 24 driver
// slots (one per driver, human or AI, local or remote), the race order, the
// start positions, the hot-lap state and the results table. Every driver is
// described to the other machines by a 64-byte PlayerInfo and a 204-byte
// CarSetupBlock, carried by game packets 4 (new player) and 5 (car and
// setup). Results and hot laps are in raceresults.cpp, the race
// configuration file in raceconfig.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

#include "graphics/carcolours.h"
#include "state/raceresults.h"
#include "vehicle/carsetup.h"

class Car;
class AIDriver;
struct DataFile;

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

// PlayerInfo kinds.
enum PlayerKinds {
  PLAYER_LOCAL_HUMAN = 0,
  PLAYER_REMOTE_HUMAN = 1,
  PLAYER_LOCAL_AI = 2,
  PLAYER_REMOTE_AI = 3,
};

// PlayerInfo flag bits besides BuildPlayerFlags's.
enum PlayerFlags {
  PLAYER_PROFILE_OPTION = 0x0001,
  PLAYER_AI_FLAGS = 0x020E,
  PLAYER_IN_RACE = 0x0100,
  PLAYER_KB_STEER_0 = 0x0400,   // "Steer KB " 0, 1 and 2 with "Control Type " 0
  PLAYER_KB_STEER_1 = 0x0800,
  PLAYER_KB_STEER_2 = 0x1000,
};

// 64 bytes; the same bytes travel in packets and are kept in the slot.
struct PlayerInfo {
  char name[24];             // colour codes allowed; not necessarily terminated
  char plate[8];             // no terminator when all 8 are used
  uint8_t connectionIndex;   // of the owning machine (0 = host)
  uint8_t kind;              // PlayerKinds
  uint16_t flags;            // PlayerFlags and BuildPlayerFlags
  uint8_t figure;            // driver figure index
  uint8_t playerId;          // given by the host, 1-255
  uint8_t gridPosition;      // slot index at the start
  uint8_t spare39;
  uint8_t pitOptions[4];     // fuel at start, fuel at a stop, tyre limit, strategy
  int32_t helmetExists;      // data\skins\HEL_<helmet>.jpg exists
  char helmetName[16];

  // This machine's human driver from the profile and the settings.
  void MakeLocal();
  // An AI driver of this machine: the name field (name and plate, 32 bytes)
  // and the figure's skeleton (0 man, 1 woman).
  void MakeAi(const char* nameField, int skeleton);
  // The four pit settings.
  void SetPitOptions();
  // Bounds the text fields of an info from outside: the name and plate stay
  // apart and the helmet name is terminated within its 16 bytes.
  void BoundTexts();
};
static_assert(sizeof(PlayerInfo) == 64);
static_assert(offsetof(PlayerInfo, plate) == 24);
static_assert(offsetof(PlayerInfo, connectionIndex) == 32);
static_assert(offsetof(PlayerInfo, kind) == 33);
static_assert(offsetof(PlayerInfo, flags) == 34);
static_assert(offsetof(PlayerInfo, figure) == 36);
static_assert(offsetof(PlayerInfo, playerId) == 37);
static_assert(offsetof(PlayerInfo, gridPosition) == 38);
static_assert(offsetof(PlayerInfo, pitOptions) == 40);
static_assert(offsetof(PlayerInfo, helmetExists) == 44);
static_assert(offsetof(PlayerInfo, helmetName) == 48);

// 204 bytes: a driver's car as the other machines need it.
struct CarSetupBlock {
  int32_t skinExists;        // data\skins\<car code>_<scheme>.jpg exists
  char carName[32];          // the car type's display name; the last byte 0
  CarColours colours;
  CarSetup setup;

  // The local player's selected car, setup and colours.
  void BuildOwn();
  // The same car for AI driver n (0-11) of the AI list.
  void BuildForAi(int aiIndex);
};
static_assert(sizeof(CarSetupBlock) == 204);
static_assert(offsetof(CarSetupBlock, carName) == 4);
static_assert(offsetof(CarSetupBlock, colours) == 36);
static_assert(offsetof(CarSetupBlock, setup) == 84);

constexpr int PLAYER_INFO_PACKET_BYTES = 68;   // packet 4
constexpr int CAR_SETUP_PACKET_BYTES = 212;    // packet 5
constexpr int CAR_SETUP_PACKET_SETUP = 92;     // the enciphered CarSetup in packet 5
constexpr int DRIVER_RECORD_BYTES = 260;       // the slot record of files
constexpr int RECORDED_CONTROLS = 17;

struct DriverSlot {
  Car* car;                  // null while no car is loaded; owned
  AIDriver* ai;              // null for humans; owned
  int32_t positionFrame;     // frame of the newest PosPacket taken
  uint8_t newPosition;       // a PosPacket was stored
  uint8_t carAndSetupSent;   // set by SendCarAndSetup
  PlayerInfo info;
  CarSetupBlock setup;       // the car points at its setup and colours
  uint8_t lastPosPacket[68];
  uint16_t recordedControls[RECORDED_CONTROLS];  // last written to the replay
  uint8_t wearRecord[52];    // start-info record 2, whole; zero when none came
  uint8_t damageRecord[68];  // start-info record 58, whole
  uint8_t playerState[16];   // a player state block kept for the race start
  CarSetup pitSetup;         // the setup for the car's next pit stop (the car points here)

  // Packet 5 for this slot; -1 when the selected car is no car type.
  int SendCarAndSetup(int aiIndex);
  // The start-info form of packet 5 (212 bytes): player id, the block at 8,
  // the setup enciphered.
  void PutSetupBlock(uint8_t* record);
  // Takes a packet 5 record: deciphers its setup under this slot's key.
  void GetSetupBlock(const uint8_t* record);
  // Folds the slot into the three sync-check CRCs.
  void FoldCheck(uint32_t* a, uint32_t* b, uint32_t* c) const;
  // Frees the car and the AI driver.
  void ReleaseObjects();
  void ResetRecordedControls();
  // The 260-byte slot record; the setup enciphered under the key when asked.
  void WriteRecord(DataFile* file, int encipher, const uint32_t key[4]) const;
  void ReadRecord(DataFile* file, int version, int decipher, const uint32_t key[4]);
};

// The TEA key of a slot's setup for a packet's proof word.
void MakeSetupKey(const PlayerInfo& info, uint32_t proof, uint32_t key[4]);
// Enciphers or deciphers the 15 blocks of a 120-byte setup in place.
void EncipherSetup(uint8_t* setup, const uint32_t key[4]);
void DecipherSetup(uint8_t* setup, const uint32_t key[4]);
// Packet 4: type 4, three zero bytes, the info.
void BuildPlayerInfoPacket(const PlayerInfo& info, uint8_t packet[PLAYER_INFO_PACKET_BYTES]);
// Packet 5 from a slot's info and block under the proof word.
void BuildCarSetupPacket(const PlayerInfo& info, const CarSetupBlock& block, uint32_t proof,
                         uint8_t packet[CAR_SETUP_PACKET_BYTES]);
// The plate of a name field: the first 8 characters of the name, a-z
// upper-cased.
void MakePlateFromName(char* nameField);

// The slot-change timer's start when slots are added, ms.
constexpr int SLOT_CHANGE_MS = 4000;

struct RaceSession {
  // Race clock, hundredths of a second: one tick per 0.01 s physics step.
  uint32_t stepClock;
  char trackName[32];
  int32_t config;            // 1-based
  int32_t reversed;
  int32_t lighting;          // light scheme index
  int32_t startRandom;       // WorldRandom at the race start
  // The eight race option bytes, in this order.
  uint8_t qualifyMinutes;
  uint8_t storedOptions[3];  // kept and written only
  uint8_t raceLengthCode;    // see LapCount
  uint8_t skillLevel;        // AI skill level
  uint8_t windSetting;       // 0 none, 1 light, 2 strong
  uint8_t hotLapFlag;        // the session is a hot-lap attempt
  int32_t slotCount;
  int32_t slotChangeTimer;   // ms; 4000 when slots are added
  int32_t localSlot;         // this machine's human driver (-1 or 0 when none)
  int32_t timesHotLaps;      // hot-lap mode
  int32_t hotLapValidity;    // HOT_LAP_... of the current lap
  int32_t pendingHotLapValidity;
  int32_t hotLapNumber;      // best hot lap: lap number + 1
  int32_t hotLapSplits;      // its entry count (at most 4)
  int32_t hotLapTimes[4];    // hundredths; the last the lap time
  int32_t lastResultFrame;   // the multiplayer frame at which results become due
  uint8_t resultCount;
  uint8_t started;           // race-started byte
  uint8_t orderCount;
  uint8_t resultsPending;
  uint8_t order[MAX_DRIVER_SLOTS];   // slot indices, leader first
  int32_t startPositions[MAX_DRIVER_SLOTS][3];  // 16.16 metres
  DriverSlot slots[MAX_DRIVER_SLOTS];
  RaceResult results[MAX_DRIVER_SLOTS];

  RaceSession();

  // Frees every slot's car and AI driver; the slot count.
  int ReleaseCars();
  int DropAllCars() { return ReleaseCars(); }
  DriverSlot* AddSlot(const PlayerInfo& info);
  void ApplyPlayerInfo(const PlayerInfo& info);
  // Removes a slot, the later ones moving down; returns the local slot index.
  int RemoveSlot(int index);
  DriverSlot* FirstLocalHumanSlot();
  int FindLocalHumanSlotIndex() const;
  int HasLocalHuman() const;
  int HasOwnSlot() const;
  DriverSlot* FindSlotByPlayerId(int id);
  int SlotIndexByPlayerId(int id) const;
  DriverSlot* FindSlotByName(const char* name);
  DriverSlot* FindSlotByConnectionName(int connection);
  int NameUsedElsewhere(const char* name, int connection) const;
  int NameInUse(const char* name, int connection) const;
  void FindLocalSlot();
  // Renews each car's links to its slot's setup and colours.
  void RelinkCars();
  void UpdateRaceOrder();
  void StepAiDrivers();
  // Gives the slot's loaded car its AI driver (a local AI slot whose car
  // is simulated here): the level (in a lesson by the slot's place), the
  // slot's name and its driver file, the car's name and the car. The
  // driver, or null when the slot takes none.
  AIDriver* CreateAiDriver(int slotIndex);
  // Every AI driver back to waiting for the start.
  void ResetAiDrivers();
  void FlushTravel();
  uint32_t ReplayCheckValue() const;
  int LapCount() const;
  void ResendLocalPlayerInfo();

  // Results (raceresults.cpp).
  void ClearResults();
  void ResetForRace(int keepResults);
  void FinishDriver(int slotIndex, int32_t time, int laps);
  void AddResult(DriverSlot* slot, int32_t bestLap, int32_t total);
  // Whether a result of the list carries the slot's name.
  int HasResultFor(const DriverSlot* slot) const;
  void InsertResult(int slotIndex, int32_t bestLap, int32_t total);
  void AnnounceFinishes();
  void MarkResultsDue();
  void CheckUnfinishedDrivers();
  void NextHotLap();
  void SetHotLapValidity(int valid);
  void ClearHotLap();
  // Each validity that is valid becomes invalid; when one changed, "Hot lap
  // invalid (<reason>)" is shown as an information line.
  static void InvalidateHotLap(RaceSession* session, int reason);
  void InvalidateHotLap(int reason) { InvalidateHotLap(this, reason); }

  // The race configuration file data\misc\cfg.rac (raceconfig.cpp). 1 when
  // it was written or read whole.
  int SaveConfig(const char* path, struct Page* screen);
  int LoadConfig(const char* path, struct Page* screen);
  void WriteConfig(DataFile* file) const;
  // 0 with the reason shown on the screen.
  int ReadConfig(DataFile* file, int version, struct Page* screen);
};

// The single-player replay's control reset values.
void ResetControlValues(uint16_t controls[RECORDED_CONTROLS]);
