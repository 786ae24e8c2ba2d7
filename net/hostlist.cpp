/*
 * Keeps two parallel arrays of host entries, the full list and the part the lobby shows, each
 * ordered by ping with the version groups in front at ping 0. MakeHostList comes first: it
 * allocates both at one fixed capacity and records the filter settings in force. New entries then
 * go into both arrays unfiltered, and are dropped once either is full. FilterHostList later
 * rebuilds the shown array from the full one.
 */
#include "net/hostlist.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/config.h"
#include "net/sessionhelpers.h"

HostListEntry* ShownHosts = nullptr;
int ShownHostCount = 0;
HostListEntry* AllHosts = nullptr;
int AllHostCount = 0;
int HostListCapacity = 0;
int ShownAnsweredCount = 0;
int HostsCanJoin = 0;
int HostsNoReply = 0;
int HostsWrongVersion = 0;
HostFilterRecord HostFilter = {};

namespace {

bool made = false;

// Inserts at index into an array of count entries (room for one more).
void InsertAt(HostListEntry* list, int count, int index, const HostListEntry& entry) {
  // The source and target ranges overlap, so this must be memmove.
  memmove(list + index + 1, list + index, sizeof(HostListEntry) * (size_t)(count - index));
  list[index] = entry;
}

// Equal pings count as passed, so a newcomer lands behind them: 35 into 20, 35, 60 gives index 2.
// A host with ping 0 likewise stays behind the version groups.
int PingIndex(const HostListEntry* list, int count, int ping) {
  int i = 0;
  while (i < count && list[i].ping <= ping) ++i;
  return i;
}

}  // namespace

void ClearHostList() {
  delete[] ShownHosts;
  delete[] AllHosts;
  ShownHosts = AllHosts = nullptr;
  ShownHostCount = AllHostCount = HostListCapacity = ShownAnsweredCount = 0;
  HostFilter = {};
  made = false;
}

void MakeHostList(int count) {
  ClearHostList();
  HostFilter.flags = Config.searchFlags;
  HostFilter.required = (uint32_t)Config.carsY;
  HostFilter.excluded = (uint32_t)Config.carsN;
  HostsCanJoin = HostsNoReply = HostsWrongVersion = 0;
  // Set before the early return, so a list made for 0 hosts still exists, with null arrays and
  // capacity 0.
  made = true;
  if (count <= 0) return;
  AllHosts = new HostListEntry[(size_t)count]();
  ShownHosts = new HostListEntry[(size_t)count]();
  HostListCapacity = count;
}

int HostListExists() { return made; }

void InsertHostByPing(const HostListEntry& entry) {
  if (AllHostCount >= HostListCapacity || ShownHostCount >= HostListCapacity) return;
  InsertAt(AllHosts, AllHostCount, PingIndex(AllHosts, AllHostCount, entry.ping), entry);
  ++AllHostCount;
  InsertAt(ShownHosts, ShownHostCount, PingIndex(ShownHosts, ShownHostCount, entry.ping), entry);
  ++ShownHostCount;
}

void AddVersionTextHost(const HostListEntry& received) {
  HostListEntry entry = received;
  entry.name[sizeof entry.name - 1] = 0;
  entry.ping = 0;
  entry.state = HQ_NONE;
  bool grown = false;
  // Each array holds its own copy of a group, so the count is raised in both.
  for (HostListEntry* list : {AllHosts, ShownHosts}) {
    int count = list == AllHosts ? AllHostCount : ShownHostCount;
    // Groups sit at the front with ping 0, so the search ends at the first real ping.
    for (int i = 0; i < count && list[i].ping == 0; ++i) {
      if (list[i].state == HQ_NONE && strcmp(list[i].name, entry.name) == 0) {
        ++list[i].port;
        grown = true;
        break;
      }
    }
  }
  if (grown) return;
  if (AllHostCount >= HostListCapacity || ShownHostCount >= HostListCapacity) return;
  entry.port = 1;
  InsertAt(AllHosts, AllHostCount++, 0, entry);
  InsertAt(ShownHosts, ShownHostCount++, 0, entry);
}

int HostPassesFilters(const HostListEntry& e) {
  int flags = Config.searchFlags;
  bool isPrivate = e.masterFlags & HOST_PRIVATE;
  if ((flags & HIDE_PRIVATE) && isPrivate) return 0;
  if ((flags & HIDE_PUBLIC) && !isPrivate) return 0;
  if ((flags & HIDE_EMPTY) && e.players == 0) return 0;
  if ((flags & HIDE_FULL) && e.players >= e.maximum) return 0;
  uint32_t required = (uint32_t)Config.carsY, excluded = (uint32_t)Config.carsN;
  // Every required car must be allowed: required 0x5 against cars 0x4 fails. A single excluded car
  // is enough to reject.
  if ((e.cars & required) != required) return 0;
  if (e.cars & excluded) return 0;
  return 1;
}

void FilterHostList() {
  ShownHostCount = ShownAnsweredCount = 0;
  for (int i = 0; i < AllHostCount; ++i) {
    const HostListEntry& e = AllHosts[i];
    // Version groups carry HQ_NONE and bypass the filters.
    if (e.state != HQ_NONE && !HostPassesFilters(e)) continue;
    ShownHosts[ShownHostCount++] = e;
    if (e.state == HQ_ANSWERED) ++ShownAnsweredCount;
  }
}

int HostFilterLoosened() {
  if (!made) return 0;
  // Finds bits set then but clear now: recorded 0x14 against current 0x10 leaves 0x4, so 1. A
  // newly added filter gives 0.
  if (HostFilter.flags & ~Config.searchFlags & HOST_FILTER_FLAGS) return 1;
  if (HostFilter.required & ~(uint32_t)Config.carsY) return 1;
  if (HostFilter.excluded & ~(uint32_t)Config.carsN) return 1;
  return 0;
}

void HostAddressText(const HostListEntry& e, char out[16]) {
  uint8_t b[4];
  memcpy(b, &e.address, 4);
  snprintf(out, 16, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

void HostTrackText(const char code[3], int reversed, char out[24]) {
  char shortCode[4] = {};
  for (int k = 0; k < 3 && code[k]; ++k) shortCode[k] = code[k];
  const char* name = shortCode;
  char named[24];
  // A code shorter than three characters gives a negative number here, which skips the loop and
  // leaves the code as the name.
  int config = shortCode[2] - '0';
  for (int i = 0; i < AvailableTrackCount && config >= 1; ++i) {
    const char* track = TrackNames[i];
    if (toupper((unsigned char)track[0]) != shortCode[0] || toupper((unsigned char)track[1]) != shortCode[1])
      continue;
    // The first track with matching letters decides; a configuration beyond its count keeps the
    // raw code.
    if (config > TrackConfigCounts[i]) break;
    if (TrackConfigCounts[i] > 1)
      snprintf(named, sizeof named, "%.16s %d", track, config);
    else
      snprintf(named, sizeof named, "%.16s", track);
    name = named;
    break;
  }
  // The name is cut so " REV" always fits.
  snprintf(out, 24, "%.19s%s", name, reversed ? " REV" : "");
}
