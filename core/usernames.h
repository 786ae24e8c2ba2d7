// The user table data\misc\usr.bin ("ZVRUSR"): a cache of the online
// service's user ids and names, so that names need not be asked for again
// in later runs. The lobby loads it when it opens and saves it when it closes.
#pragma once
#include <cstdint>

// One record of the table and of the file: 32 bytes.
struct UserNameRecord {
  int32_t userId;
  int32_t reserved;   // 0
  char name[24];      // at most 23 characters, zero-filled
};
static_assert(sizeof(UserNameRecord) == 32);

struct UserNameCacheRecord {
  int count;                  // records in use
  int capacity;               // records room was made for
  UserNameRecord* records;    // sorted by user id, ascending
  int changed;                // names were added since the file was read or written
};
extern UserNameCacheRecord UserNameCache;

// Reads usr.bin with room for 64 more records; a missing or unreadable file
// gives an empty table with room for 64.
void LoadUserNames();
// Writes usr.bin when names were added since it was read; 1 when written or
// nothing needed writing. On failure the names stay in memory.
int SaveUserNames();
void FreeUserNames();
// The record with that id, or null.
UserNameRecord* FindUserName(int32_t userId);
// Inserts a record after any of an equal id (callers add an id only when
// FindUserName found none). A full table is saved and read again with room
// for 64 more.
void AddUserName(int32_t userId, const char* name);
// Clears the record, stores the id and copies the name from byte 8.
void SetUserNameRecord(UserNameRecord* record, int32_t userId, const char* name);
