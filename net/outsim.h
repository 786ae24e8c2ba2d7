// OutSim: the viewed car's motion sent over UDP to an outside program (a
// motion platform or a dashboard) every few race steps.
#pragma once

class Car;

// The race clock of the last record sent.
extern int OutSimLastSend;
// Opens the socket to "OutSim IP " and "OutSim Port "; 1 when open.
int OutSimConnect();
int OutSimOpen();
// Sends the record of the car.
void OutSimSend(Car* car);
void OutSimClose();
