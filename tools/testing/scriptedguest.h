// A scripted guest for tests that run a real zvr host: the program's own
// guest code, headless (no window, nothing drawn), in a process of its own
// (the test binary run again with only the ScriptedGuestChild suite), in a
// folder of its own. It joins through the multiplayer menu and the join
// screen, steps the real main loop on the real clock, so it keeps up the
// host's lock-step, and obeys lines the test writes on a pipe. With
// GuestSetup::host it is instead a host on a local network with a player of
// its own (the command line's host start, headless), whose setup screen the
// test works. It obeys:
//   type <line>      typed as the user types it (chat, "/join", "/ready", "/end" ...)
//   game <hex>       bytes into this machine's next packet frame (test hook: forged packets)
//   direct <hex>     a type-1 packet straight to the host (test hook)
//   local <hex>      a game packet applied on this machine alone, as if its own
//                    connection had sent it (test hook: a machine out of step)
//   viahost <name> <hex>  a frame through the host to one connection (test hook)
//   kick <name>      the lobby's kick button on that player's connection
//   yes              the Y key on the open yes/no question
//   vote             the key that joins the kick or ban vote in progress
//   fold <a> <b>     asks for the fold of the entries executed in frames [a, b)
//   status           asks for its status line
//   results          asks for the race results it holds
//   key <code>       a key pressed in the race view
//   race             asks for the race's state
//   timing           asks for the cars' timing and the race order's gaps
//   cars             asks what each car's driver and controls are doing
//   impacts          asks for each car's stored body impacts
//   shove <m/s>      (test hook) this machine's own car is thrown sideways at
//                    that speed along its right axis (negative: to its left),
//                    as a car knocked off its line would be
//   holdload <n>     the next track this machine loads waits n executed frames
//                    before its loader steps (a machine slow to load: the
//                    frames go on, the setup screen does not step meanwhile)
//   quit             shuts the program down as a user's quit does
// and reports lines back:
//   msg <text>                        a message line it showed
//   chat <name> : <text>              a player's line it showed, with the sender's name
//   packet <type> <sender> <frame> [<text>]  a type-1 packet it received (the text of 43 and 1)
//   joinstate <n>                     the join screen's state changed
//   popup <text>                      the join screen's popup
//   menupopup <text>                  a message popup opened over the multiplayer menu
//   joined <own index> <connections>  the join screen closed with the session running
//   hosting          (a host) the session runs and its setup screen is open
//   racing <start frame>              a race started (the frame its clock counts from)
//   grid <as race's answer below>     the race's first frame with every driver's car
//                                     placed on the track's path
//   ended <frame>                     the race ended, at this executed frame
//   conns <count> <frame>             the connection count changed
//   fold <a> <b> <hash> <entries>     the answer to fold
//   exec <frame> <connection> <types>  an entry executed, the types of its packets
//   status <frame> <state> <connections> <own index> <slots> <session type> <name:frames>...
//          slot:<name>:<connection>:<player id>:<car|nocar>:<car name taken, or ->...
//          (blanks in names as "_")
//   results <count> <name:laps:total:best:flags>...  the answer to results (blanks
//                                     in names as "_")
//   race <clock> <viewed> <lap counter> order:<names> car:<name>:<laps>:<node>...
//        wind:<n> laps:<code> qual:<minutes> place:<place>   the answer to race (the
//                                     place the timing panel shows for the viewed
//                                     car, "-" none)
//   timing <clock> <viewed> car:<name>:<remote>:<laps>:<next line>:<stamp>:<gap or ->...
//                                     the answer to timing: each car's timing-line
//                                     stamp and the gap the race order shows for it
//   line <clock> <name> <point> <finish flag> <remote> <laps before> <laps after> <stamp>
//                                     a car crossed a timing line here
//   cars <clock> lights:<state> car:<name>:<remote>:<ai mode>:<route lost>:<speed>:<gear>:<throttle>:<handbrake>:<node>...
//                                     the answer to cars
//   impacts <clock> <frame> car:<name>:<remote>:<speed>:<records as hex, or ->...
//                                     the answer to impacts: each car's impact
//                                     list, 4 bytes a record, in stored order
//   shoved <name>                     the shove was given to this car
//   racemsg <clock> <text>            a message line shown during a race, with the race clock
//   loadheld <from> <to>              a held load let go: the frames it waited
//   gone <code>                       it left the main loop
// The test's side (ScriptedGuest) starts it, writes the lines and waits for
// replies, every wait bounded.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "app/cmdline.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/window.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/hostrequests.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/ringbuffer.h"
#include "net/session.h"
#include "net/votes.h"
#include "platform/clock.h"
#include "state/gamehooks.h"
#include "state/gamestate.h"
#include "race/aidriver.h"
#include "race/raceinterface.h"
#include "state/raceresults.h"
#include "state/racesettings.h"
#include "race/raceview.h"
#include "vehicle/car.h"
#include "state/racesession.h"
#include "race/typedcommands.h"
#include "screens/setupactions.h"
#include "screens/joinscreen.h"
#include "screens/multiplayermenu.h"
#include "screens/setupscreen.h"
#include "tools/testing/testutil.h"
#include "ui/pages.h"
#include "ui/popups.h"
#include "world/world.h"
#include "tools/testing/observers.h"

namespace scriptedguest {

typedef std::chrono::steady_clock RealClock;

inline void WriteLine(int fd, const std::string& line) {
  std::string text = line + "\n";
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n <= 0) return;
    p += n;
    left -= (size_t)n;
  }
}

// Reads whole lines from a descriptor, each wait bounded.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // The next line within timeoutMs; false on time-out or end of input.
  bool Next(std::string* line, int timeoutMs) {
    auto end = RealClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      size_t at = buffer_.find('\n');
      if (at != std::string::npos) {
        *line = buffer_.substr(0, at);
        buffer_.erase(0, at + 1);
        return true;
      }
      if (closed_) return false;
      int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - RealClock::now()).count();
      if (left < 0) return false;
      pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      char chunk[4096];
      ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) {
        closed_ = true;
        continue;
      }
      buffer_.append(chunk, (size_t)n);
    }
  }

  // The writer closed its end and every line was read.
  bool Ended() const { return closed_ && buffer_.find('\n') == std::string::npos; }

 private:
  int fd_;
  std::string buffer_;
  bool closed_ = false;
};

inline std::string Hex(const uint8_t* bytes, int n) {
  std::string s;
  char two[3];
  for (int i = 0; i < n; ++i) {
    snprintf(two, sizeof two, "%02x", bytes[i]);
    s += two;
  }
  return s;
}

inline std::vector<uint8_t> FromHex(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back((uint8_t)strtoul(text.substr(i, 2).c_str(), nullptr, 16));
  return bytes;
}

// ---- The child's side.

struct ExecutedEntry {
  int frame, index;
  uint32_t hash;
};

struct ChildState {
  int out = -1;
  std::vector<ExecutedEntry> executed;
  // holdload: the frames to hold the next load for, and the frame it was
  // first seen loading (-1 before).
  int holdFrames = 0, holdFrom = -1;
};

inline ChildState& Child() {
  static ChildState state;
  return state;
}

inline uint32_t Fnv(uint32_t h, const uint8_t* bytes, size_t n) {
  for (size_t k = 0; k < n; ++k) h = (h ^ bytes[k]) * 16777619u;
  return h;
}

inline std::string Text64(const uint8_t* text, int n) {
  std::string s((const char*)text, strnlen((const char*)text, (size_t)n));
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

inline void Report(const std::string& line) { WriteLine(Child().out, line); }

// A name with its blanks as "_".
inline std::string Word(const char* name) {
  std::string s = Text64((const uint8_t*)name, 24);
  for (char& c : s)
    if (c == ' ') c = '_';
  return s;
}

inline void StatusReport() {
  std::string line = "status " + std::to_string(MultiplayerFrame) + " " + std::to_string(GameState) + " " +
                     std::to_string(ConnectionCount) + " " + std::to_string(OwnConnectionIndex) + " " +
                     std::to_string(CurrentRaceSession ? CurrentRaceSession->slotCount : -1) + " " +
                     std::to_string(SessionType);
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c)
    line += std::string(" ") + (GameConnections[c].name[0] ? Text64((const uint8_t*)GameConnections[c].name, 24) : "?") +
            ":" + std::to_string(GameConnections[c].frameCount);
  if (RaceSession* session = CurrentRaceSession)
    for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i)
      line += std::string(" slot:") + Word(session->slots[i].info.name) + ":" +
              std::to_string(session->slots[i].info.connectionIndex) + ":" + std::to_string(session->slots[i].info.playerId) +
              ":" + (session->slots[i].car ? "car" : "nocar") + ":" +
              (session->slots[i].setup.carName[0] ? Word(session->slots[i].setup.carName) : std::string("-"));
  Report(line);
}

// race <clock> <viewed name> <its lap counter, or -> order:<name>,<name>...
//      car:<name>:<laps done>:<path node>... (or the same under another word)
inline void RaceReport(const std::string& word = "race") {
  RaceSession* session = CurrentRaceSession;
  RaceView* view = CurrentRaceView;
  if (!session || !view) return Report(word + " none");
  Car* viewed = view->ViewedCar;
  std::string viewedName = "-";
  std::string counter = "-";
  char text[32];
  if (viewed && LapCounterText(viewed, text, sizeof text)) counter = text;
  std::string cars;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    const DriverSlot& slot = session->slots[i];
    if (!slot.car) continue;
    if (slot.car == viewed) viewedName = Word(slot.info.name);
    cars += " car:" + Word(slot.info.name) + ":" + std::to_string(slot.car->lapsDone) + ":" +
            std::to_string(slot.car->follower.node);
  }
  std::string order;
  for (int k = 0; k < session->orderCount && k < MAX_DRIVER_SLOTS; ++k)
    order += (k ? "," : "") + Word(session->slots[session->order[k]].info.name);
  // The place the timing panel shows for the viewed car.
  std::string place = "-";
  if (const int index = RacePlaceIndex(view); index >= 0) {
    PlaceText(text, index + 1);
    place = Word(text);
  }
  Report(word + " " + std::to_string(session->stepClock) + " " + viewedName + " " + counter + " order:" + order + cars +
         " wind:" + std::to_string(RaceWind) + " laps:" + std::to_string(RaceLaps) + " qual:" +
         std::to_string(RaceQualifyMinutes) + " place:" + place);
}

// timing <clock> <viewed> car:<name>:<remote>:<laps>:<next line>:<stamp>:<gap or ->...
inline void TimingReport() {
  RaceSession* session = CurrentRaceSession;
  RaceView* view = CurrentRaceView;
  if (!session || !view) return Report("timing none");
  const Car* viewed = view->ViewedCar;
  std::string viewedName = "-", cars;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    const DriverSlot& slot = session->slots[i];
    const Car* car = slot.car;
    if (!car) continue;
    if (car == viewed) viewedName = Word(slot.info.name);
    int gap = 0;
    const bool shown = RaceOrderGap(viewed, car, &gap);
    cars += " car:" + Word(slot.info.name) + ":" + std::to_string(car->remote) + ":" + std::to_string(car->lapsDone) +
            ":" + std::to_string(car->nextTimingPoint) + ":" + std::to_string(car->lastTimingTime) + ":" +
            (shown ? std::to_string(gap) : std::string("-"));
  }
  Report("timing " + std::to_string(session->stepClock) + " " + viewedName + cars);
}

// cars <clock> lights:<state> car:<name>:<remote>:<ai mode, or ->:<route lost>:<speed>:<gear>:
//      <throttle word>:<handbrake>:<path node>... : what holds a car where it stands
inline void CarsReport() {
  RaceSession* session = CurrentRaceSession;
  if (!session || !CurrentRaceView) return Report("cars none");
  std::string cars;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    const DriverSlot& slot = session->slots[i];
    const Car* car = slot.car;
    if (!car) continue;
    char fields[160];
    snprintf(fields, sizeof fields, ":%d:%s:%s:%.2f:%d:%u:%.2f:%d", (int)car->remote,
             slot.ai ? std::to_string(slot.ai->mode).c_str() : "-", slot.ai ? std::to_string(slot.ai->route.lost).c_str() : "-",
             car->speed, car->gear, (unsigned)car->controls[CONTROL_THROTTLE], car->handbrake, car->follower.node);
    cars += " car:" + Word(slot.info.name) + fields;
  }
  Report("cars " + std::to_string(session->stepClock) + " lights:" +
         std::to_string(CurrentWorld ? CurrentWorld->startLightState : -1) + cars);
}

// impacts <clock> <frame> car:<name>:<remote>:<speed>:<records as hex, or ->...
inline void ImpactsReport() {
  RaceSession* session = CurrentRaceSession;
  if (!session || !CurrentRaceView) return Report("impacts none");
  std::string cars;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    const DriverSlot& slot = session->slots[i];
    const Car* car = slot.car;
    if (!car) continue;
    const int count = std::min(std::max(car->impactCount, 0), (int)MAX_IMPACTS);
    char fields[48];
    snprintf(fields, sizeof fields, ":%d:%.2f:", (int)car->remote, car->speed);
    cars += " car:" + Word(slot.info.name) + fields +
            (count ? Hex((const uint8_t*)car->impacts, count * (int)sizeof(CarImpact)) : std::string("-"));
  }
  Report("impacts " + std::to_string(session->stepClock) + " " + std::to_string(MultiplayerFrame) + cars);
}

// Throws this machine's own car (driven here, on its own connection) along
// its right axis; true when there was one.
inline bool ShoveOwnCar(float speed) {
  RaceSession* session = CurrentRaceSession;
  if (!session || !CurrentRaceView) return false;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    DriverSlot& slot = session->slots[i];
    Car* car = slot.car;
    if (!car || car->remote || slot.ai || slot.info.connectionIndex != OwnConnectionIndex) continue;
    const float* m = car->orientation.m;
    car->velocity = {car->velocity.x + m[0] * speed, car->velocity.y + m[3] * speed, car->velocity.z + m[6] * speed};
    car->awake = 1;
    Report("shoved " + Word(slot.info.name));
    return true;
  }
  return false;
}

// Every driver of the race has a car placed on the track's path.
inline bool EveryCarPlaced() {
  RaceSession* session = CurrentRaceSession;
  if (!session || !CurrentRaceView || session->slotCount <= 0) return false;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (!session->slots[i].car || session->slots[i].car->follower.node < 0) return false;
  return true;
}

// The race's own handler of timing-line crossings, which the child wraps to
// report each crossing with the laps before and after it.
inline void (*&PassCheckpointOriginal())(int, Car*, int) {
  static void (*original)(int, Car*, int) = nullptr;
  return original;
}

inline void ReportCheckpoint(int point, Car* car, int lineFlag) {
  const int before = car ? car->lapsDone : 0;
  PassCheckpointOriginal()(point, car, lineFlag);
  RaceSession* session = CurrentRaceSession;
  if (!car || !session) return;
  std::string name = "?";
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (session->slots[i].car == car) name = Word(session->slots[i].info.name);
  Report("line " + std::to_string(session->stepClock) + " " + name + " " + std::to_string(point) + " " +
         std::to_string(lineFlag) + " " + std::to_string(car->remote) + " " + std::to_string(before) + " " +
         std::to_string(car->lapsDone) + " " + std::to_string(car->lastTimingTime));
}

// The connection index of a player name, -1 for none.
inline int ConnectionNamed(const std::string& name) {
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c)
    if (strncmp(GameConnections[c].name, name.c_str(), sizeof GameConnections[c].name) == 0) return c;
  return -1;
}

// The packet types of an executed entry: [length][packet] pieces.
inline std::string EntryTypes(const uint8_t* bytes, int n) {
  std::string types;
  for (int at = 0; at + 1 < n && bytes[at] > 0; at += 1 + bytes[at]) {
    if (!types.empty()) types += ",";
    types += std::to_string(bytes[at + 1]);
  }
  return types;
}

// One command line from the test; false for "quit".
inline bool Obey(const std::string& line) {
  const size_t blank = line.find(' ');
  const std::string word = line.substr(0, blank);
  const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
  if (word == "quit") return false;
  if (word == "type") {
    RunTextCommand(nullptr, rest.c_str(), 0);
  } else if (word == "game") {
    std::vector<uint8_t> bytes = FromHex(rest);
    if (!bytes.empty()) SendGamePacket(bytes.data(), (int)bytes.size());
  } else if (word == "local") {
    std::vector<uint8_t> bytes = FromHex(rest);
    if (!bytes.empty() && bytes.size() < 255 && OwnConnectionIndex < ConnectionCount) {
      bytes.insert(bytes.begin(), (uint8_t)bytes.size());
      HandleGamePackets(&GameConnections[OwnConnectionIndex], OwnConnectionIndex, (int)bytes.size(), bytes.data());
    }
  } else if (word == "direct") {
    std::vector<uint8_t> bytes = FromHex(rest);
    if (!bytes.empty()) SendToConnectionIndex(0, bytes.data(), (int)bytes.size());
  } else if (word == "viahost") {
    // viahost <connection name> <hex>: a frame addressed to one connection
    // through the host.
    const size_t gap = rest.find(' ');
    const int c = ConnectionNamed(rest.substr(0, gap));
    std::vector<uint8_t> bytes = FromHex(gap == std::string::npos ? "" : rest.substr(gap + 1));
    if (c >= 0 && !bytes.empty()) SendPacketViaHost(GameConnections[c].id, bytes.data(), (int)bytes.size());
  } else if (word == "kick") {
    // The lobby's kick button on the connection of that name.
    const int c = ConnectionNamed(rest);
    if (c >= 0) KickButton(nullptr, 0, c);
  } else if (word == "yes") {
    // The Y key on the question that is open.
    if (YesNoPopup.IsOpen) {
      const int32_t key = 'y';
      YesNoPopupInput(&YesNoPopup, PAGE_EVENT_KEY, (void*)&key);
    }
  } else if (word == "vote") {
    // The key that joins the kick or ban vote in progress.
    JoinKickBanVote();
  } else if (word == "fold") {
    int from = 0, to = 0;
    sscanf(rest.c_str(), "%d %d", &from, &to);
    uint32_t h = 2166136261u;
    int n = 0;
    for (const ExecutedEntry& e : Child().executed) {
      if (e.frame < from || e.frame >= to) continue;
      const int32_t words[3] = {e.frame, e.index, (int32_t)e.hash};
      h = Fnv(h, (const uint8_t*)words, sizeof words);
      ++n;
    }
    char answer[96];
    snprintf(answer, sizeof answer, "fold %d %d %08x %d", from, to, h, n);
    Report(answer);
  } else if (word == "key") {
    // A key pressed in the race view (9 is Tab).
    const int32_t key = atoi(rest.c_str());
    if (CurrentRaceView) RaceView::Key(CurrentRaceView, PAGE_EVENT_KEY, (void*)&key);
  } else if (word == "race") {
    RaceReport();
  } else if (word == "timing") {
    TimingReport();
  } else if (word == "cars") {
    CarsReport();
  } else if (word == "impacts") {
    ImpactsReport();
  } else if (word == "shove") {
    if (!ShoveOwnCar((float)atof(rest.c_str()))) Report("shoved -");
  } else if (word == "status") {
    StatusReport();
  } else if (word == "holdload") {
    Child().holdFrames = atoi(rest.c_str());
    Child().holdFrom = -1;
  } else if (word == "results") {
    RaceSession* session = CurrentRaceSession;
    const int count = session ? session->resultCount : 0;
    std::string answer = "results " + std::to_string(count);
    for (int i = 0; i < count && i < MAX_DRIVER_SLOTS; ++i) {
      const RaceResult& r = session->results[i];
      std::string name = Text64((const uint8_t*)r.name, 24);
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      answer += " " + name + ":" + std::to_string(r.laps) + ":" +
                std::to_string(r.totalTime) + ":" + std::to_string(r.bestLap) + ":" + std::to_string(r.flags);
    }
    Report(answer);
  }
  return true;
}

// The child's whole run: start-up as the program's own (no window), the join
// through the menus, then the main loop until "quit", the pipe's end or the
// time limit. Never returns.
[[noreturn]] inline void RunChild(const std::string& folder, int in, int out, int seconds, bool host) {
  signal(SIGPIPE, SIG_IGN);
  Child().out = out;
  if (chdir(folder.c_str()) != 0) _exit(3);
  // Start-up as a host without a window does it: nothing of the display,
  // the sound or the font. Then this machine is an ordinary user's program
  // whose frames draw nothing.
  RunMode = RUN_HOST_INVISIBLE;
  // The join (or the host) is this run's start action, as the command
  // line's is; cfg.txt holds the rest.
  StartAction = host ? START_HOST : START_JOIN;
  if (!StartUp("", 0)) _exit(4);
  RunMode = RUN_NORMAL;
  Config.windowedLink = 0;
  // The network's diagnostics name what a failed join was doing.
  DebugMessages = 1;
  MessageCopy = [](const char* line, const char*, int sender) {
    const char* name = sender >= 0 && MessageSenderName ? MessageSenderName(sender) : nullptr;
    if (name) Report(std::string("chat ") + name + " : " + line);
    else Report(std::string("msg ") + line);
    if (!name && GameState == GAME_RACING && CurrentRaceSession)
      Report("racemsg " + std::to_string(CurrentRaceSession->stepClock) + " " + line);
  };
  PassCheckpointOriginal() = CarPassesCheckpointHook;
  CarPassesCheckpointHook = ReportCheckpoint;
  ReceivedPacketObserver = [](const uint8_t* packet, int length, int sender) {
    std::string line = "packet " + std::to_string(packet[0]) + " " + std::to_string(sender) + " " +
                       std::to_string(MultiplayerFrame);
    if ((packet[0] == 43 || packet[0] == 1) && length >= 5) line += " " + Text64(packet + 4, length - 4);
    Report(line);
  };
  ExecutedEntryObserver = [](int frame, int index, const uint8_t* bytes, int n) {
    Child().executed.push_back({frame, index, Fnv(2166136261u, bytes, (size_t)n)});
    Report("exec " + std::to_string(frame) + " " + std::to_string(index) + " " + EntryTypes(bytes, n));
  };

  LineReader commands(in);
  const auto deadline = RealClock::now() + std::chrono::seconds(seconds);
  bool joined = false;
  int joinState = -1;
  // A refused join shows its popup; a host still admitting another guest
  // is asked again a second later, as a user would press OK again.
  bool popupShown = false, menuPopupShown = false;
  int retries = 0;
  auto popupSince = RealClock::now();
  int lastState = GameState, lastCount = ConnectionCount;
  int32_t lastFrame = MultiplayerFrame;
  int lastVoteKind = 0, lastCountdown = 0;
  bool gridReported = false;
  int code = 0;
  for (;;) {
    if (RealClock::now() > deadline) {
      code = 2;
      break;
    }
    std::string line;
    bool quit = false;
    while (commands.Next(&line, 0))
      if (!Obey(line)) quit = true;
    // A test that is gone (ended, or stopped as it hung) closed the pipe:
    // nobody is left to tell this guest to quit.
    if (quit || commands.Ended()) break;
    // A held load: only the multiplayer half of the frame, so that the
    // lock-step goes on while the world waits to be loaded.
    bool held = false;
    ChildState& child = Child();
    if (child.holdFrames > 0 && MultiplayerActive && CurrentWorld && CurrentWorld->LoaderBusy()) {
      if (child.holdFrom < 0) child.holdFrom = MultiplayerFrame;
      held = MultiplayerFrame < child.holdFrom + child.holdFrames;
      if (!held) {
        Report("loadheld " + std::to_string(child.holdFrom) + " " + std::to_string(MultiplayerFrame));
        child.holdFrames = 0;
      }
    }
    if (held) {
      MultiplayerLobbyFrame();
      usleep(2000);
    } else if (!RunMainLoopFrame()) {
      code = 1;
      break;
    }
    if (CurrentJoinScreen && CurrentJoinScreen->state != joinState) {
      joinState = CurrentJoinScreen->state;
      Report("joinstate " + std::to_string(joinState));
    }
    JoinScreen* screen = CurrentJoinScreen;
    if (screen && screen->Child == &MessagePopup) {
      if (!popupShown) {
        popupShown = true;
        popupSince = RealClock::now();
        Report(std::string("popup ") + MessagePopup.Text);
        StatusReport();
      }
      if (strstr(MessagePopup.Text, "already connecting") && screen->state == 0 && retries < 30 &&
          RealClock::now() - popupSince > std::chrono::seconds(1)) {
        ++retries;
        screen->DropChild();
        JoinButton(screen, 0, 1);
        popupShown = false;
      }
    }
    {
      // A message the multiplayer menu holds for the user, once each time.
      const bool menuPopup = CurrentMultiplayerMenu && CurrentMultiplayerMenu->Child == &MessagePopup;
      if (menuPopup && !menuPopupShown) Report(std::string("menupopup ") + MessagePopup.Text);
      menuPopupShown = menuPopup;
    }
    if (!joined && MultiplayerActive && OwnConnectionIndex > 0 && !CurrentJoinScreen) {
      joined = true;
      Report("joined " + std::to_string(OwnConnectionIndex) + " " + std::to_string(ConnectionCount));
    }
    if (!joined && host && MultiplayerActive && MultiplayerHostFlag && SetupScreen) {
      joined = true;
      Report("hosting");
    }
    if (GameState != lastState) {
      if (GameState == GAME_RACING) Report("racing " + std::to_string(RaceStartFrame));
      gridReported = false;
      // The race ends inside a frame step when the decided vote's
      // countdown runs out: at the frame the countdown last seen reaches.
      if (lastState == GAME_RACING && GameState == GAME_MENUS)
        Report("ended " + (lastVoteKind == RACE_VOTE_END ? std::to_string(lastFrame + lastCountdown) : std::string("?")));
      lastState = GameState;
    }
    // The grid as this machine first has it whole, in the frame it does,
    // however late the test looks.
    if (GameState == GAME_RACING && !gridReported && EveryCarPlaced()) {
      gridReported = true;
      RaceReport("grid");
    }
    if (ConnectionCount != lastCount) {
      lastCount = ConnectionCount;
      Report("conns " + std::to_string(ConnectionCount) + " " + std::to_string(MultiplayerFrame));
    }
    lastFrame = MultiplayerFrame;
    lastVoteKind = DecidedVoteKind;
    lastCountdown = DecidedVoteCountdown;
  }
  QuitRequested = 1;
  ShutDown();
  Report("gone " + std::to_string(code));
  _exit(code);
}

// ---- The test's side.

// The guest's folder needs the program's data and a cfg.txt; ScriptedGuest
// writes the join's settings into it.
struct GuestSetup {
  std::string folder;
  std::string name;
  std::string port;
  std::string password;   // the host's password or its administrator password
  int seconds = 900;      // the guest gives up after this long (a hang guard)
  bool host = false;      // a host on port instead, with a player called name
  std::string settings;   // more cfg.txt lines
  std::string master;     // the master server's address ("127.0.0.1:<port>"); none when empty
};

class ScriptedGuest {
 public:
  explicit ScriptedGuest(const GuestSetup& setup) : setup_(setup) {
    std::string cfg =
        setup.host ? "First Time 0\nLog Messages 1\nGame Name Test\nGame IP 127.0.0.1\nGame Port " + setup.port +
                         "\nGame Pass " + setup.password + "\nPly Name " + setup.name +
                         "\nConn To Master 0\nWindowed Link 0\nDedicated Host 0\n"
                   : "First Time 0\nLog Messages 1\nAddress Name 0\nServer IP 127.0.0.1\nServer Port " + setup.port +
                         "\nServer Pass " + setup.password + "\nPly Name " + setup.name +
                         "\nConn To Master 0\nWindowed Link 0\n";
    cfg += setup.settings;
    WriteWholeFile(setup.folder + "/cfg.txt", std::vector<unsigned char>(cfg.begin(), cfg.end()));
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(toChild[1]);
      close(fromChild[0]);
      setenv("ZVR_GUEST_FOLDER", setup.folder.c_str(), 1);
      setenv("ZVR_GUEST_IN", std::to_string(toChild[0]).c_str(), 1);
      setenv("ZVR_GUEST_OUT", std::to_string(fromChild[1]).c_str(), 1);
      setenv("ZVR_GUEST_SECONDS", std::to_string(setup.seconds).c_str(), 1);
      setenv("ZVR_GUEST_ROLE", setup.host ? "host" : "guest", 1);
      setenv("ZVR_MASTER_ADDRESS", setup.master.empty() ? "127.0.0.1:1" : setup.master.c_str(), 1);
      setenv("UBSAN_OPTIONS", "print_stacktrace=1", 0);
      setenv("LANG", "C", 1);
      setenv("LC_ALL", "C", 1);
      unsetenv("DISPLAY");
      int err = open((setup.folder + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err >= 0) dup2(err, 2);
      int nul = open("/dev/null", O_WRONLY);
      if (nul >= 0) dup2(nul, 1);
      execl("/proc/self/exe", "guest", "--gtest_filter=ScriptedGuestChild.Run", (char*)nullptr);
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    reader_ = new LineReader(out_);
  }
  ~ScriptedGuest() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0 && !exited_) {
      // A bounded wait for a guest told to quit, then the kill.
      for (int i = 0; i < 100 && !Exited(); ++i) usleep(50000);
      if (!exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (out_ >= 0) close(out_);
    delete reader_;
  }

  const std::string& Name() const { return setup_.name; }
  void Send(const std::string& line) {
    if (in_ >= 0) WriteLine(in_, line);
  }
  void Type(const std::string& line) { Send("type " + line); }

  // Waits for a reported line beginning with prefix (and holding part, when
  // given) that came after the last one matched; the line, or "" after the
  // time-out. Every line read is kept.
  std::string WaitFor(const std::string& prefix, int timeoutMs, const std::string& part = "") {
    auto end = RealClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      for (; seen_ < lines_.size(); ++seen_) {
        const std::string& l = lines_[seen_];
        if (l.compare(0, prefix.size(), prefix) == 0 && l.find(part) != std::string::npos) return lines_[seen_++];
      }
      int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - RealClock::now()).count();
      std::string line;
      if (left < 0 || !reader_ || !reader_->Next(&line, left)) return "";
      lines_.push_back(line);
    }
  }
  // Reads what has arrived so far without waiting long.
  void Drain(int ms = 0) {
    std::string line;
    while (reader_ && reader_->Next(&line, ms)) lines_.push_back(line);
  }
  // Every line so far that begins with prefix and holds part.
  std::vector<std::string> Lines(const std::string& prefix, const std::string& part = "") {
    Drain();
    std::vector<std::string> found;
    for (const std::string& l : lines_)
      if (l.compare(0, prefix.size(), prefix) == 0 && l.find(part) != std::string::npos) found.push_back(l);
    return found;
  }
  // Everything it reported, for a failure's message.
  std::string Transcript() {
    Drain();
    std::string all = "---- " + setup_.name + "\n";
    for (const std::string& l : lines_) all += l + "\n";
    return all + ReadTextFile(setup_.folder + "/stderr.txt") + ReadTextFile(setup_.folder + "/deb.log");
  }
  // Its status line, asked for now.
  std::string Status(int timeoutMs = 300000) {
    Send("status");
    return WaitFor("status ", timeoutMs);
  }
  // Tells it to quit and waits for its exit status (-1 when it did not end).
  int Quit(int timeoutMs = 180000) {
    Send("quit");
    auto end = RealClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!Exited() && RealClock::now() < end) usleep(20000);
    Drain();
    if (!exited_) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  bool Exited() {
    if (exited_ || pid_ <= 0) return true;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = status;
    }
    return exited_;
  }

 private:
  GuestSetup setup_;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  LineReader* reader_ = nullptr;
  std::vector<std::string> lines_;
  size_t seen_ = 0;
  bool exited_ = false;
  int status_ = 0;
};

// The child suite's body: runs the guest described by the environment.
inline void RunChildFromEnvironment() {
  const char* folder = getenv("ZVR_GUEST_FOLDER");
  const char* in = getenv("ZVR_GUEST_IN");
  const char* out = getenv("ZVR_GUEST_OUT");
  const char* seconds = getenv("ZVR_GUEST_SECONDS");
  if (!folder || !in || !out) return;
  const char* role = getenv("ZVR_GUEST_ROLE");
  RunChild(folder, atoi(in), atoi(out), seconds ? atoi(seconds) : 240, role && strcmp(role, "host") == 0);
}

}  // namespace scriptedguest
