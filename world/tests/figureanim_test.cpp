// Driver animations: reading pose sets with the frames a skeleton needs, the
// default set, and the animation file's name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/messagebox.h"
#include "core/texts.h"
#include "world/figureanim.h"
#include "world/tests/humanfixtures.h"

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
  // Without a page the message goes to the log.
  ResetTranslations();
  EXPECT_EQ(ReadAnimationFile(&set, "data\\move\\steer_YY.ban", nullptr, 13), 0);
  EXPECT_NE(ReadTextFile("deb.log").find("Could not open file : data\\move\\steer_YY.ban\r\n"), std::string::npos)
      << ReadTextFile("deb.log");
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

TEST(FigureAnimSteering, PosesForTheSteeringAngle) {
  const float pi = 3.14159265f;
  struct Case {
    int poses;
    float lock, steering;
    int a, b;
    float t;
  } cases[] = {
      {5, 30, 0, 2, 3, 0.0f},                  // straight: pose 2 exactly
      {5, 30, 30 * pi / 180, 0, 1, 0.0f},      // full lock toward positive steering
      {5, 30, -30 * pi / 180, 4, 0, 0.0f},     // the other lock: the partner wraps at factor 0
      {5, 30, 15 * pi / 180, 1, 2, 0.0f},
      {5, 30, 7.5f * pi / 180, 1, 2, 0.5f},
      {5, 30, 2.0f, 0, 1, 0.0f},               // past the lock
      {5, 30, -2.0f, 4, 0, 0.0f},
      {5, 0, .3f, 2, 3, 0.0f},                 // no lock: the middle pose
      {4, 0, -.3f, 1, 2, 0.0f},
      {2, 45, 0, 0, 1, 0.5f},
      {7, 30, std::nanf(""), 0, 1, 0.0f},
  };
  for (const Case& c : cases) {
    int a = -1, b = -1;
    float t = -1;
    SteeringPoses(c.poses, c.lock, c.steering, &a, &b, &t);
    EXPECT_EQ(a, c.a) << c.poses << " " << c.lock << " " << c.steering;
    EXPECT_EQ(b, c.b) << c.poses << " " << c.lock << " " << c.steering;
    EXPECT_NEAR(t, c.t, 1e-5) << c.poses << " " << c.lock << " " << c.steering;
  }
}

TEST(FigureAnimNames, FileNames) {
  char path[64];
  AnimationFileName(path, sizeof path, "steer", "GT", 0);
  EXPECT_STREQ(path, "data\\move\\steer_GT.ban");
  AnimationFileName(path, sizeof path, "sit", "ABCDEFGH", 1);
  EXPECT_STREQ(path, "data\\move\\sit_ABCDEFGH_F.ban");
}

}  // namespace
