// The sound ring, samples and voice mixer, on the null device, and once on
// SDL's disk driver through the real backend.
#include <gtest/gtest.h>

#include "core/config.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "core/datafile.h"
#include "audio/tests/audiofiles.h"
#include "core/messages.h"
#include "tools/datakit/datakit.h"

namespace {

// Gives a sample its values as LoadSoundSamples would.
void SetSample(int number, const std::vector<int16_t>& values, int flags = 0, int repeats = 1) {
  SoundSample& s = SoundSamples[number];
  s.Free();
  s.data = (int16_t*)malloc(values.size() * sizeof(int16_t));
  memcpy(s.data, values.data(), values.size() * sizeof(int16_t));
  s.length = (int32_t)values.size();
  s.flags = (uint16_t)flags;
  s.repeats = (uint16_t)repeats;
}

// The frames the voices mix first when the play position is at position.
std::vector<SoundFrame> RingFrom(int64_t position, int count) {
  std::vector<SoundFrame> out;
  for (int i = 0; i < count; ++i) out.push_back(SoundRing[(position + SOUND_MIX_LEAD + i) % SOUND_RING_FRAMES]);
  return out;
}

std::vector<int> Lefts(const std::vector<SoundFrame>& frames) {
  std::vector<int> out;
  for (const SoundFrame& f : frames) out.push_back(f.left);
  return out;
}

std::vector<int> Rights(const std::vector<SoundFrame>& frames) {
  std::vector<int> out;
  for (const SoundFrame& f : frames) out.push_back(f.right);
  return out;
}

using SoundMixer = NullSoundTest;

TEST_F(SoundMixer, NinthVoiceAndUnknownSamplesPlayNothing) {
  SetSample(11, {100});
  for (int i = 0; i < 9; ++i) PlaySample(11, 1, 1);
  EXPECT_EQ(VoiceCount, 8);
  VoiceCount = 0;
  PlaySample(-1, 1, 1);
  PlaySample(25, 1, 1);
  EXPECT_EQ(VoiceCount, 0);
  // SysMessage keeps quiet while every message line is filtered.
  MessageFilter = 2;
  PlaySample(SND_SYS_MESSAGE, 1, 1);
  EXPECT_EQ(VoiceCount, 0);
  PlaySample(SND_MESSAGE, 1, 1);
  EXPECT_EQ(VoiceCount, 1);
}

TEST_F(SoundMixer, RepeatsAndBounceTraceTheirValues) {
  struct Case {
    const char* what;
    std::vector<int16_t> values;
    int flags, repeats;
    std::vector<int> left, right;  // the ring from the base on; silence after
  };
  const Case cases[] = {
      {"repeats 3", {100, 200, 300}, 0, 3, {100, 200, 300, 100, 200, 300, 100, 200, 300}, {}},
      {"bounce", {100, 200, 300}, SAMPLE_BOUNCE, 1, {100, 200, 300, 300, 200, 100}, {}},
      {"stereo", {100, -1, 200, -2, 300}, SAMPLE_STEREO, 1, {100, 200}, {-1, -2}},
      {"stereo bounce", {100, -1, 200, -2}, SAMPLE_STEREO | SAMPLE_BOUNCE, 1, {100, 200, 200, 100}, {-1, -2, -2, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearSoundRing();
    SetSample(12, c.values, c.flags, c.repeats);
    PlaySample(12, 1, 1);
    UpdateSound();
    EXPECT_EQ(VoiceCount, 0) << "the voice ends within the window";
    std::vector<SoundFrame> heard = RingFrom(0, (int)c.left.size() + 2);
    std::vector<int> left = c.left, right = c.right.empty() ? c.left : c.right;
    left.insert(left.end(), {0, 0});
    right.insert(right.end(), {0, 0});
    EXPECT_EQ(Lefts(heard), left);
    EXPECT_EQ(Rights(heard), right);
  }
}

TEST_F(SoundMixer, VoicesSaturateAndFollowTheirVolumes) {
  SetSample(11, {30000, -30000, 1000});
  PlaySample(11, 1, 1);
  PlaySample(11, 1, 1);
  PlaySample(11, 0.5f, 0.25f);
  UpdateSound();
  std::vector<SoundFrame> heard = RingFrom(0, 3);
  EXPECT_EQ(Lefts(heard), (std::vector<int>{32767, -32767, 2500}));
  EXPECT_EQ(Rights(heard), (std::vector<int>{32767, -32767, 2250}));
}

TEST_F(SoundMixer, VoiceMixesAWindowAheadAndCarriesOnAcrossFrames) {
  std::vector<int16_t> values(30000);
  for (int i = 0; i < 30000; ++i) values[(size_t)i] = (int16_t)(i % 1000 + 1);
  SetSample(7, values);
  // Near the end of the ring, so the window wraps to its start.
  int64_t position = 3 * (int64_t)SOUND_RING_FRAMES - 6000;
  SysSetNullSoundPosition(position);
  PlaySample(7, 1, 1);
  UpdateSound();
  EXPECT_EQ(SoundRing[(position + SOUND_MIX_LEAD - 1) % SOUND_RING_FRAMES].left, 0);
  EXPECT_EQ(SoundRing[(position + 2 * SOUND_MIX_LEAD) % SOUND_RING_FRAMES].left, 0) << "at most 0.2 s ahead";
  position += 1000;
  SysSetNullSoundPosition(position);
  UpdateSound();
  std::vector<SoundFrame> heard = RingFrom(position - 1000, SOUND_MIX_LEAD + 1000);
  for (int i = 0; i < (int)heard.size(); ++i) ASSERT_EQ(heard[(size_t)i].left, values[(size_t)i]) << i;
  EXPECT_EQ(Voices[0].ringPosition, (position + 2 * SOUND_MIX_LEAD) % SOUND_RING_FRAMES);

  // A stall of 0.3 s: the voice picks up at the new window, where it left off
  // in its sample, and writes nothing into the frames about to play.
  ClearSoundRing();
  position += 13230;
  SysSetNullSoundPosition(position);
  UpdateSound();
  for (int i = 0; i < SOUND_MIX_LEAD; ++i) ASSERT_EQ(SoundRing[(position + i) % SOUND_RING_FRAMES].left, 0);
  EXPECT_EQ(SoundRing[(position + SOUND_MIX_LEAD) % SOUND_RING_FRAMES].left, values[(size_t)SOUND_MIX_LEAD + 1000]);
}

TEST_F(SoundMixer, PauseHidesThePositionAndStartsNothing) {
  SetSample(11, {500, 500});
  SysSetNullSoundPosition(777);
  EXPECT_EQ(SoundPlayPosition(), 777);
  EXPECT_EQ(PauseSoundOutput(), 1);
  EXPECT_EQ(SoundPaused, 1);
  EXPECT_EQ(SoundPlayPosition(), -1);
  PlaySample(11, 1, 1);
  EXPECT_EQ(VoiceCount, 0);
  UpdateSound();
  EXPECT_EQ(SoundRing[SOUND_MIX_LEAD].left, 0);
  // The device plays its ring again from the start.
  EXPECT_EQ(StartSoundOutput(), 1);
  EXPECT_EQ(SoundPlayPosition(), 0);
  SysSetNullSoundPosition(SOUND_RING_FRAMES + 5);
  EXPECT_EQ(SoundPlayPosition(), 5);
  PlaySample(11, 1, 1);
  EXPECT_EQ(VoiceCount, 1);
}

TEST(SoundOutput, NoDeviceLeavesTheProgramSilent) {
  Config.logMessages = 1;  // its message lines reach deb.log
  TempFolder folder;
  SysUseNullSound(true);
  SysSetNullSoundOpenFails(true);
  EXPECT_EQ(InitSound(), 0);
  EXPECT_EQ(SoundPaused, 1);
  EXPECT_EQ(SoundPlayPosition(), -1);
  SetSample(11, {1});
  PlaySample(11, 1, 1);
  EXPECT_EQ(VoiceCount, 0);
  UpdateSound();
  EXPECT_NE(ReadTextFile("deb.log").find("Error initialising : SOUND"), std::string::npos);
  CloseSound();
  SysUseNullSound(false);
}

TEST_F(SoundMixer, SampleFilesLoadOrStayEmpty) {
  std::filesystem::create_directories("data/snd");
  WriteWholeFile("data/snd/Odd.raw", {1, 2, 3});
  WriteWholeFile("data/snd/Even.raw", {0x34, 0x12, 0xFE, 0xFF});
  SoundSample s = {};
  s.Load("data\\snd\\Even.raw");
  ASSERT_EQ(s.length, 2);
  EXPECT_EQ(s.data[0], 0x1234);
  EXPECT_EQ(s.data[1], -2);
  s.Load("data\\snd\\Odd.raw");
  EXPECT_EQ(s.length, 0);
  EXPECT_EQ(s.data, nullptr);
  s.Load("data\\snd\\Missing.raw");
  EXPECT_EQ(s.data, nullptr);

  // An empty sample starts a voice that ends at once.
  LoadSoundSamples();
  PlaySample(3, 1, 1);
  EXPECT_EQ(VoiceCount, 1);
  UpdateSound();
  EXPECT_EQ(VoiceCount, 0);
}

TEST_F(SoundMixer, WaveInfoSetsFlagsAndRepeats) {
  Config.logMessages = 1;  // its message lines reach deb.log
  std::filesystem::create_directories("data/misc");
  auto entries = [](int n) {
    std::vector<WaveInfoEntry> e;
    for (int i = 0; i < n; ++i) e.push_back({SAMPLE_BOUNCE, 3});
    return e;
  };
  struct Case {
    const char* what;
    std::function<void()> write;
    int setCount;  // samples that take the file's values
  };
  const Case cases[] = {
      {"count 10", [&] { WriteWaveInfo("data/misc/wave.inf", 247, entries(10)); }, 10},
      {"count 40", [&] { WriteWaveInfo("data/misc/wave.inf", 247, entries(40)); }, 25},
      {"later version", [&] { WriteWaveInfo("data/misc/wave.inf", 248, entries(25)); }, 0},
      {"wrong magic", [&] {
         DataFile f;
         f.Create(nullptr, "data/misc/wave.inf", "QZWAVE", 0, 247);
         f.WriteInt(25);
       }, 0},
      {"count beyond the file", [&] {
         WriteWaveInfo("data/misc/wave.inf", 247, entries(25));
         std::filesystem::resize_file("data/misc/wave.inf", 8 + 4 + 4 * 12);
       }, 0},
      {"missing", [&] { std::filesystem::remove("data/misc/wave.inf"); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.write();
    for (SoundSample& s : SoundSamples) s.flags = 7, s.repeats = 9;
    LoadWaveInfo("data\\misc\\wave.inf");
    for (int i = 0; i < SOUND_SAMPLE_COUNT; ++i) {
      EXPECT_EQ(SoundSamples[i].flags, i < c.setCount ? SAMPLE_BOUNCE : 0) << i;
      EXPECT_EQ(SoundSamples[i].repeats, i < c.setCount ? 3 : 1) << i;
    }
  }
  EXPECT_NE(Log().find("Corrupted file : data\\misc\\wave.inf"), std::string::npos);
}

// The real backend on SDL's disk driver: what the device takes from the ring
// is written to a file, where the sample must turn up at its mixed level.
TEST(SoundDevice, SdlDiskDriverPlaysASample) {
  TempFolder folder;
  std::string stream = folder.path() + "/stream.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", stream.c_str(), 1);
  ASSERT_EQ(InitSound(), 1);
  std::vector<int16_t> values(2000, 1200);
  SetSample(SND_BUTTON_CLICK, values);
  SyncMixPosition();
  PlaySample(SND_BUTTON_CLICK, 1.0f, 0.5f);
  UpdateSound();  // mixes the whole sample, 0.1 s ahead
  // Play on until the device has taken it, and a buffer more.
  const int64_t taken = SoundPlayCount() + SOUND_MIX_LEAD + 2000 + 2048;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (SoundPlayCount() < taken && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    UpdateSound();
  }
  CloseSound();
  std::vector<unsigned char> bytes = ReadWholeFile(stream);
  ASSERT_GE(bytes.size(), 4u * (SOUND_MIX_LEAD + 2000));
  int run = 0, longest = 0;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    int16_t left = (int16_t)(bytes[i] | bytes[i + 1] << 8);
    int16_t right = (int16_t)(bytes[i + 2] | bytes[i + 3] << 8);
    run = (left == 1200 && right == 600) ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_EQ(longest, 2000);
}

}  // namespace
