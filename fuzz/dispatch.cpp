// Any bundle entry applied by the game-packet dispatcher, from the host or
// from a guest, in the lobby or racing, on a session of three connections
// and six driver slots with cars: nothing is read or written outside the
// entry (the sanitizers watch), the slots stay within the slot limit and
// their connections, and every stored text stays terminated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/tests/dispatchtest.h"

using namespace DispatchTest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  // The first byte: bits 0-1 the sender, bit 2 racing, bit 3 guest view,
  // bit 4 guests may choose, bit 5 busy.
  const int sender = (data[0] & 3) % CONNECTIONS;
  const bool racing = data[0] & 4;
  StartSession(data[0] & 8 ? 1 : 0, racing ? GAME_RACING : GAME_MENUS, racing);
  if (data[0] & 16) ActiveHostFlags = 0x2;
  SessionBusy = (data[0] & 32) ? 1 : 0;
  MultiplayerFrame = 1000;
  DispatchTest::Bytes entry(data + 1, data + size);
  Dispatch(sender, entry);
  const RaceSession* s = CurrentRaceSession;
  if (s) {
    if (s->slotCount < 0 || s->slotCount > SlotLimit) abort();
    for (int i = 0; i < s->slotCount; ++i)
      if (s->slots[i].info.connectionIndex >= ConnectionCount) abort();
  }
  if (ConnectionCount < 1 || ConnectionCount > MAX_CONNECTIONS) abort();
  if (!TextsTerminated()) abort();
  EndSession();
  return 0;
}
