// The race view's services as the rest of the program calls them: queries,
// views, the look override, cars joining and leaving, replay ends, leaving,
// and the voted start's statistics.
#include "race/raceservices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "race/aidriver.h"
#include "core/app.h"
#include "net/connection.h"
#include "net/insim.h"
#include "net/masterlink.h"
#include "net/packetbundle.h"
#include "net/transport.h"
#include "platform/sockets.h"
#include "state/racesettings.h"
#include "race/racetime.h"
#include "ui/popups.h"
#include "race/tests/racetest.h"
#include "tools/testing/drivingrig.h"
#include "tools/testing/racerig.h"
#include "world/world.h"

namespace {

constexpr float PI = 3.14159265358979f;

class RaceServices : public RaceTest {};

TEST(RaceTimeText, FormatTable) {
  const struct {
    const char* prefix;
    int spaced, hundredths;
    const char* text;
  } cases[] = {{"", 0, -500, "0:00.00"},          {"", 0, 359999, "59:59.99"},
               {"", 0, 360000, "1:00:00.00"},     {"T", 1, 6123, "T 1:01.23"},
               {"+", 0, 372345, "+1:02:03.45"}};
  for (const auto& c : cases) {
    char out[32];
    FormatRaceTime(out, sizeof out, c.prefix, c.spaced, c.hundredths);
    EXPECT_STREQ(out, c.text) << c.hundredths;
  }
}

TEST_F(RaceServices, WithoutARaceViewNothingHappens) {
  EXPECT_EQ(SetViewType(3), 3);
  EXPECT_EQ(GetViewedCar(), nullptr);
  EXPECT_EQ(IsReplayPlaying(), 0);
  EXPECT_EQ(IsOutsideView(), 0);
  LeaveRaceView();
  ViewCarInSlot(0);
  SetLookOverride(1, 1, 1, 1);
  EXPECT_EQ(LookOverrideActive(), 0);
  EXPECT_EQ(NonLinearResponse(0.5f, 0.0f), 0.5f);
  EXPECT_FLOAT_EQ(NonLinearResponse(0.5f, 1.0f), 0.125f);
}

TEST_F(RaceServices, QueriesViewsAndTheLookOverride) {
  RaceRig rig(3, 1);
  RaceSession* session = rig.session();
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  rig.Frame(10);

  // Session words.
  SessionType = 1;
  EXPECT_STREQ(SessionWord(), "race");
  SessionType = 2;
  EXPECT_STREQ(SessionWord(), "qualifying");
  session->raceLengthCode = 0;
  EXPECT_STREQ(SessionWord(), "practice session");
  session->raceLengthCode = 1;
  SessionType = 1;

  // View types: 7 is no type.
  SetViewType(1);
  EXPECT_EQ(SetViewType(7), 7);
  EXPECT_EQ(ViewType, 1);
  EXPECT_EQ(IsOutsideView(), 1);

  // Slots: beyond the count nothing changes.
  ViewCarInSlot(2);
  EXPECT_EQ(GetViewedCar(), session->slots[2].car);
  ViewCarInSlot(3);
  ViewCarInSlot(-1);
  EXPECT_EQ(GetViewedCar(), session->slots[2].car);

  // The look override clamps its targets and reads 0 outside the in-car views.
  SetViewType(3);
  SetLookOverride(5.0f, -3.0f, 0.2f, 0.0f);
  EXPECT_EQ(LookOverrideActive(), 1);
  EXPECT_FLOAT_EQ(view->LookEase[0].target, PI);
  EXPECT_FLOAT_EQ(view->LookEase[1].target, -PI / 2);
  EXPECT_FLOAT_EQ(view->LookEase[2].target, 0.2f);
  for (CameraEase& axis : view->LookEase) CameraEase::Advance(&axis, 0.1f);
  float h, p, r;
  GetLookAngles(&h, &p, &r);
  EXPECT_FLOAT_EQ(h, PI);
  EXPECT_FLOAT_EQ(p, -PI / 2);
  HoldLookOverride();
  EXPECT_FLOAT_EQ(view->LookEase[0].target, PI);
  EXPECT_EQ(view->LookEase[0].speed, 0.0f);
  SetViewType(2);   // a view change clears it
  EXPECT_EQ(LookOverrideActive(), 0);
  GetLookAngles(&h, &p, &r);
  EXPECT_EQ(h, 0.0f);
}

TEST_F(RaceServices, AJoinerAfterTheGreenLightStartsInThePitsWithItsLimiter) {
  // A GT (class 5) has a pit-lane limiter; a saloon (class 2) has none.
  for (int type : {KIT_CLASS_TYPES[3], KIT_CLASS_TYPES[1]}) {
    RaceRig rig(1, 1, 12.0f, type);
    RaceView* view = rig.Create();
    ASSERT_NE(view, nullptr);
    int frames = 0;
    while (!rig.world()->StartLightsGreen() && frames++ < 3000) rig.Frame(10);
    ASSERT_TRUE(rig.world()->StartLightsGreen());
    DriverSlot* slot = rig.AddAi(1);
    ASSERT_NE(slot, nullptr);
    World* world = rig.world();
    world->speedLimitZoneCount = 1;
    world->lowestSpeedLimit = 80;
    ASSERT_EQ(AddRaceCar(slot), 1);
    world->speedLimitZoneCount = 0;
    ASSERT_NE(slot->car, nullptr);
    EXPECT_EQ(slot->car->onGrid, 0) << type;
    EXPECT_EQ(slot->info.gridPosition, 1) << type;
    int limited = slot->car->carClass == 4 || slot->car->carClass == 5;
    EXPECT_EQ(limited, type == KIT_CLASS_TYPES[3]);
    EXPECT_EQ(slot->car->pitLimiter, limited ? 80 : 0) << type;
  }
}

// A local AI driver whose car comes after the race started (its car packet
// was executed after the start's frame) waits for the lights like the
// others and drives off at the green light.
TEST_F(RaceServices, AnAiCarAddedBeforeTheGreenLightDrivesOffAtIt) {
  RaceRig rig(2, 1);
  DriverSlot* slot = &rig.session()->slots[1];
  slot->info.flags |= PLAYER_IN_RACE;   // no car at the start: it comes later
  rig.Create();
  ASSERT_EQ(slot->car, nullptr);
  rig.Frame(100);
  ASSERT_FALSE(rig.world()->StartLightsGreen());
  ASSERT_EQ(AddRaceCar(slot), 1);
  ASSERT_NE(slot->ai, nullptr);
  const FixedVector grid = slot->car->position;
  for (int frames = 0; !rig.world()->StartLightsGreen() && frames < 3000; ++frames) rig.Frame(10);
  for (int i = 0; i < 500; ++i) rig.Frame(10);
  const Vec3 moved = FixedDifference(slot->car->position, grid);
  EXPECT_GT(std::sqrt(moved.x * moved.x + moved.y * moved.y), 10.0f)
      << "mode " << slot->ai->mode << " speed " << slot->car->speed;
}

TEST_F(RaceServices, RemovingTheViewedCarViewsTheOwnCar) {
  RaceRig rig(3, 1);
  RaceSession* session = rig.session();
  session->slots[0].info.kind = PLAYER_LOCAL_HUMAN;
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  rig.Frame(10);
  Car* own = view->OwnCar;
  ASSERT_EQ(own, session->slots[0].car);
  ViewCarInSlot(1);
  RemoveRaceCar(&session->slots[1]);
  EXPECT_EQ(session->slots[1].car, nullptr);
  EXPECT_EQ(GetViewedCar(), own);
  // The own car leaves: another car is viewed from outside.
  RemoveRaceCar(&session->slots[0]);
  EXPECT_EQ(view->OwnCar, nullptr);
  EXPECT_EQ(GetViewedCar(), session->slots[2].car);
  EXPECT_EQ(ViewType, 2);
}

TEST_F(RaceServices, PenaltiesOnlyForALocalHuman) {
  RaceRig rig(2, 1);
  RaceSession* session = rig.session();
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  rig.Frame(10);
  Car* car = session->slots[0].car;
  FixedVector at = car->position;
  const struct {
    int kind;
    float radius;
    int multiplayer;
    int penalty;
    const char* packet;
  } cases[] = {
      {PLAYER_LOCAL_AI, 1.0f, 0, 0, ""},
      {PLAYER_REMOTE_HUMAN, 1.0f, 1, 0, ""},
      {PLAYER_LOCAL_HUMAN, 1.0f, 0, 200, ""},
      {PLAYER_LOCAL_HUMAN, 1.0f, 1, 0, "\x04\x32\x01\x02\x00"},
  };
  for (const auto& c : cases) {
    car->penaltyTime = 0;
    session->slots[0].info.kind = (uint8_t)c.kind;
    MultiplayerActive = c.multiplayer;
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    PenaliseNearestCar(at, c.radius);
    EXPECT_EQ(car->penaltyTime, c.penalty) << c.kind;
    EXPECT_EQ(std::string((const char*)PacketBundle + BUNDLE_HEADER_BYTES, PacketBundle[0] - BUNDLE_HEADER_BYTES),
              std::string(c.packet, strlen(c.packet) ? 5 : 0))
        << c.kind;
  }
  // Nobody within reach.
  MultiplayerActive = 0;
  car->penaltyTime = 0;
  PenaliseNearestCar({at.x + MetresToFixed(100.0f), at.y, at.z}, 1.0f);
  EXPECT_EQ(car->penaltyTime, 0);
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
}

TEST_F(RaceServices, LeavingAndTheReplayEnd) {
  for (int inSim : {0, 2}) {
    RaceRig rig(1, 1);
    RaceView* view = rig.Create(RACE_VIEW_MENU_REPLAY);
    ASSERT_NE(view, nullptr);
    rig.Forget();   // a menu replay's teardown frees the session
    rig.Frame(10);
    InSimLink.state = inSim;
    RequestReplayRestart();
    EXPECT_EQ(view->Running, inSim == 2 ? 0 : 1) << inSim;
    EXPECT_EQ(view->RestartReplayRequest, inSim == 2 ? 0 : 1) << inSim;
    view->RestartReplayRequest = 0;
    LeaveRaceView();
    EXPECT_EQ(CurrentRaceView, view);
    rig.Frame(10);
    EXPECT_EQ(CurrentRaceView, nullptr);
    EXPECT_EQ(SessionType, 0);
    InSimLink.state = INSIM_OFF;
  }
}

// The lap data prompt: the next frame opens the entry, whose result arms
// the viewed car's lap data output once.
TEST_F(RaceServices, TheLapDataPromptAndItsResult) {
  RaceRig rig(1, 1);
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  rig.Frame(10);
  Car* car = view->ViewedCar;
  ASSERT_NE(car, nullptr);
  RequestLapDataPrompt();
  rig.Frame(10);
  EXPECT_EQ(view->LapDataPrompt, 0);
  ASSERT_EQ(rig.host()->Child, static_cast<Page*>(&TextEntryPopup));
  EXPECT_STREQ(TextEntryPopup.Title, "Name of next lap data file");
  EXPECT_EQ(TextEntryPopup.Entry.Limit, 32);
  rig.host()->DropChild();

  const struct {
    const char* name;
    const char* line;
    int state;
  } cases[] = {{"", "No data will be output to file", 0},
               {"lap1", "Next lap data output to file lap1.raf", 1},
               {"lap2", "Already outputting lap data", 1}};
  for (const auto& c : cases) {
    RequestLapDataOutput(c.name);
    EXPECT_EQ(CountLines(c.line), 1) << c.name;
    EXPECT_EQ(car->telemetryState, c.state) << c.name;
  }
  EXPECT_STREQ(car->telemetryName, "lap1");
  car->telemetryState = 0;

  view->ViewedCar = nullptr;
  RequestLapDataOutput("lap3");
  EXPECT_EQ(CountLines("no cars in race"), 1);
  view->ViewedCar = car;
}

TEST_F(RaceServices, TheVotedStartCreditsADriversOwnConnection) {
  RaceRig rig(2, 1);
  RaceSession* session = rig.session();
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  // Connection 1's user is called "Driver B"; connection 2's driver calls
  // himself "Driver B" too and drives slot 1.
  strcpy(GameConnections[1].userName, "Driver B");
  GameConnections[1].userId = 111;
  GameConnections[2].userId = 222;
  session->slots[1].info.kind = PLAYER_REMOTE_HUMAN;
  session->slots[1].info.connectionIndex = 2;
  EXPECT_EQ(ResultUserId("Driver B"), 222u);
  EXPECT_EQ(ResultUserId("Driver A"), 0u);   // a local driver
  EXPECT_EQ(ResultUserId("Nobody"), 0u);     // departed
  GameConnections[1] = {};
  GameConnections[2] = {};
}

// The same through the voted start: after qualifying each result goes to
// the master server once, as statistics type 8 (user id, place, drivers),
// credited to the connection that drives the result's slot.
TEST_F(RaceServices, TheVotedStartReportsEachQualifierOnceToTheMaster) {
  RaceRig rig(2, 1);
  RaceSession* session = rig.session();
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  // The master link: a loopback TCP pair, the far end read here.
  SysSocketStartup();
  SysSocket listener = SysOpenTcpSocket();
  SysSocketAddress any = SysMakeAddress(0x7F000001u, 0);
  ASSERT_EQ(SysBindSocket(listener, &any), 0);
  ASSERT_EQ(SysListenSocket(listener, 1), 0);
  SysSocketAddress bound, peer;
  SysLocalAddress(listener, &bound);
  SysSocket near = SysOpenTcpSocket();
  if (SysConnectSocket(near, &bound) != 0) {
    ASSERT_EQ(SysWaitSocket(near, 1, 1000), 1);
  }
  SysSocket far = SYS_NO_SOCKET;
  for (int i = 0; i < 100 && far == SYS_NO_SOCKET; ++i) far = SysAcceptSocket(listener, &peer);
  ASSERT_NE(far, SYS_NO_SOCKET);
  MasterRecord.socket = near;
  MasterConnected = 1;
  MasterLinkOff = 0;
  auto frames = [&]() {
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> stream;
    uint8_t buffer[512];
    while (SysWaitSocket(far, 0, 100) == 1) {
      int n = SysReceive(far, buffer, sizeof buffer);
      if (n <= 0) break;
      stream.insert(stream.end(), buffer, buffer + n);
    }
    for (size_t at = 0; at < stream.size() && at + 1 + stream[at] <= stream.size(); at += 1 + stream[at])
      out.emplace_back(stream.begin() + (long)at + 1, stream.begin() + (long)at + 1 + stream[at]);
    return out;
  };

  MultiplayerActive = 1;
  MultiplayerHostFlag = 1;
  SessionType = 2;
  RaceQualifyMinutes = 10;
  RaceLaps = 5;
  strcpy(GameConnections[1].userName, "Driver B");
  GameConnections[1].userId = 111;
  GameConnections[2].userId = 222;
  session->slots[1].info.kind = PLAYER_REMOTE_HUMAN;
  session->slots[1].info.connectionIndex = 2;
  auto qualified = [&]() {
    session->resultCount = 2;
    memset(session->results, 0, 2 * sizeof session->results[0]);
    memcpy(session->results[0].name, "Driver B", 8);
    memcpy(session->results[1].name, "Driver A", 8);
  };
  qualified();

  PrepareVotedStart(2);
  const std::vector<std::vector<uint8_t>> expected = {{'Z', 'T', 'Q', 0, 8, 222, 0, 0, 0, 1, 2},
                                                      {'Z', 'T', 'Q', 0, 8, 0, 0, 0, 0, 2, 2}};
  EXPECT_EQ(frames(), expected);
  PrepareVotedStart(2);   // reported already
  EXPECT_TRUE(frames().empty());
  // The next qualifying session's results are its own: reported again.
  Config.mprAutoSave = 0;
  RaceView::Reset(view, 0, 0, 0);
  // A linked host reports the new session's start first.
  const std::vector<std::vector<uint8_t>> start = frames();
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(std::string((const char*)start[0].data(), 3), "HRS");
  qualified();
  PrepareVotedStart(2);
  EXPECT_EQ(frames(), expected);

  MasterConnected = 0;
  MasterRecord.socket = SYS_NO_SOCKET;
  for (SysSocket s : {listener, near, far}) SysCloseSocket(s);
  RaceQualifyMinutes = 0;
  RaceLaps = 0;
  GameConnections[1] = {};
  GameConnections[2] = {};
}

}  // namespace

// A driver takes over a class 4 car standing in the pit lane: the car goes
// to the pits on its old driver's machine and back on track on the new
// one's, where it leaves with the limiter on and keeps to the pit limit at
// full throttle.
TEST(TakeOver, TheNewDriversClassFourCarIsHeldAtThePitLimit) {
  DrivingRig rig(true);
  rig.world()->speedLimitZoneCount = 1;
  rig.world()->lowestSpeedLimit = 60;
  Car* car = rig.AddCar(11, 0.0f, 0.0f, 0.0f, 0x0200 | 0x0008);   // automatic clutch and gears
  ASSERT_NE(car, nullptr);
  ASSERT_EQ(car->carClass, 4);
  DriverSlot* slot = &rig.session().slots[0];
  slot->info.pitOptions[1] = 50;   // the stop's fuel, 50 %
  for (int i = 0; i < 100; ++i) rig.Step();   // settled, standing
  OwnCarToPits(slot);
  EXPECT_EQ(car->pitLimiter, 0);
  OwnCarOnTrack(slot);
  EXPECT_EQ(car->remote, 0);
  // The new driver starts the engine, takes first gear and floors it.
  car->engine.Start();
  car->controls[CONTROL_GEAR] = 255;
  car->controls[CONTROL_STEER] = 32768;
  car->controls[CONTROL_BRAKE] = 0;
  car->controls[CONTROL_THROTTLE] = 65535;
  float top = 0.0f;
  for (int i = 0; i < 2000; ++i) {
    car->controls[CONTROL_SHIFT_UP] = car->gear == 1 && car->targetGear == 1 && (i & 1);
    rig.Step();
    top = fmaxf(top, car->speed);
  }
  EXPECT_GE(car->gear, 2);       // forwards
  EXPECT_GT(top, Kmh(45.0f));   // it drives away
  EXPECT_LT(top, Kmh(61.0f));   // and no faster than the limit
}

// The skin name on a car's skinned materials ("" without a body model).
static std::string SkinOf(const Car* car) {
  if (!car || !car->bodyModel) return "";
  for (uint32_t i = 0; i < car->bodyModel->materials.count; ++i)
    if (car->bodyModel->materials[i].flags & 1) return car->bodyModel->materials[i].textureName;
  return "";
}

// A car driven elsewhere joins the race: while the local driver is on the
// move its skin waits (the default shows) and comes at the first check
// after the driver stands; a joiner while the driver stands has its skin at
// once.
TEST_F(RaceServices, ARemoteJoinersSkinWaitsWhileTheLocalDriverMoves) {
  std::filesystem::create_directories("data/skins");
  std::ofstream("data/skins/" + std::string(CarCodes[KIT_CLASS_TYPES[1]]) + "_Red.jpg") << "picture";
  const std::string red = std::string(CarCodes[KIT_CLASS_TYPES[1]]) + "_Red";
  for (bool moving : {true, false}) {
    SCOPED_TRACE(moving ? "moving" : "standing");
    RaceRig rig(1, 1);
    RaceView* view = rig.Create();
    ASSERT_NE(view, nullptr);
    Car* own = rig.session()->slots[0].car;
    ASSERT_NE(own, nullptr);
    // The first car is the local driver's: no AI drives it.
    rig.session()->slots[0].info.kind = PLAYER_LOCAL_HUMAN;
    delete rig.session()->slots[0].ai;
    rig.session()->slots[0].ai = nullptr;
    MultiplayerActive = 1;
    own->speed = moving ? 20.0f : 0.0f;
    DriverSlot* slot = rig.AddAi(1);
    ASSERT_NE(slot, nullptr);
    slot->info.kind = PLAYER_REMOTE_AI;
    snprintf(slot->setup.colours.name, sizeof slot->setup.colours.name, "Red");
    ASSERT_EQ(AddRaceCar(slot), 1);
    Car* joiner = slot->car;
    if (!moving) {
      EXPECT_EQ(SkinOf(joiner), red);
      MultiplayerActive = 0;
      continue;
    }
    EXPECT_NE(SkinOf(joiner), red);
    EXPECT_EQ(joiner->modelTextureMissing, 1);
    view->AppearanceCheckMs = 0;
    rig.Frame(10);
    EXPECT_NE(SkinOf(joiner), red);   // still driving: no stall
    own->speed = 0.0f;
    own->controls[CONTROL_THROTTLE] = 0;
    for (int i = 0; i < 150 && SkinOf(joiner) != red; ++i) rig.Frame(10);
    EXPECT_EQ(SkinOf(joiner), red);
    MultiplayerActive = 0;
  }
}
