// What the tests that race scripted guests on a real dedicated host share:
// the host (zvr without a window, in a folder of its own, its status file
// watched), its operator's keyboard over InSim, the guests joined to it, and
// the readers of the guests' reports. Every wait ends at the event it waits
// for; its bound only stops a test whose programs hang, so that a machine
// however loaded (a sanitizer build beside other work, several times more
// processes than cores) finishes what a quiet one does, only later.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/tests/insimclient.h"
#include "platform/sockets.h"
#include "tools/testing/freeport.h"
#include "tools/testing/scriptedguest.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"

namespace raceguests {

using scriptedguest::GuestSetup;
using scriptedguest::ScriptedGuest;

// The bound of a wait for something the programs do (a start, a join, a
// driver in the session, a race's start, a reply): a hang guard only.
constexpr int EVENT_MS = 300000;

// Asks the condition every interval until it holds or the bound has passed
// by the clock: a condition that is slow to ask does not stretch the bound,
// and a machine that is slow to get there still gets there.
inline bool Eventually(const std::function<bool()>& condition, int timeoutMs = EVENT_MS, int intervalMs = 200) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    usleep((useconds_t)intervalMs * 1000);
  }
}

// The pieces of a text between the separators (empty pieces left out).
inline std::vector<std::string> Split(const std::string& text, char by = ' ') {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(by, at);
    if (end == std::string::npos) end = text.size();
    if (end > at) parts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// The slot entries of a guest's status line (slot:<name>:<connection>:<player
// id>:<car>:<car name>): name -> (connection, player id).
inline std::map<std::string, std::pair<int, int>> Slots(ScriptedGuest* g) {
  std::map<std::string, std::pair<int, int>> slots;
  for (const std::string& w : Split(g->Status(EVENT_MS))) {
    const std::vector<std::string> f = Split(w, ':');
    if (f.size() >= 5 && f[0] == "slot") slots[f[1]] = {atoi(f[2].c_str()), atoi(f[3].c_str())};
  }
  return slots;
}

// Waits until the guest's session holds at least n driver slots.
inline bool WaitForSlots(ScriptedGuest* g, size_t n, int timeoutMs = EVENT_MS) {
  return Eventually([&] { return Slots(g).size() >= n; }, timeoutMs, 250);
}

// A guest's "race" answer taken apart.
struct RaceLine {
  int clock = -1;
  std::string viewed, counter, place;
  std::vector<std::string> order;
  std::map<std::string, std::pair<int, int>> cars;   // name: laps done, path node
};

inline RaceLine ParseRace(const std::string& line, const std::string& word = "race") {
  RaceLine r;
  const std::vector<std::string> w = Split(line);
  if (w.size() < 5 || w[0] != word) return r;
  r.clock = atoi(w[1].c_str());
  r.viewed = w[2];
  r.counter = w[3];
  r.order = Split(w[4].substr(6), ',');
  for (size_t i = 5; i < w.size(); ++i) {
    const std::vector<std::string> f = Split(w[i], ':');
    if (f.size() == 4 && f[0] == "car") r.cars[f[1]] = {atoi(f[2].c_str()), atoi(f[3].c_str())};
    if (f.size() == 2 && f[0] == "place") r.place = f[1];
  }
  return r;
}

inline RaceLine AskRace(ScriptedGuest* g) {
  g->Send("race");
  return ParseRace(g->WaitFor("race ", EVENT_MS));
}

// The race answers of several guests asked at one moment: each answers at
// its next frame, so the answers lie as close together in the race as the
// machines do, however long the test takes to read them.
inline std::vector<RaceLine> AskRaceTogether(const std::vector<ScriptedGuest*>& guests) {
  for (ScriptedGuest* g : guests) g->Send("race");
  std::vector<RaceLine> lines;
  for (ScriptedGuest* g : guests) lines.push_back(ParseRace(g->WaitFor("race ", EVENT_MS)));
  return lines;
}

// A file's text holds the text.
inline bool WaitForFileText(const std::string& path, const std::string& text, int timeoutMs = EVENT_MS) {
  return Eventually([&] { return ReadTextFile(path).find(text) != std::string::npos; }, timeoutMs, 50);
}

// A dedicated host (zvr, "/dedicated=invisible") on a free port of its own,
// started on the given command-line options, its folder holding the data
// writeData makes (the test kit unless told) and a cfg.txt with message
// lines logged and cfg; guests join it from folders beside it.
// A host with a driver of its own ("Hal") and one guest joined to it
// ("Gus"), both scripted machines, each in a folder of the kit's data.
class HostAndGuest {
 public:
  ::testing::AssertionResult Start() {
    std::string error;
    const std::string halFolder = root_.path() + "/Hal", gusFolder = root_.path() + "/Gus";
    std::filesystem::create_directories(halFolder);
    if (WriteDefaultData(halFolder, &error) != 1) return ::testing::AssertionFailure() << error;
    std::filesystem::copy(halFolder, gusFolder, std::filesystem::copy_options::recursive);
    const std::string port = std::to_string(FreePort());
    GuestSetup hostSetup;
    hostSetup.folder = halFolder;
    hostSetup.name = "Hal";
    hostSetup.port = port;
    hostSetup.host = true;
    hal_ = std::make_unique<ScriptedGuest>(hostSetup);
    if (hal_->WaitFor("hosting", EVENT_MS).empty()) return ::testing::AssertionFailure() << hal_->Transcript();
    GuestSetup guestSetup;
    guestSetup.folder = gusFolder;
    guestSetup.name = "Gus";
    guestSetup.port = port;
    gus_ = std::make_unique<ScriptedGuest>(guestSetup);
    if (gus_->WaitFor("joined ", EVENT_MS).empty())
      return ::testing::AssertionFailure() << gus_->Transcript() << hal_->Transcript();
    return ::testing::AssertionSuccess();
  }
  ScriptedGuest& Hal() { return *hal_; }
  ScriptedGuest& Gus() { return *gus_; }

 private:
  TempFolder root_;
  std::unique_ptr<ScriptedGuest> hal_, gus_;
};

class DedicatedHost {
 public:
  typedef std::function<bool(const std::string& folder)> DataWriter;

  explicit DedicatedHost(const std::vector<std::string>& options, const std::string& cfg = "",
                         const DataWriter& writeData = nullptr) {
    std::string error;
    folder_ = root_.path() + "/host";
    std::filesystem::create_directories(folder_);
    ok_ = writeData ? writeData(folder_) : WriteTestKit(folder_, &error) == 1;
    const std::string settings = "Log Messages 1\n" + cfg;
    WriteWholeFile(folder_ + "/cfg.txt", std::vector<unsigned char>(settings.begin(), settings.end()));
    port_ = std::to_string(FreePort());
    std::vector<std::string> arguments = {"/host=Test", "/dedicated=invisible", "/usemaster=no", "/ip=127.0.0.1",
                                          "/port=" + port_};
    arguments.insert(arguments.end(), options.begin(), options.end());
    host_ = std::make_unique<ZvrProcess>(folder_, arguments, std::vector<std::string>{"ZVR_MASTER_ADDRESS=127.0.0.1:1"});
    statusFile_ = folder_ + "/host" + port_ + ".txt";
    // Online once its status file is written.
    ok_ = ok_ && WaitForFileText(statusFile_, "status=");
  }

  bool Ok() const { return ok_; }
  ZvrProcess& Host() { return *host_; }
  ZvrProcess& Process() { return *host_; }
  const std::string& Folder() const { return folder_; }
  const std::string& Port() const { return port_; }
  const std::string& StatusFile() const { return statusFile_; }
  std::string Status() const { return ReadTextFile(statusFile_); }
  bool WaitForStatus(const std::string& text, int timeoutMs = EVENT_MS) const {
    return WaitForFileText(statusFile_, text, timeoutMs);
  }

  // A guest in a folder of its own, started and joined: null when the join
  // did not finish (the reason is in the transcripts, and in failure when
  // given). `port` is where it connects (a relay's), the host's own when
  // empty; `settings` are more cfg.txt lines.
  ScriptedGuest* Join(const std::string& name, const std::string& password = "", std::string* failure = nullptr,
                      const std::string& port = "", int seconds = 900, const std::string& settings = "") {
    ScriptedGuest* guest = Start(name, password, failure, port, seconds, settings);
    if (!guest) return nullptr;
    if (guest->WaitFor("joined ", EVENT_MS).empty()) {
      if (failure) *failure = Transcripts();
      return nullptr;
    }
    return guest;
  }

  // A guest started on its join, not waited for; null when its folder
  // could not be made. A folder used before is used again.
  ScriptedGuest* Start(const std::string& name, const std::string& password = "", std::string* failure = nullptr,
                       const std::string& port = "", int seconds = 900, const std::string& settings = "") {
    const std::string folder = root_.path() + "/" + name;
    std::filesystem::create_directories(folder);
    // The host's data serves every guest: the same files, made once.
    if (!std::filesystem::exists(folder + "/data")) {
      std::error_code copied;
      std::filesystem::copy(folder_ + "/data", folder + "/data", std::filesystem::copy_options::recursive, copied);
      if (copied) {
        if (failure) *failure = "cannot copy the data: " + copied.message();
        return nullptr;
      }
    }
    GuestSetup setup;
    setup.folder = folder;
    setup.name = name;
    setup.port = port.empty() ? port_ : port;
    setup.password = password;
    setup.seconds = seconds;
    setup.settings = settings;
    guests_.push_back(std::make_unique<ScriptedGuest>(setup));
    return guests_.back().get();
  }

  std::string GuestLog(const std::string& name) const { return ReadTextFile(GuestPath(name, "deb.log")); }
  std::string GuestPath(const std::string& name, const std::string& file) const {
    return root_.path() + "/" + name + "/" + file;
  }

  // Everything every guest reported and the host's log and status.
  std::string Transcripts() {
    std::string all;
    for (auto& g : guests_) all += g->Transcript();
    return all + "---- host\n" + host_->Log() + Status();
  }

 private:
  TempFolder root_;
  std::string folder_, port_, statusFile_;
  std::unique_ptr<ZvrProcess> host_;
  std::vector<std::unique_ptr<ScriptedGuest>> guests_;
  bool ok_ = false;
};

// The dedicated host's operator: keys typed into the host's command line,
// one by one, over the host's InSim link (the way a keyboard reaches a host
// without a window).
class HostKeyboard {
 public:
  explicit HostKeyboard(int port) : port_(port) {}
  ~HostKeyboard() {
    if (started_) SysSocketCleanup();
  }
  // Sends the init until the host answers: it polls once a frame.
  bool Connect(int timeoutMs = EVENT_MS) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      client_.Send(port_, Isi(0, 0, 0, ""));
      client_.Send(port_, Tiny("VER"));
      for (auto answer = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
           std::chrono::steady_clock::now() < answer;)
        if (TagOf(client_.Receive(100)) == "VER") return true;
    }
    return false;
  }
  // The line typed from an empty command line, then Enter. The link is
  // opened again first: the host closes one that was quiet for a while (as
  // it is while a busy machine's guests join), and then drops every key.
  void Type(const std::string& line) {
    Connect();
    client_.Send(port_, Sch(27));
    for (char ch : line) client_.Send(port_, Sch((uint8_t)ch));
    client_.Send(port_, Sch(13));
  }
  // Types the line until `done` holds: a line run within moments of the one
  // before is cleared without running, as the operator finds. Each wait is
  // twice the one before (up to a minute), so that a host slow to do what
  // the line asks is not asked again and again while it does it.
  bool TypeUntil(const std::string& line, const std::function<bool()>& done, int timeoutMs = EVENT_MS) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (int patience = 5000; std::chrono::steady_clock::now() < end; patience = std::min(patience * 2, 60000)) {
      Type(line);
      if (Eventually(done, patience, 100)) return true;
    }
    return false;
  }

 private:
  // The sockets layer is up for as long as the client lives.
  bool started_ = SysSocketStartup() == 0;
  InSimTestClient client_;
  int port_;
};

}  // namespace raceguests
