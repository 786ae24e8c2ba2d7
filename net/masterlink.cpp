/*
 * Keeps the TCP link to the master server: it connects, sends and receives frames of one length
 * byte plus content, and tries again after a loss. An attempt is prepared from the settings first
 * and then made by ConnectToMasterWith, which StartMasterThread runs on a thread of its own.
 * MasterLinkStatus is the regular step: it reads frames, passes them to MasterPacketReceived,
 * watches for silence and starts reconnections. MasterRecord holds the socket and receive buffer
 * and belongs to one thread at a time, so a worker must have ended before other code uses it.
 */
#include "net/masterlink.h"

#include "platform/threads.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/packetio.h"
#include "core/texts.h"
#include "net/admission.h"
#include "net/bans.h"
#include "net/connection.h"
#include "net/framing.h"
#include "net/masterreport.h"
#include "net/packetbundle.h"
#include "net/passwordhash.h"
#include "net/serveraddress.h"
#include "net/session.h"
#include "net/skindownload.h"
#include "net/sessionhelpers.h"
#include "net/transport.h"
#include "state/racesettings.h"
#include "race/typedcommands.h"
#include "ui/helptext.h"

// Atomic, like the error below, because a connecting thread sets it while other code polls it.
std::atomic<int> MasterConnected{0};
std::atomic<int> MasterLinkError{0};
// Keep-alive and timeout are both measured from this moment; MasterPacketReceived renews it with
// each frame.
uint32_t MasterLastReceiveMs = 0;
// Set to 1 once a keep-alive has gone out and cleared by the next frame, so one silence brings one
// keep-alive.
int MasterKeepAliveSent = 0;
uint32_t MasterNextAttemptMs = 0;
// Counts reconnection attempts when they start, before their outcome is known.
int MasterFailureCount = 0;
int MasterLinkOff = 0;
std::atomic<uint32_t> LocalUserId{0};
char OnlineUserName[24];
uint32_t LobbyFilterWords[2];
uint8_t LobbyFilterByte = 0;
uint8_t LobbyStatusByte = 0;
int MeetingRoomMode = 0;

namespace {

// How long a send may wait for room on the link before it counts as failed.
const int MASTER_SEND_WAIT_MS = 2000;

void CopyField(uint8_t* out, const char* text, int textBytes, int fieldBytes) {
  memset(out, 0, (size_t)fieldBytes);
  // The source may fill its array without an ending zero, so the search stops at textBytes. At
  // most fieldBytes - 1 characters are copied, which keeps a zero at the end: a 20-character text
  // in a 20-byte field loses its last one. fieldBytes must be at least 1.
  size_t n = strnlen(text, (size_t)textBytes);
  if (n > (size_t)fieldBytes - 1) n = (size_t)fieldBytes - 1;
  memcpy(out, text, n);
}

// One whole frame on the link's socket, waiting for room when the socket is
// full: a master frame is never left cut. No message lines (the worker sends
// too). 1 when sent.
int SendLinkFrame(const uint8_t* bytes, int n) {
  // The length has to fit the single byte in front. Zero is refused because a frame of length 0
  // counts as a framing error, as ReceiveFromMaster shows.
  if (n < 1 || n > MAX_FRAME_BYTES || MasterRecord.socket == SYS_NO_SOCKET) return 0;
  uint8_t frame[1 + MAX_FRAME_BYTES];
  frame[0] = (uint8_t)n;
  memcpy(frame + 1, bytes, (size_t)n);
  int sent = 0;
  while (sent < n + 1) {
    // A send may take only part of the frame. If 5 of 13 bytes went out, the next call starts at
    // byte 5 with 8 left.
    int r = SysSend(MasterRecord.socket, frame + sent, n + 1 - sent);
    if (r > 0) {
      sent += r;
      continue;
    }
    if (r < 0 && SysSocketError() == SOCKERR_WOULDBLOCK && SysWaitSocket(MasterRecord.socket, 1, MASTER_SEND_WAIT_MS) == 1)
      continue;
    // Part of the frame may already be out, so the link cannot be used any further; the callers
    // close it after a 0.
    return 0;
  }
  return 1;
}

void CloseLinkRecord() {
  if (MasterRecord.socket != SYS_NO_SOCKET) SysCloseSocket(MasterRecord.socket);
  MasterRecord.socket = SYS_NO_SOCKET;
  if (MasterRecord.receiveBuffer) FreeReceiveBuffer(MasterRecord.receiveBuffer);
  // The null pointer also tells ReceiveFromMaster that a handler closed the link under it.
  MasterRecord.receiveBuffer = nullptr;
  FreeSendQueue(&MasterRecord);
  ClearPeerRecord(&MasterRecord);
}

// Reports and schedules only. It does not close anything, so a caller with an open link has to
// reset it first.
void LostLink(const char* word) {
  if (DebugMessages) AddMessageText(word, Texts[TX_3A_LOSTMAST], &ColourPaleRed);
  ScheduleMasterReconnection();
}

// Milliseconds: one minute for up to 9 failures, then 5 minutes, 20 minutes and, from 60 on, an
// hour.
uint32_t ReconnectionPeriod(int failures) {
  if (failures < 10) return 60000;
  if (failures < 20) return 300000;
  if (failures < 60) return 1200000;
  return 3600000;
}

// The guest connections (1 and up) whose user id is userId.
template <typename F>
void ForEachGuestWithUser(uint32_t userId, F f) {
  // Connection 0 is left out. ConnectionCount is read again at each step, so a callback that
  // changes it affects the loop.
  for (int c = 1; c < ConnectionCount && c < MAX_CONNECTIONS; ++c)
    if (GameConnections[c].userId == userId) f(c);
}

void SendSystemMessage(int connIndex, const char* text) {
  int peer = FindConnectionIndex(connIndex);
  if (peer < 0) return;
  uint8_t packet[68];
  memset(packet, 0, sizeof packet);
  packet[0] = 43;
  packet[2] = 1;  // translated by the receiver when it is a known message
  // The last of the 64 bytes is always zero, so at most 63 characters arrive.
  CopyField(packet + 4, text, 64, 64);
  SendToConnection(peer, packet, sizeof packet);
}

void MasterMessage(const uint8_t* bytes) {
  uint32_t userId = ReadU32At(bytes, 68, 0);
  char text[64];
  memcpy(text, bytes + 4, 64);
  text[63] = 0;
  // The order of the tests matters: id 0 means everyone and must be handled before the comparison
  // with LocalUserId, which starts as 0 and would otherwise keep the message on this machine.
  if (userId == 0xFFFFFFFFu) {
    RunTextCommand(nullptr, text, 0);
    return;
  }
  auto show = [&]() {
    if (text[0] == ':')
      AddMessage(text, &ColourLightGrey, -1);
    else
      AddInfoMessage(TranslateKnownMessage(text));
  };
  if (userId == 0) {
    show();
    // Guests get the text untranslated, since each receiver translates known messages itself.
    for (int c = 1; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) SendSystemMessage(c, text);
    return;
  }
  if (userId == LocalUserId) {
    show();
    return;
  }
  // A user id that no connection has: the message is dropped.
  ForEachGuestWithUser(userId, [&](int c) { SendSystemMessage(c, text); });
}

void GuestAnnounced(const uint8_t* bytes) {
  MasterGuestEntry entry;
  memcpy(entry.userName, bytes, 24);
  // The name may fill all 24 bytes on the wire; this gives it an end.
  entry.userName[23] = 0;
  entry.userId = ReadU32At(bytes, 32, 24);
  entry.account[0] = ReadU16At(bytes, 32, 28);
  entry.account[1] = ReadU16At(bytes, 32, 30);
  if (DebugMessages) AddMessageText("Guest wants to join", entry.userName, &ColourPaleCyan);
  int result = AuthoriseGuest(&entry);
  // The answer goes out whatever AuthoriseGuest returned, with the result in 16 bits: 4 bytes of
  // tag, 4 of user id, 2 of result and 2 of zero.
  uint8_t answer[12];
  PacketWriter writer(answer, sizeof answer);
  writer.Bytes("JOK", 3);
  writer.U8(0);
  writer.U32(entry.userId);
  writer.U16((uint16_t)result);
  writer.U16(0);
  SendToMaster(answer, writer.position);
}

}  // namespace

void ScheduleMasterReconnection() {
  MasterFailureCount = 0;
  uint32_t r = StepRollingRandom();
  // If r runs from 0 to 65535, the wait is 30 to 90 seconds: r = 0 gives 30000 ms, r = 32768 gives
  // 60000. The product can pass 32 bits, hence the 64-bit step.
  MasterNextAttemptMs = TotalTimeMs + (uint32_t)(((uint64_t)r + 32768) * 60000 / 65536);
}

void TakeOnlineUser() {
  // Requests use this copy, so a changed name in the settings counts only after the next call.
  CopyField((uint8_t*)OnlineUserName, Config.onlineName, sizeof Config.onlineName, sizeof OnlineUserName);
}

uint32_t OnlinePasswordHash(uint16_t seed) {
  // One byte longer than the setting, so a password that fills its field still ends with a zero.
  char password[sizeof Config.onlinePass + 1] = {};
  memcpy(password, Config.onlinePass, sizeof Config.onlinePass);
  return PasswordHash(seed, 2, password);
}

void MasterAddressText(char* out, int size, int* defaultPort) {
  const char* value = getenv("ZVR_MASTER_ADDRESS");
  char setting[sizeof Config.masterAddress + 1] = {};
  memcpy(setting, Config.masterAddress, sizeof Config.masterAddress);
  // A non-empty environment variable wins over the setting. Both pass through "%s", so a percent
  // sign in them is plain text, and the result is cut to size.
  snprintf(out, (size_t)size, "%s", value && value[0] ? value : setting);
  *defaultPort = Config.port80 ? 80 : MASTER_PORT;
}

void BuildMasterRequest(int kind, uint8_t out[MASTER_REQUEST_BYTES]) {
  // Fields that a kind does not use stay zero. Bytes 8 to 39 depend on the kind; the user name
  // follows at 40 and the numbers from 64 on.
  memset(out, 0, MASTER_REQUEST_BYTES);
  memcpy(out, "ZVR", 3);
  out[4] = 4;
  out[5] = 29;
  out[6] = (uint8_t)kind;
  uint8_t flags = 0;
  switch (kind) {
    case MR_HOST_LIST:
      out[8] = 2;
      out[9] = 5;
      out[10] = 80;
      out[11] = 5;
      WriteU32At(out, MASTER_REQUEST_BYTES, 12, LobbyFilterWords[0]);
      WriteU32At(out, MASTER_REQUEST_BYTES, 16, LobbyFilterWords[1]);
      flags = (uint8_t)(0x02 | LobbyFilterByte);
      break;
    case MR_FIND_HOST:
      CopyField(out + 8, Config.serverName, sizeof Config.serverName, 32);
      break;
    case MR_REGISTER_HOST:
      CopyField(out + 8, Config.gameName, sizeof Config.gameName, 32);
      // Flags add up: a host with a password and modified data sends 0x08 + 0x01 + 0x04 = 0x0D.
      flags = 0x08;
      if (Config.gamePass[0]) flags |= 0x01;
      if (BuiltInDataModified()) flags |= 0x04;
      if (Config.connToMaster == 2) flags |= 0x80;
      break;
    case MR_FIND_USER:
      CopyField(out + 8, Config.findUser, sizeof Config.findUser, 24);
      break;
    case MR_STATUS:
      out[65] = LobbyStatusByte;
      break;
    default:
      break;
  }
  out[7] = flags;
  CopyField(out + 40, OnlineUserName, sizeof OnlineUserName, 24);
  out[64] = (uint8_t)(RunMode != RUN_NORMAL ? 27 : 25);
  // Must be the same value in bytes 66 and 67 and in the hash, because the hash depends on it.
  const uint16_t seed = (uint16_t)StepRollingRandom();
  WriteU16At(out, MASTER_REQUEST_BYTES, 66, seed);
  WriteU32At(out, MASTER_REQUEST_BYTES, 68, OnlinePasswordHash(seed));
  if (kind == MR_REGISTER_HOST) {
    // Only a registering host sends its port; a negative one is sent as 0.
    int port = GamePortNumber();
    WriteU16At(out, MASTER_REQUEST_BYTES, 72, (uint16_t)(port < 0 ? 0 : port));
  }
  WriteU16At(out, MASTER_REQUEST_BYTES, 74, (uint16_t)GameCode);
}

// Reads all settings here, on the calling thread, so that the connection itself needs nothing but
// the attempt.
void PrepareMasterAttempt(int kind, int bindFlag, MasterAttempt* attempt) {
  memset(attempt, 0, sizeof *attempt);
  MasterAddressText(attempt->address, sizeof attempt->address, &attempt->defaultPort);
  // Only a value that starts with a digit is taken as an address to bind; otherwise bindAddress
  // stays empty and the bind is skipped.
  if (bindFlag && Config.gameIp[0] >= '0' && Config.gameIp[0] <= '9')
    CopyField((uint8_t*)attempt->bindAddress, Config.gameIp, sizeof Config.gameIp, sizeof attempt->bindAddress);
  BuildMasterRequest(kind, attempt->request);
}

int ConnectToMasterWith(const MasterAttempt* attempt) {
  MasterLinkError = ME_NONE;
  MasterConnected = 0;
  CloseLinkRecord();
  int error = ME_NONE;
  SysSocketAddress server;
  // No address set: there is no master server to try.
  SysSocket s = attempt->address[0] ? SysOpenTcpSocket() : SYS_NO_SOCKET;
  if (!attempt->address[0]) {
    error = ME_NO_ADDRESS;
  } else if (s == SYS_NO_SOCKET) {
    error = ME_SOCKET;
  } else {
    // Stored at once, so that CloseLinkRecord closes the socket on every later error.
    MasterRecord.socket = s;
    SysSocketAddress local;
    // The local address has to be bound before connecting. One that cannot be parsed counts as a
    // bind error too.
    if (attempt->bindAddress[0] &&
        (!SysParseAddress(attempt->bindAddress, 0, &local) || SysBindSocket(s, &local) != 0)) {
      error = ME_BIND;
    } else {
      SysSetNoDelay(s, 1);
      if (!ResolveServerAddress(attempt->address, attempt->defaultPort, &server) ||
          SysConnectSocket(s, &server) != 0)
        error = ME_CONNECT;
      else if (SysEventSelect(s, NETEV_READ | NETEV_CLOSE) != 0)
        error = ME_EVENT_SELECT;
    }
  }
  if (!error) {
    MasterRecord.tcpAddress = server;
    SysAddressText(&server, MasterRecord.addressText);
    MasterRecord.receiveBuffer = NewReceiveBuffer();
    // The request is the first frame on a new link; if it cannot be sent, the whole attempt fails.
    if (!SendLinkFrame(attempt->request, MASTER_REQUEST_BYTES)) error = ME_SEND;
  }
  if (error) {
    CloseLinkRecord();
    MasterLinkError = error;
    return 0;
  }
  // Set last, so whoever sees 1 finds the record complete.
  MasterConnected = 1;
  return 1;
}

// 1 while no attempt is running. The worker sets it just before it returns, so the thread still
// has to be joined.
std::atomic<int> MasterThreadDone{1};

namespace {

// Filled before the thread starts and left alone until it has been joined, as the worker reads it
// without a lock.
MasterAttempt ThreadAttempt;
SysThread* MasterThread = nullptr;

unsigned MasterThreadMain(void*) {
  ConnectToMasterWith(&ThreadAttempt);
  MasterThreadDone = 1;
  return 0;
}

}  // namespace

void EndMasterThread() {
  if (!MasterThread) return;
  // Waits for the worker, so it can block for as long as a running connection attempt takes.
  SysJoinThread(MasterThread);
  MasterThread = nullptr;
}

int StartMasterThread(int kind, int bindFlag) {
  // The master record belongs to the report worker while it runs.
  if (MasterReportRunning || MasterReportBusy()) return 0;
  // One attempt at a time: the last one has ended before its record is reused.
  EndMasterThread();
  ResetMasterLink();
  MasterLinkError = ME_NONE;
  PrepareMasterAttempt(kind, bindFlag, &ThreadAttempt);
  // Has to come before the start: a quick worker could otherwise set 1 first and have it
  // overwritten with 0.
  MasterThreadDone = 0;
  MasterThread = SysStartThread(MasterThreadMain, nullptr, 1 << 20);
  if (!MasterThread) {
    MasterThreadDone = 1;
    return 0;
  }
  return 1;
}

int SendMasterRequest(int kind) {
  if (!MasterConnected) return 0;
  uint8_t request[MASTER_REQUEST_BYTES];
  BuildMasterRequest(kind, request);
  if (SendLinkFrame(request, MASTER_REQUEST_BYTES)) return 1;
  ResetMasterLink();
  // Unlike SendToMaster, this leaves an error for ReportMasterError.
  MasterLinkError = ME_SEND;
  return 0;
}

// A failed send closes the link, so 0 means that there is no usable link now, whether or not there
// was one before.
int SendToMaster(const uint8_t* bytes, int n) {
  if (!MasterConnected) return 0;
  if (SendLinkFrame(bytes, n)) return 1;
  ResetMasterLink();
  return 0;
}

// Returns 1 while the link holds and 0 when there is none or it was just closed.
int ReceiveFromMaster(MasterFrameHandler handler) {
  if (!MasterConnected || MasterRecord.socket == SYS_NO_SOCKET || !MasterRecord.receiveBuffer) return 0;
  SysNetworkEvents events;
  if (SysEnumNetworkEvents(MasterRecord.socket, &events) != 0) {
    ResetMasterLink();
    return 0;
  }
  // Read before acting on a close, so the last frames count.
  if (events.events & NETEV_READ) {
    for (;;) {
      ReceiveBuffer* buffer = MasterRecord.receiveBuffer;
      int room = RECEIVE_BUFFER_BYTES - buffer->held;
      int n = SysReceive(MasterRecord.socket, buffer->bytes + buffer->held, room);
      if (n == 0 || (n < 0 && SysSocketError() != SOCKERR_WOULDBLOCK)) {
        ResetMasterLink();
        return 0;
      }
      // Nothing more to read for now, which is no error.
      if (n < 0) break;
      buffer->held += n;
      int start = 0;
      while (buffer->held - start >= 1) {
        int length = buffer->bytes[start];
        if (length == 0) {  // a framing error
          ResetMasterLink();
          return 0;
        }
        // An incomplete frame waits for more bytes. With 1, 0, 4, 9, 9 held, the first frame is
        // handled, the second needs 5 bytes and has 3, and those 3 move to the front.
        if (buffer->held - start < length + 1) break;
        uint8_t frame[MAX_FRAME_BYTES];
        // Copied out, because the handler may close the link and so free the buffer it would be
        // reading.
        memcpy(frame, buffer->bytes + start + 1, (size_t)length);
        start += length + 1;
        handler(0, length, frame);
        // The handler may have closed the link.
        if (MasterRecord.receiveBuffer != buffer) return MasterConnected ? 1 : 0;
      }
      memmove(buffer->bytes, buffer->bytes + start, (size_t)(buffer->held - start));
      buffer->held -= start;
      // Less than the room offered means that the socket had no more to give.
      if (n < room) break;
    }
  }
  if (events.events & NETEV_CLOSE) {
    ResetMasterLink();
    return 0;
  }
  return 1;
}

int SendMasterStats(const uint8_t* data, int type, int n, int connIndex) {
  if (n < 0 || n > MAX_FRAME_BYTES - 5) return 0;
  uint8_t packet[MAX_FRAME_BYTES];
  memcpy(packet, "ZTQ", 3);
  packet[3] = 0;
  packet[4] = (uint8_t)type;
  if (n) memcpy(packet + 5, data, (size_t)n);
  if (connIndex >= 0 && connIndex < MAX_CONNECTIONS)
    GameConnections[connIndex].nextStatsTime = TotalTimeMs + MASTER_STATS_PERIOD_MS;
  return SendToMaster(packet, 5 + n);
}

// A frame with a single zero byte, on the wire 1, 0.
int SendMasterKeepAlive() {
  uint8_t zero = 0;
  return SendToMaster(&zero, 1);
}

void SendMasterUserId(int connIndex, int type) {
  if (!IsHostLinkedForStats() || connIndex < 0 || connIndex >= ConnectionCount || connIndex >= MAX_CONNECTIONS) return;
  uint8_t data[4];
  WriteU32At(data, 4, 0, GameConnections[connIndex].userId);
  SendMasterStats(data, type, 4, connIndex);
}

void ReportUserStatsByName(const char* userName) {
  if (!userName || !userName[0] || !IsHostLinkedForStats()) return;
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
    // Compares up to 24 bytes, the whole name field, so a missing ending zero does no harm. Users
    // with id 0 are passed over and the first match ends the search; connection 0 is included.
    if (GameConnections[c].userId && strncmp(GameConnections[c].userName, userName, 24) == 0) {
      SendMasterUserId(c, 3);
      return;
    }
  }
}

void ReportRaceStartToMaster(int raceLengthCode, int qualifyMinutes) {
  if (!IsHostLinked()) return;
  // Both values are cut to one byte, and the last two bytes stay zero.
  uint8_t packet[8] = {'H', 'R', 'S', 0, (uint8_t)raceLengthCode, (uint8_t)qualifyMinutes, 0, 0};
  SendToMaster(packet, sizeof packet);
}

void BuildMasterHostInfo(uint8_t out[16]) {
  memset(out, 0, 16);
  memcpy(out, "HIP", 3);
  int32_t value = 0;
  const char* code = nullptr;
  int track = FindTrackIndex(RaceTrackName, &value, &code);
  // An unknown track is sent as 0, the same as the first index. The configuration below is counted
  // from 1 here and from 0 on the wire.
  out[4] = (uint8_t)(track < 0 ? 0 : track);
  out[5] = (uint8_t)(RaceTrackConfig - 1);
  out[6] = (uint8_t)RaceReversed;
  out[7] = (uint8_t)(Config.maxConns - (RunMode != RUN_NORMAL ? 1 : 0));
  WriteU32At(out, 16, 8, (uint32_t)Config.mpRules);
  // Bits 2 and 3 are cleared and set again from the present state, so old values in the setting do
  // not count: 0x0D becomes 0x01, and 0x09 with a password set.
  uint32_t flags = (uint32_t)Config.mpFlags & ~0x0Cu;
  if (StartsWithQualifying()) flags |= 0x04;
  if (Config.gamePass[0]) flags |= 0x08;
  WriteU32At(out, 16, 12, flags);
}

void SendMasterHostInfo() {
  uint8_t packet[16];
  BuildMasterHostInfo(packet);
  SendToMaster(packet, sizeof packet);
}

void ReportOutOfSyncToMaster(uint32_t word) {
  if (!IsHostLinked()) return;
  uint8_t packet[8] = {'O', 'O', 'S', 0};
  WriteU32At(packet, 8, 4, word);
  SendToMaster(packet, sizeof packet);
}

void SendSkinQueryToMaster(const char* carSkin) {
  if (!carSkin || !IsHostLinked()) return;
  uint8_t packet[24] = {'Q', 'K', 'V', 0};
  // At most 19 characters of the name are sent, followed by zeros.
  CopyField(packet + 4, carSkin, 20, 20);
  SendToMaster(packet, sizeof packet);
}

void MasterLinkStatus() {
  // The worker owns the link while it runs.
  if (MasterReportBusy()) return;
  if (!MasterConnected) {
    // The signed difference still works when the millisecond counter wraps: now 5 and due
    // 0xFFFFFFF0 give 21, so the time has come.
    if ((int32_t)(TotalTimeMs - MasterNextAttemptMs) > 0) {
      // Out of attempts: only the message repeats, once an hour, until ScheduleMasterReconnection
      // sets the count back to 0.
      if (MasterFailureCount >= MASTER_MAX_FAILURES) {
        MasterNextAttemptMs = TotalTimeMs + 3600000;
        AddMessage(Texts[TX_3A_LOSTMAST], &ColourPaleRed, -1);
      } else {
        StartMasterReportThread();
        ++MasterFailureCount;
        uint32_t r = StepRollingRandom();
        // Half to one and a half times the period, if r runs from 0 to 65535. The count has
        // already gone up: the tenth attempt uses 300000, and r = 0 gives 150000 ms.
        MasterNextAttemptMs =
            TotalTimeMs + (uint32_t)((uint64_t)ReconnectionPeriod(MasterFailureCount) * (r + 32768) / 65536);
        if (DebugMessages) AddMessage(Texts[TX_3A_AUTORCON], &ColourPaleCyan, -1);
      }
    }
  } else if (!ReceiveFromMaster(MasterPacketReceived)) {
    LostLink("Listen :");
  } else if (TotalTimeMs - MasterLastReceiveMs > MASTER_TIMEOUT_MS) {
    ResetMasterLink();
    LostLink(Texts[TX_3A_CONNTIMO]);
  } else if (TotalTimeMs - MasterLastReceiveMs > MASTER_KEEPALIVE_MS && !MasterKeepAliveSent) {
    if (SendMasterKeepAlive())
      MasterKeepAliveSent = 1;
    else
      LostLink("Send :");
  }
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
    GameConnection& connection = GameConnections[c];
    if (!connection.userId || (int32_t)(TotalTimeMs - connection.nextStatsTime) < 0) continue;
    if (IsHostLinkedForStats())
      SendMasterUserId(c, 8);
    else
      connection.nextStatsTime = TotalTimeMs + MASTER_STATS_PERIOD_MS;
  }
}

void MasterPacketReceived(int index, int length, const uint8_t* bytes) {
  (void)index;
  MasterLastReceiveMs = TotalTimeMs;
  MasterKeepAliveSent = 0;
  // The length alone selects the kind of message, except at 8 bytes, where the tag decides. Even
  // an unexpected length has renewed the receive time by now.
  switch (length) {
    case 1:
      if (DebugMessages) AddMessage("Got master packet", &ColourPaleCyan, -1);
      break;
    case 4: {
      uint32_t userId = ReadU32At(bytes, 4, 0);
      // Every guest without an account has user id 0: nobody is kicked by it.
      if (!userId) break;
      AddMessage(Texts[TX_3A_KCKDISCO], &ColourPaleRed, -1);
      ForEachGuestWithUser(userId, [](int c) { KickGuest(c); });
      break;
    }
    case 8:
      if (memcmp(bytes, "MGS", 4) == 0) {
        SkinServerFlags = ReadU32At(bytes, 8, 4);
        if (ConnectionCount > 1) {
          // Only the low 16 bits go to the guests, low byte first: 0x0123 is sent as 0x23, 0x01.
          uint8_t packet[4] = {72, 0, (uint8_t)SkinServerFlags, (uint8_t)(SkinServerFlags >> 8)};
          SendGamePacket(packet, sizeof packet);
        }
      } else {
        MasterAuthorisationReply(bytes);
      }
      break;
    case 32:
      GuestAnnounced(bytes);
      break;
    case 68:
      MasterMessage(bytes);
      break;
    default:
      if (DebugMessages) AddMessage(Texts[TX_3A_UNEXMSTR], &ColourPaleRed, -1);
      break;
  }
}

// Clears the error but keeps MeetingRoomMode. ResetMasterLink does the reverse, so that the reason
// for a failure can still be shown.
void ResetMasterConnection() {
  CloseLinkRecord();
  MasterConnected = 0;
  MasterLinkError = ME_NONE;
}

void ResetMasterLink() {
  CloseLinkRecord();
  MasterConnected = 0;
  MeetingRoomMode = 0;
}

void ReportMasterError(Page* screen) {
  const char* text = nullptr;
  switch (MasterLinkError) {
    case ME_SOCKET: text = "ConnectToMaster : Error opening socket"; break;
    case ME_CONNECT: text = "Could not connect to master server"; break;
    case ME_EVENT_SELECT: text = "ConnectToMaster : WSAEventSelect failed"; break;
    case ME_SEND: text = "ConnectToMaster : failed to send data"; break;
    case ME_BIND: text = "ConnectToMaster : bind failed"; break;
    case ME_NO_ADDRESS: text = "No master server address set (Master Address in cfg.txt)"; break;
    // With no error, or one without a text, nothing is shown.
    default: return;
  }
  // Without a screen there is nothing to attach a box to, so the text becomes a message line.
  if (!screen) {
    AddMessage(text, &ColourPaleRed, -1);
  } else if (MasterLinkError == ME_CONNECT) {
    // The help page on reaching the master server, under the error.
    screen->SetChild(OpenHelpText(screen, text, "master_help", 0));
  } else {
    ShowMessageBox(screen, text);
  }
}

int IsHostLinked() { return MultiplayerActive && MultiplayerHostFlag && !MultiplayerReplayPlaying && MasterConnected; }
int IsHostLinkedForStats() { return IsHostLinked(); }
