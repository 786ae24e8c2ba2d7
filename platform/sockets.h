// Sockets service: TCP and UDP over IPv4 in the shape the network code was
// written against. A socket is a small number (-1 none); every failing call
// leaves an error code for the calling thread, read with SysSocketError, and
// the codes carry the numbers of the classic socket-library error names the
// program reports ("WOULDBLOCK", "CONNRESET", ...). A socket put in event mode
// with SysEventSelect is non-blocking, and SysEnumNetworkEvents tells which of
// its chosen events are ready now, without waiting.
#pragma once
#include <cstdint>

typedef int SysSocket;
const SysSocket SYS_NO_SOCKET = -1;

// Error codes, numbered as the names the program prints expect.
enum SocketErrorCode {
  SOCKERR_NONE = 0,
  SOCKERR_INTR = 10004,
  SOCKERR_ACCES = 10013,
  SOCKERR_FAULT = 10014,
  SOCKERR_INVAL = 10022,
  SOCKERR_MFILE = 10024,
  SOCKERR_WOULDBLOCK = 10035,
  SOCKERR_INPROGRESS = 10036,
  SOCKERR_ALREADY = 10037,
  SOCKERR_NOTSOCK = 10038,
  SOCKERR_DESTADDRREQ = 10039,
  SOCKERR_MSGSIZE = 10040,
  SOCKERR_PROTOTYPE = 10041,
  SOCKERR_NOPROTOOPT = 10042,
  SOCKERR_PROTONOSUPPORT = 10043,
  SOCKERR_OPNOTSUPP = 10045,
  SOCKERR_AFNOSUPPORT = 10047,
  SOCKERR_ADDRINUSE = 10048,
  SOCKERR_ADDRNOTAVAIL = 10049,
  SOCKERR_NETDOWN = 10050,
  SOCKERR_NETUNREACH = 10051,
  SOCKERR_NETRESET = 10052,
  SOCKERR_CONNABORTED = 10053,
  SOCKERR_CONNRESET = 10054,
  SOCKERR_NOBUFS = 10055,
  SOCKERR_ISCONN = 10056,
  SOCKERR_NOTCONN = 10057,
  SOCKERR_SHUTDOWN = 10058,
  SOCKERR_TIMEDOUT = 10060,
  SOCKERR_CONNREFUSED = 10061,
  SOCKERR_HOSTDOWN = 10064,
  SOCKERR_HOSTUNREACH = 10065,
  SOCKERR_NOTINITIALISED = 10093,
  // A system error without a counterpart among the names above.
  SOCKERR_OTHER = 19999,
};

// The error code of a system errno value. EAGAIN is WOULDBLOCK; EPIPE (a write
// to a connection the peer has dropped) is CONNRESET, so it counts as fatal.
int SysSocketErrorFromErrno(int errnoValue);

// The library's users are counted: the first SysSocketStartup starts it
// (0 on success, else an error code), the matching last SysSocketCleanup ends
// it. Opening a socket while it is not started fails with NOTINITIALISED.
int SysSocketStartup();
void SysSocketCleanup();
// Tests: make the next start-ups fail.
void SysFailSocketStartup(bool fail);

// The calling thread's last error code, and a way to set it.
int SysSocketError();
void SysSetSocketError(int code);

// An IPv4 socket address, 16 bytes as the peer records keep it. Port and
// address are in host byte order.
struct SysSocketAddress {
  uint16_t family;   // SYS_AF_INET, 0 when unset
  uint16_t port;
  uint32_t address;  // 127.0.0.1 is 0x7F000001
  uint8_t zero[8];
};
static_assert(sizeof(SysSocketAddress) == 16);
const uint16_t SYS_AF_INET = 2;
const uint32_t SYS_ADDRESS_ANY = 0;
const uint32_t SYS_ADDRESS_LOOPBACK = 0x7F000001;

SysSocketAddress SysMakeAddress(uint32_t address, int port);
// Dotted text ("127.0.0.1") to an address; 1 on success, 0 for anything else
// (names are not looked up here).
int SysParseAddress(const char* text, int port, SysSocketAddress* out);
// A host name or dotted text to an IPv4 address (host byte order), looked up
// on the calling thread; 1 on success, 0 when it does not resolve.
int SysResolveAddress(const char* name, uint32_t* address);
// The address as dotted text, in at most 16 bytes with the terminator.
void SysAddressText(const SysSocketAddress* address, char text[16]);

SysSocket SysOpenTcpSocket();
SysSocket SysOpenUdpSocket();
int SysCloseSocket(SysSocket s);   // 0, or -1 with an error code
// A stream sends nothing more: the peer reads what was sent, then its end.
int SysShutdownSend(SysSocket s);   // 0, or -1 with an error code

// 0 on success, -1 with an error code.
int SysBindSocket(SysSocket s, const SysSocketAddress* address);
int SysListenSocket(SysSocket s, int backlog);
// Connects; a blocking socket waits, one in event mode fails at once with
// WOULDBLOCK and reports NETEV_CONNECT later.
int SysConnectSocket(SysSocket s, const SysSocketAddress* address);
// A new connection of a listening socket (SYS_NO_SOCKET when none is
// waiting: WOULDBLOCK). It takes the listening socket's event mode.
SysSocket SysAcceptSocket(SysSocket s, SysSocketAddress* peer);
int SysLocalAddress(SysSocket s, SysSocketAddress* out);

// Bytes sent, or -1. A send never raises a signal; a broken connection is an
// error like any other. A stream socket may take only part of the bytes.
int SysSend(SysSocket s, const void* bytes, int count);
// Bytes received, 0 when a stream's peer closed it, -1 on failure.
int SysReceive(SysSocket s, void* bytes, int count);
int SysSendTo(SysSocket s, const void* bytes, int count, const SysSocketAddress* to);
int SysReceiveFrom(SysSocket s, void* bytes, int count, SysSocketAddress* from);

int SysSetNoDelay(SysSocket s, int on);        // stream: send small segments at once
int SysSetReuseAddress(SysSocket s, int on);   // bind a port just left by a restarted host
int SysSetBlocking(SysSocket s, int on);
// The kernel's send and receive buffer sizes in bytes (0 leaves one as it is).
int SysSetSocketBuffers(SysSocket s, int sendBytes, int receiveBytes);
// Tests: let the next sends on this socket take at most this many bytes in
// all, then fail with WOULDBLOCK; -1 lifts the limit. Shows what the program
// does with a socket that takes part of a frame.
void SysLimitSocketSends(SysSocket s, int bytes);
// Tests: count the receive calls made on connected sockets whose peer has
// this port, from 0 (port 0: none counted); and the count so far.
void SysCountReceivesFrom(int port);
int SysCountedReceives();

// Network events, with the bit numbers the program's records keep.
enum NetworkEventBits {
  NETEV_READ = 0x01,
  NETEV_WRITE = 0x02,
  NETEV_OOB = 0x04,
  NETEV_ACCEPT = 0x08,
  NETEV_CONNECT = 0x10,
  NETEV_CLOSE = 0x20,
};
enum NetworkEventIndex {
  NETEV_READ_INDEX, NETEV_WRITE_INDEX, NETEV_OOB_INDEX, NETEV_ACCEPT_INDEX,
  NETEV_CONNECT_INDEX, NETEV_CLOSE_INDEX, NETEV_COUNT = 10
};
// The events ready on a socket and an error code for each (44 bytes).
struct SysNetworkEvents {
  int32_t events;
  int32_t errors[NETEV_COUNT];
};
static_assert(sizeof(SysNetworkEvents) == 44);

// Chooses the events a socket reports and makes it non-blocking. 0 or -1.
int SysEventSelect(SysSocket s, int events);
// The chosen events ready now. A stream's close is reported only once every
// byte that came before it has been read, so no data is lost to it.
// 0, or -1 with an error code.
int SysEnumNetworkEvents(SysSocket s, SysNetworkEvents* out);
// Waits up to timeoutMs for a socket to become readable (or writable):
// 1 ready, 0 time-out, -1 failure.
int SysWaitSocket(SysSocket s, int forWrite, int timeoutMs);
