// The records of a single-player replay file as the tests read them: the
// fixed header, the start positions, the slot records and the layout body
// skipped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/crc.h"
#include "state/racesession.h"
#include "race/spr.h"
#include "vehicle/car.h"

namespace sprtest {

// One record of the file: where it starts, its head and size.
struct Record {
  size_t at;
  int tick, kind, argument;
  size_t size;
};

inline size_t RecordsStart(const std::vector<unsigned char>& file) {
  const int n = file[131];
  size_t at = 1168 + (size_t)n * (12 + 260);
  const int objects = file[at] | (file[at + 1] << 8);
  return at + 4 + 8 * (size_t)objects;
}

inline std::vector<Record> ParseRecords(const std::vector<unsigned char>& file) {
  std::vector<Record> out;
  size_t at = RecordsStart(file);
  while (at + 4 <= file.size()) {
    Record r = {at, file[at] | (file[at + 1] << 8), file[at + 2], file[at + 3], 4};
    if (r.kind == SPR_CHECK) r.size += 4;
    else if (r.kind == SPR_MESSAGE) r.size += 64;
    else if (r.kind == SPR_CONTROLS) r.size += 4 * (size_t)file[at + 4];
    out.push_back(r);
    if (r.kind == SPR_END) break;
    at += r.size;
  }
  return out;
}

// A fold of every car's state that a replay must reproduce bit for bit.
inline uint32_t FoldCars(const RaceSession* session) {
  uint32_t crc = 0;
  for (int i = 0; i < session->slotCount; ++i) {
    const Car* car = session->slots[i].car;
    if (!car) continue;
    crc = CrcAddBytes(crc, &car->position, sizeof car->position);
    crc = CrcAddBytes(crc, &car->orientation, sizeof car->orientation);
    crc = CrcAddBytes(crc, &car->velocity, sizeof car->velocity);
    crc = CrcAddBytes(crc, &car->angularMomentum, sizeof car->angularMomentum);
    crc = CrcAddBytes(crc, &car->fuel, 4);
    crc = CrcAddBytes(crc, &car->engine.engineSpeed, 4);
    crc = CrcAddBytes(crc, &car->gear, 4);
    crc = CrcAddBytes(crc, &car->lapsDone, 2);
    crc = CrcAddBytes(crc, &car->lapDistance, 4);
    for (int w = 0; w < car->wheelCount; ++w) {
      crc = CrcAddBytes(crc, &car->wheels[w].angularVelocity, 4);
      crc = CrcAddBytes(crc, &car->wheels[w].compression, 4);
    }
  }
  return crc;
}

}  // namespace sprtest
