// A dedicated host started from the command line with the master server on
// registers itself with the test's own master server: the request's bytes,
// then, once accepted, its version and its host information.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/passwordhash.h"
#include "net/tests/nettest.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/freeport.h"
#include "tools/testing/scriptedguest.h"
#include "tools/testing/zvrprocess.h"

namespace {

typedef std::vector<uint8_t> Bytes;

uint16_t U16At(const Bytes& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }
uint32_t U32At(const Bytes& b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

// The next frame of that length, skipping keep-alives.
Bytes ReadLength(FakeMaster& master, size_t length, int tries = 30) {
  for (int i = 0; i < tries; ++i) {
    Bytes f = master.Read(2000);
    if (f.size() == length) return f;
  }
  return {};
}

TEST(MasterRegisterProcess, ADedicatedHostRegistersAndReportsItself) {
  ASSERT_EQ(SysSocketStartup(), 0);
  {
    TempFolder folder;
    std::string error;
    ASSERT_EQ(WriteTestKit(folder.path(), &error), 1) << error;
    // The player's account on the master server.
    const std::string settings = "Online Name racer\nOnline Pass letmein\n";
    WriteWholeFile(folder.path() + "/cfg.txt", std::vector<unsigned char>(settings.begin(), settings.end()));
    FakeMaster master;
    const int port = FreePort();
    ASSERT_GT(port, 0);
    ZvrProcess host(folder.path(),
                    {"/host=Test", "/dedicated=invisible", "/usemaster=yes", "/maxguests=6",
                     "/port=" + std::to_string(port)},
                    {"ZVR_MASTER_ADDRESS=" + master.address()});
    ASSERT_TRUE(master.Accept(300000)) << host.Log() << host.Stderr();
    const Bytes request = master.Read(300000);
    ASSERT_EQ(request.size(), 76u) << host.Log();
    EXPECT_EQ(Bytes(request.begin(), request.begin() + 8), (Bytes{'Z', 'V', 'R', 0, 4, 29, 2, 0x08}));
    EXPECT_EQ(std::string((const char*)request.data() + 8), "Test");
    for (size_t k = 8 + 4; k < 40; ++k) EXPECT_EQ(request[k], 0) << k;
    EXPECT_EQ(std::string((const char*)request.data() + 40), "racer");   // the user name
    for (size_t k = 40 + 5; k < 64; ++k) EXPECT_EQ(request[k], 0) << k;
    EXPECT_EQ(request[64], 27);                                        // a dedicated host
    EXPECT_EQ(request[65], 0);
    // The password only as its hash, seeded by the request's own seed.
    EXPECT_EQ(U32At(request, 68), PasswordHash(U16At(request, 66), 2, "letmein"));
    EXPECT_EQ(U16At(request, 72), port);
    EXPECT_EQ(U16At(request, 74), 20014);

    master.Send({0, 0, 0, 0});   // accepted
    const Bytes version = ReadLength(master, 8);
    EXPECT_EQ(version, (Bytes{'H', 'V', 'P', 0, 2, 5, 80, 5})) << host.Log();
    const Bytes info = ReadLength(master, 16);
    ASSERT_EQ(info.size(), 16u) << host.Log();
    EXPECT_EQ(std::string((const char*)info.data(), 4), std::string("HIP\0", 4));
    EXPECT_EQ(info[7], 6);                      // guest slots: the host's own is not one
    EXPECT_EQ(U32At(info, 12) & 0x08u, 0u);     // no game password
    // No players to report: nothing but keep-alives follows.
    for (Bytes f = master.Read(1500); !f.empty(); f = master.Read(1500))
      EXPECT_EQ(f.size(), 1u) << std::string((const char*)f.data(), f.size() < 3 ? f.size() : 3);

    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(), 0) << host.Log() << host.Stderr();
  }
  SysSocketCleanup();
}

// A master server that takes the registration and never answers refuses
// the host as any other answer does: the dedicated host says so and stays
// off line, its game port closed.
TEST(MasterRegisterProcess, ADedicatedHostTheMasterServerNeverAnswersStaysOffLine) {
  ASSERT_EQ(SysSocketStartup(), 0);
  {
    TempFolder folder;
    std::string error;
    ASSERT_EQ(WriteDefaultData(folder.path(), &error), 1) << error;
    const std::string settings = "Log Messages 1\n";
    WriteWholeFile(folder.path() + "/cfg.txt", std::vector<unsigned char>(settings.begin(), settings.end()));
    FakeMaster master;
    const int port = FreePort();
    ASSERT_GT(port, 0);
    ZvrProcess host(folder.path(),
                    {"/host=Test", "/dedicated=invisible", "/usemaster=yes", "/ip=127.0.0.1",
                     "/port=" + std::to_string(port)},
                    {"ZVR_MASTER_ADDRESS=" + master.address()});
    ASSERT_TRUE(master.Accept(300000)) << host.Log() << host.Stderr();
    ASSERT_EQ(master.Read(300000).size(), 76u) << host.Log();
    ASSERT_TRUE(host.WaitForLog("No reply from master server")) << host.Log();
    // Off line: nothing listens on the game port, and no status says online.
    bool closed = false;
    for (int i = 0; i < 6000 && !closed; ++i) {   // a hang guard of five minutes
      SysSocket s = SysOpenTcpSocket();
      SysSocketAddress at = SysMakeAddress(SYS_ADDRESS_LOOPBACK, port);
      closed = SysConnectSocket(s, &at) != 0;
      SysCloseSocket(s);
      if (!closed) usleep(50000);
    }
    EXPECT_TRUE(closed) << host.Log();
    const std::string status = ReadTextFile(folder.path() + "/host" + std::to_string(port) + ".txt");
    EXPECT_EQ(status.find("status=online"), std::string::npos) << status;
    EXPECT_TRUE(host.Running());
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(), 0) << host.Log() << host.Stderr();
  }
  SysSocketCleanup();
}

Bytes WithU32(Bytes b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
  return b;
}

Bytes Field(const std::string& text, size_t n) {
  Bytes b(n, 0);
  memcpy(b.data(), text.data(), text.size() < n ? text.size() : n);
  return b;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A dedicated host listed on the test's master server and two guests: Anna
// joins by the host's name through the master server (the way a click in the
// list of games joins), Bert by the host's address with his log-in. The host
// keeps the user id the master server gave each, and the master server's
// word reaches the guest it names: its report of players, its messages and
// its kick.
TEST(MasterRegisterProcess, GuestsKeepTheUserIdsTheMasterServerGaveThem) {
  ASSERT_EQ(SysSocketStartup(), 0);
  {
    TempFolder root;
    const std::string hostFolder = root.path() + "/host";
    std::filesystem::create_directories(hostFolder);
    std::string error;
    ASSERT_EQ(WriteDefaultData(hostFolder, &error), 1) << error;
    const std::string settings = "Log Messages 1\nOnline Name hostop\nOnline Pass letmein\n";
    WriteWholeFile(hostFolder + "/cfg.txt", std::vector<unsigned char>(settings.begin(), settings.end()));
    FakeMaster hostLink, annaLink;
    MasterDesk desk(hostLink);
    const int port = FreePort();
    ASSERT_GT(port, 0);
    const std::string statusFile = hostFolder + "/host" + std::to_string(port) + ".txt";
    ZvrProcess host(hostFolder,
                    {"/host=Test", "/dedicated=invisible", "/usemaster=yes", "/maxguests=6", "/ip=127.0.0.1",
                     "/port=" + std::to_string(port)},
                    {"ZVR_MASTER_ADDRESS=" + hostLink.address()});
    // Registered and accepted.
    ASSERT_TRUE(hostLink.Accept(300000)) << host.Log() << host.Stderr();
    ASSERT_EQ(hostLink.Read(300000).size(), 76u) << host.Log();
    desk.Send({0, 0, 0, 0});
    ASSERT_EQ(desk.Take("HIP", 16, 300000).size(), 16u) << host.Log();
    ASSERT_TRUE(desk.Until([&] { return ReadTextFile(statusFile).find("status=online") != std::string::npos; }, 300000))
        << host.Log();

    auto guestSetup = [&](const std::string& name, const std::string& more) {
      const std::string folder = root.path() + "/" + name;
      std::filesystem::create_directories(folder);
      std::error_code copied;
      std::filesystem::copy(hostFolder + "/data", folder + "/data", std::filesystem::copy_options::recursive, copied);
      scriptedguest::GuestSetup setup;
      setup.folder = folder;
      setup.name = name;
      setup.port = std::to_string(port);
      setup.seconds = 900;
      setup.settings = more;
      return setup;
    };
    auto joined = [&](scriptedguest::ScriptedGuest& g) {
      return desk.Until([&] { return !g.WaitFor("joined ", 100).empty(); }, 300000);
    };

    // Anna asks the master server for the host by its name; the master server
    // announces her to the host with her user id and account, the host
    // agrees, and she is told where the host is.
    scriptedguest::GuestSetup anna = guestSetup("Anna", "Address Name 1\nServer Name Test\nOnline Name anna\n");
    anna.master = annaLink.address();
    scriptedguest::ScriptedGuest a(anna);
    ASSERT_TRUE(desk.Until([&] { return annaLink.Pending(); }, 300000)) << a.Transcript();
    ASSERT_TRUE(annaLink.Accept(1000));
    const Bytes lookUp = annaLink.Read(300000);
    ASSERT_EQ(lookUp.size(), 76u) << a.Transcript();
    EXPECT_EQ(lookUp[6], 1);
    EXPECT_EQ(std::string((const char*)lookUp.data() + 8), "Test");
    desk.Send(Cat(Cat(Field("anna", 24), WithU32({}, 1001)), {7, 0, 9, 0}));
    const Bytes agreed = desk.Take("JOK", 12, 300000);
    ASSERT_EQ(agreed.size(), 12u) << host.Log();
    EXPECT_EQ(U32At(agreed, 4), 1001u);
    EXPECT_EQ(U16At(agreed, 8), 0);
    Bytes where = {0, 0, (uint8_t)port, (uint8_t)(port >> 8), 127, 0, 0, 1};
    where = Cat(WithU32(where, 1001), {7, 0, 9, 0, 0, 0, 0, 0});
    annaLink.Send(where);
    ASSERT_TRUE(joined(a)) << a.Transcript() << host.Log();
    const Bytes annaJoined = desk.Take("JOJ", 8, 300000);
    ASSERT_EQ(annaJoined.size(), 8u) << host.Log();
    EXPECT_EQ(U32At(annaJoined, 4), 1001u);

    // Bert gives the host's address and his log-in: the host asks the master
    // server, which knows him as 1002.
    scriptedguest::ScriptedGuest b(guestSetup("Bert", "Online Name bert\nOnline Pass secret\n"));
    const Bytes asked = desk.Take("JRA", 36, 300000);
    ASSERT_EQ(asked.size(), 36u) << b.Transcript() << host.Log();
    EXPECT_EQ(std::string((const char*)asked.data() + 4), "bert");
    EXPECT_EQ(U32At(asked, 32), PasswordHash(U16At(asked, 30), 2, "secret"));
    desk.Send(WithU32({asked[28], 0, 0, 0}, 1002));
    ASSERT_TRUE(joined(b)) << b.Transcript() << host.Log();
    const Bytes bertJoined = desk.Take("JOJ", 8, 300000);
    ASSERT_EQ(bertJoined.size(), 8u) << host.Log();
    EXPECT_EQ(U32At(bertJoined, 4), 1002u);
    ASSERT_TRUE(desk.Until([&] { return ReadTextFile(statusFile).find("guests=2") != std::string::npos; }, 300000));

    // A message for each reaches that guest only.
    desk.Send(Cat(WithU32({}, 1002), Field("for bert only", 64)));
    EXPECT_TRUE(desk.Until([&] { return !b.WaitFor("packet 43 ", 100, "for bert only").empty(); }, 300000))
        << b.Transcript();
    desk.Send(Cat(WithU32({}, 1001), Field("for anna only", 64)));
    EXPECT_TRUE(desk.Until([&] { return !a.WaitFor("packet 43 ", 100, "for anna only").empty(); }, 300000))
        << a.Transcript();
    EXPECT_TRUE(a.Lines("packet 43 ", "for bert").empty()) << a.Transcript();
    EXPECT_TRUE(b.Lines("packet 43 ", "for anna").empty()) << b.Transcript();

    // The link breaks; the host registers again by itself (within a minute
    // and a half) and its report of players names both guests' user ids.
    desk.Drop();
    ASSERT_TRUE(desk.Until([&] { return hostLink.Pending(); }, 300000)) << host.Log();
    ASSERT_TRUE(desk.Accept(1000));
    ASSERT_EQ(hostLink.Read(300000).size(), 76u) << host.Log();
    desk.Send({0, 0, 0, 0});
    const Bytes players = desk.Take("HP2", 100, 300000);
    ASSERT_EQ(players.size(), 100u) << host.Log();
    EXPECT_EQ(U32At(players, 4), 1001u);
    EXPECT_EQ(U32At(players, 8), 1002u);
    for (size_t at = 12; at < 100; at += 4) EXPECT_EQ(U32At(players, at), 0u) << at;

    // The master server's kick for Anna: Anna goes, Bert stays.
    desk.Send(WithU32({}, 1001));
    EXPECT_TRUE(desk.Until([&] { return ReadTextFile(statusFile).find("guests=1") != std::string::npos; }, 300000))
        << host.Log();
    const std::string status = ReadTextFile(statusFile);
    EXPECT_EQ(status.find("conn=Anna"), std::string::npos) << status;
    EXPECT_NE(status.find("conn=Bert"), std::string::npos) << status;
    EXPECT_FALSE(a.WaitFor("msg ", 30000, "kick : Anna").empty()) << a.Transcript();
    const Bytes annaLeft = desk.Take("JOL", 12, 300000);
    ASSERT_EQ(annaLeft.size(), 12u) << host.Log();
    EXPECT_EQ(U32At(annaLeft, 4), 1001u);
    // Bert's status: "status <frame> <state> <connections> ...".
    const std::string bert = b.Status();
    std::vector<std::string> w;
    for (size_t at = 0, end; at < bert.size(); at = end + 1) {
      end = bert.find(' ', at);
      if (end == std::string::npos) end = bert.size();
      w.push_back(bert.substr(at, end - at));
    }
    ASSERT_GT(w.size(), 3u) << b.Transcript();
    EXPECT_EQ(w[3], "2") << b.Transcript();   // Bert is still a connection of the host's session
    EXPECT_TRUE(b.Lines("msg ", "kick :").empty()) << b.Transcript();

    b.Quit();
    a.Quit();
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(), 0) << host.Log() << host.Stderr();
  }
  SysSocketCleanup();
}

// A ban vote on an online host: Anna votes to ban Bert, who has logged in
// with his user name, and Bert's own vote completes it. The host bans the
// user name for 12 hours and says so, as the operator's ban does, and Bert
// goes.
TEST(MasterRegisterProcess, ACompletedBanVoteSaysTheBanItImposes) {
  ASSERT_EQ(SysSocketStartup(), 0);
  {
    TempFolder root;
    const std::string hostFolder = root.path() + "/host";
    std::filesystem::create_directories(hostFolder);
    std::string error;
    ASSERT_EQ(WriteDefaultData(hostFolder, &error), 1) << error;
    const std::string settings = "Log Messages 1\nOnline Name hostop\nOnline Pass letmein\n";
    WriteWholeFile(hostFolder + "/cfg.txt", std::vector<unsigned char>(settings.begin(), settings.end()));
    FakeMaster hostLink;
    MasterDesk desk(hostLink);
    const int port = FreePort();
    ASSERT_GT(port, 0);
    const std::string statusFile = hostFolder + "/host" + std::to_string(port) + ".txt";
    ZvrProcess host(hostFolder,
                    {"/host=Test", "/dedicated=invisible", "/usemaster=yes", "/vote=yes", "/ip=127.0.0.1",
                     "/port=" + std::to_string(port)},
                    {"ZVR_MASTER_ADDRESS=" + hostLink.address()});
    ASSERT_TRUE(hostLink.Accept(300000)) << host.Log() << host.Stderr();
    ASSERT_EQ(hostLink.Read(300000).size(), 76u) << host.Log();
    desk.Send({0, 0, 0, 0});
    ASSERT_TRUE(desk.Until([&] { return ReadTextFile(statusFile).find("status=online") != std::string::npos; }, 300000))
        << host.Log();

    // Each guest logs in by the host's address; the master server knows it.
    std::vector<std::unique_ptr<scriptedguest::ScriptedGuest>> guests;
    uint32_t userId = 2001;
    for (const std::string name : {"Anna", "Bert"}) {
      const std::string folder = root.path() + "/" + name;
      std::filesystem::create_directories(folder);
      std::error_code copied;
      std::filesystem::copy(hostFolder + "/data", folder + "/data", std::filesystem::copy_options::recursive, copied);
      ASSERT_FALSE(copied) << copied.message();
      scriptedguest::GuestSetup setup;
      setup.folder = folder;
      setup.name = name;
      setup.port = std::to_string(port);
      setup.settings = "Online Name " + name + "user\nOnline Pass secret\n";
      guests.push_back(std::make_unique<scriptedguest::ScriptedGuest>(setup));
      const Bytes asked = desk.Take("JRA", 36, 300000);
      ASSERT_EQ(asked.size(), 36u) << guests.back()->Transcript() << host.Log();
      desk.Send(WithU32({asked[28], 0, 0, 0}, userId++));
      scriptedguest::ScriptedGuest& g = *guests.back();
      ASSERT_TRUE(desk.Until([&] { return !g.WaitFor("joined ", 100).empty(); }, 300000)) << g.Transcript()
                                                                                           << host.Log();
    }
    ASSERT_TRUE(desk.Until([&] { return ReadTextFile(statusFile).find("guests=2") != std::string::npos; }, 300000));
    scriptedguest::ScriptedGuest& anna = *guests[0];
    scriptedguest::ScriptedGuest& bert = *guests[1];
    // Bert's connection index, as he joined.
    const std::string joined = bert.Lines("joined ").front();
    const int target = atoi(joined.substr(7).c_str());

    const uint8_t vote[8] = {21, 2, (uint8_t)target, 0, 0, 0, 0, 0};
    anna.Send("direct " + scriptedguest::Hex(vote, 8));
    ASSERT_TRUE(desk.Until([&] { return !bert.Lines("msg ", "[1/2]").empty(); }, 300000)) << bert.Transcript();
    bert.Send("vote");
    ASSERT_TRUE(desk.Until([&] { return ReadTextFile(statusFile).find("guests=1") != std::string::npos; }, 300000))
        << host.Log();
    EXPECT_NE(ReadTextFile(statusFile).find("conn=Anna"), std::string::npos);
    const std::string log = host.Log();
    size_t said = 0;
    for (size_t at = log.find("12 hour ban imposed on user name"); at != std::string::npos;
         at = log.find("12 hour ban imposed on user name", at + 1))
      ++said;
    EXPECT_EQ(said, 1u) << log;
    EXPECT_NE(log.find("kick : Bert"), std::string::npos) << log;

    anna.Quit();
    bert.Quit();
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(), 0) << host.Log() << host.Stderr();
  }
  SysSocketCleanup();
}

}  // namespace
