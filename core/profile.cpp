#include "core/profile.h"

#include <cstring>

LocalPlayerRecord LocalPlayer;

void ResetPlayerProfile() { memset(&LocalPlayer, 0, sizeof LocalPlayer); }

int LoadPlayerFile() { return 0; }

int SavePlayerFile() { return 1; }
