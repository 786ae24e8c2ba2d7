// The player profile data\misc\<player>.ply ("ZVRPLY"): what belongs to the
// person rather than to the installation. The settings only name the player
// (LocalPlayer); switching the name switches profiles.
#pragma once
#include <cstdint>

constexpr int PROFILE_VERSION = 4;
constexpr int NUM_LESSON_RESULTS = 256;
constexpr int NUM_PROFILE_CARS = 18;

// The player's name (also the profile's file name) followed by the number
// plate, copied whole into player records.
struct LocalPlayerRecord {
  char name[24];
  char plate[8];   // no terminator when all 8 are used
};
static_assert(sizeof(LocalPlayerRecord) == 32);
extern LocalPlayerRecord LocalPlayer;

// The colours chosen for one car type.
struct CarColourChoice {
  int32_t colourIndex;   // a built-in colour scheme, or -1 for a saved colour set
  char colourSetName[16];   // the saved set data\settings\<car>_<name>.col; empty otherwise
};

enum ShiftTypes { SHIFT_AUTO = 0, SHIFT_SEQUENTIAL = 1, SHIFT_SHIFTER = 2, SHIFT_FF_STICK = 3 };

struct PlayerProfileRecord {
  int credits;             // at most 1,000,000
  int driverFigure;        // index of the driver figure
  int hornType;            // 0..4
  int driverPosition;      // 0 right, 1 left
  int throttleCutUp;       // cut the throttle on upshifts
  int throttleBlipDown;    // blip the throttle on downshifts
  int shiftType;           // ShiftTypes: 0 auto, 1 sequential, 2 shifter, 3 force-feedback stick (control type 1)
  int autoGearShift;       // automatic gears (control type 0)
  int autoClutch;
  int brakeHelp[2];        // by control type
  int throttleHelp[2];     // by control type
  uint8_t lessonResults[NUM_LESSON_RESULTS];
  char helmetName[16];     // "DEFAULT": the built-in helmet
  CarColourChoice carColours[NUM_PROFILE_CARS];   // in the order of CarNames
};
extern PlayerProfileRecord PlayerProfile;

// Credits, horn, driver position, lessons, helmet, figure and plate back to
// their defaults (the gear options and helps keep theirs).
void ResetPlayerProfile();
// Reads the profile of LocalPlayer's name. A missing file, a damaged one or
// one of a later version gives the defaults without a message; a file that
// exists but cannot be read is first moved aside (<name>.ply.bad) and
// logged, so that no save ever writes over it. 1 when read.
int LoadPlayerFile();
// Writes the profile (version 4) through a temporary file; nothing when the
// player name is empty or the file cannot be written. 1 when written.
int SavePlayerFile();
// The colour choice of the selected car; null when "Selected Car " names no
// car type.
CarColourChoice* SelectedCarColourRecord();
// The 16-bit option flags of the local player: 0x200 auto clutch, 2 throttle
// cut, 4 throttle blip, 8 automatic gears (0x20E with all it implies), 0x40
// brake help, 0x80 throttle help.
int BuildPlayerFlags();
