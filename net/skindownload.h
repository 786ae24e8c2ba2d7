// Skin download: skins of other players' cars and helmets that are on
// neither this machine's skins folder nor its download folder are fetched one
// at a time from the skin server by a worker thread, over HTTP/1.1, and saved
// into data\skins_x. The main thread queues requests, starts the worker and
// picks up its results once a frame; it never waits on the network.
#pragma once
#include <atomic>
#include <cstdint>

// Creates the queue lock, the message lock and the skin-file lock.
void InitSkinDownloadLocks();
void FreeSkinDownloadLocks();

// 1 while the download worker runs (the busy flag). A worker that has
// ended is joined by the calls that start the next one and at shutdown.
int SkinWorkerRunning();
// The skin-file lock: held while a downloaded skin is written and while the
// texture loader opens a skin that may be a download, so that no skin is
// read half written.
void LockSkinState();
void UnlockSkinState();
// The session is listed on the master server; automatic downloads need it.
extern int SessionOnline;
// The master server's skin-server value; bit 0 forbids downloaded skins.
extern uint32_t SkinServerFlags;

// The skin server: its address (the "Skin Address " setting, host[:port],
// port 80 when none is written) and the host name the requests carry ("Skin
// Host ", else the address's host). Neither has a built-in value.
// ZVR_SKIN_ADDRESS (host[:port]) overrides both for tests.
constexpr int SKIN_SERVER_PORT = 80;
// Shown when a download would start with no skin server set.
constexpr const char* NO_SKIN_SERVER_TEXT = "No skin server address set (Skin Address in cfg.txt)";
// The server a worker starting now uses: the address to resolve (empty when
// none is set) and the Host header's text (the setting's host name, or the
// host and ":port" for a port other than 80; empty when the address is not
// host[:port]).
void SkinServerFromSettings(char* address, int addressBytes, char* hostHeader, int hostBytes);

constexpr int SKIN_QUEUE_SIZE = 48;
// A queued skin: the car code ("HEL" for a helmet) and the skin name.
struct SkinRequest {
  char carCode[4];
  char skinName[16];
};
static_assert(sizeof(SkinRequest) == 20);

// Worker result codes: 0 running, 1 saved, the rest failures.
enum SkinResults {
  SKIN_RUNNING = 0,
  SKIN_SAVED = 1,
  SKIN_NO_SOCKET = 2,
  SKIN_NO_CONNECT = 3,
  SKIN_EVENT_SELECT = 4,
  SKIN_REQUEST_FAILED = 5,
  SKIN_INVALID_SOCKET = 6,
  SKIN_SOCKET_ERROR = 7,
  SKIN_SOCKET_CLOSED = 8,
  SKIN_BODY_READ = 9,
  SKIN_HEADER_READ = 10,
  SKIN_NOT_FOUND = 11,
  SKIN_TRANSFER_ERROR = 12,
  SKIN_UNKNOWN_PROTOCOL = 13,
  SKIN_NO_SIZE = 14,
  SKIN_TOO_BIG = 15,
  SKIN_TOO_MUCH_DATA = 16,
  SKIN_NOT_JPEG = 17,
  SKIN_TIME_OUT = 18,
  SKIN_SAVE_FAILED = 19,
  SKIN_HEADER_TOO_LONG = 20,
};
// The failure text of a result code ("" for 0, 1 and unknown codes).
const char* SkinResultText(int code);

constexpr int SKIN_MAX_FILE_BYTES = 1048576;
constexpr int SKIN_HEADER_BYTES = 512;
constexpr int SKIN_LINE_LIMIT = 128;
constexpr uint32_t SKIN_TIME_OUT_MS = 16000;

// 1 for a car code the server can hold: the code of a known car, or "HEL".
int IsSkinCarCode(const char* carCode);
// 1 for a skin name that may become a file name and part of a request:
// 1-15 characters, no path parts and no control characters.
int IsSkinName(const char* skinName);

// Queues a download of the skin; 1 when queued or already queued, 0 when
// refused (onlineOnly and the session not listed, automatic downloads off,
// downloads forbidden, a dedicated host, no socket user, a full queue, or a
// car code or name that must not become a path or a request).
int RequestSkinDownload(const char* carCode, const char* skinName, int onlineOnly);
// The requests waiting, oldest first (the one being fetched included).
int SkinRequestCount();
const SkinRequest* SkinRequestAt(int index);
// Copies up to max requests under the queue's lock; the count copied.
int CopySkinRequests(SkinRequest* out, int max);
// Under the queue's lock, keeps only the first request (the download in
// progress) when more are queued.
void KeepFirstSkinRequest();
void ClearSkinRequests();

// Starts the worker for the first queued request when none runs. 1 started.
int StartNextSkinDownload();
// Starts the worker for one skin at the size asked for (512, 256 for
// helmets). With no socket user the queue is emptied instead. 1 started.
int StartSkinWorker(const char* carCode, const char* skinName, int size);
// The worker's result code: 0 while it runs.
int SkinWorkerResult();
// The skin the worker fetches (or fetched last). 1 while it runs.
int CurrentSkinDownload(SkinRequest* out);
// The progress of a download: 1 while the worker runs and its request is
// still queued, with the request and the number of queued requests (it
// included).
int SkinDownloadProgress(SkinRequest* current, int* queued);
// The worker's first sleep in ms.
const int SKIN_WORKER_FIRST_SLEEP_MS = 1000;

// The game clock as the worker sees it: published by the main loop after it
// advances TotalTimeMs, so time stands while the game is paused.
void PublishSkinClock(uint32_t totalTimeMs);

// The finished downloads while multiplayer is active (at most 48, no
// duplicates, compared without case).
void AddDownloadedSkin(const char* carCode, const char* skinName);
int DownloadedSkinCount();
void ClearSkinResults();

// The Windows-1252 upper case of a character.
uint8_t UpperCase1252(uint8_t c);
// The request the worker sends for a skin, with the Host header given.
// The length in bytes (0 when it does not fit).
int BuildSkinRequest(const char* carCode, const char* skinName, int size, const char* host, char* out,
                     int outBytes);

// The reply of the skin server as it arrives, header and body. Any bytes in
// any cuts are safe to feed.
struct SkinReply {
  uint8_t header[SKIN_HEADER_BYTES];
  int headerFill = 0;
  int parsed = 0;         // header bytes split into lines so far
  int lines = 0;          // header lines seen
  uint8_t skipPair = 0;   // the LF of a CR LF (or CR of LF CR) still to come
  int headerDone = 0;
  int32_t contentLength = 0;
  uint8_t* body = nullptr;
  int bodyFill = 0;
  SkinReply() = default;
  SkinReply(const SkinReply&) = delete;
  SkinReply& operator=(const SkinReply&) = delete;
  ~SkinReply() { delete[] body; }
};
// How many bytes the next read may take: the free part of the header
// buffer until the header has ended, then 512.
int SkinReplyRoom(const SkinReply* reply);
// Takes bytes that were read (at most SkinReplyRoom). Returns 0 while more
// is needed, 1 once the whole body is in, else a failure code.
int SkinReplyAccept(SkinReply* reply, const uint8_t* bytes, int count);
// A whole body that may be saved: it begins with the JPEG start marker.
int SkinBodyIsJpeg(const SkinReply* reply);

// The main thread's pick-up of the worker's results, once a frame in
// multiplayer (not in a replay): starts the next download, announces a
// finished one and marks the cars that use it for reloading, shows a failure
// and reports a skin the server does not have to the host.
void TakeSkinResults();
// Takes the failure text (1 when there was one) and clears it.
int TakeSkinResultText(char* out, int outBytes);
// Takes the last skin the server did not have (1 when there was one).
int TakeNotFoundSkin(SkinRequest* out);

// 1 when the network conditions let an automatic request through: the
// session is listed and downloaded skins are not forbidden.
int SkinDownloadConditionsAllow();
