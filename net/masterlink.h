// The host's link to the master server.
#pragma once

extern int MasterConnected;
extern int MasterLinkError;   // 0 none, 2-6 the step that failed

// Clears the master record and the error code.
void ResetMasterConnection();
// Closes the link and clears the connected flag.
void ResetMasterLink();
#include <cstdint>
extern int MasterLinkOff;        // the host switched the link off
// The user id and user name of this machine's master-server account.
extern uint32_t LocalUserId;
extern char LocalUserName[24];
// One raw frame on the link; a failure resets the link. 1 when sent.
int SendToMaster(const uint8_t* bytes, int n);
// Once a display frame on a linked host: connects, reads and reports.
void MasterLinkStatus();
// The host is linked to the master server (for statistics: and may report).
int IsHostLinked();
int IsHostLinkedForStats();
