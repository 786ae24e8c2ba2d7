// Bans by IP address and by user name, kept in data\misc\bans.ban. An address
// ban lasts 12 hours from its reference time; a name ban lasts its hours from
// when it was made. Times are file times (100 ns since 1601, UTC).
#pragma once
#include <cstdint>

const int MAX_ADDRESS_BANS = 44;
const int MAX_NAME_BANS = 88;
const uint64_t FILETIME_HOUR = 36000000000ull;
const uint64_t FILETIME_DAY = 864000000000ull;
const int BANS_VERSION = 246;

struct AddressBan {
  uint32_t address;   // IPv4, host byte order (the file keeps network order)
  uint32_t reserved;
  uint64_t time;      // the ban ends 12 hours after it
};

struct NameBan {
  char name[24];      // zero-terminated
  uint64_t time;      // when the ban was made
  uint32_t hours;
  uint32_t reserved;
};

struct BanTableSet {
  AddressBan addressBans[MAX_ADDRESS_BANS];
  int addressCount;
  NameBan nameBans[MAX_NAME_BANS];
  int nameCount;
};
extern BanTableSet BanTables;

extern const char* const BANS_PATH;  // "data\\misc\\bans.ban"

// Reads the file when it exists; a missing or damaged file leaves the tables
// as they are. Then drops ended bans.
void LoadBans();
// Writes the file whole, through a temporary file. 1 when written.
int SaveBans();
// Empties both tables (tests and a new start).
void ClearBans();
void ExpireBans();
void BanAddress(uint32_t address, int days);
void BanName(const char* name, int days);
void RemoveIpBan(int index);
void RemoveNameBan(int index);
// Removes every ban of that name, compared without case.
void UnbanName(const char* name);
int IsAddressBanned(uint32_t address);
int IsNameBanned(const char* name);
// Optionally bans, then sets the kick flag of the guest connection whose peer
// has that TCP address (or user name).
void KickByAddress(uint32_t address, int ban, int days);
void KickByName(const char* name, int ban, int days);
// One guest connection, named by its connection id (0 is never a guest's):
// optionally bans its user name (none without one), then kicks it.
void KickConnectionById(int id, const char* userName, int ban, int days);
// Sets the kick flag of a guest connection (1 or more) and, on the host,
// tells that guest why it goes: the reason given, else "kick : <name>";
// nothing for a connection already going.
void KickGuest(int connection, const char* reason = nullptr);
// True for 127.0.0.1, 10.0.0.0/8, 172.16.0.0/12 and 192.168.0.0/16.
int IsPrivateAddress(const char* dottedText);
