// The product's own sounds and music, as the data kit writes them, through
// the program's readers and decoder.
#include <gtest/gtest.h>

#include "audio/tests/audiofiles.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/testkit.h"

namespace {

// Checks that the program reads and plays what the data kit writes. The kit goes into the
// fixture's folder before each test, and the tests read it through relative paths. One test loads
// the samples; the other takes its track names from the radio list and sets the player's output
// against a reference decoder's. Both end by searching the log for complaints.
class ProductSound : public NullSoundTest {
 protected:
  void SetUp() override {
    NullSoundTest::SetUp();
    std::string error;
    // A fatal failure here makes gtest skip the test body, so no test runs on a half-written kit.
    ASSERT_EQ(WriteTestKit(folder.path(), &error), 1) << error;
  }
};

TEST_F(ProductSound, EverySampleLoadsWithItsFlags) {
  LoadSoundSamples();
  for (int i = 0; i < SOUND_SAMPLE_COUNT; ++i) {
    SCOPED_TRACE(SoundSampleNames[i]);
    EXPECT_GT(SoundSamples[i].length, 400);
    bool stereo = i == SND_WIN_RACE || i == SND_FINISH_RACE;
    EXPECT_EQ(SoundSamples[i].flags, stereo ? SAMPLE_STEREO : 0);
    EXPECT_EQ(SoundSamples[i].repeats, 1);
  }
  EXPECT_EQ(Log().find("Corrupted"), std::string::npos);
}

TEST_F(ProductSound, RadioTracksAndTheEntryThemePlayToTheirEnds) {
  ASSERT_EQ(LoadRadioChannels("data\\ogg\\radio.rad"), 1);
  ASSERT_GE(RadioChannelCount, 4);  // "Music Channel " starts at 3
  ASSERT_GE(RadioTrackCount, 2);
  std::vector<std::string> names = {"entry"};
  for (int t = 0; t < RadioTrackCount; ++t) {
    names.push_back(RadioTracks[t].name);
    EXPECT_GT(RadioTracks[t].weights[0] + RadioTracks[t].weights[3], 0) << RadioTracks[t].name;
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string path = "data/ogg/" + name + ".ogg";
    std::vector<std::vector<float>> reference = ReferenceDecode(path);
    // One vector for each channel, so the length of the first counts frames.
    ASSERT_EQ(reference.size(), 2u);
    EXPECT_LT(std::filesystem::file_size(path), 200000u);
    std::vector<SoundFrame> heard = PlayThrough(name.c_str(), {2940});
    ASSERT_GE(heard.size(), reference[0].size());
    // 220500 frames, five seconds at 44100 Hz.
    EXPECT_GT(heard.size(), 44100u * 5);
  }
  EXPECT_EQ(Log().find("OGG:"), std::string::npos);
}

}  // namespace
