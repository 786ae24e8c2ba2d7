/*
 * Keeps two tables of bans in memory, by address and by name, stores them in a file and puts
 * guests out. Adding a ban and asking about one both drop ended bans first, so a lookup never
 * answers from an expired entry. Entries stay packed in the order they were added, which makes
 * index 0 the one to give up when a table is full. Kicks by address or name search the peer table
 * and end in KickGuest, which flags the connection and, on the host, tells the guest why.
 */
#include "net/bans.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/datafile.h"
#include "core/messages.h"
#include "core/texts.h"
#include "net/connection.h"
#include "net/hostrequests.h"
#include "net/session.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/sockets.h"

BanTableSet BanTables;
const char* const BANS_PATH = "data\\misc\\bans.ban";

namespace {

const uint64_t ADDRESS_BAN_SPAN = 12 * FILETIME_HOUR;

// Only A to Z are folded, so other bytes must match exactly. The comparison ends at a shared zero
// or after n characters, so a name that fills its field without a terminator is not read past the
// end.
int SameNameNoCase(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) {
    int ca = (unsigned char)a[i], cb = (unsigned char)b[i];
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb) return 0;
    if (!ca) return 1;
  }
  return 1;
}

// At most 23 characters are copied into a zeroed buffer, so byte 23 stays zero and the name is
// terminated. A null name gives an empty one.
void CopyName(char out[24], const char* name) {
  memset(out, 0, 24);
  if (name) strncpy(out, name, 23);
}

// The key goes to match as it came, and match has to cast it back to the type its caller passed.
// The scan goes on after a hit, so several guests behind one address are all kicked.
void KickPeerIf(bool (*match)(const IPClientInfo&, const void*), const void* key) {
  for (int i = 0; i < IPClientCount; ++i) {
    const IPClientInfo& peer = IPClientTable[i];
    if (!match(peer, key)) continue;
    KickGuest(peer.connIndex);
  }
}

}  // namespace

void LoadBans() {
  DataFile file;
  int headerByte = 0, version = 0;
  if (FileExists(BANS_PATH) &&
      file.Open(nullptr, BANS_PATH, "ZVRBAN", &headerByte, &version, BANS_VERSION)) {
    // Read into a copy: a damaged file (a count beyond the table or the
    // file, an entry cut short) changes nothing.
    static BanTableSet loaded;
    // The copy is static and still holds what an earlier call read, so it is cleared each time.
    memset(&loaded, 0, sizeof loaded);
    bool ok = version == BANS_VERSION;
    int count = ok ? file.ReadInt() : 0;
    // An address entry takes 16 bytes in the file (4 address, 4 reserved, 8 time), so a count of 3
    // needs at least 48 bytes left.
    if (count < 0 || count > MAX_ADDRESS_BANS || file.Remaining() < (long)count * 16) ok = false;
    for (int i = 0; ok && i < count; ++i) {
      uint8_t bytes[4];
      file.ReadBytes(bytes, 4);
      AddressBan& ban = loaded.addressBans[i];
      // The first byte in the file is the highest: 127, 0, 0, 1 becomes 0x7F000001.
      ban.address = (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
      ban.reserved = file.ReadUInt();
      uint32_t low = file.ReadUInt();
      ban.time = (uint64_t)file.ReadUInt() << 32 | low;
    }
    if (ok) loaded.addressCount = count;
    // After a failure above, the count is taken as 0 and ok stays false, so nothing reaches
    // BanTables.
    count = ok ? file.ReadInt() : 0;
    if (count < 0 || count > MAX_NAME_BANS || file.Remaining() < (long)count * 40) ok = false;
    for (int i = 0; ok && i < count; ++i) {
      NameBan& ban = loaded.nameBans[i];
      file.ReadBytes(ban.name, 24);
      ban.name[23] = 0;
      uint32_t low = file.ReadUInt();
      ban.time = (uint64_t)file.ReadUInt() << 32 | low;
      ban.hours = file.ReadUInt();
      ban.reserved = file.ReadUInt();
    }
    if (ok) loaded.nameCount = count;
    if (ok && !file.overran) BanTables = loaded;
  }
  // Runs even when no file was read, because the tables already in memory may hold ended bans.
  ExpireBans();
}

// The order and widths written here must match what LoadBans reads, with the low half of each time
// before the high half. The temporary file takes the place of the real one only after it closed
// without error, so a write that fails midway does not touch the saved bans.
int SaveBans() {
  SysCreateFolder("data");
  SysCreateFolder("data\\misc");
  std::string temp = std::string(BANS_PATH) + ".tmp~";
  DataFile file;
  if (!file.Create(nullptr, temp.c_str(), "ZVRBAN", 0, BANS_VERSION)) return 0;
  file.WriteInt(BanTables.addressCount);
  for (int i = 0; i < BanTables.addressCount; ++i) {
    const AddressBan& ban = BanTables.addressBans[i];
    uint8_t bytes[4] = {(uint8_t)(ban.address >> 24), (uint8_t)(ban.address >> 16), (uint8_t)(ban.address >> 8),
                        (uint8_t)ban.address};
    file.WriteBytes(bytes, 4);
    file.WriteInt((int32_t)ban.reserved);
    file.WriteInt((int32_t)(uint32_t)ban.time);
    file.WriteInt((int32_t)(uint32_t)(ban.time >> 32));
  }
  file.WriteInt(BanTables.nameCount);
  for (int i = 0; i < BanTables.nameCount; ++i) {
    const NameBan& ban = BanTables.nameBans[i];
    file.WriteBytes(ban.name, 24);
    file.WriteInt((int32_t)(uint32_t)ban.time);
    file.WriteInt((int32_t)(uint32_t)(ban.time >> 32));
    file.WriteInt((int32_t)ban.hours);
    file.WriteInt((int32_t)ban.reserved);
  }
  if (!file.Close() || !SysReplaceFile(temp.c_str(), BANS_PATH)) {
    SysDeleteFile(temp.c_str());
    return 0;
  }
  return 1;
}

// Packs each table in place: kept never runs ahead of i, so an entry is overwritten only after it
// was looked at, and the order survives.
void ExpireBans() {
  uint64_t now = SysSystemFileTime();
  int kept = 0;
  for (int i = 0; i < BanTables.addressCount; ++i) {
    // The first half of the test also guards the subtraction, which is unsigned and would wrap to
    // a huge age for a time ahead of now.
    const AddressBan& ban = BanTables.addressBans[i];
    // A reference time in the future (a ban of days) keeps the ban.
    if (now < ban.time || now - ban.time < ADDRESS_BAN_SPAN + 1) BanTables.addressBans[kept++] = ban;
  }
  BanTables.addressCount = kept;
  kept = 0;
  for (int i = 0; i < BanTables.nameCount; ++i) {
    const NameBan& ban = BanTables.nameBans[i];
    if (now < ban.time || now - ban.time < (uint64_t)ban.hours * FILETIME_HOUR) BanTables.nameBans[kept++] = ban;
  }
  BanTables.nameCount = kept;
}

void BanAddress(uint32_t address, int days) {
  ExpireBans();
  if (BanTables.addressCount >= MAX_ADDRESS_BANS) RemoveIpBan(0);
  if (days < 0) days = 0;
  uint64_t now = SysSystemFileTime();
  AddressBan& ban = BanTables.addressBans[BanTables.addressCount++];
  ban.address = address;
  ban.reserved = 0;
  // The fixed 12 hours are taken off in advance, since ExpireBans adds them to every address ban.
  // For 2 days the reference time lies 36 hours ahead and the ban ends after 48.
  ban.time = days == 0 ? now : now + (uint64_t)days * FILETIME_DAY - ADDRESS_BAN_SPAN;
  SaveBans();
}

void BanName(const char* name, int days) {
  ExpireBans();
  if (BanTables.nameCount >= MAX_NAME_BANS) RemoveNameBan(0);
  if (days < 0) days = 0;
  NameBan& ban = BanTables.nameBans[BanTables.nameCount++];
  CopyName(ban.name, name);
  ban.time = SysSystemFileTime();
  // A name ban stores its own length: 0 days gives 12 hours, 3 days give 72.
  ban.hours = days == 0 ? 12u : (uint32_t)days * 24u;
  ban.reserved = 0;
  SaveBans();
}

// Closes the gap by moving the later entries down: removing index 1 of 5 moves 3. Indices held by
// a caller shift with them, and only memory changes, so the caller decides when to save.
void RemoveIpBan(int index) {
  if (index < 0 || index >= BanTables.addressCount) return;
  memmove(&BanTables.addressBans[index], &BanTables.addressBans[index + 1],
          sizeof(AddressBan) * (size_t)(BanTables.addressCount - index - 1));
  --BanTables.addressCount;
}

void RemoveNameBan(int index) {
  if (index < 0 || index >= BanTables.nameCount) return;
  memmove(&BanTables.nameBans[index], &BanTables.nameBans[index + 1],
          sizeof(NameBan) * (size_t)(BanTables.nameCount - index - 1));
  --BanTables.nameCount;
}

void UnbanName(const char* name) {
  if (!name) return;
  // Goes backwards because a removal moves the later entries down; going forwards would skip the
  // one that slides into the gap.
  for (int i = BanTables.nameCount - 1; i >= 0; --i)
    if (SameNameNoCase(BanTables.nameBans[i].name, name, 24)) RemoveNameBan(i);
}

int IsAddressBanned(uint32_t address) {
  ExpireBans();
  for (int i = 0; i < BanTables.addressCount; ++i)
    if (BanTables.addressBans[i].address == address) return 1;
  return 0;
}

int IsNameBanned(const char* name) {
  ExpireBans();
  if (!name || !name[0]) return 0;
  for (int i = 0; i < BanTables.nameCount; ++i)
    if (SameNameNoCase(BanTables.nameBans[i].name, name, 24)) return 1;
  return 0;
}

void KickByAddress(uint32_t address, int ban, int days) {
  if (ban) {
    BanAddress(address, days);
    if (days == 0) AddInfoMessage(Texts[TX_3A_BANIP12H]);
  }
  KickPeerIf([](const IPClientInfo& peer, const void* key) {
    return peer.tcpAddress.address == *(const uint32_t*)key;
  }, &address);
}

namespace {

void BanNameAndSay(const char* name, int days) {
  BanName(name, days);
  if (days <= 0) {
    AddInfoMessage(Texts[TX_3A_BANUN12H]);
  } else if (days == 1) {
    AddInfoMessage(Texts[TX_3B_BANUSR1D]);
  } else {
    char line[96];
    // The translated text is itself the format, so it may take no argument other than this one
    // int.
    snprintf(line, sizeof line, Texts[TX_3B_BANUSRXD], days);
    AddInfoMessage(line);
  }
}

}  // namespace

void KickByName(const char* name, int ban, int days) {
  // Guests without an account have no user name: an empty name is nobody's.
  if (!name || !name[0]) return;
  if (ban) BanNameAndSay(name, days);
  KickPeerIf([](const IPClientInfo& peer, const void* key) {
    return SameNameNoCase(peer.userName, (const char*)key, 24) == 1;
  }, name);
}

// The ban does not depend on the connection: the name is banned even when no guest has this id any
// more. The search starts at 1, past the slot that is never a guest's.
void KickConnectionById(int id, const char* userName, int ban, int days) {
  if (ban && userName && userName[0]) BanNameAndSay(userName, days);
  for (int c = 1; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
    if (GameConnections[c].id != id) continue;
    KickGuest(c);
    return;
  }
}

void KickGuest(int connection, const char* reason) {
  if (connection < 1 || connection >= ConnectionCount || connection >= MAX_CONNECTIONS) return;
  GameConnection& conn = GameConnections[connection];
  // A second kick stops here, so the guest gets a single message with the first reason.
  if (conn.kick || conn.leaving) return;
  conn.kick = 1;
  // The guest hears why it goes before the host closes its connection, and
  // its end code 1 keeps the closing itself from reading as a lost host.
  if (!MultiplayerHostFlag) return;
  // The connection's name may fill its field without a zero, so it is copied into a buffer one
  // byte longer and terminated there.
  char name[sizeof conn.name + 1];
  memcpy(name, conn.name, sizeof conn.name);
  name[sizeof conn.name] = 0;
  char line[96];
  if (reason)
    snprintf(line, sizeof line, "%s", reason);
  else
    snprintf(line, sizeof line, "%s %s", TranslationTable[TX_3A_KIKCOLON].english, name);
  SendSystemMessage(connection, line, 1, 0);
}

int IsPrivateAddress(const char* dottedText) {
  SysSocketAddress parsed;
  if (!dottedText || !SysParseAddress(dottedText, 0, &parsed)) return 0;
  uint32_t a = parsed.address;
  return a == 0x7F000001u || (a >> 24) == 10 || (a >> 20) == (0xAC100000u >> 20) || (a >> 16) == 0xC0A8u;
}
