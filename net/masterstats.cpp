/*
 * Packs race events into small packets and hands them to the link with a type number that tells
 * the server what they hold. The reports first check that the connection is in the table and that
 * the link is open for statistics, and otherwise drop the event silently. The skin query checks
 * its connection and texts but not the link.
 */
#include "net/masterstats.h"

#include <cstdio>

#include "core/packetio.h"
#include "net/connection.h"
#include "net/masterlink.h"
#include "net/session.h"
#include "net/sessionhelpers.h"

namespace {

// Gives 0 for an index outside the table, so a caller may pass a connection that no longer exists.
uint32_t UserIdOf(int connIndex) {
  if (connIndex < 0 || connIndex >= ConnectionCount || connIndex >= MAX_CONNECTIONS) return 0;
  return GameConnections[connIndex].userId;
}

bool ValidConnection(int connIndex) {
  return connIndex >= 0 && connIndex < ConnectionCount && connIndex < MAX_CONNECTIONS && IsHostLinkedForStats();
}

}  // namespace

// The user id comes from the caller rather than the connection, since an AI driver's lap carries 0
// on a valid connection. The packet is 4 + 4 + 4 = 12 bytes.
void ReportLapToMaster(int connIndex, uint32_t userId, int track, int config, int reversed, int car,
                       int hundredths) {
  if (!ValidConnection(connIndex)) return;
  uint8_t data[12];
  PacketWriter writer(data, sizeof data);
  writer.U32(userId);
  writer.U8((uint8_t)track);
  // Configurations count from 1 here and from 0 in the packet.
  writer.U8((uint8_t)(config - 1));
  writer.U8((uint8_t)reversed);
  writer.U8((uint8_t)car);
  uint8_t time[4];
  SplitTime(time, hundredths);
  writer.Bytes(time, 4);
  SendMasterStats(data, 1, writer.position, connIndex);
}

void ReportTravelToMaster(int connIndex, int distance, int value) {
  if (!ValidConnection(connIndex)) return;
  uint16_t d = (uint16_t)distance;
  // 0x800 passes unchanged and 0x801 becomes 0xFFFD. The cut to 16 bits comes first, so -1 arrives
  // here as 0xFFFF and is kept.
  if (d > 0x800 && d != 0xFFFE && d != 0xFFFF) d = 0xFFFD;
  uint8_t data[7];
  PacketWriter writer(data, sizeof data);
  writer.U32(UserIdOf(connIndex));
  writer.U16(d);
  writer.U8((uint8_t)value);
  SendMasterStats(data, 7, writer.position, connIndex);
}

void ReportSplitToMaster(int connIndex, int split, int hundredths) {
  if (!ValidConnection(connIndex)) return;
  // Split 3 gives type 13 and split 5 gives 15; split 1 would give 11 and is raised to 13, split 9
  // would give 19 and is lowered to 15.
  int type = split + 10;
  if (type < 13) type = 13;
  if (type > 15) type = 15;
  uint8_t data[8];
  PacketWriter writer(data, sizeof data);
  writer.U32(UserIdOf(connIndex));
  uint8_t time[4];
  SplitTime(time, hundredths);
  writer.Bytes(time, 4);
  SendMasterStats(data, type, writer.position, connIndex);
}

void ReportPitEntryToMaster(int connIndex) {
  if (!ValidConnection(connIndex)) return;
  SendMasterUserId(connIndex, 17);
}

void ReportPitExitToMaster(int connIndex, int car) {
  if (!ValidConnection(connIndex)) return;
  uint8_t data[8];
  PacketWriter writer(data, sizeof data);
  writer.U32(UserIdOf(connIndex));
  writer.U8((uint8_t)car);
  // Pads the id and the car byte to eight bytes.
  writer.Zeros(3);
  SendMasterStats(data, 19, writer.position, connIndex);
}

// Only the new connection has to be valid; an old one outside the table is reported as user id 0.
void ReportTakeOverToMaster(int newConnIndex, int oldConnIndex) {
  if (!ValidConnection(newConnIndex)) return;
  uint8_t data[8];
  PacketWriter writer(data, sizeof data);
  writer.U32(UserIdOf(newConnIndex));
  writer.U32(UserIdOf(oldConnIndex));
  SendMasterStats(data, 31, writer.position, newConnIndex);
}

void QuerySkinOnMaster(int connIndex, const char* code, const char* skin) {
  if (connIndex < 0 || connIndex >= ConnectionCount || connIndex >= MAX_CONNECTIONS || !code || !skin) return;
  // Twenty characters and the terminator. A longer text is cut: after a three-letter code and the
  // underscore, 16 characters of the skin name remain.
  char query[21];
  snprintf(query, sizeof query, "%s_%s", code, skin);
  SendSkinQueryToMaster(query);
}
