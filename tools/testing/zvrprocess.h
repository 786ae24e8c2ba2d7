// Runs the zvr program in a folder of its own, as a user would, and watches
// its deb.log. Each test gives the program its own working and data folder.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tools/testing/testutil.h"

class ZvrProcess {
 public:
  // Starts zvr with the arguments in folder; stderr goes to folder/stderr.txt.
  // The log of an earlier run in the same folder is removed first: its lines
  // ("end of initialisation", "end of intro") would otherwise be taken for
  // this run's before the program has written a line.
  ZvrProcess(const std::string& folder, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment = {})
      : folder_(folder) {
    unlink((folder + "/deb.log").c_str());
    std::string program = std::string(ZVR_BINARY_DIR) + "/zvr";
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(127);
      int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err >= 0) dup2(err, 2);
      int out = open("/dev/null", O_WRONLY);
      if (out >= 0) dup2(out, 1);
      setenv("LANG", "C", 1);
      setenv("LC_ALL", "C", 1);
      setenv("SDL_VIDEODRIVER", "offscreen", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      setenv("ZVR_NO_ERROR_BOX", "1", 1);
      unsetenv("DISPLAY");
      for (const std::string& e : environment) putenv(strdup(e.c_str()));
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  ~ZvrProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Waits until deb.log holds the line; false after the time-out or when the
  // program ended first.
  bool WaitForLog(const std::string& line, int timeoutMs = 180000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      if (Log().find(line + "\r\n") != std::string::npos) return true;
      if (!exited_) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          exited_ = true;
          status_ = status;
        }
      }
      if (exited_) return Log().find(line + "\r\n") != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Waits for the program to end; its exit status, or -1 when it was killed
  // by a signal or did not end in time.
  int Wait(int timeoutMs = 180000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!exited_ && std::chrono::steady_clock::now() < end) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        status_ = status;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!exited_) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  void Signal(int signal) { kill(pid_, signal); }
  pid_t Pid() const { return pid_; }
  bool Running() {
    if (exited_) return false;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = status;
    }
    return !exited_;
  }
  std::string Log() const { return ReadTextFile(folder_ + "/deb.log"); }
  std::string Stderr() const { return ReadTextFile(folder_ + "/stderr.txt"); }

 private:
  std::string folder_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
};
