#include "net/masterlink.h"

#include "net/framing.h"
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

int MasterLinkOff = 0;
uint32_t LocalUserId = 0;
char LocalUserName[24];

int SendToMaster(const uint8_t* bytes, int n) {
  if (!MasterConnected) return 0;
  if (SendRawToRecord(&MasterRecord, bytes, n)) return 1;
  ResetMasterLink();
  return 0;
}

// The link's connection, requests and reports come with the master-server
// work; the link never opens before then.
void MasterLinkStatus() {}
int IsHostLinked() { return MasterConnected; }
int IsHostLinkedForStats() { return MasterConnected; }
