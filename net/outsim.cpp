/*
 * Owns one UDP socket connected to the configured address and the 68-byte buffer sent through it.
 * UDPConnect closes what was open, opens the socket anew and writes the id into the buffer's last
 * four bytes; OutSimSend then sends the buffer as it stands and does nothing while no socket is
 * open. Once WinsockUse has succeeded, a failing step ends in OutSimClose through Fail.
 */
#include "net/outsim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config.h"
#include "core/messages.h"
#include "net/transport.h"
#include "platform/sockets.h"

int OutSimLastSend = 0;
uint8_t OutSimBuffer[68];

namespace {

SysSocket OutSimSocket = SYS_NO_SOCKET;
int OutSimIsOpen = 0;

int Fail(const char* detail, const Colour* colour) {
  char line[80];
  snprintf(line, sizeof line, "OutSim::UDPConnect : %s", detail);
  AddMessage(line, colour, -1);
  OutSimClose();
  return 0;
}

// The setting's text as a port: -1 when it is no decimal number of 0-65535.
int PortOf(const char* text, size_t size) {
  // At most 15 characters go into 16 zeroed bytes, so strtol sees a terminated string even when
  // the setting fills its field. Text after the digits is refused: "300x" gives -1.
  char digits[16] = {};
  memcpy(digits, text, size < sizeof digits - 1 ? size : sizeof digits - 1);
  if (!digits[0]) return -1;
  char* end = nullptr;
  long value = strtol(digits, &end, 10);
  return *end == 0 && value >= 0 && value <= 65535 ? (int)value : -1;
}

}  // namespace

int OutSim::UDPConnect() {
  OutSimClose();
  if (!WinsockUse(WU_OUTSIM)) {
    AddMessage("OutSim::UDPConnect : WSAStartup failed", &ColourPaleRed, -1);
    return 0;
  }
  char ip[sizeof Config.outSimIp + 1] = {};
  memcpy(ip, Config.outSimIp, sizeof Config.outSimIp);
  const int port = PortOf(Config.outSimPort, sizeof Config.outSimPort);

  OutSimSocket = SysOpenUdpSocket();
  if (OutSimSocket == SYS_NO_SOCKET) return Fail("could not create socket", &ColourPaleRed);
  SysSocketAddress destination;
  if (port < 0 || !SysParseAddress(ip, port, &destination) || SysConnectSocket(OutSimSocket, &destination) != 0)
    return Fail("connect failed", &ColourPaleRed);
  if (SysEventSelect(OutSimSocket, NETEV_READ | NETEV_CLOSE) != 0) return Fail("WSAEventSelect failed", &ColourGrey);

  OutSimIsOpen = 1;
  const uint32_t id = (uint32_t)Config.outSimId;
  // Lowest byte first: an id of 258 gives the bytes 2, 1, 0, 0.
  for (int i = 0; i < 4; ++i) OutSimBuffer[64 + i] = (uint8_t)(id >> (8 * i));
  return 1;
}

int OutSimOpen() { return OutSimIsOpen; }

void OutSimSend() {
  if (!OutSimIsOpen || OutSimSocket == SYS_NO_SOCKET) return;
  SysSend(OutSimSocket, OutSimBuffer, Config.outSimId != 0 ? 68 : 64);
}

void OutSimClose() {
  if (OutSimSocket != SYS_NO_SOCKET) SysCloseSocket(OutSimSocket);
  OutSimSocket = SYS_NO_SOCKET;
  WinsockRelease(WU_OUTSIM);
  OutSimIsOpen = 0;
}
