#include "race/raceview.h"

#include <gtest/gtest.h>

#include <cstring>

#include "net/packetbundle.h"
#include "net/session.h"
#include "race/raceinterface.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "vehicle/car.h"

namespace {

// The nearest car within the radius plus its own reach takes 2 s: offline at
// once, online as packet 50 to the host; nothing without a race view.
TEST(PenaliseNearestCar, OfflineOnlineAndWithoutARaceView) {
  Car near, far;
  near.position = {MetresToFixed(2.0f), 0, 0};
  near.boundingRadius = 2.0f;
  far.position = {MetresToFixed(-4.0f), 0, 0};
  far.boundingRadius = 2.0f;
  RaceSession session = {};
  session.slots[0].car = &far;
  session.slots[0].info.playerId = 7;
  session.slots[1].car = &near;
  session.slots[1].info.playerId = 9;
  session.slotCount = 2;
  CurrentRaceSession = &session;
  FixedVector at = {0, 0, 0};

  PenaliseNearestCar(at, 0.5f);   // no race view
  EXPECT_EQ(near.penaltyTime, 0);
  RaceView view = {};
  CurrentRaceView = &view;
  PenaliseNearestCar(at, 0.5f);
  EXPECT_EQ(near.penaltyTime, 200);
  EXPECT_EQ(far.penaltyTime, 0);
  PenaliseNearestCar({MetresToFixed(20.0f), 0, 0}, 0.5f);   // nobody near enough
  EXPECT_EQ(near.penaltyTime + far.penaltyTime, 200);

  MultiplayerActive = 1;
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  PenaliseNearestCar(at, 0.5f);
  EXPECT_EQ(near.penaltyTime, 200);
  const uint8_t expected[5] = {4, 50, 9, 2, 0};
  ASSERT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES + 5);
  EXPECT_EQ(memcmp(PacketBundle + BUNDLE_HEADER_BYTES, expected, 5), 0);

  session.slots[1].info.kind = PLAYER_REMOTE_HUMAN;   // not a local human: no penalty here
  PenaliseNearestCar(at, 0.5f);
  EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES + 5);
  MultiplayerActive = 0;
  CurrentRaceView = nullptr;
  ResetRaceGlobals();
}

}  // namespace
