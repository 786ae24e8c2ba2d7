// The data kit writes the program's product data from code: the default data
// folder that zvr runs on, and the small fixtures the tests load.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum DataKitMode {
  KIT_WRITE_MISSING,  // write each file that is missing; keep every file that is there
  KIT_REWRITE_ALL,    // write every file, replacing what is there (tests, a deliberate reset)
};
// Writes <root>/data with everything the program needs to start. The user's
// own files (an edited radio.rad, a repainted default skin) live there too,
// so by default only missing files are written. 1 on success; otherwise
// *error says what failed.
int WriteDefaultData(const std::string& root, std::string* error, DataKitMode mode = KIT_WRITE_MISSING);

// Writes a JPEG picture of width x height from 24-bit RGB rows. 1 on success.
int WriteJpeg(const std::string& path, int width, int height, const unsigned char* rgb, int quality);
// Writes a DDS picture of side x side (a power of two) from red, green, blue,
// alpha texels: one image, or six faces one after another for a cube; format
// DXT1, DXT3 or A8R8G8B8; levels 0 for the whole chain. 1 on success.
int WriteDdsPicture(const std::string& path, int side, const uint8_t* rgba, int cube, uint32_t format, int levels);

// The effect pictures, the logo and the menu pictures into data\pic.
int WriteDefaultPictures(const std::string& picFolder, std::string* error);
// The final page's pictures small_01.jpg to small_14.jpg, 256 x 256.
int WriteSmallPictures(const std::string& picFolder, std::string* error);
// The car selection's thumbnails x_<code>.jpg of the 18 car types, 256 x 256.
int WriteCarThumbnails(const std::string& picFolder, std::string* error);
// The skin pictures of the product: the helmet's and one for each colour
// scheme of each car type.
int WriteDefaultSkins(const std::string& skinsFolder, std::string* error);
struct ObjectNode;
// The vehicle body models data\veh\<code>.vob, in the order of BodyCodes;
// MakeBodyModel gives one as a node tree (free it with FreeObjectModel and
// delete), null for other numbers.
int WriteBodyModels(const std::string& vehFolder, std::string* error);
ObjectNode* MakeBodyModel(int index);
// The helmet model data\hmn\helmet.qze.
int WriteHelmetModel(const std::string& path, std::string* error);
ObjectNode* MakeHelmetModel();

// The English help texts data\language\help.txt: sections "\key" and their text.
int WriteHelpTexts(const std::string& path, std::string* error);

// Files that hold only the common header of their kind, standing for content
// that later work fills in.
int WriteHeaderOnlyFile(const std::string& path, const char* magic, int headerByte, int version);

// Sound samples: a .raw file of little-endian 16-bit values.
int WriteRawSample(const std::string& path, const std::vector<int16_t>& values);
struct WaveInfoEntry {
  int flags;    // bit 0 stereo, bit 1 bounce
  int repeats;  // 0 repeats without end
};
// data\misc\wave.inf: the count, then flags and repeats of each sample.
int WriteWaveInfo(const std::string& path, int version, const std::vector<WaveInfoEntry>& entries);
// The 25 samples of the product and their wave.inf, into <data>/snd and <data>/misc.
int WriteDefaultSounds(const std::string& data, std::string* error);

// An Ogg Vorbis file of interleaved float frames (-1..1) at the rate, at a
// quality of -0.1..1 and with the stream's serial number.
int WriteOggVorbis(const std::string& path, const std::vector<float>& interleaved, int channels, int rate,
                   float quality, int serial);
// The music of the product: entry.ogg, the radio tracks and radio.rad in <data>/ogg.
int WriteDefaultMusic(const std::string& data, std::string* error);

// The kit's recorded replay: three AI drivers racing on the default track,
// recorded through a headless race view by the program's own recorder into
// <root>/data/spr/<KIT_REPLAY_NAME>.spr (the name the automatic save gives a
// race without a local driver on the default track's first configuration).
// It writes the default tracks first when they are missing. The intro's
// attract replay and the tests' playback fixture; the zvr-datakit program
// writes it after the data folder.
constexpr const char* KIT_REPLAY_NAME = "AS1";
constexpr int KIT_REPLAY_TICKS = 3500;   // 35 s: it ends inside the intro's 37 s
int WriteKitReplay(const std::string& root, std::string* error, DataKitMode mode = KIT_WRITE_MISSING);
// The kit's multiplayer replay: a short race of two AI drivers that this
// machine hosts on the default track, recorded through a headless race view
// by the program's own multiplayer recorder into
// <root>/data/mpr/<KIT_MP_REPLAY_NAME>.mpr (the name the automatic save gives
// it). The zvr-datakit program writes it after the kit replay.
constexpr const char* KIT_MP_REPLAY_NAME = "AS1_race_2L_2R_0F";
constexpr int KIT_MP_REPLAY_DRIVERS = 2;
constexpr int KIT_MP_REPLAY_TICKS = 1500;   // 15 s
int WriteKitMpReplay(const std::string& root, std::string* error, DataKitMode mode = KIT_WRITE_MISSING);
// Writes a source the build generates through a temporary file; an existing
// file is replaced only when its text changes, so an unchanged one is not
// compiled again.
int WriteSourceIfChanged(const std::string& path, const std::string& text, std::string* error);
// The source of the program's built-in attract replay: the kit's recorded
// replay as the bytes IntroReplayBytes and their count IntroReplaySize. The
// file is replaced only when its text changes.
int WriteIntroReplaySource(const std::string& path, std::string* error);
// The C++ source that defines the program's built-in car definition blocks
// (each a 32-bit count and the block's bytes), from the kit's cars.
int WriteCarDefinitionSource(const std::string& path, std::string* error);

// The lessons of the product into <data>/lesson: lessons.lll, each lesson's
// .lsn, its layout, texts and picture.
int WriteKitLessons(const std::string& data, std::string* error);
