// Race view services the rest of the program uses.
#pragma once

struct DriverSlot;

// A driver leaves the race: the slot loses its car.
void RemoveRaceCar(DriverSlot* slot);

// A single-player replay is being recorded (the recorder sets it).
extern int SpReplayRecording;
// Finishes and closes the single-player replay being recorded, if any.
void StopSpReplayRecording();
