#pragma once
// The host's settings screen ("Start New Game") and the senders its rows
// share with the in-session multiplayer panel.

// Keeps at least one car allowed (car 0 when none), records the cars ever
// allowed in this session, and tells the guests (packet 53), the master
// server when listed, and the host status file.
void SendAllowedCars();
// Tells the guests the host's rule flags (packet 54), the master server when
// listed, and the host status file.
void SendHostFlags();
