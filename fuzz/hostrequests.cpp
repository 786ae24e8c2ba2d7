// Any type-1 packets from any sender, on a host with three guests (any
// allowed-track file) and on a guest, in the lobby and racing: nothing is
// read outside a packet, every index stays in range and every text the
// packets leave behind is terminated (the sanitizers watch the accesses).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzzfolder.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/hostrequests.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/transport.h"
#include "net/votes.h"
#include "state/gamestate.h"
#include "state/racesession.h"

namespace {

void StartMachine(bool host, bool racing) {
  ResetMultiplayerState(4, host ? 0 : 1);
  FrameDelay = 50;
  MultiplayerHostFlag = host;
  MultiplayerActive = 1;
  GameState = racing ? GAME_RACING : GAME_MENUS;
  IPClientCount = 0;
  for (int c = 0; c < ConnectionCount; ++c) {
    GameConnections[c].id = (uint8_t)(10 + c);
    snprintf(GameConnections[c].name, sizeof GameConnections[c].name, "P%d", c);
  }
  delete CurrentRaceSession;
  CurrentRaceSession = new RaceSession();
  for (int c = 0; c < ConnectionCount; ++c) {
    PlayerInfo info = {};
    snprintf(info.name, sizeof info.name, "P%d", c);
    info.connectionIndex = (uint8_t)c;
    info.playerId = (uint8_t)(20 + c);
    CurrentRaceSession->AddSlot(info);
  }
}

void Check() {
  if (ConnectionCount < 1 || ConnectionCount > MAX_CONNECTIONS) abort();
  for (int c = 0; c < MAX_CONNECTIONS; ++c) {
    const GameConnection& conn = GameConnections[c];
    if (conn.readPosition < 0 || conn.readPosition >= RING_BUFFER_BYTES) abort();
    if (conn.writePosition < 0 || conn.writePosition >= RING_BUFFER_BYTES) abort();
    if (!memchr(conn.name, 0, sizeof conn.name)) abort();
  }
  const KickBanVoteState& vote = CurrentKickBanVote;
  if (vote.kind && (vote.target < 1 || vote.target >= ConnectionCount)) abort();
  if (!memchr(vote.userName, 0, sizeof vote.userName)) abort();
  RaceSession* s = CurrentRaceSession;
  if (s->slotCount < 0 || s->slotCount > MAX_DRIVER_SLOTS) abort();
  if (PacketBundle[0] < BUNDLE_HEADER_BYTES) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const bool ready = (MakeFuzzFolder("zvrfuzzreq", {}), true);
  (void)ready;
  FuzzFolderScope inFolder;   // tracks.txt is written here
  StartMachine(data[0] & 1, data[0] & 2);
  ActiveHostFlags = data[1];
  // An allowed-track file from the input's first line.
  if (data[0] & 4) {
    FILE* file = fopen("tracks.txt", "wb");
    size_t n = 0;
    while (n + 2 < size && data[2 + n] != 0) ++n;
    if (file) {
      fwrite(data + 2, 1, n, file);
      fclose(file);
    }
  } else {
    remove("tracks.txt");
  }
  data += 2;
  size -= 2;
  // Each packet: [sender][length][bytes], each from a buffer of exactly its size.
  while (size >= 2) {
    int sender = data[0] % 5;
    int length = data[1];
    data += 2;
    size -= 2;
    if ((size_t)length > size) length = (int)size;
    uint8_t* exact = static_cast<uint8_t*>(malloc(length ? (size_t)length : 1));
    if (length) memcpy(exact, data, (size_t)length);
    HandleReceivedPacket(exact, length, sender);
    free(exact);
    data += length;
    size -= (size_t)length;
    Check();
  }
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  return 0;
}
