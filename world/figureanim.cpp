/*
 * Reads stored poses from animation files and prepares them for drawing figures. ReadAnimationFile
 * opens a file and hands the stream to PoseSet::Read, which checks the record's size before it
 * allocates and then reads pose by pose. PartItem::Read builds on the same set reader, while
 * MakeDefault fills a set from live part bodies instead of a file. SteeringPoses picks the two
 * poses to blend and the share of each.
 */
#include "world/figureanim.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/datafile.h"
#include "core/log.h"
#include "core/texts.h"
#include "world/humans.h"

namespace {

constexpr long FRAME_RECORD_BYTES = 48;

PartPose IdentityPose() {
  PartPose p;
  FixedMatrixSet(&p.rotation, FIXED_ONE, 0, 0, 0, FIXED_ONE, 0, 0, 0, FIXED_ONE);
  p.position = {0, 0, 0};
  return p;
}

FixedFrame IdentityFixedFrame() {
  FixedFrame f;
  FixedMatrixSet(&f.matrix, FIXED_ONE, 0, 0, 0, FIXED_ONE, 0, 0, 0, FIXED_ONE);
  f.origin = {0, 0, 0};
  return f;
}

// Reads one pose: the value and the file's frames, keeping the first kept.
void ReadPose(Pose* pose, DataFile* f, int kept, int inFile) {
  pose->value = f->ReadFloat();
  pose->frames = new PartPose[kept > 0 ? kept : 1];
  // Frames beyond kept are still read, so that the stream stands at the next pose afterwards.
  for (int i = 0; i < inFile; ++i) {
    PartPose frame;
    ReadFixedMatrix(&frame.rotation, f);
    ReadFixedVector(&frame.position, f);
    if (i < kept) pose->frames[i] = frame;
  }
  // With 10 frames in the file and 16 kept, entries 10 to 15 become identity frames.
  for (int i = inFile; i < kept; ++i) pose->frames[i] = IdentityPose();
}

}  // namespace

void PoseSet::Clear() {
  for (int i = 0; i < poseCount; ++i) delete[] poses[i].frames;
  delete[] poses;
  poses = nullptr;
  poseCount = 0;
}

int PoseSet::Read(DataFile* f, int framesPerPose, int version) {
  (void)version;
  Clear();
  flags = f->ReadUInt();
  value = f->ReadFloat();
  int count = f->ReadWord() & 0xFFFF;
  int inFile = f->ReadWord() & 0xFFFF;
  spare = 0;
  if (inFile == 0) inFile = ANIMATION_DEFAULT_FRAMES;
  long left = f->Remaining();
  // Each pose takes a 4-byte value and 48 bytes per frame, so 10 poses of 25 frames need 12040
  // bytes. A negative remainder skips this test, and the overrun test after the loop still
  // applies.
  if (f->overran || (left >= 0 && (long)count * (4 + FRAME_RECORD_BYTES * inFile) > left)) return 0;
  if (count == 0) return 1;
  poses = new Pose[count];
  poseCount = (uint16_t)count;
  for (int i = 0; i < count; ++i) ReadPose(&poses[i], f, framesPerPose, inFile);
  if (f->overran) {
    Clear();
    return 0;
  }
  return 1;
}

void PoseSet::MakeDefault(const PartBodySet& bodies) {
  Clear();
  flags = 0;
  value = 1.0f;
  spare = 0;
  poses = new Pose[1];
  poseCount = 1;
  poses[0].value = 0.0f;
  // The array from SavePoses now belongs to the set, and Clear deletes it.
  poses[0].frames = bodies.SavePoses();
}

int PartItem::Read(DataFile* f, int framesPerPose, int version) {
  flags = f->ReadUInt();
  value = f->ReadUInt();
  f->ReadText(name, 16);
  if (!setA.Read(f, framesPerPose, version)) return 0;
  if (flags & PART_ITEM_TWO_SETS) {
    if (!setB.Read(f, framesPerPose, version)) return 0;
    low = f->ReadFloat();
    high = f->ReadFloat();
  } else {
    // An item without a second set drops any earlier one and takes the range 0 to 1.
    setB.Clear();
    low = 0.0f;
    high = 1.0f;
  }
  return f->overran ? 0 : 1;
}

FigureAnim::FigureAnim() : restFrame(IdentityFixedFrame()) {}

FigureAnim::~FigureAnim() {
  delete[] partFrames;
  partFrames = nullptr;
}

int ReadAnimationFile(PoseSet* set, const char* path, Page* screen, int framesPerPose) {
  DataFile file;
  int headerByte = 0, version = 0;
  if (!file.Open(screen, path, "QZANIM", &headerByte, &version, ANIMATION_HIGHEST_VERSION)) {
    // Without a page (a car's first draw) the stream's message goes to the log.
    if (!screen && file.failText >= 0) LogPrintf("%s %s", Texts[file.failText], path);
    return 0;
  }
  int ok = set->Read(&file, framesPerPose, version);
  file.Close();
  if (!ok) LogPrintf("Damaged animation : %s", path);
  return ok;
}

void AnimationFileName(char* out, int size, const char* animation, const char* code, int skeleton) {
  char codeText[9] = {};
  // At most 8 characters are copied, so the ninth byte stays zero and ends the text even when code
  // has no terminator within them.
  memcpy(codeText, code, strnlen(code, 8));
  snprintf(out, (size_t)size, "data\\move\\%s_%s%s.ban", animation, codeText, skeleton ? "_F" : "");
}

void PosesToFrames(const PartBodySet& bodies, FixedFrame* frames) {
  for (int i = 0; i < bodies.partCount; ++i) {
    bodies.parts[i].orientation.ToFixed(&frames[i].matrix);
    frames[i].origin = bodies.parts[i].position;
  }
}

void SteeringPoses(int poses, float lockDegrees, float steering, int* a, int* b, float* t) {
  const float last = (float)(poses - 1);
  float x;
  if (lockDegrees == 0.0f) {
    x = (float)((poses - 1) / 2);
  } else {
    const float lock = lockDegrees * 3.14159265f / 180.0f;
    // With 5 poses and a lock of 90 degrees, steering 0 gives x = 2, +45 degrees gives 1 and -90
    // degrees gives 4.
    x = last * (1.0f - (lock + steering) / (2.0f * lock));
    // Past the lock (or not a number) x would leave the poses.
    if (!(x >= 0.0f)) x = 0.0f;
    if (x > last) x = last;
  }
  // At the last of 5 poses i is 4 and b wraps to 0, but t is 0, so the wrapped pose has no share
  // in the blend.
  const int i = (int)x;
  *a = i % poses;
  *b = (i + 1) % poses;
  *t = x - (float)i;
}
