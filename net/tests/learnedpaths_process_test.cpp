// An AI driver's learned line through the running program: zvr in its normal
// run mode, driven as an outside program drives it, over InSim (typed lines
// in, race events and car information out). An AI driver alone on the grid
// of a kit track races; after its first lap the race is ended, and its
// learned line is in data\knw in its file's format. The next race reads
// the file and drives by it; a damaged file is refused with its message and
// the driver learns afresh.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/tests/insimclient.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/freeport.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"

namespace {

typedef std::chrono::steady_clock Clock;

// Only the letters and digits of a name, as the file's name holds it.
std::string LettersAndDigits(const std::string& name) {
  std::string out;
  for (char c : name)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

float FloatAt(const std::vector<unsigned char>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= (uint32_t)b[at + (size_t)i] << (8 * i);
  float f;
  memcpy(&f, &v, 4);
  return f;
}
int32_t IntAt(const std::vector<unsigned char>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= (uint32_t)b[at + (size_t)i] << (8 * i);
  return (int32_t)v;
}
void PutInt(std::vector<unsigned char>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + (size_t)i] = (unsigned char)(v >> (8 * i));
}

// The learned-path file of the current version: the common header (magic
// "QZPINF", a zero byte, version 246), the node count, seven floats a node
// (offset, speed, grip, longitudinal grip, banking, direction x and y),
// the curve count and three integers a curve (first node, last node,
// length). Empty when it does not hold together.
struct LearnedFile {
  int nodes = -1, curves = -1;
  std::string fault;
};
LearnedFile ReadLearnedFile(const std::vector<unsigned char>& b) {
  LearnedFile f;
  if (b.size() < 16) return f.fault = "short file", f;
  if (std::string(b.begin(), b.begin() + 6) != "QZPINF" || b[6] != 0 || b[7] != 246)
    return f.fault = "header " + std::string(b.begin(), b.begin() + 8), f;
  const int n = IntAt(b, 8);
  if (n <= 0 || b.size() < 16 + 28 * (size_t)n) return f.fault = "node count " + std::to_string(n), f;
  for (int i = 0; i < n; ++i) {
    const size_t at = 12 + 28 * (size_t)i;
    const float speed = FloatAt(b, at + 4), dx = FloatAt(b, at + 20), dy = FloatAt(b, at + 24);
    if (!(speed >= 0.0f && speed <= 200.0f)) return f.fault = "node " + std::to_string(i) + " speed", f;
    if (!(std::fabs(std::sqrt(dx * dx + dy * dy) - 1.0f) < 0.01f))
      return f.fault = "node " + std::to_string(i) + " direction", f;
  }
  const size_t curvesAt = 12 + 28 * (size_t)n;
  const int c = IntAt(b, curvesAt);
  if (c <= 0 || b.size() != curvesAt + 4 + 12 * (size_t)c) return f.fault = "curve count " + std::to_string(c), f;
  for (int k = 0; k < c; ++k) {
    const size_t at = curvesAt + 4 + 12 * (size_t)k;
    const int first = IntAt(b, at), last = IntAt(b, at + 4);
    if (first < 0 || first >= n || last < 0 || last >= n) return f.fault = "curve " + std::to_string(k), f;
  }
  f.nodes = n;
  f.curves = c;
  return f;
}

// Asks the condition every quarter second up to the time-out.
bool Within(int seconds, const std::function<bool()>& condition) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return condition();
}

// Every learned-path file in the folder.
std::vector<std::string> LearnedFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    if (entry.path().extension() == ".knw") names.push_back(entry.path().filename().string());
  return names;
}

class LearnedPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SysSocketStartup(), 0);
    std::string error;
    ASSERT_EQ(WriteTestKit(folder.path(), &error), 1) << error;
    const std::string cfg = "First Time 0\nLog Messages 1\n";
    WriteWholeFile(folder.path() + "/cfg.txt", std::vector<unsigned char>(cfg.begin(), cfg.end()));
    port = FreePort(true);
    ASSERT_GT(port, 0);
    link = std::make_unique<InSimTestClient>();
  }
  void TearDown() override {
    link.reset();
    SysSocketCleanup();
  }

  // The client asks for race events and car information every second.
  bool Connect() {
    for (int i = 0; i < 240; ++i) {
      link->Send(port, Isi(0, 0x21, 1));
      link->Send(port, Tiny("VER"));
      if (!Next("VER", 500).empty()) return true;
    }
    return false;
  }
  // The next datagram within a fifth of a second, kept by Keep. The
  // program closes a link it has heard nothing from for two minutes: a
  // question every ten seconds keeps it open through a long race.
  Bytes Poll() {
    if (Clock::now() > nextQuestion) {
      link->Send(port, Tiny("SST"));
      nextQuestion = Clock::now() + std::chrono::seconds(10);
    }
    Bytes b = link->Receive(200);
    Keep(b);
    return b;
  }
  // The next datagram of the tag within the wait.
  Bytes Next(const char* tag, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      Bytes b = Poll();
      if (TagOf(b) == tag) return b;
    }
    return {};
  }
  // What the test reads from the stream on the way: the AI's name and car,
  // the path's node count and the car's speeds in this race.
  void Keep(const Bytes& b) {
    const std::string tag = TagOf(b);
    if (tag == "NPL" && b.size() >= 100) {
      driver = TextAt(b, 28, 32);
      car = TextAt(b, 60, 32);
    } else if (tag == "RST" && b.size() >= 20) {
      trackCode = TextAt(b, 8, 6);
      racing = true;
      speeds.clear();
    } else if (tag == "MCI" && racing && b.size() >= 36 && b[8] >= 1) {
      pathNodes = (int)GetLe(b, 4, 2);
      const float speed = (float)GetLe(b, 12 + 16, 2) / 327.68f;
      // From the moment the car first moves.
      if (!speeds.empty() || speed > 0.5f) speeds.push_back(speed);
    }
  }
  // The typed line, sent once (a line sent again would run again: a second
  // driver), and its echo waited for.
  bool Type(const std::string& line) {
    link->Send(port, Mst(line.c_str()));
    const auto end = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < end) {
      Bytes b = Poll();
      if (TagOf(b) == "MSO" && TextAt(b, 4, 128) == line) return true;
    }
    return false;
  }
  // The fastest of the car's first seconds of speeds in this race (one
  // each second), waited for.
  float FastestOfFirst(int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(300);
    while ((int)speeds.size() < seconds && Clock::now() < end) Poll();
    if ((int)speeds.size() < seconds) return -1.0f;
    float most = 0.0f;
    for (int i = 0; i < seconds; ++i) most = std::fmax(most, speeds[(size_t)i]);
    return most;
  }
  // Whether a race runs, by the state the program reports (rebuilt once a
  // frame); -1 without an answer.
  int Racing() {
    link->Send(port, Tiny("SST"));
    const Bytes sta = Next("STA", 3000);
    return sta.size() == 28 ? (int)(GetLe(sta, 8, 2) & 1) : -1;
  }
  // Ends the race: the setup screen is back, the AI drivers gone with the
  // race and what they learned saved.
  bool EndRace() {
    // The answer after the first without a race is built a frame later:
    // by then the race view is gone, and what its drivers learned saved.
    const bool ended = Type("/end") && Within(120, [&] { return Racing() == 0; }) && Racing() == 0;
    racing = false;
    return ended;
  }
  // Starts a race from the setup screen; the car's speeds are taken from
  // its start on.
  bool StartRace() {
    racing = false;
    speeds.clear();
    return Type("/ready");
  }

  TempFolder folder;
  int port = 0;
  // Made once the sockets are started.
  std::unique_ptr<InSimTestClient> link;
  std::string driver, car, trackCode;
  int pathNodes = 0;
  std::vector<float> speeds;
  bool racing = false;   // a race's start seen, its end not yet
  Clock::time_point nextQuestion = Clock::now();
};

constexpr const char* FIRST_TIME = "AI driver's first time";

TEST_F(LearnedPaths, AnAiDriversLapIsSavedAndTheNextRaceDrivesByIt) {
  ZvrProcess zvr(folder.path(), {"/insim=" + std::to_string(port), "/windowed=no"});
  ASSERT_TRUE(zvr.WaitForLog("end of intro")) << zvr.Log() << zvr.Stderr();
  ASSERT_TRUE(Connect()) << zvr.Log();
  const std::string knw = folder.path() + "/data/knw";
  ASSERT_TRUE(LearnedFiles(knw).empty());

  // Single player, the own driver off the grid, one AI driver on it.
  ASSERT_TRUE(Type("/sp"));
  ASSERT_TRUE(zvr.WaitForLog("Track loaded")) << zvr.Log();
  ASSERT_TRUE(Type("/clear"));
  ASSERT_TRUE(Type("/ai"));
  ASSERT_FALSE(Next("NPL", 60000).empty()) << zvr.Log();
  ASSERT_FALSE(driver.empty());

  // The first race: the driver has no file and builds its line.
  ASSERT_TRUE(StartRace());
  ASSERT_TRUE(zvr.WaitForLog(FIRST_TIME, 120000)) << zvr.Log();
  const float firstRaceFastest = FastestOfFirst(12);
  EXPECT_GT(firstRaceFastest, 8.0f) << "the AI's first 12 seconds";
  ASSERT_FALSE(Next("LAP", 600000).empty()) << "no lap\n" << zvr.Log();
  ASSERT_TRUE(EndRace()) << zvr.Log();

  // Its learned line: one file, named by the track's configuration, the
  // driver, the car and the level, in the file's format, a node for each of
  // the path's nodes.
  ASSERT_TRUE(Within(60, [&] { return !LearnedFiles(knw).empty(); })) << zvr.Log();
  const std::vector<std::string> files = LearnedFiles(knw);
  ASSERT_EQ(files.size(), 1u);
  const std::string stem = trackCode + "_" + LettersAndDigits(driver) + "_" + LettersAndDigits(car) + "_";
  const std::string& name = files[0];
  EXPECT_EQ(name.compare(0, stem.size(), stem), 0) << name << " for " << stem;
  const std::string level = name.size() > stem.size() + 4 ? name.substr(stem.size(), name.size() - stem.size() - 4) : "";
  EXPECT_TRUE(level == "NEWBIE" || level == "LEARNER" || level == "OK" || level == "QUICK" || level == "PRO") << name;
  const std::string path = knw + "/" + name;
  const std::vector<unsigned char> learned = ReadWholeFile(path);
  const LearnedFile read = ReadLearnedFile(learned);
  ASSERT_TRUE(read.fault.empty()) << read.fault;
  EXPECT_EQ(read.nodes, pathNodes);

  // The second race reads it: the file's line, slowed by the test to 3 m/s
  // on every node, is what the driver drives by, and it learns nothing anew.
  std::vector<unsigned char> slow = learned;
  const uint32_t threeMetres = 0x40400000u;   // 3.0f
  for (int i = 0; i < read.nodes; ++i) PutInt(&slow, 12 + 28 * (size_t)i + 4, threeMetres);
  WriteWholeFile(path, slow);
  ASSERT_TRUE(StartRace());
  const float secondRaceFastest = FastestOfFirst(12);
  EXPECT_GT(secondRaceFastest, 0.5f) << zvr.Log();
  EXPECT_LT(secondRaceFastest, 4.5f) << "the file's speeds were not driven by\n" << zvr.Log();
  EXPECT_EQ(Occurrences(zvr.Log(), FIRST_TIME), 1) << zvr.Log();
  // Ended before a lap: the driver learned nothing new and the file stays.
  ASSERT_TRUE(EndRace()) << zvr.Log();
  EXPECT_TRUE(ReadWholeFile(path) == slow);

  // Damaged files: each refused with its message, the driver learns afresh
  // and drives at its own pace.
  struct Damage {
    const char* message;
    size_t at;
    uint32_t value;
    int width;
  } const damages[] = {
      {"Wrong number of nodes", 8, (uint32_t)read.nodes + 1, 4},   // another configuration's
      {"Obsolete info", 7, 225, 1},                                // older than the reader takes
  };
  int firstTimes = 1;
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.message);
    std::vector<unsigned char> damaged = learned;
    if (damage.width == 4) PutInt(&damaged, damage.at, damage.value);
    else damaged[damage.at] = (unsigned char)damage.value;
    WriteWholeFile(path, damaged);
    ASSERT_TRUE(StartRace());
    ++firstTimes;
    EXPECT_TRUE(Within(120, [&] { return Occurrences(zvr.Log(), FIRST_TIME) == firstTimes; })) << zvr.Log();
    EXPECT_EQ(Occurrences(zvr.Log(), damage.message), 1) << zvr.Log();
    EXPECT_GT(FastestOfFirst(12), 8.0f);
    ASSERT_TRUE(EndRace()) << zvr.Log();
  }

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
