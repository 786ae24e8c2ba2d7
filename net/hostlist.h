// The master server's list of hosts as the lobby shows it: every host that
// answered its queries, in order of ping, and the hosts of other versions
// grouped by their version text. Two arrays of the same entries: the full
// list and the shown list, which is the full list through the player's
// filters. The list outlives the lobby screen.
#pragma once
#include <cstddef>
#include <cstdint>

// Query states of an entry.
enum HostQueryStates {
  HQ_NONE = 0,        // not asked, finished without an answer, or a version group
  HQ_CONNECTING = 1,
  HQ_NAME_ASKED = 2,
  HQ_PING_ASKED = 3,
  HQ_ANSWERED = 4,
  HQ_FAILED = 5,
  HQ_VERSION_TEXT = 6,
};

// Master flags of a listed host.
const uint8_t HOST_PRIVATE = 0x1;
const uint8_t HOST_MODIFIED = 0x4;

// Filter flags of "Search Flags ".
const int HIDE_PRIVATE = 0x4;
const int HIDE_PUBLIC = 0x8;
const int HIDE_EMPTY = 0x10;
const int HIDE_FULL = 0x20;
const int HOST_FILTER_FLAGS = HIDE_PRIVATE | HIDE_PUBLIC | HIDE_EMPTY | HIDE_FULL;

struct HostListEntry {
  char name[32];        // host name; for a version group, its version text
  char version[4];      // "%c%d", or the letter alone
  char track[24];       // display name or code, " REV" when reversed
  uint32_t cars;        // CarMask the host allows
  uint32_t address;     // IPv4 address as the master sent it (first byte first in memory)
  uint32_t stepTime;    // ms of the last query step
  uint8_t state;        // HostQueryStates
  uint8_t previousState;
  uint16_t ping;        // ms, the smaller of the two round trips
  uint16_t port;        // game port; for a version group, the number of hosts
  uint16_t options;     // 0x1 vote kick, 0x2 guests pick tracks, 0x4 qualifying, 0x20 mid-race join, 0x40 pit stop
  uint8_t masterFlags;  // HOST_PRIVATE, HOST_MODIFIED
  uint8_t players;
  uint8_t maximum;
  uint8_t zero;
};
static_assert(sizeof(HostListEntry) == 84);
static_assert(offsetof(HostListEntry, version) == 32);
static_assert(offsetof(HostListEntry, track) == 36);
static_assert(offsetof(HostListEntry, cars) == 60);
static_assert(offsetof(HostListEntry, address) == 64);
static_assert(offsetof(HostListEntry, stepTime) == 68);
static_assert(offsetof(HostListEntry, state) == 72);
static_assert(offsetof(HostListEntry, previousState) == 73);
static_assert(offsetof(HostListEntry, ping) == 74);
static_assert(offsetof(HostListEntry, port) == 76);
static_assert(offsetof(HostListEntry, options) == 78);
static_assert(offsetof(HostListEntry, masterFlags) == 80);
static_assert(offsetof(HostListEntry, players) == 81);
static_assert(offsetof(HostListEntry, maximum) == 82);

// The filters as they were when the list was made.
struct HostFilterRecord {
  int flags;
  uint32_t required;
  uint32_t excluded;
};

extern HostListEntry* ShownHosts;
extern int ShownHostCount;
extern HostListEntry* AllHosts;
extern int AllHostCount;
extern int HostListCapacity;      // entries each array has room for
extern int ShownAnsweredCount;    // answered hosts in the shown list
// The lobby's counters of the host check.
extern int HostsCanJoin;
extern int HostsNoReply;
extern int HostsWrongVersion;
extern HostFilterRecord HostFilter;

// Frees both arrays and clears the filter record.
void ClearHostList();
// Takes the current filters into the record, clears the counters and makes
// both arrays for count entries (none for 0).
void MakeHostList(int count);
// 1 once a list was made and not cleared.
int HostListExists();
// An answered host goes before the first entry of a greater ping.
void InsertHostByPing(const HostListEntry& entry);
// Another host of another version: its group at the front grows, or a new
// group of 1 goes to the front.
void AddVersionTextHost(const HostListEntry& entry);
// Rebuilds the shown list through the current filter settings.
void FilterHostList();
// Whether the host passes the current "Search Flags ", "Cars Y " and
// "Cars N ".
int HostPassesFilters(const HostListEntry& entry);
// A filter set when the list was made has been cleared since: a refresh
// could show more hosts.
int HostFilterLoosened();
// "a.b.c.d" of an entry's address (16 bytes).
void HostAddressText(const HostListEntry& entry, char out[16]);
// The track of a ping reply's 3-character configuration code: the track's
// name and configuration, or the code itself when no track has it; " REV"
// for a reversed one. out holds 24 bytes.
void HostTrackText(const char code[3], int reversed, char out[24]);
