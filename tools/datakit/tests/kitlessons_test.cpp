// The product's lessons: every one in the list reads, and everything it
// names is there: its car, its track configuration, its layout with a start
// and finish, its texts in three parts and its picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/cartables.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/texts.h"
#include "race/lessons.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/trackbuilder.h"
#include "tools/testing/testutil.h"
#include "world/layout.h"

namespace {

int TrackIndex(const char* name) {
  for (int i = 0; i < 16; ++i) {
    TrackSpec spec = DefaultTrackSpec(i);
    if (spec.name && !strcmp(spec.name, name)) return i;
  }
  return -1;
}

TEST(KitLessons, EveryLessonAndWhatItNames) {
  TempFolder folder;
  ResetTranslations();
  std::filesystem::create_directories("data/lesson");
  std::string error;
  ASSERT_EQ(WriteKitLessons(folder.path() + "/data", &error), 1) << error;
  LessonList list;
  ASSERT_EQ(LoadLessonList(&list), 8);
  int types[4] = {};
  int lastDifficulty = 0;
  for (int i = 0; i < list.count; ++i) {
    const char* name = list.entries[i].name;
    SCOPED_TRACE(name);
    EXPECT_GE(list.entries[i].difficulty, lastDifficulty);   // rising difficulty
    lastDifficulty = list.entries[i].difficulty;
    LessonRecord lesson;
    ASSERT_EQ(ReadLesson(&lesson, name, nullptr), 1);
    ++types[lesson.type];
    EXPECT_STREQ(lesson.trackName, LESSON_TRACK_NAME);
    EXPECT_GE(FindCarByName(lesson.carName), 0) << lesson.carName;
    const int track = TrackIndex(lesson.trackName);
    ASSERT_GE(track, 0);
    EXPECT_GE(lesson.config, 1);
    EXPECT_LE(lesson.config, (int)DefaultTrackSpec(track).configs.size());
    // Every lesson can be finished, and so passed: one without a layout of
    // its own runs a lap of a configuration that times laps (a lesson never
    // passed would hold back the lessons after it for good).
    if (!lesson.layoutName[0] && lesson.config >= 1 && lesson.config <= (int)DefaultTrackSpec(track).configs.size())
      EXPECT_TRUE(DefaultTrackSpec(track).configs[lesson.config - 1].timed) << "configuration " << lesson.config;
    if (lesson.type != LESSON_RACE && lesson.type != LESSON_TEST_DRIVE) {
      EXPECT_GT(lesson.proTime, 0u);
      EXPECT_LT(lesson.proTime, lesson.quickTime);
      EXPECT_LT(lesson.quickTime, lesson.okTime);
    }
    if (lesson.type == LESSON_STOP) {
      EXPECT_GT(lesson.stopLimit, 0u);
      EXPECT_GT(lesson.leastSpeed, 0.0f);
    }
    if (lesson.layoutName[0]) {
      DataFile f;
      int headerByte, version;
      const std::string path = std::string("data\\lesson\\") + lesson.layoutName + ".lyt";
      ASSERT_EQ(f.Open(nullptr, path.c_str(), LAYOUT_MAGIC, &headerByte, &version, LAYOUT_FILE_VERSION), 1);
      const int count = f.ReadWord();
      f.ReadWord();
      // A start (0x80 alone) and a finish line (0x80, index 0, a width) among the records.
      bool start = false, finish = false;
      for (int k = 0; k < count; ++k) {
        LayoutObjectRecord r;
        ReadLayoutRecord(&f, &r, version);
        start = start || r.flags == 0x80;
        finish = finish || ((r.flags & 0x80) && (r.flags & 3) == 0 && (r.flags & 0x3C));
      }
      EXPECT_FALSE(f.overran);
      EXPECT_TRUE(start);
      EXPECT_TRUE(finish);
    }
    std::ifstream text(std::string("data/lesson/") + name + ".txt");
    std::string all((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(all.begin(), all.end(), '\\'), 2);
    EXPECT_TRUE(std::filesystem::exists(std::string("data/lesson/") + lesson.pictureName + ".jpg"));
  }
  EXPECT_EQ(types[LESSON_TEST_DRIVE], 1);
  EXPECT_GE(types[LESSON_COURSE], 3);
  EXPECT_EQ(types[LESSON_STOP], 1);
  EXPECT_EQ(types[LESSON_RACE], 1);
  FreeLessonList(&list);
}

}  // namespace
