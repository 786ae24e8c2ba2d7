// The host's rules and allowed cars told to everyone who needs them: the
// guests, the master server when listed, the host status file.
#pragma once

// Keeps at least one car allowed (car 0 when none), records the cars ever
// allowed in this session, and tells the guests (packet 53), the master
// server when listed, and the host status file.
void SendAllowedCars();
// Tells the guests the host's rule flags (packet 54), the master server when
// listed, and the host status file.
void SendHostFlags();
// Tells a changed host setting to the master server when listed and to the
// host status file.
void TellMasterAndStatusFile();
