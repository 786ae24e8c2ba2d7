// OutSim: the viewed car's motion sent over UDP to an outside program (a
// motion platform or a dashboard). This owns the socket: opening it towards
// "OutSim IP " and "OutSim Port ", sending the record the race view fills
// and closing it.
#pragma once
#include <cstdint>

// The race clock of the last record sent; 0 at every race (re)start.
extern int OutSimLastSend;
// The send buffer: the 64-byte record, then the "OutSim ID " taken when the
// socket was opened.
extern uint8_t OutSimBuffer[68];

namespace OutSim {
// Closes any socket, then opens one connected to the destination; 1 when
// open, else 0 with the reason as a message line.
int UDPConnect();
}  // namespace OutSim

// 1 while the socket is open.
int OutSimOpen();
// Sends the buffer: 68 bytes while "OutSim ID " is not 0, else 64. A failed
// send is not reported (an unreachable destination is not detected).
void OutSimSend();
void OutSimClose();
