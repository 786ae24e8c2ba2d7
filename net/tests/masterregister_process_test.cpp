// A dedicated host started from the command line with the master server on
// registers itself with the test's own master server: the request's bytes,
// then, once accepted, its version and its host information.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/passwordhash.h"
#include "net/tests/nettest.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/freeport.h"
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
    ASSERT_TRUE(master.Accept(60000)) << host.Log() << host.Stderr();
    const Bytes request = master.Read(30000);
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

}  // namespace
