/*
 * Loads and saves the local player's profile and derives the player's flag bits from it. The file
 * path comes from LocalPlayer.name, so the name must be set before loading or saving. Loading
 * fills a copy and commits it to PlayerProfile and LocalPlayer.plate only after the whole file has
 * been read; otherwise defaults are set and the unreadable file is renamed. Saving writes the
 * newest layout, whose field order must match the one LoadPlayerFile reads.
 */
#include "core/profile.h"

#include <cstdio>
#include <cstring>

#include "core/cartables.h"
#include "core/colourtext.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/log.h"
#include "platform/files.h"

LocalPlayerRecord LocalPlayer;
// The gear options and helps start with these when the program starts.
PlayerProfileRecord PlayerProfile = {
    0, 26, 0, 0, 1, 1, 1, 1, 1, {1, 0}, {0, 0}, {}, "DEFAULT", {}};

namespace {

const char PROFILE_MAGIC[] = "ZVRPLY";

// The name is cut to 24 characters, so the path is at most 38 long and fits the callers' 64-byte
// buffers.
void ProfilePath(char* out, size_t size) { snprintf(out, size, "data\\misc\\%.24s.ply", LocalPlayer.name); }

// Keeps a profile that exists but cannot be read under another name, so
// that the defaults saved later never replace the player's data.
void KeepUnreadableProfile(const char* path) {
  // Tries .bad, then .bad1 to .bad99, skipping names in use and going on to the next when a rename
  // fails.
  for (int i = 0; i < 100; ++i) {
    char kept[96];
    if (i == 0) snprintf(kept, sizeof kept, "%s.bad", path);
    else snprintf(kept, sizeof kept, "%s.bad%d", path, i);
    if (FileExists(kept)) continue;
    if (SysRenameFile(path, kept)) {
      LogPrintf("Unreadable player file kept as %s", kept);
      return;
    }
  }
  LogPrintf("Could not keep unreadable player file : %s", path);
}

// A value out of range becomes otherwise, not the nearest limit: a horn type of 9 turns into 0,
// not 4.
int ClampTo(int value, int low, int high, int otherwise) { return value < low || value > high ? otherwise : value; }

// A 16-byte name field of the file, cut to keep it terminated.
void ReadNameField(DataFile* file, char* name) {
  file->ReadText(name, 16);
  name[15] = 0;
}

}  // namespace

// Gear options, helps and car colours are not reset here; they keep their present values.
void ResetPlayerProfile() {
  PlayerProfile.credits = 0;
  PlayerProfile.hornType = 0;
  PlayerProfile.driverPosition = 0;
  memset(PlayerProfile.lessonResults, 0, sizeof PlayerProfile.lessonResults);
  CopyText(PlayerProfile.helmetName, "DEFAULT", sizeof PlayerProfile.helmetName);
  PlayerProfile.driverFigure = 26;
  memset(LocalPlayer.plate, 0, sizeof LocalPlayer.plate);
}

int LoadPlayerFile() {
  char path[64];
  ProfilePath(path, sizeof path);
  DataFile file;
  int headerByte = 0, version = 0;
  if (!file.Open(nullptr, path, PROFILE_MAGIC, &headerByte, &version, PROFILE_VERSION)) {
    ResetPlayerProfile();
    // A missing file is normal for a new player; only one that exists is put aside.
    if (FileExists(path)) KeepUnreadableProfile(path);
    return 0;
  }
  // Read into a copy: a file cut short changes nothing.
  PlayerProfileRecord p = PlayerProfile;
  char plate[8];
  p.credits = file.ReadInt();
  p.driverFigure = file.ReadInt();
  // From version 3 these options are single bytes. Older files hold the horn type, and from
  // version 1 the driver position, as whole integers; the options they lack keep their present
  // values.
  if (version >= 3) {
    p.hornType = file.ReadByte();
    p.driverPosition = file.ReadByte();
    p.throttleCutUp = file.ReadByte();
    p.throttleBlipDown = file.ReadByte();
    p.shiftType = file.ReadByte();
    p.autoGearShift = file.ReadByte();
    p.autoClutch = file.ReadByte();
    // SavePlayerFile writes a zero byte here; it must be read to reach the next field.
    file.ReadByte();
    p.brakeHelp[0] = file.ReadByte();
    p.throttleHelp[0] = file.ReadByte();
    p.brakeHelp[1] = file.ReadByte();
    p.throttleHelp[1] = file.ReadByte();
  } else {
    p.hornType = file.ReadInt();
    if (version >= 1) p.driverPosition = file.ReadInt();
  }
  if (version >= 4) file.ReadBytes(p.lessonResults, NUM_LESSON_RESULTS);
  else memset(p.lessonResults, 0, sizeof p.lessonResults);
  file.ReadInt();
  ReadNameField(&file, p.helmetName);
  file.ReadText(plate, 8);
  if (version >= 2) {
    int count = file.ReadByte();
    uint8_t reserved[3];
    file.ReadBytes(reserved, 3);
    // Entries beyond NUM_PROFILE_CARS are read but dropped, and cars past a smaller count keep
    // their present choice. The overran test ends the loop early when the file is shorter than its
    // count claims.
    for (int i = 0; i < count && !file.overran; ++i) {
      CarColourChoice choice;
      choice.colourIndex = file.ReadInt();
      ReadNameField(&file, choice.colourSetName);
      if (i < NUM_PROFILE_CARS) p.carColours[i] = choice;
    }
  }
  // One check covers the reads above, since nothing has been committed yet. The file is closed
  // before it is renamed.
  if (file.overran) {
    ResetPlayerProfile();
    file.Close();
    KeepUnreadableProfile(path);
    return 0;
  }
  // Values the rest of the program indexes with stay in their ranges.
  p.hornType = ClampTo(p.hornType, 0, 4, 0);
  p.driverPosition = ClampTo(p.driverPosition, 0, 1, 0);
  p.shiftType = ClampTo(p.shiftType, SHIFT_AUTO, SHIFT_FF_STICK, SHIFT_SEQUENTIAL);
  PlayerProfile = p;
  memcpy(LocalPlayer.plate, plate, sizeof plate);
  return 1;
}

int SavePlayerFile() {
  if (!LocalPlayer.name[0]) return 0;
  char path[64], temporary[80];
  ProfilePath(path, sizeof path);
  // Writing goes to a temporary file, which replaces the old one only after it closes without
  // error; a failed save leaves the previous profile in place.
  snprintf(temporary, sizeof temporary, "%s.tmp~", path);
  DataFile file;
  if (!file.Create(nullptr, temporary, PROFILE_MAGIC, 0, PROFILE_VERSION)) return 0;
  const PlayerProfileRecord& p = PlayerProfile;
  file.WriteInt(p.credits);
  file.WriteInt(p.driverFigure);
  file.WriteByte(p.hornType);
  file.WriteByte(p.driverPosition);
  file.WriteByte(p.throttleCutUp);
  file.WriteByte(p.throttleBlipDown);
  file.WriteByte(p.shiftType);
  file.WriteByte(p.autoGearShift);
  file.WriteByte(p.autoClutch);
  file.WriteByte(0);
  file.WriteByte(p.brakeHelp[0]);
  file.WriteByte(p.throttleHelp[0]);
  file.WriteByte(p.brakeHelp[1]);
  file.WriteByte(p.throttleHelp[1]);
  file.WriteBytes(p.lessonResults, NUM_LESSON_RESULTS);
  file.WriteInt(0);
  file.WriteText(p.helmetName, 16);
  file.WriteBytes(LocalPlayer.plate, 8);
  file.WriteByte(NUM_PROFILE_CARS);
  const uint8_t reserved[3] = {0, 0, 0};
  file.WriteBytes(reserved, 3);
  for (const CarColourChoice& choice : p.carColours) {
    file.WriteInt(choice.colourIndex);
    file.WriteText(choice.colourSetName, 16);
  }
  if (!file.Close() || !SysReplaceFile(temporary, path)) {
    SysDeleteFile(temporary);
    return 0;
  }
  return 1;
}

// Points into PlayerProfile itself, so changes through it are saved with the profile; null when
// the selected car is not found.
CarColourChoice* SelectedCarColourRecord() {
  int car = FindCarByName(SelectedCar);
  return car < 0 ? nullptr : &PlayerProfile.carColours[car];
}

int BuildPlayerFlags() {
  const PlayerProfileRecord& p = PlayerProfile;
  // Any control type but 1 counts as 0, which keeps the index within the two entries of the help
  // arrays.
  int controlType = Config.controlType == 1 ? 1 : 0;
  bool autoGears = controlType == 1 ? p.shiftType == 0 : p.autoGearShift != 0;
  // Automatic gears set 0x200, 8, 4 and 2 together, whatever the clutch and throttle options say.
  // Otherwise each option adds its own bit: automatic clutch with throttle cut gives 0x202, and
  // brake help then makes it 0x242.
  int flags = autoGears ? 0x20E : (p.autoClutch ? 0x200 : 0) | (p.throttleCutUp ? 2 : 0) | (p.throttleBlipDown ? 4 : 0);
  if (p.brakeHelp[controlType]) flags |= 0x40;
  if (p.throttleHelp[controlType]) flags |= 0x80;
  return flags;
}
