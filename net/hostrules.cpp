/*
 * Sends a changed setting to the players as a game packet, then through TellMasterAndStatusFile to
 * the master server and the status file while the session state allows it.
 */
#include "net/hostrules.h"

#include <cstdint>

#include "core/cartables.h"
#include "core/config.h"
#include "net/statusfile.h"
#include "net/dispatch.h"
#include "net/masterlink.h"
#include "net/packets.h"
#include "net/session.h"

void TellMasterAndStatusFile() {
  if (MultiplayerHostFlag && MultiplayerActive && IsHostLinked()) SendMasterHostInfo();
  if (MultiplayerActive) WriteHostStatusFile();
}

void SendAllowedCars() {
  uint32_t mask = (uint32_t)Config.mpRules & ALL_CARS_MASK;
  if (!mask) mask = 1;
  // The masked value is written back, so bits outside ALL_CARS_MASK leave the config as well.
  Config.mpRules = (int)mask;
  HostAllowedCars = mask;
  SessionCarsUnion |= mask;
  GamePacket::AllowedCarsSet p;
  p.mask = mask;
  GamePacket::Send(p);
  TellMasterAndStatusFile();
}

void SendHostFlags() {
  GamePacket::HostFlagsSet p;
  p.flags = (uint32_t)Config.mpFlags;
  GamePacket::Send(p);
  TellMasterAndStatusFile();
}
