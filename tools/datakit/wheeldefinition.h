// The data kit's writers of the wheel and axle-part values of a car
// definition, the exact inverse of Wheel::ReadDefinition and
// AxlePart::ReadDefinition; the car definition's writer puts them in place.
#pragma once

struct AxlePart;
struct DataFile;
class Wheel;

// 16 values: the axle part's 14 and two zero floats where the reader discards.
void WriteAxlePartDefinition(DataFile* stream, const AxlePart& axle);
// The definition position: three floats.
void WriteWheelDefinition(DataFile* stream, const Wheel& wheel);
