/*
 * Fetches skins and helmets over HTTP on a worker thread, one file at a time. RequestSkinDownload
 * only queues; TakeSkinResults, which has to be called again and again, joins a finished worker,
 * starts one for the first queued request and turns results into messages, texture reloads and a
 * packet to the host. The worker feeds received bytes to SkinReplyAccept, saves a whole JPEG,
 * takes its request off the queue and clears Busy last. Separate locks guard the queue, the
 * results and the skin files. PublishSkinClock has to keep the clock moving, since the time-out
 * reads it.
 */
#include "net/skindownload.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/cartables.h"
#include "core/config.h"
#include "graphics/texture.h"
#include "core/messages.h"
#include "core/remotename.h"
#include "core/texts.h"
#include "net/packetbundle.h"
#include "net/serveraddress.h"
#include "net/session.h"
#include "net/skinstate.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "platform/threads.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "vehicle/car.h"
#include "race/gamehooks.h"

int SessionOnline = 0;
uint32_t SkinServerFlags = 0;

namespace skinstate {
// Where two of these are held together, QueueSection comes first: StartNextSkinDownload holds it
// while StartSkinWorker may enter MessageSection. Code that took them the other way round could
// deadlock with it.
SysCriticalSection* QueueSection = nullptr;
SysCriticalSection* MessageSection = nullptr;
SysCriticalSection* SkinFileSection = nullptr;

// The queue, under the queue lock.
SkinRequest Queue[SKIN_QUEUE_SIZE];
int QueueCount = 0;

// The results, under the message lock.
SkinRequest DownloadedSkins[SKIN_QUEUE_SIZE];
int DownloadedCount = 0;
char ResultText[96] = "";
SkinRequest NotFoundSkin = {};

// The worker's state the main thread reads. The current request is written
// by the main thread before a worker starts and read by both.
std::atomic<int> Busy{0};
std::atomic<int> Result{0};
// Five words hold the 20 bytes of one SkinRequest. Each word is atomic but the five together are
// not; they stay consistent because StartSkinWorker stores them only while no worker is busy.
std::atomic<uint32_t> CurrentWords[5];
std::atomic<int> CurrentSize{0};
std::atomic<uint32_t> SkinClock{0};
// The worker thread's record, joined once the worker has cleared busy (it
// then only returns).
SysThread* WorkerThread = nullptr;

}  // namespace skinstate
using namespace skinstate;

namespace {

// Leaves a busy worker alone, so the caller does not wait for a download. The join is needed
// before StartSkinWorker can put a new thread in WorkerThread.
void ReapWorker() {
  if (WorkerThread && !Busy.load()) {
    SysJoinThread(WorkerThread);
    WorkerThread = nullptr;
  }
}

// Read on the main thread when a worker starts, used by the worker.
char WorkerAddress[128] = "";
char WorkerHostHeader[80] = "";

const char* const FailureTexts[] = {
    "",
    "",
    "SKIN : Could not open socket",
    "SKIN : Could not connect",
    "SKIN : Event select failed",
    "SKIN : Failed to request skin",
    "SKIN : Invalid socket",
    "SKIN : Socket error",
    "SKIN : Socket closed",
    "SKIN : Receive error 1",
    "SKIN : Receive error 2",
    "SKIN : Not found",
    "SKIN : Unknown file transfer error",
    "SKIN : Unknown protocol",
    "SKIN : No file size info",
    "SKIN : Skin file is too big",
    "SKIN : Too much data",
    "SKIN : Not a JPEG file",
    "SKIN : Time out",
    "SKIN : Could not save file",
    "SKIN : Header is too long",
};

void Enter(SysCriticalSection* s) {
  if (s) SysEnterCriticalSection(s);
}
void Leave(SysCriticalSection* s) {
  if (s) SysLeaveCriticalSection(s);
}

// Copies a text into a field, cut to fit and zero-filled.
void CopyField(char* field, size_t bytes, const char* text) {
  // Clearing the whole field leaves no stale bytes behind the text, which matters because requests
  // are copied as raw words and sent to the host as raw bytes.
  memset(field, 0, bytes);
  size_t n = strnlen(text, bytes - 1);
  memcpy(field, text, n);
}

SkinRequest MakeRequest(const char* carCode, const char* skinName) {
  SkinRequest r;
  CopyField(r.carCode, sizeof r.carCode, carCode);
  CopyField(r.skinName, sizeof r.skinName, skinName);
  return r;
}

bool SameRequest(const SkinRequest& a, const SkinRequest& b) {
  return !strncasecmp(a.carCode, b.carCode, sizeof a.carCode) && !strncasecmp(a.skinName, b.skinName, sizeof a.skinName);
}

void StoreCurrent(const SkinRequest& r) {
  uint32_t words[5];
  memcpy(words, &r, sizeof words);
  for (int i = 0; i < 5; ++i) CurrentWords[i].store(words[i]);
}

SkinRequest LoadCurrent() {
  uint32_t words[5];
  for (int i = 0; i < 5; ++i) words[i] = CurrentWords[i].load();
  SkinRequest r;
  memcpy(&r, words, sizeof r);
  r.carCode[3] = 0;
  r.skinName[15] = 0;
  return r;
}

int AnySocketUser() {
  for (int u = 0; u < WU_COUNT; ++u)
    if (WinsockUsersActive[u]) return 1;
  return 0;
}

int IsHelmetCode(const char* carCode) { return !strcasecmp(carCode, "HEL"); }

// ---- The reply's header lines.

int StartsWithNoCase(const char* line, int length, const char* prefix) {
  int n = (int)strlen(prefix);
  return length >= n && !strncasecmp(line, prefix, (size_t)n);
}

// The decimal number at the start of text, saturated well above any size
// taken; no digits give 0.
int32_t ParseLength(const char* text, int length) {
  int64_t value = 0;
  for (int i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return (int32_t)value;
}

// One whole header line (without its end). Returns 0 or a failure code.
int HeaderLine(SkinReply* r, const char* line, int length) {
  if (r->lines++ == 0) {
    // For a status line such as HTTP/1.1 404 Not Found, index 6 is the dot, index 8 the space, and
    // the code starts at 9. The length test comes first so that these indices lie inside the line.
    if (length < 9 || !StartsWithNoCase(line, length, "http/") || line[6] != '.' || line[8] != ' ')
      return SKIN_UNKNOWN_PROTOCOL;
    if (StartsWithNoCase(line + 9, length - 9, "404 ")) return SKIN_NOT_FOUND;
    if (!StartsWithNoCase(line + 9, length - 9, "200 ")) return SKIN_TRANSFER_ERROR;
    return 0;
  }
  if (StartsWithNoCase(line, length, "content-length: ")) r->contentLength = ParseLength(line + 16, length - 16);
  return 0;
}

// Body bytes after the header (the LF of the empty line's CR LF may still
// come first). Returns 0, 1 when the body is whole, or a failure code.
int AcceptBody(SkinReply* r, const uint8_t* bytes, int count) {
  if (count > 0 && r->skipPair) {
    if (bytes[0] == r->skipPair) {
      ++bytes;
      --count;
    }
    // Cleared even when the byte did not match: only the first body byte can belong to the line
    // end, and a later equal byte is picture data.
    r->skipPair = 0;
  }
  // The body buffer has exactly contentLength bytes, so this test has to come before the copy.
  // With 1000 announced and 900 stored, 200 more bytes fail and 100 complete the body.
  if (count > r->contentLength - r->bodyFill) return SKIN_TOO_MUCH_DATA;
  if (count > 0) memcpy(r->body + r->bodyFill, bytes, (size_t)count);
  r->bodyFill += count;
  return r->bodyFill == r->contentLength ? 1 : 0;
}

// Splits the header buffer into lines from where the last call stopped.
int ParseHeader(SkinReply* r) {
  // parsed moves on only past ended lines. A line cut off by the end of the data stays in the
  // buffer and is scanned again from its start when more bytes arrive.
  while (r->parsed < r->headerFill) {
    const uint8_t* start = r->header + r->parsed;
    int left = r->headerFill - r->parsed;
    // The second byte of a CR LF pair may come with a later receive, so the byte to skip is kept
    // in the reply. Without this the LF would look like an empty line and end the header early.
    if (r->skipPair) {
      uint8_t pair = r->skipPair;
      r->skipPair = 0;
      if (start[0] == pair) {
        ++r->parsed;
        continue;
      }
    }
    int end = 0;
    while (end < left && start[end] != '\r' && start[end] != '\n' && start[end] != 0) ++end;
    // This also bounds the copy below: at most SKIN_LINE_LIMIT - 1 characters and the closing zero
    // go into line. Testing before the end-of-data check stops an overlong line that has not ended
    // yet.
    if (end >= SKIN_LINE_LIMIT) return SKIN_HEADER_TOO_LONG;
    if (end == left) break;   // the line is not ended yet
    uint8_t terminator = start[end];
    r->skipPair = terminator == '\r' ? '\n' : terminator == '\n' ? '\r' : 0;
    r->parsed += end + 1;
    // An empty line before the status line does not end the header; it goes on to HeaderLine,
    // which answers SKIN_UNKNOWN_PROTOCOL.
    if (end == 0 && r->lines > 0) {
      // The empty line ends the header.
      if (r->contentLength <= 0) return SKIN_NO_SIZE;
      if (r->contentLength > SKIN_MAX_FILE_BYTES) return SKIN_TOO_BIG;
      r->headerDone = 1;
      r->body = new uint8_t[(size_t)r->contentLength];
      // The receive that brought the empty line may have brought body bytes too; they lie behind
      // parsed and go into the new buffer. A small file can be whole here already, giving 1.
      return AcceptBody(r, r->header + r->parsed, r->headerFill - r->parsed);
    }
    char line[SKIN_LINE_LIMIT];
    memcpy(line, start, (size_t)end);
    line[end] = 0;
    int code = HeaderLine(r, line, end);
    if (code) return code;
  }
  if (r->headerFill >= SKIN_HEADER_BYTES) return SKIN_HEADER_TOO_LONG;
  return 0;
}

// ---- The worker.

int SendAllBytes(SysSocket s, const char* bytes, int count) {
  int sent = 0;
  while (sent < count) {
    int n = SysSend(s, bytes + sent, count - sent);
    if (n <= 0) return 0;
    sent += n;
  }
  return 1;
}

int SaveSkin(const SkinRequest& request, const SkinReply& reply) {
  if (!SkinBodyIsJpeg(&reply)) return SKIN_NOT_JPEG;
  char path[96];
  snprintf(path, sizeof path, "data\\skins_x\\%s_%s.jpg", request.carCode, request.skinName);
  // The texture loader's hooks take this same lock, so it does not read a downloaded skin while
  // one is being written.
  Enter(SkinFileSection);
  SysCreateFolder("data\\skins_x");
  int ok = SysWriteFileAtomic(path, reply.body, (size_t)reply.contentLength);
  Leave(SkinFileSection);
  return ok ? SKIN_SAVED : SKIN_SAVE_FAILED;
}

// One receive step: every read the socket has ready. Returns the result
// code (0 while the transfer goes on).
int ReceiveStep(SysSocket s, SkinReply* reply, uint32_t* lastDataMs) {
  if (s == SYS_NO_SOCKET) return SKIN_INVALID_SOCKET;
  SysNetworkEvents events;
  if (SysEnumNetworkEvents(s, &events) != 0) return SKIN_SOCKET_ERROR;
  if (events.events & NETEV_READ) {
    while (true) {
      uint8_t buffer[SKIN_HEADER_BYTES];
      int room = SkinReplyRoom(reply);
      int n = SysReceive(s, buffer, room);
      if (n < 0 && SysSocketError() == SOCKERR_WOULDBLOCK) break;
      if (n < 0) return reply->headerDone ? SKIN_BODY_READ : SKIN_HEADER_READ;
      if (n == 0) return SKIN_SOCKET_CLOSED;
      *lastDataMs = SkinClock.load();
      int code = SkinReplyAccept(reply, buffer, n);
      // A whole body returns 1 here at once, so the transfer ends by the announced size and does
      // not wait for the server to close the connection it was asked to keep alive.
      if (code) return code;
    }
  }
  // Tested after the reads, so that bytes which arrived together with the close are still taken
  // in.
  if (events.events & NETEV_CLOSE) return SKIN_SOCKET_CLOSED;
  return 0;
}

int Transfer(const SkinRequest& request, int size, SkinReply* reply) {
  SysSocket s = SysOpenTcpSocket();
  if (s == SYS_NO_SOCKET) return SKIN_NO_SOCKET;
  SysSocketAddress address;
  if (!WorkerHostHeader[0] || !ResolveServerAddress(WorkerAddress, SKIN_SERVER_PORT, &address) ||
      SysConnectSocket(s, &address) != 0) {
    SysCloseSocket(s);
    return SKIN_NO_CONNECT;
  }
  SysSleep(10);
  char text[512];
  int length = BuildSkinRequest(request.carCode, request.skinName, size, WorkerHostHeader, text, sizeof text);
  if (length <= 0 || !SendAllBytes(s, text, length)) {
    SysCloseSocket(s);
    return SKIN_REQUEST_FAILED;
  }
  SysSleep(10);
  if (SysEventSelect(s, NETEV_READ | NETEV_CLOSE) != 0) {
    SysCloseSocket(s);
    return SKIN_EVENT_SELECT;
  }
  uint32_t lastDataMs = SkinClock.load();
  int code = 0;
  while (!code) {
    SysSleep(10);
    code = ReceiveStep(s, reply, &lastDataMs);
    // The limit runs from the last received data, not from the start, so a slow but steady
    // transfer goes on. The signed difference survives the clock's wrap: from 0xFFFFFFF0 to 0x10
    // it is 32 ms.
    if (!code && (int32_t)(SkinClock.load() - lastDataMs) > (int32_t)SKIN_TIME_OUT_MS) code = SKIN_TIME_OUT;
  }
  SysCloseSocket(s);
  if (code == 1) code = SaveSkin(request, *reply);
  return code;
}

unsigned SkinDownloadWorker(void*) {
  SysSleep(SKIN_WORKER_FIRST_SLEEP_MS);
  SkinRequest request = LoadCurrent();
  int code;
  {
    SkinReply reply;
    code = Transfer(request, CurrentSize.load(), &reply);
  }
  Enter(QueueSection);
  // The request is looked up by content, since the queue may have been cleared or filled anew
  // during the transfer. Keeping it listed until now makes RequestSkinDownload treat the running
  // skin as already queued.
  for (int i = 0; i < QueueCount; ++i) {
    if (SameRequest(Queue[i], request)) {
      memmove(&Queue[i], &Queue[i + 1], sizeof(SkinRequest) * (size_t)(QueueCount - i - 1));
      --QueueCount;
      break;
    }
  }
  Leave(QueueSection);
  if (code == SKIN_SAVED) {
    AddDownloadedSkin(request.carCode, request.skinName);
  } else {
    Enter(MessageSection);
    snprintf(ResultText, sizeof ResultText, "%s - %s_%s", SkinResultText(code), request.carCode, request.skinName);
    if (code == SKIN_NOT_FOUND) NotFoundSkin = request;
    Leave(MessageSection);
  }
  Result.store(code);
  // Has to come last: once Busy is 0 the main thread may join this worker and start another, which
  // resets Result and replaces the current request.
  Busy.store(0);
  return 0;
}

// Marks every car that shows the skin (or wears the helmet) for reloading.
void MarkCarsForReload(const SkinRequest& skin) {
  RaceSession* session = CurrentRaceSession;
  if (!session) return;
  int helmet = IsHelmetCode(skin.carCode);
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    Car* car = session->slots[i].car;
    if (!car) continue;
    if (helmet) {
      if (!strncasecmp(car->helmetName, skin.skinName, sizeof car->helmetName)) car->helmetTextureMissing = 1;
      continue;
    }
    char name[17];
    car->SkinName(name);
    if (!strncasecmp(car->carCode, skin.carCode, 3) && !strcasecmp(name, skin.skinName)) car->modelTextureMissing = 1;
  }
}

}  // namespace

void InitSkinDownloadLocks() {
  if (!QueueSection) QueueSection = SysCreateCriticalSection();
  if (!MessageSection) MessageSection = SysCreateCriticalSection();
  if (!SkinFileSection) SkinFileSection = SysCreateCriticalSection();
}

void FreeSkinDownloadLocks() {
  // A worker still running at shutdown keeps its locks: the process ends
  // around it.
  if (Busy.load()) return;
  ReapWorker();
  SysDeleteCriticalSection(QueueSection);
  SysDeleteCriticalSection(MessageSection);
  SysDeleteCriticalSection(SkinFileSection);
  QueueSection = MessageSection = SkinFileSection = nullptr;
}

int SkinWorkerRunning() { return Busy.load(); }

void LockSkinState() { Enter(SkinFileSection); }
void UnlockSkinState() { Leave(SkinFileSection); }

// The texture loader reads downloaded skins under the same lock.
void InstallSkinLockHooks() {
  LockDownloadedSkins = LockSkinState;
  UnlockDownloadedSkins = UnlockSkinState;
}

const char* SkinResultText(int code) {
  if (code < 0 || code >= (int)(sizeof FailureTexts / sizeof FailureTexts[0])) return "";
  return FailureTexts[code];
}

int IsSkinCarCode(const char* carCode) {
  if (!carCode || strlen(carCode) != 3) return 0;
  return IsHelmetCode(carCode) || FindCarByCode(carCode) >= 0;
}

int IsSkinName(const char* skinName) {
  return skinName && strlen(skinName) <= 15 && IsSafeRemoteName(skinName);
}

int RequestSkinDownload(const char* carCode, const char* skinName, int onlineOnly) {
  if (onlineOnly && !SessionOnline) return 0;
  if (!Config.autoGetSkins || (SkinServerFlags & 1) || RunMode != RUN_NORMAL || !AnySocketUser()) return 0;
  if (!IsSkinCarCode(carCode) || !IsSkinName(skinName)) return 0;
  SkinRequest request = MakeRequest(carCode, skinName);
  Enter(QueueSection);
  int result = 0;
  // Looking for the request before testing the room means that a request already listed gives 1
  // even in a full queue; a new one then gives 0.
  for (int i = 0; i < QueueCount && !result; ++i)
    if (SameRequest(Queue[i], request)) result = 1;
  if (!result && QueueCount < SKIN_QUEUE_SIZE) {
    Queue[QueueCount++] = request;
    result = 1;
  }
  Leave(QueueSection);
  return result;
}

int SkinRequestCount() {
  Enter(QueueSection);
  int n = QueueCount;
  Leave(QueueSection);
  return n;
}

int CopySkinRequests(SkinRequest* out, int max) {
  Enter(QueueSection);
  int n = 0;
  for (; n < QueueCount && n < max; ++n) out[n] = Queue[n];
  Leave(QueueSection);
  return n;
}

void KeepFirstSkinRequest() {
  Enter(QueueSection);
  if (QueueCount > 1) QueueCount = 1;
  Leave(QueueSection);
}

void ClearSkinRequests() {
  Enter(QueueSection);
  QueueCount = 0;
  Leave(QueueSection);
}

int StartNextSkinDownload() {
  int started = 0;
  Enter(QueueSection);
  if (!Busy.load() && QueueCount > 0) {
    SkinRequest first = Queue[0];
    // The queue lock is held across this call, and StartSkinWorker may call ClearSkinRequests,
    // which enters it again on the same thread. The lock therefore has to be re-entrant. Helmets
    // ask for size 256, car skins for 512.
    started = StartSkinWorker(first.carCode, first.skinName, IsHelmetCode(first.carCode) ? 256 : 512);
  }
  Leave(QueueSection);
  return started;
}

// A non-empty environment variable wins over the setting and also leaves the configured host name
// unused. When the host has to come from the address and that cannot be parsed, hostHeader stays
// empty and Transfer gives SKIN_NO_CONNECT.
void SkinServerFromSettings(char* address, int addressBytes, char* hostHeader, int hostBytes) {
  const char* variable = getenv("ZVR_SKIN_ADDRESS");
  const bool fromVariable = variable && variable[0];
  char setting[sizeof Config.skinAddress + 1] = {}, hostName[sizeof Config.skinHost + 1] = {};
  memcpy(setting, Config.skinAddress, sizeof Config.skinAddress);
  memcpy(hostName, Config.skinHost, sizeof Config.skinHost);
  const char* text = fromVariable ? variable : setting;
  snprintf(address, (size_t)addressBytes, "%s", text);
  hostHeader[0] = 0;
  if (!text[0]) return;
  // The setting's host name, when given, is what the requests name.
  if (!fromVariable && hostName[0]) {
    snprintf(hostHeader, (size_t)hostBytes, "%s", hostName);
    return;
  }
  char host[64];
  int port = 0;
  if (!ParseServerAddress(text, SKIN_SERVER_PORT, host, sizeof host, &port)) return;
  if (port == SKIN_SERVER_PORT)
    snprintf(hostHeader, (size_t)hostBytes, "%s", host);
  else
    snprintf(hostHeader, (size_t)hostBytes, "%s:%d", host, port);
}

int StartSkinWorker(const char* carCode, const char* skinName, int size) {
  ReapWorker();
  if (Busy.load()) return 0;
  // The names become a file name and part of the request.
  if (!IsSkinCarCode(carCode) || !IsSkinName(skinName)) return 0;
  if (!AnySocketUser()) {
    // Without this the queue would stay filled and TakeSkinResults would try to start a worker on
    // each call.
    ClearSkinRequests();
    return 0;
  }
  SkinServerFromSettings(WorkerAddress, sizeof WorkerAddress, WorkerHostHeader, sizeof WorkerHostHeader);
  if (!WorkerAddress[0]) {
    // No skin server is set: nothing can be fetched, and the user is told.
    ClearSkinRequests();
    Enter(MessageSection);
    snprintf(ResultText, sizeof ResultText, "%s", NO_SKIN_SERVER_TEXT);
    Leave(MessageSection);
    return 0;
  }
  StoreCurrent(MakeRequest(carCode, skinName));
  CurrentSize.store(size);
  Result.store(0);
  // Set before the thread starts: a worker that finished quickly could otherwise clear Busy first,
  // and this store would then leave it at 1 for good.
  Busy.store(1);
  WorkerThread = SysStartThread(SkinDownloadWorker, nullptr, 1 << 20);
  if (!WorkerThread) {
    AddMessage("SKIN : Could not create thread", &ColourPaleRed);
    Busy.store(0);
    return 0;
  }
  return 1;
}

int CurrentSkinDownload(SkinRequest* out) {
  if (out) *out = LoadCurrent();
  return Busy.load();
}

int SkinDownloadProgress(SkinRequest* current, int* queued) {
  Enter(QueueSection);
  // Request, Busy and queue are read under the queue lock. The worker takes its entry off under
  // that lock before it clears Busy, so in between the result is 0 although it still runs.
  SkinRequest request = LoadCurrent();
  int running = Busy.load();
  int listed = 0;
  for (int i = 0; i < QueueCount && !listed; ++i) listed = SameRequest(Queue[i], request);
  *queued = QueueCount;
  Leave(QueueSection);
  if (current) *current = request;
  return running && listed;
}

void PublishSkinClock(uint32_t totalTimeMs) { SkinClock.store(totalTimeMs); }

void AddDownloadedSkin(const char* carCode, const char* skinName) {
  if (!MultiplayerActive) return;
  SkinRequest skin = MakeRequest(carCode, skinName);
  Enter(MessageSection);
  bool listed = false;
  for (int i = 0; i < DownloadedCount && !listed; ++i) listed = SameRequest(DownloadedSkins[i], skin);
  if (!listed && DownloadedCount < SKIN_QUEUE_SIZE) DownloadedSkins[DownloadedCount++] = skin;
  Leave(MessageSection);
}

uint8_t UpperCase1252(uint8_t c) {
  // In code page 1252 the accented lower-case letters from 224 to 254 lie 32 above their capitals,
  // so 233 becomes 201; 247 is the division sign and stays. 154, 156 and 158 lie 16 above theirs.
  if ((c >= 'a' && c <= 'z') || (c >= 224 && c <= 254 && c != 247)) return (uint8_t)(c - 32);
  if (c == 154 || c == 156 || c == 158) return (uint8_t)(c - 16);
  if (c == 255) return 159;
  return c;
}

int BuildSkinRequest(const char* carCode, const char* skinName, int size, const char* host, char* out,
                     int outBytes) {
  char path[16 * 3 + 1];
  int at = 0;
  for (const uint8_t* p = (const uint8_t*)skinName; *p && at < (int)sizeof path - 3; ++p) {
    uint8_t c = UpperCase1252(*p);
    // These bytes would break or change the request path, so they go out as percent escapes: a
    // space becomes %20 and byte 233, capitalised to 201, becomes %C9.
    if (c >= 128 || c == ' ' || c == '#' || c == '%' || c == '&') {
      static const char hex[] = "0123456789ABCDEF";
      path[at++] = '%';
      path[at++] = hex[c >> 4];
      path[at++] = hex[c & 15];
    } else {
      path[at++] = (char)c;
    }
  }
  path[at] = 0;
  int n = snprintf(out, (size_t)outBytes,
                   "GET /%s/%d/%s_%s.JPG HTTP/1.1\r\n"
                   "Host: %s\r\n"
                   "User-Agent: ZVR\r\n"
                   "Accept: image/jpeg\r\n"
                   "Connection: Keep-Alive\r\n"
                   "\r\n",
                   carCode, size, carCode, path, host);
  // snprintf returns the length the whole text needs, so a request that did not fit gives 0
  // instead of being sent cut off.
  return n > 0 && n < outBytes ? n : 0;
}

int SkinReplyRoom(const SkinReply* reply) {
  return reply->headerDone ? SKIN_HEADER_BYTES : SKIN_HEADER_BYTES - reply->headerFill;
}

int SkinReplyAccept(SkinReply* reply, const uint8_t* bytes, int count) {
  if (count <= 0) return 0;
  if (reply->headerDone) return AcceptBody(reply, bytes, count);
  if (count > SKIN_HEADER_BYTES - reply->headerFill) return SKIN_HEADER_TOO_LONG;
  memcpy(reply->header + reply->headerFill, bytes, (size_t)count);
  reply->headerFill += count;
  return ParseHeader(reply);
}

int SkinBodyIsJpeg(const SkinReply* reply) {
  return reply->body && reply->bodyFill == reply->contentLength && reply->contentLength >= 3 &&
         reply->body[0] == 0xFF && reply->body[1] == 0xD8 && reply->body[2] == 0xFF;
}

int TakeSkinResultText(char* out, int outBytes) {
  Enter(MessageSection);
  int had = ResultText[0] != 0;
  if (had) snprintf(out, (size_t)outBytes, "%s", ResultText);
  // Emptied so that one result is shown once. There is room for one text: a later failure replaces
  // one not yet taken.
  ResultText[0] = 0;
  Leave(MessageSection);
  return had;
}

int TakeNotFoundSkin(SkinRequest* out) {
  Enter(MessageSection);
  int had = NotFoundSkin.skinName[0] != 0;
  if (had && out) *out = NotFoundSkin;
  memset(&NotFoundSkin, 0, sizeof NotFoundSkin);
  Leave(MessageSection);
  return had;
}

void TakeSkinResults() {
  ReapWorker();
  // Each call starts at most one worker, and hands out at most one downloaded skin below, so the
  // rest wait for later calls.
  if (!Busy.load() && SkinRequestCount() > 0) StartNextSkinDownload();
  SkinRequest downloaded;
  int hadDownload = 0;
  Enter(MessageSection);
  if (DownloadedCount > 0) {
    downloaded = DownloadedSkins[0];
    memmove(&DownloadedSkins[0], &DownloadedSkins[1], sizeof(SkinRequest) * (size_t)(DownloadedCount - 1));
    --DownloadedCount;
    hadDownload = 1;
  }
  Leave(MessageSection);
  if (hadDownload) {
    if (GameState == GAME_MENUS || !Config.showFps) {
      char text[96];
      snprintf(text, sizeof text, Texts[TX_3G_DLED_X_X], downloaded.carCode, downloaded.skinName);
      AddMessage(text, &ColourLightGrey);
    }
    MarkCarsForReload(downloaded);
  }
  char text[96];
  if (TakeSkinResultText(text, sizeof text)) AddMessage(text, &ColourPaleRed);
  SkinRequest missing;
  if (TakeNotFoundSkin(&missing) && strcasecmp(missing.skinName, "DEFAULT") != 0) {
    // Byte 0 holds the packet type 65, bytes 4 to 7 the car code and bytes 8 to 23 the skin name;
    // bytes 1 to 3 stay 0.
    uint8_t packet[24] = {65};
    memcpy(packet + 4, missing.carCode, sizeof missing.carCode);
    memcpy(packet + 8, missing.skinName, sizeof missing.skinName);
    SendToHost(packet, sizeof packet);
  }
}

int SkinDownloadConditionsAllow() { return SessionOnline && !(SkinServerFlags & 1); }
