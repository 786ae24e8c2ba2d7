// The player profile data\misc\<player>.ply.
#pragma once

struct LocalPlayerRecord {
  char name[24];   // also the profile's file name
  char plate[8];
};
extern LocalPlayerRecord LocalPlayer;

void ResetPlayerProfile();
int LoadPlayerFile();
int SavePlayerFile();
