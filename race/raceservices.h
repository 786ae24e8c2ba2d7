// Race view services the rest of the program uses.
#pragma once

struct DriverSlot;

// A driver leaves the race: the slot loses its car.
void RemoveRaceCar(DriverSlot* slot);
// A race time in hundredths as text: "%s%s%d:%02d.%02d" (prefix, separator,
// minutes, seconds, hundredths), from one hour "%s%s%d:%02d:%02d.%02d";
// negative times count as 0; the separator is a space when asked for.
// out holds at least 64 bytes.
void FormatRaceTime(char* out, const char* prefix, int space, int hundredths);
