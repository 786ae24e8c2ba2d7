// The player profile data\misc\<player>.ply.
#pragma once

struct LocalPlayerRecord {
  char name[24];   // also the profile's file name
  char plate[8];
};
extern LocalPlayerRecord LocalPlayer;

struct PlayerProfileRecord {
  int shiftType;   // 0 auto, 1 sequential, 2 shifter, 3 force-feedback stick
};
extern PlayerProfileRecord PlayerProfile;

enum ShiftTypes { SHIFT_AUTO = 0, SHIFT_SEQUENTIAL = 1, SHIFT_SHIFTER = 2, SHIFT_FF_STICK = 3 };

void ResetPlayerProfile();
int LoadPlayerFile();
int SavePlayerFile();
