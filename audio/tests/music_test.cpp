// The Ogg Vorbis music stream and the music channels, on the null device,
// with files that oggenc encodes in the test's own folder.
#include <gtest/gtest.h>

#include <cstring>

#include "core/app.h"
#include "vehicle/carsound.h"
#include "core/config.h"
#include "core/datafile.h"
#include "audio/tests/audiofiles.h"
#include "state/gamestate.h"
#include "race/raceview.h"

namespace {

class MusicTest : public NullSoundTest {
 protected:
  void SetUp() override {
    NullSoundTest::SetUp();
    SetConfigDefaults();
    SetMusicVolume(10);
  }
  void TearDown() override {
    ResetMusicGlobals();
    CurrentRaceView = nullptr;
    NullSoundTest::TearDown();
  }

  // Every decoded frame against the reference decoder's values, within one
  // step; the stream itself may run up to a block past the reference's end.
  static void ExpectMatches(const std::vector<SoundFrame>& heard, const std::vector<std::vector<float>>& reference,
                            int leftChannel, int rightChannel) {
    ASSERT_FALSE(reference.empty());
    const std::vector<float>& left = reference[(size_t)leftChannel];
    const std::vector<float>& right = reference[(size_t)rightChannel];
    ASSERT_GE(heard.size(), left.size());
    EXPECT_LT(heard.size() - left.size(), 2048u);
    int worst = 0;
    for (size_t i = 0; i < left.size(); ++i) {
      worst = std::max(worst, std::abs(heard[i].left - ExpectedLevel(left[i])));
      worst = std::max(worst, std::abs(heard[i].right - ExpectedLevel(right[i])));
    }
    EXPECT_LE(worst, 1);
  }

  void SetChannels(const std::vector<const char*>& names) {
    RadioChannelCount = (int)names.size();
    for (size_t c = 0; c < names.size(); ++c) snprintf(RadioChannelNames[c], MUSIC_CHANNEL_NAME, "%s", names[c]);
  }
  void AddTrack(const char* name, std::vector<int> weights) {
    RadioTrack& t = RadioTracks[RadioTrackCount++];
    memset(&t, 0, sizeof t);
    snprintf(t.name, sizeof t.name, "%s", name);
    for (size_t c = 0; c < weights.size(); ++c) t.weights[c] = (uint8_t)weights[c];
  }
  // A frame of the player while the race runs with music wanted or not.
  void RaceFrame(bool musicWanted) {
    static char view;
    CurrentRaceView = reinterpret_cast<RaceView*>(&view);
    GameState = GAME_RACING;
    MusicInRace = 1;
    Config.musicGame = musicWanted;
    UpdateMusicPlayer();
  }
  const char* Playing() { return MusicCurrentTrack >= 0 ? RadioTracks[MusicCurrentTrack].name : ""; }
  void WriteText(const char* name, const std::string& text) {
    WriteWholeFile(name, std::vector<unsigned char>(text.begin(), text.end()));
  }
};

TEST_F(MusicTest, StereoFileDecodesAsTheReferenceDecoders) {
  ASSERT_TRUE(MakeOgg("stereo", 2, 44100, 1.5));
  std::vector<std::vector<float>> reference = ReferenceDecode("data/ogg/stereo.ogg");
  ExpectMatches(PlayThrough("stereo", {735}), reference, 0, 1);

  // At level 20 the ring holds what oggdec writes, give or take its own rounding.
  SetMusicVolume(20);
  ASSERT_EQ(std::system("oggdec -Q -R -o data/ogg/stereo.raw data/ogg/stereo.ogg"), 0);
  std::vector<unsigned char> raw = ReadWholeFile("data/ogg/stereo.raw");
  std::vector<SoundFrame> heard = PlayThrough("stereo", {1500, 300});
  ASSERT_GE(heard.size() * 4, raw.size());
  int worst = 0;
  for (size_t i = 0; i + 4 <= raw.size(); i += 4) {
    int16_t left = (int16_t)(raw[i] | raw[i + 1] << 8), right = (int16_t)(raw[i + 2] | raw[i + 3] << 8);
    worst = std::max({worst, std::abs(heard[i / 4].left - left), std::abs(heard[i / 4].right - right)});
  }
  EXPECT_LE(worst, 3);
}

TEST_F(MusicTest, FilesOfOtherChannelCountsStayInTheirFrames) {
  // Mono plays on both sides; six channels give their first two.
  ASSERT_TRUE(MakeOgg("mono", 1, 44100, 0.6));
  ExpectMatches(PlayThrough("mono", {900}), ReferenceDecode("data/ogg/mono.ogg"), 0, 0);
  ASSERT_TRUE(MakeOgg("six", 6, 44100, 0.6));
  std::vector<SoundFrame> heard = PlayThrough("six", {900});
  ExpectMatches(heard, ReferenceDecode("data/ogg/six.ogg"), 0, 1);
  // After the track the feed writes silence, and only up to the play position.
  int64_t end = MixReference;
  SysSetNullSoundPosition(end + 100);
  UpdateSound();
  EXPECT_EQ(MixReference, end + 100);
  EXPECT_EQ(SoundRing[(end + 50) % SOUND_RING_FRAMES].left, 0);
}

TEST_F(MusicTest, LongFileCompactsItsBufferAndPlaysToTheEnd) {
  ASSERT_TRUE(MakeOgg("long", 2, 44100, 8.0, 9));
  ASSERT_GT(std::filesystem::file_size("data/ogg/long.ogg"), (uintmax_t)MUSIC_BUFFER_SIZE + 60000);
  // Frames of every length, long ones among them.
  ExpectMatches(PlayThrough("long", {735, 300, 15000, 4410, 1, 9000, 735}), ReferenceDecode("data/ogg/long.ogg"), 0,
                1);
}

TEST_F(MusicTest, DamagedFilesStopWithoutHarm) {
  Config.logMessages = 1;  // its message lines reach deb.log
  ASSERT_TRUE(MakeOgg("whole", 2, 44100, 2.0));
  std::vector<unsigned char> whole = ReadWholeFile("data/ogg/whole.ogg");
  const size_t frames = ReferenceDecode("data/ogg/whole.ogg")[0].size();
  std::vector<unsigned char> noise(10000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = (unsigned char)(i * 7919 >> 3);

  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    const char* message;  // none: the cut track plays what it holds
  };
  const Case cases[] = {
      {"cut in the middle", {whole.begin(), whole.begin() + (long)whole.size() * 6 / 10}, nullptr},
      {"cut in the headers", {whole.begin(), whole.begin() + 200}, "OGG: End of file before finding all Vorbis headers"},
      {"not Ogg", noise, "OGG: Input does not appear to be an Ogg bitstream"},
      {"a few bytes", {noise.begin(), noise.begin() + 100}, "OGG: Run out of data"},
      {"empty", {}, "OGG: Run out of data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile("data/ogg/bad.ogg", c.bytes);
    std::vector<SoundFrame> heard = PlayThrough("bad", {2000});
    EXPECT_FALSE(MusicFileOpen());
    if (c.message) {
      EXPECT_TRUE(heard.empty());
      EXPECT_TRUE(LogHasLine(c.message));
      EXPECT_TRUE(LogHasLine("Error initialising :", "data\\ogg\\bad.ogg"));
    } else {
      EXPECT_GT(heard.size(), frames * 4 / 10);
      EXPECT_LT(heard.size(), frames * 7 / 10);
    }
  }
}

TEST_F(MusicTest, OtherRatesAreRefused) {
  Config.logMessages = 1;  // its message lines reach deb.log
  ASSERT_TRUE(MakeOgg("slow", 2, 22050, 0.5));
  EXPECT_TRUE(PlayThrough("slow", {1000}).empty());
  EXPECT_NE(Log().find("OGG: Only files of 44100 Hz can be played"), std::string::npos);
}

TEST_F(MusicTest, VolumeFollowsTheLevel) {
  SetMusicVolume(0);
  EXPECT_FLOAT_EQ(MusicVolume, 0.06109855f);
  SetMusicVolume(20);
  EXPECT_NEAR(MusicVolume, 1.0f, 1e-4f);
  SetCarVolume(20);
  EXPECT_NEAR(CarVolume, 1.0f, 1e-4f);

  // The levels of cfg.txt are applied when it is read.
  WriteText("cfg.txt", "Vol Music 20\nVol Car 0\n");
  LoadConfig();
  EXPECT_NEAR(MusicVolume, 1.0f, 1e-4f);
  EXPECT_FLOAT_EQ(CarVolume, 0.06109855f);
}

TEST_F(MusicTest, WeightedDrawPicksThreeToOneAndDrainsTheRecentList) {
  ASSERT_TRUE(MakeOgg("often", 2, 44100, 0.2));
  ASSERT_TRUE(MakeOgg("seldom", 2, 44100, 0.2));
  SetChannels({"Menus"});
  AddTrack("often", {3});
  AddTrack("seldom", {1});
  int often = 0, seldom = 0;
  for (uint32_t seed = 0; seed < 80; ++seed) {
    StopMusic();
    RecentTrackCount = 0;
    MusicCurrentTrack = -1;
    RollingRandom = seed;
    UpdateMusicPlayer();
    ASSERT_TRUE(MusicFileOpen());
    (strcmp(Playing(), "often") == 0 ? often : seldom)++;
  }
  EXPECT_EQ(often, 60);
  EXPECT_EQ(seldom, 20);

  // Each track plays once before any repeats; the list drains oldest first.
  StopMusic();
  RecentTrackCount = 0;
  RollingRandom = 0;
  std::vector<std::string> order;
  for (int i = 0; i < 4; ++i) {
    UpdateMusicPlayer();
    order.push_back(Playing());
    StopMusic();  // the track ends
  }
  EXPECT_EQ(order, (std::vector<std::string>{"often", "seldom", "often", "seldom"}));
}

TEST_F(MusicTest, HeavyWeightsNeverOverflowTheDraw) {
  ASSERT_TRUE(MakeOgg("heavy", 2, 44100, 0.2));
  SetChannels({"Menus"});
  for (int t = 0; t < MUSIC_MAX_TRACKS; ++t) AddTrack("heavy", {255});
  RollingRandom = 12345;
  UpdateMusicPlayer();
  EXPECT_STREQ(Playing(), "heavy");
}

TEST_F(MusicTest, MenusPlayChannelZero) {
  ASSERT_TRUE(MakeOgg("menu", 2, 44100, 0.2));
  ASSERT_TRUE(MakeOgg("race", 2, 44100, 0.2));
  SetChannels({"Menus", "Calm", "Loud"});
  AddTrack("race", {0, 0, 5});
  AddTrack("menu", {1, 0, 0});
  Config.musicChannel = 2;
  UpdateMusicPlayer();
  EXPECT_STREQ(Playing(), "menu");
  // With menu music turned off the track stops at the next frame.
  Config.musicSetup = 0;
  UpdateMusicPlayer();
  UpdateMusicPlayer();
  EXPECT_FALSE(MusicFileOpen());
  EXPECT_EQ(MusicCurrentTrack, -1);
  EXPECT_EQ(Config.musicChannel, 2);
}

TEST_F(MusicTest, RaceChannelAboveTheCountIsLoweredAndStored) {
  ASSERT_TRUE(MakeOgg("loud", 2, 44100, 0.2));
  SetChannels({"Menus", "Calm", "Loud"});
  AddTrack("loud", {0, 0, 1});
  // Its message lines reach deb.log with "Log Messages " on.
  WriteText("cfg.txt", "Music Channel 5\nLog Messages 1\n");
  LoadConfig();
  RaceFrame(true);
  EXPECT_EQ(Config.musicChannel, 2);
  EXPECT_STREQ(Playing(), "loud");
  EXPECT_NE(Log().find("Play : loud"), std::string::npos);
  ASSERT_EQ(SaveConfig(), 1);
  EXPECT_NE(ReadTextFile("cfg.txt").find("\nMusic Channel 2\n"), std::string::npos);
  // Switching to a channel the track is not on stops it at the next frame.
  SetMusicChannel(1);
  RaceFrame(true);
  RaceFrame(true);
  EXPECT_FALSE(MusicFileOpen());
}

TEST_F(MusicTest, PreviewIsNeverStoppedByThePlayer) {
  ASSERT_TRUE(MakeOgg("preview", 2, 44100, 3.0));
  SetChannels({"Menus"});
  PlayMusicFile("preview");
  ASSERT_TRUE(MusicFileOpen());
  int64_t position = 0;
  for (int frame = 0; frame < 20; ++frame) {
    RaceFrame(false);
    Config.musicSetup = 0;
    CurrentRaceView = nullptr;
    UpdateMusicPlayer();
    SysSetNullSoundPosition(position += 735);
    UpdateSound();
  }
  EXPECT_TRUE(MusicFileOpen());
  EXPECT_EQ(MusicStartedElsewhere, 1);
  StopMusic();
  EXPECT_EQ(MusicStartedElsewhere, 0);
}

TEST_F(MusicTest, UnplayableTracksTurnTheChannelOff) {
  Config.logMessages = 1;  // its message lines reach deb.log
  std::filesystem::create_directories("data/ogg");
  WriteWholeFile("data/ogg/broken.ogg", std::vector<unsigned char>(5000, 'x'));
  // A track name that climbs out of the music folder never plays, even when
  // the file it names is there.
  ASSERT_TRUE(MakeOgg("outside", 2, 44100, 0.2));
  std::filesystem::rename("data/ogg/outside.ogg", "data/outside.ogg");
  SetChannels({"Menus"});
  AddTrack("broken", {2});
  AddTrack("..\\outside", {1});
  AddTrack("gone", {1});
  Config.musicChannel = 0;
  UpdateMusicPlayer();
  EXPECT_FALSE(MusicFileOpen());
  EXPECT_EQ(Config.musicChannel, -1);
  EXPECT_NE(Log().find("Failed : broken"), std::string::npos);
  EXPECT_EQ(Log().find("outside"), std::string::npos);

  PlayMusicFile("../outside");
  EXPECT_FALSE(MusicFileOpen());
  EXPECT_TRUE(LogHasLine("Could not open file :", "../outside"));
}

TEST_F(MusicTest, RadioFileRoundTripsAndRefusesDamage) {
  Config.logMessages = 1;  // its message lines reach deb.log
  std::filesystem::create_directories("data/ogg");
  char names[MUSIC_MAX_CHANNELS][MUSIC_CHANNEL_NAME] = {"Menus", "Calm"};
  RadioTrack tracks[2] = {};
  snprintf(tracks[0].name, sizeof tracks[0].name, "first");
  tracks[0].weights[1] = 3;
  snprintf(tracks[1].name, sizeof tracks[1].name, "second");
  tracks[1].weights[0] = 1;
  ASSERT_EQ(WriteRadioFile(nullptr, "data\\ogg\\radio.rad", 2, names, 2, tracks), 1);
  ASSERT_EQ(LoadRadioChannels("data\\ogg\\radio.rad"), 1);
  EXPECT_EQ(RadioChannelCount, 2);
  EXPECT_STREQ(RadioChannelNames[1], "Calm");
  ASSERT_EQ(RadioTrackCount, 2);
  EXPECT_STREQ(RadioTracks[0].name, "first");
  EXPECT_EQ(RadioTracks[0].weights[1], 3);
  EXPECT_EQ(SaveRadioChannels("data\\ogg\\copy.rad", nullptr), 1);
  EXPECT_EQ(ReadWholeFile("data/ogg/copy.rad"), ReadWholeFile("data/ogg/radio.rad"));
  EXPECT_EQ(ReadWholeFile("data/ogg/copy.rad").size(), 8u + 4 + 2 * 32 + 4 + 2 * 48);

  // A name that fills its whole field is cut to leave its terminator.
  {
    DataFile f;
    ASSERT_EQ(f.Create(nullptr, "data\\ogg\\full.rad", "QZRDIO", 0, 246), 1);
    f.WriteInt(0);
    f.WriteInt(1);
    std::vector<char> name(48, 'n');
    f.WriteBytes(name.data(), 48);
  }
  ASSERT_EQ(LoadRadioChannels("data\\ogg\\full.rad"), 1);
  EXPECT_EQ(strlen(RadioTracks[0].name), (size_t)MUSIC_TRACK_NAME - 1);

  // Older files hold 24-byte names; counts past the tables are cut, and the
  // names beyond them passed over.
  {
    DataFile f;
    ASSERT_EQ(f.Create(nullptr, "data\\ogg\\old.rad", "QZRDIO", 0, 231), 1);
    f.WriteInt(10);
    for (int c = 0; c < 10; ++c) f.WriteTerminatedText(c == 9 ? "Last" : "Chan", 32);
    f.WriteInt(70);
    for (int t = 0; t < 70; ++t) {
      f.WriteTerminatedText(t == 63 ? "sixty-three" : "old", 24);
      uint8_t w[8] = {(uint8_t)t};
      f.WriteBytes(w, 8);
    }
  }
  ASSERT_EQ(LoadRadioChannels("data\\ogg\\old.rad"), 1);
  EXPECT_EQ(RadioChannelCount, 8);
  EXPECT_EQ(RadioTrackCount, 64);
  EXPECT_STREQ(RadioTracks[63].name, "sixty-three");
  EXPECT_EQ(RadioTracks[63].weights[0], 63);

  // A cut file changes nothing; a missing one leaves no channels.
  std::filesystem::copy_file("data/ogg/radio.rad", "data/ogg/cut.rad");
  std::filesystem::resize_file("data/ogg/cut.rad", 8 + 4 + 2 * 32 + 4 + 48 + 20);
  EXPECT_EQ(LoadRadioChannels("data\\ogg\\cut.rad"), 0);
  EXPECT_EQ(RadioTrackCount, 64);
  EXPECT_NE(Log().find("Corrupted file : data\\ogg\\cut.rad"), std::string::npos);
  EXPECT_EQ(LoadRadioChannels("data\\ogg\\none.rad"), 0);
  EXPECT_EQ(RadioChannelCount, 0);
  EXPECT_EQ(RadioTrackCount, 0);
}

}  // namespace
