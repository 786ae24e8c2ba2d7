#include "net/session.h"

#include "core/messages.h"

int MultiplayerActive = 0;
int MultiplayerHostFlag = 1;
int MultiplayerReplayPlaying = 0;
int ClockAdjust = 0;
int TimeStopped = 0;
int MenuFrameTime = 25;
int DebugMessages = 0;

int ConnectionCount = 0;
char JoinedHostName[32];
uint32_t HostAllowedCars = (1u << 18) - 1;
int HostRestartMinimum = 0;
int HostRestartEnd = 0;

// The connection list comes with the multiplayer session; until then there
// is no connection to name.
const char* ConnectionName(int index) {
  (void)index;
  return "";
}
int OwnConnectionIndex = 0;
uint32_t AllowedCars = 0;
uint32_t ActiveHostFlags = 0;

namespace {
// A chat line's sender: a connection of the list, else no name.
const char* MessageSenderNameOf(int sender) {
  return sender >= 0 && sender < ConnectionCount ? ConnectionName(sender) : nullptr;
}
}  // namespace

void InstallSessionMessageHooks() { MessageSenderName = MessageSenderNameOf; }
