#include "net/admission.h"

#include <cstring>

#include "core/app.h"
#include "core/cartables.h"
#include "core/config.h"
#include "core/crc.h"
#include "core/messages.h"
#include "core/packetio.h"
#include "core/texts.h"
#include "net/bans.h"
#include "net/connection.h"
#include "net/framing.h"
#include "net/masterlink.h"
#include "net/session.h"
#include "net/transport.h"

int JoinerState = JS_NONE;
ConnectionSlot ConnectionSlots[CONNECTION_SLOTS];
MasterGuestEntry MasterAuthorisations[MASTER_AUTHORISATIONS];
int MasterAuthorisationCount = 0;
uint32_t CurrentProofValue = 0;

uint32_t CarDataProof(int carType, uint32_t proofValue) {
  if (carType < 0 || carType > 2) return 0;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  GetCarDefinitionBlock(carType, &data, &size);
  if (!data || size < 4) return 0;
  // The block is the program's own; the proof is taken over a copy.
  uint8_t* copy = new uint8_t[size];
  memcpy(copy, data, size);
  for (int b = 0; b < 4; ++b) copy[b] = (uint8_t)(proofValue >> (8 * b));
  uint32_t crc = Crc32(copy, (int)size);
  delete[] copy;
  return crc;
}

void DataCheckWords(uint32_t out[4]) {
  for (int t = 0; t < 3; ++t) out[t] = CarDataProof(t, CurrentProofValue);
  out[3] = 0;
}

namespace {

int ConnectionLeavingOrFailed() {
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c)
    if (GameConnections[c].leaving) return 1;
  for (int i = 0; i < IPClientCount; ++i)
    if (IPClientTable[i].fatalError) return 1;
  return 0;
}

}  // namespace

void ClearConnectionSlots() { memset(ConnectionSlots, 0, sizeof ConnectionSlots); }

void AdmissionUdpHello(const SysSocketAddress* source) {
  static const uint8_t hello[4] = {'Z', 'V', 'R', 0};
  auto take = [source](IPClientInfo* record) {
    if (record->udpStage != 1 || record->udpAddress.family != 0 || record->tcpAddress.address != source->address)
      return false;
    record->udpAddress = *source;
    SysSendTo(UdpSocket, hello, 4, source);
    record->udpStage = 2;
    return true;
  };
  // The scrutineering frame that follows comes with the rest of admission.
  for (int i = 0; i < IPClientCount; ++i)
    if (take(&IPClientTable[i])) return;
  for (int i = 0; i < JoinerCount; ++i)
    if (take(&JoinerTable[i])) return;
}

void JoinerFrameReceived(int joinerIndex, int length, const uint8_t* frame) {
  // The password stage, the data check and the join itself come with the
  // admission work. Until then only the checks that involve the master
  // server and the bans are made; whoever passes them waits in the joiner
  // table and times out there.
  if (joinerIndex < 0 || joinerIndex >= JoinerCount || !frame) return;
  IPClientInfo* record = &JoinerTable[joinerIndex];
  bool handshake = length == 12 || length == 20 || length == 52;
  if (!handshake || record->admissionStage == AS_REFUSED) return;
  record->timestamp = TotalTimeMs;
  int kind = frame[5];
  if (kind != 0 && kind != 3 && kind != 5) return;
  if (IsAddressBanned(record->tcpAddress.address)) {
    SendRefusal(record, Texts[TX_3A_HOSTREFU]);
    return;
  }
  char name[24] = {};
  if (length == 52) {
    if (frame[35] != 0) {  // the name must end inside its field
      ClosePeerSocket(record);
      return;
    }
    memcpy(name, frame + 12, sizeof name);
    if (IsNameBanned(name)) {
      SendRefusal(record, Texts[TX_3A_HOSTREFU]);
      return;
    }
  }
  if (kind == 5 && Config.connToMaster) {
    if (!IsPrivateAddress(record->addressText)) {
      ClosePeerSocket(record);
      return;
    }
    if (!MasterConnected) {
      SendRefusal(record, Texts[TX_3A_HLOSTMST]);
      return;
    }
    // The request id: a byte counter from the session's random value that
    // never gives 0.
    static uint8_t requestCounter = 0;
    static uint32_t counterSeed = 0xFFFFFFFFu;
    if (counterSeed != SessionRandom) {
      counterSeed = SessionRandom;
      requestCounter = (uint8_t)SessionRandom;
    }
    if (++requestCounter == 0) ++requestCounter;
    record->masterRequestId = requestCounter;
    memcpy(record->userName, name, sizeof name);
    uint8_t request[36];
    PacketWriter writer(request, sizeof request);
    writer.Bytes("JRA", 3);
    writer.U8(0);
    writer.Bytes(name, 24);
    writer.U8(requestCounter);
    writer.U8(0);
    writer.U16(ReadU16At(frame, 52, 46));
    writer.U32(ReadU32At(frame, 52, 48));
    SendToMaster(request, writer.position);
    return;
  }
  if (Config.connToMaster && length == 20 && !record->userId) {
    uint32_t userId = ReadU32At(frame, 20, 12);
    uint16_t account0 = ReadU16At(frame, 20, 16), account1 = ReadU16At(frame, 20, 18);
    for (int i = 0; i < MasterAuthorisationCount; ++i) {
      const MasterGuestEntry& entry = MasterAuthorisations[i];
      if (userId && entry.userId == userId && entry.account[0] == account0 && entry.account[1] == account1) {
        record->userId = entry.userId;
        memcpy(record->userName, entry.userName, sizeof record->userName);
        return;
      }
    }
    SendRefusal(record, Texts[TX_3A_UNAUTHCN]);
  }
}

void ClearMasterAuthorisations() {
  memset(MasterAuthorisations, 0, sizeof MasterAuthorisations);
  MasterAuthorisationCount = 0;
}

int AuthoriseGuest(const MasterGuestEntry* entry) {
  char name[24];
  memcpy(name, entry->userName, sizeof name);
  name[sizeof name - 1] = 0;
  if (IsNameBanned(name)) return 1;
  if (IPClientCount >= Config.maxConns - 1) return 2;
  if (IsTrackChanging()) return 3;
  if (JoinerState != JS_NONE || SessionBusy) return 4;
  if (ConnectionLeavingOrFailed()) return 5;
  if (MasterAuthorisationCount >= MASTER_AUTHORISATIONS) {
    memmove(&MasterAuthorisations[0], &MasterAuthorisations[1],
            sizeof(MasterGuestEntry) * (MASTER_AUTHORISATIONS - 1));
    MasterAuthorisationCount = MASTER_AUTHORISATIONS - 1;
  }
  MasterGuestEntry& added = MasterAuthorisations[MasterAuthorisationCount++];
  added = *entry;
  memcpy(added.userName, name, sizeof name);
  return 0;
}

void MasterAuthorisationReply(const uint8_t reply[8]) {
  int requestId = reply[0];
  int result = reply[1];
  uint32_t userId = ReadU32At(reply, 8, 4);
  for (int j = 0; j < JoinerCount; ++j) {
    IPClientInfo* record = &JoinerTable[j];
    // Request id 0 is never given out.
    if (record->socket == SYS_NO_SOCKET || !record->masterRequestId || record->masterRequestId != requestId) continue;
    record->masterRequestId = 0;
    record->timestamp = TotalTimeMs;
    switch (result) {
      case 0:
        // The password stage follows with the admission work.
        record->userId = userId;
        break;
      case 1: SendRefusal(record, Texts[TX_3A_USERONLI]); break;
      case 2: SendRefusal(record, Texts[TX_3A_PWNOMTCH]); break;
      case 3: SendRefusal(record, Texts[TX_3A_USERNOFD]); break;
      default: SendRefusal(record, Texts[TX_3A_UNKNWERR]); break;
    }
    return;
  }
  if (DebugMessages) AddMessage("Master authorisation : joiner not found", &ColourPaleRed, -1);
}

// The data check comes with the admission work: until then the built-in
// data counts as unmodified.
int BuiltInDataModified() { return 0; }
