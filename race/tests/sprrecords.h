// The records of a single-player replay file as the tests read them: the
// fixed header, the start positions, the slot records and the layout body
// skipped.
#pragma once
#include <cstddef>
#include <vector>

#include "race/spr.h"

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

}  // namespace sprtest
