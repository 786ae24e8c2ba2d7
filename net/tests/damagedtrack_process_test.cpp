// A dedicated host asked by its InSim client for tracks whose world files
// hold NaN where floats belong (the first path node's direction, limits
// and edges; the texture parameters): each is refused with the file named
// once, and the host keeps the track it had.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "net/tests/insimclient.h"
#include "tools/testing/freeport.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace damagedtrackprocess_tests {

// count floats from offset of the file made NaN.
void NaNs(const std::string& path, size_t offset, int count) {
  std::vector<unsigned char> file = ReadWholeFile(path);
  const float nan = std::nanf("");
  for (int i = 0; i < count; ++i) memcpy(file.data() + offset + 4 * (size_t)i, &nan, 4);
  WriteWholeFile(path, file);
}

int Count(const std::string& text, const std::string& line) {
  int n = 0;
  for (size_t at = text.find(line + "\r\n"); at != std::string::npos; at = text.find(line + "\r\n", at + 1)) ++n;
  return n;
}

TEST(DamagedTrackProcess, NaNsInAWorldFileAreRefusedAndTheHostKeepsItsTrack) {
  ASSERT_EQ(SysSocketStartup(), 0);
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteTestKit(folder.path(), &error), 1) << error;
  const std::string cfg = "Log Messages 1\nGame Admin Secret\n";
  WriteWholeFile(folder.path() + "/cfg.txt", std::vector<unsigned char>(cfg.begin(), cfg.end()));
  const std::string wld = folder.path() + "/data/wld/";
  // After the header, the 12 texture parameters, the configuration count
  // and flag, the first configuration's name and path head: the first
  // node's flags and position, then its seven floats.
  NaNs(wld + "Bramwell.wld", 8 + 48 + 4 + 16 + 12 + 16, 7);
  NaNs(wld + "Coldbeck.wld", 8, 12);
  const int insim = FreePort(true);
  ZvrProcess host(folder.path(),
                  {"/host=Test", "/dedicated=invisible", "/usemaster=no", "/ip=127.0.0.1",
                   "/port=" + std::to_string(FreePort()), "/track=Ashgrove", "/insim=" + std::to_string(insim)},
                  {"ZVR_MASTER_ADDRESS=127.0.0.1:1"});
  ASSERT_TRUE(host.WaitForLog("Track loaded", 120000)) << host.Log() << host.Stderr();

  InSimTestClient client;
  // The next datagram of the tag, others skipped (a hang guard of a minute).
  auto next = [&](const char* tag) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < end;) {
      Bytes b = client.Receive(200);
      if (TagOf(b) == tag) return b;
    }
    return Bytes();
  };
  bool connected = false;
  for (int i = 0; i < 360 && !connected; ++i) {
    client.Send(insim, Isi(0, 0, 0, "secret"));
    client.Send(insim, Tiny("VER"));
    connected = !next("VER").empty();
  }
  ASSERT_TRUE(connected) << host.Log();
  // The track code of the state the host last built.
  auto track = [&] {
    client.Send(insim, Tiny("SST"));
    const Bytes sta = next("STA");
    return sta.size() == 28 ? TextAt(sta, 20, 6) : std::string();
  };
  ASSERT_EQ(track(), "AS1");

  for (const char* code : {"BR1", "CO1"}) {
    const std::string name = code[0] == 'B' ? "Bramwell" : "Coldbeck";
    const std::string refusal = "Corrupted file data\\wld\\" + name + ".wld";
    SCOPED_TRACE(name);
    const int loads = Count(host.Log(), "Track loaded");
    // Refused, or (as a damaged file was) loaded and raced on. While the
    // host still brings back its track after the last refusal, it answers
    // "Changing track": the request is sent again.
    auto ended = [&] {
      const std::string log = host.Log();
      return Count(log, refusal) > 0 || Count(log, "Track loaded") > loads;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ended() && std::chrono::steady_clock::now() < end) {
      const int busy = Count(host.Log(), "Changing track");
      client.Send(insim, Mst((std::string("/track ") + code).c_str()));
      while (!ended() && Count(host.Log(), "Changing track") == busy && std::chrono::steady_clock::now() < end)
        SysSleep(50);
    }
    ASSERT_TRUE(ended()) << host.Log();
    // The host keeps (brings back) the track it had.
    std::string now = track();
    for (int i = 0; i < 600 && now != "AS1"; ++i) now = track();
    EXPECT_EQ(now, "AS1");
    EXPECT_EQ(Count(host.Log(), refusal), 1) << host.Log();
  }

  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.Log() << host.Stderr();
  SysSocketCleanup();
}

}  // namespace damagedtrackprocess_tests
