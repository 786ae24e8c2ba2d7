// A dedicated host asked by its InSim client for tracks whose world files
// hold NaN where floats belong (the first path node's direction, limits
// and edges; the texture parameters): each is refused with the file named
// once, and the host keeps the track it had. With a guest whose copy of the
// track is whole, the guest keeps it too and races on.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "net/tests/insimclient.h"
#include "tools/testing/freeport.h"
#include "tools/testing/raceguests.h"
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

// The host's copy of Kestrelmoor is damaged after its guest joined with a
// whole one. The host's "/track KE1" is refused at the host, and every
// machine ends the change on the track it had: the guest stays joined, in
// step, and races a lap there, and the host's status file names that track.
TEST(DamagedTrackProcess, ATrackTheHostRefusesKeepsItsGuestOnTheTrackItHad) {
  using namespace raceguests;
  const int insim = FreePort(true);
  DedicatedHost host({"/track=Ashgrove", "/laps=2", "/insim=" + std::to_string(insim)});
  ASSERT_TRUE(host.Ok()) << host.Process().Log() << host.Process().Stderr();
  ASSERT_TRUE(host.WaitForStatus("trackcfg=AS1")) << host.Status();
  HostKeyboard keys(insim);
  ASSERT_TRUE(keys.Connect()) << host.Process().Log();
  std::string failure;
  ScriptedGuest* guest = host.Join("Gus", "", &failure);
  ASSERT_NE(guest, nullptr) << failure;
  ASSERT_TRUE(host.WaitForStatus("guests=1")) << host.Transcripts();
  auto outOfStep = [&] {
    return !guest->Lines("msg ", "OOS").empty() || !guest->Lines("msg ", "Lost synchronisation").empty() ||
           !guest->Lines("msg ", "Lost connection").empty();
  };

  NaNs(host.Folder() + "/data/wld/Kestrelmoor.wld", 8, 12);
  const std::string refusal = "Corrupted file data\\wld\\Kestrelmoor.wld";
  const int loads = Count(host.Process().Log(), "Track loaded");
  ASSERT_TRUE(keys.TypeUntil("/track KE1", [&] { return Count(host.Process().Log(), refusal) > 0; }))
      << host.Transcripts();
  // The change ends on every machine (the host's word for its end), or the
  // guest falls out of step.
  ASSERT_TRUE(Eventually([&] { return Count(host.Process().Log(), "Track loaded") > loads || outOfStep(); }))
      << host.Transcripts();
  ASSERT_FALSE(outOfStep()) << host.Transcripts();
  EXPECT_EQ(Count(host.Process().Log(), refusal), 1) << host.Transcripts();
  EXPECT_TRUE(host.WaitForStatus("trackcfg=AS1\n")) << host.Status();
  EXPECT_EQ(host.Status().find("trackcfg=KE1"), std::string::npos) << host.Status();

  // The guest races a lap on it, in step with the host.
  guest->Type("/ai");
  ASSERT_TRUE(WaitForSlots(guest, 1)) << host.Transcripts();
  guest->Type("/ready");
  ASSERT_FALSE(guest->WaitFor("racing ", EVENT_MS).empty()) << host.Transcripts();
  ASSERT_TRUE(Eventually([&] {
    for (const auto& [name, lapNode] : AskRace(guest).cars)
      if (lapNode.first >= 1) return true;
    return outOfStep();
  })) << host.Transcripts();
  EXPECT_FALSE(outOfStep()) << host.Transcripts();
  EXPECT_NE(host.Status().find("trackcfg=AS1"), std::string::npos) << host.Status();
  const std::vector<std::string> status = Split(guest->Status(EVENT_MS), ' ');
  ASSERT_GT(status.size(), 3u) << host.Transcripts();
  EXPECT_EQ(status[3], "2") << host.Transcripts();
  EXPECT_EQ(guest->Quit(), 0) << guest->Transcript();
  host.Process().Signal(SIGTERM);
  EXPECT_EQ(host.Process().Wait(), 0) << host.Process().Log() << host.Process().Stderr();
}

}  // namespace damagedtrackprocess_tests
