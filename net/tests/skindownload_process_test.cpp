// Skins fetched in a running session: a dedicated zvr host listed on the
// test's master server, three guests (the program's own guest code, each in
// a process and folder of its own) racing on it, and the test's own skin
// server on 127.0.0.1. The guest that lacks the skins of the other two asks
// the skin server for them as their cars load at the race start.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/carcolours.h"
#include "net/tests/nettest.h"
#include "platform/sockets.h"
#include "tools/testing/freeport.h"
#include "tools/testing/scriptedguest.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"

namespace {

typedef std::vector<uint8_t> Bytes;

constexpr int STEP_MS = 300000;   // a hang guard: every wait ends at its event

// The skin server: each connection gets the answer its request's path
// chooses, then is closed. Every request line is kept.
class PathSkinServer {
 public:
  // answer(request line) -> the bytes sent before the server closes.
  explicit PathSkinServer(std::function<Bytes(const std::string&)> answer) : answer_(std::move(answer)) {
    listen_ = SysOpenTcpSocket();
    SysSocketAddress any = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0);
    SysBindSocket(listen_, &any);
    SysListenSocket(listen_, 8);
    SysSocketAddress bound;
    SysLocalAddress(listen_, &bound);
    port_ = bound.port;
    thread_ = std::thread([this] { Run(); });
  }
  ~PathSkinServer() {
    stop_ = true;
    thread_.join();
    SysCloseSocket(listen_);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
  }

 private:
  void Run() {
    while (!stop_) {
      if (SysWaitSocket(listen_, 0, 50) != 1) continue;
      SysSocketAddress peer;
      SysSocket link = SysAcceptSocket(listen_, &peer);
      if (link == SYS_NO_SOCKET) continue;
      std::string request;
      while (!stop_ && request.find("\r\n\r\n") == std::string::npos && SysWaitSocket(link, 0, 10000) == 1) {
        char buffer[256];
        int n = SysReceive(link, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, (size_t)n);
      }
      const std::string line = request.substr(0, request.find("\r\n"));
      {
        std::lock_guard<std::mutex> hold(lock_);
        requests_.push_back(line);
      }
      const Bytes reply = answer_(line);
      SendAll(link, reply);
      SysCloseSocket(link);
    }
  }

  std::function<Bytes(const std::string&)> answer_;
  SysSocket listen_ = SYS_NO_SOCKET;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::string> requests_;
};

Bytes Reply(size_t declared, const Bytes& body) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(declared) + "\r\n\r\n";
  Bytes b(head.begin(), head.end());
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes JpegLike(size_t size, uint8_t fill) {
  Bytes b(size, fill);
  b[0] = 0xFF, b[1] = 0xD8, b[2] = 0xFF;
  return b;
}

Bytes WithU32(Bytes b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
  return b;
}

int SlotsOf(scriptedguest::ScriptedGuest* guest) {
  const std::string status = guest->Status();
  // status <frame> <state> <connections> <own index> <slots> ...
  size_t at = 0;
  for (int word = 0; word < 5 && at != std::string::npos; ++word) at = status.find(' ', at + 1);
  return at == std::string::npos ? -1 : atoi(status.c_str() + at + 1);
}

// Bert drives the car's second built-in colours (CLUB); Carl his own colours
// from his colour file (CARLSKIN). Anna has neither skin: the server gives
// her CLUB and cuts CARLSKIN short. She keeps the one, has nothing of the
// other, shows both outcomes and races on.
TEST(SkinDownloadProcess, AGuestFetchesTheSkinsItLacksAsTheRaceStartsAndACutReplyLeavesNothing) {
  ASSERT_EQ(SysSocketStartup(), 0);
  {
    TempFolder root;
    const std::string hostFolder = root.path() + "/host";
    std::filesystem::create_directories(hostFolder);
    std::string error;
    ASSERT_EQ(WriteTestKit(hostFolder, &error), 1) << error;
    const std::string settings = "Log Messages 1\nOnline Name hostop\nOnline Pass letmein\nGame Admin AdminPw\n";
    WriteWholeFile(hostFolder + "/cfg.txt", std::vector<unsigned char>(settings.begin(), settings.end()));

    const Bytes club = JpegLike(3000, 0x42);
    PathSkinServer skins([&](const std::string& line) {
      if (line.find("/HTC/512/HTC_CLUB.JPG ") != std::string::npos) return Reply(club.size(), club);
      // Declares 4000 bytes, sends 100 and closes.
      return Reply(4000, JpegLike(100, 0x17));
    });

    FakeMaster hostLink;
    MasterDesk desk(hostLink);
    const int port = FreePort();
    ASSERT_GT(port, 0);
    const std::string statusFile = hostFolder + "/host" + std::to_string(port) + ".txt";
    ZvrProcess host(hostFolder,
                    {"/host=Test", "/dedicated=invisible", "/usemaster=yes", "/maxguests=6", "/ip=127.0.0.1",
                     "/port=" + std::to_string(port)},
                    {"ZVR_MASTER_ADDRESS=" + hostLink.address()});
    ASSERT_TRUE(hostLink.Accept(300000)) << host.Log() << host.Stderr();
    ASSERT_EQ(hostLink.Read(300000).size(), 76u) << host.Log();
    desk.Send({0, 0, 0, 0});
    ASSERT_TRUE(desk.Until([&] { return ReadTextFile(statusFile).find("status=online") != std::string::npos; }, 300000))
        << host.Log();

    std::vector<std::unique_ptr<scriptedguest::ScriptedGuest>> guests;
    auto all = [&] {
      std::string text;
      for (auto& g : guests) text += g->Transcript();
      return text + "---- host\n" + host.Log();
    };
    // A guest with its log-in, joined by the host's address: the host asks
    // the master server, which knows it by the user id given.
    auto join = [&](const std::string& name, const std::string& more, uint32_t userId, const std::string& password,
                    const std::function<void(const std::string&)>& prepare) -> scriptedguest::ScriptedGuest* {
      const std::string folder = root.path() + "/" + name;
      std::filesystem::create_directories(folder);
      std::error_code copied;
      std::filesystem::copy(hostFolder + "/data", folder + "/data", std::filesystem::copy_options::recursive, copied);
      if (copied) return nullptr;
      prepare(folder);
      scriptedguest::GuestSetup setup;
      setup.folder = folder;
      setup.name = name;
      setup.port = std::to_string(port);
      setup.seconds = 900;
      setup.password = password;
      setup.settings = "Online Name " + name + "\nOnline Pass secret\n" + more;
      guests.push_back(std::make_unique<scriptedguest::ScriptedGuest>(setup));
      scriptedguest::ScriptedGuest* g = guests.back().get();
      const Bytes asked = desk.Take("JRA", 36, STEP_MS);
      if (asked.size() != 36u) return nullptr;
      desk.Send(WithU32({asked[28], 0, 0, 0}, userId));
      if (!desk.Until([&] { return !g->WaitFor("joined ", 100).empty(); }, STEP_MS)) return nullptr;
      return g;
    };

    // Anna: the only one told where the skin server is; her kit's CLUB skin
    // is taken away.
    setenv("ZVR_SKIN_ADDRESS", skins.address().c_str(), 1);
    // Messages of finished downloads show in a race with the frame rate off.
    scriptedguest::ScriptedGuest* anna = join("Anna", "Show FPS 0\n", 1001, "AdminPw", [](const std::string& folder) {
      std::filesystem::remove(folder + "/data/skins/HTC_CLUB.jpg");
    });
    unsetenv("ZVR_SKIN_ADDRESS");
    ASSERT_NE(anna, nullptr) << all();
    scriptedguest::ScriptedGuest* bert = join("Bert", "Colours Index 1\n", 1002, "", [](const std::string&) {});
    ASSERT_NE(bert, nullptr) << all();
    scriptedguest::ScriptedGuest* carl =
        join("Carl", "Colours Index -1\nColours Name CARLSKIN\n", 1003, "", [](const std::string& folder) {
          CarColours own = {};
          memcpy(own.name, "CARLSKIN", 8);
          for (Colour& c : own.body) c = Colour{150, 20, 20, 0};
          for (Colour& c : own.wheels) c = Colour{30, 30, 30, 0};
          WriteCarColoursFile(&own, (folder + "/data/settings/HTC Hatch Compact_CARLSKIN.col").c_str());
        });
    ASSERT_NE(carl, nullptr) << all();

    for (auto* g : {anna, bert, carl}) g->Type("/join");
    for (auto* g : {anna, bert, carl})
      ASSERT_TRUE(desk.Until([&] { return SlotsOf(g) >= 3; }, STEP_MS)) << all();
    // The game state the setup screen shows (the status line's third word).
    auto stateOf = [](scriptedguest::ScriptedGuest* g) {
      const std::string status = g->Status();
      const size_t at = status.find(' ', 7);
      return at == std::string::npos ? std::string() : status.substr(at + 1, status.find(' ', at + 1) - at - 1);
    };
    const std::string setupState = stateOf(anna);
    ASSERT_FALSE(setupState.empty());
    for (auto* g : {anna, bert, carl}) g->Type("/ready");
    ASSERT_TRUE(desk.Until([&] { return !anna->WaitFor("racing ", 100).empty(); }, STEP_MS)) << all();

    // Both outcomes are shown, in whichever order the worker took them.
    auto shown = [&](const std::string& text) {
      anna->Drain(50);
      return !anna->Lines("msg ", text).empty();
    };
    EXPECT_TRUE(desk.Until([&] { return shown("Downloaded Skin : HTC_CLUB"); }, STEP_MS)) << all();
    EXPECT_TRUE(desk.Until([&] { return shown("SKIN : Socket closed - HTC_CARLSKIN"); }, STEP_MS)) << all();

    // The requests the worker sent, one for each skin.
    std::vector<std::string> requests = skins.Requests();
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(requests, (std::vector<std::string>{"GET /HTC/512/HTC_CARLSKIN.JPG HTTP/1.1",
                                                  "GET /HTC/512/HTC_CLUB.JPG HTTP/1.1"}));
    // The whole skin where downloads go; nothing of the cut one anywhere.
    const std::string annaData = root.path() + "/Anna/data";
    std::string got = ReadTextFile(annaData + "/skins_x/HTC_CLUB.jpg");
    EXPECT_EQ(Bytes(got.begin(), got.end()), club);
    for (auto& entry : std::filesystem::recursive_directory_iterator(annaData))
      EXPECT_EQ(entry.path().filename().string().find("CARLSKIN"), std::string::npos) << entry.path();
    // Everyone still races.
    EXPECT_NE(ReadTextFile(statusFile).find("guests=3"), std::string::npos) << all();
    EXPECT_NE(ReadTextFile(statusFile).find("status=ingame"), std::string::npos) << all();
    EXPECT_TRUE(anna->Lines("msg ", "Lost connection").empty()) << all();

    // The next race (Anna, the administrator, ends this one; all are ready
    // again) loads the cars again: Bert's car takes the downloaded skin, and
    // only the skin that never came is asked for again. Anna's machine then
    // runs on for five seconds of frames, time for the worker to have asked
    // for anything else it had queued.
    anna->Type("/end");
    for (auto* g : {anna, bert, carl})
      ASSERT_TRUE(desk.Until([&] { return !g->WaitFor("ended ", 100).empty(); }, STEP_MS)) << all();
    ASSERT_TRUE(desk.Until([&] { return ReadTextFile(statusFile).find("status=online") != std::string::npos; }, STEP_MS))
        << all();
    // Each back on the setup screen, where "/ready" is taken.
    for (auto* g : {anna, bert, carl})
      ASSERT_TRUE(desk.Until([&] { return stateOf(g) == setupState; }, STEP_MS)) << all();
    for (auto* g : {anna, bert, carl}) g->Type("/ready");
    ASSERT_TRUE(desk.Until([&] { return !anna->WaitFor("racing ", 100).empty(); }, STEP_MS)) << all();
    EXPECT_TRUE(desk.Until(
                    [&] {
                      anna->Drain(50);
                      return anna->Lines("msg ", "SKIN : Socket closed - HTC_CARLSKIN").size() >= 2;
                    },
                           STEP_MS))
        << all();
    auto frameOf = [&] { return atoi(anna->Status().c_str() + 7); };   // "status <frame> ..."
    const int frame = frameOf();
    ASSERT_GT(frame, 0) << anna->Status();
    EXPECT_TRUE(desk.Until([&] { return frameOf() > frame + 500; }, STEP_MS)) << all();
    requests = skins.Requests();
    EXPECT_EQ(requests.size(), 3u) << all();
    if (requests.size() >= 3) EXPECT_EQ(requests[2], "GET /HTC/512/HTC_CARLSKIN.JPG HTTP/1.1");

    for (auto* g : {anna, bert, carl}) EXPECT_EQ(g->Quit(), 0) << g->Transcript();
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(), 0) << host.Stderr();
  }
  SysSocketCleanup();
}

}  // namespace
