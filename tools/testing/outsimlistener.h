// A socket of the test's own on the loopback for the OutSim records the
// program under test sends: the viewed car's race clock and velocity, read
// as each record comes, so that a test waits for what the car does in the
// race's own time, however fast or slow the machine runs the program.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include <chrono>

#include "platform/sockets.h"

// What the tests read of a record: the race clock (ms), the heading
// (radians), the velocity and the place (16.16 fixed-point metres).
struct OutSimRecord {
  unsigned ms = 0;
  float heading = 0.0f;
  float velocity[3] = {};
  int32_t position[3] = {};
  float Speed() const {
    return std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
  }
};

class OutSimListener {
 public:
  OutSimListener() {
    started_ = SysSocketStartup() == 0;
    if (!started_) return;
    socket_ = SysOpenUdpSocket();
    SysSocketAddress local = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0), bound{};
    if (socket_ == SYS_NO_SOCKET || SysBindSocket(socket_, &local) != 0 || SysLocalAddress(socket_, &bound) != 0) return;
    port_ = bound.port;
  }
  ~OutSimListener() {
    if (socket_ != SYS_NO_SOCKET) SysCloseSocket(socket_);
    if (started_) SysSocketCleanup();
  }
  OutSimListener(const OutSimListener&) = delete;
  OutSimListener& operator=(const OutSimListener&) = delete;

  bool Ok() const { return port_ > 0; }
  int Port() const { return port_; }
  // The cfg.txt lines that send the records here ("OutSim Mode " 1: in the
  // driver's views; 3: in every view and in replays too).
  std::string Settings(int mode) const {
    return "OutSim Mode " + std::to_string(mode) + "\r\nOutSim IP 127.0.0.1\r\nOutSim Port " + std::to_string(port_) +
           "\r\n";
  }

  // The latest record waiting, if any (the ones before it are read and
  // dropped).
  bool Latest(OutSimRecord* out) {
    OutSimRecord r;
    bool any = false;
    while (Next(&r, 0)) {
      *out = r;
      any = true;
    }
    return any;
  }
  // Waits until a record's race clock (ms) and speed (m/s) pass the test,
  // looking at each record as it comes (a busy machine's late look would
  // let the car run on).
  bool WaitForRecord(const std::function<bool(unsigned, float)>& passes, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    OutSimRecord r;
    while (std::chrono::steady_clock::now() < end)
      if (Next(&r, 20) && passes(r.ms, r.Speed())) return true;
    return false;
  }
  // Reads records into r until one passes the test (true) or the time
  // runs out.
  bool WaitFor(OutSimRecord* r, const std::function<bool(const OutSimRecord&)>& passes, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end)
      if (Next(r, 50) && passes(*r)) return true;
    return false;
  }

  // The next record within the wait; false when none came.
  bool Next(OutSimRecord* r, int waitMs) {
    if (socket_ == SYS_NO_SOCKET || SysWaitSocket(socket_, 0, waitMs) != 1) return false;
    uint8_t bytes[256];
    const int n = SysReceive(socket_, bytes, sizeof bytes);
    if (n < 64) return false;
    memcpy(&r->ms, bytes, 4);
    memcpy(&r->heading, bytes + 16, 4);
    memcpy(r->velocity, bytes + 40, 12);
    memcpy(r->position, bytes + 52, 12);
    return true;
  }

 private:
  bool started_ = false;
  SysSocket socket_ = SYS_NO_SOCKET;
  int port_ = 0;
};
