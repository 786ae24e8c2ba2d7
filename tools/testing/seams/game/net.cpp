// Network seams for tests: the host window's, InSim's, the session ids',
// the master authorisations' and the bans' resets, the host command line and
// the skin download as the tests read them, and the master link opened on
// the calling thread.
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "net/admission.h"
#include "net/bans.h"
#include "net/hostwindow.h"
#include "net/insim.h"
#include "net/clocksync.h"
#include "net/masterlink.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/positions.h"
#include "net/session.h"
#include "net/transport.h"
#include "net/netstate.h"
#include "net/sessionhelpers.h"
#include "net/skindownload.h"
#include "net/skinstate.h"
#include "platform/sockets.h"
#include "platform/threads.h"

using namespace netstate;
using namespace skinstate;

namespace {

void Enter(SysCriticalSection* s) {
  if (s) SysEnterCriticalSection(s);
}
void Leave(SysCriticalSection* s) {
  if (s) SysLeaveCriticalSection(s);
}

}  // namespace

void ResetHostWindow() {
  HostWindowRedraw = HostWindowRedrawConnections = HostWindowRedrawMessages = 0;
  HostWindowShowsUserNames = 0;
  ResetCommandLine();
  CommandLineActive = 0;
  RedrawPending = 0;
  FirstDue = SecondDue = LastRunTime = 0;
  HasRun = 0;
}

void ResetInSim() {
  InSimShutdown();
  InSimLink = {INSIM_OFF, SYS_NO_SOCKET, {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}};
  InSimTimeStop = 0;
  ExternalCameraRequest = {};
}

void ClearUsedIds() { memset(RecentIds, 0, sizeof RecentIds); }

void ClearMasterAuthorisations() {
  memset(MasterAuthorisations, 0, sizeof MasterAuthorisations);
  MasterAuthorisationCount = 0;
}

void ClearBans() { memset(&BanTables, 0, sizeof BanTables); }

int HostCommandLineCursor() { return CommandLine.Cursor; }
const char* HostCommandLineText() { return CommandLine.Text; }

// The program opens the link in two steps: the attempt is prepared on the
// main thread and connected on a worker. Tests do both here.
int ConnectToMaster(int kind, int bindFlag) {
  MasterAttempt attempt;
  PrepareMasterAttempt(kind, bindFlag, &attempt);
  return ConnectToMasterWith(&attempt);
}

void ClearSkinResults() {
  Enter(MessageSection);
  DownloadedCount = 0;
  ResultText[0] = 0;
  memset(&NotFoundSkin, 0, sizeof NotFoundSkin);
  Leave(MessageSection);
}

int DownloadedSkinCount() {
  Enter(MessageSection);
  int n = DownloadedCount;
  Leave(MessageSection);
  return n;
}

const SkinRequest* SkinRequestAt(int index) { return index >= 0 && index < QueueCount ? &Queue[index] : nullptr; }
int SkinWorkerResult() { return Result.load(); }

// A machine's multiplayer frame without a page: what the lobby and the race
// view each do in their own frame, for tests that drive sessions directly.
void RunDueFrames(void (*simulationStep)()) {
  // A session that ended this frame (its host lost) has lost its other
  // connections too: no frame may run without them.
  if (SessionEndCode) return;
  int target = MultiplayerTime - StepLag;
  while (MultiplayerFrame < target && AllConnectionsPastFrame()) {
    MultiplayerFrameStep();
    if (simulationStep) simulationStep();
    SendAverageLag();
  }
  if (MultiplayerFrame < target) ++StallCount;
}

void MultiplayerLobbyFrame() {
  UpdateMultiplayerTime();
  MultiplayerPoll();
  if (OwnFramesSent < MultiplayerTime) CompleteSend();
  if (MultiplayerHostFlag && Config.connToMaster && !MasterLinkOff) MasterLinkStatus();
  PollUdpPositions();
  RunDueFrames(nullptr);
  EmergencyRestartCheck();
}
