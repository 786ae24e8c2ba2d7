// Helpers of the network tests: a host on 127.0.0.1 with a free port, raw
// client sockets, frames written and read the way a guest would, and the
// message lines the transport shows. Every wait is bounded.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/config.h"
#include "net/framing.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "core/messages.h"
#include "tools/testing/peerseam.h"
#include "tools/testing/testutil.h"

struct ReceivedFrame {
  int index;
  std::vector<uint8_t> bytes;
};

// Frames the transport handed out, in order.
inline std::vector<ReceivedFrame>& Received() {
  static std::vector<ReceivedFrame> frames;
  return frames;
}

inline void CollectFrame(int index, int length, const uint8_t* frame) {
  Received().push_back({index, std::vector<uint8_t>(frame, frame + length)});
}

inline void IgnoreFrame(int, int, const uint8_t*) {}

// Starts the transport as a host on 127.0.0.1 and a free port; returns the port.
inline int StartTestHost() {
  memset(Config.gameIp, 0, sizeof Config.gameIp);
  strcpy(Config.gameIp, "127.0.0.1");
  SetGamePort(0);
  if (!Init(1, nullptr)) return 0;
  SysSocketAddress bound;
  if (SysLocalAddress(ListenSocket, &bound) != 0) return 0;
  return bound.port;
}

// A blocking client connected to 127.0.0.1:port (receive buffer set first
// when asked, as it only takes full effect before the connection).
inline SysSocket ConnectTestClient(int port, int receiveBufferBytes = 0) {
  SysSocket s = SysOpenTcpSocket();
  if (s == SYS_NO_SOCKET) return s;
  if (receiveBufferBytes) SysSetSocketBuffers(s, 0, receiveBufferBytes);
  SysSocketAddress host = SysMakeAddress(SYS_ADDRESS_LOOPBACK, port);
  if (SysConnectSocket(s, &host) != 0) {
    SysCloseSocket(s);
    return SYS_NO_SOCKET;
  }
  SysSetNoDelay(s, 1);
  return s;
}

// Polls the transport until the condition holds or ten seconds pass.
inline bool PollUntil(const std::function<bool()>& condition, FrameHandler peerHandler = CollectFrame,
                      FrameHandler joinerHandler = IgnoreFrame) {
  for (int i = 0; i < 10000; ++i) {
    TransportPoll(peerHandler, joinerHandler);
    if (condition()) return true;
    SysSleep(1);
  }
  return false;
}

inline bool SendAll(SysSocket s, const std::vector<uint8_t>& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    int n = SysSend(s, bytes.data() + at, (int)(bytes.size() - at));
    if (n <= 0) return false;
    at += (size_t)n;
  }
  return true;
}

// Reads until the socket has been quiet for quietMs, the peer closed, or
// maxBytes arrived. Sets closed when the peer closed the connection.
inline std::vector<uint8_t> ReadAvailable(SysSocket s, int quietMs, size_t maxBytes = 1 << 24,
                                          bool* closed = nullptr) {
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  if (closed) *closed = false;
  while (bytes.size() < maxBytes && SysWaitSocket(s, 0, quietMs) == 1) {
    int n = SysReceive(s, buffer, sizeof buffer);
    if (n <= 0) {
      if (closed) *closed = true;
      break;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

// Splits a stream into its frames; the bytes of an unfinished last frame are
// left in rest.
inline std::vector<std::vector<uint8_t>> SplitFrames(const std::vector<uint8_t>& stream,
                                                     std::vector<uint8_t>* rest = nullptr) {
  std::vector<std::vector<uint8_t>> frames;
  size_t at = 0;
  while (at < stream.size() && stream[at] != 0 && at + 1 + stream[at] <= stream.size()) {
    frames.emplace_back(stream.begin() + (long)at + 1, stream.begin() + (long)at + 1 + stream[at]);
    at += 1 + stream[at];
  }
  if (rest) rest->assign(stream.begin() + (long)at, stream.end());
  return frames;
}

// A frame's bytes that say who sent it and which it is, so a test sees any
// byte lost, repeated or out of place.
inline std::vector<uint8_t> PatternFrame(int sender, int number, int length) {
  std::vector<uint8_t> frame((size_t)length);
  for (int k = 0; k < length; ++k) frame[(size_t)k] = (uint8_t)(sender * 31 + number * 7 + k * 13 + 1);
  return frame;
}

inline void AppendFrame(std::vector<uint8_t>* stream, const std::vector<uint8_t>& frame) {
  stream->push_back((uint8_t)frame.size());
  stream->insert(stream->end(), frame.begin(), frame.end());
}

// How many current or retired message lines read exactly so.
inline int CountMessages(const std::string& text) {
  int n = 0;
  for (const MessageLine& line : MessageHistory) n += text == line.text;
  for (const MessageLine& line : CurrentLines) n += text == line.text;
  return n;
}

inline const MessageLine* FindMessage(const std::string& text) {
  for (const MessageLine& line : CurrentLines)
    if (text == line.text) return &line;
  for (const MessageLine& line : MessageHistory)
    if (text == line.text) return &line;
  return nullptr;
}

// Each test works in a folder of its own (deb.log lands there) and ends with
// the transport shut down, so nothing it opened outlives it.
class NetTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ShutdownNetwork();
    for (SysSocket s : clients) SysCloseSocket(s);
  }
  SysSocket Client(int port, int receiveBufferBytes = 0) {
    SysSocket s = ConnectTestClient(port, receiveBufferBytes);
    if (s != SYS_NO_SOCKET) clients.push_back(s);
    return s;
  }
  // Connects a client and admits it as a peer with that ConnIndex.
  SysSocket AdmittedClient(int port, int connIndex, int receiveBufferBytes = 0) {
    SysSocket s = Client(port, receiveBufferBytes);
    int before = IPClientCount;
    if (s == SYS_NO_SOCKET || !PollUntil([] { return JoinerCount > 0; })) return SYS_NO_SOCKET;
    if (!TestAdmitJoiner(JoinerCount - 1, connIndex) || IPClientCount != before + 1) return SYS_NO_SOCKET;
    return s;
  }
  TempFolder folder;
  std::vector<SysSocket> clients;
};

// The master server's side: one listening socket, one accepted link.
class FakeMaster {
 public:
  FakeMaster() {
    listen_ = SysOpenTcpSocket();
    SysSocketAddress any = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0);
    SysBindSocket(listen_, &any);
    SysListenSocket(listen_, 4);
    SysSocketAddress bound;
    SysLocalAddress(listen_, &bound);
    port_ = bound.port;
  }
  ~FakeMaster() {
    Drop();
    if (listen_ != SYS_NO_SOCKET) SysCloseSocket(listen_);
  }
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  bool Accept(int timeoutMs = 10000) {
    if (SysWaitSocket(listen_, 0, timeoutMs) != 1) return false;
    SysSocketAddress peer;
    link_ = SysAcceptSocket(listen_, &peer);
    return link_ != SYS_NO_SOCKET;
  }
  bool Pending() { return SysWaitSocket(listen_, 0, 50) == 1; }
  // The next whole frame, or an empty one after the wait.
  std::vector<uint8_t> Read(int timeoutMs = 10000) {
    while (true) {
      if (!stream_.empty() && stream_.size() >= 1u + stream_[0]) {
        std::vector<uint8_t> frame(stream_.begin() + 1, stream_.begin() + 1 + stream_[0]);
        stream_.erase(stream_.begin(), stream_.begin() + 1 + stream_[0]);
        return frame;
      }
      if (SysWaitSocket(link_, 0, timeoutMs) != 1) return {};
      uint8_t buffer[1024];
      int n = SysReceive(link_, buffer, sizeof buffer);
      if (n <= 0) return {};
      stream_.insert(stream_.end(), buffer, buffer + n);
    }
  }
  void Send(const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> out = {(uint8_t)frame.size()};
    out.insert(out.end(), frame.begin(), frame.end());
    SendRaw(out);
  }
  void SendRaw(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(SendAll(link_, bytes)); }
  void Drop() {
    if (link_ != SYS_NO_SOCKET) SysCloseSocket(link_);
    link_ = SYS_NO_SOCKET;
    stream_.clear();
  }

 private:
  SysSocket listen_ = SYS_NO_SOCKET;
  SysSocket link_ = SYS_NO_SOCKET;
  int port_ = 0;
  std::vector<uint8_t> stream_;
};

// The host's end of the test's master server: every frame the host sends
// is kept, keep-alives are answered, and the link stays alive while the
// test waits on other programs.
class MasterDesk {
 public:
  explicit MasterDesk(FakeMaster& master) : master_(master) {}
  // Takes what has arrived within ms, answering keep-alives.
  void Pump(int ms = 20) {
    if (!linked_) {
      usleep(ms * 1000);
      return;
    }
    for (std::vector<uint8_t> f = master_.Read(ms); !f.empty(); f = master_.Read(0)) {
      if (f.size() == 1) master_.Send({0});
      else frames_.push_back(f);
    }
    // The host drops a link silent for two minutes: a word now and then.
    auto now = std::chrono::steady_clock::now();
    if (now - lastSent_ > std::chrono::seconds(20)) {
      master_.Send({0});
      lastSent_ = now;
    }
  }
  // The first kept frame (after those already taken) that begins with tag
  // and is n bytes long, waiting up to ms; empty after the wait.
  std::vector<uint8_t> Take(const std::string& tag, size_t n, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      for (size_t i = 0; i < frames_.size(); ++i) {
        const std::vector<uint8_t>& f = frames_[i];
        if (f.size() == n && std::string((const char*)f.data(), tag.size()) == tag) {
          std::vector<uint8_t> found = f;
          frames_.erase(frames_.begin() + (long)i);
          return found;
        }
      }
      if (std::chrono::steady_clock::now() > end) return {};
      Pump(100);
    }
  }
  // Waits for done() while keeping the link.
  bool Until(const std::function<bool()>& done, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      Pump(100);
    }
    return done();
  }
  void Send(const std::vector<uint8_t>& frame) { master_.Send(frame); }
  // The link breaks, or a new one is taken.
  void Drop() {
    master_.Drop();
    linked_ = false;
  }
  bool Accept(int ms) { return linked_ = master_.Accept(ms); }

 private:
  FakeMaster& master_;
  bool linked_ = true;
  std::vector<std::vector<uint8_t>> frames_;
  std::chrono::steady_clock::time_point lastSent_ = std::chrono::steady_clock::now();
};
