// Runs the stand-in simulator as a child process and talks to it over its
// standard input and output; the child reports its own memory, so what a test
// reads back never passes through the code under test.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Owns the child and both pipe ends; copying is disabled because two owners would close and reap
// the same ones. The protocol is one line out and one line back.
class FixtureProcess {
 public:
  // argument: the selected car's code at start ("" for none).
  explicit FixtureProcess(const std::string& program, const std::string& argument = "") {
    // Index 0 is the reading end of a pipe and index 1 the writing end; in carries commands to the
    // child, out its replies.
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      // If the child kept its copy of this writing end, it would never see end of input when Stop
      // closes the parent's.
      close(in[1]);
      close(out[0]);
      if (argument.empty()) execl(program.c_str(), program.c_str(), (char*)nullptr);
      else execl(program.c_str(), program.c_str(), argument.c_str(), (char*)nullptr);
      // Reached only when execl fails. _exit skips the exit handlers and stdio buffers copied from
      // the test process.
      _exit(127);
    }
    close(in[0]);
    // With the parent's copy closed, a child that dies gives end of file instead of a wait for the
    // timeout.
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    ready_ = ReadLine() == "ready";
  }
  ~FixtureProcess() { Stop(); }
  FixtureProcess(const FixtureProcess&) = delete;
  FixtureProcess& operator=(const FixtureProcess&) = delete;

  bool ready() const { return ready_; }
  int pid() const { return pid_; }

  std::string Command(const std::string& command) {
    std::string line = command + "\n";
    if (write(toChild_, line.data(), line.size()) != (ssize_t)line.size()) return std::string();
    return ReadLine();
  }

  std::vector<uint8_t> Table() {
    std::string hex = Command("dump");
    std::vector<uint8_t> bytes;
    // Two digits make one byte: "0aff" gives 10 and 255.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back((uint8_t)std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
  }
  float FloatAt(int offset) {
    std::vector<uint8_t> t = Table();
    float f = 0;
    if (offset + 4 <= (int)t.size()) memcpy(&f, t.data() + offset, 4);
    return f;
  }
  int ByteAt(int offset) {
    std::vector<uint8_t> t = Table();
    return offset < (int)t.size() ? t[(size_t)offset] : -1;
  }
  void Poke(int offset, const void* data, size_t size) {
    std::string hex;
    char two[3];
    for (size_t i = 0; i < size; ++i) {
      snprintf(two, sizeof two, "%02x", ((const uint8_t*)data)[i]);
      hex += two;
    }
    // Takes the reply too, or the next command would read it as its own.
    Command("poke " + std::to_string(offset) + " " + hex);
  }
  void PokeFloat(int offset, float value) { Poke(offset, &value, 4); }
  void PokeByte(int offset, uint8_t value) { Poke(offset, &value, 1); }

  void Stop() {
    if (toChild_ >= 0) close(toChild_);
    if (fromChild_ >= 0) close(fromChild_);
    // Reset so that a second Stop, as from the destructor, does nothing.
    toChild_ = fromChild_ = -1;
    if (pid_ > 0) {
      bool ended = false;
      // Allows about 200 * 10 ms = 2 seconds for a voluntary end before SIGKILL; waitpid also
      // reaps the child.
      for (int i = 0; i < 200 && !ended; ++i) {
        ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
      pid_ = -1;
    }
  }

 private:
  std::string ReadLine() {
    std::string line;
    char c;
    while (true) {
      struct pollfd p = {fromChild_, POLLIN, 0};
      // The 10 seconds apply to each byte, not to the line. On timeout or end of file, whatever
      // has arrived is returned.
      if (poll(&p, 1, 10000) <= 0) return line;
      if (read(fromChild_, &c, 1) != 1 || c == '\n') return line;
      line += c;
    }
  }

  int pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
  bool ready_ = false;
};
