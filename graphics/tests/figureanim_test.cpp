// Driver animations: reading pose sets with the frames a skeleton needs, the
// default set, and the animation file's name.
#include <gtest/gtest.h>

#include <cstring>

#include "core/messagebox.h"
#include "graphics/figureanim.h"
#include "graphics/tests/humanfixtures.h"

namespace {

class FigureAnimTest : public HumansTest {};

// Frames kept per pose against the file's frames per pose: the first kept
// frames are the file's, the rest the identity frame, and each later pose
// starts where the file's does.
TEST_F(FigureAnimTest, PosesKeepTheFramesTheSkeletonNeeds) {
  struct Case {
    int inFile, written, kept;
  } cases[] = {{0, 25, 25}, {30, 30, 22}, {10, 10, 13}, {13, 13, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inFile);
    KitPoseSet written = TestPoseSet(3, c.written);
    written.framesPerPose = c.inFile;
    ASSERT_EQ(WriteAnimationFile("data/move/test.ban", written), 1);
    PoseSet set;
    ASSERT_EQ(ReadAnimationFile(&set, "data\\move\\test.ban", nullptr, c.kept), 1);
    ASSERT_EQ(set.poseCount, 3);
    EXPECT_EQ(set.spare, 0);
    for (int p = 0; p < 3; ++p) {
      EXPECT_FLOAT_EQ(set.poses[p].value, (float)p);
      for (int f = 0; f < c.kept; ++f) {
        const PartPose& frame = set.poses[p].frames[f];
        if (f < c.written) {
          EXPECT_EQ(frame.position.x, f * 65536) << p << " " << f;
          EXPECT_EQ(frame.position.z, p * 66) << p << " " << f;
        } else {
          PartPose identity = IdentityPartPose();
          EXPECT_EQ(memcmp(&frame, &identity, sizeof frame), 0) << p << " " << f;
        }
      }
    }
  }
}

TEST_F(FigureAnimTest, DamagedAndMissingFiles) {
  KitPoseSet written = TestPoseSet(4, 13);
  ASSERT_EQ(WriteAnimationFile("data/move/cut.ban", written), 1);
  auto bytes = ReadWholeFile("data/move/cut.ban");
  bytes.resize(bytes.size() - 10);
  WriteWholeFile("data/move/cut.ban", bytes);
  PoseSet set;
  EXPECT_EQ(ReadAnimationFile(&set, "data\\move\\cut.ban", nullptr, 13), 0);
  EXPECT_EQ(set.poseCount, 0);
  EXPECT_EQ(set.poses, nullptr);

  // A missing file: the stream says so on the page.
  Page* page = (Page*)&set;
  MessageBoxRequest request;
  while (TakeMessageBoxRequest(&request)) {
  }
  EXPECT_EQ(ReadAnimationFile(&set, "data\\move\\steer_XX.ban", page, 13), 0);
  ASSERT_EQ(TakeMessageBoxRequest(&request), 1);
  EXPECT_NE(strstr(request.text, "data\\move\\steer_XX.ban"), nullptr) << request.text;
}

TEST_F(FigureAnimTest, DefaultSetIsTheCurrentPoses) {
  KitSkeleton s = TestSkeleton(4, 1);
  ASSERT_TRUE(Write({Body(s, 0, 1)}, {s}));
  ASSERT_EQ(HumanSystem::Load(&Humans, nullptr), 1);
  PoseSet set;
  set.MakeDefault(Humans.poses[0]);
  ASSERT_EQ(set.poseCount, 1);
  EXPECT_EQ(set.flags, 0u);
  EXPECT_FLOAT_EQ(set.value, 1.0f);
  EXPECT_FLOAT_EQ(set.poses[0].value, 0.0f);
  PartPose now[5];
  Humans.poses[0].GetPoses(now);
  EXPECT_EQ(memcmp(set.poses[0].frames, now, sizeof now), 0);
  EXPECT_EQ(set.poses[0].frames[1].position.x, -MetresToFixed(.2f));
}

TEST(FigureAnimNames, FileNames) {
  char path[64];
  AnimationFileName(path, sizeof path, "steer", "GT", 0);
  EXPECT_STREQ(path, "data\\move\\steer_GT.ban");
  AnimationFileName(path, sizeof path, "sit", "ABCDEFGH", 1);
  EXPECT_STREQ(path, "data\\move\\sit_ABCDEFGH_F.ban");
}

}  // namespace
