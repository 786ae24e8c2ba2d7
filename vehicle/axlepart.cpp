#include "vehicle/axlepart.h"

#include "core/datafile.h"

void AxlePart::ReadDefinition(DataFile* stream) {
  tyreWidth = stream->ReadFloat();
  sidewallRatio = stream->ReadFloat();
  rimRadius = stream->ReadFloat();
  rimWidth = stream->ReadFloat();
  suspensionType = stream->ReadInt();
  referenceTravel = stream->ReadFloat();
  casterAngle = stream->ReadFloat();
  stream->ReadFloat();
  inclination = stream->ReadFloat();
  armBaseAngle = stream->ReadFloat();
  wheelOffset = stream->ReadFloat();
  track = stream->ReadFloat();
  stream->ReadFloat();
  firstArmLength = stream->ReadFloat();
  secondArmLength = stream->ReadFloat();
  uprightLength = stream->ReadFloat();
  hubModel = nullptr;
}

void AxlePart::BuildTyre(float o, int row, const KeyedPointList* rimProfile, int detail, int round) {
  (void)o, (void)row, (void)rimProfile, (void)detail, (void)round;
  tyreRadius = sidewallRatio * tyreWidth + rimRadius;
  treadWidth = tyreWidth;
}
