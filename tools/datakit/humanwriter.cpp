/*
 * Writes figures and driver animations as flat binary streams. Both public file writers pass their
 * poses through WritePoseSet, so an animation file is a header with a single pose set in the same
 * layout that skeletons and part items use. Lists are preceded by their counts, and the order of
 * the write calls is the file format. SetColourRows stands apart: it alters a model node in
 * memory.
 */
#include "tools/datakit/humanwriter.h"

#include <algorithm>
#include <cstring>

#include "core/datafile.h"
#include "tools/datakit/objectmodelwriter.h"

PartPose IdentityPartPose() {
  PartPose p;
  FixedMatrixSet(&p.rotation, FIXED_ONE, 0, 0, 0, FIXED_ONE, 0, 0, 0, FIXED_ONE);
  p.position = {0, 0, 0};
  return p;
}

namespace {

void WriteFixedVector(DataFile* f, const FixedVector& v) {
  f->WriteInt(v.x);
  f->WriteInt(v.y);
  f->WriteInt(v.z);
}

void WriteJoint(DataFile* f, const SkeletonJoint& j) {
  f->WriteInt((int32_t)j.flags);
  f->WriteFloat(j.halfSizeX);
  f->WriteFloat(j.halfSizeY);
  f->WriteFloat(j.halfSizeZ);
  WriteFixedVector(f, j.position);
  f->WriteFloat(j.a);
  f->WriteFloat(j.b);
  f->WriteFloat(j.c);
  WriteColour(&j.colour, f);
}

void WriteBone(DataFile* f, const SkeletonBone& b) {
  f->WriteInt((int32_t)b.type);
  f->WriteInt((int32_t)b.flags);
  WriteFixedVector(f, b.position);
  f->WriteFloat(b.a);
  f->WriteFloat(b.b);
  f->WriteFloat(b.c);
  f->WriteFloat(b.limit1);
  f->WriteFloat(b.limit2);
  f->WriteInt((int32_t)b.jointA);
  f->WriteInt((int32_t)b.jointB);
}

// The flags go first because they decide whether the second set and its two limits follow; without
// the bit, setB, low and high are dropped.
void WritePartItem(DataFile* f, const KitPartItem& item) {
  f->WriteInt((int32_t)item.flags);
  f->WriteInt((int32_t)item.value);
  f->WriteText(item.name.c_str(), 16);
  WritePoseSet(f, item.setA);
  if (item.flags & PART_ITEM_TWO_SETS) {
    WritePoseSet(f, item.setB);
    f->WriteFloat(item.low);
    f->WriteFloat(item.high);
  }
}

}  // namespace

void WritePoseSet(DataFile* f, const KitPoseSet& set) {
  f->WriteInt((int32_t)set.flags);
  f->WriteFloat(set.value);
  f->WriteWord((int)set.poses.size());
  f->WriteWord(set.framesPerPose);
  // A stated 0 is written as 0, yet the default number of frames still follows for each pose.
  const size_t frames = set.framesPerPose ? (size_t)set.framesPerPose : (size_t)ANIMATION_DEFAULT_FRAMES;
  for (const KitPose& pose : set.poses) {
    f->WriteFloat(pose.value);
    for (size_t i = 0; i < frames; ++i) {
      // With framesPerPose 4 and a pose of two frames, frames 0 and 1 come from the pose and 2 and
      // 3 are identity. Frames beyond the count are left out.
      const PartPose p = i < pose.frames.size() ? pose.frames[i] : IdentityPartPose();
      for (Fixed e : p.rotation.m) f->WriteInt(e);
      WriteFixedVector(f, p.position);
    }
  }
}

int WriteHumanSystem(const std::string& path, const std::vector<KitBodyModel>& bodies,
                     const std::vector<KitSkeleton>& skeletons, int version) {
  DataFile f;
  if (!f.Create(nullptr, path.c_str(), "QZHSYS", 0, version)) return 0;
  f.WriteInt((int32_t)bodies.size());
  for (const KitBodyModel& b : bodies) {
    f.WriteInt((int32_t)b.flags);
    f.WriteInt(b.skeleton);
    f.WriteFloat(b.scale);
    // The node is dereferenced, so each body needs one set before the call.
    WriteObjectNode(&f, *b.node, version, 1);
  }
  f.WriteInt((int32_t)skeletons.size());
  for (const KitSkeleton& s : skeletons) {
    f.WriteFloat(s.density);
    f.WriteInt((int32_t)s.joints.size());
    for (const SkeletonJoint& j : s.joints) WriteJoint(&f, j);
    f.WriteInt((int32_t)s.bones.size());
    for (const SkeletonBone& b : s.bones) WriteBone(&f, b);
    // In these versions a skeleton ends after its bones, with no zero counts in place of the
    // missing lists.
    if (version <= HUMANS_POSE_VERSION) continue;
    f.WriteInt((int32_t)s.poseSets.size());
    for (const KitPoseSet& set : s.poseSets) WritePoseSet(&f, set);
    f.WriteInt((int32_t)s.partItems.size());
    for (const KitPartItem& item : s.partItems) WritePartItem(&f, item);
  }
  return f.Close();
}

int WriteAnimationFile(const std::string& path, const KitPoseSet& set, int version) {
  DataFile f;
  if (!f.Create(nullptr, path.c_str(), "QZANIM", 0, version)) return 0;
  WritePoseSet(&f, set);
  return f.Close();
}

// Rebuilds the slot table with one row per entry of rowColours, each copied from the present first
// row; any further old rows are lost. The node must own its slots as a new[] array, since they are
// deleted here. An empty list leaves the node unchanged.
void SetColourRows(ObjectNode* node, const char* slotName, const std::vector<Colour>& rowColours) {
  StrideArray& t = node->colourSlots;
  const int columns = t.columns, rows = (int)rowColours.size();
  if (rows < 1 || columns < 1) return;
  ColourSlot* slots = new ColourSlot[(size_t)rows * (size_t)columns];
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      // Rows lie one after another: with 6 columns, row 2 column 1 is slot 13.
      slots[r * columns + c] = t.slots[c];
      // The length limit also covers a name that fills its field without a terminating zero.
      if (strncmp(t.slots[c].name, slotName, sizeof t.slots[c].name) == 0) {
        slots[r * columns + c].colour.r = rowColours[(size_t)r].r;
        slots[r * columns + c].colour.g = rowColours[(size_t)r].g;
        slots[r * columns + c].colour.b = rowColours[(size_t)r].b;
      }
    }
  // Freed only now, because every row above is copied from it.
  delete[] t.slots;
  t.slots = slots;
  t.rows = (uint16_t)rows;
}
