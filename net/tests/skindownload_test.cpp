// The skin download worker against a test HTTP server of its own on
// 127.0.0.1 (named by ZVR_SKIN_ADDRESS): good replies, hostile replies and
// hostile names, the queue's rules, the main thread's pick-up and the
// replay skins window.
#include "net/skindownload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/texts.h"
#include "core/window.h"
#include "graphics/carcolours.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "net/hostrequests.h"
#include "net/insim.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/tests/nettest.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "scene/helmet.h"
#include "core/profile.h"
#include "core/datafile.h"
#include "screens/skinwindow.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/testutil.h"
#include "ui/buttons.h"
#include "ui/pages.h"
#include "vehicle/car.h"
#include "tools/testing/observers.h"

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Each header line in the argument must bring its own CR LF. The CR LF added here is the empty
// line that ends the headers, so an empty headers string still gives a complete reply head.
Bytes Reply(const std::string& status, const std::string& headers, const Bytes& body) {
  return Join(B(status + "\r\n" + headers + "\r\n"), body);
}
Bytes Ok(const Bytes& body) { return Reply("HTTP/1.1 200 OK", "Content-Length: " + std::to_string(body.size()) + "\r\n", body); }
// A body that passes for a JPEG of the size asked for.
Bytes JpegLike(size_t size) {
  // The size must be at least 3, since the three marker bytes are written without a check. The
  // filler 0x55 makes bodies of different sizes comparable byte for byte with the saved file.
  Bytes b(size, 0x55);
  b[0] = 0xFF, b[1] = 0xD8, b[2] = 0xFF;
  return b;
}

// Looks every 5 ms and counts only its own sleeps, so the real wait can run somewhat past ms. The
// last call to done() catches a condition that came true during the final sleep.
bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  for (int waited = 0; waited < ms; waited += 5) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// What the server does once it has read a request.
struct Step {
  // SEND writes the bytes in one go, SEND_BYTEWISE one at a time with pauses. HOLD waits for
  // Release(). CLOSE drops the connection at once and skips any steps after it. Without a CLOSE
  // the connection stays open after the last step, so a client has to know from the length when
  // the body is complete.
  enum Kind { SEND, SEND_BYTEWISE, HOLD, CLOSE } kind;
  Bytes bytes;
};

// The test HTTP server: serves its connections one after another, each with
// the same steps, then keeps each open until the client closes it.
class SkinServer {
 public:
  // Binds to port 0, so the system picks a free port, which is then read back for address(). The
  // socket listens before Serve() is called, so a client that connects before the thread runs
  // waits in the backlog instead of being refused.
  SkinServer() {
    listen_ = SysOpenTcpSocket();
    SysSocketAddress any = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0);
    SysBindSocket(listen_, &any);
    SysListenSocket(listen_, 4);
    SysSocketAddress bound;
    SysLocalAddress(listen_, &bound);
    port_ = bound.port;
  }
  // The flag must be set before the join, because the accept, hold and keep-open loops of the
  // thread end on it. The listening socket is closed only after the join, since the thread still
  // waits on it until then. A server that never served has no thread to join.
  ~SkinServer() {
    stop_ = true;
    releases_ += 100;
    if (thread_.joinable()) thread_.join();
    SysCloseSocket(listen_);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  // Call it once per server: assigning to a thread that is still joinable ends the program. The
  // steps are copied into the thread, so the caller's list may go away.
  void Serve(std::vector<Step> steps, int connections = 1) {
    thread_ = std::thread([this, steps, connections] {
      for (int c = 0; c < connections && !stop_; ++c) ServeOne(steps, c);
    });
  }
  // Lets the next held connection go on.
  void Release() { ++releases_; }
  std::atomic<int> accepted{0};
  std::atomic<int> requestsRead{0};
  std::vector<std::string> requests;   // read once requestsRead says so

 private:
  void ServeOne(const std::vector<Step>& steps, int index) {
    SysSocket link = SYS_NO_SOCKET;
    while (!stop_ && link == SYS_NO_SOCKET) {
      // The wait is cut into 50 ms pieces so that stop_ is noticed soon, even when no client ever
      // connects, as in the tests that expect no connection.
      if (SysWaitSocket(listen_, 0, 50) != 1) continue;
      SysSocketAddress peer;
      link = SysAcceptSocket(listen_, &peer);
    }
    if (link == SYS_NO_SOCKET) return;
    ++accepted;
    SysSetNoDelay(link, 1);
    std::string request;
    // Reads up to the empty line that ends a request's headers. It gives up after ten seconds of
    // silence or when the client closes, and what came so far is recorded all the same.
    while (request.find("\r\n\r\n") == std::string::npos && SysWaitSocket(link, 0, 10000) == 1) {
      char buffer[256];
      int n = SysReceive(link, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, (size_t)n);
    }
    // The text is stored before the atomic counter goes up. A test that has seen the new count can
    // therefore read the entry without a lock; the other order would let it look at a vector still
    // being changed.
    requests.push_back(request);
    ++requestsRead;
    bool closed = false;
    for (const Step& step : steps) {
      if (step.kind == Step::SEND) {
        SendAll(link, step.bytes);
      } else if (step.kind == Step::SEND_BYTEWISE) {
        // The pause between bytes makes it likely that the client sees them in many separate reads
        // rather than in one.
        for (uint8_t b : step.bytes) {
          SendAll(link, Bytes{b});
          std::this_thread::sleep_for(std::chrono::milliseconds(12));
        }
      } else if (step.kind == Step::HOLD) {
        while (!stop_ && releases_ <= index) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      } else {
        // Skips the keep-open loop below, so the client sees the connection end right after the
        // steps before this one.
        closed = true;
        break;
      }
    }
    // Kept open (as Keep-Alive asks) until the client closes it.
    while (!closed && !stop_) {
      // Whatever the client still sends is read and dropped; a read of zero or less means that it
      // has closed its end.
      if (SysWaitSocket(link, 0, 50) != 1) continue;
      char buffer[256];
      if (SysReceive(link, buffer, sizeof buffer) <= 0) break;
    }
    SysCloseSocket(link);
  }

  SysSocket listen_ = SYS_NO_SOCKET;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  // Counts releases and is never used up: connection number index goes on once the count exceeds
  // index. The first release frees connection 0, the second connection 1, and a release that comes
  // before its connection reaches HOLD is not lost.
  std::atomic<int> releases_{0};
};

// Kept in a function because the observer is a plain function pointer and can carry no test
// object. The list outlives each test, so SetUp has to empty it.
std::vector<std::pair<int, Bytes>>& SentToHost() {
  static std::vector<std::pair<int, Bytes>> packets;
  return packets;
}
void RecordPacket(const uint8_t* packet, int length, int sender) {
  SentToHost().push_back({sender, Bytes(packet, packet + length)});
}

// Every file under the data folder.
std::vector<std::string> DataListing() {
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::recursive_directory_iterator("data"))
    if (entry.is_regular_file()) names.push_back(entry.path().generic_string());
  // A directory walk has no fixed order, so two listings can be compared only after sorting.
  std::sort(names.begin(), names.end());
  return names;
}

class SkinDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMessageLines();
    ResetTranslations();
    SetConfigDefaults();
    InitSkinDownloadLocks();
    std::filesystem::create_directories("data/skins");
    RunMode = RUN_NORMAL;
    // These values together let a request through, and the tests for refusals change one of them
    // at a time. The session counts as listed, no server flag forbids downloads and the run mode
    // is not a dedicated host.
    SessionOnline = 1;
    SkinServerFlags = 0;
    MultiplayerActive = 1;
    MultiplayerHostFlag = 1;
    GameState = GAME_MENUS;
    ASSERT_TRUE(WinsockUse(WU_SKIN_DOWNLOAD));
    // The worker's first second of waiting shortened; its 10 ms steps kept.
    SysShortenSleeps(10);
    // The worker's reads of the test server's replies counted.
    SysCountReceivesFrom(server.port());
    ClearSkinRequests();
    ClearSkinResults();
    PublishSkinClock(0);
    SentToHost().clear();
    ReceivedPacketObserver = RecordPacket;
    setenv("ZVR_SKIN_ADDRESS", server.address().c_str(), 1);
  }
  void TearDown() override {
    // The worker must have ended before anything below runs, because the queue and results are
    // cleared and the locks freed while it could still be using them.
    EXPECT_TRUE(WaitFor([] { return !SkinWorkerRunning(); }));
    WinsockRelease(WU_SKIN_DOWNLOAD);
    unsetenv("ZVR_SKIN_ADDRESS");
    ReceivedPacketObserver = nullptr;
    MultiplayerActive = 0;
    MultiplayerHostFlag = 0;
    SysShortenSleeps(-1);
    SysCountReceivesFrom(0);
    ClearSkinRequests();
    ClearSkinResults();
    ClearMissingSkins();
    FreeSkinDownloadLocks();
  }
  // Queues and fetches one skin; the worker's result code.
  int Fetch(const char* code, const char* name) {
    // The last argument of 1 makes the request depend on SessionOnline, which SetUp turns on. The
    // worker is started directly here and its result is not picked up, so messages and packets
    // appear only when the test calls TakeSkinResults itself.
    EXPECT_EQ(RequestSkinDownload(code, name, 1), 1);
    EXPECT_EQ(StartNextSkinDownload(), 1);
    EXPECT_TRUE(WaitFor([] { return !SkinWorkerRunning(); }));
    return SkinWorkerResult();
  }
  // Writes the kit's default skins outside the data folder, so they never show up in DataListing,
  // and returns the first .jpg it meets. An empty result means that none was written.
  Bytes KitSkin() {
    std::string error;
    std::filesystem::create_directories("kit");
    EXPECT_EQ(WriteDefaultSkins("kit", &error), 1) << error;
    for (auto& entry : std::filesystem::directory_iterator("kit"))
      if (entry.path().extension() == ".jpg") return ReadWholeFile(entry.path().string());
    return {};
  }
  // The socket library runs for the test servers whatever the test does
  // with the download's own user.
  struct SocketLibrary {
    SocketLibrary() { SysSocketStartup(); }
    ~SocketLibrary() { SysSocketCleanup(); }
  };
  // The order of these members matters. They are built from top to bottom and destroyed in
  // reverse, so the server opens its socket after the library has started and closes it before the
  // library is cleaned up.
  TempFolder folder;
  SocketLibrary sockets;
  SkinServer server;
};

TEST(SkinRequestText, RequestBytesAndUpperCaseArePinned) {
  char text[512];
  // The skin name is put in upper case and then escaped: the space becomes %20 and # becomes %23.
  // The number is the size folder in the path, and the port stays in the Host line.
  int n = BuildSkinRequest("GTB", "My Skin#1", 512, "127.0.0.1:8080", text, sizeof text);
  EXPECT_EQ(std::string(text, (size_t)n),
            "GET /GTB/512/GTB_MY%20SKIN%231.JPG HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nUser-Agent: ZVR\r\n"
            "Accept: image/jpeg\r\nConnection: Keep-Alive\r\n\r\n");
  // The literal is split because a hex escape takes every hex digit that follows, so the d would
  // become part of it. Byte E9 is upper-cased to C9 before escaping, which gives %C9.
  n = BuildSkinRequest("HEL", "r\xe9" "d&%", 256, "www.vorax.example", text, sizeof text);
  EXPECT_EQ(std::string(text, (size_t)n),
            "GET /HEL/256/HEL_R%C9D%26%25.JPG HTTP/1.1\r\nHost: www.vorax.example\r\nUser-Agent: ZVR\r\n"
            "Accept: image/jpeg\r\nConnection: Keep-Alive\r\n\r\n");
  EXPECT_EQ(BuildSkinRequest("GTB", "x", 512, "h", text, 40), 0);   // does not fit: nothing
  // The distance between the cases is not constant: 224 to 192 is 32, 154 to 138 is 16 and 255 to
  // 159 is 96. The entries 247 and 200 must come back unchanged, so a plain subtraction over the
  // high range would fail here.
  const std::pair<int, int> cases[] = {{154, 138}, {247, 247}, {255, 159}, {'a', 'A'}, {'z', 'Z'}, {224, 192},
                                       {254, 222}, {156, 140}, {158, 142}, {'A', 'A'}, {200, 200}};
  for (auto [in, out] : cases) EXPECT_EQ(UpperCase1252((uint8_t)in), out) << in;
}

TEST(SkinServerAddressTest, TheHostHeaderFollowsTheSettingsOrTheVariable) {
  // The used column is the address handed on, and it is passed through even when it cannot be
  // parsed; only the Host text then comes back empty. Port 80 is left out of the Host while 8080
  // is kept. The host setting replaces the Host text only when the address comes from the settings
  // too, as the row with other.test shows.
  struct Case {
    const char* variable;
    const char* address;   // "Skin Address "
    const char* host;      // "Skin Host "
    const char* used;
    const char* header;
  } cases[] = {
      {nullptr, "", "", "", ""},   // nothing built in
      {nullptr, "10.0.0.9", "", "10.0.0.9", "10.0.0.9"},
      {nullptr, "10.0.0.9:8080", "skins.test", "10.0.0.9:8080", "skins.test"},
      {nullptr, "skins.test:8080", "", "skins.test:8080", "skins.test:8080"},
      {"skins.test", "10.0.0.9", "other.test", "skins.test", "skins.test"},   // the variable wins
      {"skins.test:80", "", "", "skins.test:80", "skins.test"},
      {"skins.test:0", "", "", "skins.test:0", ""},
      {"skins.test:65536", "", "", "skins.test:65536", ""},
      {"a b", "", "", "a b", ""},
      {"skins.test:", "", "", "skins.test:", ""},
  };
  SetConfigDefaults();
  for (const Case& c : cases) {
    // Set or removed for each row, so a variable from an earlier row cannot win over the settings
    // of the next one.
    if (c.variable) setenv("ZVR_SKIN_ADDRESS", c.variable, 1);
    else unsetenv("ZVR_SKIN_ADDRESS");
    snprintf(Config.skinAddress, sizeof Config.skinAddress, "%s", c.address);
    snprintf(Config.skinHost, sizeof Config.skinHost, "%s", c.host);
    char address[128], host[80];
    SkinServerFromSettings(address, sizeof address, host, sizeof host);
    EXPECT_STREQ(address, c.used) << c.address;
    EXPECT_STREQ(host, c.header) << c.address;
  }
  unsetenv("ZVR_SKIN_ADDRESS");
  SetConfigDefaults();
}

// cfg.txt's "Skin Address " and "Skin Host " name the server a download
// reaches and the Host its request carries; with no address nothing is
// tried and the user is told.
TEST_F(SkinDownloadTest, TheSkinServerComesFromCfgTxt) {
  // SetUp points the variable at the test server, and the variable wins over the settings, so it
  // has to go for cfg.txt to be used.
  unsetenv("ZVR_SKIN_ADDRESS");
  const std::string cfg = "Skin Address " + server.address() + "\nSkin Host skins.test\n";
  WriteWholeFile("cfg.txt", std::vector<unsigned char>(cfg.begin(), cfg.end()));
  LoadConfig();
  const Bytes jpeg = KitSkin();
  server.Serve({{Step::SEND, Ok(jpeg)}});
  EXPECT_EQ(Fetch("GTB", "Blue"), SKIN_SAVED);
  ASSERT_EQ(server.requestsRead.load(), 1);
  EXPECT_EQ(server.requests[0], "GET /GTB/512/GTB_BLUE.JPG HTTP/1.1\r\nHost: skins.test\r\nUser-Agent: ZVR\r\n"
                                "Accept: image/jpeg\r\nConnection: Keep-Alive\r\n\r\n");
  EXPECT_EQ(ReadWholeFile("data/skins_x/GTB_Blue.jpg"), jpeg);
  TakeSkinResults();

  // Loading an empty file leaves no address. The request is still accepted into the queue; it is
  // the start that returns 0, empties the queue and leaves the message for the next pick-up.
  WriteWholeFile("cfg.txt", std::vector<unsigned char>());
  LoadConfig();
  ResetMessageLines();
  EXPECT_EQ(RequestSkinDownload("GTB", "Green", 1), 1);
  EXPECT_EQ(StartNextSkinDownload(), 0);
  EXPECT_EQ(SkinRequestCount(), 0);
  TakeSkinResults();
  EXPECT_NE(FindMessage("No skin server address set (Skin Address in cfg.txt)"), nullptr);
  // Still the single request of the first half, so the second attempt did not reach the server.
  EXPECT_EQ(server.requestsRead.load(), 1);
}

TEST_F(SkinDownloadTest, AKitSkinIsSavedLoadedAndAnnounced) {
  Bytes jpeg = KitSkin();
  ASSERT_GT(jpeg.size(), 100u);
  server.Serve({{Step::SEND, Ok(jpeg)}});
  EXPECT_EQ(Fetch("GTB", "My Skin#1"), SKIN_SAVED);
  // The request in one piece, with the test server's port in its Host.
  ASSERT_EQ(server.requestsRead.load(), 1);
  EXPECT_EQ(server.requests[0], "GET /GTB/512/GTB_MY%20SKIN%231.JPG HTTP/1.1\r\nHost: " + server.address() +
                                    "\r\nUser-Agent: ZVR\r\nAccept: image/jpeg\r\nConnection: Keep-Alive\r\n\r\n");
  // The file on disk keeps the name as it was asked for, with its case, space and # sign. Only the
  // path in the request is upper-cased and escaped.
  EXPECT_EQ(ReadWholeFile("data/skins_x/GTB_My Skin#1.jpg"), jpeg);
  EXPECT_EQ(SkinRequestCount(), 0);
  TakeSkinResults();
  const MessageLine* line = FindMessage("Downloaded Skin : GTB_My Skin#1");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->colour, &ColourLightGrey);
  EXPECT_TRUE(SentToHost().empty());

  // The texture loader opens it only once the skin-file lock is free.
  UseFreshRecordingGraphics();
  ASSERT_TRUE(StartWindowlessDevice());
  TexturePathMode = 1;
  TextureUseDdsFolder = 0;
  std::atomic<bool> loaded{false};
  int width = 0;
  // Taken before the thread starts, so the loader cannot get to the file first. After 200 ms it
  // must still be waiting, and it may finish only once the lock is given back.
  LockSkinState();
  std::thread loader([&] {
    width = GetTexture("GTB_My Skin#1", FMT_UNKNOWN)->width;
    loaded = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(loaded.load());
  UnlockSkinState();
  // The width is a plain int written by the other thread, so it may be read only after the join.
  loader.join();
  EXPECT_TRUE(loaded.load());
  EXPECT_GT(width, 16);
  TexturePathMode = 0;
  CloseRecordingDevice();
}

TEST_F(SkinDownloadTest, AHelmetAsksForTheSmallSizeAndAnAnnouncementWaitsForTheMenusOrNoFrameRate) {
  server.Serve({{Step::SEND, Ok(JpegLike(300))}});
  // Racing with the frame-rate display on is the combination in which the pick-up shows no
  // message. The download itself is not affected and is still saved.
  GameState = GAME_RACING;
  Config.showFps = 1;
  EXPECT_EQ(Fetch("hel", "Red"), SKIN_SAVED);
  ASSERT_EQ(server.requestsRead.load(), 1);
  // The code hel is recognised without regard to case and gets size 256 where a car skin gets 512.
  // The code goes into the path as given, while the name Red is upper-cased.
  EXPECT_EQ(server.requests[0].rfind("GET /hel/256/hel_RED.JPG HTTP/1.1\r\n", 0), 0u);
  TakeSkinResults();
  EXPECT_EQ(CountMessages("Downloaded Skin : hel_Red"), 0);   // the frame-rate line shows downloads
  EXPECT_EQ(DownloadedSkinCount(), 0);
}

// A helmet skin's time stamp is its file time: the player's own is sent as
// the minutes of data\skins\HEL_<name>.jpg; a peer whose downloaded copy is
// older than the stamp fetches it again, one as new is used as it is.
TEST_F(SkinDownloadTest, AnUpdatedHelmetIsFetchedAgainAndAnEqualOneIsNot) {
  WriteWholeFile("data/skins/HEL_Mine.jpg", JpegLike(200));
  // PlayerProfile is global and outlives the test, so the name is kept here and put back once both
  // MakeLocal calls are checked. The name DEFAULT gives a stamp of 0.
  char saved[sizeof PlayerProfile.helmetName];
  memcpy(saved, PlayerProfile.helmetName, sizeof saved);
  strcpy(PlayerProfile.helmetName, "Mine");
  PlayerInfo own = {};
  own.MakeLocal();
  EXPECT_EQ((uint32_t)own.helmetExists, GetFileMinutes("data\\skins\\HEL_Mine.jpg"));
  EXPECT_GT(own.helmetExists, 1);
  strcpy(PlayerProfile.helmetName, "DEFAULT");
  own.MakeLocal();
  EXPECT_EQ(own.helmetExists, 0);
  memcpy(PlayerProfile.helmetName, saved, sizeof saved);

  std::filesystem::create_directories("data/skins_x");
  // The two sizes differ, so the comparison at the end proves that the old file was replaced and
  // not just kept.
  const Bytes older = JpegLike(300), newer = JpegLike(400);
  WriteWholeFile("data/skins_x/HEL_Fresh.jpg", older);
  const uint32_t held = GetFileMinutes("data\\skins_x\\HEL_Fresh.jpg");
  ASSERT_GT(held, 0u);
  char shown[16];
  // As new as the sender's, or newer: used, nothing asked of the server.
  for (uint32_t stamp : {held - 3, held}) {
    FindHelmetSkin("Fresh", stamp, shown);
    EXPECT_STREQ(shown, "Fresh") << stamp;
    EXPECT_EQ(SkinRequestCount(), 0) << stamp;
  }
  // The sender's is newer: the default meanwhile, and the skin is fetched.
  server.Serve({{Step::SEND, Ok(newer)}});
  // A stamp five minutes past the held file turns the answer round: the old copy is not shown, and
  // exactly one request is queued.
  FindHelmetSkin("Fresh", held + 5, shown);
  EXPECT_STREQ(shown, "DEFAULT");
  ASSERT_EQ(SkinRequestCount(), 1);
  ASSERT_EQ(StartNextSkinDownload(), 1);
  EXPECT_TRUE(WaitFor([] { return !SkinWorkerRunning(); }));
  EXPECT_EQ(SkinWorkerResult(), SKIN_SAVED);
  ASSERT_EQ(server.requestsRead.load(), 1);
  EXPECT_EQ(ReadWholeFile("data/skins_x/HEL_Fresh.jpg"), newer);
  TakeSkinResults();
}

TEST_F(SkinDownloadTest, HeaderAndBodyInOneReadAreSavedWithoutASecondRead) {
  Bytes body = JpegLike(200);
  server.Serve({{Step::SEND, Ok(body)}});
  EXPECT_EQ(RequestSkinDownload("GTB", "One", 1), 1);
  // The reply is there before the worker first looks.
  EXPECT_EQ(StartNextSkinDownload(), 1);
  ASSERT_TRUE(WaitFor([] { return !SkinWorkerRunning(); }));
  EXPECT_EQ(SkinWorkerResult(), SKIN_SAVED);
  // The reply is 40 bytes of headers and 200 of body, sent together. One read must be enough, and
  // the worker has to stop by the content length, because the server keeps the connection open.
  EXPECT_EQ(SysCountedReceives(), 1);
  EXPECT_EQ(ReadWholeFile("data/skins_x/GTB_One.jpg"), body);
}

TEST_F(SkinDownloadTest, TheSameReplyInOneBytePiecesIsSavedAlike) {
  Bytes body = JpegLike(40);
  Bytes reply = Ok(body);
  // With this body the reply is 39 bytes of headers and 40 of body, so 79 pieces at 12 ms take
  // about a second. The check asks only for more than 20 reads, since several bytes may arrive
  // together.
  server.Serve({{Step::SEND_BYTEWISE, reply}});
  EXPECT_EQ(Fetch("GTB", "Bytes"), SKIN_SAVED);
  EXPECT_GT(SysCountedReceives(), 20);
  EXPECT_EQ(ReadWholeFile("data/skins_x/GTB_Bytes.jpg"), body);
}

TEST(SkinReplyParser, EveryCutOfAReplyGivesTheSameBody) {
  // Each line end the server may use, and the CR LF of the empty line split
  // from its LF.
  for (const char* end : {"\r\n", "\n", "\r", "\n\r"}) {
    // The reply also uses a lower-case protocol name and an upper-case header name, so the parser
    // has to accept both whatever the case.
    std::string e = end;
    Bytes body = JpegLike(30);
    Bytes reply = Join(B("http/1.0 200 OK" + e + "X: y" + e + "CONTENT-LENGTH: 30" + e + e), body);
    // Feeds the reply in pieces of cut bytes. With CR LF it is 45 bytes of headers and 30 of body:
    // a cut of 1 gives 75 calls, a cut of 74 gives one piece of 74 and one of 1. A code of 0 asks
    // for more data and 1 means complete, and no piece may be larger than the room the parser
    // reports.
    for (size_t cut = 1; cut < reply.size(); ++cut) {
      SkinReply r;
      int code = 0;
      for (size_t at = 0; at < reply.size() && !code; at += cut) {
        size_t n = std::min(cut, reply.size() - at);
        ASSERT_LE((int)n, SkinReplyRoom(&r));
        code = SkinReplyAccept(&r, reply.data() + at, (int)n);
      }
      ASSERT_EQ(code, 1) << cut;
      EXPECT_TRUE(SkinBodyIsJpeg(&r));
      EXPECT_EQ(Bytes(r.body, r.body + r.bodyFill), body);
    }
  }
}

// One row per hostile or failing reply: the result code, the text shown and
// nothing saved.
TEST_F(SkinDownloadTest, HostileAndFailingRepliesChangeNothing) {
  struct Row {
    const char* what;
    std::vector<Step> steps;
    int code;
    const char* name;
  };
  // The prefix is 7 characters long, so 121 more make 128, the first length refused. One character
  // fewer is still accepted as a line, which the row about the full header relies on.
  std::string longLine = "X-Pad: " + std::string(121, 'a');   // 128 characters
  std::string shortLine = "X-Pad: " + std::string(120, 'a');  // 127 characters
  // The limits are tested from both sides: 1048576 bytes are saved, while 1048577 is refused from
  // the header alone, with no body sent. The twenty-digit length is 2 to the power 64 plus 1,
  // which would wrap to 1 in a 64-bit count and look small. The error and redirect rows carry no
  // length, so the status has to be judged before the length.
  const Row rows[] = {
      {"exactly the most", {{Step::SEND, Ok(JpegLike(1048576))}}, SKIN_SAVED, "Big"},
      {"one byte more",
       {{Step::SEND, Reply("HTTP/1.1 200 OK", "Content-Length: 1048577\r\n", {})}},
       SKIN_TOO_BIG, "Big2"},
      {"twenty digits",
       {{Step::SEND, Reply("HTTP/1.1 200 OK", "Content-Length: 18446744073709551617\r\n", {})}},
       SKIN_TOO_BIG, "Big3"},
      {"no length", {{Step::SEND, Reply("HTTP/1.1 200 OK", "Server: x\r\n", JpegLike(10))}}, SKIN_NO_SIZE, "NoLen"},
      {"negative length",
       {{Step::SEND, Reply("HTTP/1.1 200 OK", "Content-Length: -5\r\n", JpegLike(10))}},
       SKIN_NO_SIZE, "Neg"},
      {"server error", {{Step::SEND, Reply("HTTP/1.1 500 Oops", "", {})}}, SKIN_TRANSFER_ERROR, "Err"},
      {"redirect",
       {{Step::SEND, Reply("HTTP/1.1 302 Found", "Location: http://evil/../x\r\n", {})}},
       SKIN_TRANSFER_ERROR, "Moved"},
      {"no version dot", {{Step::SEND, Reply("HTTP/1 200 OK", "Content-Length: 5\r\n", {})}}, SKIN_UNKNOWN_PROTOCOL,
       "Proto"},
      {"too much body",
       {{Step::SEND, Reply("HTTP/1.1 200 OK", "Content-Length: 10\r\n", JpegLike(20))}},
       SKIN_TOO_MUCH_DATA, "Much"},
      {"a 128-character line",
       {{Step::SEND, Reply("HTTP/1.1 200 OK", longLine + "\r\nContent-Length: 10\r\n", JpegLike(10))}},
       SKIN_HEADER_TOO_LONG, "Line"},
      {"512 bytes without the end",
       {{Step::SEND, B("HTTP/1.1 200 OK\r\n" + std::string(4, 'x') + "\r\n")},
        {Step::SEND, B([&] {
           // Each line adds 127 characters and a CR LF, 129 bytes, so the loop stops after five
           // lines with 645 bytes. No single line is too long and no empty line comes, so only the
           // total size of the headers can cause the refusal.
           std::string s;
           while (s.size() < 520) s += shortLine + "\r\n";
           return s;
         }())}},
       SKIN_HEADER_TOO_LONG, "Full"},
      {"closed mid-body",
       {{Step::SEND, Reply("HTTP/1.1 200 OK", "Content-Length: 1000\r\n", JpegLike(300))}, {Step::CLOSE, {}}},
       SKIN_SOCKET_CLOSED, "Cut"},
      {"closed before any reply", {{Step::CLOSE, {}}}, SKIN_SOCKET_CLOSED, "Gone"},
      {"a GIF", {{Step::SEND, Ok(B("GIF89a........"))}}, SKIN_NOT_JPEG, "Gif"},
      {"an error page", {{Step::SEND, Ok(B("<html>no</html>"))}}, SKIN_NOT_JPEG, "Page"},
  };
  auto before = DataListing();
  std::vector<std::string> saved;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new server for each row, because one server takes only one set of steps. Its port is new
    // as well, so the variable has to be set again.
    SkinServer rowServer;
    setenv("ZVR_SKIN_ADDRESS", rowServer.address().c_str(), 1);
    rowServer.Serve(row.steps);
    ResetMessageLines();
    EXPECT_EQ(Fetch("GTB", row.name), row.code);
    TakeSkinResults();
    std::string path = std::string("data/skins_x/GTB_") + row.name + ".jpg";
    EXPECT_EQ(std::filesystem::exists(path), row.code == SKIN_SAVED);
    if (row.code == SKIN_SAVED) {
      saved.push_back(path);
      EXPECT_EQ(std::filesystem::file_size(path), 1048576u);
    } else {
      // The message lines were reset at the start of the row, so a count of one shows that the
      // failure is reported once and under this skin's name.
      EXPECT_EQ(CountMessages(std::string(SkinResultText(row.code)) + " - GTB_" + row.name), 1);
    }
    EXPECT_EQ(SkinRequestCount(), 0);
  }
  EXPECT_STREQ(SkinResultText(SKIN_NOT_JPEG), "SKIN : Not a JPEG file");
  EXPECT_STREQ(SkinResultText(SKIN_TOO_BIG), "SKIN : Skin file is too big");
  EXPECT_STREQ(SkinResultText(SKIN_NO_SIZE), "SKIN : No file size info");
  EXPECT_TRUE(SentToHost().empty());
  // Only the good skin was added, and no temporary file is left.
  auto after = before;
  after.insert(after.end(), saved.begin(), saved.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(DataListing(), after);
}

TEST_F(SkinDownloadTest, NotFoundIsShownAndReportedToTheHost) {
  server.Serve({{Step::SEND, Reply("HTTP/1.1 404 Not Found", "Content-Length: 3\r\n", B("no!"))}});
  EXPECT_EQ(Fetch("GTB", "My Skin#1"), SKIN_NOT_FOUND);
  TakeSkinResults();
  const MessageLine* line = FindMessage("SKIN : Not found - GTB_My Skin#1");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->colour, &ColourPaleRed);
  ASSERT_EQ(SentToHost().size(), 1u);
  // The whole packet is compared, so unused bytes must be zero. The type 65 is at byte 0, the car
  // code at byte 4 and the name at byte 8. That leaves 16 bytes for the name, enough for the
  // longest accepted one, 15 characters, and its end.
  Bytes expected(24, 0);
  expected[0] = 65;
  memcpy(expected.data() + 4, "GTB", 3);
  memcpy(expected.data() + 8, "My Skin#1", 9);
  EXPECT_EQ(SentToHost()[0].second, expected);
  // Picked up once.
  TakeSkinResults();
  EXPECT_EQ(SentToHost().size(), 1u);
  EXPECT_EQ(CountMessages("SKIN : Not found - GTB_My Skin#1"), 1);
}

TEST_F(SkinDownloadTest, TheDefaultSkinIsNeverReportedMissing) {
  server.Serve({{Step::SEND, Reply("HTTP/1.1 404 Not Found", "", {})}});
  // The name is in lower case on purpose: the exception for the default skin must hold whatever
  // the case. The user still sees the message; only the packet is held back.
  EXPECT_EQ(Fetch("GTB", "default"), SKIN_NOT_FOUND);
  TakeSkinResults();
  EXPECT_EQ(CountMessages("SKIN : Not found - GTB_default"), 1);
  EXPECT_TRUE(SentToHost().empty());
}

TEST_F(SkinDownloadTest, AnAddressThatDoesNotResolveOrParseConnectsNowhere) {
  server.Serve({{Step::SEND, Ok(JpegLike(10))}});
  // The first name cannot resolve, since .invalid is reserved for that. The others fail on the
  // port, 0 or above 65535, or on the space. The same skin can be asked for four times because
  // each failed request leaves the queue.
  for (const char* address : {"nothere.invalid", "127.0.0.1:0", "127.0.0.1:99999", "bad host"}) {
    setenv("ZVR_SKIN_ADDRESS", address, 1);
    EXPECT_EQ(Fetch("GTB", "Lost"), SKIN_NO_CONNECT) << address;
    TakeSkinResults();
  }
  EXPECT_EQ(CountMessages("SKIN : Could not connect - GTB_Lost"), 4);
  // The server was ready to accept all along, so a stray connection would have been counted here.
  EXPECT_EQ(server.accepted.load(), 0);
}

TEST_F(SkinDownloadTest, SilenceTimesOutOnTheGameClockAndPausedTimeDoesNotCount) {
  server.Serve({{Step::HOLD, {}}});
  EXPECT_EQ(RequestSkinDownload("GTB", "Quiet", 1), 1);
  EXPECT_EQ(StartNextSkinDownload(), 1);
  ASSERT_TRUE(WaitFor([&] { return server.requestsRead.load() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // From here each AdvanceFrameClock stands for one second of real time, so the test can pass many
  // seconds on the game clock without waiting for them.
  TotalTimeMs = 0;
  FrameRealMs = 1000;
  TimeFactor = 1.0f;
  ClockAdjust = 0;
  InSimTimeStop = 1;
  // Thirty seconds with the game paused, well past the 16-second limit. If paused time counted,
  // the worker would already have given up at the check below.
  for (int i = 0; i < 30; ++i) AdvanceFrameClock();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(SkinWorkerRunning());
  InSimTimeStop = 0;
  for (int i = 0; i < 16; ++i) AdvanceFrameClock();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(SkinWorkerRunning());   // 16000 ms is not more than 16000 ms
  // The seventeenth second takes the silence to 17000 ms, past the limit, and the worker ends with
  // a time-out.
  AdvanceFrameClock();
  ASSERT_TRUE(WaitFor([] { return !SkinWorkerRunning(); }));
  EXPECT_EQ(SkinWorkerResult(), SKIN_TIME_OUT);
  TakeSkinResults();
  EXPECT_EQ(CountMessages("SKIN : Time out - GTB_Quiet"), 1);
  EXPECT_FALSE(std::filesystem::exists("data/skins_x/GTB_Quiet.jpg"));
  server.Release();
}

TEST_F(SkinDownloadTest, TheMainThreadNeverWaitsOnAHeldTransfer) {
  Bytes body = JpegLike(2000);
  Bytes reply = Ok(body);
  // The reply is 41 bytes of headers and 2000 of body. The first part holds the headers and half
  // the body, so the worker has real data when the server stops sending.
  Bytes first(reply.begin(), reply.end() - 1000), rest(reply.end() - 1000, reply.end());
  server.Serve({{Step::SEND, first}, {Step::HOLD, {}}, {Step::SEND, rest}});
  EXPECT_EQ(RequestSkinDownload("GTB", "Held", 1), 1);
  TakeSkinResults();   // starts the download
  ASSERT_TRUE(WaitFor([&] { return server.requestsRead.load() == 1; }));
  // The server goes on only after a release from this same thread. If a pick-up waited for the
  // transfer, the loop could not finish.
  for (int frame = 0; frame < 100; ++frame) TakeSkinResults();
  EXPECT_TRUE(SkinWorkerRunning());
  EXPECT_EQ(SkinWorkerResult(), SKIN_RUNNING);
  SkinRequest current;
  ASSERT_TRUE(CurrentSkinDownload(&current));
  EXPECT_STREQ(current.skinName, "Held");
  // The file is only written whole, and the loader's lock holds the writer.
  LockSkinState();
  server.Release();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(SkinWorkerRunning());
  EXPECT_FALSE(std::filesystem::exists("data/skins_x/GTB_Held.jpg"));
  UnlockSkinState();
  ASSERT_TRUE(WaitFor([] { return !SkinWorkerRunning(); }));
  TakeSkinResults();
  EXPECT_EQ(CountMessages("Downloaded Skin : GTB_Held"), 1);
  EXPECT_EQ(ReadWholeFile("data/skins_x/GTB_Held.jpg"), body);
}

TEST_F(SkinDownloadTest, HostileNamesAreRefusedWithNoConnection) {
  server.Serve({{Step::SEND, Ok(JpegLike(10))}});
  const std::pair<const char*, const char*> refused[] = {
      {"GTB", "../x"}, {"GTB", "a\\b"}, {"GTB", "c:d"}, {"GTB", "x\r\nHost: evil"}, {"GTB", "sixteen_chars_xx"},
      {"GTB", ""}, {"GTB", "a/b"}, {"GTB", ".."}, {"../", "x"}, {"ZZZ", "x"}, {"", "x"}, {"GT", "x"},
      {"GTBX", "x"}};
  auto before = DataListing();
  for (auto [code, name] : refused) {
    EXPECT_EQ(RequestSkinDownload(code, name, 0), 0) << code << " " << name;
    // The worker is also started directly with each bad name, so the refusal does not depend on
    // the queue having checked it first.
    EXPECT_EQ(StartSkinWorker(code, name, 512), 0) << code << " " << name;
  }
  // The string holds five characters, but c_str() is read up to the first NUL, so the request sees
  // only ab and accepts it.
  std::string nul("ab\0cd", 5);   // a name cut at its NUL is just "ab"
  EXPECT_EQ(RequestSkinDownload("GTB", nul.c_str(), 0), 1);
  ClearSkinRequests();
  EXPECT_EQ(SkinRequestCount(), 0);
  EXPECT_FALSE(SkinWorkerRunning());
  // Gives a connection started by mistake the time to reach the server before the count is
  // checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(server.accepted.load(), 0);
  EXPECT_EQ(DataListing(), before);
  // Fifteen characters, high letters and the ones a path escapes are fine.
  EXPECT_EQ(RequestSkinDownload("GTB", "fifteen_chars_x", 0), 1);
  EXPECT_EQ(RequestSkinDownload("HEL", "caf\xe9 & 100%", 0), 1);
  ClearSkinRequests();
}

TEST_F(SkinDownloadTest, TheQueueHoldsFortyEightDistinctSkins) {
  for (int i = 0; i < SKIN_QUEUE_SIZE; ++i)
    EXPECT_EQ(RequestSkinDownload("GTB", ("s" + std::to_string(i)).c_str(), 1), 1);
  EXPECT_EQ(RequestSkinDownload("GTB", "one more", 1), 0);
  // The queue is full here, yet the answer is 1, so the search for an equal entry has to come
  // before the check for room. The count below shows that nothing was added.
  EXPECT_EQ(RequestSkinDownload("gtb", "S7", 1), 1);   // queued already, without case
  EXPECT_EQ(SkinRequestCount(), SKIN_QUEUE_SIZE);
  ClearSkinRequests();
  EXPECT_EQ(RequestSkinDownload("GTB", "a", 1), 1);
  EXPECT_EQ(RequestSkinDownload("GTB", "A", 1), 1);
  EXPECT_EQ(SkinRequestCount(), 1);
}

TEST_F(SkinDownloadTest, EachRefusalRule) {
  struct Rule {
    const char* what;
    // Changes one condition only. Everything is put back after each rule, so a refusal can come
    // only from the rule being tested.
    std::function<void()> set;
    int onlineOnly;
  };
  const Rule rules[] = {
      {"automatic downloads off", [] { Config.autoGetSkins = 0; }, 0},
      {"downloads forbidden", [] { SkinServerFlags = 1; }, 0},
      {"dedicated host", [] { RunMode = RUN_HOST_WINDOW; }, 0},
      {"no socket user", [] { WinsockRelease(WU_SKIN_DOWNLOAD); }, 0},
      {"not listed", [] { SessionOnline = 0; }, 1},
  };
  for (const Rule& rule : rules) {
    rule.set();
    EXPECT_EQ(RequestSkinDownload("GTB", "x", rule.onlineOnly), 0) << rule.what;
    SetConfigDefaults();
    SkinServerFlags = 0;
    RunMode = RUN_NORMAL;
    SessionOnline = 1;
    // Only one rule gives the socket user up, but taking it again while it is held also succeeds,
    // so the same line serves every rule.
    ASSERT_TRUE(WinsockUse(WU_SKIN_DOWNLOAD));
  }
  SessionOnline = 0;
  EXPECT_EQ(RequestSkinDownload("GTB", "x", 0), 1);   // the window's requests need no listing
  EXPECT_EQ(SkinRequestCount(), 1);
  // With no socket user a start empties the queue.
  WinsockRelease(WU_SKIN_DOWNLOAD);
  EXPECT_EQ(StartNextSkinDownload(), 0);
  EXPECT_EQ(SkinRequestCount(), 0);
  // Taken again so that the release in TearDown has a user to give back.
  ASSERT_TRUE(WinsockUse(WU_SKIN_DOWNLOAD));
}

TEST_F(SkinDownloadTest, DownloadedSkinsAreListedOnceWithoutCase) {
  // Sixty calls give only fifty different names, s0 to s49, with the first ten repeated. That is
  // still more than the list holds, so its count must stop at SKIN_QUEUE_SIZE.
  for (int i = 0; i < 60; ++i) AddDownloadedSkin("GTB", ("s" + std::to_string(i % 50)).c_str());
  AddDownloadedSkin("gtb", "S1");
  EXPECT_EQ(DownloadedSkinCount(), SKIN_QUEUE_SIZE);
  ClearSkinResults();
  // Outside multiplayer a finished download is not added to the list at all.
  MultiplayerActive = 0;
  AddDownloadedSkin("GTB", "x");
  EXPECT_EQ(DownloadedSkinCount(), 0);
}

// A finished download marks for reloading exactly the cars that show it, or
// that wear the helmet, whatever the case of the names.
TEST_F(SkinDownloadTest, AFinishedDownloadMarksTheCarsThatUseIt) {
  RaceSession* saved = CurrentRaceSession;
  RaceSession* session = new RaceSession();
  CurrentRaceSession = session;
  // Both structures start as zeros, so the names copied without their end are still terminated.
  CarColours wanted = {}, other = {};
  memcpy(wanted.name, "my skin#1", 9);
  memcpy(other.name, "Other", 5);
  Car cars[4];
  // Car 1 has the wanted colours but another car code, and car 2 the right code but other colours.
  // Only car 0 matches both, so a match on one of the two alone would mark too many cars.
  const char* codes[4] = {"GTB", "QRT", "GTB", "GTB"};
  CarColours* colours[4] = {&wanted, &wanted, &other, &other};
  for (int i = 0; i < 4; ++i) {
    memcpy(cars[i].carCode, codes[i], 4);
    cars[i].currentColours = colours[i];
    session->slots[i].car = &cars[i];
  }
  memcpy(cars[3].helmetName, "red", 4);
  memcpy(cars[2].helmetName, "Blue", 5);
  session->slotCount = 4;
  AddDownloadedSkin("GTB", "My Skin#1");
  TakeSkinResults();
  AddDownloadedSkin("HEL", "RED");
  TakeSkinResults();
  // The first download may mark only car 0 for its model, the second only car 3 for its helmet.
  // Car 3 has the code GTB as well, but its colours differ, so its model stays unmarked.
  const int model[4] = {1, 0, 0, 0}, helmet[4] = {0, 0, 0, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(cars[i].modelTextureMissing, model[i]) << i;
    EXPECT_EQ(cars[i].helmetTextureMissing, helmet[i]) << i;
  }
  CurrentRaceSession = saved;
  delete session;
}

// The replay window against the server: each skin's progress, then it closes
// by itself; it went windowed for the downloads and back.
TEST_F(SkinDownloadTest, TheReplayWindowFetchesEveryMissingSkin) {
  MultiplayerActive = 0;
  // The window has to take the socket user for itself, and the check at the end sees that it gave
  // it back.
  WinsockRelease(WU_SKIN_DOWNLOAD);
  Bytes reply = Ok(JpegLike(500));
  Bytes first(reply.begin(), reply.end() - 100), rest(reply.end() - 100, reply.end());
  // All three connections run the same steps and stop 100 bytes before the end, so each skin is
  // still downloading when its progress line is looked for.
  server.Serve({{Step::SEND, first}, {Step::HOLD, {}}, {Step::SEND, rest}}, 3);
  ClearMissingSkins();
  ASSERT_EQ(AddMissingSkin("GTB_First"), 1);
  ASSERT_EQ(AddMissingSkin("FZN_Second"), 1);
  ASSERT_EQ(AddMissingSkin("HEL_Third"), 1);
  Config.windowedLink = 1;
  Config.autoGetSkins = 0;   // forced on while the window asks
  ScreenWindowed = 0;
  Config.startWindowed = 0;
  DisplayModeIndex = 0;
  SkipDrawing = 0;

  Page owner;
  owner.Init(nullptr, [](Page* p) { return p; }, Page::DefaultKey, "entry", 0);
  ASSERT_NE(owner.SetChild(OpenSkinDownloadWindow(&owner)), nullptr);
  Page* window = owner.Child;
  ASSERT_TRUE(IsSkinDownloadWindow(window));
  EXPECT_STREQ(window->Name, "multi");
  ClearButtons();
  owner.StepChild();
  // Finds a button by its exact text, or returns null. The pointer leads into the shared button
  // list, so it must be used before the list is cleared for the next frame.
  auto shown = [](const char* text) {
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      if ((b.Type == BT_TEXT_LINE || b.Type == BT_TITLE || b.Type == BT_TEXT_ARG) && b.Text.pointer &&
          !strcmp((const char*)b.Text.pointer, text))
        return &b;
    }
    return (const Button*)nullptr;
  };
  EXPECT_NE(shown("Replay Skins Download"), nullptr);
  EXPECT_NE(shown("Some of the skins in the replay have not been found on your computer"), nullptr);
  EXPECT_NE(shown("Would you like to download the missing skins?"), nullptr);
  EXPECT_NE(shown("SHIFT + F4 toggles between full screen and window"), nullptr);
  const Button* yes = shown("yes");
  ASSERT_NE(yes, nullptr);
  ASSERT_EQ(yes->Owner, window);
  yes->Callback(window, 0, 0);
  EXPECT_EQ(Config.startWindowed, 1);   // windowed while it downloads

  std::vector<std::string> progress;
  // Each pass is one frame: the list is cleared and the window draws its buttons anew. The limit
  // of 400 frames ends the test if the window never closes.
  for (int frame = 0; frame < 400 && owner.Child; ++frame) {
    ClearButtons();
    owner.StepChild();
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      if (b.Type != BT_TEXT_LINE || !b.Text.pointer) continue;
      std::string text = (const char*)b.Text.pointer;
      // The same line is drawn on many frames, so only a changed text is recorded. Each new line
      // releases one connection: the line for skin 1 of 3 frees the first download, and the next
      // line can appear only after that. The order of the lines is thus the order of the
      // downloads.
      if (text.rfind("Downloading Skin : ", 0) == 0 && (progress.empty() || progress.back() != text)) {
        progress.push_back(text);
        server.Release();
      }
    }
  }
  EXPECT_EQ(owner.Child, nullptr);
  EXPECT_EQ(progress, (std::vector<std::string>{"Downloading Skin : GTB_First (1/3)",
                                                 "Downloading Skin : FZN_Second (2/3)",
                                                 "Downloading Skin : HEL_Third (3/3)"}));
  EXPECT_TRUE(std::filesystem::exists("data/skins_x/GTB_First.jpg"));
  EXPECT_TRUE(std::filesystem::exists("data/skins_x/FZN_Second.jpg"));
  EXPECT_TRUE(std::filesystem::exists("data/skins_x/HEL_Third.jpg"));
  EXPECT_EQ(server.requests.size(), 3u);
  EXPECT_EQ(server.requests[2].rfind("GET /HEL/256/HEL_THIRD.JPG", 0), 0u);
  // The setting forced on for the downloads is back at the value it had before the window opened.
  EXPECT_EQ(Config.autoGetSkins, 0);
  EXPECT_EQ(Config.startWindowed, 0);   // back to the full-screen mode
  EXPECT_EQ(DisplayModeIndex, 0);
  EXPECT_FALSE(WinsockUsersActive[WU_SKIN_DOWNLOAD]);
  ASSERT_TRUE(WinsockUse(WU_SKIN_DOWNLOAD));
}

TEST_F(SkinDownloadTest, TheWindowClosesOnEscapeWhileItAsks) {
  ClearMissingSkins();
  ASSERT_EQ(AddMissingSkin("GTB_Only"), 1);
  Page owner;
  owner.Init(nullptr, [](Page* p) { return p; }, Page::DefaultKey, "entry", 0);
  owner.SetChild(OpenSkinDownloadWindow(&owner));
  ASSERT_NE(owner.Child, nullptr);
  // Sends an ordinary key first and then 27, the code of Escape. The window must still be there
  // after the first key, because the second is delivered through the same child pointer.
  for (int32_t key : {(int32_t)'A', (int32_t)27}) owner.Child->OnInput(owner.Child, PAGE_EVENT_KEY, &key);
  ClearButtons();
  owner.StepChild();
  EXPECT_EQ(owner.Child, nullptr);
  EXPECT_EQ(server.accepted.load(), 0);
  ClearMissingSkins();
  // With no skins listed as missing there is nothing to ask, so no window is made.
  EXPECT_EQ(OpenSkinDownloadWindow(&owner), nullptr);
}

}  // namespace
