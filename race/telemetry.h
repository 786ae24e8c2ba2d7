// Telemetry output: one car's frames recorded into a file while it laps.
#pragma once

class Car;

// Opens the car's telemetry output and writes its header; 0 (with "Output :
// Could not open file") when it cannot.
int RafOpen(Car* car);
// Appends one frame of the car.
void RafWriteFrame(Car* car);
// Finishes and closes the output when it records that car.
void RafClose(Car* car);
