// A seeded stream of game packets as one machine of a racing session would
// send them, legal ones for its own players mixed with forgeries: host-only
// packets from a guest, other connections' player ids, short packets,
// counts of 255, unterminated and unsafe names, and bytes of any type.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/tests/dispatchtest.h"

namespace DispatchTest {

struct PacketStream {
  uint32_t r;
  int role;   // the sending connection

  PacketStream(uint32_t seed, int sender) : r(seed * 2246822519u + (uint32_t)sender * 374761393u + 7), role(sender) {}

  uint32_t Next(uint32_t n) {
    r = r * 1103515245u + 12345u;
    return (r >> 8) % n;
  }

  int OwnId() { return PlayerId(role, (int)Next(SLOTS_EACH)); }
  int OtherId() { return PlayerId((role + 1 + (int)Next(CONNECTIONS - 1)) % CONNECTIONS, (int)Next(SLOTS_EACH)); }
  int AnyId() { return Next(8) == 0 ? (int)Next(256) : PlayerId((int)Next(CONNECTIONS), (int)Next(SLOTS_EACH)); }

  static Bytes Small(int type, int a, int b, int c) { return {(uint8_t)type, (uint8_t)a, (uint8_t)b, (uint8_t)c}; }

  void Name(char* out, int size) {
    static const char* const names[] = {"Alpha", "Bravo", "Charlie", "..\\x", "P1", "D21"};
    if (Next(6) == 0) {
      memset(out, 'A' + (int)Next(26), (size_t)size);   // no terminator
      return;
    }
    memset(out, 0, (size_t)size);
    const char* n = names[Next(6)];
    memcpy(out, n, strlen(n) < (size_t)size ? strlen(n) : (size_t)size);
  }

  // A packet a player of connection `id`'s owner may send about `id`. A car
  // packet (5) goes only with another's id: the host would rightly kick a
  // guest for a car it cannot prove.
  Bytes PlayerPacket(int id, bool forged = false) {
    switch (Next(forged ? 15 : 14)) {
      case 0: return Small(8, id, 0, 0);
      case 1: return Small(26, id, (int)Next(256), (int)Next(256));
      case 2: {
        GamePacket::Split p;
        p.playerId = (uint8_t)id;
        p.split = (uint8_t)(1 + Next(3));
        p.time = (int32_t)(1000 + Next(5000));
        return Built(p);
      }
      case 3: {
        GamePacket::Lap p;
        p.playerId = (uint8_t)id;
        p.lap = (uint16_t)(1 + Next(6));
        p.lapTime = (int32_t)(3000 + Next(6000));
        p.raceTime = (int32_t)(p.lap * p.lapTime);
        return Built(p);
      }
      case 4: return Small(50, id, (int)Next(30), 0);
      case 5: {
        GamePacket::Helmet p;
        p.playerId = (uint8_t)id;
        p.exists = (int32_t)Next(2);
        Name(p.name, sizeof p.name);
        return Built(p);
      }
      case 6: {
        GamePacket::PitStrategy p;
        p.playerId = (uint8_t)id;
        for (uint8_t& b : p.options) b = (uint8_t)Next(100);
        return Built(p);
      }
      case 7: return Small(60, id, (int)Next(2), 0);
      case 8: {
        static const int kinds[] = {0, 1, 3, 5, 6, 2, 255};
        return Small(66, id, kinds[Next(7)], 0);
      }
      case 9: {
        GamePacket::LiveSettings p;
        p.playerId = (uint8_t)id;
        p.brakeBalance = (uint8_t)(Next(10) ? 5 + Next(91) : Next(256));
        p.antiRoll[0] = (float)Next(30000);
        p.antiRoll[1] = (float)Next(30000);
        return Built(p);
      }
      case 10: return Small(70, id, (int)Next(2), (int)Next(4));
      case 11: {
        GamePacket::Impact p;
        p.playerId = (uint8_t)id;
        for (uint8_t& b : p.record) b = (uint8_t)Next(256);
        return Built(p);
      }
      case 12: {
        GamePacket::WheelState p;
        p.playerId = (uint8_t)id;
        for (uint8_t& b : p.body) b = (uint8_t)Next(256);
        return Built(p);
      }
      case 13: {
        GamePacket::LiveSetup p;
        p.playerId = (uint8_t)id;
        return Built(p);
      }
      default: {
        GamePacket::CarAndSetup p;
        p.playerId = (uint8_t)id;
        snprintf(p.block.carName, sizeof p.block.carName, "%s", "No Such Car");
        return Built(p);
      }
    }
  }

  // A packet the host sends (host-only types).
  Bytes HostPacket() {
    switch (Next(14)) {
      case 0: return Small(12, (int)Next(20), 0, 0);
      case 1: return Small(27, (int)Next(30), 0, 0);
      case 2: {
        GamePacket::RaceLength p;
        p.code = (uint16_t)Next(400);
        return Built(p);
      }
      case 3: return Small(29, (int)Next(5), 0, 0);
      case 4: return Small(42, (int)Next(10), 0, 0);
      case 5: return Small(52, (int)Next(256), 0, 0);
      case 6: {
        GamePacket::AllowedCarsSet p;
        p.mask = (uint32_t)Next(1u << 20);
        return Built(p);
      }
      case 7: {
        GamePacket::HostFlagsSet p;
        p.flags = (uint32_t)Next(128);
        return Built(p);
      }
      case 8: return Small(72, 0, (int)Next(256), (int)Next(256));
      case 9: {
        GamePacket::CarText p;
        p.playerId = (uint8_t)(Next(3) ? AnyId() : 0);
        Name(p.text, sizeof p.text);
        return Built(p);
      }
      case 10: {
        GamePacket::WindState p;
        p.seed = (uint16_t)Next(65536);
        return Built(p);
      }
      case 11: {
        GamePacket::GridOrder p;
        p.count = (uint8_t)(Next(8) ? Next(7) : 255);
        for (uint8_t& id : p.ids) id = (uint8_t)AnyId();
        return Built(p);
      }
      case 12: return Small(11, 1, AnyId(), AnyId());
      default: {
        GamePacket::NewPlayer p;
        int c = (int)Next(CONNECTIONS);
        snprintf(p.info.name, sizeof p.info.name, "P%d", c);
        p.info.connectionIndex = (uint8_t)(Next(8) ? c : 200);
        p.info.kind = (uint8_t)(Next(8) ? PLAYER_LOCAL_HUMAN : 9);
        p.info.playerId = (uint8_t)PlayerId(c, 0);
        p.info.flags = (uint16_t)Next(65536);
        return Built(p);
      }
    }
  }

  // Packets every machine sends about itself.
  Bytes OwnPacket() {
    switch (Next(9)) {
      case 0: {
        GamePacket::NameAndPlate p;
        Name(p.name, sizeof p.name);
        memcpy(p.plate, "PLATE", 5);
        return Built(p);
      }
      case 1: return Small(9, (int)Next(2), 0, 0);
      case 2: return Small(13, (int)Next(256), 0, 0);
      case 3: return Small(17, (int)Next(12), (int)Next(256), (int)Next(256));
      case 4: return Small(30, (int)Next(9), 0, 0);
      case 5: return Small(31, (int)Next(3), 0, 0);
      case 6: return Small(35, (int)Next(CONNECTIONS + 1), 0, 0);
      case 7: return Small(64, (int)Next(2), 0, 0);
      default: return Small(71, 0, 0, 0);
    }
  }

  Bytes Packet() {
    const uint32_t kind = Next(100);
    if (kind < 30) return PlayerPacket(OwnId());
    if (kind < 45) return OwnPacket();
    if (kind < 55) return role == 0 ? HostPacket() : PlayerPacket(OwnId());
    // Forgeries.
    if (kind < 65) return PlayerPacket(OtherId(), true);
    if (kind < 72) {
      Bytes p = HostPacket();   // from a guest it must be skipped
      return role == 0 ? Small(63, 255, 0, 0) : p;
    }
    if (kind < 78) {
      Bytes p = PlayerPacket(OwnId());
      p.resize(1 + Next((uint32_t)p.size() - 1));   // short
      return p;
    }
    if (kind < 84) {
      static const int types[] = {20, 32, 33, 63, 10, 45, 46, 15};
      if (role == 0) return Small(35, 255, 0, 0);
      Bytes p(GamePacket::SizeOf(types[Next(8)]), 0xFF);
      p[0] = (uint8_t)types[Next(8)];
      if (p.size() < (size_t)GamePacket::SizeOf(p[0])) p.resize(GamePacket::SizeOf(p[0]), 0xFF);
      return p;
    }
    if (kind < 90) return Small(11, (int)Next(2), OtherId(), OwnId());
    Bytes p(1 + Next(60));
    for (uint8_t& b : p) b = (uint8_t)Next(256);
    static const int safe[] = {2, 8, 9, 13, 26, 30, 31, 35, 38, 39, 50, 56, 57, 60, 64, 66, 69, 70, 73};
    p[0] = (uint8_t)(Next(2) ? safe[Next(sizeof safe / sizeof safe[0])] : Next(256));
    // A removal, admission or track packet of random bytes from the host
    // would end the test session; from the host they are sent only legally.
    if (role == 0 && (p[0] == 63 || p[0] == 20 || p[0] == 32 || p[0] == 10 || p[0] == 4 || p[0] == 11 ||
                      p[0] == 15 || p[0] == 12 || p[0] == 18 || p[0] == 5))
      p[0] = 13;
    if (p[0] == 18 || p[0] == 5 || p[0] == 12) p[0] = 13;   // cars stay out; the lag stays small
    // A machine that forges a sync request or reply is rightly named out of
    // sync; the sync checks here must find the machines in step.
    if (p[0] == 36 || p[0] == 47) p[0] = 13;
    return p;
  }
};

}  // namespace DispatchTest
