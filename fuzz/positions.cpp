// Any bytes as a position datagram on the host (from any source: one of its
// two guests, or a stranger), as a datagram on a guest, or as a type-3
// frame on a guest, during a race with remote cars; the stored records are
// then applied to their cars as the race view does. Nothing is read
// outside a buffer (the sanitizers watch), no slot of a connection other
// than the sender's changes, and no car is given a non-finite value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/positions.h"
#include "net/transport.h"
#include "net/tests/dispatchtest.h"

using namespace DispatchTest;

namespace {

bool Finite(float v) { return std::isfinite(v); }

bool CarFinite(const Car* car) {
  for (float v : car->orientation.m)
    if (!Finite(v)) return false;
  const Vec3 vs[] = {car->velocity, car->angularMomentum, car->lastAngularVelocity};
  for (const Vec3& v : vs)
    if (!Finite(v.x) || !Finite(v.y) || !Finite(v.z)) return false;
  if (!Finite(car->speed) || !Finite(car->engine.engineSpeed) || !Finite(car->engine.turboSpeed)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1024) return 0;
  // The first byte: bits 0-1 the path (host UDP, guest UDP, guest TCP),
  // bits 2-3 the source (guest 1, guest 2, a stranger), bit 4 guest 2
  // takes its records over TCP.
  const int path = (data[0] & 3) % 3;
  const int source = ((data[0] >> 2) & 3) % 3;
  const bool host = path == 0;
  StartSession(host ? 0 : 1, GAME_RACING, true);
  CurrentRaceSession->stepClock = 500;
  MultiplayerTime = 1000 + data[0];
  RaceStartFrame = data[0] & 0x30;
  // Two admitted guests on the host (connections 1 and 2) at known UDP
  // addresses; no socket carries what is relayed.
  IPClientCount = 2;
  for (int i = 0; i < 2; ++i) {
    IPClientInfo& peer = IPClientTable[i];
    ClearPeerRecord(&peer);
    peer.connIndex = i + 1;
    peer.trafficFlag = 1;
    peer.socket = 1 << 20;   // no such descriptor: every send fails
    peer.udpAddress = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 40001 + i);
  }
  IPClientTable[1].tcpPositions = (data[0] & 16) ? 1 : 0;
  SysSocketAddress from = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 40001 + source);

  RaceSession* s = CurrentRaceSession;
  // Cars with a car's inertia and its inverse, so that a record's spin
  // becomes momentum as it would in a race.
  for (int i = 0; i < s->slotCount; ++i)
    if (Car* car = s->slots[i].car) {
      car->inertia = {{400, 0, 0, 0, 200, 0, 0, 0, 500}};
      car->inverseInertia = {{1.0f / 400, 0, 0, 0, 1.0f / 200, 0, 0, 0, 1.0f / 500}};
    }
  int32_t frames[MAX_DRIVER_SLOTS];
  for (int i = 0; i < s->slotCount; ++i) frames[i] = s->slots[i].positionFrame;

  const int n = (int)size - 1;
  uint8_t* bytes = new uint8_t[n ? n : 1];
  memcpy(bytes, data + 1, (size_t)n);
  if (path == 0)
    HostDatagramReceived(bytes, n, from);
  else if (path == 1)
    GuestDatagramReceived(bytes, n);
  else
    PositionFrameReceived(0, bytes, n);
  delete[] bytes;

  // Only the sender's slots may change: on the host the source guest's,
  // on a guest any but its own.
  for (int i = 0; i < s->slotCount; ++i) {
    const DriverSlot& slot = s->slots[i];
    if (slot.positionFrame == frames[i]) continue;
    const int c = slot.info.connectionIndex;
    if (host && (source == 2 || c != source + 1)) abort();
    if (!host && c == OwnConnectionIndex) abort();
    if (slot.car && !slot.car->remote) abort();
  }
  for (int i = 0; i < s->slotCount; ++i) {
    DriverSlot& slot = s->slots[i];
    if (!slot.newPosition || !slot.car) continue;
    slot.newPosition = 0;
    slot.car->ApplyPosPacket(slot.lastPosPacket, slot.positionFrame, 0);
    if (!CarFinite(slot.car)) abort();
  }
  for (int i = 0; i < 2; ++i) ClearPeerRecord(&IPClientTable[i]);
  IPClientCount = 0;
  EndSession();
  return 0;
}
