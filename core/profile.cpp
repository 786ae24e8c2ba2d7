#include "core/profile.h"

#include <cstring>

LocalPlayerRecord LocalPlayer;
// The gear options keep their defaults from program start.
PlayerProfileRecord PlayerProfile = {SHIFT_SEQUENTIAL};

void ResetPlayerProfile() { memset(&LocalPlayer, 0, sizeof LocalPlayer); }

int LoadPlayerFile() { return 0; }

int SavePlayerFile() { return 1; }
