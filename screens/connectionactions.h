// The per-connection actions of the connections list: send my setup, save
// another driver's setup, take over or hand over a car, view a driver's car.
// Each is a Button callback whose value is the connection index of the row.
#pragma once

struct Page;

void SendSetupButton(Page* owner, int a, int connection);
void SaveDriverSetupButton(Page* owner, int a, int connection);
void TakeOverButton(Page* owner, int a, int connection);
void HandOverButton(Page* owner, int a, int connection);
// The take-over button's answer when no change of driver can happen now.
void DriverChangeRefused();
void ViewDriverButton(Page* owner, int a, int connection);
