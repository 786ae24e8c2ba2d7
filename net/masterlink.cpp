#include "net/masterlink.h"

#include "net/transport.h"

int MasterConnected = 0;
int MasterLinkError = 0;

// Connecting, requests, reports and the reconnection schedule come with the
// master-server work; the link is never opened before then.
void ResetMasterConnection() {
  ClosePeer(&MasterRecord, 1);
  ClearPeerRecord(&MasterRecord);
  MasterLinkError = 0;
}

void ResetMasterLink() {
  ClosePeer(&MasterRecord, 1);
  MasterConnected = 0;
}
