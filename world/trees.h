// Trees (type 11), grown from a seed each time they are drawn, and their
// shared crown table. Growing, the wind sway and drawing come with the
// tree work.
#pragma once
#include <cstdint>

#include "graphics/colours.h"
#include "world/trackobject.h"

void BuildTreeCrownTable();
// Readies the tree crowns for the current view before the world is drawn.
void PrepareTreeCrownsForView();

class TreeObject : public TrackObject {
 public:
  TreeObject(Fixed placeX, Fixed placeY);
  int Read(DataFile* stream, int version) override;
  int TypeId() override { return 11; }
  void Setup() override;

  int32_t leafTexture = 0;     // one of the render engine's leaf materials
  int32_t leafRing = 0;
  float trunkLength = 2.5f, trunkHalfWidth = 0.5f;
  float lengthFactor = 0.8f;
  int32_t spread = 3;
  int32_t seed = 0;
  int32_t levelCount = 0;
  int32_t branchCount = 32;
  float leafLength = 2.5f, leafWidth = 2.5f;
  float baseHeight = 0.0f;
  float detailDistance = 100.0f;
  int32_t treeFlags = 0;
  Colour trunkColour = {150, 80, 40, 0};
  Colour leafColour = {20, 110, 20, 0};
};
