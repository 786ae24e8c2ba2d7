// Driver animations: stored poses of a skeleton's part bodies, the animation
// files that hold them (data\move\<animation>_<code><suffix>.ban, magic
// "QZANIM"), and the per-car instances whose part frames the skinned draw
// moves a driver figure with (the track's decoration figures use them too).
// The car's own operations on them (load, update, steering pose, free) are
// the scene's (scene/driveranimation.cpp), declared with the car.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "vehicle/partbody.h"

struct DataFile;
struct Page;
struct DriverFigure;

constexpr int ANIMATION_HIGHEST_VERSION = 250;
// A file's frames per pose of 0 stands for this many.
constexpr int ANIMATION_DEFAULT_FRAMES = 25;
// A car's passenger seats: front, rear left, rear middle, rear right.
constexpr int FIGURE_PASSENGER_SLOTS = 4;

// One stored pose: a frame (rotation and position) per part body.
struct Pose {
  float value = 0.0f;
  PartPose* frames = nullptr;   // as many as the reader was asked to keep; owned
};

struct PoseSet {
  uint32_t flags = 0;       // bit 0: a whole-body pose the player page may show
  float value = 1.0f;
  uint16_t poseCount = 0;
  uint16_t spare = 0;       // cleared at load
  Pose* poses = nullptr;    // poseCount poses; owned

  PoseSet() = default;
  ~PoseSet() { Clear(); }
  PoseSet(const PoseSet&) = delete;
  PoseSet& operator=(const PoseSet&) = delete;

  // Reads one record, each pose keeping framesPerPose frames: the file's
  // extra frames are dropped, missing ones are the identity frame. 0, and
  // the set left empty, when the record reaches beyond the stream.
  int Read(DataFile* stream, int framesPerPose, int version);
  // One pose of value 0: the part bodies' current poses.
  void MakeDefault(const PartBodySet& bodies);
  // Frees every pose's frames; no poses.
  void Clear();
};

// An extra animation item of a skeleton (the decorations pick them): one
// set, or two and a range when flags bit 2 is set.
constexpr uint32_t PART_ITEM_TWO_SETS = 0x4;
struct PartItem {
  uint32_t flags = 0;
  uint32_t value = 0;       // kind bits
  char name[16] = {};
  PoseSet setA, setB;
  float low = 0.0f, high = 1.0f;

  int Read(DataFile* stream, int framesPerPose, int version);
};

// The part frames of one animated figure, handed to the skinned draw.
struct FigureAnim {
  FixedFrame restFrame;
  int32_t partCount = 0;
  FixedFrame* partFrames = nullptr;   // owned
  DriverFigure* figure = nullptr;

  FigureAnim();
  ~FigureAnim();
  FigureAnim(const FigureAnim&) = delete;
  FigureAnim& operator=(const FigureAnim&) = delete;
};

// Reads an animation file into the set (emptied first); 0 when it cannot be
// opened (the stream reports it on the page) or is damaged.
int ReadAnimationFile(PoseSet* set, const char* path, Page* screen, int framesPerPose);
// The file name of an animation for a car's animation code and a figure's
// skeleton ("_F" for skeleton 1 and up).
void AnimationFileName(char* out, int size, const char* animation, const char* code, int skeleton);
// The part bodies' poses into frames.
void PosesToFrames(const PartBodySet& bodies, FixedFrame* frames);

// The steering poses of a set of poses poses (more than one): pose a blended
// toward pose b by t for the steering angle (radians) against the wheel lock
// (degrees). Full lock toward positive steering is pose 0, the other way the
// last pose. A steering angle past the lock stays at the end pose, and a lock
// of 0 takes the middle pose.
void SteeringPoses(int poses, float lockDegrees, float steering, int* a, int* b, float* t);
