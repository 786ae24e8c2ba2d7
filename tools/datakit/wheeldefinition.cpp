/*
 * Writes the axle-part and wheel values of a car definition to a stream as bare values with no
 * names or lengths. The order of the calls is therefore the format: a value moved, added or
 * dropped shifts all that follow it.
 */
#include "tools/datakit/wheeldefinition.h"

#include "core/datafile.h"
#include "vehicle/axlepart.h"
#include "vehicle/wheel.h"

void WriteAxlePartDefinition(DataFile* stream, const AxlePart& a) {
  stream->WriteFloat(a.tyreWidth);
  stream->WriteFloat(a.sidewallRatio);
  stream->WriteFloat(a.rimRadius);
  stream->WriteFloat(a.rimWidth);
  // The one integer among the sixteen values.
  stream->WriteInt(a.suspensionType);
  stream->WriteFloat(a.referenceTravel);
  stream->WriteFloat(a.casterAngle);
  stream->WriteFloat(0.0f);
  stream->WriteFloat(a.inclination);
  stream->WriteFloat(a.armBaseAngle);
  stream->WriteFloat(a.wheelOffset);
  stream->WriteFloat(a.track);
  stream->WriteFloat(0.0f);
  stream->WriteFloat(a.firstArmLength);
  stream->WriteFloat(a.secondArmLength);
  stream->WriteFloat(a.uprightLength);
}

void WriteWheelDefinition(DataFile* stream, const Wheel& wheel) {
  stream->WriteFloat(wheel.definitionPosition.x);
  stream->WriteFloat(wheel.definitionPosition.y);
  stream->WriteFloat(wheel.definitionPosition.z);
}
