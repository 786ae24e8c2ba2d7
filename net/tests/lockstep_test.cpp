// Three machines in lock-step: a host and two guests, each a process of its
// own on its own fake clock (the three kept within a few frames of each
// other), over loopback through the test relay (which re-cuts the TCP
// streams and delays the pieces). They send random game
// packets at random display frames; every machine must execute the same
// entries at the same frames. Every wait is bounded in count and in time.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "app/cmdline.h"
#include "core/config.h"
#include "core/messagebox.h"
#include "core/profile.h"
#include "net/connectionslots.h"
#include "net/tests/nettest.h"
#include "net/tests/sessiontest.h"
#include "net/tests/packetstream.h"
#include "net/clocksync.h"
#include "net/positions.h"
#include "net/synccheck.h"
#include "net/votes.h"
#include "race/mpreplay.h"
#include "race/racecontrol.h"
#include "race/typedcommands.h"
#include "screens/joinscreen.h"
#include "platform/relay.h"
#include "tools/testing/physicsbodies.h"
#include "ui/popups.h"
#include "tools/testing/observers.h"

namespace {

const int TARGET_FRAMES = 20000;
const int HALFWAY_FRAMES = 10000;
const int DRIFT_FRAMES = 13000;     // where a drift run's second guest goes wrong
const int RUN_AHEAD_LIMIT = 150;    // frames a machine's clock may run ahead of its executed frames
const int CHILD_SECONDS = 240;      // a child gives up after this long
const int PARENT_SECONDS = 270;
// In the recorded race a fourth machine joins through the join sequence
// once the slowest clock has passed this time, and the recorder and the
// late guest each type a chat line. A decided race vote ends the race and
// its recording: race votes wait until the join is recorded.
const int MACHINES = 4;
const uint32_t LATE_JOIN_MS = 20000;
const int RECORDER_CHAT_FRAME = 1000;
const int RACE_VOTES_FROM_FRAME = 4000;
const char RECORDER_CHAT[] = "Recorder here";
const char LATE_CHAT[] = "Late guest here";
// A guest joins only a track this program knows.
const char RECORDED_TRACK[] = "Bramwell";

typedef std::chrono::steady_clock RealClock;

uint32_t Fnv(const uint8_t* bytes, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t k = 0; k < n; ++k) h = (h ^ bytes[k]) * 16777619u;
  return h;
}

void WriteLine(int fd, const std::string& line) {
  std::string text = line + "\n";
  ssize_t ignored = write(fd, text.data(), text.size());
  (void)ignored;
}

// One line from fd within timeoutMs, or "" (buffer per descriptor).
std::string ReadLine(int fd, int timeoutMs) {
  static std::map<int, std::string> pending;
  std::string& buffer = pending[fd];
  auto end = RealClock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    size_t at = buffer.find('\n');
    if (at != std::string::npos) {
      std::string line = buffer.substr(0, at);
      buffer.erase(0, at + 1);
      return line;
    }
    int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - RealClock::now()).count();
    if (left < 0) return "";
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    char chunk[256];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return "";
    buffer.append(chunk, (size_t)n);
  }
}

struct Channel {
  int toChild[2];
  int fromChild[2];
};

// The lines a machine logs, and the connection count a step last saw.
std::vector<std::string>* CountLog = nullptr;
int LastCount = 0;
int VotedRaceEnds = 0;   // races a vote ended
// With a race session: the fold of its shared state every 500 frames.
bool FoldSession = false;
const int FOLD_EVERY = 500;

// A multiplayer replay is recorded by one machine (run mode 0), and the fold
// it must rebuild (the session fold and the sync record) noted every frame.
bool RecordingMachine = false;
uint32_t ReplayFold() {
  uint8_t sync[SYNC_RECORD_BYTES];
  BuildSyncRecord(0, sync);
  return DispatchTest::Fold(DispatchTest::SessionFold(), sync, sizeof sync);
}

// A flat world taken as the loaded track: a replay opens only over one, and
// every machine must treat the track packets alike.
void LoadFlatWorld() {
  BuildTrigTables();
  ResetIdentityFrame();
  TrackObject* ground = new FlatGround(2000.0f, 0.0f, 0);
  CurrentWorld = MakeWorld(2000.0f, 1, &ground);
  snprintf(Config.mapName, sizeof Config.mapName, "%s", RaceTrackName);
}

void NoteConnectionCount() {
  const int frame = MultiplayerFrame - 1;
  // The race view counts the votes after each packet frame; a race a vote
  // ended starts again at once, so that the stream keeps racing.
  if (FoldSession) {
    CountRaceVotes(nullptr);
    if (GameState == GAME_MENUS) {
      ++VotedRaceEnds;
      GameState = GAME_RACING;
      SessionType = 1;
    }
  }
  if (RecordingMachine && MprRecording) {
    char line[64];
    snprintf(line, sizeof line, "P %d %08x", frame, ReplayFold());
    CountLog->push_back(line);
  }
  if (FoldSession && frame % FOLD_EVERY == 0) {
    char line[64];
    snprintf(line, sizeof line, "F %d %08x", frame, DispatchTest::SessionFold());
    CountLog->push_back(line);
  }
  if (ConnectionCount == LastCount) return;
  CountLog->push_back("C " + std::to_string(MultiplayerFrame - 1) + " " + std::to_string(ConnectionCount));
  LastCount = ConnectionCount;
}

// The machines' clocks, in memory they share: each machine runs its own
// clock, but never more than a few frames ahead of the slowest live one, as
// real clocks run at one rate. The guests' clock correction then sees the
// lateness a real session would.
const uint32_t CLOCK_SKEW_LIMIT_MS = 60;
struct SharedClocks {
  std::atomic<uint32_t> ms[MACHINES];
  std::atomic<int> alive[MACHINES];
};
SharedClocks* Shared = nullptr;

bool WithinSkew(uint32_t own) {
  uint32_t slowest = own;
  for (int m = 0; m < MACHINES; ++m)
    if (Shared->alive[m]) slowest = std::min(slowest, Shared->ms[m].load());
  return own - slowest < CLOCK_SKEW_LIMIT_MS;
}

// A machine showed a sync failure (every line passes the message hook), and
// the kick votes it was shown.
bool OutOfSyncSeen = false;
int VotesSeen = 0;
std::vector<std::string> SyncFailureLines;

// What the machines send: random bytes of a few types into a bare session,
// or the packet stream of legal and forged packets into a race.
enum Traffic { TRAFFIC_RANDOM, TRAFFIC_RACE };

// What the second guest does wrong late in the run: nothing, a result of
// its own that the others do not have, or no sync replies (as while it
// waits for a wind resend).
enum Drift { DRIFT_NONE, DRIFT_RESULT, DRIFT_SILENT };

struct MachineRun {
  int role;
  int in, out;   // from the parent, to the parent
  uint32_t seed;
  Traffic traffic;
  Drift drift;
  bool record;   // the first guest records the race as a replay
};

// The clock steps of a display frame: 5-15 ms, while the machine is not too
// far ahead of its executed frames nor of the slowest live clock. The
// machines that start together take the program's time from their clock.
// The late guest keeps its clock here (its program sleeps while it joins,
// which would move a fake clock on) and its program time only moves on by
// the steps, as a program's does, since joining may set it forward.
uint32_t LateGuestMs = 0;
void AdvanceClock(int role, const std::function<uint32_t(uint32_t)>& next) {
  const bool late = role == 3;
  if (MultiplayerTime - MultiplayerFrame < RUN_AHEAD_LIMIT && WithinSkew(late ? LateGuestMs : SysMilliseconds())) {
    const uint32_t step = 5 + next(11);
    SysAdvanceFakeClock(step);
    if (late) {
      LateGuestMs += step;
      TotalTimeMs += step;
    }
  } else {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (!late) TotalTimeMs = SysMilliseconds();
  Shared->ms[role] = late ? LateGuestMs : TotalTimeMs;
}

// The late guest (role 3): once the slowest clock of the others has passed
// the join time, it joins through the join screen, as a player does, and
// takes a car for every driver of the race it joined. False (with the
// reason logged) when it did not get in.
bool JoinLate(int port, RealClock::time_point deadline, const std::function<uint32_t(uint32_t)>& next,
              std::vector<std::string>& log) {
  uint32_t slowest = 0;
  for (;;) {
    if (RealClock::now() > deadline) {
      log.push_back("T timed out");
      return false;
    }
    bool any = false;
    slowest = UINT32_MAX;
    for (int m = 0; m < 3; ++m)
      if (Shared->alive[m]) {
        any = true;
        slowest = std::min(slowest, Shared->ms[m].load());
      }
    if (!any) {
      log.push_back("J nobody left to join");
      return false;
    }
    if (slowest >= LATE_JOIN_MS) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  SysUseFakeClock(true, slowest);
  TotalTimeMs = LateGuestMs = slowest;
  Shared->ms[3] = LateGuestMs;
  Shared->alive[3] = 1;
  Config.addressName = 0;
  snprintf(Config.serverIp, sizeof Config.serverIp, "127.0.0.1");
  snprintf(Config.serverPort, sizeof Config.serverPort, "%d", port);
  memset(Config.serverPass, 0, sizeof Config.serverPass);
  snprintf(LocalPlayer.name, sizeof LocalPlayer.name, "Late");
  SkipDrawing = 1;
  StartAction = START_JOIN;
  JoinScreen* screen = (JoinScreen*)OpenJoinScreen(nullptr, nullptr, nullptr, nullptr, JOIN_SPECIFIC);
  std::string states;
  int lastState = -1;
  while (screen->IsOpen) {
    if (RealClock::now() > deadline) {
      log.push_back("T timed out joining in state " + std::to_string(screen->state));
      return false;
    }
    if (screen->state != lastState) {
      lastState = screen->state;
      states += std::to_string(lastState) + " ";
    }
    AdvanceClock(3, next);
    JoinScreenStep(screen);
    if (screen->Child == &MessagePopup) {
      log.push_back("J failed (" + states + "): " + MessagePopup.Text);
      return false;
    }
  }
  const bool joined = !screen->closeRequest;
  JoinScreenStep(screen);   // a closed screen goes
  if (!joined) {
    log.push_back("J closed (" + states + ")");
    return false;
  }
  log.push_back("J " + std::to_string(MultiplayerFrame) + " " + std::to_string(ConnectionCount) + " " +
                std::to_string(OwnConnectionIndex));
  // The race view gives every driver a car.
  GameState = GAME_RACING;
  SessionType = 1;
  RaceSession* s = CurrentRaceSession;
  for (int i = 0; s && i < s->slotCount; ++i) {
    s->slots[i].car = new Car();
    s->slots[i].car->remote = 1;
  }
  if (s) s->RelinkCars();
  return true;
}

// A machine's session loop, in a child process; it writes <role>.log and
// ends with _exit.
[[noreturn]] void RunMachine(const MachineRun& run) {
  MessageCopy = [](const char* line, const char*, int) {
    if (strstr(line, "OOS -") || strstr(line, "Sync Late")) {
      OutOfSyncSeen = true;
      SyncFailureLines.push_back(line);
    }
    if (strstr(line, "voted to disconnect")) ++VotesSeen;
  };
  auto deadline = RealClock::now() + std::chrono::seconds(CHILD_SECONDS);
  std::vector<std::string> log;
  ExecutedEntryObserver = [](int frame, int index, const uint8_t* bytes, int n) {
    char line[64];
    snprintf(line, sizeof line, "E %d %d %08x", frame, index, Fnv(bytes, (size_t)n));
    Executed().push_back({frame, index, Bytes(line, line + strlen(line))});
  };
  SysRelay* relay = nullptr;
  int hostPort = 0;   // the late guest joins the host itself (its UDP port is the host's)
  if (run.role == 0) {
    if (run.record) {
      Config.maxConns = MACHINES + 1;
      Config.connToMaster = 0;
      memset(Config.gamePass, 0, sizeof Config.gamePass);
      memset(Config.gameAdmin, 0, sizeof Config.gameAdmin);
    }
    int port = StartTestHost();
    relay = port ? SysStartRelay(port, {run.seed, 3, 7, 0}) : nullptr;
    if (!relay) _exit(3);
    WriteLine(run.out, "port " + std::to_string(SysRelayPort(relay)) + " " + std::to_string(port));
    for (int c = 1; c <= 2; ++c) {
      if (!PollUntil([] { return JoinerCount > 0; }, IgnoreFrame, IgnoreFrame) || !TestAdmitJoiner(0, c)) _exit(4);
      WriteLine(run.out, "admitted");
    }
  } else if (run.role == 3) {
    std::string line = ReadLine(run.in, 30000);
    if (line.rfind("port ", 0) != 0 || line.find(' ', 5) == std::string::npos) _exit(5);
    hostPort = atoi(line.c_str() + line.find(' ', 5) + 1);
  } else {
    std::string line = ReadLine(run.in, 30000);
    if (line.rfind("port ", 0) != 0) _exit(5);
    int port = atoi(line.c_str() + 5);
    if (!Init(0, nullptr)) _exit(6);
    SysSocket s = ConnectTestClient(port);
    if (s == SYS_NO_SOCKET || !TestAddPeer(s, 0)) _exit(7);
  }
  if (run.role == 3) {
    ResetTranslations();
    BuildCrcTable();
    ClearConnectionSlots();
    ResetMultiplayerState(1, 0);
    snprintf(RaceTrackName, sizeof RaceTrackName, "%s", RECORDED_TRACK);
    LoadFlatWorld();
  } else {
    StartSession(run.role == 0, 3, run.role);
  }
  FoldSession = run.traffic == TRAFFIC_RACE;
  if (FoldSession && run.role != 3) DispatchTest::SetUpRace(run.role, GAME_RACING, true);
  if (run.record && run.role != 3) {
    snprintf(RaceTrackName, sizeof RaceTrackName, "%s", RECORDED_TRACK);
    LoadFlatWorld();
    RaceSession* s = CurrentRaceSession;
    s->windSetting = (uint8_t)RaceWind;
    s->qualifyMinutes = (uint8_t)RaceQualifyMinutes;
    s->raceLengthCode = (uint8_t)RaceLaps;
    if (run.role == 1) {
      std::filesystem::create_directories("data/mpr");
      Config.mprAutoSave = 1;
      RunMode = RUN_NORMAL;
      MprStartRecording(0);
      RecordingMachine = MprRecording != 0;
    }
  }
  DispatchTest::PacketStream stream(run.seed, run.role);
  WriteLine(run.out, "ready");
  if (ReadLine(run.in, 60000) != "go") _exit(8);

  uint32_t r = run.seed * 2654435761u + (uint32_t)run.role * 40503u + 1;
  std::function<uint32_t(uint32_t)> next = [&r](uint32_t n) {
    r = r * 1103515245u + 12345u;
    return (r >> 8) % n;
  };
  bool joined = true;
  int joinFrame = 0;
  if (run.role == 3) {
    joined = JoinLate(hostPort, deadline, next, log);
    joinFrame = MultiplayerFrame;
  } else {
    SysUseFakeClock(true, 0);
    CompleteSend();   // every machine's first bundle is stamped 0
  }
  bool half = false, done = false, chatted = false;
  CountLog = &log;
  LastCount = ConnectionCount;
  for (long iteration = 0; joined && iteration < 20000000L; ++iteration) {
    if (RealClock::now() > deadline) {
      log.push_back("T timed out");
      break;
    }
    AdvanceClock(run.role, next);
    // A chat line from the recorder, and one from the late guest once it
    // is in.
    if (!chatted && RecordingMachine && MultiplayerFrame >= RECORDER_CHAT_FRAME) {
      RunTextCommand(nullptr, RECORDER_CHAT, 0);
      chatted = true;
    }
    if (!chatted && run.role == 3 && MultiplayerFrame >= joinFrame + 500) {
      RunTextCommand(nullptr, LATE_CHAT, 0);
      chatted = true;
    }
    // In the race the first guest now and then votes to kick the other; one
    // vote of the two needed runs out unfinished.
    // (The host takes a vote only while its forged flags allow votes.)
    if (FoldSession && run.role == 1 && next(500) == 0) SendKickBanVote(VOTE_KICK, 2);
    // The second guest drifts once the quiet checks have found it in step.
    bool drifting = MultiplayerFrame >= DRIFT_FRAMES;
    if (run.role == 2 && drifting && run.drift == DRIFT_RESULT && CurrentRaceSession) {
      RaceSession* s = CurrentRaceSession;
      for (int i = 0; i < s->slotCount; ++i)
        if (s->slots[i].car) s->slots[i].car->pitStops = 250;
    }
    if (run.role == 2 && drifting && run.drift == DRIFT_SILENT) WindResendFlag = 1;
    // Most packets hold the sync checks back for a while: the drift runs
    // race their second half quietly, so that the checks come every 1200
    // frames.
    bool quiet = run.drift != DRIFT_NONE && half;
    if (FoldSession && next(100) < 8 && !quiet && run.role != 3) {
      Bytes packet = stream.Packet();
      const bool raceVote = packet.size() >= 2 && packet[0] == 17 && packet[1] <= 2;
      if (!run.record || !raceVote || MultiplayerFrame >= RACE_VOTES_FROM_FRAME)
        SendGamePacket(packet.data(), (int)packet.size());
    } else if (!FoldSession && next(100) < 8) {
      static const uint8_t types[5] = {2, 17, 30, 31, 50};
      uint8_t packet[40];
      int n = 1 + (int)next(40);
      for (int k = 0; k < n; ++k) packet[k] = (uint8_t)next(256);
      packet[0] = types[next(5)];
      SendGamePacket(packet, n);
    }
    if (next(100) < 3) CompleteSend();   // as a race view sends between the due bundles
    // The display frame's order as a race view runs it, with a step after
    // each frame that notes a change of the connection list at its frame.
    UpdateMultiplayerTime();
    MultiplayerPoll();
    if (OwnFramesSent < MultiplayerTime) CompleteSend();
    PollUdpPositions();
    RunDueFrames(NoteConnectionCount);
    EmergencyRestartCheck();
    if (SessionEndCode) {
      log.push_back("S ended");
      break;
    }
    if (!half && MultiplayerFrame >= HALFWAY_FRAMES) {
      half = true;
      WriteLine(run.out, "half");
    }
    if (!done && MultiplayerFrame >= TARGET_FRAMES) {
      done = true;
      WriteLine(run.out, "done");
    }
    pollfd p = {run.in, POLLIN, 0};
    if ((iteration & 63) == 0 && poll(&p, 1, 0) > 0 && ReadLine(run.in, 0) == "stop") break;
  }
  Shared->alive[run.role] = 0;
  if (RecordingMachine) {
    // A race a vote ended stopped the recording already.
    MprStop();
    if (!MprSaveAs("Lockstep")) log.push_back("M replay not saved");
  }
  for (const ExecutedEntry& e : Executed()) log.push_back(std::string(e.bytes.begin(), e.bytes.end()));
  log.push_back("L " + std::to_string(MultiplayerFrame - 1));
  log.push_back("R " + std::to_string(VotedRaceEnds));
  if (CountMessages("Lost connection to P2")) log.push_back("M lost P2");
  if (CountMessages("Lost connection to host")) log.push_back("M lost host");
  if (CountMessages("Lost synchronisation with host")) log.push_back("M lost sync");
  // The sync checks: any machine named out of sync or late, and the guests
  // the host found in step.
  if (OutOfSyncSeen) log.push_back("M out of sync");
  for (const std::string& line : SyncFailureLines) log.push_back("O " + line);
  if (VotesSeen) log.push_back("V seen");
  if (run.role == 0) {
    int synchronised = 0;
    for (int c = 1; c < ConnectionCount; ++c) synchronised += GameConnections[c].synchronised;
    log.push_back("Y " + std::to_string(synchronised));
  }
  std::ofstream file(std::to_string(run.role) + ".log");
  for (const std::string& line : log) file << line << "\n";
  file.close();
  WriteLine(run.out, "exit");
  _exit(0);
}

struct MachineLog {
  std::vector<std::string> lines;
  int last = -1;
  bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  bool HasEnding(const std::string& start, const std::string& end) const {
    for (const std::string& line : lines)
      if (line.size() >= start.size() + end.size() && line.compare(0, start.size(), start) == 0 &&
          line.compare(line.size() - end.size(), end.size(), end) == 0)
        return true;
    return false;
  }
  // Every line but the executed entries and folds, for a failure's message.
  std::string Notes() const {
    std::string notes;
    for (const std::string& line : lines)
      if (!line.empty() && line[0] != 'E' && line[0] != 'F' && line[0] != 'P') notes += line + "\n";
    return notes;
  }
  // Entries and connection-count changes up to a frame.
  std::vector<std::string> Upto(int frame) const {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
      if (line.empty() || (line[0] != 'E' && line[0] != 'C' && line[0] != 'F')) continue;
      if (atoi(line.c_str() + 2) <= frame) out.push_back(line);
    }
    return out;
  }
};

MachineLog ReadLog(int role) {
  MachineLog log;
  std::ifstream file(std::to_string(role) + ".log");
  std::string line;
  while (std::getline(file, line)) {
    log.lines.push_back(line);
    if (line.rfind("L ", 0) == 0) log.last = atoi(line.c_str() + 2);
  }
  return log;
}

enum Kill { KILL_NONE, KILL_GUEST, KILL_HOST };

class LockStepTest : public ::testing::Test {
 protected:
  // Runs the three machines; the one named is killed once it is halfway.
  void RunSession(Kill kill, uint32_t seed, Traffic traffic = TRAFFIC_RANDOM, Drift drift = DRIFT_NONE,
                  bool record = false) {
    signal(SIGPIPE, SIG_IGN);
    // A recorded race has a fourth machine that joins during it.
    const int machines = record ? MACHINES : 3;
    void* page = mmap(nullptr, sizeof(SharedClocks), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    Shared = new (page) SharedClocks();
    for (int m = 0; m < MACHINES; ++m) {
      Shared->ms[m] = 0;
      Shared->alive[m] = m < 3;   // the late guest counts once it joins
    }
    Channel ch[MACHINES];
    for (int m = 0; m < machines; ++m) {
      ASSERT_EQ(pipe(ch[m].toChild), 0);
      ASSERT_EQ(pipe(ch[m].fromChild), 0);
    }
    for (int m = 0; m < machines; ++m) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) RunMachine({m, ch[m].toChild[0], ch[m].fromChild[1], seed, traffic, drift, record});
      pids[m] = pid;
    }
    auto deadline = RealClock::now() + std::chrono::seconds(PARENT_SECONDS);
    auto fromChild = [&](int m, int ms) { return ReadLine(ch[m].fromChild[0], ms); };
    auto toChild = [&](int m, const std::string& line) { WriteLine(ch[m].toChild[1], line); };

    std::string port = fromChild(0, 30000);
    ASSERT_EQ(port.rfind("port ", 0), 0u) << port;
    toChild(1, port);
    ASSERT_EQ(fromChild(0, 30000), "admitted");
    toChild(2, port);
    ASSERT_EQ(fromChild(0, 30000), "admitted");
    if (machines > 3) toChild(3, port);
    for (int m = 0; m < machines; ++m) ASSERT_EQ(fromChild(m, 30000), "ready") << m;
    for (int m = 0; m < machines; ++m) toChild(m, "go");

    int victim = kill == KILL_GUEST ? 2 : kill == KILL_HOST ? 0 : -1;
    bool done[MACHINES] = {}, exited[MACHINES] = {}, killed[MACHINES] = {};
    auto finished = [&] {
      for (int m = 0; m < machines; ++m)
        if (!exited[m] && !killed[m]) return false;
      return true;
    };
    bool stopped = false;
    while (!finished() && RealClock::now() < deadline) {
      for (int m = 0; m < machines; ++m) {
        if (exited[m] || killed[m]) continue;
        std::string line = fromChild(m, 5);
        if (line == "half" && m == victim) {
          ::kill(pids[m], SIGKILL);
          killed[m] = true;
          Shared->alive[m] = 0;
        } else if (line == "done") {
          done[m] = true;
        } else if (line == "exit") {
          exited[m] = true;
        }
      }
      bool all = true;
      for (int m = 0; m < machines; ++m) all = all && (done[m] || killed[m] || exited[m]);
      if (all && !stopped) {
        for (int m = 0; m < machines; ++m)
          if (!killed[m] && !exited[m]) toChild(m, "stop");
        stopped = true;
      }
    }
    for (int m = 0; m < machines; ++m) {
      if (!exited[m]) ::kill(pids[m], SIGKILL);
      int status = 0;
      waitpid(pids[m], &status, 0);
      if (!killed[m]) {
        EXPECT_TRUE(exited[m]) << "machine " << m << " status " << status;
      }
    }
    munmap(page, sizeof(SharedClocks));
    Shared = nullptr;
    for (int m = 0; m < machines; ++m) {
      close(ch[m].toChild[0]);
      close(ch[m].toChild[1]);
      close(ch[m].fromChild[0]);
      close(ch[m].fromChild[1]);
    }
  }

  // The entries agree up to the last frame every one of these executed while
  // all were still in the session. The parent stops the machines only after
  // each has passed the target frame, and a machine that has stopped is lost
  // to the others with its last bundles still in the relay: frames past the
  // target are the shutdown's, not the session's.
  void ExpectAgreement(const std::vector<int>& machines) {
    int upto = TARGET_FRAMES - 1;
    for (int m : machines) {
      MachineLog log = ReadLog(m);
      EXPECT_FALSE(log.Has("T timed out")) << m;
      ASSERT_GE(log.last, 0) << m;
      upto = std::min(upto, log.last);
    }
    std::vector<std::string> first = ReadLog(machines[0]).Upto(upto);
    EXPECT_GT(first.size(), 100u);
    for (size_t k = 1; k < machines.size(); ++k) {
      std::vector<std::string> other = ReadLog(machines[k]).Upto(upto);
      for (size_t i = 0; i < first.size() && i < other.size(); ++i) {
        ASSERT_EQ(first[i], other[i]) << "machine " << machines[k] << " entry " << i << " up to " << upto;
      }
      ASSERT_EQ(first.size(), other.size()) << "machine " << machines[k] << " up to " << upto;
    }
  }

  TempFolder folder;
  pid_t pids[MACHINES] = {};
};

TEST_F(LockStepTest, ThreeMachinesExecuteTheSameEntriesAtTheSameFrames) {
  RunSession(KILL_NONE, 20240611u);
  for (int m = 0; m < 3; ++m) EXPECT_GE(ReadLog(m).last, TARGET_FRAMES - 1) << m;
  ExpectAgreement({0, 1, 2});
  // Every machine's packets reached every machine.
  int fromEach[3] = {};
  for (const std::string& line : ReadLog(1).lines) {
    int frame, index;
    if (sscanf(line.c_str(), "E %d %d", &frame, &index) == 2 && index >= 0 && index < 3) ++fromEach[index];
  }
  for (int m = 0; m < 3; ++m) EXPECT_GT(fromEach[m], 300) << m;
}

// The race stream: every machine executes the same entries and keeps the
// same connections, slots, settings and results, forged packets and all.
TEST_F(LockStepTest, ThreeMachinesRacingWithForgedPacketsKeepOneSessionState) {
  RunSession(KILL_NONE, 9090u, TRAFFIC_RACE);
  for (int m = 0; m < 3; ++m) EXPECT_GE(ReadLog(m).last, TARGET_FRAMES - 1) << m;
  ExpectAgreement({0, 1, 2});
  int folds = 0;
  std::set<std::string> distinct;
  for (const std::string& line : ReadLog(0).lines)
    if (line.rfind("F ", 0) == 0) {
      ++folds;
      distinct.insert(line.substr(line.rfind(' ')));
    }
  EXPECT_GE(folds, TARGET_FRAMES / FOLD_EVERY - 1);
  EXPECT_GT(distinct.size(), 5u);   // the state moved
  // The host's sync checks found both guests in step, and nobody drifted.
  for (int m = 0; m < 3; ++m) EXPECT_FALSE(ReadLog(m).Has("M out of sync")) << m;
  EXPECT_TRUE(ReadLog(0).Has("Y 2"));
  for (int m = 0; m < 3; ++m) EXPECT_TRUE(ReadLog(m).Has("V seen")) << m;
  // Votes ended races (guests' forged sub-codes are ignored alike).
  std::string ends;
  for (const std::string& line : ReadLog(0).lines)
    if (line.rfind("R ", 0) == 0) ends = line;
  EXPECT_NE(ends, "R 0");
  EXPECT_FALSE(ends.empty());
}

// A guest whose state drifts, or that stops answering the sync requests,
// is named by the host and leaves at one frame on the others.
TEST_F(LockStepTest, ADriftedOrSilentGuestIsNamedAndLeaves) {
  struct Case {
    Drift drift;
    const char* named;      // the end of the host's line about the second guest
    const char* guestSees;  // what the second guest shows as it leaves
  } cases[] = {{DRIFT_RESULT, "^1 : OOS - R4", "M lost sync"}, {DRIFT_SILENT, "^1 : Sync Late", "M lost host"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    RunSession(KILL_NONE, 5150u, TRAFFIC_RACE, c.drift);
    MachineLog host = ReadLog(0), guest = ReadLog(1), drifted = ReadLog(2);
    // The forged packets may have renamed the guest: its line ends alike.
    EXPECT_TRUE(host.HasEnding("O \x9b ", c.named)) << host.Notes();
    EXPECT_TRUE(guest.HasEnding("O \x9b ", c.named)) << guest.Notes();
    EXPECT_TRUE(drifted.Has("S ended")) << drifted.Notes();
    // The message saying why reached it before its connection closed.
    EXPECT_TRUE(drifted.Has(c.guestSees)) << drifted.Notes();
    EXPECT_GE(host.last, TARGET_FRAMES - 1);
    std::string removal;
    for (const std::string& l : host.lines)
      if (l.rfind("C ", 0) == 0) removal = l;
    ASSERT_FALSE(removal.empty());
    EXPECT_EQ(removal.substr(removal.size() - 2), " 2");
    EXPECT_GT(atoi(removal.c_str() + 2), DRIFT_FRAMES);
    EXPECT_TRUE(guest.Has(removal));
    ExpectAgreement({0, 1});
  }
}

TEST_F(LockStepTest, AGuestKilledHalfwayIsRemovedByTheOthersAtOneFrame) {
  RunSession(KILL_GUEST, 777u);
  MachineLog host = ReadLog(0), guest = ReadLog(1);
  EXPECT_TRUE(host.Has("M lost P2"));
  EXPECT_GE(host.last, TARGET_FRAMES - 1);
  EXPECT_GE(guest.last, TARGET_FRAMES - 1);
  std::string removal;
  for (const std::string& line : host.lines)
    if (line.rfind("C ", 0) == 0) removal = line;
  ASSERT_FALSE(removal.empty());
  EXPECT_EQ(removal.substr(removal.size() - 2), " 2");
  EXPECT_GT(atoi(removal.c_str() + 2), HALFWAY_FRAMES);
  EXPECT_TRUE(guest.Has(removal));
  ExpectAgreement({0, 1});
}

TEST_F(LockStepTest, KillingTheHostEndsBothGuestsSessions) {
  RunSession(KILL_HOST, 4242u);
  for (int m = 1; m <= 2; ++m) {
    MachineLog guest = ReadLog(m);
    EXPECT_TRUE(guest.Has("S ended")) << m;
    EXPECT_TRUE(guest.Has("M lost host")) << m;
    EXPECT_GE(guest.last, HALFWAY_FRAMES - 200) << m;
  }
  ExpectAgreement({1, 2});
}

// The first guest records the race (run mode 0) as a multiplayer replay;
// a fourth machine joins during it through the join sequence, and the
// recorder and the late guest type a chat line each. Played back in a fresh
// process through the replay reader and the real handlers, the session
// folds as the guest's did at every frame it recorded, the join and the
// chat lines come back, nothing is sent, and a second playback folds the
// same.
TEST_F(LockStepTest, ARecordedRacePlaysBackToTheRecordersFoldAtEveryFrame) {
  RunSession(KILL_NONE, 9090u, TRAFFIC_RACE, DRIFT_NONE, true);
  ExpectAgreement({0, 1, 2});
  MachineLog recorder = ReadLog(1), late = ReadLog(3);
  EXPECT_FALSE(recorder.Has("M replay not saved"));
  // The late guest got in as the fourth connection, and every machine added
  // it at one frame.
  std::string joinLine;
  for (const std::string& line : late.lines)
    if (line.rfind("J ", 0) == 0) joinLine = line;
  ASSERT_EQ(joinLine.substr(joinLine.find(' ', 2) + 1), "4 3") << late.Notes();
  std::string added;
  for (const std::string& line : recorder.lines)
    if (line.rfind("C ", 0) == 0 && line.substr(line.rfind(' ')) == " 4") added = line;
  ASSERT_FALSE(added.empty()) << recorder.Notes();
  EXPECT_GT(atoi(added.c_str() + 2), (int)(LATE_JOIN_MS / 10));
  EXPECT_LT(atoi(added.c_str() + 2), RACE_VOTES_FROM_FRAME);
  EXPECT_TRUE(ReadLog(0).Has(added));
  EXPECT_TRUE(ReadLog(2).Has(added));
  // It stayed in step to the end, as did the others.
  EXPECT_GE(late.last, TARGET_FRAMES - 1) << late.Notes();
  for (int m = 0; m < MACHINES; ++m) EXPECT_FALSE(ReadLog(m).Has("M out of sync")) << m << ReadLog(m).Notes();
  std::map<int, std::string> recorded;
  for (const std::string& line : recorder.lines)
    if (line.rfind("P ", 0) == 0) recorded[atoi(line.c_str() + 2)] = line.substr(line.rfind(' ') + 1);
  ASSERT_GT(recorded.size(), 300u);
  const std::string here = std::filesystem::current_path().string();
  std::vector<std::string> first;
  for (int pass = 0; pass < 2; ++pass) {
    std::filesystem::remove(here + "/played.txt");
    const std::string command = "ZVR_LOCKSTEP_PLAY='" + here + "' /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=LockStepChild.PlaybackOfTheRecordedRace >play.log 2>&1";
    ASSERT_EQ(system(command.c_str()), 0) << pass;
    std::ifstream file(here + "/played.txt");
    std::vector<std::string> lines;
    std::map<int, std::string> played;
    std::set<std::string> notes;   // the connection counts and chat lines the playback showed
    std::string line;
    while (std::getline(file, line)) {
      lines.push_back(line);
      EXPECT_NE(line, "sent") << "a packet left the playback";
      if (line.empty() || !isdigit((unsigned char)line[0])) {
        notes.insert(line);
        continue;
      }
      played[atoi(line.c_str())] = line.substr(line.rfind(' ') + 1);
    }
    EXPECT_TRUE(notes.count(added)) << "the late guest was not added at its frame";
    EXPECT_TRUE(notes.count(std::string("M ") + RECORDER_CHAT));
    EXPECT_TRUE(notes.count(std::string("M ") + LATE_CHAT));
    // Playback ends with the last record; the recording went on over the
    // frames without packets until the race ended.
    ASSERT_FALSE(played.empty());
    const int last = played.rbegin()->first;
    EXPECT_GT(last, recorded.rbegin()->first - 200);
    size_t compared = 0;
    for (const auto& [frame, fold] : recorded) {
      if (frame > last) break;
      auto at = played.find(frame);
      ASSERT_NE(at, played.end()) << "frame " << frame << " not played (" << played.size() << " played)";
      ASSERT_EQ(at->second, fold) << "frame " << frame;
      ++compared;
    }
    EXPECT_GT(compared, recorded.size() - 200);
    if (pass == 0) first = lines;
    else EXPECT_TRUE(lines == first);
  }
}

// Run by the test above in a process of its own: a "Child" suite is left out
// of the test list, so it runs only when a test starts it.
class LockStepChild : public LockStepTest {};
TEST_F(LockStepChild, PlaybackOfTheRecordedRace) {
  const char* from = getenv("ZVR_LOCKSTEP_PLAY");
  if (!from) GTEST_SKIP() << "started by the round trip";
  std::filesystem::create_directories("data/mpr");
  std::filesystem::copy_file(std::string(from) + "/data/mpr/Lockstep.mpr", "data/mpr/Lockstep.mpr");
  ResetTranslations();
  BuildCrcTable();
  snprintf(RaceTrackName, sizeof RaceTrackName, "%s", RECORDED_TRACK);
  LoadFlatWorld();
  ASSERT_EQ(MprOpen(nullptr, "Lockstep"), 0) << PendingMessageBox.text;
  ASSERT_EQ(MprReadStart(nullptr), 1) << PendingMessageBox.text;
  GameState = GAME_RACING;
  // The race view gives every driver a car as the race starts.
  RaceSession* s = CurrentRaceSession;
  for (int i = 0; i < s->slotCount; ++i) {
    s->slots[i].car = new Car();
    s->slots[i].car->remote = 1;
  }
  s->RelinkCars();
  FILE* out = fopen((std::string(from) + "/played.txt").c_str(), "w");
  ASSERT_NE(out, nullptr);
  // The chat lines the playback shows.
  static std::vector<std::string> chat;
  MessageCopy = [](const char* line, const char*, int) {
    for (const char* text : {RECORDER_CHAT, LATE_CHAT})
      if (strstr(line, text)) chat.push_back(text);
  };
  int count = ConnectionCount;
  for (int frame = 0; frame < TARGET_FRAMES * 2; ++frame) {
    const int going = MprPlayFrame(frame);
    // As the recorder's race did after each frame.
    CountRaceVotes(nullptr);
    if (GameState == GAME_MENUS) {
      GameState = GAME_RACING;
      SessionType = 1;
    }
    if (PacketBundle[0] != BUNDLE_HEADER_BYTES) fprintf(out, "sent\n");
    fprintf(out, "%d %08x\n", frame, ReplayFold());
    if (ConnectionCount != count) {
      count = ConnectionCount;
      fprintf(out, "C %d %d\n", frame, count);
    }
    if (!going || !MultiplayerReplayPlaying) break;
  }
  for (const std::string& text : chat) fprintf(out, "M %s\n", text.c_str());
  MessageCopy = nullptr;
  fclose(out);
  MprStop();
  DispatchTest::DropSession();
}

}  // namespace
