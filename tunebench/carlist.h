// The car types Tunebench knows, in ZVR's own order: car number n is ZVR's
// car type n - 1. Kept free of Qt and of ZVR's code, so that a test on ZVR's
// side can hold it against ZVR's own tables.
#pragma once

struct EditorCar {
  const char* code;  // ZVR's three-letter code, as "Selected Car " holds it
  int number;        // 1 to 18
  int classNumber;   // the car-class record the car's limits live in
  const char* name;  // shown over the value boxes
};

constexpr int EDITOR_CAR_COUNT = 18;

inline constexpr EditorCar EditorCarList[EDITOR_CAR_COUNT] = {
    {"HTC", 1, 2, "HTC Hatch Compact"},
    {"SDN", 2, 2, "SDN Sedan Sport"},
    {"VRS", 3, 1, "VRS Vireo Sport"},
    {"KST", 4, 1, "KST Kestrel"},
    {"MRL", 5, 1, "MRL Merlin"},
    {"SWF", 6, 1, "SWF Swift RS"},
    {"FLC", 7, 1, "FLC Falcon Turbo"},
    {"FXS", 8, 11, "FXS Formula Student"},
    {"SLX", 9, 2, "SLX Saloon Luxe"},
    {"HRR", 10, 1, "HRR Harrier Turbo"},
    {"OSP", 11, 1, "OSP Osprey Turbo"},
    {"FV8", 12, 4, "FV8 Formula V8"},
    {"GTB", 13, 5, "GTB Granite Berlinetta"},
    {"GTC", 14, 5, "GTC Granite Coupe"},
    {"FZN", 15, 4, "FZN Formula Zenith"},
    {"GTR", 16, 5, "GTR Granite Racing"},
    {"GTS", 17, 5, "GTS Granite Sprint"},
    {"GTL", 18, 5, "GTL Granite Lemans"},
};
