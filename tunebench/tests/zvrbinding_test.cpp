// Tunebench against ZVR itself: a dedicated host under an X server of the
// test's own, found by its window title, its class table written through the
// binding and read back from outside by other means (nm for the symbol,
// /proc/PID/maps for where the program was placed, /proc/PID/mem).
//
// Another program's window of the same title is opened first, so the binding
// must try every window with the title.
//
// It waits for what ZVR must give: the class table's symbol and an X11
// window titled "Vorax". Where the program has neither yet, it skips and
// says which is missing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tools/testing/testutil.h"
#include "tools/testing/xserver.h"
#include "tools/testing/zvrprocess.h"
#include "tunebench/elfsymbols.h"
#include "tunebench/platform/simprocess.h"
#include "tunebench/simbinding.h"

// Last: Xlib's macros (None, Status, Bool) would clash with the test framework's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {


std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

bool HasClassTableSymbol(const std::string& program) {
  int fd = open(program.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const char* names[1] = {"CarClassTable"};
  ElfImage image;
  ElfSymbol symbol;
  std::string error;
  bool found = ReadElfImage(fd, names, 1, &image, &symbol, &error) && symbol.found;
  close(fd);
  return found;
}

// The independent reader: the symbol's address from nm, the load base from
// the first mapping of the program's file, the bytes from /proc/PID/mem.
bool ReadFromOutside(int pid, const std::string& program, uint64_t offset, void* out, size_t size) {
  std::istringstream symbols(Output("nm --defined-only '" + program + "'"));
  std::string line;
  uint64_t value = 0;
  bool found = false;
  while (std::getline(symbols, line))
    if (line.size() > 14 && line.compare(line.size() - 14, 14, " CarClassTable") == 0) {
      value = std::stoull(line.substr(0, line.find(' ')), nullptr, 16);
      found = true;
    }
  if (!found) return false;
  std::string real = std::filesystem::canonical(program).string();
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  uint64_t base = 0;
  while (std::getline(maps, line)) {
    if (line.size() < real.size() || line.compare(line.size() - real.size(), real.size(), real) != 0) continue;
    std::istringstream fields(line);
    std::string range, perms, fileOffset;
    fields >> range >> perms >> fileOffset;
    if (std::stoull(fileOffset, nullptr, 16) != 0) continue;
    base = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    break;
  }
  if (!base) return false;
  int mem = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
  if (mem < 0) return false;
  bool ok = pread(mem, out, size, (off_t)(base + value + offset)) == (ssize_t)size;
  close(mem);
  return ok;
}

// A window titled as ZVR's, owned by this test program (no ZVR), made before
// ZVR's own so that it comes first.
class DecoyWindow {
 public:
  explicit DecoyWindow(const std::string& display) {
    display_ = XOpenDisplay(display.c_str());
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 32, 32, 0, 0, 0);
    XStoreName(display_, window_, "Vorax");
    long pid = getpid();
    Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
    XChangeProperty(display_, window_, pidAtom, XA_CARDINAL, 32, PropModeReplace, (unsigned char*)&pid, 1);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~DecoyWindow() {
    if (display_) XCloseDisplay(display_);
  }
  bool Open() const { return display_ != nullptr; }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
};

TEST(ZvrEndToEnd, TunebenchFindsARunningZvrAndEditsItsClassTable) {
  const std::string program = std::string(ZVR_BINARY_DIR) + "/zvr";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "no zvr built at " << program;
  if (!HasClassTableSymbol(program))
    GTEST_SKIP() << "zvr has no CarClassTable symbol yet: the class table comes with the car-data work";
  if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  auto server = XServer::Start("640x480x24");
  XServer& x = *server;
  if (x.Display().empty()) GTEST_SKIP() << "Xvfb could not be started";

  DecoyWindow decoy(x.Display());
  ASSERT_TRUE(decoy.Open());

  TempFolder folder;
  ASSERT_EQ(system(("'" + std::string(ZVR_BINARY_DIR) + "/zvr-datakit' '" + folder.path() + "'").c_str()), 0);
  std::ofstream(folder.path() + "/cfg.txt") << "Version 0.5P5\nSelected Car FZN\n";
  ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=nogfx"},
                 {"DISPLAY=" + x.Display(), "SDL_VIDEODRIVER=x11"});

  setenv("DISPLAY", x.Display().c_str(), 1);
  SysSetWindowProcessForTests(-1);
  ResetSimBinding();
  std::vector<int> pids;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (SysFindWindowProcesses(SimWindowTitle, &pids) != SYSWIN_FOUND || pids.size() < 2) {
    if (!zvr.Running())
      GTEST_SKIP() << "zvr ended without an X11 window titled Vorax (the window comes with the main-window "
                      "work):\n"
                   << zvr.Log() << zvr.Stderr();
    if (std::chrono::steady_clock::now() > end) GTEST_SKIP() << "zvr opened no X11 window titled Vorax in 30 s";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(pids.size(), 2u);
  EXPECT_EQ(pids[0], (int)getpid());  // the decoy comes first
  const int pid = pids[1];
  EXPECT_EQ(std::filesystem::canonical("/proc/" + std::to_string(pid) + "/exe"),
            std::filesystem::canonical(program));

  bool running = false, car = false;
  // ZVR fills its table during start-up; the window may come first.
  for (int i = 0; i < 100; ++i) {
    ProbeSimulatorState(&running, &car);
    if (LastSimStatus() != SIM_TABLE_EMPTY) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(running);
  ASSERT_EQ(LastSimStatus(), SIM_OK) << SimStatusText(LastSimStatus());
  EXPECT_TRUE(car);
  int number = 0, classNumber = -1;
  std::string code, name;
  ReadCurrentCarCode(&number, &classNumber, &code, &name);
  EXPECT_EQ(code, "FZN");
  EXPECT_EQ(number, 15);
  EXPECT_EQ(classNumber, 4);

  const uint32_t power = 4 * 64 + 40;
  ASSERT_EQ(WriteSimValue({SIM_CLASS_TABLE, power}, 0.375, 4), 1) << SimStatusText(LastSimStatus());
  float seen = 0;
  ASSERT_TRUE(ReadFromOutside(pid, program, power, &seen, 4));
  EXPECT_EQ(seen, 0.375f);
  SysSetWindowProcessForTests(0);
}

}  // namespace
