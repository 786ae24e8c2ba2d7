// Position records between the machines: each driver's machine sends its
// cars' records to the host over UDP, the host relays them to every other
// guest, and a guest whose UDP path fails takes them over its TCP
// connection instead. Records are stamped with the sender's multiplayer
// time, so a stale one is dropped and the rest placed at their step.
#pragma once
#include <cstdint>

struct SysSocketAddress;

// Position packets a second each machine sends (1-6), set by the host.
extern int PacketsPerSecond;

// Guest: a datagram to the host; notes the time of the send.
int SendUdpToHost(const uint8_t* bytes, int n);
// Host: a datagram to the UDP address of a peer (peer table index).
int SendUdpToConnection(int peer, const uint8_t* bytes, int n);
// Reads one datagram of the UDP game socket and takes it: 0 when none
// was waiting.
int ReceiveUdp();
// Once a display frame: reads every waiting datagram, then relays on the
// host or keeps the UDP path open on a guest.
void PollUdpPositions();
// What ReceiveUdp does with a datagram read: on the host with its source,
// on a guest (whose socket only the host reaches).
void HostDatagramReceived(const uint8_t* bytes, int n, const SysSocketAddress& from);
void GuestDatagramReceived(const uint8_t* bytes, int n);
// Guest: asks the host for the records over TCP from now on.
void RequestTcpPositions();
// A type-3 frame of connection c: position records over TCP.
void PositionFrameReceived(int c, const uint8_t* records, int length);
