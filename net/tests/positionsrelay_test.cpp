// Position records between three machines, each a process of its own: a
// host and two guests over loopback. The guests say their UDP hello, every
// machine sends its cars' records as its race would, the host relays them;
// the second guest switches to TCP halfway, and the first then sends
// forged, stale and misshapen records. Each machine logs the records its
// cars took; the parent reads the logs.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "net/admission.h"
#include "net/positions.h"
#include "net/tests/dispatchtest.h"
#include "net/tests/nettest.h"
#include "race/pospacket.h"

namespace {

using DispatchTest::PlayerId;
typedef std::vector<uint8_t> Bytes;

const int RUN_MS = 4000;
const int TCP_SWITCH_MS = 1500;
const int FORGERY_MS = 2500;

// Marks in the spare byte 3 of the records the machines forge.
enum Mark : uint8_t {
  STALE_ON_HOST = 0xB1,      // 51 steps old when sent to the host
  MISSHAPEN = 0xB2,          // in a datagram of 100 bytes
  OTHERS_DRIVER = 0xB3,      // names a driver of another connection
  AHEAD = 0xA1,              // stamped 20 steps ahead of the clock
  STALE_ON_GUEST = 0xC1,     // 101 steps old when sent to a guest
  FRESH_ON_GUEST = 0xC2,     // 90 steps old
};

uint32_t MonotonicMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

void WriteLine(int fd, const std::string& line) {
  std::string text = line + "\n";
  ssize_t ignored = write(fd, text.data(), text.size());
  (void)ignored;
}

std::string ReadLine(int fd, int timeoutMs) {
  std::string line;
  uint32_t end = MonotonicMs() + (uint32_t)timeoutMs;
  char c;
  while ((int32_t)(end - MonotonicMs()) > 0) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    if (read(fd, &c, 1) != 1) return "";
    if (c == '\n') return line;
    line += c;
  }
  return "";
}

Bytes Forged(int playerId, int age, uint8_t mark) {
  Bytes r(68, 0);
  const uint16_t stamp = (uint16_t)(MultiplayerTime - age);
  r[0] = (uint8_t)stamp;
  r[1] = (uint8_t)(stamp >> 8);
  r[2] = (uint8_t)playerId;
  r[3] = mark;
  return r;
}

std::vector<std::string>* Log = nullptr;
uint32_t Epoch = 0;

// Frames of the TCP links: type-3 frames are noted, then every frame goes
// where the program sends it.
void Frame(int index, int length, const uint8_t* frame) {
  if (length > 0 && frame[0] == FT_POSITIONS) Log->push_back("T " + std::to_string(MonotonicMs() - Epoch));
  FrameReceived(index, length, frame);
}

[[noreturn]] void RunMachine(int role, int in, int out) {
  std::vector<std::string> log;
  Log = &log;
  alarm(300);   // a hang guard: each wait below ends at its event
  if (role == 0) {
    int port = StartTestHost();
    if (!port) _exit(3);
    WriteLine(out, "port " + std::to_string(port));
    for (int c = 1; c <= 2; ++c) {
      if (!PollUntil([] { return JoinerCount > 0; }, IgnoreFrame, IgnoreFrame) || !TestAdmitJoiner(0, c)) _exit(4);
      if (!TestAwaitPeerHello(c - 1, 120000)) _exit(5);
      WriteLine(out, "hello " + std::to_string(c));
    }
  } else {
    std::string line = ReadLine(in, 180000);
    if (line.rfind("port ", 0) != 0) _exit(6);
    const std::string port = line.substr(5);
    if (!Init(0, nullptr)) _exit(7);
    SysSocket s = ConnectTestClient(atoi(port.c_str()));
    if (s == SYS_NO_SOCKET || !TestAddPeer(s, 0) || !UDPConnect("127.0.0.1", port.c_str())) _exit(8);
    const uint8_t hello[4] = {'Z', 'V', 'R', 0};
    const auto helloEnd = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!UdpHelloAnswered && std::chrono::steady_clock::now() < helloEnd) {
      SendUdpToHost(hello, 4);
      SysSleep(10);
      PollUdpPositions();
    }
    if (!UdpHelloAnswered) _exit(9);
  }
  DispatchTest::StartSession(role, GAME_RACING, true);
  // The second driver of the host and of the first guest sends nothing of
  // its own: only the records forged for it arrive.
  if (role <= 1) {
    DriverSlot& quiet = CurrentRaceSession->slots[2 * role + 1];
    delete quiet.car;
    quiet.car = nullptr;
  }
  WriteLine(out, "ready");
  std::string go = ReadLine(in, 180000);
  if (go.rfind("go ", 0) != 0) _exit(10);
  Epoch = (uint32_t)strtoul(go.c_str() + 3, nullptr, 10);

  RaceSession* session = CurrentRaceSession;
  PacketsPerSecond = 6;
  bool switched = false;
  int forged = 0;
  int32_t lastStep = MultiplayerTime;
  for (;;) {
    const uint32_t now = MonotonicMs() - Epoch;
    if (now >= (uint32_t)RUN_MS) break;
    TotalTimeMs = now;
    MultiplayerTime = 1000 + (int32_t)(now / 10);
    session->stepClock = (uint32_t)MultiplayerTime;
    // The drivers keep steering: each step lowers their cars' send budgets.
    for (; lastStep < MultiplayerTime; ++lastStep)
      for (int i = 0; i < session->slotCount; ++i) {
        Car* car = session->slots[i].car;
        if (!car || car->remote) continue;
        car->controls[CONTROL_STEER] = (uint16_t)(24768 + (lastStep * 1500) % 16000);
        car->UpdateControlBudget();
      }
    TransportPoll(Frame, IgnoreFrame);
    PollUdpPositions();
    SendPositionPackets(session);
    for (int i = 0; i < session->slotCount; ++i) {
      DriverSlot& slot = session->slots[i];
      if (!slot.newPosition) continue;
      slot.newPosition = 0;
      char entry[48];
      snprintf(entry, sizeof entry, "R %d %d %u", slot.lastPosPacket[2], slot.lastPosPacket[3], now);
      log.push_back(entry);
    }
    if (role == 2 && !switched && now >= (uint32_t)TCP_SWITCH_MS) {
      RequestTcpPositions();
      switched = true;
    }
    // The forgeries go 100 ms apart, so that each is logged on its own.
    if (forged < 4 && now >= (uint32_t)(FORGERY_MS + 100 * forged)) {
      if (role == 1) {
        Bytes misshapen = Forged(PlayerId(1, 1), 0, MISSHAPEN);
        misshapen.resize(100);
        const Bytes datagrams[4] = {Forged(PlayerId(1, 1), 51, STALE_ON_HOST), misshapen,
                                    Forged(PlayerId(2, 0), 0, OTHERS_DRIVER), Forged(PlayerId(1, 1), -20, AHEAD)};
        const Bytes& d = datagrams[forged];
        SendUdpToHost(d.data(), (int)d.size());
      } else if (role == 0 && forged < 2) {
        const Bytes records[2] = {Forged(PlayerId(0, 1), 101, STALE_ON_GUEST), Forged(PlayerId(0, 1), 90, FRESH_ON_GUEST)};
        SendUdpToConnection(0, records[forged].data(), 68);
      }
      ++forged;
    }
    SysSleep(1);
  }
  std::ofstream file(std::to_string(role) + ".log");
  for (const std::string& line : log) file << line << "\n";
  file.close();
  ShutdownNetwork();
  _exit(0);
}

struct Taken {
  int id, mark;
  unsigned ms;
};

struct MachineLog {
  std::vector<Taken> records;
  std::vector<unsigned> tcpFrames;
  int From(int connection) const {
    int n = 0;
    for (const Taken& t : records) n += t.id == PlayerId(connection, 0) || t.id == PlayerId(connection, 1);
    return n;
  }
  bool Has(int mark) const {
    for (const Taken& t : records)
      if (t.mark == mark) return true;
    return false;
  }
};

MachineLog ReadLog(int role) {
  MachineLog log;
  std::ifstream file(std::to_string(role) + ".log");
  std::string line;
  while (std::getline(file, line)) {
    Taken t = {};
    unsigned ms = 0;
    if (sscanf(line.c_str(), "R %d %d %u", &t.id, &t.mark, &t.ms) == 3) log.records.push_back(t);
    else if (sscanf(line.c_str(), "T %u", &ms) == 1) log.tcpFrames.push_back(ms);
  }
  return log;
}

TEST(PositionsRelay, ThreeMachinesSeeEachOthersCarsThroughTheHost) {
  TempFolder folder;
  signal(SIGPIPE, SIG_IGN);
  int toChild[3][2], fromChild[3][2];
  pid_t pids[3];
  for (int m = 0; m < 3; ++m) {
    ASSERT_EQ(pipe(toChild[m]), 0);
    ASSERT_EQ(pipe(fromChild[m]), 0);
  }
  for (int m = 0; m < 3; ++m) {
    pids[m] = fork();
    ASSERT_GE(pids[m], 0);
    if (pids[m] == 0) RunMachine(m, toChild[m][0], fromChild[m][1]);
  }
  std::string port = ReadLine(fromChild[0][0], 180000);
  EXPECT_EQ(port.rfind("port ", 0), 0u) << port;
  WriteLine(toChild[1][1], port);
  EXPECT_EQ(ReadLine(fromChild[0][0], 180000), "hello 1");
  WriteLine(toChild[2][1], port);
  EXPECT_EQ(ReadLine(fromChild[0][0], 180000), "hello 2");
  for (int m = 0; m < 3; ++m) EXPECT_EQ(ReadLine(fromChild[m][0], 180000), "ready") << m;
  const std::string go = "go " + std::to_string(MonotonicMs());
  for (int m = 0; m < 3; ++m) WriteLine(toChild[m][1], go);
  for (int m = 0; m < 3; ++m) {
    int status = -1;
    waitpid(pids[m], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "machine " << m << " status " << status;
    for (int k = 0; k < 2; ++k) {
      close(toChild[m][k]);
      close(fromChild[m][k]);
    }
  }

  MachineLog host = ReadLog(0), first = ReadLog(1), second = ReadLog(2);
  // Every machine takes the others' cars, never its own.
  EXPECT_GT(host.From(1), 10);
  EXPECT_GT(host.From(2), 10);
  EXPECT_EQ(host.From(0), 0);
  EXPECT_GT(first.From(0), 10);
  EXPECT_GT(first.From(2), 10);
  EXPECT_EQ(first.From(1), 0);
  EXPECT_GT(second.From(0), 10);
  EXPECT_GT(second.From(1), 10);
  EXPECT_EQ(second.From(2), 0);
  // The second guest asked for TCP: the records came as type-3 frames from
  // then on, and kept coming.
  ASSERT_FALSE(second.tcpFrames.empty());
  EXPECT_GE(second.tcpFrames.front(), (unsigned)TCP_SWITCH_MS);
  EXPECT_GT(second.tcpFrames.size(), 10u);
  int lateFromFirst = 0;
  for (const Taken& t : second.records) lateFromFirst += t.ms > FORGERY_MS + 500 && t.id == PlayerId(1, 0);
  EXPECT_GT(lateFromFirst, 3);
  EXPECT_TRUE(first.tcpFrames.empty());
  // Stale, misshapen and forged records are not taken anywhere; a record
  // from ahead of the clock is taken over UDP, not over TCP.
  for (const MachineLog* log : {&host, &first, &second}) {
    EXPECT_FALSE(log->Has(STALE_ON_HOST));
    EXPECT_FALSE(log->Has(MISSHAPEN));
    EXPECT_FALSE(log->Has(OTHERS_DRIVER));
  }
  EXPECT_TRUE(host.Has(AHEAD));
  EXPECT_FALSE(second.Has(AHEAD));
  EXPECT_FALSE(first.Has(STALE_ON_GUEST));
  EXPECT_TRUE(first.Has(FRESH_ON_GUEST));
}

}  // namespace
