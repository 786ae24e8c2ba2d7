// The race session tests' common ground: a fresh working folder, English
// texts, the CRC table, one connection (this machine's, offline), no race
// globals and the default settings and profile.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/crc.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/texts.h"
#include "net/dispatch.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "race/raceinterface.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "tools/testing/testutil.h"
#include "vehicle/car.h"

// The game packets in the frame's bundle, oldest first, each without its
// length byte.
inline std::vector<std::vector<uint8_t>> BundlePackets() {
  std::vector<std::vector<uint8_t>> packets;
  // Byte 0 holds the bundle's used length, header included, and a packet's length byte does not
  // count itself. For 4, 50, 9, 2, 0 the packet is 50, 9, 2, 0 and the step is 5. A packet
  // reaching past the used length ends the walk.
  for (int at = BUNDLE_HEADER_BYTES; at < PacketBundle[0] && at + 1 + PacketBundle[at] <= PacketBundle[0];
       at += 1 + PacketBundle[at])
    packets.emplace_back(PacketBundle + at + 1, PacketBundle + at + 1 + PacketBundle[at]);
  return packets;
}

class RaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made before the rest, so relative paths used by a test lead into the fresh folder.
    folder_ = new TempFolder();
    ResetTranslations();
    BuildCrcTable();
    SetConfigDefaults();
    ResetPlayerProfile();
    memset(&LocalPlayer, 0, sizeof LocalPlayer);
    strcpy(LocalPlayer.name, "Driver");
    // Copies five characters without a terminator; the rest of the plate stays zero from the
    // memset above, which must come first.
    memcpy(LocalPlayer.plate, "DRV 1", 5);
    ResetMessageLines();
    ResetMultiplayerState(1, 0);
    // Set after the reset, so they are 0 whatever it leaves in them.
    MultiplayerActive = 0;
    MultiplayerHostFlag = 0;
    ResetRaceGlobals();
    SlotLimit = 12;
    PendingMessageBox = {};
  }
  // Repeats the resets because these globals outlive the test, even one cut short by a failed
  // ASSERT.
  void TearDown() override {
    ResetMultiplayerState(1, 0);
    MultiplayerActive = 0;
    MultiplayerHostFlag = 0;
    ResetRaceGlobals();
    SlotLimit = 12;
    PendingMessageBox = {};
    delete folder_;
  }

  static PlayerInfo Info(const char* name, int connection, int kind, int id) {
    PlayerInfo info = {};
    // Longer names are cut, and the zeroed last byte keeps them terminated.
    strncpy(info.name, name, sizeof info.name - 1);
    info.connectionIndex = (uint8_t)connection;
    info.kind = (uint8_t)kind;
    info.playerId = (uint8_t)id;
    return info;
  }

  // Counts exact matches, colour codes included. A text standing in both lists counts twice.
  static int CountLines(const std::string& text) {
    int n = 0;
    for (const MessageLine& line : CurrentLines) n += text == line.text;
    for (const MessageLine& line : MessageHistory) n += text == line.text;
    return n;
  }

  TempFolder* folder_ = nullptr;
};
