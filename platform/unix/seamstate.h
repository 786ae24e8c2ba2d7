// State of the platform services that their fake backends (platform/fake,
// linked into tests only) set: the services consult it, the fakes change it.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/input.h"

// Clock: while on, the time is the fake one and sleeping moves it.
struct FakeClockState {
  std::atomic<bool> on{false};
  std::atomic<uint32_t> ms{0};
  std::atomic<uint64_t> fileTime{0};  // 0: the real time
  std::atomic<int> sleepCap{-1};       // the longest real sleep in ms, -1 none
};
extern FakeClockState FakeClock;

// Input: devices that tests set up and the effect calls made on them.
struct FakeDevice {
  FakeInputDevice shape;
  int32_t axes[16];
  uint8_t buttons[INPUT_BUTTONS];
  int32_t hats[INPUT_HATS];
  bool lost;
};
struct FakeInputState {
  bool on = false;
  std::vector<FakeDevice> devices;
  std::vector<FakeEffectCall> calls;
  bool Valid(int index) const { return index >= 0 && index < (int)devices.size(); }
};
extern FakeInputState FakeInput;

// Sound: the null device, whose position tests move.
struct NullSoundState {
  bool on = false;
  bool openFails = false;
  bool open = false;
  int64_t position = 0;
  const int16_t* ring = nullptr;  // the program's ring while open
  int frameCount = 0;
};
extern NullSoundState NullSound;

// Sockets: the start-up failure and the last error.
extern std::mutex SocketStartupMutex;
extern bool SocketStartupFails;
extern thread_local int SocketLastError;
// What SysEventSelect chose for a socket, and the test limit on its sends.
struct SocketEntry {
  int events = 0;
  bool listening = false;
  bool datagram = false;
  bool connecting = false;
  int sendLimit = -1;
};
extern std::mutex SocketEntriesMutex;
extern std::unordered_map<int, SocketEntry> SocketEntries;
extern std::atomic<int> SocketSendLimitsInUse;
// The receive calls counted on sockets whose peer has this port (0: none).
struct ReceiveCountState {
  std::atomic<int> peerPort{0};
  std::atomic<int> count{0};
};
extern ReceiveCountState ReceiveCount;

// The error box stays shut.
extern bool ErrorBoxSuppressed;

// SIGINT or SIGTERM arrived.
extern volatile sig_atomic_t QuitSignal;
