// Datagrams of any length and content to InSim's handler, with the link
// waiting or connected, from the client's address and from another, on a
// dedicated host with a session of driver slots and three connections.
// Nothing is read outside the datagram, indices stay in range, and the
// resend queue keeps within its 64 entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/settingslinks.h"
#include "core/app.h"
#include "core/config.h"
#include "core/crc.h"
#include "core/texts.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/insim.h"
#include "net/session.h"
#include "platform/sockets.h"
#include "state/gamestate.h"
#include "state/racesession.h"

namespace {

void SetUpOnce() {
  ResetTranslations();
  LinkSettings();
  SetConfigDefaults();
  BuildCrcTable();
  RunMode = RUN_HOST_INVISIBLE;
  snprintf(InSimPort, sizeof InSimPort, "0");
  InSim::Initialise();
  CurrentRaceSession = new RaceSession();
  for (int i = 0; i < 10; ++i) {
    PlayerInfo info = {};
    info.playerId = (uint8_t)(30 + i);
    info.connectionIndex = (uint8_t)(i % 3);
    CurrentRaceSession->AddSlot(info);
  }
  CurrentRaceSession->resultCount = 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    SetUpOnce();
    ready = true;
  }
  if (size < 1) return 0;
  ResetMultiplayerState(3, 0);
  MultiplayerActive = 1;
  MultiplayerHostFlag = 1;
  memset(Config.gameAdmin, 0, sizeof Config.gameAdmin);
  InSimClose();
  const SysSocketAddress client = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 40000);
  const SysSocketAddress other = SysMakeAddress(0xC0000201, 40000);
  // Byte 0: bit 0 connects a client first (state 2), the rest its flags.
  if (data[0] & 1) {
    uint8_t isi[24] = {'I', 'S', 'I', 0, 0, 0, (uint8_t)(data[0] >> 1), 0};
    InSimHandleDatagram(isi, sizeof isi, &client);
  }
  // Then [from][length][bytes]..., each datagram in a buffer of exactly its size.
  size_t at = 1;
  while (at + 2 <= size) {
    const SysSocketAddress* from = (data[at++] & 1) ? &other : &client;
    int length = data[at++];
    if ((size_t)length > size - at) length = (int)(size - at);
    std::vector<uint8_t> datagram(data + at, data + at + length);
    at += (size_t)length;
    InSimHandleDatagram(datagram.data(), length, from);
    if (InSimResendCount < 0 || InSimResendCount > INSIM_RESEND_ENTRIES) abort();
    if (InSimLink.state < INSIM_OFF || InSimLink.state > INSIM_CONNECTED) abort();
  }
  InSimTimeStop = 0;
  return 0;
}
