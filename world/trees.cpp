#include "world/trees.h"

#include "core/app.h"
#include "core/datafile.h"

void BuildTreeCrownTable() {}
void PrepareTreeCrownsForView() {}

TreeObject::TreeObject(Fixed placeX, Fixed placeY) {
  x = placeX;
  y = placeY;
  seed = (int32_t)(StepRollingRandom() & 63);
}

int TreeObject::Read(DataFile* stream, int v) {
  if (v > 192) leafTexture = stream->ReadInt();
  if (v > 193) leafRing = stream->ReadInt();
  trunkLength = stream->ReadFloat();
  trunkHalfWidth = stream->ReadFloat();
  lengthFactor = stream->ReadFloat();
  if (v <= 144) stream->ReadFloat();
  spread = stream->ReadInt();
  if (v < 146 && spread < 2) spread = 2;
  seed = stream->ReadInt();
  if (v < 146) seed = (int32_t)(StepRollingRandom() % 100);
  branchCount = stream->ReadInt();
  leafLength = stream->ReadFloat();
  leafWidth = stream->ReadFloat();
  baseHeight = stream->ReadFloat();
  detailDistance = stream->ReadFloat();
  if (v < 146) {
    // Older trees may have any count: the nearest power of two above.
    int count = 1;
    while (count < branchCount && count < 256) count *= 2;
    branchCount = branchCount <= 1 ? 1 : count;
  }
  treeFlags = stream->ReadInt();
  ReadColour(&trunkColour, stream);
  ReadColour(&leafColour, stream);
  return stream->overran ? 0 : 1;
}

void TreeObject::Setup() {
  minX = maxX = x;
  minY = maxY = y;
  levelCount = 0;
  for (int n = branchCount; n > 1; n /= 2) ++levelCount;
  if (probeReach) {
    int32_t reach = RoundToInt((double)trunkHalfWidth * 100.0);
    probeReach = (uint8_t)(reach < 0 ? 0 : reach > 255 ? 255 : reach);
  }
}
