#include "net/clocksync.h"

// The sync requests and replies, the clock correction and the lag reports
// come with the synchronisation work. Until then the clocks run as they
// were started and nothing is checked.
void SyncRequestStep() {}
void ClockCorrectionSample(const GameConnection* host) { (void)host; }
void ArmSyncTimer() {}
void HoldSyncChecks(int frames) { (void)frames; }
void SendAverageLag() {}
void EmergencyRestartCheck() {}
void ClearSyncRecord() {}

// The sync record and its comparison come with the synchronisation work;
// until then a request is answered by nothing and no reply is compared.
void SyncCheck(uint32_t value) { (void)value; }
void SyncReplyReceived(int connection, const uint8_t* reply, int length) {
  (void)connection;
  (void)reply;
  (void)length;
}
