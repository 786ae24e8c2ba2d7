// The per-connection actions of the connections list: send this machine's
// setup, save another driver's setup, take over or hand over a car, view a
// driver's car. Each is a Button callback whose value is the connection
// index of the row.
#pragma once

#include "vehicle/carsetup.h"

struct Page;

// The driver setup copied for "save setup", kept until the name is given.
struct DriverSetupCopy { CarSetup setup{}; char carName[32]{}; bool held = false; };
DriverSetupCopy& CopiedDriverSetup();

// Game packet 35 to every machine: the connection sent its setup.
void SendSetupButton(Page* owner, int a, int connection);
// Copies the connection's driver setup and asks for the name to save it
// under; only once that connection has sent its setup.
void SaveDriverSetupButton(Page* owner, int a, int connection);
// The name's answer: writes data\settings\<car>_<name>.set from the copy,
// while a race view exists.
void SaveDriverSetupDone(Page* page, const char* name, int connection);
// Game packet 71: this machine wants to drive that connection's car (take
// over) or gives its own car to it (hand over).
void TakeOverButton(Page* owner, int a, int connection);
void HandOverButton(Page* owner, int a, int connection);
// The take-over Button while no driver change can happen.
void DriverChangeRefused(Page* owner, int a, int value);
// The race view looks at the connection's human driver's car (or its first
// car when it has only AI drivers).
void ViewDriverButton(Page* owner, int a, int connection);
