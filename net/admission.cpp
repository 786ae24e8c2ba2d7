#include "net/admission.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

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
#include "net/connectionslots.h"
#include "net/newguest.h"
#include "net/passwordhash.h"
#include "net/sessionhelpers.h"
#include "net/skindownload.h"
#include "net/transport.h"
#include "state/racesettings.h"
#include "world/world.h"

int JoinerState = JS_NONE;
MasterGuestEntry MasterAuthorisations[MASTER_AUTHORISATIONS];
int MasterAuthorisationCount = 0;
uint32_t CurrentProofValue = 0;

uint32_t CarBlockProof(const uint8_t* block, uint32_t size, uint32_t proofValue) {
  if (!block || size < 4) return 0;
  // The block is the program's own; the proof is taken over a copy.
  uint8_t* copy = new uint8_t[size];
  memcpy(copy, block, size);
  for (int b = 0; b < 4; ++b) copy[b] = (uint8_t)(proofValue >> (8 * b));
  uint32_t crc = Crc32(copy, (int)size);
  delete[] copy;
  return crc;
}

uint32_t CarDataProof(int carType, uint32_t proofValue) {
  if (carType < 0 || carType > 2) return 0;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  GetCarDefinitionBlock(carType, &data, &size);
  return CarBlockProof(data, size, proofValue);
}

void DataCheckWords(uint32_t out[4]) {
  for (int t = 0; t < 3; ++t) out[t] = CarDataProof(t, CurrentProofValue);
  out[3] = 0;
}

// Built into the program with the car definition blocks. The data kit
// runs without them (it makes them), so the reference is weak.
extern const uint32_t BuiltInCheckWords[3] __attribute__((weak));

namespace {

const uint8_t UDP_HELLO[4] = {'Z', 'V', 'R', 0};

void Debug(const char* text) {
  if (DebugMessages) AddMessage(text, &ColourLightGrey, -1);
}

// Refusals travel in English; the guest shows them in its own language.
void Refuse(IPClientInfo* record, TextNumber text) { SendRefusal(record, TranslationTable[text].english); }

// The version refusal names this program's version.
void RefuseVersion(IPClientInfo* record) { SendRefusal(record, "Host is ZVR K2 0.5P5"); }

void Reject(IPClientInfo* record, const char* why) {
  if (DebugMessages) AddMessageText("Guest rejected -", why, &ColourLightGrey);
  ClosePeerSocket(record);
}

// A failed send closes the connection with its diagnostic.
void CloseAfterFailedSend(IPClientInfo* record, const char* text) {
  Debug(text);
  ClosePeerSocket(record);
}

// A setting of 16 bytes that need not end in its field.
void SettingText(const char* field, size_t size, char* out) {
  memcpy(out, field, size);
  out[size] = 0;
}

int UserNameOnline(const char* name) {
  // A dedicated host's own user plays no part.
  int first = RunMode == RUN_NORMAL ? 0 : 1;
  for (int c = first; c < ConnectionCount && c < MAX_CONNECTIONS; ++c)
    if (GameConnections[c].userName[0] && strncasecmp(GameConnections[c].userName, name, 24) == 0) return 1;
  return 0;
}

void SendLogInToMaster(IPClientInfo* record, const uint8_t* frame, const char* name) {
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
  memcpy(record->userName, name, sizeof record->userName);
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
}

// Kinds 0 and 3: the account check of an online host, then the password
// stage or the OK.
void JoinHandshake(IPClientInfo* record, int kind, int length, const uint8_t* frame, const char* name) {
  if (length == 12) {
    RefuseVersion(record);
    return;
  }
  if (Config.connToMaster) {
    if (!record->userId) {
      uint32_t userId = ReadU32At(frame, length, 12);
      uint16_t account0 = ReadU16At(frame, length, 16), account1 = ReadU16At(frame, length, 18);
      const MasterGuestEntry* found = nullptr;
      for (int i = 0; i < MasterAuthorisationCount && length == 20; ++i) {
        const MasterGuestEntry& entry = MasterAuthorisations[i];
        if (userId && entry.userId == userId && entry.account[0] == account0 && entry.account[1] == account1)
          found = &entry;
      }
      if (!found) {
        Refuse(record, TX_3A_UNAUTHCN);
        return;
      }
      record->userId = found->userId;
      memcpy(record->userName, found->userName, sizeof record->userName);
      record->userName[sizeof record->userName - 1] = 0;
    }
  } else if (length == 52) {
    memcpy(record->userName, name, sizeof record->userName);
  }
  if (kind == 3)
    CheckPassword(record, ReadU32At(frame, length, 8));
  else
    SendJoinOk(record);
}

void Handshake(IPClientInfo* record, int length, const uint8_t* frame) {
  Debug("Got handshake");
  char name[24] = {};
  if (length == 52) {
    if (frame[35] != 0) {  // the name must end inside its field
      Reject(record, "name not terminated");
      return;
    }
    memcpy(name, frame + 12, sizeof name);
    if (IsNameBanned(name)) {
      Refuse(record, TX_3A_HOSTREFU);
      return;
    }
  }
  if (frame[0] != 2 || frame[1] != 5) {
    Refuse(record, TX_3A_HSTDIFFV);
    return;
  }
  record->versionWord = ReadU16At(frame, length, 2);
  if (ReadU16At(frame, length, 6) != GameCode) {
    Reject(record, "wrong game code");
    return;
  }
  if (frame[4] != HANDSHAKE_VERSION_BYTE) {
    RefuseVersion(record);
    return;
  }
  // Admission keeps guests out by user name only: the address table is the
  // ban editor's list, kept and saved beside the names but not consulted
  // here (addresses behind one router are shared, and change).
  int kind = frame[5];
  switch (kind) {
    case 1:
    case 2:
      if (!(kind == 1 ? SendHostNameReply(record) : SendPingReply(record))) {
        CloseAfterFailedSend(record, kind == 1 ? "Send name failed" : "Send ping failed");
        return;
      }
      record->admissionStage = AS_NEW_GUEST;
      record->timestamp = TotalTimeMs;
      break;
    case 4:
      // Only a guest loading the track it was sent has a reason to wait.
      if (DebugMessages) AddMessage("Connecting guest still alive", &ColourPaleOrange, -1);
      if (record->admissionStage == AS_TRACK_SENT) record->timestamp = TotalTimeMs;
      break;
    case 5:
      if (!IsPrivateAddress(record->addressText)) {
        Reject(record, "log-in from a public address");
        return;
      }
      if (!Config.connToMaster) {
        JoinHandshake(record, 3, length, frame, name);
        return;
      }
      record->timestamp = TotalTimeMs;
      if (length != 52) {
        Reject(record, "unknown protocol");
      } else if (UserNameOnline(name)) {
        Refuse(record, TX_3A_NODBLJON);
      } else if (!MasterConnected) {
        Refuse(record, TX_3A_HLOSTMST);
      } else {
        SendLogInToMaster(record, frame, name);
      }
      break;
    case 0:
    case 3:
      record->timestamp = TotalTimeMs;
      JoinHandshake(record, kind, length, frame, name);
      break;
    default:
      break;
  }
}

// The 16-byte answer to the scrutineering frame.
void DataCheckReply(int joinerIndex, IPClientInfo* record, const uint8_t* frame) {
  if (record->udpStage != 2) {
    Debug("Unexpected reply");
    ClosePeerSocket(record);
    return;
  }
  record->timestamp = TotalTimeMs;
  CurrentProofValue = record->proofValue;
  uint32_t words[4];
  DataCheckWords(words);
  for (int w = 0; w < 3; ++w) {
    if (ReadU32At(frame, 16, 4 * w) != words[w]) {
      Refuse(record, TX_3A_CARNOMTC);
      return;
    }
  }
  if (AnyConnectionLeaving()) {
    Refuse(record, TX_3G_PLYDISCO);
    return;
  }
  record->udpStage = 0;
  SysSendTo(UdpSocket, UDP_HELLO, 4, &record->udpAddress);
  AdmitJoiner(joinerIndex);
}

}  // namespace

int AnyConnectionLeaving() {
  for (int c = 1; c < ConnectionCount && c < MAX_CONNECTIONS; ++c)
    if (GameConnections[c].kick || GameConnections[c].leaving) return 1;
  for (int i = 0; i < IPClientCount; ++i)
    if (IPClientTable[i].fatalError) return 1;
  return 0;
}

void BuildHostNameReply(uint8_t out[36]) {
  memset(out, 0, 36);
  int dedicated = RunMode != RUN_NORMAL;
  int players = IPClientCount + (dedicated ? 0 : 1);
  int maximum = Config.maxConns - (dedicated ? 1 : 0);
  uint16_t flags = (uint16_t)Config.mpFlags;
  if (StartsWithQualifying()) flags = (uint16_t)((flags & 0xFF00) | ((flags + 4) & 0xFF));
  PacketWriter writer(out, 36);
  writer.U8((uint8_t)players);
  writer.U8((uint8_t)maximum);
  writer.U16(flags);
  char name[32] = {};
  memcpy(name, Config.gameName, sizeof name - 1);
  writer.Bytes(name, 32);
}

void BuildPingReply(uint8_t out[12]) {
  memset(out, 0, 12);
  char code[16] = {};
  TrackConfigCode(code);
  memcpy(out, code, 4);
  out[4] = 'P';
  out[5] = 5;
  WriteU32At(out, 12, 8, (uint32_t)Config.mpRules);
}

int SendHostNameReply(IPClientInfo* record) {
  uint8_t reply[36];
  BuildHostNameReply(reply);
  return SendRawToRecord(record, reply, 36) > 0;
}

int SendPingReply(IPClientInfo* record) {
  uint8_t reply[12];
  BuildPingReply(reply);
  return SendRawToRecord(record, reply, 12) > 0;
}

int AdmissionAllowed(IPClientInfo* record) {
  TextNumber refusal;
  if (IPClientCount < Config.maxConns - 1) {
    if (JoinerState != JS_NONE || SessionBusy)
      refusal = TX_3A_PLYRCONN;
    else if (AnyConnectionLeaving())
      refusal = TX_3G_PLYDISCO;
    else if (IsTrackChanging())
      refusal = TX_3A_HOSTLOAD;
    else
      return 1;
  } else {
    refusal = TX_3A_HOSTFULL;
  }
  if (DebugMessages) AddMessageText("Can't add guest -", TranslationTable[refusal].english, &ColourLightGrey);
  Refuse(record, refusal);
  return 0;
}

void CheckPassword(IPClientInfo* record, uint32_t answer) {
  if (!AdmissionAllowed(record)) return;
  char admin[sizeof Config.gameAdmin + 1], game[sizeof Config.gamePass + 1];
  SettingText(Config.gameAdmin, sizeof Config.gameAdmin, admin);
  SettingText(Config.gamePass, sizeof Config.gamePass, game);
  if (record->passwordStage != 2 && (admin[0] || game[0])) {
    // A guest without a password answers the request with 0: with no game
    // password asked for, it passes as an ordinary guest.
    const bool noPasswordGiven = answer == 0 && record->passwordStage == 1 && !game[0];
    if (answer == 0 && !noPasswordGiven) {
      if (record->passwordStage != 0) {
        ClosePeerSocket(record);
        return;
      }
      uint32_t request = (StepRollingRandom() << 16) | (TotalTimeMs & 0xFFFE);
      if (game[0]) request += 1;
      record->proofValue = request;
      uint8_t frame[4];
      WriteU32At(frame, 4, 0, request);
      if (SendRawToRecord(record, frame, 4) <= 0) {
        CloseAfterFailedSend(record, "Send request failed");
        return;
      }
      record->passwordStage = 1;
      record->timestamp = TotalTimeMs;
      return;
    }
    // An answer counts only after a request: any other would be an answer
    // to a request value of 0, which a listener could replay.
    if (record->passwordStage != 1) {
      ClosePeerSocket(record);
      return;
    }
    if (admin[0] && !noPasswordGiven && answer == PasswordHash(record->proofValue, 4, admin)) record->administrator = 1;
    if (!record->administrator && game[0] && answer != PasswordHash(record->proofValue, 4, game)) {
      Refuse(record, TX_3A_WRNGPASS);
      return;
    }
  }
  uint8_t track[44];
  PacketWriter writer(track, sizeof track);
  writer.U8(0);
  writer.U8((uint8_t)RaceTrackConfig);
  writer.U8((uint8_t)RaceReversed);
  writer.U8((uint8_t)RaceWeather);
  writer.U32(SkinServerFlags);
  writer.U32(0);
  // A host whose track was refused has none: the name stays empty, and the
  // guest is told so instead of waiting for a session that never starts.
  char name[32] = {};
  if (CurrentWorld) memcpy(name, RaceTrackName, sizeof name - 1);
  writer.Bytes(name, 32);
  if (SendRawToRecord(record, track, 44) <= 0) {
    CloseAfterFailedSend(record, "Send track failed");
    return;
  }
  record->passwordStage = 2;
  record->admissionStage = AS_TRACK_SENT;
  record->timestamp = TotalTimeMs;
}

void SendJoinOk(IPClientInfo* record) {
  if (!AdmissionAllowed(record)) return;
  if (record->passwordStage != 2) {
    ClosePeerSocket(record);
    return;
  }
  const uint8_t ok[2] = {(uint8_t)Config.connToMaster, 0};
  if (SendRawToRecord(record, ok, 2) <= 0) {
    CloseAfterFailedSend(record, "Send OK failed");
    return;
  }
  Debug("Sent OK to new guest");
  record->admissionStage = AS_NEW_GUEST;
  record->timestamp = TotalTimeMs;
  JoinerState = JS_WAIT_UDP;
  record->udpStage = 1;
}

namespace {

// The hello of the guest waiting for it: its UDP address is kept, the
// scrutineering frame goes out and the hello is answered. False when the
// record is not that guest or the source not its machine.
bool TakeUdpHello(IPClientInfo* record, const SysSocketAddress* source) {
  // Any port, but the joiner's own machine: no other sender becomes its
  // UDP address.
  if (record->socket == SYS_NO_SOCKET || record->udpStage != 1 || record->udpAddress.family != 0 ||
      record->admissionStage == AS_REFUSED || record->tcpAddress.address != source->address)
    return false;
  record->udpAddress = *source;
  uint32_t proof = (StepRollingRandom() << 16) | (TotalTimeMs & 0xFFFF);
  record->proofValue = proof;
  uint8_t scrutineering[16];
  PacketWriter writer(scrutineering, sizeof scrutineering);
  writer.U32((uint32_t)Config.mpRules);
  writer.U32((uint32_t)Config.mpFlags);
  writer.U32(0);
  writer.U32(proof);
  if (SendRawToRecord(record, scrutineering, 16) <= 0) {
    CloseAfterFailedSend(record, "Send scrutineering packet failed");
    return true;
  }
  SysSendTo(UdpSocket, UDP_HELLO, 4, source);
  record->udpStage = 2;
  record->timestamp = TotalTimeMs;
  return true;
}

}  // namespace

void AdmissionUdpHello(const SysSocketAddress* source) {
  for (int j = 0; j < JoinerCount; ++j)
    if (TakeUdpHello(&JoinerTable[j], source)) return;
}

void JoinerFrameReceived(int joinerIndex, int length, const uint8_t* frame) {
  if (joinerIndex < 0 || joinerIndex >= JoinerCount || !frame) return;
  IPClientInfo* record = &JoinerTable[joinerIndex];
  // Frames left in the buffer of a joiner that moved on (admitted, or freed
  // and replaced by another) are not this joiner's.
  if (CurrentReceiveBuffer && record->receiveBuffer != CurrentReceiveBuffer) return;
  if (record->socket == SYS_NO_SOCKET || record->admissionStage == AS_REFUSED) return;
  switch (length) {
    case 12:
    case 20:
    case 52:
      Handshake(record, length, frame);
      break;
    case 16:
      DataCheckReply(joinerIndex, record, frame);
      break;
    default:
      Reject(record, "unknown protocol");
      break;
  }
}

int AuthoriseGuest(const MasterGuestEntry* entry) {
  char name[24];
  memcpy(name, entry->userName, sizeof name);
  name[sizeof name - 1] = 0;
  if (IsNameBanned(name)) return 1;
  if (IPClientCount >= Config.maxConns - 1) return 2;
  if (IsTrackChanging()) return 3;
  if (JoinerState != JS_NONE || SessionBusy) return 4;
  if (AnyConnectionLeaving()) return 5;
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
        record->userId = userId;
        CheckPassword(record, 0);
        break;
      case 1: Refuse(record, TX_3A_USERONLI); break;
      case 2: Refuse(record, TX_3A_PWNOMTCH); break;
      case 3: Refuse(record, TX_3A_USERNOFD); break;
      default: Refuse(record, TX_3A_UNKNWERR); break;
    }
    return;
  }
  if (DebugMessages) AddMessage("Master authorisation : joiner not found", &ColourPaleRed, -1);
}

const uint32_t* ExpectedCheckWords() { return BuiltInCheckWords; }

int CheckWordsModified(const uint32_t words[3]) {
  const uint32_t* expected = ExpectedCheckWords();
  if (!expected) return 1;
  for (int w = 0; w < 3; ++w)
    if (words[w] != expected[w]) return 1;
  return 0;
}

int BuiltInDataModified() {
  uint32_t saved = CurrentProofValue;
  CurrentProofValue = 0;
  uint32_t words[4];
  DataCheckWords(words);
  CurrentProofValue = saved;
  return CheckWordsModified(words);
}
