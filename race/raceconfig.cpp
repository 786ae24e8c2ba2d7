// The race configuration file data\misc\cfg.rac: the single-player race
// setup (options, track, configuration, lighting and the drivers with their
// cars, setups and colours) kept between runs.
#include <cstring>
#include <string>
#include <strings.h>

#include "core/config.h"
#include "core/datafile.h"
#include "core/messagebox.h"
#include "core/texts.h"
#include "net/sessionhelpers.h"
#include "platform/files.h"
#include "state/racesession.h"
#include "world/world.h"

namespace {

constexpr const char* RACE_CONFIG_MAGIC = "ZVRGSC";
constexpr int RACE_CONFIG_VERSION = 250;
constexpr int RACE_CONFIG_FORMAT = 6;

int Refuse(Page* screen, const char* reason) {
  ShowMessageBox2(screen, "Race load :", reason);
  return 0;
}

int Corrupted(Page* screen) {
  ShowMessageBox(screen, Texts[TX_3A_CORRUPTF]);
  return 0;
}

}  // namespace

int RaceSession::SaveConfig(const char* path, Page* screen) {
  std::string temporary = std::string(path) + ".tmp~";
  DataFile file;
  if (!file.Create(screen, temporary.c_str(), RACE_CONFIG_MAGIC, 0, RACE_CONFIG_VERSION)) return 0;
  WriteConfig(&file);
  if (!file.Close() || !SysReplaceFile(temporary.c_str(), path)) {
    SysDeleteFile(temporary.c_str());
    return 0;
  }
  return 1;
}

int RaceSession::LoadConfig(const char* path, Page* screen) {
  DataFile file;
  int headerByte = 0, version = 0;
  if (!file.Open(screen, path, RACE_CONFIG_MAGIC, &headerByte, &version, RACE_CONFIG_VERSION)) return 0;
  return ReadConfig(&file, version, screen);
}

void RaceSession::WriteConfig(DataFile* file) const {
  const uint8_t options[8] = {qualifyMinutes,   storedOptions[0], storedOptions[1], storedOptions[2],
                              raceLengthCode,   skillLevel,       windSetting,      hotLapFlag};
  file->WriteBytes(options, 8);
  char name[32];
  memcpy(name, trackName, sizeof name);
  name[31] = 0;
  file->WriteText(name, 32);
  file->WriteByte(config);
  file->WriteByte(reversed);
  file->WriteByte(lighting);
  int count = slotCount < 0 ? 0 : slotCount > MAX_DRIVER_SLOTS ? MAX_DRIVER_SLOTS : slotCount;
  file->WriteByte(count);
  file->WriteByte(localSlot);
  file->WriteByte(0);
  file->WriteByte(0);
  file->WriteByte(RACE_CONFIG_FORMAT);
  for (int i = 0; i < count; ++i) slots[i].WriteRecord(file, 0, nullptr);
}

int RaceSession::ReadConfig(DataFile* file, int version, Page* screen) {
  if (version < RACE_CONFIG_VERSION) return Refuse(screen, "wrong version");
  World* world = CurrentWorld;
  if (!world) return Refuse(screen, Texts[TX_3A_NO_TRACK]);
  uint8_t options[8];
  file->ReadBytes(options, 8);
  qualifyMinutes = options[0];
  memcpy(storedOptions, options + 1, 3);
  raceLengthCode = options[4];
  skillLevel = options[5];
  windSetting = options[6];
  hotLapFlag = options[7];
  file->ReadText(trackName, 32);
  trackName[31] = 0;
  if (file->overran) return Corrupted(screen);
  if (strcasecmp(trackName, Config.mapName) != 0) return Refuse(screen, "wrong track");
  // A byte past the end reads as -1, which the range checks below would let
  // through into the session.
  int configuration = file->ReadByte();
  if (file->overran) return Corrupted(screen);
  if (configuration == 0 || configuration > world->configCount) return Refuse(screen, "config oob");
  int reverse = file->ReadByte();
  if (file->overran || reverse > 1) return Corrupted(screen);
  int light = file->ReadByte();
  if (file->overran) return Corrupted(screen);
  if (light >= world->lightSchemeCount) return Refuse(screen, "lighting oob");
  config = configuration;
  reversed = reverse;
  lighting = light;
  int count = file->ReadByte();
  int local = file->ReadByte();
  file->ReadByte();
  file->ReadByte();
  int format = file->ReadByte();
  if (file->overran) return Corrupted(screen);
  if (format != RACE_CONFIG_FORMAT) return Refuse(screen, "wrong version");
  // A count or local index the slot table cannot hold would be taken as
  // slot indices later: the file is damaged.
  if (count > MAX_DRIVER_SLOTS || (count > 0 && local >= count)) return Corrupted(screen);
  world->SelectConfig(configuration, reverse);

  ReleaseCars();
  slotCount = 0;
  // With no slots the index names none (-1 is stored as 255); while slots
  // are read it stays on one that has been read, so a file that fails part
  // way leaves no index past the slots taken.
  localSlot = count == 0 && local == 255 ? -1 : 0;
  for (int i = 0; i < count; ++i) {
    DriverSlot* slot = &slots[i];
    memset(static_cast<void*>(slot), 0, sizeof *slot);
    slot->ReadRecord(file, version, 0, nullptr);
    if (file->overran || slot->info.kind > PLAYER_REMOTE_AI) {
      memset(static_cast<void*>(slot), 0, sizeof *slot);
      return Corrupted(screen);
    }
    // The player's current name, flags and options replace the stored ones;
    // the stored id stays, or the car and setup the slot sends would come
    // back under an id the session does not know.
    if (slot->info.kind == PLAYER_LOCAL_HUMAN) {
      const uint8_t id = slot->info.playerId;
      slot->info.MakeLocal();
      slot->info.playerId = id;
    }
    slotCount = i + 1;
    localSlot = local < slotCount ? local : slotCount - 1;
  }
  // A slot without an id, or with one an earlier slot holds (files written
  // before the player's id was kept have 0), takes a free one: the session
  // finds its drivers by id.
  for (int i = 0; i < slotCount; ++i) {
    bool taken = slots[i].info.playerId == 0;
    for (int j = 0; j < i && !taken; ++j) taken = slots[j].info.playerId == slots[i].info.playerId;
    if (taken) slots[i].info.playerId = (uint8_t)NewUniqueId();
  }
  started = 1;
  return 1;
}
