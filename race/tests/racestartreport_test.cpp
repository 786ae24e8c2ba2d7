// A host linked to the master server tells it of each race and qualifying it
// starts; the server's side is a plain socket read here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "net/masterlink.h"
#include "net/tests/nettest.h"
#include "race/tests/racetest.h"
#include "tools/testing/racerig.h"

namespace {

class RaceStartReport : public RaceTest {};

typedef std::vector<uint8_t> Bytes;

// The "HRS" frames among those that reached the server.
std::vector<Bytes> StartReports(SysSocket link) {
  std::vector<Bytes> reports;
  for (const Bytes& frame : SplitFrames(ReadAvailable(link, 200)))
    if (frame.size() >= 3 && frame[0] == 'H' && frame[1] == 'R' && frame[2] == 'S') reports.push_back(frame);
  return reports;
}

TEST_F(RaceStartReport, AnOnlineHostReportsEachStart) {
  SysSocketStartup();
  SysSocket server = SysOpenTcpSocket();
  SysSocketAddress any = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0);
  ASSERT_EQ(SysBindSocket(server, &any), 0);
  SysListenSocket(server, 1);
  SysSocketAddress bound;
  SysLocalAddress(server, &bound);
  setenv("ZVR_MASTER_ADDRESS", ("127.0.0.1:" + std::to_string(bound.port)).c_str(), 1);

  RaceRig rig(1, 3);
  MultiplayerActive = 1;
  MultiplayerHostFlag = 1;
  ConnectionCount = 2;
  ASSERT_EQ(ConnectToMaster(MR_HOST_LIST, 0), 1);
  ASSERT_EQ(SysWaitSocket(server, 0, 5000), 1);
  SysSocketAddress peer;
  SysSocket link = SysAcceptSocket(server, &peer);
  ASSERT_NE(link, SYS_NO_SOCKET);
  ReadAvailable(link, 100, 1 + MASTER_REQUEST_BYTES);

  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(StartReports(link), std::vector<Bytes>({{'H', 'R', 'S', 0, 3, 0, 0, 0}}));

  SessionType = 2;
  rig.session()->qualifyMinutes = 20;
  RaceView::Reset(view, 0, 0, 0);
  EXPECT_EQ(StartReports(link), std::vector<Bytes>({{'H', 'R', 'S', 0, 0, 20, 0, 0}}));

  // A replay restarting tells the server nothing.
  RaceView::Reset(view, 1, 0, 0);
  EXPECT_TRUE(StartReports(link).empty());

  ResetMasterConnection();
  MultiplayerActive = 0;
  MultiplayerHostFlag = 0;
  unsetenv("ZVR_MASTER_ADDRESS");
  SysCloseSocket(link);
  SysCloseSocket(server);
  SysSocketCleanup();
}

}  // namespace
