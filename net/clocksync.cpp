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
