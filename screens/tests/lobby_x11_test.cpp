// Two programs and a master server of the test's own: zvr as a dedicated
// host listed with the master server, and a second zvr on the test's X server
// that opens the list of games through the menus with the mouse (xdotool),
// finds the host there and joins it with a click on its name. The list's row
// is read off the X server's screen and compared with the same row drawn by
// the list's own code in this process, at the same size, on a real OpenGL
// device.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/font.h"
#include "graphics/madetextures.h"
#include "net/hostlist.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "screens/lobby.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/interfacerig.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/pixelcheck.h"
#include "tools/testing/testutil.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/pages.h"

// After the program's headers: Xlib's macros take some of their names.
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
    links_.push_back({s, {}, false});
    return (int)links_.size() - 1;
  }
  // The link's next whole frame, empty after the wait or when it closed.
  Bytes Read(int link, int timeoutMs = 300000) {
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
      if (n <= 0) {
        l.closed = true;
        return {};
      }
      l.stream.insert(l.stream.end(), buffer, buffer + n);
    }
  }
  // Frames until one of that length (the host also reports).
  Bytes ReadLength(int link, size_t length, int timeoutMs = 300000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end && !Closed(link)) {
      Bytes f = Read(link, 1000);
      if (f.size() == length) return f;
    }
    return {};
  }
  // The other end closed the link.
  bool Closed(int link) const { return links_[(size_t)link].closed; }
  bool Send(int link, const Bytes& frame) {
    Bytes out = {(uint8_t)frame.size()};
    out.insert(out.end(), frame.begin(), frame.end());
    return SysSend(links_[(size_t)link].socket, out.data(), (int)out.size()) == (int)out.size();
  }

 private:
  struct Link {
    SysSocket socket;
    Bytes stream;
    bool closed = false;
  };
  bool started_ = false;
  SysSocket listen_ = SYS_NO_SOCKET;
  int port_ = 0;
  std::vector<Link> links_;
};

constexpr int WIDTH = 1024, HEIGHT = 768;
typedef std::vector<uint32_t> Picture;   // 0xRRGGBB, top row first

// The X server's whole screen; empty when it cannot be read.
Picture Screenshot(const std::string& displayName) {
  Picture shot;
  Display* display = XOpenDisplay(displayName.c_str());
  if (!display) return shot;
  if (XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, WIDTH, HEIGHT, AllPlanes, ZPixmap)) {
    shot.resize((size_t)WIDTH * HEIGHT);
    for (int y = 0; y < HEIGHT; ++y)
      for (int x = 0; x < WIDTH; ++x) shot[(size_t)y * WIDTH + x] = (uint32_t)XGetPixel(image, x, y) & 0xFFFFFFu;
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return shot;
}

// A Button's rectangle in pixels of the screen.
struct Cell {
  int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
};

Cell CellOf(const Button& b) {
  auto px = [](float x) { return (int)((x + 1.0f) * 0.5f * WIDTH); };
  auto py = [](float y) { return (int)((y + 1.0f) * 0.5f * HEIGHT); };
  Cell c{px(b.X1), py(b.Y1), px(b.X2), py(b.Y2)};
  if (c.x1 < 0) c.x1 = 0;
  if (c.y1 < 0) c.y1 = 0;
  if (c.x2 >= WIDTH) c.x2 = WIDTH - 1;
  if (c.y2 >= HEIGHT) c.y2 = HEIGHT - 1;
  return c;
}

// Pixels of the cell that differ by more than the tolerance in any channel.
int Differences(const Picture& a, const Picture& b, const Cell& c, int tolerance = 8) {
  if (a.empty() || b.empty()) return -1;
  int n = 0;
  for (int y = c.y1; y <= c.y2; ++y)
    for (int x = c.x1; x <= c.x2; ++x) {
      const uint32_t p = a[(size_t)y * WIDTH + x], q = b[(size_t)y * WIDTH + x];
      for (int k = 0; k < 24; k += 8)
        if (std::abs((int)((p >> k) & 255) - (int)((q >> k) & 255)) > tolerance) {
          ++n;
          break;
        }
    }
  return n;
}

// The guest's menu pictures are flat in this grey, and this process clears
// its frame with it, so the rows stand on the same ground in both.
constexpr unsigned char GROUND = 160;

// Pixels of the cell well apart from the ground: the text.
int Inked(const Picture& a, const Cell& c) {
  int n = 0;
  for (int y = c.y1; y <= c.y2; ++y)
    for (int x = c.x1; x <= c.x2; ++x) {
      const uint32_t p = a[(size_t)y * WIDTH + x];
      for (int k = 0; k < 24; k += 8)
        if (std::abs((int)((p >> k) & 255) - GROUND) > 40) {
          ++n;
          break;
        }
    }
  return n;
}

// The list of games drawn in this process by the list's own code, one host
// listed, at the guest's screen size, on the ground its menu pictures give.
// Each picture is one main-loop frame read back.
class ListPicture {
 public:
  ::testing::AssertionResult Open() {
    StartInterfaceTest();
    ::testing::AssertionResult font = LoadKitFont();
    if (!font) return font;
    // The kit's interface pictures give the boxes their frames, as the guest's do.
    std::string error;
    std::filesystem::create_directories("data/pic");
    if (WriteDefaultPictures("data/pic", &error) != 1) return ::testing::AssertionFailure() << error;
    // The menu pictures flat in the ground's grey, as the guest's: a text
    // takes a box or not by what lies behind it.
    const std::vector<unsigned char> ground((size_t)64 * 64 * 3, GROUND);
    for (const auto& entry : std::filesystem::directory_iterator("data/pic"))
      if (entry.path().filename().string().rfind("bkg_", 0) == 0 &&
          WriteJpeg(entry.path().string(), 64, 64, ground.data(), 95) != 1)
        return ::testing::AssertionFailure() << "cannot write " << entry.path();
    UseFreshRealGraphics();
    ::testing::AssertionResult device =
        OpenHiddenDevice(&window_, {.width = WIDTH, .height = HEIGHT, .renderSize = true});
    if (!device) return device;
    if (CreateSpecialTextures() != 1) return ::testing::AssertionFailure() << "no special textures";
    SetBackgroundPicture("multi");
    if (!MenuPicture) return ::testing::AssertionFailure() << "no menu picture";
    return ::testing::AssertionSuccess();
  }
  ~ListPicture() {
    if (CurrentLobby) {
      CurrentLobby->closeRequest = 1;
      LobbyFrame(CurrentLobby);
    }
    RootPage = nullptr;
    FrameHook = nullptr;
    ClearHostList();
    if (window_) CloseHiddenDevice(window_);
    FreeFont();
    SysUseFakeClock(false);
  }
  // The screen with the host listed so; the Buttons of that frame stay in
  // ButtonList.
  Picture Draw(const HostListEntry& host) {
    ClearHostList();
    MakeHostList(1);
    InsertHostByPing(host);
    if (!CurrentLobby) OpenLobbyScreen(nullptr);
    ground_.Init(nullptr, GroundStep, Page::DefaultKey, nullptr, 1);
    RootPage = &ground_;
    ResetMessageLines();
    frame_.assign((size_t)WIDTH * HEIGHT, 0);
    FrameHookArgument = this;
    FrameHook = [](void* self) {
      Picture& f = ((ListPicture*)self)->frame_;
      EngineDevice->ReadPixels(0, 0, WIDTH, HEIGHT, f.data());
      for (uint32_t& p : f) p &= 0xFFFFFFu;
    };
    RunMainLoopFrame();
    FrameHook = nullptr;
    RootPage = nullptr;
    return frame_;
  }

 private:
  // The ground, then the list's own frame.
  static Page* GroundStep(Page* page) {
    RenderEngine::Clear(0xFF000000u | GROUND << 16 | GROUND << 8 | GROUND, 1, 1);
    if (CurrentLobby) LobbyFrame(CurrentLobby);
    return page;
  }
  Page ground_;
  void* window_ = nullptr;
  Picture frame_;
};

// The Button of this frame with that text, null when none.
const Button* ButtonWithText(const std::string& text) {
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    if ((b.Type == BT_LABEL || b.Type == BT_TEXT) && b.Text.pointer && text == b.Text.Text()) return &b;
  }
  return nullptr;
}

class LobbyOnX11 : public ZvrOnX11 {};

TEST_F(LobbyOnX11, AListedHostIsFoundInTheListAndJoinedWithAClick) {
  XdoPauseMs = 0;   // each step below waits for what it leads to
  const std::string hostFolder = folder_.path() + "/host", guestFolder = folder_.path() + "/guest";
  ASSERT_TRUE(MakeProgramFolder(hostFolder, "Log Messages 1\n"));
  ASSERT_TRUE(MakeProgramFolder(guestFolder, "First Time 0\nPly Name Guest\nLog Messages 1\n"));
  // The guest's menu pictures flat, so the list's rows stand on the ground.
  const std::vector<unsigned char> ground((size_t)64 * 64 * 3, GROUND);
  for (const auto& entry : std::filesystem::directory_iterator(guestFolder + "/data/pic"))
    if (entry.path().filename().string().rfind("bkg_", 0) == 0) {
      ASSERT_EQ(WriteJpeg(entry.path().string(), 64, 64, ground.data(), 95), 1) << entry.path();
    }
  // The row as the list's code draws it: the host's name, its track's
  // display name and its players of six; the ping, not known beforehand,
  // is drawn for each value in turn until one matches the guest's screen.
  ListPicture list;
  ASSERT_TRUE(list.Open());
  HostListEntry row{};
  strcpy(row.name, "ListTest");
  strcpy(row.version, "P5");
  strcpy(row.track, "Ashgrove 1");
  row.maximum = 6;
  row.state = HQ_ANSWERED;
  const Picture expected = list.Draw(row);
  Cell cells[3];
  const char* cellTexts[3] = {"ListTest", "Ashgrove 1", "0/6"};
  for (int k = 0; k < 3; ++k) {
    const Button* b = ButtonWithText(cellTexts[k]);
    ASSERT_NE(b, nullptr) << cellTexts[k];
    cells[k] = CellOf(*b);
    EXPECT_GT(Inked(expected, cells[k]), 20) << cellTexts[k];
  }
  const Button* pingButton = ButtonWithText("0 ms");
  ASSERT_NE(pingButton, nullptr);
  const Cell pingCell = CellOf(*pingButton);
  EXPECT_GT(Inked(expected, pingCell), 20);
  // The ping the cell shows: 0, 1, ... ms drawn in turn; -1 when none matches.
  auto pingShown = [&](const Picture& shot) {
    for (int ms = 0; ms < 1000; ++ms) {
      row.ping = (uint16_t)ms;
      if (Differences(shot, list.Draw(row), pingCell) == 0) return ms;
    }
    return -1;
  };
  const int port = FreePort();
  ASSERT_GT(port, 0);
  const std::string p = std::to_string(port);
  MasterLinks master;
  const std::string masterVariable = "ZVR_MASTER_ADDRESS=" + master.Address();

  // The host registers with the master server.
  ZvrProcess host(hostFolder,
                  {"/host=ListTest", "/dedicated=invisible", "/usemaster=yes", "/ip=127.0.0.1", "/port=" + p,
                   "/maxguests=6"},
                  {masterVariable});
  int hostLink = master.Accept(300000);
  ASSERT_GE(hostLink, 0) << host.Log() << host.Stderr();
  Bytes registration = master.ReadLength(hostLink, 76);
  ASSERT_EQ(registration.size(), 76u);
  EXPECT_EQ(registration[6], 2);
  EXPECT_EQ(std::string((const char*)registration.data() + 8), "ListTest");
  ASSERT_TRUE(master.Send(hostLink, {0, 0, 0, 0}));  // accepted
  ASSERT_TRUE(WaitForText(hostFolder + "/host" + p + ".txt", "status=", 300)) << host.Log() << host.Stderr();

  // The next link of the guest and its first frame. A host whose link
  // lapsed while the guest made its way (a busy machine's guest is slow)
  // registers again: its new link is the host's from then on.
  auto guestLink = [&](Bytes* first) {
    for (int links = 0; links < 4; ++links) {
      const int link = master.Accept(300000);
      if (link < 0) return -1;
      *first = master.Read(link);
      if (first->size() != 76u || (*first)[6] != 2) return link;
      hostLink = link;
      master.Send(hostLink, {0, 0, 0, 0});  // accepted
    }
    return -1;
  };

  // The guest: "Multiplayer", "Display list of games", the help page's OK.
  const std::string& d = DisplayName();
  ZvrProcess guest(guestFolder, {}, OnScreen({masterVariable}));
  ASSERT_TRUE(Started(guest));
  ASSERT_TRUE(PassIntro(guest));
  ASSERT_TRUE(ClickChangingScreen(0.475f, 0.146f)) << "no multiplayer menu";        // "Multiplayer"
  ASSERT_TRUE(ClickChangingScreen(0.475f, -0.154f)) << "no master server help";   // "Display list of games"
  ASSERT_TRUE(WaitForSteadyScreen(d));
  ClickAt(d, 0.875f, 0.915f);    // OK of the master server's help page

  // The list: one host, the real one, which the guest then asks directly.
  Bytes request;
  const int listLink = guestLink(&request);
  ASSERT_GE(listLink, 0) << guest.Log() << guest.Stderr();
  ASSERT_EQ(request.size(), 76u);
  EXPECT_EQ(request[6], 0);
  Bytes chunk(116, 0);
  chunk[0] = 1;
  const uint8_t loopback[4] = {127, 0, 0, 1};
  memcpy(chunk.data() + 20, loopback, 4);
  chunk[84] = (uint8_t)port;
  chunk[85] = (uint8_t)(port >> 8);
  ASSERT_TRUE(master.Send(listLink, chunk));
  EXPECT_TRUE(master.Read(listLink, 300000).empty());  // closed for the host check

  // The first row on the guest's screen: the host's name, track and players
  // as the list draws them, and a ping.
  Picture shot;
  WaitUntil(
      [&] {
        shot = Screenshot(d);
        bool rowShown = !shot.empty();
        for (const Cell& c : cells) rowShown = rowShown && Differences(shot, expected, c) == 0;
        return rowShown;
      },
      300);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Differences(shot, expected, cells[k]), 0) << cellTexts[k];
  const int ping = pingShown(shot);
  EXPECT_GE(ping, 0) << "no ping of 0-999 ms matches the ping cell";
  if (::testing::Test::HasFailure()) {
    const std::string kept = std::string(ZVR_BINARY_DIR) + "/Testing/Temporary/lobby_x11_";
    WritePpm(kept + "guest.ppm", shot, WIDTH, HEIGHT);
    WritePpm(kept + "expected.ppm", expected, WIDTH, HEIGHT);
    ADD_FAILURE() << "the screens are in " << kept << "*.ppm" << guest.Log();
  }

  // A click on the name, then OK on the join screen: the master server is
  // asked for the host by its name, announces the guest to the host, then
  // answers with the host's address.
  // The list draws the ping again as answers come: the click waits for
  // nothing but what it opens.
  const Picture listShot = Screenshot(d);
  ClickAt(d, -0.7f, -0.552f);    // "ListTest" in the first row
  ASSERT_TRUE(WaitUntil([&] { return Differences(Screenshot(d), listShot, cells[0]) > 0; }, 300)) << "no join screen";
  ASSERT_TRUE(WaitForSteadyScreen(d));
  ClickAt(d, 0.875f, 0.915f);    // OK
  Bytes find;
  const int findLink = guestLink(&find);
  ASSERT_GE(findLink, 0) << guest.Log() << guest.Stderr();
  ASSERT_EQ(find.size(), 76u);
  EXPECT_EQ(find[6], 1);
  EXPECT_EQ(std::string((const char*)find.data() + 8), "ListTest");  // the name the host gave

  const uint32_t userId = 4242;
  Bytes announce(32, 0);
  strcpy((char*)announce.data(), "Guest");
  memcpy(announce.data() + 24, &userId, 4);
  announce[28] = 3;
  announce[30] = 5;
  // A host whose link lapsed while the guest made its way (the fake master
  // answers no keep-alive) has it announced again on its new link.
  Bytes answer;
  for (int links = 0; links < 4 && answer.empty(); ++links) {
    ASSERT_TRUE(master.Send(hostLink, announce) || master.Closed(hostLink));
    answer = master.ReadLength(hostLink, 12);
    if (!answer.empty() || !master.Closed(hostLink)) break;
    hostLink = master.Accept(300000);
    ASSERT_GE(hostLink, 0) << host.Log() << host.Stderr();
    const Bytes registration = master.Read(hostLink);
    ASSERT_EQ(registration.size(), 76u);
    ASSERT_EQ(registration[6], 2);
    master.Send(hostLink, {0, 0, 0, 0});  // accepted
  }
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
  const std::string statusFile = hostFolder + "/host" + p + ".txt";
  EXPECT_TRUE(WaitForText(statusFile, "guests=1\n", 300)) << ReadTextFile(statusFile) << host.Log() << guest.Log()
                                                          << guest.Stderr();

  guest.Signal(SIGTERM);
  EXPECT_EQ(guest.Wait(), 0) << guest.Stderr();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.Stderr();
}

}  // namespace
