// A relay for network tests, standing between a guest and a host on this
// machine: TCP connections and UDP datagrams that reach its port on 127.0.0.1
// go on to a target port on 127.0.0.1, and the answers come back. On the way
// it re-cuts TCP streams at random boundaries and holds each piece back a
// while, and loses a share of the datagrams: what a real network does, which
// loopback never does. Everything random repeats for one seed.
#pragma once
#include <cstdint>

struct SysRelaySettings {
  uint32_t seed;
  int maxDelayMs;      // every piece and datagram waits minDelayMs..maxDelayMs
  int maxPieceBytes;   // TCP bytes go on in pieces of 1..maxPieceBytes
  int dropPerMille;    // datagrams lost, in thousandths, each way
  int minDelayMs;      // and at least this long (0..maxDelayMs)
};

struct SysRelayCounts {
  int connections;       // TCP connections passed on
  int datagramsPassed;
  int datagramsDropped;
  int datagramsReturned;  // of those passed, the ones from the target back to a client
};

struct SysRelay;

// Starts the relay on a free port (the same number for TCP and UDP); null
// when no port could be had.
SysRelay* SysStartRelay(int targetPort, const SysRelaySettings& settings);
int SysRelayPort(const SysRelay* relay);
SysRelayCounts SysGetRelayCounts(const SysRelay* relay);
// Appends bytes (one or more [length][packet] records, as a forger would
// write them, true to their length bytes or not) to the packet area of the
// next packet bundle (a stream frame of type 0) a client sends through the
// relay, as a tampering network would; a bundle with no room left for them
// goes on unchanged and the next one takes them. The relay follows the
// clients' stream frames from the start to find the bundles.
void SysRelayInjectIntoBundle(SysRelay* relay, const uint8_t* bytes, int n);
// Holds everything the target sends its clients for ms from now, as a
// stalled link does (a lost TCP segment waiting for its resend), then lets
// it go in order.
void SysRelayStallReplies(SysRelay* relay, int ms);
// How many injections went out.
int SysRelayInjected(const SysRelay* relay);
// Stops the relay and closes everything it holds.
void SysStopRelay(SysRelay* relay);
