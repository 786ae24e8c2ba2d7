// Writers of the human system file data\hmn\hmn.hmn ("QZHSYS") and of the
// driver animation files data\move\*.ban ("QZANIM"), from plain records the
// kit's figure content and the tests' fixtures fill.
#pragma once
#include <string>
#include <vector>

#include "world/humans.h"

struct DataFile;

struct KitPose {
  float value = 0.0f;
  std::vector<PartPose> frames;
};

struct KitPoseSet {
  uint32_t flags = 0;
  float value = 1.0f;
  // The frames per pose the file states; 0 stands for 25. Each pose's frames
  // are written up to this count, identity frames filling what it lacks.
  int framesPerPose = 0;
  std::vector<KitPose> poses;
};

struct KitPartItem {
  uint32_t flags = 0;
  uint32_t value = 0;
  std::string name;
  KitPoseSet setA, setB;   // setB with flags bit 2
  float low = 0.0f, high = 1.0f;
};

struct KitSkeleton {
  float density = 1000.0f;
  std::vector<SkeletonJoint> joints;
  std::vector<SkeletonBone> bones;
  std::vector<KitPoseSet> poseSets;
  std::vector<KitPartItem> partItems;
  // Where the body model draws each joint's box; empty: at the joint.
  std::vector<FixedVector> boxCentres;
};

struct KitBodyModel {
  uint32_t flags = 0;
  int32_t skeleton = 0;
  float scale = 1.0f;
  const ObjectNode* node = nullptr;   // not owned
};

PartPose IdentityPartPose();
void WritePoseSet(DataFile* file, const KitPoseSet& set);
// Versions up to 120 leave out the pose sets and part items.
int WriteHumanSystem(const std::string& path, const std::vector<KitBodyModel>& bodies,
                     const std::vector<KitSkeleton>& skeletons, int version = 250);
int WriteAnimationFile(const std::string& path, const KitPoseSet& set, int version = 250);

// Gives a node rows colour rows: row 0 as made, and in each further row the
// named slot takes the row's colour.
void SetColourRows(ObjectNode* node, const char* slotName, const std::vector<Colour>& rowColours);

// The product's figures: data\hmn\hmn.hmn and, for every animation code, the
// steer and sit animations of both skeletons into <data>/move.
int WriteDefaultFigures(const std::string& data, const std::vector<std::string>& animationCodes, std::string* error);
// The animation codes of the kit's car definitions, one per seating kind.
const std::vector<std::string>& FigureAnimationCodes();

// The default content as records, for the tests.
std::vector<KitSkeleton> MakeDefaultSkeletons(int withPoseSets);
// The body node of a skeleton (free with FreeObjectModel and delete).
ObjectNode* MakeFigureBody(const KitSkeleton& skeleton, const char* name, int rows);
// The steer animation of a seating kind for a skeleton: pose 0 at full lock
// toward positive steering, the last at the other lock.
KitPoseSet MakeSteerAnimation(const KitSkeleton& skeleton, int kind, int poses);
KitPoseSet MakeSitAnimation(const KitSkeleton& skeleton);
