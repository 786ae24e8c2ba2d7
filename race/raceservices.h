// Race view services the rest of the program uses.
#pragma once

struct DriverSlot;
class Car;

// A driver leaves the race: the slot loses its car.
void RemoveRaceCar(DriverSlot* slot);

// A single-player replay is being recorded (the recorder sets it).
extern int SpReplayRecording;
// Finishes and closes the single-player replay being recorded, if any.
void StopSpReplayRecording();

// A car crosses timing line `point` (1 the finish line); lineFlag is the
// caller's line flag. Lap timing takes the crossing from here once it
// exists; until then the crossing only goes to the watcher, when one is set.
void CarPassesCheckpoint(int point, Car* car, int lineFlag);
extern void (*CheckpointWatcher)(int point, Car* car, int lineFlag);
