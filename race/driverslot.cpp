// The driver records: PlayerInfo, the CarSetupBlock, the driver slot and its
// wire forms (game packets 4 and 5, the slot record of files) with the
// per-slot key of the setup.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/cartables.h"
#include "core/colourtext.h"
#include "core/config.h"
#include "core/crc.h"
#include "core/datafile.h"
#include "core/profile.h"
#include "core/tea.h"
#include "race/aidriver.h"
#include "scene/helmet.h"
#include "net/admission.h"
#include "net/packetbundle.h"
#include "net/packets.h"
#include "net/session.h"
#include "race/ainames.h"
#include "state/racesession.h"
#include "race/raceservices.h"
#include "vehicle/car.h"
#include "vehicle/carloader.h"
#include "world/humans.h"
#include "world/world.h"

namespace {

// Built byte by byte, so the result depends neither on the machine's byte order nor on alignment,
// and every machine derives the same key: 78 56 34 12 gives 0x12345678.
uint32_t LittleWord(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// What the local player and the AI drivers share: the pit settings and the
// profile's helmet.
void FillShared(PlayerInfo* info) {
  info->SetPitOptions();
  // The name has to be in place before the next call, which looks up the skin file by it.
  CopyText(info->helmetName, PlayerProfile.helmetName, sizeof info->helmetName);
  // The helmet skin's file time (minutes, 0 without one): a peer whose copy
  // is older fetches it again.
  info->helmetExists = (int32_t)CarSkinFileExists(info->helmetName);
}

int ProfileOptionBit() { return PlayerProfile.driverPosition & PLAYER_PROFILE_OPTION; }

}  // namespace

void PlayerInfo::SetPitOptions() {
  pitOptions[0] = Config.fuelStart;
  pitOptions[1] = Config.fuelPit;
  pitOptions[2] = Config.tyreLimit;
  pitOptions[3] = Config.strategy;
}

void PlayerInfo::MakeLocal() {
  // Clears the unused bytes and the fields not set below: playerId and gridPosition stay 0 until
  // something else assigns them.
  memset(this, 0, sizeof *this);
  kind = PLAYER_LOCAL_HUMAN;
  int steer = 0;
  // The three keyboard steering modes use neighbouring flag bits, so mode 2 shifts the first one
  // left by two. Any other control type or value sets none of them.
  if (Config.controlType == 0 && Config.steerKb >= 0 && Config.steerKb <= 2) steer = PLAYER_KB_STEER_0 << Config.steerKb;
  flags = (uint16_t)(ProfileOptionBit() | BuildPlayerFlags() | steer);
  connectionIndex = (uint8_t)OwnConnectionIndex;
  memcpy(name, LocalPlayer.name, sizeof name);
  memcpy(plate, LocalPlayer.plate, sizeof plate);
  figure = (uint8_t)PlayerProfile.driverFigure;
  FillShared(this);
  BoundTexts();
}

// nameField must hold 32 bytes, the 24 of the name followed directly by the 8 of the plate, as
// MakePlateFromName lays them out.
void PlayerInfo::MakeAi(const char* nameField, int skeleton) {
  memset(this, 0, sizeof *this);
  kind = PLAYER_LOCAL_AI;
  flags = (uint16_t)(ProfileOptionBit() | PLAYER_AI_FLAGS);
  connectionIndex = (uint8_t)OwnConnectionIndex;
  memcpy(name, nameField, sizeof name);
  memcpy(plate, nameField + sizeof name, sizeof plate);
  figure = (uint8_t)HumanSystem::FindLastFigure(&Humans, skeleton);
  FillShared(this);
  BoundTexts();
}

// A name that fills its 24 bytes would run on into the plate wherever it is
// used as text, so the name keeps its terminator within the field.
void PlayerInfo::BoundTexts() {
  // The plate is not given a terminator, since all 8 of its bytes may be text; code using it must
  // stop at 8.
  name[sizeof name - 1] = 0;
  helmetName[sizeof helmetName - 1] = 0;
}

// Writes the plate behind the name in the same 32-byte buffer. After the name's first zero the
// rest is zeros, so Bob becomes BOB and five zeros, while a name of 8 or more letters fills the
// plate with no terminator. Only a to z are raised.
void MakePlateFromName(char* nameField) {
  char* plate = nameField + 24;
  int ended = 0;
  for (int i = 0; i < 8; ++i) {
    char c = ended ? 0 : nameField[i];
    if (c == 0) ended = 1;
    plate[i] = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
  }
}

// Starts from the player's stored settings and colours. A Config index other than -1 then replaces
// either one with a choice built into the car, which requires loading a temporary car to reach its
// lists. If that load fails or a list is empty, the stored values remain.
void CarSetupBlock::BuildOwn() {
  memset(this, 0, sizeof *this);
  CopyText(carName, SelectedCar, sizeof carName);
  LoadCarSettings(&setup);
  LoadCarColours(&colours);
  if (Config.setupIndex != -1 || Config.coloursIndex != -1) {
    Car* car = new Car();
    World* world = CurrentWorld;
    CurrentWorld = nullptr;   // the temporary car is not placed in the world
    // LoadCar is handed copies, so the block itself changes only through the choices below.
    CarSetup scratchSetup = setup;
    CarColours scratchColours = colours;
    int loaded = LoadCar(car, carName, 0, -1, -1, &scratchSetup, -1, &scratchColours, 0, "", 1, "", 0);
    // Restored before the result is looked at, so a failed load cannot leave the game without its
    // world.
    CurrentWorld = world;
    if (loaded) {
      if (Config.setupIndex != -1 && car->builtInSetupCount > 0) {
        // An index the car does not have falls back to setup 0, and the corrected index is written
        // back to Config.
        if (Config.setupIndex < 0 || Config.setupIndex >= car->builtInSetupCount) Config.setupIndex = 0;
        setup = car->builtInSetups[Config.setupIndex].Setup;
      }
      if (Config.coloursIndex != -1 && car->colourSchemeCount > 0) {
        // Colour indexes wrap around instead: with 5 schemes, 7 gives 2. The remainder of a
        // negative number is negative, so -2 is raised to 3.
        int n = Config.coloursIndex % car->colourSchemeCount;
        if (n < 0) n += car->colourSchemeCount;
        Config.coloursIndex = n;
        colours = car->colourSchemes[n];
      }
    }
    delete car;
  }
  // A scheme name may fill all 16 bytes; the extra one keeps it terminated for the comparison and
  // the path.
  char scheme[17] = {};
  memcpy(scheme, colours.name, 16);
  int type = FindCarByName(carName);
  if (type < 0 || strcasecmp(scheme, "DEFAULT") == 0) {
    skinExists = 0;
  } else {
    char path[64];
    snprintf(path, sizeof path, "data\\skins\\%s_%s.jpg", CarCodes[type], scheme);
    // The skin's file time (minutes, 0 when missing) is its time stamp.
    skinExists = (int32_t)GetFileMinutes(path);
  }
}

// Puts the AI driver's choices into Config for a moment, lets BuildOwn work from them, and then
// restores the player's own. An early return between the two would leave the player with the AI
// driver's choices.
void CarSetupBlock::BuildForAi(int aiIndex) {
  const int setupIndex = Config.setupIndex, coloursIndex = Config.coloursIndex;
  char setupName[16], coloursName[16];
  memcpy(setupName, Config.setupName, sizeof setupName);
  memcpy(coloursName, Config.coloursName, sizeof coloursName);

  if (!Config.aiUsePlySetup) {
    // Picks built-in setup 1 for rallycross and 0 elsewhere; on a car with a single setup,
    // BuildOwn turns the 1 back into 0.
    Config.setupIndex = CurrentWorld && CurrentWorld->IsRallycross() ? 1 : 0;
    memset(Config.setupName, 0, sizeof Config.setupName);
  }
  // Must come before the index is used for the name table and as a colour index.
  if (aiIndex < 0 || aiIndex >= AI_NAME_COUNT) aiIndex = 0;
  char aiName[25] = {};
  memcpy(aiName, AiNameTable[aiIndex].name, 24);
  char path[96];
  snprintf(path, sizeof path, "data\\settings\\%s_%s.col", SelectedCar, aiName);
  if (strlen(aiName) < 16 && FileExists(path)) {
    // The driver has a colour file of its own, so -1 stops BuildOwn from putting a built-in scheme
    // over the loaded colours. Names of 16 or more characters are passed over because coloursName
    // could not hold them whole.
    Config.coloursIndex = -1;
    CopyText(Config.coloursName, aiName, sizeof Config.coloursName);
  } else if (!Config.aiUsePlyColours) {
    // Successive drivers get successive schemes, and BuildOwn wraps the index when the car has
    // fewer.
    Config.coloursIndex = aiIndex;
    memset(Config.coloursName, 0, sizeof Config.coloursName);
  }
  BuildOwn();

  // This has to follow BuildOwn, which can itself write corrected indexes to Config.
  Config.setupIndex = setupIndex;
  Config.coloursIndex = coloursIndex;
  memcpy(Config.setupName, setupName, sizeof setupName);
  memcpy(Config.coloursName, coloursName, sizeof coloursName);
}

// Mixes the first 16 bytes of the name with the proof, flags, player id and figure. Both ends must
// hold the same values: if one of them changes between enciphering and deciphering, the setup
// comes out as garbage.
void MakeSetupKey(const PlayerInfo& info, uint32_t proof, uint32_t key[4]) {
  const uint8_t* name = reinterpret_cast<const uint8_t*>(info.name);
  key[0] = LittleWord(name) ^ proof;
  key[1] = LittleWord(name + 4) ^ info.flags;
  key[2] = LittleWord(name + 8) ^ info.playerId;
  key[3] = LittleWord(name + 12) ^ info.figure;
}

// Works in place on 15 blocks of 8 bytes, 120 in all, each enciphered on its own; the buffer must
// be at least that long.
void EncipherSetup(uint8_t* setup, const uint32_t key[4]) {
  for (int i = 0; i < 15; ++i) TeaEncrypt(setup + 8 * i, setup + 8 * i, key);
}

void DecipherSetup(uint8_t* setup, const uint32_t key[4]) {
  for (int i = 0; i < 15; ++i) TeaDecrypt(setup + 8 * i, setup + 8 * i, key);
}

void BuildPlayerInfoPacket(const PlayerInfo& info, uint8_t packet[PLAYER_INFO_PACKET_BYTES]) {
  GamePacket::NewPlayer p;
  p.info = info;
  GamePacket::Write(p, packet, PLAYER_INFO_PACKET_BYTES);
}

void BuildCarSetupPacket(const PlayerInfo& info, const CarSetupBlock& block, uint32_t proof,
                         uint8_t packet[CAR_SETUP_PACKET_BYTES]) {
  GamePacket::CarAndSetup p;
  p.playerId = info.playerId;
  p.proof = proof;
  p.block = block;
  GamePacket::Write(p, packet, CAR_SETUP_PACKET_BYTES);
  // Only the setup part inside the packet is enciphered, after writing, so the caller's block
  // stays readable. The receiver needs the proof to make the same key.
  uint32_t key[4];
  MakeSetupKey(info, proof, key);
  EncipherSetup(packet + CAR_SETUP_PACKET_SETUP, key);
}

// Returns -1 with nothing sent when a client's selected car is unknown, and otherwise 0. The proof
// is computed only on a client; a host or a single player sends 0.
int DriverSlot::SendCarAndSetup(int aiIndex) {
  uint32_t proof = 0;
  if (MultiplayerActive && !MultiplayerHostFlag) {
    int type = FindCarByName(SelectedCar);
    if (type < 0) return -1;
    proof = CarDataProof(type, CurrentProofValue);
  }
  // The slot takes the car and setup when packet 5 runs, at one frame on
  // every machine: built into the slot now, they would differ from the
  // other machines' until then, and a synchronisation check that falls in
  // between (a machine that catches up after a stall runs it first) finds
  // this slot out of step.
  CarSetupBlock block = setup;
  // aiIndex matters only in the second case; every kind other than the local human is built as an
  // AI driver.
  if (info.kind == PLAYER_LOCAL_HUMAN)
    block.BuildOwn();
  else
    block.BuildForAi(aiIndex);
  uint8_t packet[CAR_SETUP_PACKET_BYTES];
  BuildCarSetupPacket(info, block, proof, packet);
  carAndSetupSent = 1;
  SendGamePacket(packet, CAR_SETUP_PACKET_BYTES);
  CompleteSend();
  return 0;
}

// The caller must already have put the proof at bytes 4 to 7, because the key is made from it.
// Only byte 1 and the block from byte 8 on are written here.
void DriverSlot::PutSetupBlock(uint8_t* record) {
  record[1] = info.playerId;
  memcpy(record + 8, &setup, sizeof setup);
  uint32_t key[4];
  MakeSetupKey(info, LittleWord(record + 4), key);
  EncipherSetup(record + CAR_SETUP_PACKET_SETUP, key);
}

// Undoes PutSetupBlock in a local copy, leaving the record untouched. The slot's info must already
// be the sender's, since the key depends on its name, flags, player id and figure.
void DriverSlot::GetSetupBlock(const uint8_t* record) {
  uint8_t block[sizeof(CarSetupBlock)];
  memcpy(block, record + 8, sizeof block);
  uint32_t key[4];
  MakeSetupKey(info, LittleWord(record + 4), key);
  DecipherSetup(block + offsetof(CarSetupBlock, setup), key);
  memcpy(static_cast<void*>(&setup), block, sizeof block);
  setup.carName[sizeof setup.carName - 1] = 0;
}

// Continues three running checksums, so a mismatch shows its area: a covers driver and car name, b
// the colours, c the setup. Each machine must fold the slots in the same order. Plate, helmet, pit
// options and skin time are left out, so a difference there does not show.
void DriverSlot::FoldCheck(uint32_t* a, uint32_t* b, uint32_t* c) const {
  char name[25];
  memcpy(name, info.name, 24);
  name[24] = 0;
  uint32_t crc = CrcAddString(*a, name);
  crc = CrcAddByte(crc, info.connectionIndex);
  // Local or remote is each machine's own view of one driver.
  crc = CrcAddByte(crc, (uint8_t)(info.kind & ~1));
  crc = CrcAddWord(crc, info.flags);
  crc = CrcAddByte(crc, info.figure);
  crc = CrcAddByte(crc, info.playerId);
  crc = CrcAddByte(crc, info.gridPosition);
  *a = CrcAddBytes(crc, setup.carName, sizeof setup.carName);
  *b = CrcAddBytes(*b, &setup.colours, sizeof setup.colours);
  *c = CrcAddBytes(*c, &setup.setup, sizeof setup.setup);
}

void DriverSlot::ReleaseObjects() {
  RemoveRaceCar(this);
  delete ai;
  // Cleared so that a second release deletes nothing.
  ai = nullptr;
}

void DriverSlot::ResetRecordedControls() { ResetControlValues(recordedControls); }

// The order and sizes of the fields must stay in step with ReadRecord.
void DriverSlot::WriteRecord(DataFile* file, int encipher, const uint32_t key[4]) const {
  file->WriteBytes(info.name, 24);
  file->WriteBytes(info.plate, 8);
  file->WriteByte(info.connectionIndex);
  file->WriteByte(info.kind);
  file->WriteWord(info.flags);
  file->WriteByte(info.figure);
  file->WriteByte(info.playerId);
  file->WriteByte(info.gridPosition);
  file->WriteByte(info.spare39);
  file->WriteText(info.helmetName, 16);
  file->WriteBytes(info.pitOptions, 4);
  file->WriteText(setup.carName, 32);
  uint8_t bytes[sizeof(CarSetup)];
  // Enciphering works on a copy because the slot has to keep its readable setup; key is not used
  // when encipher is 0.
  memcpy(bytes, &setup.setup, sizeof bytes);
  if (encipher) EncipherSetup(bytes, key);
  file->WriteBytes(bytes, sizeof bytes);
  WriteCarColours(&setup.colours, file);
}

// Reads into the slot what WriteRecord stored; decipher and key must match those used for writing.
// helmetExists and skinExists are not in the record and keep the values the slot had.
void DriverSlot::ReadRecord(DataFile* file, int version, int decipher, const uint32_t key[4]) {
  (void)version;   // every version of the record holds the same fields
  file->ReadText(info.name, 24);
  file->ReadText(info.plate, 8);
  info.connectionIndex = (uint8_t)file->ReadByte();
  info.kind = (uint8_t)file->ReadByte();
  info.flags = (uint16_t)file->ReadWord();
  info.figure = (uint8_t)file->ReadByte();
  info.playerId = (uint8_t)file->ReadByte();
  info.gridPosition = (uint8_t)file->ReadByte();
  info.spare39 = (uint8_t)file->ReadByte();
  file->ReadText(info.helmetName, 16);
  file->ReadBytes(info.pitOptions, 4);
  file->ReadText(setup.carName, 32);
  uint8_t bytes[sizeof(CarSetup)];
  file->ReadBytes(bytes, sizeof bytes);
  if (decipher) DecipherSetup(bytes, key);
  memcpy(static_cast<void*>(&setup.setup), bytes, sizeof bytes);
  ReadCarColours(&setup.colours, file);
  // Texts from a file may fill their fields completely, so the terminators are set again before
  // anything uses them as strings.
  info.BoundTexts();
  setup.carName[sizeof setup.carName - 1] = 0;
}
