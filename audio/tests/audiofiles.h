// Sound files for the sound and music tests: WAV files written here, Ogg
// files encoded from them by oggenc (an encoder nobody here wrote), the
// reference decoders' output, and a null device to play them on.
#pragma once
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "audio/music.h"
#include "audio/sound.h"
#include "core/texts.h"
#include "platform/sound.h"
#include "tools/testing/testutil.h"

// A 16-bit PCM WAV file; value(frame, channel) in -1..1.
inline void WriteWav(const std::string& path, int channels, int rate, int frames,
                     const std::function<double(int, int)>& value) {
  std::vector<unsigned char> out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back((unsigned char)(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    out.push_back((unsigned char)v);
    out.push_back((unsigned char)(v >> 8));
  };
  uint32_t bytes = (uint32_t)(frames * channels * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  u32(36 + bytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(1);
  u16((uint16_t)channels);
  u32((uint32_t)rate);
  u32((uint32_t)(rate * channels * 2));
  u16((uint16_t)(channels * 2));
  u16(16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  u32(bytes);
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) u16((uint16_t)(int16_t)std::lround(value(f, c) * 30000.0));
  WriteWholeFile(path, out);
}

// Music with a little of everything: two tones and some noise per channel.
inline double TestMusic(int frame, int channel) {
  double t = frame / 44100.0;
  unsigned noise = (unsigned)(frame * 2654435761u + (unsigned)channel * 40503u);
  return 0.45 * std::sin(6.2831853 * (220.0 + 110.0 * channel) * t) +
         0.25 * std::sin(6.2831853 * (1250.0 + 300.0 * channel) * t * (1 + 0.2 * t)) +
         0.1 * ((double)(noise >> 8 & 0xFFFF) / 32768.0 - 1.0);
}

// Encodes the WAV with oggenc; true when the file was made.
inline bool OggEncode(const std::string& wav, const std::string& ogg, int quality) {
  std::string command = "oggenc -Q -q " + std::to_string(quality) + " -o '" + ogg + "' '" + wav + "'";
  return std::system(command.c_str()) == 0;
}

// Writes data/ogg/<name>.ogg in the working folder from generated sound.
inline bool MakeOgg(const std::string& name, int channels, int rate, double seconds, int quality = 4) {
  std::filesystem::create_directories("data/ogg");
  std::string wav = "data/ogg/" + name + ".wav";
  WriteWav(wav, channels, rate, (int)(seconds * rate), TestMusic);
  bool made = OggEncode(wav, "data/ogg/" + name + ".ogg", quality);
  std::filesystem::remove(wav);
  return made;
}

// libvorbisfile's own float output, channel by channel.
inline std::vector<std::vector<float>> ReferenceDecode(const std::string& path) {
  std::vector<std::vector<float>> out;
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return out;
  out.resize((size_t)ov_info(&vf, -1)->channels);
  for (;;) {
    float** pcm;
    int section;
    long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n <= 0) break;
    for (size_t c = 0; c < out.size(); ++c) out[c].insert(out[c].end(), pcm[c], pcm[c] + n);
  }
  ov_clear(&vf);
  return out;
}

// The level the ring should hold for a decoded value at the music volume.
inline int ExpectedLevel(float value) {
  float v = MusicVolume * 32767.0f * value;
  if (v > 32767.0f) v = 32767.0f;
  if (v < -32768.0f) v = -32768.0f;
  return (int)lrintf(v);
}

// Plays a track on the null device, moving the play position by the steps
// in turn, and collects every frame the music feed writes until the track
// stops. More than maxUpdates updates count as a hang.
inline std::vector<SoundFrame> PlayThrough(const char* name, const std::vector<int>& steps,
                                           int maxUpdates = 20000) {
  std::vector<SoundFrame> heard;
  int64_t position = SoundPlayCount();
  PlayMusicFile(name);
  for (int update = 0; MusicFileOpen(); ++update) {
    if (update == maxUpdates) {
      ADD_FAILURE() << "the music feed did not end";
      break;
    }
    int64_t from = MixReference;
    position += steps[(size_t)update % steps.size()];
    SysSetNullSoundPosition(position);
    UpdateSound();
    for (int64_t f = from; f < MixReference; ++f) heard.push_back(SoundRing[f % SOUND_RING_FRAMES]);
  }
  return heard;
}

// The sound system up on the null device, in a fresh working folder.
class NullSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTranslations();
    SysUseNullSound(true);
    ASSERT_EQ(InitSound(), 1);
  }
  void TearDown() override {
    CloseSound();
    SysUseNullSound(false);
  }
  std::string Log() { return ReadTextFile("deb.log"); }
  // Whether a line of deb.log holds the text (and the second one after it).
  bool LogHasLine(const std::string& text, const std::string& then = "") {
    std::string log = Log();
    for (size_t at = 0; at < log.size();) {
      size_t end = log.find('\n', at);
      if (end == std::string::npos) end = log.size();
      std::string line = log.substr(at, end - at);
      size_t found = line.find(text);
      if (found != std::string::npos && line.find(then, found + text.size()) != std::string::npos) return true;
      at = end + 1;
    }
    return false;
  }
  TempFolder folder;
};
