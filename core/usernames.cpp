/*
 * Keeps user ids and names in one array sorted by id and mirrors it in a file. LoadUserNames
 * replaces the array with the file's records plus spare room, AddUserName inserts in order and
 * marks the cache changed, and SaveUserNames writes only a changed table that is not empty.
 * Growing or loading moves the array, so record pointers obtained earlier from FindUserName no
 * longer hold.
 */
#include "core/usernames.h"

#include <cstdio>
#include <cstring>

#include "core/colourtext.h"
#include "core/datafile.h"
#include "platform/files.h"

UserNameCacheRecord UserNameCache;

namespace {

const char USER_FILE[] = "data\\misc\\usr.bin";
const char USER_FILE_TEMPORARY[] = "data\\misc\\usr.bin.tmp~";
const char USER_MAGIC[] = "ZVRUSR";
const int ROOM_STEP = 64;

// capacity must be at least the current count, as all records in use are copied.
void MakeRoom(int capacity) {
  UserNameRecord* records = new UserNameRecord[(size_t)capacity]();
  if (UserNameCache.records && UserNameCache.count > 0)
    memcpy(records, UserNameCache.records, (size_t)UserNameCache.count * sizeof(UserNameRecord));
  delete[] UserNameCache.records;
  UserNameCache.records = records;
  UserNameCache.capacity = capacity;
}

}  // namespace

void FreeUserNames() {
  delete[] UserNameCache.records;
  UserNameCache.records = nullptr;
  UserNameCache.count = 0;
  UserNameCache.capacity = 0;
  UserNameCache.changed = 0;
}

void LoadUserNames() {
  FreeUserNames();
  DataFile file;
  int headerByte = 0, version = 0;
  int count = 0;
  if (file.Open(nullptr, USER_FILE, USER_MAGIC, &headerByte, &version, 0)) {
    count = file.ReadInt();
    file.ReadInt();
    // A count the file cannot hold is cut to the records it does hold.
    long held = file.overran ? 0 : file.Remaining() / (long)sizeof(UserNameRecord);
    if (count < 0) count = 0;
    if (count > held) count = (int)held;
  }
  // The count in the cache is still 0 from FreeUserNames, so nothing is copied; it is set once the
  // records are read.
  MakeRoom(count + ROOM_STEP);
  // Records are taken in file order, which SaveUserNames writes ascending; the search in
  // FindUserName depends on it.
  for (int i = 0; i < count; ++i) {
    UserNameRecord& r = UserNameCache.records[i];
    r.userId = file.ReadInt();
    r.reserved = file.ReadInt();
    file.ReadText(r.name, 24);
    // The 24 bytes in the file need not contain a terminating zero.
    r.name[23] = 0;
  }
  UserNameCache.count = count;
}

int SaveUserNames() {
  if (UserNameCache.count <= 0 || !UserNameCache.changed) return 1;
  DataFile file;
  if (!file.Create(nullptr, USER_FILE_TEMPORARY, USER_MAGIC, 0, 0)) return 0;
  file.WriteInt(UserNameCache.count);
  file.WriteInt(0);
  for (int i = 0; i < UserNameCache.count; ++i) {
    const UserNameRecord& r = UserNameCache.records[i];
    file.WriteInt(r.userId);
    file.WriteInt(0);
    file.WriteText(r.name, 24);
  }
  // The table is replaced only after the temporary file closed without error. On failure the
  // changed mark stays set, so a later call tries again.
  if (!file.Close() || !SysReplaceFile(USER_FILE_TEMPORARY, USER_FILE)) {
    SysDeleteFile(USER_FILE_TEMPORARY);
    return 0;
  }
  UserNameCache.changed = 0;
  return 1;
}

// An empty table starts with high at -1 and gives null at once. Among equal ids the result is
// whichever record the halving meets first.
UserNameRecord* FindUserName(int32_t userId) {
  int low = 0, high = UserNameCache.count - 1;
  while (low <= high) {
    int middle = low + (high - low) / 2;
    UserNameRecord* r = &UserNameCache.records[middle];
    if (r->userId == userId) return r;
    if (r->userId < userId) low = middle + 1;
    else high = middle - 1;
  }
  return nullptr;
}

void SetUserNameRecord(UserNameRecord* record, int32_t userId, const char* name) {
  memset(record, 0, sizeof *record);
  record->userId = userId;
  CopyText(record->name, name, sizeof record->name);
}

void AddUserName(int32_t userId, const char* name) {
  if (UserNameCache.count >= UserNameCache.capacity) MakeRoom(UserNameCache.capacity + ROOM_STEP);
  int at = 0;
  while (at < UserNameCache.count && UserNameCache.records[at].userId <= userId) ++at;
  // With ids 10 and 30, adding 20 gives at = 1 and moves one record up by 32 bytes.
  memmove(&UserNameCache.records[at + 1], &UserNameCache.records[at],
          (size_t)(UserNameCache.count - at) * sizeof(UserNameRecord));
  SetUserNameRecord(&UserNameCache.records[at], userId, name);
  ++UserNameCache.count;
  UserNameCache.changed = 1;
  // The test runs after the insertion, so a call that fills 64 places returns with room for 128.
  if (UserNameCache.count >= UserNameCache.capacity) {
    // A full table is written and read again with room for more; when it
    // cannot be written the room is made in memory so that no name is lost.
    if (SaveUserNames()) LoadUserNames();
    else MakeRoom(UserNameCache.capacity + ROOM_STEP);
  }
}
