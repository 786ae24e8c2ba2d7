/*
 * Registers this host with the master server from a worker thread, one attempt at a time. The main
 * thread fills Job with all that will be sent, starts the worker and leaves Job and the link to it
 * while WorkerBusy is set. The worker connects and polls the link; the reply handler turns a frame
 * into the accepted flag or a result code, and the polling loop ends on either or on silence. The
 * main thread later turns the result into text.
 */
#include "net/masterreport.h"

#include <cstring>

#include "core/app.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/packetio.h"
#include "core/texts.h"
#include "net/connection.h"
#include "net/masterlink.h"
#include "net/session.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "platform/threads.h"

std::atomic<int> MasterReportRunning{0};
std::atomic<int> MasterReportAccepted{0};
std::atomic<int> MasterReportResult{0};
char MasterReportReason[32];
int MasterReportOnly = 0;

namespace {

std::atomic<int> WorkerBusy{0};
std::atomic<int> WorkerDedicated{0};
// Stays set after the worker has returned, until EndMasterReportThread joins it.
SysThread* WorkerThread = nullptr;

// What the worker sends, taken on the main thread before it starts: the
// worker reads no settings and no connection table.
struct ReportJob {
  MasterAttempt attempt;
  uint8_t version[8];
  uint8_t hostInfo[16];
  // Four bytes of tag, then room for 24 ids of four bytes: 4 + 24 * 4 = 100.
  uint8_t userIds[100];
  int players;
  int reportOnly;
};
ReportJob Job;

int SendJobFrame(const uint8_t* bytes, int n) {
  // Through the link's own send; the main thread keeps off it while busy.
  return SendToMaster(bytes, n);
}

unsigned ReportWorker(void*) {
  // A failed connection leaves the result at MRR_WAITING, so ShowMasterReportState shows nothing;
  // MasterLinkError holds the cause.
  if (!ConnectToMasterWith(&Job.attempt)) {
    MasterReportRunning = 0;
    WorkerBusy = 0;
    return 0;
  }
  uint32_t start = SysMilliseconds();
  while (MasterReportResult == MRR_WAITING) {
    int linked = ReceiveFromMaster(MasterReportReply);
    // Tested before the link: a refusal read just before the link closed keeps its own code
    // instead of becoming MRR_LINK_FAILED.
    if (MasterReportResult != MRR_WAITING) break;
    if (!linked) {
      MasterReportResult = MRR_LINK_FAILED;
      break;
    }
    if (MasterReportAccepted) {
      SendJobFrame(Job.version, sizeof Job.version);
      SendJobFrame(Job.hostInfo, sizeof Job.hostInfo);
      // Drops before the user ids go out; WorkerBusy still keeps a second start away until they
      // are sent.
      MasterReportRunning = 0;
      if (!Job.reportOnly && Job.players > 0) SendJobFrame(Job.userIds, sizeof Job.userIds);
      break;
    }
    if (SysMilliseconds() - start > MASTER_REPLY_WAIT_MS) {
      MasterReportResult = MRR_NO_REPLY;
      break;
    }
    SysWaitSocket(MasterRecord.socket, 0, 1);
  }
  int result = MasterReportResult;
  if (result == MRR_LINK_FAILED || result == MRR_NO_REPLY) ResetMasterLink();
  MasterReportRunning = 0;
  // Cleared last, because a new start may overwrite Job from here on.
  WorkerBusy = 0;
  return 0;
}

}  // namespace

int StartMasterReportThread() {
  if (WorkerBusy || MasterReportRunning) return 0;
  // Joins the previous worker, which is finished or about to return, before WorkerThread is
  // replaced.
  EndMasterReportThread();
  MasterReportAccepted = 0;
  MasterReportResult = MRR_WAITING;
  memset(&Job, 0, sizeof Job);
  PrepareMasterAttempt(MR_REGISTER_HOST, 1, &Job.attempt);
  uint8_t version[8] = {'H', 'V', 'P', 0, 2, 5, 80, 5};
  memcpy(Job.version, version, sizeof version);
  BuildMasterHostInfo(Job.hostInfo);
  int dedicated = RunMode != RUN_NORMAL;
  WorkerDedicated = dedicated;
  memcpy(Job.userIds, "HP2", 4);
  // A dedicated host leaves out connection 0. With three connections it sends those at 1 and 2, at
  // offsets 4 and 8, and the count is 2.
  int first = dedicated ? 1 : 0;
  int count = 0;
  for (int c = first; c < ConnectionCount && c < MAX_CONNECTIONS && count < 24; ++c, ++count)
    WriteU32At(Job.userIds, sizeof Job.userIds, 4 + 4 * count, GameConnections[c].userId);
  Job.players = count;
  Job.reportOnly = MasterReportOnly;
  // The link is fresh from now: its silence counts from here.
  MasterLastReceiveMs = TotalTimeMs;
  MasterKeepAliveSent = 0;
  // Both flags are set before the thread exists: a worker that fails at once clears them, and
  // setting them afterwards would leave them stuck at 1.
  MasterReportRunning = 1;
  WorkerBusy = 1;
  WorkerThread = SysStartThread(ReportWorker, nullptr, MASTER_REPORT_STACK_BYTES);
  if (!WorkerThread) {
    MasterReportRunning = 0;
    WorkerBusy = 0;
    return 0;
  }
  return 1;
}

int MasterReportBusy() { return WorkerBusy; }

void EndMasterReportThread() {
  if (!WorkerThread) return;
  SysJoinThread(WorkerThread);
  WorkerThread = nullptr;
}

void ApplyMasterReportStatus(uint32_t status) {
  // Acceptance leaves the result at MRR_WAITING, so success is seen only in the accepted flag.
  if (status == 0)
    MasterReportAccepted = 1;
  else
    MasterReportResult = status == 1 ? MRR_NAME_USED : MRR_UNEXPECTED;
}

// Runs on the worker, inside ReceiveFromMaster. The frame's length alone tells the kinds of reply
// apart.
void MasterReportReply(int index, int length, const uint8_t* bytes) {
  (void)index;
  switch (length) {
    case 4:
      ApplyMasterReportStatus(ReadU32At(bytes, 4, 0));
      break;
    case 8:
      if (WorkerDedicated) {
        MasterReportResult = MRR_UNEXPECTED;
        break;
      }
      ApplyMasterReportStatus(ReadU32At(bytes, 8, 0));
      // The id counts only with an acceptance, so the status must be applied first.
      if (MasterReportAccepted) LocalUserId = ReadU32At(bytes, 8, 4);
      break;
    case 32:
      memcpy(MasterReportReason, bytes, sizeof MasterReportReason);
      MasterReportReason[sizeof MasterReportReason - 1] = 0;
      // Set after the text is copied and terminated, so whoever sees MRR_REASON finds it complete.
      MasterReportResult = MRR_REASON;
      break;
    default:
      MasterReportResult = MRR_BAD_SIZE;
      break;
  }
}

const char* MasterReportText(int result) {
  switch (result) {
    case MRR_LINK_FAILED: return "Error while waiting for reply";
    case MRR_NAME_USED: return Texts[TX_3A_GMNMUSED];
    case MRR_UNEXPECTED: return Texts[TX_3A_UNEXREPL];
    case MRR_REASON: return TranslateKnownMessage(MasterReportReason);
    case MRR_BAD_SIZE: return "Unexpected size packet";
    case MRR_NO_REPLY: return Texts[TX_3A_MNOREPLY];
    default: return "";
  }
}

void ShowMasterReportState(Page* screen) {
  // Read once, so the test and the text agree even if the worker changes it meanwhile.
  int result = MasterReportResult;
  if (result == MRR_WAITING) return;
  const char* text = MasterReportText(result);
  if (screen)
    ShowMessageBox(screen, text);
  else
    AddMessage(text, &ColourPaleRed, -1);
}
