// Bans by address and by user name, kept in data\misc\bans.ban.
#pragma once

void LoadBans();
int SaveBans();
