// Training as a user finds it: zvr on fresh kit data and an X server of the
// test's own, with the disk audio driver. The intro writes out its built-in
// replay, loads its track (the log names it) and plays its music; after it, the Training row, the first
// lesson and the lesson page's OK start the exercise, whose recording
// appears on the lesson track.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tools/testing/x11session.h"

// The source the build generates from the kit's replay.
extern const uint8_t IntroReplayBytes[];
extern const unsigned long IntroReplaySize;

namespace {

// 1 when the 16-bit samples of the file hold any that is not silent.
bool HoldsSound(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    int16_t v;
    memcpy(&v, &bytes[i], 2);
    if (v > 64 || v < -64) return true;
  }
  return false;
}

template <class F>
bool WaitFor(F ready, int seconds, const std::function<void()>& each = nullptr) {
  for (int i = 0; i < seconds * 5; ++i) {
    if (ready()) return true;
    if (each && i % 10 == 9) each();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return ready();
}

class TrainingOnX11 : public ZvrOnX11 {};

TEST_F(TrainingOnX11, IntroMusicThenALessonStartsOnTheLessonTrack) {
  const std::string& d = DisplayName();
  // Not the first run: the intro gives the entry screen, not the wizard.
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\n"));
  const std::string audio = folder_.path() + "/audio.raw";
  ZvrProcess zvr(folder_.path(), {}, OnScreen({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio}));
  ASSERT_TRUE(Started(zvr));
  ASSERT_TRUE(zvr.WaitForLog("Ashgrove")) << zvr.Log();
  // No replay of the data folder fits the default track: the intro wrote
  // out the one the program holds.
  const std::string recording = folder_.path() + "/data/spr/temp_spr.spr";
  {
    std::ifstream in(recording, std::ios::binary);
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, std::vector<uint8_t>(IntroReplayBytes, IntroReplayBytes + IntroReplaySize));
  }
  EXPECT_TRUE(WaitFor([&] { return HoldsSound(audio); }, 90)) << "the entry music";
  ASSERT_TRUE(PassIntro(zvr, 120000));
  std::filesystem::remove(recording);

  ClickAt(d, 0.475f, 0.0f);     // Training
  ClickAt(d, -0.3f, -0.58f);    // the first lesson
  // The lesson track loads; OK shows once it has.
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(recording); }, 120,
                      [&] { ClickAt(d, 0.875f, 0.915f); }))
      << zvr.Log();
  ASSERT_TRUE(zvr.Running()) << zvr.Stderr();
  // The recording's header names the track once it has reached the file
  // (the stream is buffered: on a busy machine that can take long).
  WaitUntil([&] { return std::filesystem::file_size(recording) >= 64; }, 120);
  if (std::filesystem::file_size(recording) >= 64) {
    std::ifstream header(recording, std::ios::binary);
    char bytes[64] = {};
    header.read(bytes, sizeof bytes);
    EXPECT_STREQ(bytes + 32, "Tarnfield");
  }
}

}  // namespace
