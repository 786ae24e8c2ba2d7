// The master report worker: lists this host on the master server from a
// thread of its own, so the screens stay responsive. It connects with the
// host-report request, waits up to 12 s for the server's answer and, when
// accepted, sends the host's version, its information and its players' user
// ids. The main thread later shows the result.
#pragma once
#include <atomic>
#include <cstdint>

struct Page;

enum MasterReportResults {
  MRR_WAITING = 0,
  MRR_LINK_FAILED = 1,
  MRR_NAME_USED = 2,
  MRR_UNEXPECTED = 3,
  MRR_REASON = 4,
  MRR_BAD_SIZE = 5,
  MRR_NO_REPLY = 6,
};
const uint32_t MASTER_REPLY_WAIT_MS = 12000;
const size_t MASTER_REPORT_STACK_BYTES = 1 << 20;

// Shared with the main thread, which only reads them.
extern std::atomic<int> MasterReportRunning;   // 1 until the reports are sent
extern std::atomic<int> MasterReportAccepted;
extern std::atomic<int> MasterReportResult;
extern char MasterReportReason[32];            // valid once the result is 4
// Set by the host setup screen: stop after the host information.
extern int MasterReportOnly;

// Unless a worker runs: clears the accepted flag and the result and starts
// one (1 MB stack). 1 when started.
int StartMasterReportThread();
// The worker holds the link (from its start until it ends).
int MasterReportBusy();
// Waits for a worker to end (shutdown and tests).
void EndMasterReportThread();
// The worker's handler of the server's reply.
void MasterReportReply(int index, int length, const uint8_t* bytes);
// 0 accepts; 1 "Game name is already in use"; anything else "Unexpected reply".
void ApplyMasterReportStatus(uint32_t status);
// The result's text: a message box on a screen, else a line; 0 shows nothing.
void ShowMasterReportState(Page* screen);
// The text of a result code ("" for 0).
const char* MasterReportText(int result);
