// Any command line from the host itself (connection 0) and from a guest with
// and without administrator rights, in the lobby and racing, on a session
// without peers (the frame's bundle records what would be sent) in a data
// folder of its own: nothing is read outside the line, every setting the
// commands change stays within its range and every stored text is
// terminated (the sanitizers watch the accesses).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/settingslinks.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/texts.h"
#include "core/colours.h"
#include "fuzz/fuzzfolder.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/hostcommands.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/transport.h"
#include "state/gamestate.h"
#include "state/racesession.h"

namespace {

void StartHost(bool racing, bool admin) {
  ResetMultiplayerState(3, 0);
  FrameDelay = 50;
  MultiplayerHostFlag = 1;
  MultiplayerActive = 1;
  SlotLimit = MaxPlayerCount;
  GameState = racing ? GAME_RACING : GAME_MENUS;
  IPClientCount = 0;
  for (int c = 0; c < ConnectionCount; ++c) {
    GameConnections[c].id = (uint8_t)(10 + c);
    snprintf(GameConnections[c].name, sizeof GameConnections[c].name, "P%d", c);
    snprintf(GameConnections[c].userName, sizeof GameConnections[c].userName, "user%d", c);
  }
  GameConnections[1].voteProtected = admin;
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

bool Within(int v, int lo, int hi) { return v >= lo && v <= hi; }

void Check() {
  if (!Within(Config.maxConns, 1, MaxPlayerCount)) abort();
  if (!Within(Config.carsInRace, 1, MaxPlayerCount)) abort();
  if (!Within(Config.carsPerHost, 0, 3) || !Within(Config.carsPerGuest, 0, 3)) abort();
  if (!Within(Config.packsPerSec, 3, 6) || !Within(Config.autoKick, 0, 3) || !Within(Config.raceStart, 0, 3)) abort();
  if (!Within(HostRestartMinimum, 0, 300) || !Within(HostRestartEnd, 0, 300)) abort();
  if (!memchr(Config.gamePass, 0, sizeof Config.gamePass)) abort();
  if (!memchr(RaceControlText, 0, sizeof RaceControlText)) abort();
  if (!memchr(HostCommandReply, 0, sizeof HostCommandReply)) abort();
  if (ConnectionCount < 1 || ConnectionCount > MAX_CONNECTIONS) abort();
  if (PacketBundle[0] < BUNDLE_HEADER_BYTES) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeFuzzFolder("zvrfuzzhost", {"data/layout"});
  {
    FuzzFolderScope inFolder;
    FILE* f = fopen("data/layout/BR1_one.lyt", "wb");
    if (f) fclose(f);
  }
  LinkSettings();
  SetConfigDefaults();
  ResetTranslations();
  InitNamedColours();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzFolderScope inFolder;
  StartHost(data[0] & 1, data[0] & 2);
  ActiveHostFlags = (data[0] & 4) ? 0x2 : 0;
  const int connection = (data[0] >> 3) % 3;
  // The line from a buffer of exactly its size.
  size_t n = size - 1;
  char* line = static_cast<char*>(malloc(n + 1));
  memcpy(line, data + 1, n);
  line[n] = 0;
  ExecuteHostCommand(line, connection);
  free(line);
  Check();
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  SessionEndCode = 0;
  ResetMessageLines();
  return 0;
}
