// The driver records from outside under any bytes: the slot record of files
// and game packets 4 (new player) and 5 (car and setup). Whatever comes, the
// session keeps its counts inside its tables and every kept text ends
// inside its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/crc.h"
#include "core/datafile.h"
#include "core/texts.h"
#include "net/dispatch.h"
#include "net/session.h"
#include "state/racesession.h"

namespace {

void CheckSlot(const DriverSlot& slot) {
  if (!memchr(slot.info.name, 0, 24) || !memchr(slot.info.helmetName, 0, 16) || !memchr(slot.setup.carName, 0, 32))
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    ResetTranslations();
    BuildCrcTable();
    ready = true;
  }
  if (size < 1) return 0;
  const uint8_t* body = data + 1;
  const size_t n = size - 1;
  switch (data[0] % 3) {
    case 0: {   // a slot record after a file header
      uint8_t block[8 + DRIVER_RECORD_BYTES] = {'Z', 'V', 'R', 'G', 'S', 'C', 0, 250};
      size_t take = n < DRIVER_RECORD_BYTES ? n : DRIVER_RECORD_BYTES;
      memcpy(block + 8, body, take);
      DataFile file;
      int headerByte = 0, version = 0;
      if (!file.OpenMemory(block, &headerByte, &version, 8 + take)) return 0;
      DriverSlot slot = {};
      const uint32_t key[4] = {1, 2, 3, 4};
      slot.ReadRecord(&file, version, data[0] & 4, key);
      CheckSlot(slot);
      break;
    }
    case 1: {   // packet 4 into a session of three connections
      if (n < PLAYER_INFO_PACKET_BYTES) return 0;
      ResetMultiplayerState(3, 0);
      MultiplayerActive = 1;
      RaceSession* session = new RaceSession();
      for (size_t at = 0; at + PLAYER_INFO_PACKET_BYTES <= n; at += PLAYER_INFO_PACKET_BYTES) {
        PlayerInfo info;
        memcpy(&info, body + at + 4, sizeof info);
        session->ApplyPlayerInfo(info);
      }
      if (session->slotCount < 0 || session->slotCount > MAX_DRIVER_SLOTS) abort();
      for (int i = 0; i < session->slotCount; ++i) {
        if (session->slots[i].info.kind > 3 || session->slots[i].info.connectionIndex >= 3) abort();
        CheckSlot(session->slots[i]);
      }
      delete session;
      MultiplayerActive = 0;
      break;
    }
    default: {   // packet 5 for a slot whose info came first
      if (n < PLAYER_INFO_PACKET_BYTES + CAR_SETUP_PACKET_BYTES) return 0;
      DriverSlot slot = {};
      memcpy(&slot.info, body + 4, sizeof slot.info);
      slot.info.BoundTexts();
      slot.GetSetupBlock(body + PLAYER_INFO_PACKET_BYTES);
      CheckSlot(slot);
      break;
    }
  }
  return 0;
}
