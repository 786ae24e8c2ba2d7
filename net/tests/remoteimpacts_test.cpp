// A car that hits a wall, seen on two machines: on the one that drives it
// and on one where it is driven elsewhere. The owner dents the car in its
// own step and tells everyone with its impact packets (its own bundle comes
// back to it as well); the other machine's copy follows the owner's position
// records through the full driving step, touches the same wall, and takes
// its dents from those packets alone. Both show the same damage.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "core/config.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/mpframe.h"
#include "race/pospacket.h"
#include "tools/testing/drivingrig.h"
#include "tools/testing/physicsbodies.h"
#include "vehicle/tests/packetcapture.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace remoteimpacts_tests {

namespace {

constexpr int STEPS = 250;
constexpr int RECORD_EVERY = 10;   // steps between the owner's position records
constexpr int OWNER = 1;           // the owner's connection, as the other machine knows it

// What the owner sent, by the step it was sent in.
struct Traffic {
  std::map<int, std::vector<uint8_t>> records;   // position records
  std::map<int, std::vector<uint8_t>> bundles;   // bundle entries: [length][packet]...
};

// The same track on both machines: flat ground with a wall 12 m ahead of
// the car's side.
class WallTrack {
 public:
  explicit WallTrack(DrivingRig& rig) : rig_(rig) {
    TrackObject* objects[2] = {new FlatGround(300.0f, 0.0f), new Wall(300.0f, 12.0f)};
    world_ = MakeWorld(300.0f, 2, objects);
    world_->BuildMapSquares();
    world_->startLightState = 4;
    CurrentWorld = world_;
  }
  ~WallTrack() {
    CurrentWorld = rig_.world();
    delete world_;
  }

 private:
  DrivingRig& rig_;
  World* world_ = nullptr;
};

// A saloon at rest, then thrown at the wall.
Car* ThrownCar(DrivingRig& rig) {
  Car* car = rig.AddCar(KIT_CLASS_TYPES[1]);
  if (car) car->velocity = {15.0f, 0.0f, 0.0f};
  return car;
}

std::vector<CarImpact> Impacts(const Car* car) {
  return std::vector<CarImpact>(car->impacts, car->impacts + (car->impactCount > 0 ? car->impactCount : 0));
}

bool operator==(const CarImpact& a, const CarImpact& b) { return memcmp(&a, &b, sizeof a) == 0; }

class RemoteImpacts : public ::testing::Test {
 protected:
  void SetUp() override {
    Config.mpSpeedupOpt = 0;   // the copy stays awake: it runs the full step
    ConnectionCount = 2;
    memset(GameConnections, 0, 2 * sizeof GameConnections[0]);
  }
  void TearDown() override {
    ConnectionCount = 0;
    Resimulating = 0;
  }

  // The owner's machine: its car hits the wall; what it sends is kept, and
  // its own bundles come back to it at the end.
  std::vector<CarImpact> Owner(Traffic* sent) {
    DrivingRig rig(true);
    WallTrack track(rig);
    PacketCapture capture;
    OwnConnectionIndex = 0;
    Car* car = ThrownCar(rig);
    if (!car) return {};
    DriverSlot* slot = car->FindDriverSlot();
    if (!slot) return {};
    slot->info.connectionIndex = 0;
    for (int step = 0; step < STEPS; ++step) {
      if (step % RECORD_EVERY == 0) {
        PosPacket p;
        FillPosPacket(car, slot->info.playerId, (uint16_t)step, &p);
        std::vector<uint8_t> record(PosPacket::SIZE);
        WritePosPacket(p, record.data());
        sent->records[car->stepCounter] = record;
      }
      capture.Clear();
      const int stepped = car->stepCounter;
      rig.Step();
      std::vector<uint8_t> entry;
      for (const std::vector<uint8_t>& packet : capture.Packets()) {
        entry.push_back((uint8_t)packet.size());
        entry.insert(entry.end(), packet.begin(), packet.end());
      }
      if (!entry.empty()) sent->bundles[stepped] = entry;
    }
    for (const auto& [step, entry] : sent->bundles)
      HandleGamePackets(&GameConnections[0], 0, (int)entry.size(), entry.data());
    return Impacts(car);
  }

  // The other machine: the car is driven elsewhere; the owner's records
  // and bundles arrive in the steps they were sent in.
  std::vector<CarImpact> Other(const Traffic& sent, int* ownDents) {
    DrivingRig rig(true);
    WallTrack track(rig);
    PacketCapture capture;
    OwnConnectionIndex = 0;
    Car* car = ThrownCar(rig);
    if (!car) return {};
    DriverSlot* slot = car->FindDriverSlot();
    if (!slot) return {};
    slot->info.connectionIndex = OWNER;
    car->remote = 1;
    car->remoteState = 0;
    car->placedFlag = 1;
    *ownDents = 0;
    for (int step = 0; step < STEPS; ++step) {
      const int at = car->stepCounter;
      if (auto r = sent.records.find(at); r != sent.records.end()) {
        EXPECT_EQ(car->ApplyPosPacket(r->second.data(), at, 0), 1) << at;
      }
      const int before = car->impactCount;
      rig.Step();
      *ownDents += car->impactCount != before;
      if (auto b = sent.bundles.find(at); b != sent.bundles.end())
        HandleGamePackets(&GameConnections[OWNER], OWNER, (int)b->second.size(), b->second.data());
    }
    return Impacts(car);
  }
};

TEST_F(RemoteImpacts, ACarThatHitsAWallShowsTheOwnersDamageOnBothMachines) {
  Traffic sent;
  const std::vector<CarImpact> owner = Owner(&sent);
  ASSERT_FALSE(owner.empty()) << "the car never hit the wall";
  int impactPackets = 0;
  for (const auto& [step, entry] : sent.bundles)
    for (size_t at = 0; at < entry.size(); at += 1 + entry[at]) impactPackets += entry[at + 1] == 57;
  EXPECT_EQ(impactPackets, (int)owner.size()) << "one packet for each stored impact";

  int ownDents = -1;
  const std::vector<CarImpact> other = Other(sent, &ownDents);
  EXPECT_EQ(ownDents, 0) << "the copy dented itself in its own step";
  ASSERT_EQ(other.size(), owner.size());
  for (size_t i = 0; i < owner.size(); ++i) EXPECT_TRUE(other[i] == owner[i]) << i;
}

}  // namespace

}  // namespace remoteimpacts_tests
