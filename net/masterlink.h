// The host's link to the master server.
#pragma once

extern int MasterConnected;
extern int MasterLinkError;   // 0 none, 2-6 the step that failed

// Clears the master record and the error code.
void ResetMasterConnection();
// Closes the link and clears the connected flag.
void ResetMasterLink();
