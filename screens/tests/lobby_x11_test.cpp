// Two programs and a master server of the test's own: zvr as a dedicated
// host listed with the master server, and a second zvr on the test's X server
// that opens the list of games through the menus with the mouse (xdotool),
// finds the host there and joins it with a click on its name.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/sockets.h"
#include "tools/testing/x11session.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// The master server's side: one listening socket, any number of links.
class MasterLinks {
 public:
  MasterLinks() {
    started_ = SysSocketStartup() == 0;
    listen_ = SysOpenTcpSocket();
    SysSocketAddress any = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0), bound{};
    SysBindSocket(listen_, &any);
    SysListenSocket(listen_, 8);
    SysLocalAddress(listen_, &bound);
    port_ = bound.port;
  }
  ~MasterLinks() {
    for (Link& l : links_) SysCloseSocket(l.socket);
    if (listen_ != SYS_NO_SOCKET) SysCloseSocket(listen_);
    if (started_) SysSocketCleanup();
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // The next link, -1 after the wait.
  int Accept(int timeoutMs) {
    if (SysWaitSocket(listen_, 0, timeoutMs) != 1) return -1;
    SysSocket s = SysAcceptSocket(listen_, nullptr);
    if (s == SYS_NO_SOCKET) return -1;
    links_.push_back({s, {}});
    return (int)links_.size() - 1;
  }
  // The link's next whole frame, empty after the wait or when it closed.
  Bytes Read(int link, int timeoutMs = 20000) {
    Link& l = links_[(size_t)link];
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (!l.stream.empty() && l.stream.size() >= 1u + l.stream[0]) {
        Bytes frame(l.stream.begin() + 1, l.stream.begin() + 1 + l.stream[0]);
        l.stream.erase(l.stream.begin(), l.stream.begin() + 1 + l.stream[0]);
        return frame;
      }
      int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0 || SysWaitSocket(l.socket, 0, left) != 1) return {};
      uint8_t buffer[1024];
      int n = SysReceive(l.socket, buffer, sizeof buffer);
      if (n <= 0) return {};
      l.stream.insert(l.stream.end(), buffer, buffer + n);
    }
  }
  // Frames until one of that length (the host also reports).
  Bytes ReadLength(int link, size_t length, int timeoutMs = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      Bytes f = Read(link, 1000);
      if (f.size() == length) return f;
    }
    return {};
  }
  bool Send(int link, const Bytes& frame) {
    Bytes out = {(uint8_t)frame.size()};
    out.insert(out.end(), frame.begin(), frame.end());
    return SysSend(links_[(size_t)link].socket, out.data(), (int)out.size()) == (int)out.size();
  }

 private:
  struct Link {
    SysSocket socket;
    Bytes stream;
  };
  bool started_ = false;
  SysSocket listen_ = SYS_NO_SOCKET;
  int port_ = 0;
  std::vector<Link> links_;
};

class LobbyOnX11 : public ZvrOnX11 {};

TEST_F(LobbyOnX11, AListedHostIsFoundInTheListAndJoinedWithAClick) {
  const std::string hostFolder = folder_.path() + "/host", guestFolder = folder_.path() + "/guest";
  ASSERT_TRUE(MakeProgramFolder(hostFolder, "Log Messages 1\n"));
  ASSERT_TRUE(MakeProgramFolder(guestFolder, "First Time 0\nPly Name Guest\nLog Messages 1\n"));
  const int port = FreePort();
  ASSERT_GT(port, 0);
  const std::string p = std::to_string(port);
  MasterLinks master;
  const std::string masterVariable = "ZVR_MASTER_ADDRESS=" + master.Address();

  // The host registers with the master server.
  ZvrProcess host(hostFolder, {"/host=ListTest", "/dedicated=invisible", "/usemaster=yes", "/ip=127.0.0.1", "/port=" + p},
                  {masterVariable});
  const int hostLink = master.Accept(60000);
  ASSERT_GE(hostLink, 0) << host.Log() << host.Stderr();
  Bytes registration = master.ReadLength(hostLink, 76);
  ASSERT_EQ(registration.size(), 76u);
  EXPECT_EQ(registration[6], 2);
  EXPECT_EQ(std::string((const char*)registration.data() + 8), "ListTest");
  ASSERT_TRUE(master.Send(hostLink, {0, 0, 0, 0}));  // accepted
  ASSERT_TRUE(WaitForText(hostFolder + "/host" + p + ".txt", "status=", 60)) << host.Log() << host.Stderr();

  // The guest: "Multiplayer", "Display list of games", the help page's OK.
  const std::string& d = DisplayName();
  ZvrProcess guest(guestFolder, {}, OnScreen({masterVariable}));
  ASSERT_TRUE(Started(guest));
  ASSERT_TRUE(PassIntro(guest));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ClickAt(d, 0.475f, 0.146f);    // "Multiplayer"
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ClickAt(d, 0.475f, -0.154f);   // "Display list of games"
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ClickAt(d, 0.875f, 0.915f);    // OK of the master server's help page

  // The list: one host, the real one, which the guest then asks directly.
  const int listLink = master.Accept(20000);
  ASSERT_GE(listLink, 0) << guest.Log() << guest.Stderr();
  Bytes request = master.Read(listLink);
  ASSERT_EQ(request.size(), 76u);
  EXPECT_EQ(request[6], 0);
  Bytes chunk(116, 0);
  chunk[0] = 1;
  const uint8_t loopback[4] = {127, 0, 0, 1};
  memcpy(chunk.data() + 20, loopback, 4);
  chunk[84] = (uint8_t)port;
  chunk[85] = (uint8_t)(port >> 8);
  ASSERT_TRUE(master.Send(listLink, chunk));
  EXPECT_TRUE(master.Read(listLink, 20000).empty());  // closed for the host check
  std::this_thread::sleep_for(std::chrono::seconds(3));

  // A click on the name, then OK on the join screen: the master server is
  // asked for the host by its name, announces the guest to the host, then
  // answers with the host's address.
  ClickAt(d, -0.7f, -0.552f);    // "ListTest" in the first row
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ClickAt(d, 0.875f, 0.915f);    // OK
  const int findLink = master.Accept(20000);
  ASSERT_GE(findLink, 0) << guest.Log() << guest.Stderr();
  Bytes find = master.Read(findLink);
  ASSERT_EQ(find.size(), 76u);
  EXPECT_EQ(find[6], 1);
  EXPECT_EQ(std::string((const char*)find.data() + 8), "ListTest");  // the name the host gave

  const uint32_t userId = 4242;
  Bytes announce(32, 0);
  strcpy((char*)announce.data(), "Guest");
  memcpy(announce.data() + 24, &userId, 4);
  announce[28] = 3;
  announce[30] = 5;
  ASSERT_TRUE(master.Send(hostLink, announce));
  Bytes answer = master.ReadLength(hostLink, 12);
  ASSERT_EQ(answer.size(), 12u) << host.Log();
  EXPECT_EQ(std::string((const char*)answer.data(), 3), "JOK");
  EXPECT_EQ(answer[8], 0);  // authorised

  Bytes found(20, 0);
  found[2] = (uint8_t)port;
  found[3] = (uint8_t)(port >> 8);
  memcpy(found.data() + 4, loopback, 4);
  memcpy(found.data() + 8, &userId, 4);
  found[12] = 3;
  found[14] = 5;
  ASSERT_TRUE(master.Send(findLink, found));
  // The host admits the guest the master server vouched for.
  EXPECT_TRUE(host.WaitForLog("Guest connected (Guest)", 30000)) << host.Log() << guest.Log() << guest.Stderr();

  guest.Signal(SIGTERM);
  EXPECT_EQ(guest.Wait(), 0) << guest.Stderr();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.Stderr();
}

}  // namespace
